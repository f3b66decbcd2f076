// Collision objects and collision tile maps: probe points, moves, objects against
// objects, wrapping tile addresses, and both file formats byte for byte, with the bad
// files and sizes they must refuse.
#include "kwf/collision.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_files.h"
#include "tests/support/temp_home.h"

namespace {

using Object = KWF_HANDLE<KWF_COLLISION_OBJECT, kwf_destroy_collision_object>;

using Tilemap = KWF_HANDLE<KWF_COLLISION_TILEMAP, kwf_destroy_collision_tilemap>;

using Points = std::vector<std::pair<float, float>>;

Points points_of(const KWF_COLLISION_LIST &list) {
  Points points;
  for (int i = 0; i < list.count; i++) points.emplace_back(list.point[i].x, list.point[i].y);
  return points;
}

// An object whose box sits at (x, y) in the world with no move recorded.
Object object_at(float x, float y, float w, float h) {
  // Spacing 8 and flags 0 are fixed here, so the cases that use this helper differ only in
  // position and size. Writing x and old_x together, and y and old_y together, makes the previous
  // position equal the current one.
  Object object(kwf_create_collision_object(0, 0, w, h, 8, 8, 0));
  // When creation fails the empty handle is returned untouched, and each caller asserts on it
  // before using it.
  if (object) {
    object->x = object->old_x = x;
    object->y = object->old_y = y;
  }
  return object;
}

using CollisionFileTest = KwfFileTest;

// Building objects.

TEST(CollisionObjectTest, ProbePointsRunAlongEachEdgeWithTheMiddleFirst) {
  // Take a 32 × 32 box at offset 0 with spacing 16. The middle is 0 + 32 / 2 = 16 and comes first.
  // Then come the steps 0 and 16, and last the far end 0 + 32 − 1 = 31, for four points per edge.
  Object object(kwf_create_collision_object(0, 0, 32, 32, 16, 16, 7));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(points_of(object->top), (Points{{16, 0}, {0, 0}, {16, 0}, {31, 0}}));
  EXPECT_EQ(points_of(object->bottom), (Points{{16, 31}, {0, 31}, {16, 31}, {31, 31}}));
  EXPECT_EQ(points_of(object->left), (Points{{0, 16}, {0, 0}, {0, 16}, {0, 31}}));
  EXPECT_EQ(points_of(object->right), (Points{{31, 16}, {31, 0}, {31, 16}, {31, 31}}));
  EXPECT_EQ(object->flags, 7);
  EXPECT_EQ(object->x, 0);
  EXPECT_EQ(object->old_y, 0);
}

TEST(CollisionObjectTest, OffsetBoxWithUnevenSpacingAndAnEmptyHeight) {
  // The box starts at −8 and is 20 wide with spacing 8. Its top middle is −8 + 10 = 2. The steps
  // are −8, 0 and 8, and the far end is −8 + 20 − 1 = 11, which is also what right_x reports.
  Object object(kwf_create_collision_object(-8, 4, 20, 0, 8, 8, 0));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(points_of(object->top), (Points{{2, 4}, {-8, 4}, {0, 4}, {8, 4}, {11, 4}}));
  // No height: the sides hold only their middle and far end (y + h − 1).
  EXPECT_EQ(points_of(object->left), (Points{{-8, 4}, {-8, 3}}));
  EXPECT_EQ(kwf_get_collision_object_left_x(object.get()), -8);
  EXPECT_EQ(kwf_get_collision_object_right_x(object.get()), 11);
}

TEST(CollisionObjectTest, ThirtyStepsFitAnEdgeAndThirtyOneDoNot) {
  // A width of 300 at spacing 10 gives 30 steps and fills an edge list to exactly
  // KWF_COLLISION_MAX_POINTS. A width of 301 needs one step more, and create then gives null
  // instead of a shortened list.
  Object widest(kwf_create_collision_object(0, 0, 300, 10, 10, 10, 0));
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest->top.count, KWF_COLLISION_MAX_POINTS);
  EXPECT_EQ(kwf_create_collision_object(0, 0, 301, 10, 10, 10, 0), nullptr);
}

struct RefusedObject {
  const char *name;
  float x, y, w, h, x_spacing, y_spacing;
};

void PrintTo(const RefusedObject &c, std::ostream *out) { *out << c.name; }

class RefusedObjectTest : public ::testing::TestWithParam<RefusedObject> {};

