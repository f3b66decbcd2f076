// Tilesets and tile maps: the tile shown at each tick, the tables' limits, file round
// trips byte for byte and malformed files, packing into an atlas, and drawing layers
// into memory bitmaps probed by pixels (scrolled and repeating planes, planes in depth,
// solid layers, fixed grids, animated tiles, records that must draw nothing).
#include "kwf/tilemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/view.h"
#include "tests/support/animation_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_files.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

// Colours are packed with red in the top byte and alpha in the lowest, the form pixel_rgba results
// are compared in. CLEAR is all zero, which the drawing cases expect wherever nothing was drawn.
constexpr unsigned RED = 0xFF0000FFu, GREEN = 0x00FF00FFu, BLUE = 0x0000FFFFu;
constexpr unsigned WHITE = 0xFFFFFFFFu, CLEAR = 0u;

using TilesetPtr = KWF_HANDLE<KWF_TILESET, kwf_destroy_tileset>;
using TilemapPtr = KWF_HANDLE<KWF_TILEMAP, kwf_destroy_tilemap>;
using LayerPtr = KWF_HANDLE<KWF_TILEMAP_LAYER, kwf_destroy_tilemap_layer>;
using AnimationPtr = KWF_HANDLE<KWF_ANIMATION, kwf_destroy_animation>;

// One frame of one bitmap (which the animation then owns), shown for one tick.
KWF_ANIMATION *picture_of(ALLEGRO_BITMAP *bitmap) {
  KWF_ANIMATION *animation = kwf_create_animation();
  kwf_animation_add_bitmap(animation, bitmap);
  kwf_animation_add_frame(animation, 0, 0, 0, 0, -1, -1, 0, 1, 0);
  // The caller passes the result to kwf_add_tile. If that call refuses it, as
  // TilesetHoldsAtMost1024Tiles shows, the animation stays the caller's to free.
  return animation;
}

// A tile's frame list.
void set_frames(KWF_TILE *tile, int flags, const std::vector<int> &entries) {
  // The flags replace the tile's earlier ones. Without KWF_TILE_ANIMATED, kwf_get_tile ignores the
  // list and returns the tile's own index.
  tile->flags = flags;
  // Entries are narrowed to int16_t, the width of a frame-list entry. Slots past the new total
  // keep whatever they held before.
  for (size_t i = 0; i < entries.size(); i++) tile->frame_list[i] = static_cast<int16_t>(entries[i]);
  // kwf_get_tile reads this count as the list's length. An empty vector sets it to 0, which shows
  // the tile itself.
  tile->frame_list_total = static_cast<int16_t>(entries.size());
}

// --- The tile of a tick ---------------------------------------------------------------

struct TICK_CASE {
  const char *name;
  // Flags for tile 1. The list below is used only when KWF_TILE_ANIMATED is among them.
  int flags;
  // Frame list for tile 1, as tile indices.
  std::vector<int> entries;
  std::vector<std::pair<int, int>> shown;  // tick, tile index shown for tile 1
};
void PrintTo(const TICK_CASE &c, std::ostream *out) { *out << c.name; }

// There is no fixture state: each case builds its own two-tile tileset.
struct TileTickTest : ::testing::TestWithParam<TICK_CASE> {};

TEST_P(TileTickTest, ShowsTheEntryOfEachTick) {
  const TICK_CASE &c = GetParam();
  TilesetPtr tileset(kwf_create_tileset(16, 16));
  // Two tiles without pictures, so index 1 names a real tile and is looked up rather than returned
  // as it is. Both adds must report success.
  ASSERT_TRUE(kwf_add_tile(tileset.get(), nullptr) && kwf_add_tile(tileset.get(), nullptr));
  set_frames(tileset->tile[1], c.flags, c.entries);
  // Each pair is checked on its own, and a mismatch names its tick.
  for (auto [tick, expected] : c.shown) EXPECT_EQ(kwf_get_tile(tileset.get(), 1, tick), expected) << "tick " << tick;
}

// Worked ticks for a three-entry loop: tick 4 gives 4 mod 3 = 1, entry 6. INT_MAX also leaves
// remainder 1, so entry 6 again. Counting back, −1 is the last entry 7, and INT_MIN lands two from
// the end, on entry 6. Played once, every tick past 2 holds 7.
INSTANTIATE_TEST_SUITE_P(
    Tiles, TileTickTest,
    ::testing::Values(
        TICK_CASE{"PlayOnceHoldsTheLastEntry", KWF_TILE_ANIMATED | KWF_TILE_PLAY_ONCE, {5, 6, 7},
                  {{0, 5}, {1, 6}, {2, 7}, {3, 7}, {4, 7}, {INT_MAX, 7}}},
        TICK_CASE{"LoopsThroughTheList", KWF_TILE_ANIMATED, {5, 6, 7},
                  {{0, 5}, {1, 6}, {2, 7}, {3, 5}, {4, 6}, {INT_MAX, 6}}},
        TICK_CASE{"NegativeTicksCountBackFromTheEnd", KWF_TILE_ANIMATED, {5, 6, 7}, {{-1, 7}, {-3, 5}, {INT_MIN, 6}}},
        TICK_CASE{"WithoutTheAnimatedFlagTheTileShowsItself", KWF_TILE_PLAY_ONCE, {5, 6, 7}, {{0, 1}, {2, 1}}},
        TICK_CASE{"AnEmptyListShowsTheTileItself", KWF_TILE_ANIMATED, {}, {{0, 1}, {9, 1}}}),
    CASE_NAME());

// Lengths the table cannot hold are brought into its range rather than read past; each check below
// shows where one lands.
TEST(TileTicks, ListLengthsOutsideTheTableStayInsideIt) {
  TilesetPtr tileset(kwf_create_tileset(16, 16));
  ASSERT_TRUE(kwf_add_tile(tileset.get(), nullptr));
  KWF_TILE *tile = tileset->tile[0];
  tile->flags = KWF_TILE_ANIMATED;
  // Slot i holds i + 100, so a result names the slot it came from: 1123 means slot 1023.
  for (int i = 0; i < KWF_TILE_MAX_FRAMES; i++) tile->frame_list[i] = static_cast<int16_t>(i + 100);
  tile->frame_list_total = 30000;  // counts as the whole table
  // Tick 1023 reads slot 1023 and tick 1024 wraps to slot 0. So a total of 30000 is taken as 1024
  // entries.
  EXPECT_EQ(kwf_get_tile(tileset.get(), 0, 1023), 1123);
  EXPECT_EQ(kwf_get_tile(tileset.get(), 0, 1024), 100);
  tile->flags |= KWF_TILE_PLAY_ONCE;
  // Played once, a tick far past the end holds the last slot, 1123.
  EXPECT_EQ(kwf_get_tile(tileset.get(), 0, 5000), 1123);
  tile->frame_list_total = -4;  // nothing listed
  // With a negative total the tile shows itself, index 0, just as with an empty list.
  EXPECT_EQ(kwf_get_tile(tileset.get(), 0, 3), 0);
  // Indices naming no tile come back as they are.
  EXPECT_EQ(kwf_get_tile(tileset.get(), 7, 3), 7);
  EXPECT_EQ(kwf_get_tile(tileset.get(), -2, 3), -2);
  // A null tileset also returns the index unchanged instead of failing.
  EXPECT_EQ(kwf_get_tile(nullptr, 4, 3), 4);
}

