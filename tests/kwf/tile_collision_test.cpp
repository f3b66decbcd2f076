// Tile-map collision: objects moved against each side of solid tiles, across the map's
// wrapping edges, onto and along slopes, and put back where they must stand; huge and
// non-finite positions. Every case runs on a 10 × 10 map of 16-unit tiles.
#include "kwf/tile_collision.h"

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/case_name.h"

namespace {

constexpr int TOP = KWF_COLLISION_TILE_SOLID_TOP;
constexpr int BOTTOM = KWF_COLLISION_TILE_SOLID_BOTTOM;
constexpr int LEFT = KWF_COLLISION_TILE_SOLID_LEFT;
constexpr int RIGHT = KWF_COLLISION_TILE_SOLID_RIGHT;
constexpr int SLOPE = KWF_COLLISION_TILE_SLOPE;
constexpr int MAP_TILES = 10;
constexpr int TILE = 16;

using Heights = std::vector<signed char>;

// Surface heights from the tile's top (floors, ceilings) or left side (walls).
Heights rising() {  // "/": low at the left, high at the right
  Heights h;
  for (int i = 0; i < TILE; i++) h.push_back(static_cast<signed char>(15 - i));
  return h;
}
Heights falling() {  // "\"
  Heights h;
  for (int i = 0; i < TILE; i++) h.push_back(static_cast<signed char>(i));
  return h;
}
// Half as steep, over two tiles: the lower half and the upper half.
Heights gentle_lower() {
  Heights h;
  for (int i = 0; i < TILE; i++) h.push_back(static_cast<signed char>(15 - i / 2));
  return h;
}
Heights gentle_upper() {
  Heights h;
  for (int i = 0; i < TILE; i++) h.push_back(static_cast<signed char>(7 - i / 2));
  return h;
}

struct Tile {
  int column, row, flags;
  Heights heights;  // empty: no slope table
};
using Layout = std::vector<Tile>;

// A solid-top floor along a whole row.
Layout floor_row(int row) {
  Layout tiles;
  for (int column = 0; column < MAP_TILES; column++) tiles.push_back({column, row, TOP, {}});
  return tiles;
}

Layout operator+(Layout a, const Layout &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A map holding one layout and one 16 × 16 object whose box starts at (box_x, box_y)
// from its origin (the plain walker has it at its origin).
class TileCollisionTest : public ::testing::Test {
 protected:
  void build(const Layout &tiles, float box_x = 0, float box_y = 0) {
    map.reset(kwf_create_collision_tilemap(MAP_TILES, MAP_TILES, TILE, TILE));
    ASSERT_NE(map, nullptr);
    for (const Tile &tile : tiles) {
      map->tile[tile.row][tile.column].flags = tile.flags;
      if (!tile.heights.empty()) {
        ASSERT_TRUE(kwf_set_collision_tile_slope(map.get(), tile.column, tile.row, tile.heights.data()));
      }
    }
    object.reset(kwf_create_collision_object(box_x, box_y, 16, 16, 8, 8, 0));
    ASSERT_NE(object, nullptr);
  }
  // Puts the object's origin at (x, y) with no move recorded.
  void place(float x, float y) {
    object->x = object->old_x = x;
    object->y = object->old_y = y;
    object->dx = object->dy = 0;
  }
  // Puts the bottom middle point at (middle_x, bottom).
  void place_bottom(float middle_x, float bottom) {
    place(middle_x - object->bottom.point[0].x, bottom - object->bottom.point[0].y);
  }
  float middle_x() const { return object->x + object->bottom.point[0].x; }
  float bottom() const { return kwf_get_collision_object_bottom_x(object.get()); }

  // One tick of walking: move sideways, stop at walls, then stand on the floor.
  void walk_step(float dx) {
    kwf_move_collision_object_x(object.get(), object->x + dx);
    if (kwf_check_tilemap_collision_left(object.get(), map.get()) ||
        kwf_check_tilemap_collision_right(object.get(), map.get()))
      kwf_move_collision_object_x(object.get(), kwf_get_tilemap_collision_x(object.get(), map.get()));
    kwf_move_collision_object_y(object.get(),
                                kwf_get_tilemap_walk_position(object.get(), map.get(), KWF_TILEMAP_WALK));
  }
  // One tick of falling.
  void fall_step(float dy) {
    kwf_move_collision_object_y(object.get(), object->y + dy);
    if (kwf_check_tilemap_collision_bottom(object.get(), map.get()))
      kwf_move_collision_object_y(object.get(), kwf_get_tilemap_collision_y(object.get(), map.get()));
  }

  KWF_HANDLE<KWF_COLLISION_TILEMAP, kwf_destroy_collision_tilemap> map;
  KWF_HANDLE<KWF_COLLISION_OBJECT, kwf_destroy_collision_object> object;
};

// Solid tile sides, one move each.

struct SideCase {
  const char *name;
  Layout tiles;
  float x, y;            // start
  float move_x, move_y;  // one of them 0
  bool hit;
  float corrected;       // the correction on the moved axis, checked on a hit
  float box_x = 0, box_y = 0;
};

void PrintTo(const SideCase &c, std::ostream *out) { *out << c.name; }

class SideTest : public TileCollisionTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideTest, EdgeFacingTheMoveHitsOnlyTheSolidSideAndIsPutBack) {
  const SideCase &c = GetParam();
  build(c.tiles, c.box_x, c.box_y);
  place(c.x, c.y);
  kwf_move_collision_object_x(object.get(), c.x + c.move_x);
  kwf_move_collision_object_y(object.get(), c.y + c.move_y);
  const KWF_COLLISION_OBJECT *o = object.get();
  const KWF_COLLISION_TILEMAP *m = map.get();
  EXPECT_EQ(kwf_check_tilemap_collision_top(o, m), c.hit && c.move_y < 0);
  EXPECT_EQ(kwf_check_tilemap_collision_bottom(o, m), c.hit && c.move_y > 0);
  EXPECT_EQ(kwf_check_tilemap_collision_left(o, m), c.hit && c.move_x < 0);
  EXPECT_EQ(kwf_check_tilemap_collision_right(o, m), c.hit && c.move_x > 0);
  EXPECT_EQ(kwf_check_tilemap_collision(o, m), c.hit);
  if (!c.hit) return;
  if (c.move_x != 0) {
    EXPECT_EQ(kwf_get_tilemap_collision_x(o, m), c.corrected);
    EXPECT_EQ(kwf_get_tilemap_collision_y(o, m), o->y);
  } else {
    EXPECT_EQ(kwf_get_tilemap_collision_y(o, m), c.corrected);
    EXPECT_EQ(kwf_get_tilemap_collision_x(o, m), o->x);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SideTest,
    ::testing::Values(
        // Bottom 77 (row 4) to 81 (row 5): put back with the bottom at 79.
        SideCase{"FallOntoSolidTop", {{2, 5, TOP, {}}}, 32, 62, 0, 4, true, 64},
        SideCase{"FallStayingInsideTheRowAboveNeverHits", {{2, 5, TOP, {}}}, 32, 60, 0, 4, false, 0},
        SideCase{"FallOntoTileSolidOnlyBelow", {{2, 5, BOTTOM, {}}}, 32, 62, 0, 4, false, 0},
        SideCase{"BottomCornerAloneLandsOnATile", {{2, 5, TOP, {}}}, 20, 62, 0, 4, true, 64},
        SideCase{"JumpIntoSolidBottom", {{2, 3, BOTTOM, {}}}, 32, 66, 0, -4, true, 64},
        SideCase{"JumpIntoTileSolidOnlyOnTop", {{2, 3, TOP, {}}}, 32, 66, 0, -4, false, 0},
        // Right edge 45 to 52, into the column starting at 48: back to 48 − 15 − 1.
        SideCase{"RightIntoSolidLeft", {{3, 2, LEFT, {}}}, 30, 32, 7, 0, true, 32},
        SideCase{"RightIntoTileSolidOnlyOnTop", {{3, 2, TOP, {}}}, 30, 32, 7, 0, false, 0},
        SideCase{"LeftIntoSolidRight", {{1, 2, RIGHT, {}}}, 34, 32, -4, 0, true, 32},
        SideCase{"LeftIntoTileSolidOnlyOnLeft", {{1, 2, LEFT, {}}}, 34, 32, -4, 0, false, 0},
        // The map repeats: its last row lies above row 0 and its last column left of column 0.
        SideCase{"FallPastTheMapsBottomOntoRowZero", {{2, 0, TOP, {}}}, 32, 140, 0, 8, true, 144},
        SideCase{"FallAcrossZeroFromAboveTheMap", {{2, 0, TOP, {}}}, 32, -20, 0, 8, true, -16},
        SideCase{"JumpAcrossZeroIntoTheLastRow", {{2, 9, BOTTOM, {}}}, 32, 2, 0, -5, true, 0},
        SideCase{"LeftAcrossZeroIntoTheLastColumn", {{9, 2, RIGHT, {}}}, 2, 32, -6, 0, true, 0},
        SideCase{"LeftAcrossAColumnLeftOfZero", {{8, 2, RIGHT, {}}}, -14, 32, -6, 0, true, -16},
        SideCase{"RightPastTheMapsLastColumn", {{0, 2, LEFT, {}}}, 140, 32, 8, 0, true, 144},
        // A box 8 left of and 16 above its origin: its bottom edge is y − 1.
        SideCase{"BoxOffsetFromItsOriginFallsOntoSolidTop", {{2, 5, TOP, {}}}, 40, 79, 0, 4, true, 80, -8, -16}),
    CASE_NAME());

// Walking along floors and slopes, one unit a tick.

struct WalkCase {
  const char *name;
  Layout tiles;
  float start_middle, start_bottom;  // bottom middle point
  float end_middle;
  std::vector<std::pair<float, float>> checkpoints;  // bottom middle x, bottom edge there
  float box_x = 0, box_y = 0;
};

void PrintTo(const WalkCase &c, std::ostream *out) { *out << c.name; }

class WalkTest : public TileCollisionTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, BottomEdgeFollowsTheFloorOneUnitAboveIt) {
  const WalkCase &c = GetParam();
  build(c.tiles, c.box_x, c.box_y);
  place_bottom(c.start_middle, c.start_bottom);
  float step = c.end_middle > c.start_middle ? 1.0f : -1.0f;
  size_t next = 0;
  while (middle_x() != c.end_middle) {
    walk_step(step);
    if (next < c.checkpoints.size() && middle_x() == c.checkpoints[next].first) {
      EXPECT_EQ(bottom(), c.checkpoints[next].second) << "at x " << middle_x();
      next++;
    }
  }
  EXPECT_EQ(next, c.checkpoints.size()) << "checkpoints not reached";
}

// Each slope tile's surface at pixel column i is the row's top plus its height there; the
// object stands one unit above it.
const Layout RISING_ONTO_PLATEAU = floor_row(6) + Layout{{4, 5, TOP | SLOPE, rising()}} +
                                   Layout{{5, 5, TOP, {}}, {6, 5, TOP, {}}, {7, 5, TOP, {}}};
const Layout FALLING_FROM_PLATEAU = floor_row(6) + Layout{{0, 5, TOP, {}}, {1, 5, TOP, {}},
                                                          {2, 5, TOP, {}}, {3, 5, TOP, {}},
                                                          {4, 5, TOP | SLOPE, falling()}};

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTest,
    ::testing::Values(
        WalkCase{"UpASlopeOntoAPlateau", RISING_ONTO_PLATEAU, 24, 95, 112,
                 {{48, 95}, {64, 94}, {68, 90}, {71, 87}, {79, 79}, {80, 79}, {112, 79}}},
        WalkCase{"DownASlopeOffAPlateau", FALLING_FROM_PLATEAU, 24, 79, 112,
                 {{48, 79}, {64, 79}, {68, 83}, {79, 94}, {80, 95}, {112, 95}}},
        WalkCase{"BackDownTheSlopeWalkingLeft", RISING_ONTO_PLATEAU, 112, 79, 24,
                 {{80, 79}, {79, 79}, {71, 87}, {64, 94}, {63, 95}, {24, 95}}},
        WalkCase{"AcrossFromOneSlopeIntoTheNext",
                 floor_row(6) + Layout{{4, 5, TOP | SLOPE, gentle_lower()},
                                       {5, 5, TOP | SLOPE, gentle_upper()}, {6, 5, TOP, {}}},
                 24, 95, 110, {{71, 91}, {79, 87}, {80, 86}, {95, 79}, {110, 79}}},
        WalkCase{"UpASlopeIntoTheRowAbove",
                 floor_row(6) + Layout{{4, 5, TOP | SLOPE, rising()}, {5, 4, TOP | SLOPE, rising()},
                                       {6, 4, TOP, {}}, {7, 4, TOP, {}}},
                 24, 95, 112, {{79, 79}, {80, 78}, {88, 70}, {95, 63}, {104, 63}}},
        WalkCase{"DownASlopeIntoTheRowBelow",
                 floor_row(6) + Layout{{0, 4, TOP, {}}, {1, 4, TOP, {}}, {2, 4, TOP, {}},
                                       {3, 4, TOP, {}}, {4, 4, TOP | SLOPE, falling()},
                                       {5, 5, TOP | SLOPE, falling()}},
                 24, 63, 112, {{64, 63}, {79, 78}, {80, 79}, {95, 94}, {104, 95}}},
        WalkCase{"OffAnEdgeTheObjectKeepsItsHeight", Layout{{0, 5, TOP, {}}, {1, 5, TOP, {}}},
                 8, 79, 60, {{31, 79}, {40, 79}, {60, 79}}},
        WalkCase{"BoxOffsetFromItsOriginStandsWithItsBottomEdge", RISING_ONTO_PLATEAU, 24, 95, 90,
                 {{64, 94}, {68, 90}, {79, 79}, {90, 79}}, -8, -16}),
    CASE_NAME());