// Every case must fail both calls. The byte copy taken before recreate shows that a refused
// recreate changes nothing, so the flags stay 3 and the 9 passed in is never written.
TEST_P(RefusedObjectTest, CreateGivesNullAndRecreateKeepsTheObject) {
  const RefusedObject &c = GetParam();
  EXPECT_EQ(kwf_create_collision_object(c.x, c.y, c.w, c.h, c.x_spacing, c.y_spacing, 0), nullptr);
  Object object(kwf_create_collision_object(0, 0, 16, 16, 8, 8, 3));
  ASSERT_NE(object, nullptr);
  KWF_COLLISION_OBJECT before = *object;
  EXPECT_FALSE(kwf_recreate_collision_object(object.get(), c.x, c.y, c.w, c.h, c.x_spacing,
                                             c.y_spacing, 9));
  EXPECT_EQ(std::memcmp(&before, object.get(), sizeof before), 0);
}

// Spacing must be above zero, and position and size must be finite. TooTall is 248 / 8 = 31 steps,
// one more than the thirty that fit above. HugeWidth is refused for the same step limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedObjectTest,
    ::testing::Values(RefusedObject{"ZeroSpacing", 0, 0, 16, 16, 0, 8},
                      RefusedObject{"NegativeSpacing", 0, 0, 16, 16, 8, -1},
                      RefusedObject{"NotANumberPosition", NAN, 0, 16, 16, 8, 8},
                      RefusedObject{"InfiniteWidth", 0, 0, INFINITY, 16, 8, 8},
                      RefusedObject{"HugeWidth", 0, 0, 1e30f, 16, 8, 8},
                      RefusedObject{"TooTall", 0, 0, 16, 248, 8, 8}),
    CASE_NAME());

// Each move first copies the current position into old and then sets the new one. The x move
// leaves y alone. The xy move therefore records old_x = 13.5 and dx = 12 − 13.5 = −1.5, while y
// goes from 20 to 25 with dy = 5.
TEST(CollisionObjectTest, MovesRecordOldPositionAndDistance) {
  Object object = object_at(10, 20, 16, 16);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(kwf_move_collision_object_x(object.get(), 13.5f));
  EXPECT_TRUE(kwf_move_collision_object_xy(object.get(), 12, 25));
  EXPECT_EQ(object->old_x, 13.5f);
  EXPECT_EQ(object->x, 12);
  EXPECT_EQ(object->dx, -1.5f);
  EXPECT_EQ(object->old_y, 20);
  EXPECT_EQ(object->dy, 5);
}

// The xy call is refused even though its x of 5 is finite, and the byte comparison shows it
// changed neither axis. A move to 3e38 is finite and is kept. In float, 3e38 − 20 rounds back to
// 3e38.
TEST(CollisionObjectTest, MovesByNonFiniteAmountsAreRefusedAndHugeOnesKept) {
  Object object = object_at(10, 20, 16, 16);
  ASSERT_NE(object, nullptr);
  KWF_COLLISION_OBJECT before = *object;
  EXPECT_FALSE(kwf_move_collision_object_x(object.get(), NAN));
  EXPECT_FALSE(kwf_move_collision_object_y(object.get(), -INFINITY));
  EXPECT_FALSE(kwf_move_collision_object_xy(object.get(), 5, NAN));
  EXPECT_EQ(std::memcmp(&before, object.get(), sizeof before), 0);
  EXPECT_TRUE(kwf_move_collision_object_y(object.get(), 3e38f));
  EXPECT_EQ(object->dy, 3e38f);
}

// Objects against objects.

struct ObjectPair {
  const char *name;
  float ax, ay, bx, by;  // 16 × 16 boxes
  bool collide;
};

void PrintTo(const ObjectPair &c, std::ostream *out) { *out << c.name; }

class ObjectPairTest : public ::testing::TestWithParam<ObjectPair> {};