TEST(TileTables, TilesetHoldsAtMost1024Tiles) {
  ASSERT_TRUE(start_allegro_for_drawing());
  TilesetPtr tileset(kwf_create_tileset(8, 4));
  EXPECT_EQ(tileset->width, 8);
  EXPECT_EQ(tileset->height, 4);
  EXPECT_EQ(tileset->flags, 0);
  EXPECT_EQ(tileset->atlas, nullptr);
  // Every add up to the limit must return exactly 1. ASSERT stops at the first refusal so a short
  // table is reported once.
  for (int i = 0; i < KWF_TILESET_MAX_TILES; i++) ASSERT_EQ(kwf_add_tile(tileset.get(), nullptr), 1);
  AnimationPtr refused(kwf_create_animation());
  EXPECT_EQ(kwf_add_tile(tileset.get(), refused.get()), 0);  // still ours to free
  // The refused add leaves the count at the limit instead of growing past it.
  EXPECT_EQ(tileset->tiles, KWF_TILESET_MAX_TILES);
}

// made means kwf_create_tilemap succeeds. layer_made means kwf_create_tilemap_layer of the same
// width and height succeeds, whatever the layer count.
struct SIZE_CASE {
  const char *name;
  int width, height, layers;
  bool made, layer_made;
};
void PrintTo(const SIZE_CASE &c, std::ostream *out) { *out << c.name; }

struct TilemapSizeTest : ::testing::TestWithParam<SIZE_CASE> {};

TEST_P(TilemapSizeTest, CreatesOnlyWhatTheFormatCanHold) {
  const SIZE_CASE &c = GetParam();
  TilemapPtr map(kwf_create_tilemap(c.width, c.height, c.layers));
  ASSERT_EQ(map != nullptr, c.made);
  // The standalone layer is freed at once by the temporary handle; only whether it was made is
  // kept.
  EXPECT_EQ(LayerPtr(kwf_create_tilemap_layer(c.width, c.height)) != nullptr, c.layer_made);
  // Refused maps end here. A mismatch in whether the map was made has already stopped the case at
  // the ASSERT above.
  if (!map) return;
  ASSERT_EQ(map->layers, c.layers);
  EXPECT_EQ(map->flags, 0);
  for (int i = 0; i < c.layers; i++) {
    const KWF_TILEMAP_LAYER &layer = *map->layer[i];
    EXPECT_EQ(layer.width, c.width);
    EXPECT_EQ(layer.height, c.height);
    // Reading the last entry checks that the grid spans height × width and starts zeroed.
    EXPECT_EQ(layer.data[c.height - 1][c.width - 1], 0);
    EXPECT_EQ(layer.x + layer.y + layer.z, 0.0f);
    EXPECT_EQ(layer.scale, 1.0f);
    EXPECT_EQ(layer.speed_x, 1.0f);
    EXPECT_EQ(layer.speed_y, 1.0f);
    EXPECT_EQ(layer.flags, 0);
  }
}

// 32767 is the widest a signed 16-bit field holds, so it is made and 32768 is not. 33 layers and
// −1 layers are refused for the map, yet the 5 × 3 layer alone is still made. 100000 × 100000 is
// refused for both.
INSTANTIATE_TEST_SUITE_P(Tilemaps, TilemapSizeTest,
                         ::testing::Values(SIZE_CASE{"ThirtyTwoLayers", 5, 3, 32, true, true},
                                           SIZE_CASE{"NoLayers", 5, 3, 0, true, true},
                                           SIZE_CASE{"LargestSize", 32767, 1, 1, true, true},
                                           SIZE_CASE{"ThirtyThreeLayers", 5, 3, 33, false, true},
                                           SIZE_CASE{"NegativeLayerCount", 5, 3, -1, false, true},
                                           SIZE_CASE{"ZeroByZero", 0, 0, 1, false, false},
                                           SIZE_CASE{"HundredThousandSquare", 100000, 100000, 1, false, false},
                                           SIZE_CASE{"WiderThanTheFileField", 32768, 1, 1, false, false},
                                           SIZE_CASE{"NegativeHeight", 4, -1, 1, false, false}),
                         CASE_NAME());

// --- Files ----------------------------------------------------------------------------

std::string header(const char *name, int version) { return padded_header(name, 16, version); }
// An animation with no bitmaps and no frames.
std::string empty_animation() { return animation_header(1) + le16(0) + le16(0) + le32(0); }
// A tile record: empty picture, flags, frame list.
std::string tile_record(int flags, const std::vector<int> &entries) {
  // Record layout: the empty animation, 32-bit flags, a 32-bit entry count, then one 16-bit value
  // per entry.
  std::string bytes = empty_animation() + le32(flags) + le32(static_cast<int>(entries.size()));
  for (int entry : entries) bytes += le16(entry);
  return bytes;
}
// Header, 16-bit tile count, the records, then 32-bit tile width 16, height 16 and tileset flags
// 0. The count need not match the records, which the refused cases rely on.
std::string tileset_bytes(int count, const std::string &tiles) {
  return header("KWF_TILESET", 0) + le16(count) + tiles + le32(16) + le32(16) + le32(0);
}
// A layer record of width × height entries (value 1 each, or the given ones), default floats.
std::string layer_record(int width, int height, int entries_written) {
  // Width and height are 16-bit. Writing fewer entries than width × height gives a record the rest
  // of the file cannot complete.
  std::string bytes = le16(width) + le16(height);
  for (int i = 0; i < entries_written; i++) bytes += le16(1);
  // The six floats are stored as text in the order x, y, z, scale, speed_x, speed_y, as the
  // row-order round trip shows.
  for (const char *value : {"0.000000", "0.000000", "0.000000", "1.000000", "1.000000", "1.000000"})
    bytes += float_text(value);
  // Then come the layer's 32-bit flags, here 0.
  return bytes + le32(0);
}
std::string tilemap_bytes(int count, const std::string &layers) {
  // Header, 16-bit layer count, the records, then the map's 32-bit flags.
  return header("KWF_TILEMAP", 0) + le16(count) + layers + le32(0);
}