// Falling a few units a tick until standing.

struct FallCase {
  const char *name;
  Layout tiles;
  float middle, start_bottom, step;
  int steps;
  float end_bottom;
  float box_x = 0, box_y = 0;
};

void PrintTo(const FallCase &c, std::ostream *out) { *out << c.name; }

class FallTest : public TileCollisionTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FallTest, LandsOnTheFirstSurfaceUnderIt) {
  const FallCase &c = GetParam();
  build(c.tiles, c.box_x, c.box_y);
  place_bottom(c.middle, c.start_bottom);
  for (int i = 0; i < c.steps; i++) fall_step(c.step);
  EXPECT_EQ(bottom(), c.end_bottom);
  EXPECT_EQ(middle_x(), c.middle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallTest,
    ::testing::Values(
        // Column 8 of a rising slope in row 5: surface 80 + 7.
        FallCase{"OntoASlopeSurface", {{4, 5, TOP | SLOPE, rising()}}, 72, 60, 4, 12, 86},
        FallCase{"OntoASlopeFallingTheOtherWay", {{4, 5, TOP | SLOPE, falling()}}, 72, 60, 4, 12, 87},
        // Only the left corner is over the slope, at its high end: the object rests on it.
        FallCase{"OntoTheHighCornerOfASlope", {{4, 5, TOP | SLOPE, rising()}}, 84, 60, 4, 12, 79},
        FallCase{"WithinOneSlopeTileFromAboveItsSurface", {{4, 5, TOP | SLOPE, rising()}}, 72, 82, 3, 4, 86},
        // Surface at 80 + 13; the point goes on into the empty row under the slope.
        FallCase{"ThroughASlopeIntoTheEmptyRowUnderIt", {{4, 5, TOP | SLOPE, rising()}}, 66, 90, 8, 3, 92},
        // Two slopes stacked in one column (surfaces 71 and 87): a step from above the
        // first into the second row stops on the first.
        FallCase{"FromOneSlopeIntoTheNextStopsOnTheFirst",
                 {{4, 4, TOP | SLOPE, rising()}, {4, 5, TOP | SLOPE, rising()}}, 72, 66, 16, 3, 70},
        FallCase{"SlopeFlagWithoutATableIsAPlainFloor", {{4, 5, TOP | SLOPE, {}}}, 72, 60, 4, 12, 79},
        FallCase{"PastTheMapsBottomOntoASlopeInRowZero", {{4, 0, TOP | SLOPE, rising()}}, 72, 150, 4, 10, 166},
        FallCase{"BoxOffsetFromItsOriginOntoASlope", {{4, 5, TOP | SLOPE, rising()}}, 72, 60, 4, 12, 86, -8, -16}),
    CASE_NAME());

// Whether the object is on a slope.

struct SlopeCheckCase {
  const char *name;
  Tile tile;
  float x, y, move_y;  // the object's last vertical move ends at (x, y)
  bool on_slope;
};

void PrintTo(const SlopeCheckCase &c, std::ostream *out) { *out << c.name; }

class SlopeCheckTest : public TileCollisionTest, public ::testing::WithParamInterface<SlopeCheckCase> {};

TEST_P(SlopeCheckTest, MiddlePointsInSlopedTilesCount) {
  const SlopeCheckCase &c = GetParam();
  build({c.tile});
  place(c.x, c.y - c.move_y);
  kwf_move_collision_object_y(object.get(), c.y);
  EXPECT_EQ(kwf_check_tilemap_collision_slope(object.get(), map.get()), c.on_slope);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlopeCheckTest,
    ::testing::Values(
        SlopeCheckCase{"BottomMiddleInASlopedFloor", {2, 5, TOP | SLOPE, rising()}, 32, 70, 0, true},
        SlopeCheckCase{"SlopeFlagWithoutATable", {2, 5, TOP | SLOPE, {}}, 32, 70, 0, false},
        SlopeCheckCase{"SlopeTableWithoutASolidSide", {2, 5, SLOPE, rising()}, 32, 70, 0, false},
        SlopeCheckCase{"TopMiddleInASlopedCeilingMovingUp", {2, 3, BOTTOM | SLOPE, falling()}, 32, 56, -2, true},
        SlopeCheckCase{"TopMiddleInASlopedCeilingMovingDown", {2, 3, BOTTOM | SLOPE, falling()}, 32, 56, 2, false},
        SlopeCheckCase{"LeftMiddleInASlopedWall", {1, 2, RIGHT | SLOPE, rising()}, 28, 32, 0, true},
        SlopeCheckCase{"RightMiddleInASlopedWall", {3, 2, LEFT | SLOPE, falling()}, 36, 32, 0, true},
        SlopeCheckCase{"NothingSloped", {2, 5, TOP, {}}, 32, 70, 0, false}),
    CASE_NAME());

// Positions on slopes and edges of tiles.

using Finder = float (*)(const KWF_COLLISION_OBJECT *, const KWF_COLLISION_TILEMAP *);

struct PositionCase {
  const char *name;
  Tile tile;
  Finder finder;
  float x, y;
  float expected;
  float box_x = 0, box_y = 0;
};

void PrintTo(const PositionCase &c, std::ostream *out) { *out << c.name; }

class PositionTest : public TileCollisionTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, PutsTheEdgeOnTheTile) {
  const PositionCase &c = GetParam();
  build({c.tile}, c.box_x, c.box_y);
  place(c.x, c.y);
  EXPECT_EQ(c.finder(object.get(), map.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTest,
    ::testing::Values(
        // Floor surface at pixel column 8: 80 + 7; the bottom edge (y + 15) goes onto it.
        PositionCase{"SlopeYOnAFloor", {2, 5, TOP | SLOPE, rising()}, kwf_get_tilemap_slope_y, 32, 70, 72},
        PositionCase{"SlopeYOnAFloorBoxOffsetFromItsOrigin", {2, 5, TOP | SLOPE, rising()},
                     kwf_get_tilemap_slope_y, 40, 86, 88, -8, -16},
        // Ceiling surface at pixel column 8: 48 + 8; the top edge goes onto it.
        PositionCase{"SlopeYUnderACeiling", {2, 3, BOTTOM | SLOPE, falling()}, kwf_get_tilemap_slope_y, 32, 50, 56},
        PositionCase{"SlopeYAwayFromSlopes", {2, 5, TOP, {}}, kwf_get_tilemap_slope_y, 32, 70, 70},
        // Wall surfaces at pixel row 8: 16 + 7 for the left edge, 48 + 8 for the right edge.
        PositionCase{"SlopeXAgainstAWallOnTheLeft", {1, 2, RIGHT | SLOPE, rising()}, kwf_get_tilemap_slope_x, 28, 32, 23},
        PositionCase{"SlopeXAgainstAWallOnTheRight", {3, 2, LEFT | SLOPE, falling()}, kwf_get_tilemap_slope_x, 36, 32, 41},
        PositionCase{"SlopeXAwayFromSlopes", {3, 2, LEFT, {}}, kwf_get_tilemap_slope_x, 36, 32, 36},
        PositionCase{"EdgeBottomOnAPlainFloor", {2, 5, TOP, {}}, kwf_find_edge_bottom, 32, 70, 65},
        PositionCase{"EdgeBottomOnASlope", {2, 5, TOP | SLOPE, rising()}, kwf_find_edge_bottom, 32, 70, 72},
        PositionCase{"EdgeBottomOverAnOpenTile", {2, 5, BOTTOM, {}}, kwf_find_edge_bottom, 32, 70, 70},
        PositionCase{"EdgeTopUnderAPlainCeiling", {2, 3, BOTTOM, {}}, kwf_find_edge_top, 32, 50, 63},
        PositionCase{"EdgeTopUnderASlope", {2, 3, BOTTOM | SLOPE, falling()}, kwf_find_edge_top, 32, 50, 56},
        PositionCase{"EdgeTopUnderAnOpenTile", {2, 3, TOP, {}}, kwf_find_edge_top, 32, 50, 50},
        PositionCase{"EdgeLeftOnAPlainWall", {1, 2, RIGHT, {}}, kwf_find_edge_left, 28, 32, 31},
        PositionCase{"EdgeLeftOnASlopedWall", {1, 2, RIGHT | SLOPE, rising()}, kwf_find_edge_left, 28, 32, 23},
        PositionCase{"EdgeRightOnAPlainWall", {3, 2, LEFT, {}}, kwf_find_edge_right, 36, 32, 33},
        PositionCase{"EdgeRightOnASlopedWall", {3, 2, LEFT | SLOPE, falling()}, kwf_find_edge_right, 36, 32, 41},
        PositionCase{"EdgeRightBesideAnOpenTile", {3, 2, RIGHT, {}}, kwf_find_edge_right, 36, 32, 36}),
    CASE_NAME());

TEST_F(TileCollisionTest, WalkPositionWithoutTheWalkBitIsZero) {
  build(floor_row(6));
  place(32, 80);
  EXPECT_EQ(kwf_get_tilemap_walk_position(object.get(), map.get(), 0), 0);
  EXPECT_EQ(kwf_get_tilemap_walk_position(object.get(), map.get(), 2), 0);
  EXPECT_EQ(kwf_get_tilemap_walk_position(object.get(), map.get(), KWF_TILEMAP_WALK), 80);
}

const Layout EVERY_KIND = floor_row(6) + Layout{{4, 5, TOP | SLOPE, rising()},
                                                {2, 3, BOTTOM | SLOPE, falling()},
                                                {1, 2, RIGHT | SLOPE, rising()},
                                                {3, 2, LEFT, {}}};

// Every test and position for the object's current state: the positions must be finite
// when the object's are, and nothing may read outside the map or a table.
std::vector<float> every_answer(const KWF_COLLISION_OBJECT *o, const KWF_COLLISION_TILEMAP *m,
                                int *hits) {
  *hits = kwf_check_tilemap_collision_top(o, m) + kwf_check_tilemap_collision_bottom(o, m) +
          kwf_check_tilemap_collision_left(o, m) + kwf_check_tilemap_collision_right(o, m) +
          kwf_check_tilemap_collision(o, m) + kwf_check_tilemap_collision_slope(o, m);
  return {kwf_get_tilemap_collision_x(o, m), kwf_get_tilemap_collision_y(o, m),
          kwf_get_tilemap_slope_x(o, m),     kwf_get_tilemap_slope_y(o, m),
          kwf_get_tilemap_walk_position(o, m, KWF_TILEMAP_WALK),
          kwf_find_edge_bottom(o, m),        kwf_find_edge_top(o, m),
          kwf_find_edge_left(o, m),          kwf_find_edge_right(o, m)};
}

TEST_F(TileCollisionTest, HugeMovesGiveFiniteAnswers) {
  build(EVERY_KIND);
  for (float to : {1e30f, -1e30f, 3e38f, -3e38f, 1.6e9f + 8, -7.5e8f}) {
    SCOPED_TRACE(to);
    place(40, 40);
    ASSERT_TRUE(kwf_move_collision_object_x(object.get(), to));
    ASSERT_TRUE(kwf_move_collision_object_y(object.get(), to));
    int hits;
    for (float answer : every_answer(object.get(), map.get(), &hits)) EXPECT_TRUE(std::isfinite(answer));
  }
}

TEST_F(TileCollisionTest, NonFinitePositionsWrittenIntoTheRecordHitNothing) {
  build(EVERY_KIND);
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(bad);
    place(40, 40);
    object->x = object->y = bad;
    object->dx = object->dy = bad;
    int hits;
    every_answer(object.get(), map.get(), &hits);
    EXPECT_EQ(hits, 0);
  }
}

}  // namespace