// Each pair is checked in both orders, so the answer must not depend on which object comes first.
TEST_P(ObjectPairTest, CollidesWhenTheBoxesOverlapEdgesIncluded) {
  const ObjectPair &c = GetParam();
  Object a = object_at(c.ax, c.ay, 16, 16), b = object_at(c.bx, c.by, 16, 16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(kwf_check_object_collision(a.get(), b.get()), c.collide);
  EXPECT_EQ(kwf_check_object_collision(b.get(), a.get()), c.collide);
}

// A 16 × 16 box at 0 covers units 0 to 15 inclusive. A box starting at 15 shares that row or
// column and collides. One starting at 16 begins just past it and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectPairTest,
    ::testing::Values(ObjectPair{"Overlapping", 0, 0, 8, 8, true},
                      ObjectPair{"BottomRowIsTheOthersTopRow", 0, 0, 0, 15, true},
                      ObjectPair{"OneRowApart", 0, 0, 0, 16, false},
                      ObjectPair{"RightColumnIsTheOthersLeftColumn", 0, 0, 15, 4, true},
                      ObjectPair{"OneColumnApart", 0, 0, 16, 4, false},
                      ObjectPair{"CornersTouch", 0, 0, 15, 15, true},
                      ObjectPair{"CornersOneApart", 0, 0, 16, 15, false},
                      ObjectPair{"Inside", 0, 0, 100, 100, false}),
    CASE_NAME());

struct Separation {
  const char *name;
  float move_x, move_y;  // the mover's last move, ending at (20, 20)
  float x, y;            // where the collision functions put it
};

void PrintTo(const Separation &c, std::ostream *out) { *out << c.name; }

class SeparationTest : public ::testing::TestWithParam<Separation> {};

// A 16 × 16 mover whose box starts 2 units right and 3 down of its origin, against a
// 10 × 10 block at (24, 22).
TEST_P(SeparationTest, PutsTheMoverBackBesideTheOtherObject) {
  const Separation &c = GetParam();
  Object block = object_at(24, 22, 10, 10);
  Object mover(kwf_create_collision_object(2, 3, 16, 16, 8, 8, 0));
  ASSERT_TRUE(block && mover);
  // The mover is placed at the start of the move, and the two move calls then bring it to (20,
  // 20). This leaves dx = move_x and dy = move_y for the collision functions to read.
  mover->x = 20 - c.move_x;
  mover->y = 20 - c.move_y;
  kwf_move_collision_object_x(mover.get(), 20);
  kwf_move_collision_object_y(mover.get(), 20);
  // At (20, 20) the mover's box covers x 22 to 37 and y 23 to 38. That overlaps the block's 24 to
  // 33 and 22 to 31, so every case starts inside the block.
  ASSERT_TRUE(kwf_check_object_collision(mover.get(), block.get()));
  EXPECT_EQ(kwf_get_object_collision_x(mover.get(), block.get()), c.x);
  EXPECT_EQ(kwf_get_object_collision_y(mover.get(), block.get()), c.y);
  kwf_move_collision_object_xy(mover.get(), c.x, c.y);
  // After moving to the returned spot the boxes must be apart. The exception is a case with no
  // move, where the position stays (20, 20) and still overlaps.
  EXPECT_EQ(kwf_check_object_collision(mover.get(), block.get()), c.move_x == 0 && c.move_y == 0);
}

// With dx and dy both zero, neither function changes the position, so NotMoving expects (20, 20)
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeparationTest,
    // Left of the block: 24 − 17 − 1 = 6; right: 33 − 2 + 1 = 32; above: 22 − 18 − 1 = 3;
    // below: 31 − 3 + 1 = 29.
    ::testing::Values(Separation{"MovingRight", 4, 0, 6, 20}, Separation{"MovingLeft", -4, 0, 32, 20},
                      Separation{"MovingDown", 0, 4, 20, 3}, Separation{"MovingUp", 0, -4, 20, 29},
                      Separation{"NotMoving", 0, 0, 20, 20}),
    CASE_NAME());

// Tile maps.

struct RefusedMap {
  const char *name;
  int width, height, tile_width, tile_height;
};

void PrintTo(const RefusedMap &c, std::ostream *out) { *out << c.name; }

class RefusedMapTest : public ::testing::TestWithParam<RefusedMap> {};

TEST_P(RefusedMapTest, CreateGivesNull) {
  const RefusedMap &c = GetParam();
  EXPECT_EQ(kwf_create_collision_tilemap(c.width, c.height, c.tile_width, c.tile_height), nullptr);
}

// The file keeps sizes in 16 bits, which is why 32768 is refused for the map and for the tile.
// 4097 × 4097 is refused while 4096 × 4096 is accepted further on.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMapTest,
    ::testing::Values(RefusedMap{"NoTiles", 0, 0, 16, 16}, RefusedMap{"NegativeWidth", -3, 4, 16, 16},
                      RefusedMap{"ZeroTileHeight", 4, 4, 16, 0},
                      RefusedMap{"HundredThousandSquare", 100000, 100000, 16, 16},
                      RefusedMap{"WiderThanTheFileHolds", 32768, 1, 16, 16},
                      RefusedMap{"TileWiderThanTheFileHolds", 1, 1, 32768, 16},
                      RefusedMap{"MoreTilesThanTheLimit", 4097, 4097, 16, 16}),
    CASE_NAME());