// Saves through an open handle into a fresh file and returns its bytes. This lets a second save of
// a loaded record be compared with the first file byte for byte.
std::string bytes_of(const std::function<int(ALLEGRO_FILE *)> &save, const std::string &path) {
  ALLEGRO_FILE *file = al_fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  // On a failed open the failure is already recorded, and the empty string also fails the caller's
  // comparison.
  if (!file) return {};
  EXPECT_EQ(save(file), 1);
  // The file is closed before it is read back, so every written byte is in it.
  al_fclose(file);
  return read_test_file(path);
}

struct TileFileTest : KwfResourceFileTest {
  // Tile 0 has no picture; tile 1 is the quad with user values stored; tile 2 a green
  // strip with user values that are not stored and a frame list played once.
  TilesetPtr make_tileset() {
    // Flags 77 and the 16 × 8 tile size are unusual values that must come back unchanged.
    TilesetPtr tileset(kwf_create_tileset(16, 8));
    tileset->flags = 77;
    kwf_add_tile(tileset.get(), nullptr);
    kwf_add_tile(tileset.get(), picture_of(animation_quad_bitmap()));
    // A 3 × 1 green bitmap, probed at (2, 0) after the reload.
    kwf_add_tile(tileset.get(), picture_of(create_filled_bitmap(3, 1, al_map_rgb(0, 255, 0))));
    KWF_TILE *quad = tileset->tile[1];
    // User values are saved only while KWF_TILE_HAS_DATA is set.
    quad->flags = KWF_TILE_HAS_DATA;
    // Each slot gets its own value, i × 1000 − 7; slot 15 holds 14993.
    for (int i = 0; i < KWF_TILE_DATA_SIZE; i++) quad->data[i] = i * 1000 - 7;
    KWF_TILE *strip = tileset->tile[2];
    // The list holds −1 and 32767, so it shows that entries are saved as given whether or not they
    // name a tile.
    set_frames(strip, KWF_TILE_ANIMATED | KWF_TILE_PLAY_ONCE, {1, 2, -1, 32767});
    // This is set without KWF_TILE_HAS_DATA, so the saver drops it and it loads back as 0.
    strip->data[0] = 99;
    return tileset;
  }
};

TEST_F(TileFileTest, TilesetRoundTripsByteForByte) {
  TilesetPtr tileset = make_tileset();
  ASSERT_EQ(kwf_save_tileset(tileset.get(), file("world.kts").c_str()), 1);
  std::string saved = read_test_file(file("world.kts"));
  // The first 16 bytes are the padded name with version 0; the 16-bit tile count 3 follows.
  ASSERT_EQ(saved.substr(0, 16), header("KWF_TILESET", 0));
  EXPECT_EQ(saved.substr(16, 2), le16(3));
  // The last 12 bytes are tile width, tile height and tileset flags, 32 bits each.
  EXPECT_EQ(saved.substr(saved.size() - 12), le32(16) + le32(8) + le32(77));

  TilesetPtr loaded(kwf_load_tileset(file("world.kts").c_str()));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->tiles, 3);
  EXPECT_EQ(loaded->width, 16);
  EXPECT_EQ(loaded->height, 8);
  EXPECT_EQ(loaded->flags, 77);
  // The tile without a picture comes back with an empty one.
  ASSERT_NE(loaded->tile[0]->animation, nullptr);
  EXPECT_EQ(loaded->tile[0]->animation->frame_count, 0);
  // Slot 15 of the stored user values: 15 × 1000 − 7.
  EXPECT_EQ(loaded->tile[1]->data[15], 14993);
  EXPECT_EQ(pixel_rgba(kwf_animation_get_bitmap(loaded->tile[1]->animation, 0), 1, 0), BLUE);
  const KWF_TILE &strip = *loaded->tile[2];
  EXPECT_EQ(strip.data[0], 0) << "values without their flag are not stored";
  EXPECT_EQ(strip.flags, KWF_TILE_ANIMATED | KWF_TILE_PLAY_ONCE);
  EXPECT_EQ(std::vector<int>(strip.frame_list, strip.frame_list + strip.frame_list_total),
            (std::vector<int>{1, 2, -1, 32767}));
  // Saving the loaded tileset again must give the same bytes, so nothing is lost or reordered on
  // load.
  EXPECT_EQ(bytes_of([&](ALLEGRO_FILE *f) { return kwf_save_tileset_f(loaded.get(), f); }, file("again.kts")), saved);

  // The pictures are managed: after a display loss they are read again from the tileset
  // file, each at its own place in it.
  EXPECT_EQ(kwf_resources, entries_before + 2);
  kwf_unload_resources();
  // Unloading leaves the bitmap slot null until the reload fills it.
  EXPECT_EQ(loaded->tile[1]->animation->bitmaps->bitmap[0], nullptr);
  kwf_reload_resources();
  EXPECT_EQ(pixel_rgba(kwf_animation_get_bitmap(loaded->tile[1]->animation, 0), 0, 1), GREEN);
  EXPECT_EQ(pixel_rgba(kwf_animation_get_bitmap(loaded->tile[2]->animation, 0), 2, 0), GREEN);
}

// A tileset saved between other bytes must be read from the current position, and the file must be
// left just past its end.
TEST_F(TileFileTest, TilesetIsReadFromItsPlaceInAnOpenFile) {
  TilesetPtr tileset = make_tileset();
  ALLEGRO_FILE *out = al_fopen(file("pack.dat").c_str(), "wb");
  al_fwrite(out, "before", 6);
  ASSERT_EQ(kwf_save_tileset_f(tileset.get(), out), 1);
  al_fwrite(out, "after", 5);
  al_fclose(out);
  ALLEGRO_FILE *in = al_fopen(file("pack.dat").c_str(), "rb");
  // Skips the six bytes written before the tileset.
  al_fseek(in, 6, ALLEGRO_SEEK_SET);
  TilesetPtr loaded(kwf_load_tileset_f(in, nullptr));
  // Six bytes, so the five read stay a terminated string for EXPECT_STREQ.
  char rest[6] = {};
  // Reading the next five bytes after the load shows the loader stopped exactly at the tileset's
  // end.
  al_fread(in, rest, 5);
  al_fclose(in);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->tiles, 3);
  EXPECT_STREQ(rest, "after");
  EXPECT_EQ(kwf_resources, entries_before) << "no file name: the bitmaps are not managed";
}

TEST_F(TileFileTest, TilemapRoundTripsByteForByteKeepingRowOrder) {
  // 3 columns, 2 rows, 2 layers.
  TilemapPtr map(kwf_create_tilemap(3, 2, 2));
  map->flags = 9;
  KWF_TILEMAP_LAYER &layer = *map->layer[0];
  // The int16_t extremes in the top row show entries are stored as full signed 16-bit values.
  const int16_t top[3] = {1, -32768, 32767}, bottom[3] = {4, 0, -6};
  std::copy(top, top + 3, layer.data[0]);
  std::copy(bottom, bottom + 3, layer.data[1]);
  layer.x = 1.5f;
  layer.y = -2.25f;
  // This has seven decimals, but the text form keeps six, so the value loads back as 0.123457.
  layer.z = 0.1234567f;
  layer.scale = 2;
  layer.speed_x = 0.5f;
  // 1e9 is exact in a float, so it loads back unchanged from its text form.
  layer.speed_y = 1e9f;
  layer.flags = KWF_TILEMAP_LAYER_STATIC | KWF_TILEMAP_LAYER_SOLID;
  // An entry in the second layer, checked after loading to show later layers are stored too.
  map->layer[1]->data[1][2] = 3;
  ASSERT_EQ(kwf_save_tilemap(map.get(), file("world.ktm").c_str()), 1);
  std::string saved = read_test_file(file("world.ktm"));
  // Row 0 (the top) comes first, each row left to right.
  std::string expected_start = header("KWF_TILEMAP", 0) + le16(2) + le16(3) + le16(2) + le16(1) + le16(-32768) +
                               le16(32767) + le16(4) + le16(0) + le16(-6) + float_text("1.500000") +
                               float_text("-2.250000") + float_text("0.123457") + float_text("2.000000") +
                               float_text("0.500000") + float_text("1000000000.000000") + le32(3);
  EXPECT_EQ(saved.substr(0, expected_start.size()), expected_start);
  // The map's flags are the last four bytes.
  EXPECT_EQ(saved.substr(saved.size() - 4), le32(9));

  TilemapPtr loaded(kwf_load_tilemap(file("world.ktm").c_str()));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->layers, 2);
  const KWF_TILEMAP_LAYER &first = *loaded->layer[0];
  EXPECT_EQ(std::vector<int>(first.data[0], first.data[0] + 3), (std::vector<int>{1, -32768, 32767}));
  EXPECT_EQ(std::vector<int>(first.data[1], first.data[1] + 3), (std::vector<int>{4, 0, -6}));
  EXPECT_EQ(first.z, 0.123457f) << "six decimals";
  EXPECT_EQ(first.speed_y, 1e9f);
  EXPECT_EQ(loaded->layer[1]->data[1][2], 3);
  EXPECT_EQ(loaded->flags, 9);
  // The loaded z already holds the rounded value, so its re-save writes the same text and the
  // bytes match.
  EXPECT_EQ(bytes_of([&](ALLEGRO_FILE *f) { return kwf_save_tilemap_f(loaded.get(), f); }, file("again.ktm")), saved);
}

TEST_F(TileFileTest, SaversRefuseRecordsTheFormatCannotHold) {
  TilemapPtr map(kwf_create_tilemap(2, 2, 1));
  map->layer[0]->width = 40000;  // wider than its 16-bit field
  EXPECT_EQ(kwf_save_tilemap(map.get(), file("wide.ktm").c_str()), 0);
  EXPECT_EQ(read_test_file(file("wide.ktm")), "") << "nothing is written for a refused map";
  map->layer[0]->width = 2;
  // 33 layers is past the 32 the format holds.
  map->layers = 33;
  EXPECT_EQ(kwf_save_tilemap(map.get(), file("deep.ktm").c_str()), 0);
  map->layers = 1;
  EXPECT_EQ(kwf_save_tilemap(map.get(), folder.path.c_str()), 0) << "a folder cannot be opened";

  TilesetPtr tileset(kwf_create_tileset(8, 8));
  kwf_add_tile(tileset.get(), nullptr);
  // A negative list length cannot be written, so the save is refused.
  tileset->tile[0]->frame_list_total = -1;
  EXPECT_EQ(kwf_save_tileset(tileset.get(), file("odd.kts").c_str()), 0);
  // Reset, so the next refusal comes only from the folder path.
  tileset->tile[0]->frame_list_total = 0;
  EXPECT_EQ(kwf_save_tileset(tileset.get(), folder.path.c_str()), 0);
}

TEST_F(TileFileTest, EveryTruncationFailsCleanly) {
  TilesetPtr tileset = make_tileset();
  ASSERT_EQ(kwf_save_tileset(tileset.get(), file("whole.kts").c_str()), 1);
  TilemapPtr map(kwf_create_tilemap(3, 2, 2));
  ASSERT_EQ(kwf_save_tilemap(map.get(), file("whole.ktm").c_str()), 1);
  // Both whole files are read once; each prefix of them is then written and loaded below.
  std::string whole_tileset = read_test_file(file("whole.kts")), whole_map = read_test_file(file("whole.ktm"));
  testing::internal::CaptureStdout();  // "load animation failed" for cuts inside a picture
  // Every length from 0 to one byte short of the whole, so each field is cut part-way at some
  // length.
  for (size_t length = 0; length < whole_tileset.size(); length++) {
    ASSERT_TRUE(write_test_file(file("cut.kts"), whole_tileset.substr(0, length)));
    EXPECT_EQ(TilesetPtr(kwf_load_tileset(file("cut.kts").c_str())), nullptr) << "cut to " << length;
  }
  // The captured output is thrown away; only the null results matter here.
  testing::internal::GetCapturedStdout();
  for (size_t length = 0; length < whole_map.size(); length++) {
    ASSERT_TRUE(write_test_file(file("cut.ktm"), whole_map.substr(0, length)));
    EXPECT_EQ(TilemapPtr(kwf_load_tilemap(file("cut.ktm").c_str())), nullptr) << "cut to " << length;
  }
}

struct BAD_FILE_CASE {
  const char *name;
  bool tileset;            // else a tile map
  std::string (*bytes)();  // null: no file at all
  int loaded_count;        // tiles or layers when it loads; -1: refused
  // The exact output the load must print; empty for most cases.
  const char *printed = "";
};
void PrintTo(const BAD_FILE_CASE &c, std::ostream *out) { *out << c.name; }