// Tiles are indexed as tile[row][column]. A new map has no data, no slope and no flags on any
// tile, and the map's own flags are zero.
TEST(CollisionTilemapTest, NewMapIsEmptyAndHoldsItsSizes) {
  Tilemap map(kwf_create_collision_tilemap(3, 2, 16, 8));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->width, 3);
  EXPECT_EQ(map->height, 2);
  EXPECT_EQ(map->tile_width, 16);
  EXPECT_EQ(map->tile_height, 8);
  EXPECT_EQ(map->flags, 0);
  for (int row = 0; row < 2; row++)
    for (int column = 0; column < 3; column++) {
      const KWF_COLLISION_TILE &tile = map->tile[row][column];
      EXPECT_TRUE(tile.data == nullptr && tile.slope == nullptr && tile.flags == 0);
    }
  Tilemap largest(kwf_create_collision_tilemap(4096, 4096, 16, 16));
  EXPECT_NE(largest, nullptr);
}

struct Address {
  const char *name;
  float coordinate;
  int tile;  // on a 10 × 10 map of 16-unit tiles
};

void PrintTo(const Address &c, std::ostream *out) { *out << c.name; }

class AddressTest : public ::testing::TestWithParam<Address> {};

// The map is square in tiles and in tile size, so each case checks the x and y lookups with one
// coordinate.
TEST_P(AddressTest, CoordinatesWrapIntoTheMap) {
  const Address &c = GetParam();
  Tilemap map(kwf_create_collision_tilemap(10, 10, 16, 16));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(kwf_get_collision_tile_x(map.get(), c.coordinate), c.tile);
  EXPECT_EQ(kwf_get_collision_tile_y(map.get(), c.coordinate), c.tile);
}

// The coordinate is divided by 16, rounded down, and wrapped into 0 to 9. For example, −1617 / 16
// rounds down to −102, which wraps to 8, and 16033 / 16 gives 1002, which wraps to 2. NaN and
// infinity give tile 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressTest,
    ::testing::Values(Address{"Inside", 37.9f, 2}, Address{"LastUnit", 159, 9},
                      Address{"OneBeforeTheMap", -1, 9}, Address{"OnePastTheMap", 160, 0},
                      Address{"ManyMapsLeft", -1600 - 17, 8}, Address{"ManyMapsRight", 16000 + 33, 2},
                      Address{"Huge", 1.6e9f, 0}, Address{"HugeNegative", -1.6e9f, 0},
                      Address{"NotANumber", NAN, 0}, Address{"Infinite", -INFINITY, 0}),
    CASE_NAME());

// The point (40, 20) falls on column 40 / 16 = 2 and row 20 / 16 = 1, which is tile[1][2]. The
// masked reads show SOLID_TOP | SLOPE is 17 and SLOPE alone is 16.
TEST(CollisionTilemapTest, FlagAndDataQueriesReadTheAddressedTile) {
  Tilemap map(kwf_create_collision_tilemap(4, 4, 16, 16));
  ASSERT_NE(map, nullptr);
  map->tile[1][2].flags = KWF_COLLISION_TILE_SOLID_TOP | KWF_COLLISION_TILE_SLOPE;
  const int values[] = {11, -22, 33};
  // The setter takes the column before the row, so (2, 1) is the same tile[1][2] that the queries
  // at (40, 20) read.
  ASSERT_TRUE(kwf_set_collision_tile_data(map.get(), 2, 1, values, 3));
  // (32 − 64, 16 + 64) wraps onto column 2, row 1.
  EXPECT_EQ(kwf_get_collision_tile(map.get(), -32, 80), &map->tile[1][2]);
  EXPECT_EQ(kwf_get_collision_tilemap_flag(map.get(), 40, 20, 0xFF), 17);
  EXPECT_EQ(kwf_get_collision_tilemap_flag(map.get(), 40, 20, KWF_COLLISION_TILE_SLOPE), 16);
  EXPECT_TRUE(kwf_check_collision_tilemap_flag(map.get(), 40, 20, KWF_COLLISION_TILE_SOLID_TOP, 0));
  // The check answers false when the tile also holds a flag from the last argument, here SLOPE,
  // even though SOLID_TOP is set.
  EXPECT_FALSE(kwf_check_collision_tilemap_flag(map.get(), 40, 20, KWF_COLLISION_TILE_SOLID_TOP,
                                                KWF_COLLISION_TILE_SLOPE));
  EXPECT_FALSE(kwf_check_collision_tilemap_flag(map.get(), 40, 20, KWF_COLLISION_TILE_SOLID_LEFT, 0));
  // Reads return the stored value at an index inside the count. They return 0 past the count, at a
  // negative index, or on a tile with no data.
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 40, 20, 1), -22);
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 40, 20, 3), 0);   // past its values
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 40, 20, -1), 0);
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 0, 0, 0), 0);     // no data at all
}