// Each case writes its bytes, or none, under one path and loads it as a tileset or a map. A
// tileset of a newer version loads empty, while a map of a newer version is refused. A nonzero
// byte in the name's padding is refused.
std::vector<BAD_FILE_CASE> bad_file_cases() {
  return {
      {"TilesetMissing", true, nullptr, -1},
      {"TilesetEmptyFile", true, [] { return std::string(); }, -1},
      {"TilesetBinaryGarbage", true, [] { return std::string(5000, '\xA5'); }, -1},
      {"TilesetWrongName", true, [] { return header("KWF_TILEMAP", 0) + le16(0) + le32(16) + le32(16) + le32(0); }, -1},
      {"TilesetByteElevenNotZero",
       true, [] { return std::string("KWF_TILESETX\0\0\0\0", 16) + le16(0) + le32(16) + le32(16) + le32(0); }, -1},
      {"TilesetOfANewerVersionIsEmpty", true, [] { return header("KWF_TILESET", 1) + std::string(40, '\x7F'); }, 0},
      {"TilesetOf1024Tiles", true, [] {
         // 1024 records of a tile with no flags and no frames, the most a tileset may hold; this
         // must load.
         std::string tiles;
         for (int i = 0; i < 1024; i++) tiles += tile_record(0, {});
         return tileset_bytes(1024, tiles);
       }, 1024},
      {"TilesetOf1025Tiles", true, [] { return tileset_bytes(1025, tile_record(0, {})); }, -1},
      {"TilesetNegativeTileCount", true, [] { return tileset_bytes(-1, ""); }, -1},
      {"FrameListOf1025Entries", true, [] { return tileset_bytes(1, tile_record(1, std::vector<int>(1025, 0))); }, -1},
      {"FrameListOfNegativeLength",
       true, [] { return tileset_bytes(1, empty_animation() + le32(1) + le32(-1)); }, -1},
      {"FrameListLengthBeyondTheFile",
       true, [] { return tileset_bytes(1, empty_animation() + le32(1) + le32(1024) + le16(3)); }, -1},
      {"TilePictureUnreadable", true, [] { return tileset_bytes(1, "DEDAX" + std::string(40, '\0')); }, -1,
       "load animation failed\n"},
      {"TilemapMissing", false, nullptr, -1},
      {"TilemapEmptyFile", false, [] { return std::string(); }, -1},
      {"TilemapBinaryGarbage", false, [] { return std::string(5000, '\x5A'); }, -1},
      {"TilemapWrongName", false, [] { return header("KWF_TILESET", 0) + le16(0) + le32(0); }, -1},
      {"TilemapOfANewerVersion", false, [] { return header("KWF_TILEMAP", 1) + le16(0) + le32(0); }, -1},
      {"TilemapOf32Layers", false, [] {
         // 32 one-entry layers, the most a map may hold.
         std::string layers;
         for (int i = 0; i < 32; i++) layers += layer_record(1, 1, 1);
         return tilemap_bytes(32, layers);
       }, 32},
      {"TilemapOf33Layers", false, [] { return tilemap_bytes(33, layer_record(1, 1, 1)); }, -1},
      {"TilemapNegativeLayerCount", false, [] { return tilemap_bytes(-1, ""); }, -1},
      {"LayerOfZeroByZero", false, [] { return tilemap_bytes(1, layer_record(0, 0, 0)); }, -1},
      {"LayerOfNegativeWidth", false, [] { return tilemap_bytes(1, layer_record(-3, 2, 0)); }, -1},
      {"LayerClaimingTheLargestSizeInAShortFile", false, [] { return tilemap_bytes(1, layer_record(32767, 32767, 4)); },
       -1},
      {"LayerFloatsOfHugeAndOddValues", false, [] {
         // A 1 × 1 layer with entry 1. Its floats are NaN, infinities, a value past float range,
         // negative zero and a 29-digit number, and its flags are −1; it must still load and draw.
         std::string layer = le16(1) + le16(1) + le16(1);
         for (const char *value : {"nan", "-inf", "1e39", "inf", "-0.000000", "99999999999999999999999999999"})
           layer += float_text(value);
         return tilemap_bytes(1, layer + le32(-1));
       }, 1},
  };
}

struct BadTileFileTest : TileFileTest, ::testing::WithParamInterface<BAD_FILE_CASE> {};

TEST_P(BadTileFileTest, FailsByReturnValueOrLoadsSafely) {
  const BAD_FILE_CASE &c = GetParam();
  std::string path = file("bad");
  if (c.bytes) {
    // Without bytes no file is written, so the missing cases load a path that does not exist.
    ASSERT_TRUE(write_test_file(path, c.bytes()));
  }
  testing::internal::CaptureStdout();
  // Only the kind under test is loaded. The other handle stays null, so the refused branch can
  // check both.
  TilesetPtr tileset(c.tileset ? kwf_load_tileset(path.c_str()) : nullptr);
  TilemapPtr map(c.tileset ? nullptr : kwf_load_tilemap(path.c_str()));
  // Output is compared exactly, so an unexpected message fails the case even when the result is
  // right.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  if (c.loaded_count < 0) {
    EXPECT_EQ(tileset, nullptr);
    EXPECT_EQ(map, nullptr);
    return;
  }
  // Cast to void * so either handle can be compared with nullptr in one expression.
  ASSERT_NE(c.tileset ? static_cast<void *>(tileset.get()) : static_cast<void *>(map.get()), nullptr);
  EXPECT_EQ(c.tileset ? tileset->tiles : map->layers, c.loaded_count);
  // Tilesets stop here; loaded maps go on to be drawn.
  if (!map) return;
  // Whatever its numbers, a loaded layer draws without reading outside anything.
  TilesetPtr pictures(kwf_create_tileset(4, 4));
  kwf_add_tile(pictures.get(), nullptr);
  kwf_add_tile(pictures.get(), picture_of(create_filled_bitmap(4, 4, al_map_rgb(0, 255, 0))));
  KWF_TEST_VIEW view(32, 32);
  KWF_CANVAS canvas(32, 32);
  kwf_select_view(view.view);
  // Each layer is drawn at tick 0 with the camera at (3, −5, 0). Nothing is asserted: the case
  // passes as long as each draw returns.
  for (int layer = 0; layer < map->layers; layer++)
    kwf_render_tilemap(map.get(), pictures.get(), layer, 0, 3, -5, 0, al_map_rgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Files, BadTileFileTest, ::testing::ValuesIn(bad_file_cases()), CASE_NAME());

// --- Atlas ----------------------------------------------------------------------------

TEST(TilesetAtlas, PacksEveryTileOnceAndReportsOnesThatDoNotFit) {
  ASSERT_TRUE(start_allegro_for_drawing());
  KWF_CANVAS canvas(4, 4);  // memory bitmaps: the atlas page needs no display
  TilesetPtr tileset(kwf_create_tileset(16, 16));
  kwf_add_tile(tileset.get(), nullptr);
  kwf_add_tile(tileset.get(), picture_of(create_filled_bitmap(16, 16, al_map_rgb(0, 0, 255))));
  // The 2000-wide strip is the tile that does not fit; its bitmap is left without a parent.
  kwf_add_tile(tileset.get(), picture_of(create_filled_bitmap(2000, 4, al_map_rgb(0, 255, 0))));
  // A tile sharing tile 1's bitmaps is left to its owner.
  KWF_ANIMATION *sharer = kwf_create_animation();
  sharer->bitmaps = tileset->tile[1]->animation->bitmaps;
  sharer->flags = KWF_ANIMATION_SHARED_BITMAPS;
  kwf_add_tile(tileset.get(), sharer);

  testing::internal::CaptureStdout();
  // Packing still returns 1 when a tile does not fit; it reports that tile on stdout instead.
  ASSERT_EQ(kwf_atlas_tileset(tileset.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sprite sheet failed\n");
  ASSERT_NE(tileset->atlas, nullptr);
  EXPECT_EQ(tileset->atlas->width, KWF_TILESET_ATLAS_SIZE);
  // Only tile 1's bitmap is packed: tile 0 has none, tile 2 does not fit, and tile 3 shares tile
  // 1's.
  EXPECT_EQ(tileset->atlas->count, 1);
  ALLEGRO_BITMAP *packed = tileset->tile[1]->animation->bitmaps->bitmap[0];
  // A packed bitmap becomes a sub-bitmap of the atlas page and keeps its pixels.
  EXPECT_EQ(al_get_parent_bitmap(packed), tileset->atlas->page);
  EXPECT_EQ(pixel_rgba(packed, 15, 15), BLUE);
  EXPECT_EQ(al_get_parent_bitmap(tileset->tile[2]->animation->bitmaps->bitmap[0]), nullptr);
  // Asking again keeps the atlas and packs nothing twice.
  KWF_ATLAS *atlas = tileset->atlas;
  EXPECT_EQ(kwf_atlas_tileset(tileset.get()), 1);
  EXPECT_EQ(tileset->atlas, atlas);
  EXPECT_EQ(atlas->count, 1);
}

// --- Drawing --------------------------------------------------------------------------

constexpr int VIEW_WIDTH = 160, VIEW_HEIGHT = 120, TILE = 16;
constexpr float FOCAL = VIEW_WIDTH;  // the projection's focal length is the view's width

// Tiles: 0 red (the empty tile), 1 green, 2 blue, 3 white, 4 half-transparent grey,
// 5 animated through 1 and 2, 6 played once through 1, 2, 3, 7 animated through tile 999,
// 8 without a picture.
const unsigned TILE_COLOUR[] = {RED, GREEN, BLUE, WHITE};

// A 4 × 3 layer; each row differs from the others and from itself shifted.
const int PATTERN[3][4] = {{1, 2, 0, 3}, {2, 0, 1, 1}, {3, 3, 2, 0}};

// Each drawing case starts from tiles 0 to 8 and a 4 × 3 one-layer map filled with PATTERN. Cases
// then change the layer or the tileset before drawing.
struct TileDrawTest : ::testing::Test {
  // The view each render selects, VIEW_WIDTH × VIEW_HEIGHT units.
  KWF_TEST_VIEW game_view{VIEW_WIDTH, VIEW_HEIGHT};
  TilesetPtr tileset;
  TilemapPtr map;
  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    tileset.reset(kwf_create_tileset(TILE, TILE));
    for (ALLEGRO_COLOR colour : {al_map_rgb(255, 0, 0), al_map_rgb(0, 255, 0), al_map_rgb(0, 0, 255),
                                 al_map_rgb(255, 255, 255), al_map_rgba(64, 64, 64, 128)})
      kwf_add_tile(tileset.get(), picture_of(create_filled_bitmap(TILE, TILE, colour)));
    // Tiles 5 to 8 have no pictures of their own; 5 to 7 get frame lists below.
    for (int i = 0; i < 4; i++) kwf_add_tile(tileset.get(), nullptr);
    set_frames(tileset->tile[5], KWF_TILE_ANIMATED, {1, 2});
    set_frames(tileset->tile[6], KWF_TILE_ANIMATED | KWF_TILE_PLAY_ONCE, {1, 2, 3});
    // 999 names no tile, so tile 7 draws nothing.
    set_frames(tileset->tile[7], KWF_TILE_ANIMATED, {999});
    map.reset(kwf_create_tilemap(4, 3, 1));
    for (int row = 0; row < 3; row++)
      for (int column = 0; column < 4; column++) layer().data[row][column] = static_cast<int16_t>(PATTERN[row][column]);
  }
  KWF_TILEMAP_LAYER &layer() { return *map->layer[0]; }
  // Draws layer 0 at the given tick with the camera at (x, y, z), tinted white.
  void render(int tick, float x, float y, float z) {
    kwf_select_view(game_view.view);
    kwf_render_tilemap(map.get(), tileset.get(), 0, tick, x, y, z, al_map_rgb(255, 255, 255));
  }
};

struct PLANE_CASE {
  const char *name;
  float camera_x, camera_y, camera_z;
  float layer_x, layer_y, layer_z;
  float scale, speed_x, speed_y;
  // Sets KWF_TILEMAP_LAYER_SOLID, which also draws tile 0.
  bool solid;
};
void PrintTo(const PLANE_CASE &c, std::ostream *out) { *out << c.name; }

struct PlaneTest : TileDrawTest, ::testing::WithParamInterface<PLANE_CASE> {};

// Every pixel is compared with the tile the plane puts there: the pixel's centre is
// projected back onto the plane, scrolled, and looked up in the repeating pattern.
// Pixels within a unit of a tile's edge are left out (they may go either way).
TEST_P(PlaneTest, EveryPixelShowsTheTileThePlanePutsThere) {
  const PLANE_CASE &c = GetParam();
  KWF_TILEMAP_LAYER &plane = layer();
  plane.x = c.layer_x;
  plane.y = c.layer_y;
  plane.z = c.layer_z;
  plane.scale = c.scale;
  plane.speed_x = c.speed_x;
  plane.speed_y = c.speed_y;
  plane.flags = c.solid ? KWF_TILEMAP_LAYER_SOLID : 0;
  KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
  render(0, c.camera_x, c.camera_y, c.camera_z);

  // Perspective factor. With FOCAL 160, a layer 160 in front of the camera gives 160 / 320 = 0.5,
  // so tiles appear half size; depth 0 gives 1.
  double shrink = FOCAL / (FOCAL + (c.layer_z - c.camera_z));
  // Tile size on the plane, in units.
  double size = TILE * c.scale;
  int compared = 0;
  for (int py = 0; py < VIEW_HEIGHT; py++)
    for (int px = 0; px < VIEW_WIDTH; px++) {
      // Undoes the shrink around the view's centre. With shrink 0.5, pixel 0 maps to 80 + (0.5 −
      // 80) / 0.5 = −79.
      double plane_x = VIEW_WIDTH / 2.0 + (px + 0.5 - VIEW_WIDTH / 2.0) / shrink;
      double plane_y = VIEW_HEIGHT / 2.0 + (py + 0.5 - VIEW_HEIGHT / 2.0) / shrink;
      // Scrolls by the camera times the layer's speed, less the layer's offset, and counts in
      // tiles. The integer part is the tile and the fraction is the place inside it.
      double along_x = (plane_x + double(c.camera_x) * c.speed_x - c.layer_x) / size;
      double along_y = (plane_y + double(c.camera_y) * c.speed_y - c.layer_y) / size;
      // One screen unit measured in tiles: at size 16 and shrink 1 it is 1/16.
      double margin = 1.0 / (size * shrink);
      double in_x = along_x - std::floor(along_x), in_y = along_y - std::floor(along_y);
      // Pixels this close to a tile edge could land on either neighbour, so they are skipped.
      if (in_x < margin || in_x > 1 - margin || in_y < margin || in_y > 1 - margin) continue;
      // The double remainder keeps negative tile counts in range. −1 gives ((−1 % 4) + 4) % 4 = 3,
      // so the pattern repeats leftward from its last column.
      int column = static_cast<int>(((static_cast<long long>(std::floor(along_x)) % 4) + 4) % 4);
      int row = static_cast<int>(((static_cast<long long>(std::floor(along_y)) % 3) + 3) % 3);
      int tile = PATTERN[row][column];
      // Tile 0 draws nothing on a normal layer and red on a solid one.
      unsigned expected = tile == 0 && !c.solid ? CLEAR : TILE_COLOUR[tile];
      // ASSERT stops at the first wrong pixel rather than reporting thousands.
      ASSERT_EQ(pixel_rgba(canvas.bitmap, px, py), expected) << "pixel " << px << "," << py;
      compared++;
    }
  // More than half the pixels must have been checked, so the skipped margins cannot hide a wholly
  // wrong picture.
  EXPECT_GT(compared, VIEW_WIDTH * VIEW_HEIGHT / 2);
}

// ScaledTwice makes 32-unit tiles, and scale 1024 gives 16384-unit tiles. Layer depth 160 and
// camera depth −160 both give shrink 0.5. A billion units of scroll must still put every pixel on
// the right tile.
INSTANTIATE_TEST_SUITE_P(
    Tilemaps, PlaneTest,
    ::testing::Values(PLANE_CASE{"Unscrolled", 0, 0, 0, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"ScrolledRightAndDown", 20, 8, 0, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"ScrolledFarLeftRepeatsTheLastColumn", -1000, -37, 0, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"ScrolledFarRightAndDown", 100000, 50011, 0, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"ScrolledABillionUnits", 1e9f, -1e9f, 0, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"LayerPositionAndParallaxSpeeds", 40, 30, 0, 5, -3, 0, 1, 0.5f, 0.25f, false},
                      PLANE_CASE{"ScaledTwice", 7, 0, 0, 0, 0, 0, 2, 1, 1, false},
                      PLANE_CASE{"TilesAsLargeAsAllowed", 16300, 16300, 0, 0, 0, 0, 1024, 1, 1, false},
                      PLANE_CASE{"HalfSizeInTheDistance", 12, 4, 0, 0, 0, 160, 1, 1, 1, false},
                      PLANE_CASE{"CameraMovedBackward", 0, 0, -160, 0, 0, 0, 1, 1, 1, false},
                      PLANE_CASE{"SolidLayerDrawsTheEmptyTile", 20, 8, 0, 0, 0, 0, 1, 1, 1, true}),
    CASE_NAME());

TEST_F(TileDrawTest, SolidLayerCopiesTilesWithoutBlending) {
  layer().data[0][0] = 4;  // half-transparent grey at the top left
  KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
  // Blue background for the first layer to blend over.
  al_clear_to_color(al_map_rgb(0, 0, 255));
  int op, source, destination;
  // The blender in force before drawing, compared afterwards.
  al_get_blender(&op, &source, &destination);
  render(0, 0, 0, 0);
  // The expected value is the grey added to the blue scaled by 1 − 128/255. Blue becomes 64 + 255
  // × 127/255 = 191 (0xBF), alpha 128 + 127 = 255, and red and green stay 64.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 8, 8), 0x4040BFFFu) << "a normal layer blends over the blue";
  layer().flags = KWF_TILEMAP_LAYER_SOLID;
  // Redrawn over the blended result; a copy replaces it regardless.
  render(0, 0, 0, 0);
  // The grey's own values, alpha 128 included, replace the pixel.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 8, 8), 0x40404080u) << "a solid layer copies";
  // Unit 40 lies in column 2, which PATTERN's top row fills with tile 0.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 40, 8), RED) << "and draws the empty tile";
  // The caller's blender is back.
  int op_after, source_after, destination_after;
  al_get_blender(&op_after, &source_after, &destination_after);
  EXPECT_EQ(std::make_tuple(op_after, source_after, destination_after), std::make_tuple(op, source, destination));
}

TEST_F(TileDrawTest, StaticLayerIsAFixedGridCutToTheLayer) {
  // A fixed grid starts at the screen's top left, one tile per cell.
  layer().flags = KWF_TILEMAP_LAYER_STATIC;
  layer().x = 50;  // position, camera and speeds do not move a fixed grid
  layer().speed_x = 3;
  KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
  // Camera (123, 45, 67) would scroll and shrink a normal layer; the fixed grid ignores it.
  render(0, 123, 45, 67);
  // Each tile's centre, 8 units in, is probed.
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 4; column++)
      EXPECT_EQ(pixel_rgba(canvas.bitmap, column * TILE + 8, row * TILE + 8), TILE_COLOUR[PATTERN[row][column]])
          << "row " << row << " column " << column << " (the empty tile is drawn too)";
  // The screen grid is 11 × 8 tiles; the 4 × 3 layer does not repeat into the rest.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 4 * TILE + 8, 8), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 8, 3 * TILE + 8), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, VIEW_WIDTH - 1, VIEW_HEIGHT - 1), CLEAR);

  // Scaled to half: the tiles shrink, the grid stays the one of the unscaled size.
  TilemapPtr big(kwf_create_tilemap(30, 30, 1));
  big->layer[0]->flags = KWF_TILEMAP_LAYER_STATIC;
  // Half scale makes 8-unit tiles, but the grid stays 11 × 8 cells, so only 88 × 64 units are
  // covered.
  big->layer[0]->scale = 0.5f;
  for (int row = 0; row < 30; row++)
    for (int column = 0; column < 30; column++) big->layer[0]->data[row][column] = static_cast<int16_t>(1 + (row + column) % 3);
  KWF_CANVAS scaled(VIEW_WIDTH, VIEW_HEIGHT);
  kwf_select_view(game_view.view);
  kwf_render_tilemap(big.get(), tileset.get(), 0, 0, 0, 0, 0, al_map_rgb(255, 255, 255));
  // Column 10 of row 0 is tile 1 + 10 % 3 = 2, blue, drawn over units 80 to 88.
  EXPECT_EQ(pixel_rgba(scaled.bitmap, 8 * 10 + 4, 4), TILE_COLOUR[1 + 10 % 3]) << "column 10 is drawn";
  EXPECT_EQ(pixel_rgba(scaled.bitmap, 8 * 11 + 4, 4), CLEAR) << "column 11 is not";
  EXPECT_EQ(pixel_rgba(scaled.bitmap, 4, 8 * 7 + 4), TILE_COLOUR[1 + 7 % 3]) << "row 7 is drawn";
  EXPECT_EQ(pixel_rgba(scaled.bitmap, 4, 8 * 8 + 4), CLEAR) << "row 8 is not";
}