// On a 4 × 4 map, column 4 and row −1 lie outside and are refused, as is one value more than
// KWF_COLLISION_TILE_MAX_DATA. A null height table clears the slope.
TEST(CollisionTilemapTest, SettersRefuseTilesOutsideTheMapAndTooManyValues) {
  Tilemap map(kwf_create_collision_tilemap(4, 4, 16, 16));
  ASSERT_NE(map, nullptr);
  const int values[KWF_COLLISION_TILE_MAX_DATA + 1] = {};
  signed char heights[16] = {};
  EXPECT_FALSE(kwf_set_collision_tile_data(map.get(), 4, 0, values, 1));
  EXPECT_FALSE(kwf_set_collision_tile_data(map.get(), 0, 0, values, KWF_COLLISION_TILE_MAX_DATA + 1));
  EXPECT_FALSE(kwf_set_collision_tile_slope(map.get(), 0, -1, heights));
  EXPECT_TRUE(kwf_set_collision_tile_slope(map.get(), 3, 3, heights));
  EXPECT_TRUE(kwf_set_collision_tile_slope(map.get(), 3, 3, nullptr));
  EXPECT_EQ(map->tile[3][3].slope, nullptr);
}

// Object files.

std::string object_file(const std::string &left, const std::string &top, const std::string &x_extent,
                        const std::string &y_extent, int32_t flags, int version = 0) {
  // The file is a 16-byte header with magic and version, then left, top and the two extents as
  // text, then the flags as 32-bit little-endian. The saved case shows that an extent is the size
  // minus one, for example 20 − 1 = 19.
  return padded_header("KWF_COBJECT", 16, version) + float_text(left) + float_text(top) +
         float_text(x_extent) + float_text(y_extent) + le32(flags);
}

TEST_F(CollisionFileTest, ObjectFileHoldsTheBoxAndLoadsBackTheSameEdges) {
  // Flags with four different bytes make the byte order of the saved flags visible in the
  // comparison.
  Object object(kwf_create_collision_object(5, 7, 20, 10, 4, 4, 0x01020304));
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(kwf_save_collision_object(object.get(), path("box.cob").c_str()));
  std::string saved = read_test_file(path("box.cob"));
  EXPECT_EQ(saved, object_file("5.000000", "7.000000", "19.000000", "9.000000", 0x01020304));

  // The file holds no spacing, so the loader takes it from the caller. The edges reload as right 5
  // + 20 − 1 = 24 and bottom 7 + 10 − 1 = 16.
  Object loaded(kwf_load_collision_object(path("box.cob").c_str(), 4, 4));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(kwf_get_collision_object_left_x(loaded.get()), 5);
  EXPECT_EQ(kwf_get_collision_object_top_x(loaded.get()), 7);
  EXPECT_EQ(kwf_get_collision_object_right_x(loaded.get()), 24);
  EXPECT_EQ(kwf_get_collision_object_bottom_x(loaded.get()), 16);
  EXPECT_EQ(loaded->flags, 0x01020304);
  EXPECT_EQ(points_of(loaded->top), points_of(object->top));
  // Saving the loaded object again must reproduce the first file exactly, so the text and the
  // flags survive a full round trip.
  ASSERT_TRUE(kwf_save_collision_object(loaded.get(), path("again.cob").c_str()));
  EXPECT_EQ(read_test_file(path("again.cob")), saved);
}

// A version other than 0 does not fail the load. It gives a 32 × 32 object at 0 with flags 0, and
// the file's box and flags are ignored.
TEST_F(CollisionFileTest, ObjectFileOfAnotherVersionGivesTheDefaultObject) {
  std::string file = write(object_file("5.000000", "7.000000", "19.000000", "9.000000", 3, 1));
  Object loaded(kwf_load_collision_object(file.c_str(), 4, 4));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(kwf_get_collision_object_left_x(loaded.get()), 0);
  EXPECT_EQ(kwf_get_collision_object_right_x(loaded.get()), 31);
  EXPECT_EQ(kwf_get_collision_object_bottom_x(loaded.get()), 31);
  EXPECT_EQ(loaded->flags, 0);
  EXPECT_EQ(loaded->top.count, 3);  // spacing 32: middle, start, far end
}