TEST_F(TileDrawTest, AnimatedTileShowsTheEntryOfTheTick) {
  layer().data[0][0] = 5;  // through 1 and 2
  layer().data[0][1] = 6;  // once through 1, 2, 3
  // Each tuple is a tick and the colours expected from tiles 5 and 6. At tick 2 the two-entry loop
  // is back at tile 1, green, while the once list reaches tile 3, white. At tick 9 the loop shows
  // 9 mod 2 = 1, tile 2, and the once list holds white.
  for (auto [tick, looped, once] : {std::tuple{0, GREEN, GREEN}, std::tuple{1, BLUE, BLUE},
                                    std::tuple{2, GREEN, WHITE}, std::tuple{9, BLUE, WHITE}}) {
    KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
    render(tick, 0, 0, 0);
    EXPECT_EQ(pixel_rgba(canvas.bitmap, 8, 8), looped) << "tick " << tick;
    EXPECT_EQ(pixel_rgba(canvas.bitmap, 24, 8), once) << "tick " << tick;
  }
}

struct NOTHING_CASE {
  const char *name;
  // Changes the map or the tileset before the draw; each case spoils one thing.
  std::function<void(KWF_TILEMAP *, KWF_TILESET *)> spoil;
  float camera_x = 0;
  int layer = 0;
};
void PrintTo(const NOTHING_CASE &c, std::ostream *out) { *out << c.name; }

struct DrawsNothingTest : TileDrawTest, ::testing::WithParamInterface<NOTHING_CASE> {};

TEST_P(DrawsNothingTest, LeavesTheTargetUntouched) {
  const NOTHING_CASE &c = GetParam();
  // Applied after SetUp, so this one change is all that separates the case from a normal draw.
  c.spoil(map.get(), tileset.get());
  KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
  kwf_select_view(game_view.view);
  kwf_render_tilemap(map.get(), tileset.get(), c.layer, 0, c.camera_x, 0, 0, al_map_rgb(255, 255, 255));
  // Unit row 8 and the middle row are probed; (−1, −1) from drawn_columns is what counts as
  // nothing drawn there.
  EXPECT_EQ(drawn_columns(canvas.bitmap, 8), std::make_pair(-1, -1));
  EXPECT_EQ(drawn_columns(canvas.bitmap, VIEW_HEIGHT / 2), std::make_pair(-1, -1));
}

// Fills the whole 4 × 3 layer 0 with one tile value.
void fill(KWF_TILEMAP *map, int value) {
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 4; column++) map->layer[0]->data[row][column] = static_cast<int16_t>(value);
}

// PlaneBehindTheViewer puts z at −FOCAL, so FOCAL + z is 0 and the perspective factor has no
// value. Scale 1025 exceeds the allowed tile size in both modes. StaticLayerOfZeroSizeTiles gives
// the fixed grid zero-height cells.
INSTANTIATE_TEST_SUITE_P(
    Tilemaps, DrawsNothingTest,
    ::testing::Values(
        NOTHING_CASE{"IndicesBeyondTheTileset", [](KWF_TILEMAP *m, KWF_TILESET *) { fill(m, 5000); }},
        NOTHING_CASE{"NegativeIndices", [](KWF_TILEMAP *m, KWF_TILESET *) { fill(m, -3); }},
        NOTHING_CASE{"FrameListNamingNoTile", [](KWF_TILEMAP *m, KWF_TILESET *) { fill(m, 7); }},
        NOTHING_CASE{"TilesWithoutPictures", [](KWF_TILEMAP *m, KWF_TILESET *) { fill(m, 8); }},
        NOTHING_CASE{"TilesetOfZeroSize", [](KWF_TILEMAP *, KWF_TILESET *t) { t->width = 0; }},
        NOTHING_CASE{"ZeroScale", [](KWF_TILEMAP *m, KWF_TILESET *) { m->layer[0]->scale = 0; }},
        NOTHING_CASE{"NegativeScale", [](KWF_TILEMAP *m, KWF_TILESET *) { m->layer[0]->scale = -1; }},
        NOTHING_CASE{"TilesLargerThanAllowed", [](KWF_TILEMAP *m, KWF_TILESET *) { m->layer[0]->scale = 1025; }},
        NOTHING_CASE{"StaticTilesLargerThanAllowed", [](KWF_TILEMAP *m, KWF_TILESET *) {
                       m->layer[0]->flags = KWF_TILEMAP_LAYER_STATIC;
                       m->layer[0]->scale = 1025;
                     }},
        NOTHING_CASE{"PlaneBehindTheViewer", [](KWF_TILEMAP *m, KWF_TILESET *) { m->layer[0]->z = -FOCAL; }},
        NOTHING_CASE{"SpeedNotANumber", [](KWF_TILEMAP *m, KWF_TILESET *) { m->layer[0]->speed_x = NAN; }},
        NOTHING_CASE{"CameraInfinitelyFar", [](KWF_TILEMAP *, KWF_TILESET *) {}, INFINITY},
        NOTHING_CASE{"LayerIndexPastTheLast", [](KWF_TILEMAP *, KWF_TILESET *) {}, 0, 1},
        NOTHING_CASE{"NegativeLayerIndex", [](KWF_TILEMAP *, KWF_TILESET *) {}, 0, -1},
        NOTHING_CASE{"StaticLayerOfZeroSizeTiles", [](KWF_TILEMAP *m, KWF_TILESET *t) {
                       m->layer[0]->flags = KWF_TILEMAP_LAYER_STATIC;
                       t->height = 0;
                     }}),
    CASE_NAME());

// Tiles far smaller than a unit would make a pass over the whole screen run for ages:
// as many columns and rows as the screen has units are drawn, and the rest stays bare.
TEST_F(TileDrawTest, TilesUnderAUnitCoverOnlyPartOfTheScreen) {
  // Every cell is green, so any drawn tile shows.
  fill(map.get(), 1);
  layer().scale = 1.0f / 32;  // half a unit
  KWF_CANVAS canvas(VIEW_WIDTH, VIEW_HEIGHT);
  render(0, 0, 0, 0);
  // 160 + 3 columns of half a unit, from half a unit left of the screen to about 81.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 0, 10), GREEN);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 78, 10), GREEN);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 83, 10), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, VIEW_WIDTH - 1, 10), CLEAR);
  // Tiles of 16 millionths of a unit.
  layer().scale = 1e-6f;
  KWF_CANVAS tiny(VIEW_WIDTH, VIEW_HEIGHT);
  render(0, 0, 0, 0);
  EXPECT_EQ(drawn_columns(tiny.bitmap, 10).second, -1) << "163 columns of 16 millionths of a unit show nothing";
}

}  // namespace