// With spacing 16 across a width of 32, the bottom edge holds the middle 16, the steps 0 and 16,
// and the end 31. A spacing of 8 down a height of 16 also gives four side points. Zero spacing is
// refused here as it is by create.
TEST_F(CollisionFileTest, LoadedObjectUsesTheCallersSpacing) {
  std::string file = write(object_file("0.000000", "0.000000", "31.000000", "15.000000", 0));
  Object loaded(kwf_load_collision_object(file.c_str(), 16, 8));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(points_of(loaded->bottom), (Points{{16, 15}, {0, 15}, {16, 15}, {31, 15}}));
  EXPECT_EQ(loaded->left.count, 4);
  EXPECT_EQ(kwf_load_collision_object(file.c_str(), 0, 8), nullptr);
}

struct BadFile {
  const char *name;
  std::string bytes;
};

void PrintTo(const BadFile &c, std::ostream *out) { *out << c.name; }

class BadObjectFileTest : public CollisionFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadObjectFileTest, LoadGivesNull) {
  std::string file = write(GetParam().bytes);
  EXPECT_EQ(kwf_load_collision_object(file.c_str(), 8, 8), nullptr);
}

const std::string GOOD_OBJECT = object_file("1.000000", "2.000000", "15.000000", "15.000000", 5);

// The magic must be followed by a zero byte. A 15-byte file ends inside the 16-byte header. An
// extent of 1000 makes the box 1001 wide, far more than thirty steps at spacing 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadObjectFileTest,
    ::testing::Values(
        BadFile{"Empty", ""}, BadFile{"ShortHeader", GOOD_OBJECT.substr(0, 15)},
        BadFile{"WrongMagic", "KWF_COBJECX" + GOOD_OBJECT.substr(11)},
        BadFile{"MagicWithoutItsZero", "KWF_COBJECTS" + GOOD_OBJECT.substr(12)},
        BadFile{"EndsInsideAFloat", GOOD_OBJECT.substr(0, 30)},
        BadFile{"EndsInsideTheFlags", GOOD_OBJECT.substr(0, GOOD_OBJECT.size() - 1)},
        BadFile{"ExtentNotANumber", object_file("1.000000", "2.000000", "nan", "15.000000", 5)},
        BadFile{"ExtentTooWideForTheSpacing", object_file("0.000000", "0.000000", "1000.000000", "15.000000", 5)},
        BadFile{"Binary", std::string("\x00\xFF\x10\x80KWF_COBJECT\x00\x01\x02", 19)}),
    CASE_NAME());

// A missing file loads as null. Saving into a folder that does not exist returns false.
TEST_F(CollisionFileTest, MissingObjectFileGivesNull) {
  EXPECT_EQ(kwf_load_collision_object(path("absent.cob").c_str(), 8, 8), nullptr);
  Object object(kwf_create_collision_object(0, 0, 8, 8, 8, 8, 0));
  EXPECT_FALSE(kwf_save_collision_object(object.get(), path("no/such/folder.cob").c_str()));
}

// Tile-map files.

// A 2 × 1 map of 4 × 2 tiles with data and slopes: tile 0 has one value and a slope
// table, tile 1 neither.
std::string small_map_file() {
  // After the header come width, height, tile width and tile height as 16-bit values and the map
  // flags 3 (DATA | SLOPES). Each tile in row order then carries a value count byte and its
  // values, a slope byte with its heights if set, and its 32-bit flags.
  return padded_header("KWF_CTILEMAP", 16) + le16(2) + le16(1) + le16(4) + le16(2) + le32(3) +
         std::string("\x01", 1) + le32(-7) + std::string("\x01\x03\x02\xFF\x00", 5) + le32(17) +
         std::string("\x00\x00", 2) + le32(4);
}

// The map flags must carry DATA and SLOPES for the file to hold them. Tile 1 is written with a
// zero count and a zero slope byte, and it loads back with null pointers.
TEST_F(CollisionFileTest, TilemapFileHoldsSizesFlagsDataAndSlopes) {
  Tilemap map(kwf_create_collision_tilemap(2, 1, 4, 2));
  ASSERT_NE(map, nullptr);
  map->flags = KWF_COLLISION_TILEMAP_DATA | KWF_COLLISION_TILEMAP_SLOPES;
  const int value = -7;
  const signed char heights[4] = {3, 2, -1, 0};
  ASSERT_TRUE(kwf_set_collision_tile_data(map.get(), 0, 0, &value, 1));
  ASSERT_TRUE(kwf_set_collision_tile_slope(map.get(), 0, 0, heights));
  map->tile[0][0].flags = 17;
  map->tile[0][1].flags = 4;
  ASSERT_TRUE(kwf_save_collision_tilemap(map.get(), path("map.ctm").c_str()));
  EXPECT_EQ(read_test_file(path("map.ctm")), small_map_file());

  Tilemap loaded(kwf_load_collision_tilemap(path("map.ctm").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->flags, 3);
  EXPECT_EQ(loaded->tile[0][0].slope[2], -1);
  EXPECT_EQ(kwf_get_collision_tilemap_data(loaded.get(), 0, 0, 0), -7);
  EXPECT_EQ(loaded->tile[0][1].data, nullptr);
  EXPECT_EQ(loaded->tile[0][1].slope, nullptr);
}

// BadFile is reused here only as a name and bytes pair. Every file in these cases is expected to
// load.
class TilemapRoundTripTest : public CollisionFileTest, public ::testing::WithParamInterface<BadFile> {};

// Each file loads and saves back byte for byte.
TEST_P(TilemapRoundTripTest, SavesBackTheSameBytes) {
  std::string file = write(GetParam().bytes);
  Tilemap map(kwf_load_collision_tilemap(file.c_str()));
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(kwf_save_collision_tilemap(map.get(), path("again.ctm").c_str()));
  EXPECT_EQ(read_test_file(path("again.ctm")), GetParam().bytes);
}

std::string map_header(int width, int height, int tile_width, int tile_height, int flags) {
  return padded_header("KWF_CTILEMAP", 16) + le16(width) + le16(height) + le16(tile_width) +
         le16(tile_height) + le32(flags);
}

// With map flags 0, each of the 3 × 2 tiles is its 32-bit flags alone, −1 included.
// SeveralDataValues holds a tile with values 1, 2 and 3 and flags 5, then a tile with no values.
INSTANTIATE_TEST_SUITE_P(
    Cases, TilemapRoundTripTest,
    ::testing::Values(
        BadFile{"DataAndSlopes", small_map_file()},
        BadFile{"FlagsOnly", map_header(3, 2, 16, 16, 0) + le32(1) + le32(2) + le32(4) + le32(8) +
                                 le32(16) + le32(-1)},
        // A tile with several values keeps all of them.
        BadFile{"SeveralDataValues", map_header(1, 2, 8, 8, 1) + std::string("\x03", 1) + le32(1) +
                                         le32(2) + le32(3) + le32(5) + std::string("\x00", 1) + le32(0)},
        BadFile{"TallTileSlopes", map_header(1, 1, 2, 3, 2) + std::string("\x01\x05\x06\x07", 4) + le32(16)}),
    CASE_NAME());

// A value set through the tile record, as `data` alone, read back as 0 and was saved as
// no data: the count kept beside it stayed 0.
TEST_F(CollisionFileTest, DataSetThroughTheRecordIsReadSavedAndLoadedBack) {
  // The count beside data stays 0, as create left it. Reads, saving and loading still treat the
  // non-null pointer as one value.
  Tilemap map(kwf_create_collision_tilemap(2, 1, 8, 8));
  ASSERT_NE(map, nullptr);
  map->flags = KWF_COLLISION_TILEMAP_DATA;
  map->tile[0][1].data = static_cast<int *>(malloc(sizeof(int)));  // freed with the map
  ASSERT_NE(map->tile[0][1].data, nullptr);
  map->tile[0][1].data[0] = 42;
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 8, 0, 0), 42);
  EXPECT_EQ(kwf_get_collision_tilemap_data(map.get(), 8, 0, 1), 0) << "one value, no more";

  ASSERT_TRUE(kwf_save_collision_tilemap(map.get(), path("record.ctm").c_str()));
  // Tile 0: no values, flags 0; tile 1: one value, 42, flags 0.
  EXPECT_EQ(read_test_file(path("record.ctm")), map_header(2, 1, 8, 8, 1) + std::string("\x00", 1) +
                                                    le32(0) + std::string("\x01", 1) + le32(42) + le32(0));
  Tilemap loaded(kwf_load_collision_tilemap(path("record.ctm").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(kwf_get_collision_tilemap_data(loaded.get(), 8, 0, 0), 42);
  EXPECT_EQ(loaded->tile[0][0].data, nullptr);
}

class BadTilemapFileTest : public CollisionFileTest, public ::testing::WithParamInterface<BadFile> {};

// The loader prints to standard output when it fails. That text is captured and dropped so the
// cases stay quiet, and its wording is checked in its own test.
TEST_P(BadTilemapFileTest, LoadGivesNull) {
  std::string file = write(GetParam().bytes);
  testing::internal::CaptureStdout();
  Tilemap map(kwf_load_collision_tilemap(file.c_str()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(map, nullptr);
}

// Unlike an object file, a map of another version is refused. EndsInsideTheDataValues promises 127
// values and holds one. EndsInsideASlope holds two height bytes for an 8-wide tile.
// HugeMapInATinyFile asks for far more tiles than the 4096 × 4096 that create accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTilemapFileTest,
    ::testing::Values(
        BadFile{"Empty", ""}, BadFile{"WrongMagic", "KWF_CTILEMAX" + small_map_file().substr(12)},
        BadFile{"OtherVersion", padded_header("KWF_CTILEMAP", 16, 1) + small_map_file().substr(16)},
        BadFile{"EndsInsideTheSizes", small_map_file().substr(0, 21)},
        BadFile{"EndsInsideATile", small_map_file().substr(0, small_map_file().size() - 2)},
        BadFile{"EndsInsideTheDataValues", map_header(1, 1, 8, 8, 1) + std::string("\x7F", 1) + le32(1)},
        BadFile{"EndsInsideASlope", map_header(1, 1, 8, 8, 2) + std::string("\x01\x01\x02", 3)},
        BadFile{"ZeroByZero", map_header(0, 0, 16, 16, 0)},
        BadFile{"NegativeWidth", map_header(0x8000, 1, 16, 16, 0) + le32(0)},
        BadFile{"ZeroTileWidth", map_header(1, 1, 0, 16, 0) + le32(0)},
        BadFile{"HugeMapInATinyFile", map_header(32767, 32767, 16, 16, 3) + le32(0)},
        BadFile{"Binary", std::string("\xFF\xFE\x00\x01\x80\x7F\x00\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90", 17)}),
    CASE_NAME());

// A file shorter than the header prints a read failure and then the bytes it did get. A wrong
// header prints its first 16 bytes, for example "NOT_A_TILEMAP_AT".
TEST_F(CollisionFileTest, TilemapLoaderNamesAShortOrWrongHeaderOnStandardOutput) {
  std::string shorter = write("KWF_CT");
  testing::internal::CaptureStdout();
  EXPECT_EQ(kwf_load_collision_tilemap(shorter.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "read failed\ncollision header fail KWF_CT\n");
  std::string wrong = write("NOT_A_TILEMAP_AT_ALL");
  testing::internal::CaptureStdout();
  EXPECT_EQ(kwf_load_collision_tilemap(wrong.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "collision header fail NOT_A_TILEMAP_AT\n");
}

// The count is set on the record directly, past what the setter would accept. The buffer holds one
// more than KWF_COLLISION_TILE_MAX_DATA, so both counts stay inside it. Saving fails above the
// maximum, succeeds at it, and fails again when the folder does not exist.
TEST_F(CollisionFileTest, SavingRefusesWhatTheFileCannotHold) {
  Tilemap map(kwf_create_collision_tilemap(1, 1, 8, 8));
  ASSERT_NE(map, nullptr);
  map->flags = KWF_COLLISION_TILEMAP_DATA;
  map->tile[0][0].data = static_cast<int *>(calloc(KWF_COLLISION_TILE_MAX_DATA + 1, sizeof(int)));
  map->tile[0][0].data_count = KWF_COLLISION_TILE_MAX_DATA + 1;
  EXPECT_FALSE(kwf_save_collision_tilemap(map.get(), path("too-many.ctm").c_str()));
  map->tile[0][0].data_count = KWF_COLLISION_TILE_MAX_DATA;
  EXPECT_TRUE(kwf_save_collision_tilemap(map.get(), path("most.ctm").c_str()));
  EXPECT_FALSE(kwf_save_collision_tilemap(map.get(), path("no/such/folder.ctm").c_str()));
}

}  // namespace
