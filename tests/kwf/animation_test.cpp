// Sprite animations: the frame shown at each tick (durations, play-once, looping, the
// frame list's limits), file round trips and malformed files, drawing with flips,
// scaling and rotation probed by pixels, clones, shared bitmaps, and the records that
// atlases and the resource manager keep of an animation's bitmaps.
#include "kwf/animation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kwf/atlas.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/view.h"
#include "tests/support/animation_fixture.h"
#include "tests/support/image_fixture.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

// Colours are packed as red, green, blue and alpha from the high byte down, the form in which
// pixel_rgba's results are compared.
constexpr unsigned RED = 0xFF0000FFu, BLUE = 0x0000FFFFu, GREEN = 0x00FF00FFu;
// A canvas pixel that nothing was drawn on reads as CLEAR.
constexpr unsigned WHITE = 0xFFFFFFFFu, CLEAR = 0u;

using AnimationPtr = KWF_HANDLE<KWF_ANIMATION, kwf_destroy_animation>;

// The quad is 2 x 2 pixels: red top-left, blue top-right, green bottom-left, white bottom-right,
// as the flip cases below read it back.
ALLEGRO_BITMAP *make_quad_bitmap() { return animation_quad_bitmap(); }

// --- Frame at a tick ----------------------------------------------------------------

struct TICK_CASE {
  const char *name;
  std::vector<int> durations;
  int flags;
  // A tick may be negative or past the end of the frame list; the case lists which frame each one
  // must show.
  std::vector<std::pair<int, int>> shown;  // tick, frame index (-1: none)
};
std::ostream &operator<<(std::ostream &out, const TICK_CASE &c) { return out << c.name; }

struct AnimationTickTest : ::testing::TestWithParam<TICK_CASE> {};

TEST_P(AnimationTickTest, ShowsTheFrameOfEachTick) {
  const TICK_CASE &c = GetParam();
  AnimationPtr animation(kwf_create_animation());
  ASSERT_NE(animation, nullptr);
  // Flags are set before the frames are added, so play-once is in force for every lookup.
  animation->flags = c.flags;
  // Each duration becomes one frame naming bitmap 0 with a 1 x 1 size, though the animation holds
  // no bitmaps.
  for (int ticks : c.durations)
    ASSERT_TRUE(kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, 1, 1, 0, ticks, 0));
  for (auto [tick, frame] : c.shown) {
    KWF_ANIMATION_FRAME *shown = kwf_animation_get_frame(animation.get(), tick);
    // A frame index of -1 means the lookup must give null.
    EXPECT_EQ(shown, frame < 0 ? nullptr : animation->frame[frame]) << "tick " << tick;
    // No bitmaps were added: whatever the frame, there is no bitmap to draw.
    EXPECT_EQ(kwf_animation_get_bitmap(animation.get(), tick), nullptr);
  }
}

// Durations 2, 0, 3 make the frame list 0, 0, 2, 2, 2 (5 ticks): tick 5 wraps to list[0] = frame
// 0, tick 7 to list[2] = frame 2, and tick -1 counts back from the end to list[4] = frame 2. With
// 1000, 100, 5 the pass is 1105 ticks, so tick 2209 is 1104 (frame 2) and 2210 is 0. Two INT_MAX
// durations total more than an int holds, yet ticks 0 and INT_MAX - 1 must still show frame 0.
INSTANTIATE_TEST_SUITE_P(
    Animations, AnimationTickTest,
    ::testing::Values(
        TICK_CASE{"LoopsThroughTheDurations", {2, 0, 3}, 0,
                  {{0, 0}, {1, 0}, {2, 2}, {4, 2}, {5, 0}, {6, 0}, {7, 2}, {-1, 2}, {-5, 0}}},
        TICK_CASE{"PlayOnceHoldsTheLastFrame", {2, 0, 3}, KWF_ANIMATION_PLAY_ONCE,
                  {{1, 0}, {4, 2}, {7, 2}, {INT_MAX, 2}}},
        TICK_CASE{"AllZeroDurationsShowNoFrame", {0, 0, 0}, 0, {{0, -1}, {5, -1}}},
        TICK_CASE{"NoFramesShowNoFrame", {}, KWF_ANIMATION_PLAY_ONCE, {{0, -1}}},
        TICK_CASE{"NegativeDurationsAreSkipped", {-3, 2}, 0, {{0, 1}, {1, 1}, {2, 1}}},
        TICK_CASE{"PassLongerThanTheFrameList", {1000, 100, 5}, 0,
                  {{999, 0}, {1000, 1}, {1099, 1}, {1100, 2}, {1104, 2}, {1105, 0}, {2209, 2}, {2210, 0}}},
        TICK_CASE{"PlayOnceAfterALongPass", {1000, 100, 5}, KWF_ANIMATION_PLAY_ONCE,
                  {{1050, 1}, {5000, 2}}},
        TICK_CASE{"DurationsBeyondAnInt", {INT_MAX, INT_MAX}, 0, {{0, 0}, {INT_MAX - 1, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

// frame_list holds one frame index per tick, so a frame of 0 ticks never appears in it.
TEST(AnimationFrames, FrameListRepeatsEachFrameForItsTicks) {
  AnimationPtr animation(kwf_create_animation());
  for (int ticks : {2, 0, 3}) kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, 1, 1, 0, ticks, 0);
  EXPECT_EQ(animation->frame_list_total, 5);
  EXPECT_EQ(std::vector<int>(animation->frame_list, animation->frame_list + 5),
            (std::vector<int>{0, 0, 2, 2, 2}));
  // Deleting frame 0 leaves the 0-tick and 3-tick frames as indices 0 and 1, so the list becomes
  // 1, 1, 1 with a total of 3.
  ASSERT_TRUE(kwf_animation_delete_frame(animation.get(), 0));
  EXPECT_EQ(animation->frame_list_total, 3);
  EXPECT_EQ(animation->frame_list[0], 1);
  // Only two frames remain, so index 2 is out of range and, like -1, is refused.
  EXPECT_FALSE(kwf_animation_delete_frame(animation.get(), 2));
  EXPECT_FALSE(kwf_animation_delete_frame(animation.get(), -1));
}

TEST(AnimationFrames, TablesRefuseWhatTheyCannotHold) {
  ASSERT_TRUE(start_allegro_for_drawing());
  AnimationPtr animation(kwf_create_animation());
  // Once added, this bitmap and its clones belong to the animation and go with it when the handle
  // destroys it.
  ALLEGRO_BITMAP *pixel = create_filled_bitmap(3, 2, al_map_rgb(1, 2, 3));
  ASSERT_TRUE(kwf_animation_add_bitmap(animation.get(), pixel));
  for (int i = 1; i < KWF_ANIMATION_MAX_BITMAPS; i++)
    ASSERT_TRUE(kwf_animation_add_bitmap(animation.get(), al_clone_bitmap(pixel)));
  // A bitmap the full table refuses stays the caller's to destroy.
  ALLEGRO_BITMAP *extra = al_clone_bitmap(pixel);
  EXPECT_FALSE(kwf_animation_add_bitmap(animation.get(), extra));
  al_destroy_bitmap(extra);
  EXPECT_FALSE(kwf_animation_add_bitmap(animation.get(), nullptr));
  // Each frame lasts one tick and names bitmap i % 300, so tick n shows frame n; the early frames
  // name filled slots, while frame 299 names bitmap 299, which the checks below treat as naming
  // none. The -1 sizes ask for the bitmap's own size.
  for (int i = 0; i < KWF_ANIMATION_MAX_FRAMES; i++)
    ASSERT_TRUE(kwf_animation_add_frame(animation.get(), i % 300, 0, 0, 0, -1, -1, 0, 1, 0));
  EXPECT_FALSE(kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, 1, 1, 0, 1, 0));
  EXPECT_EQ(animation->frame_count, KWF_ANIMATION_MAX_FRAMES);
  // A negative size takes the bitmap's own; a frame naming no bitmap gets 0.
  EXPECT_EQ(animation->frame[0]->width, 3.0f);
  // Frame 0 took the 3 x 2 size of the first bitmap.
  EXPECT_EQ(animation->frame[0]->height, 2.0f);
  EXPECT_EQ(animation->frame[299]->width, 0.0f);
  EXPECT_EQ(kwf_animation_get_bitmap(animation.get(), 299), nullptr);
  // Tick 255 shows frame 255, which names bitmap 255.
  EXPECT_EQ(kwf_animation_get_bitmap(animation.get(), 255), animation->bitmaps->bitmap[255]);
  // Deleting out of range does nothing; deleting moves the later bitmaps down.
  ALLEGRO_BITMAP *second = animation->bitmaps->bitmap[1];
  // An index equal to the table size and a negative one both leave the count unchanged.
  kwf_animation_delete_bitmap(animation.get(), KWF_ANIMATION_MAX_BITMAPS);
  kwf_animation_delete_bitmap(animation.get(), -1);
  EXPECT_EQ(animation->bitmaps->count, KWF_ANIMATION_MAX_BITMAPS);
  // Deleting slot 0 moves every later bitmap down one slot and clears the last slot.
  kwf_animation_delete_bitmap(animation.get(), 0);
  EXPECT_EQ(animation->bitmaps->count, KWF_ANIMATION_MAX_BITMAPS - 1);
  EXPECT_EQ(animation->bitmaps->bitmap[0], second);
  EXPECT_EQ(animation->bitmaps->bitmap[KWF_ANIMATION_MAX_BITMAPS - 1], nullptr);
}

// --- Files --------------------------------------------------------------------------

// Short names for the file pieces.
std::string le16(int value) { return animation_le16(value); }
// The value is 64-bit, so counts and lengths that do not fit the format, such as 0x7FFFFFFF, can
// still be written into test files.
std::string le32(int64_t value) { return animation_le32(value); }
std::string header(int version) { return animation_header(version); }
std::string frame_bytes(int bitmap, int ticks) { return animation_frame(bitmap, ticks); }
std::string embedded(const std::string &png) { return animation_embedded(png); }
std::string quad_png() { return animation_quad_png(); }

struct AnimationFileTest : KwfResourceFileTest {
  // Two bitmaps (the quad and a 3x1 green strip) and three frames, played once.
  AnimationPtr make_animation() {
    // Frame 1 has a -1 size and so takes the green strip's 3 x 1, and it lasts 0 ticks; frame 2
    // carries flags 3, both flips; the frame list totals 4 + 0 + 2 = 6 ticks.
    AnimationPtr animation(kwf_create_animation());
    kwf_animation_add_bitmap(animation.get(), make_quad_bitmap());
    kwf_animation_add_bitmap(animation.get(), create_filled_bitmap(3, 1, al_map_rgb(0, 255, 0)));
    kwf_animation_add_frame(animation.get(), 0, 1.5f, -2.25f, 3, 40, 20, 0.5f, 4, KWF_ANIMATION_FLIP_HORIZONTAL);
    kwf_animation_add_frame(animation.get(), 1, 0, 0, -10, -1, -1, 0, 0, KWF_ANIMATION_FLIP_VERTICAL);
    kwf_animation_add_frame(animation.get(), 0, 7, 8, 9, 10, 11, -1, 2, 3);
    animation->flags = KWF_ANIMATION_PLAY_ONCE;
    return animation;
  }
};

// Compares every frame field, the frame list's total, and every pixel of every bitmap; the frame
// list's contents are not compared.
void expect_same_animation(const KWF_ANIMATION *a, const KWF_ANIMATION *b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->flags, b->flags);
  ASSERT_EQ(a->frame_count, b->frame_count);
  for (int i = 0; i < a->frame_count; i++) {
    const KWF_ANIMATION_FRAME &f = *a->frame[i], &g = *b->frame[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.bitmap, g.bitmap);
    EXPECT_EQ(f.x, g.x);
    EXPECT_EQ(f.y, g.y);
    EXPECT_EQ(f.z, g.z);
    EXPECT_EQ(f.width, g.width);
    EXPECT_EQ(f.height, g.height);
    EXPECT_EQ(f.angle, g.angle);
    EXPECT_EQ(f.ticks, g.ticks);
    EXPECT_EQ(f.flags, g.flags);
  }
  EXPECT_EQ(a->frame_list_total, b->frame_list_total);
  ASSERT_EQ(a->bitmaps->count, b->bitmaps->count);
  for (int i = 0; i < a->bitmaps->count; i++) {
    ALLEGRO_BITMAP *p = a->bitmaps->bitmap[i], *q = b->bitmaps->bitmap[i];
    ASSERT_EQ(al_get_bitmap_width(p), al_get_bitmap_width(q));
    ASSERT_EQ(al_get_bitmap_height(p), al_get_bitmap_height(q));
    for (int y = 0; y < al_get_bitmap_height(p); y++)
      for (int x = 0; x < al_get_bitmap_width(p); x++)
        EXPECT_EQ(pixel_rgba(p, x, y), pixel_rgba(q, x, y)) << "bitmap " << i << " at " << x << "," << y;
  }
}

TEST_F(AnimationFileTest, SavedAnimationLoadsBackAsItWas) {
  AnimationPtr animation = make_animation();
  ASSERT_TRUE(kwf_save_animation(animation.get(), file("walk.ani").c_str()));
  AnimationPtr loaded(kwf_load_animation(file("walk.ani").c_str()));
  expect_same_animation(animation.get(), loaded.get());
  // Its bitmaps are managed: they come back into the same slots after a display loss.
  EXPECT_EQ(kwf_resources, entries_before + 2);
  // Unloading empties the slots, so slot 0 reads null until the reload refills it from the file.
  kwf_unload_resources();
  EXPECT_EQ(loaded->bitmaps->bitmap[0], nullptr);
  kwf_reload_resources();
  expect_same_animation(animation.get(), loaded.get());
}

TEST_F(AnimationFileTest, EmbeddedAnimationIsReadFromItsPlaceInAnOpenFile) {
  AnimationPtr animation = make_animation();
  ALLEGRO_FILE *out = al_fopen(file("tiles.dat").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Six bytes before and five bytes after the animation check that the loader starts at the
  // current position and stops at the animation's end.
  al_fwrite(out, "before", 6);
  ASSERT_TRUE(kwf_save_animation_f(animation.get(), out));
  al_fwrite(out, "after", 5);
  al_fclose(out);

  ALLEGRO_FILE *in = al_fopen(file("tiles.dat").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  al_fseek(in, 6, ALLEGRO_SEEK_SET);
  // Giving the file's name lets its bitmaps be reloaded later from their offsets inside it.
  AnimationPtr loaded(kwf_load_animation_f(in, file("tiles.dat").c_str()));
  char rest[6] = {};
  // Reading "after" here shows that the load left the file position just past the animation.
  al_fread(in, rest, 5);
  al_fclose(in);
  expect_same_animation(animation.get(), loaded.get());
  EXPECT_STREQ(rest, "after");
  // Reloading opens the file again at each bitmap's place.
  kwf_unload_resources();
  kwf_reload_resources();
  expect_same_animation(animation.get(), loaded.get());
}

TEST_F(AnimationFileTest, VersionZeroHoldsRawPngs) {
  // The pieces in order: header, bitmap count, the raw PNG, frame count, one frame of 3 ticks,
  // then the flags word, whose 1 is read back as KWF_ANIMATION_PLAY_ONCE.
  std::string bytes = header(0) + le16(1) + quad_png() + le16(1) + frame_bytes(0, 3) + le32(1);
  ASSERT_TRUE(write_test_file(file("old.ani"), bytes));
  AnimationPtr loaded(kwf_load_animation(file("old.ani").c_str()));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->bitmaps->count, 1);
  EXPECT_EQ(pixel_rgba(loaded->bitmaps->bitmap[0], 1, 0), BLUE);
  ASSERT_EQ(loaded->frame_count, 1);
  EXPECT_EQ(loaded->frame[0]->x, 1.5f);
  EXPECT_EQ(loaded->frame[0]->height, 6.0f);
  EXPECT_EQ(loaded->frame_list_total, 3);
  EXPECT_EQ(loaded->flags, KWF_ANIMATION_PLAY_ONCE);
}

// With no file name there is nothing to reload from, so the loaded bitmaps add no resource
// entries.
TEST_F(AnimationFileTest, WithoutAFileNameBitmapsAreKeptUnmanaged) {
  AnimationPtr animation = make_animation();
  ASSERT_TRUE(kwf_save_animation(animation.get(), file("walk.ani").c_str()));
  ALLEGRO_FILE *in = al_fopen(file("walk.ani").c_str(), "rb");
  AnimationPtr loaded(kwf_load_animation_f(in, nullptr));
  al_fclose(in);
  expect_same_animation(animation.get(), loaded.get());
  EXPECT_EQ(kwf_resources, entries_before);
}

// Every proper prefix, from 0 bytes up to one byte short of the whole file, must give null rather
// than a partial animation.
TEST_F(AnimationFileTest, EveryTruncationFailsCleanly) {
  AnimationPtr animation = make_animation();
  ASSERT_TRUE(kwf_save_animation(animation.get(), file("walk.ani").c_str()));
  std::string whole = read_test_file(file("walk.ani"));
  for (size_t length = 0; length < whole.size(); length++) {
    ASSERT_TRUE(write_test_file(file("cut.ani"), whole.substr(0, length)));
    AnimationPtr loaded(kwf_load_animation(file("cut.ani").c_str()));
    EXPECT_EQ(loaded, nullptr) << "cut to " << length << " of " << whole.size() << " bytes";
  }
}

struct BAD_ANIMATION_CASE {
  const char *name;
  std::string (*bytes)();  // made when the test runs; null: no file at all
  bool loads;
  int bitmaps, frames;     // when it loads
};
std::ostream &operator<<(std::ostream &out, const BAD_ANIMATION_CASE &c) { return out << c.name; }

std::vector<BAD_ANIMATION_CASE> bad_animation_cases() {
  // A version of 2 loads as an empty animation whatever follows it, while 128 and above fail;
  // counts past the tables, a negative count, an image length beyond the file and a 0 x 0 image
  // all fail. Frames naming bitmaps 99 and -5 still load, and flags 3 in a file must not leave the
  // shared-bitmaps bit set.
  return {
      {"MissingFile", nullptr, false, 0, 0},
      {"EmptyFile", [] { return std::string(); }, false, 0, 0},
      {"BinaryGarbage", [] { return std::string(5000, '\xA5'); }, false, 0, 0},
      {"WrongMagic", [] { return std::string("DEDAX\0\0\0\0\0\0\1", 12) + le16(0) + le16(0) + le32(0); }, false, 0, 0},
      {"NewerVersionIsEmpty", [] { return header(2) + std::string(100, '\xFF'); }, true, 0, 0},
      {"VersionAbove127", [] { return header(128) + le16(0) + le16(0) + le32(0); }, false, 0, 0},
      {"MoreThan256Bitmaps", [] { return header(1) + le16(257) + embedded(quad_png()); }, false, 0, 0},
      {"NegativeBitmapCount", [] { return header(1) + le16(-1) + le16(0) + le32(0); }, false, 0, 0},
      {"MoreThan1024Frames", [] { return header(1) + le16(0) + le16(1025) + frame_bytes(0, 1); }, false, 0, 0},
      {"ImageLengthBeyondTheFile", [] { return header(1) + le16(1) + le32(0x7FFFFFFF) + "\x89PNG"; }, false, 0, 0},
      {"ZeroByZeroImage", [] { return header(1) + le16(1) + embedded(png_claiming_size(0, 0)) + le16(0) + le32(0); },
       false, 0, 0},
      {"ImageOf65536PixelsWide",
       [] {
         // A 65536-pixel-wide image must load as one bitmap with one frame.
         ALLEGRO_BITMAP *wide = create_filled_bitmap(65536, 1, al_map_rgb(0, 0, 255));
         std::string png = png_bytes(wide);
         al_destroy_bitmap(wide);
         return header(1) + le16(1) + embedded(png) + le16(1) + frame_bytes(0, 1) + le32(0);
       },
       true, 1, 1},
      {"FramesNamingNoBitmap",
       [] { return header(1) + le16(1) + embedded(quad_png()) + le16(2) + frame_bytes(99, 1) + frame_bytes(-5, 1) + le32(0); },
       true, 1, 2},
      {"AllFramesLastZeroTicks",
       [] { return header(1) + le16(1) + embedded(quad_png()) + le16(2) + frame_bytes(0, 0) + frame_bytes(0, 0) + le32(0); },
       true, 1, 2},
      {"SharedFlagInAFile",
       [] { return header(1) + le16(1) + embedded(quad_png()) + le16(1) + frame_bytes(0, 1) + le32(3); },
       true, 1, 1},
  };
}

struct BadAnimationTest : AnimationFileTest, ::testing::WithParamInterface<BAD_ANIMATION_CASE> {};

TEST_P(BadAnimationTest, FailsByReturnValueOrLoadsSafely) {
  const BAD_ANIMATION_CASE &c = GetParam();
  // A case with no bytes writes no file, so the load below reads a missing path.
  if (c.bytes) {
    ASSERT_TRUE(write_test_file(file("bad.ani"), c.bytes()));
  }
  AnimationPtr loaded(kwf_load_animation(file("bad.ani").c_str()));
  ASSERT_EQ(loaded != nullptr, c.loads);
  if (!loaded) return;
  // A loaded animation may have no bitmap table at all, which counts as zero bitmaps.
  EXPECT_EQ(loaded->bitmaps ? loaded->bitmaps->count : 0, c.bitmaps);
  EXPECT_EQ(loaded->frame_count, c.frames);
  // A loaded animation always owns what it read.
  EXPECT_EQ(loaded->flags & KWF_ANIMATION_SHARED_BITMAPS, 0);
  // Asking for and drawing any tick reads nothing outside the tables.
  KWF_CANVAS canvas(32, 32);
  // Negative ticks, ticks past the end and frames naming no bitmap are all looked up and drawn;
  // passing means none of them read outside the tables.
  for (int tick : {0, 1, 2, 1000, -7}) {
    kwf_animation_get_bitmap(loaded.get(), tick);
    kwf_draw_animation(loaded.get(), al_map_rgb(255, 255, 255), tick, 0, 0, 0, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Animations, BadAnimationTest, ::testing::ValuesIn(bad_animation_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AnimationFileTest, SavingFailsForAFolderOrAMissingBitmap) {
  AnimationPtr animation = make_animation();
  // A folder's path cannot be opened as a file for writing.
  EXPECT_FALSE(kwf_save_animation(animation.get(), folder.path.c_str()));
  // The slot is nulled after the bitmap is destroyed, so the save finds a missing bitmap and
  // prints its message instead of reading a destroyed one.
  al_destroy_bitmap(animation->bitmaps->bitmap[1]);
  animation->bitmaps->bitmap[1] = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(kwf_save_animation(animation.get(), file("walk.ani").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to save bitmap\n");
}

// A plain image loads as bitmap 0 with one frame at 0, the image's own size, one tick and no
// flags, and adds one managed resource.
TEST_F(AnimationFileTest, AnImageBecomesAOneFrameAnimation) {
  ALLEGRO_BITMAP *image = create_filled_bitmap(7, 5, al_map_rgb(0, 0, 255));
  ASSERT_TRUE(al_save_bitmap(file("still.png").c_str(), image));
  al_destroy_bitmap(image);
  AnimationPtr still(kwf_load_animation_from_bitmap(file("still.png").c_str()));
  ASSERT_NE(still, nullptr);
  ASSERT_EQ(still->frame_count, 1);
  const KWF_ANIMATION_FRAME &frame = *still->frame[0];
  EXPECT_EQ(frame.bitmap, 0);
  EXPECT_EQ(frame.x, 0.0f);
  EXPECT_EQ(frame.width, 7.0f);
  EXPECT_EQ(frame.height, 5.0f);
  EXPECT_EQ(frame.ticks, 1);
  EXPECT_EQ(frame.flags, 0);
  EXPECT_EQ(kwf_resources, entries_before + 1);
  EXPECT_EQ(kwf_load_animation_from_bitmap(file("missing.png").c_str()), nullptr);
}

// --- Clones, sharing, managed bitmaps and atlases -----------------------------------

TEST_F(AnimationFileTest, ClonesCopyOwnBitmapsAndKeepSharedOnesShared) {
  AnimationPtr animation = make_animation();
  ASSERT_TRUE(kwf_save_animation(animation.get(), file("walk.ani").c_str()));
  AnimationPtr loaded(kwf_load_animation(file("walk.ani").c_str()));
  // The added red bitmap exists only in memory, unlike the two read from the file.
  kwf_animation_add_bitmap(loaded.get(), create_filled_bitmap(1, 1, al_map_rgb(255, 0, 0)));

  // The copy gets bitmaps of its own, so none of its slots equals the original's.
  AnimationPtr copy(kwf_clone_animation(loaded.get()));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->bitmaps->count, 3);
  for (int i = 0; i < 3; i++) EXPECT_NE(copy->bitmaps->bitmap[i], loaded->bitmaps->bitmap[i]);
  EXPECT_EQ(pixel_rgba(copy->bitmaps->bitmap[2], 0, 0), RED);
  EXPECT_EQ(copy->frame_count, loaded->frame_count);
  EXPECT_NE(copy->frame[0], loaded->frame[0]);
  EXPECT_EQ(copy->frame[2]->width, 10.0f);
  // The two file bitmaps were loaded again as resources of the copy.
  EXPECT_EQ(kwf_resources, entries_before + 4);

  // The sharer borrows loaded's bitmap table and marks it shared; its frame's -1 size takes bitmap
  // 1's width of 3.
  AnimationPtr sharer(kwf_create_animation());
  sharer->bitmaps = loaded->bitmaps;
  sharer->flags = KWF_ANIMATION_SHARED_BITMAPS;
  kwf_animation_add_frame(sharer.get(), 1, 0, 0, 0, -1, -1, 0, 1, 0);
  EXPECT_EQ(sharer->frame[0]->width, 3.0f);
  AnimationPtr shared_copy(kwf_clone_animation(sharer.get()));
  ASSERT_NE(shared_copy, nullptr);
  // Cloning a sharer copies the table pointer and the shared flag, not the bitmaps.
  EXPECT_EQ(shared_copy->bitmaps, loaded->bitmaps);
  EXPECT_EQ(shared_copy->flags, KWF_ANIMATION_SHARED_BITMAPS);
  shared_copy.reset();
  sharer.reset();
  // The owner's bitmaps survived both sharers.
  EXPECT_EQ(pixel_rgba(loaded->bitmaps->bitmap[0], 1, 0), BLUE);
  // Pixel (1, 0) of the quad is blue, and pixel (2, 0) of the 3 x 1 strip is green.
  EXPECT_EQ(pixel_rgba(loaded->bitmaps->bitmap[1], 2, 0), GREEN);
}

// Deleting a bitmap moved the later ones down while the resource manager still pointed
// at their old slots: a reload wrote them into the wrong slots (and past the count).
TEST_F(AnimationFileTest, ReloadAfterDeletingABitmapFillsTheMovedSlots) {
  // Three 2 x 2 bitmaps, red, green and blue in that order, saved and loaded back so each one is a
  // managed resource.
  AnimationPtr animation(kwf_create_animation());
  for (ALLEGRO_COLOR colour : {al_map_rgb(255, 0, 0), al_map_rgb(0, 255, 0), al_map_rgb(0, 0, 255)})
    kwf_animation_add_bitmap(animation.get(), create_filled_bitmap(2, 2, colour));
  ASSERT_TRUE(kwf_save_animation(animation.get(), file("rgb.ani").c_str()));
  AnimationPtr loaded(kwf_load_animation(file("rgb.ani").c_str()));
  ASSERT_NE(loaded, nullptr);
  kwf_animation_delete_bitmap(loaded.get(), 0);
  // Slot 0's entry is gone with its bitmap; the green and blue ones remain.
  EXPECT_EQ(kwf_resources, entries_before + 2);
  kwf_unload_resources();
  kwf_reload_resources();
  // After the reload the two remaining bitmaps sit in slots 0 and 1, and slot 2 stays empty.
  ASSERT_EQ(loaded->bitmaps->count, 2);
  ASSERT_NE(loaded->bitmaps->bitmap[0], nullptr);
  ASSERT_NE(loaded->bitmaps->bitmap[1], nullptr);
  EXPECT_EQ(pixel_rgba(loaded->bitmaps->bitmap[0], 0, 0), GREEN);
  EXPECT_EQ(pixel_rgba(loaded->bitmaps->bitmap[1], 0, 0), BLUE);
  EXPECT_EQ(loaded->bitmaps->bitmap[2], nullptr);
}

// An atlas kept the addresses of a destroyed animation's bitmap slots, and its next
// rebuild wrote into freed memory.
TEST_F(AnimationFileTest, AtlasForgetsTheBitmapsOfADestroyedAnimation) {
  KWF_ATLAS *atlas = kwf_create_atlas(64, 64);
  ASSERT_NE(atlas, nullptr);
  AnimationPtr animation = make_animation();
  // Adding to the atlas turns each of the animation's bitmaps into a sub-bitmap of the atlas page
  // while keeping its pixels.
  ASSERT_TRUE(kwf_add_animation_to_atlas(atlas, animation.get(), KWF_ATLAS_SPRITE));
  for (int i = 0; i < 2; i++) EXPECT_EQ(al_get_parent_bitmap(animation->bitmaps->bitmap[i]), atlas->page);
  EXPECT_EQ(pixel_rgba(animation->bitmaps->bitmap[0], 1, 0), BLUE);
  EXPECT_EQ(atlas->count, 2);
  // The animation is destroyed before the atlas is rebuilt, so the rebuild must no longer reach
  // the freed slots.
  animation.reset();
  kwf_unload_atlases();
  EXPECT_TRUE(kwf_rebuild_atlases());
  kwf_destroy_atlas(atlas);
}

TEST_F(AnimationFileTest, AtlasTooSmallForABitmapReportsIt) {
  // A 16 x 16 page can hold the 2 x 2 bitmap but not the 30 x 30 one.
  KWF_ATLAS *atlas = kwf_create_atlas(16, 16);
  ASSERT_NE(atlas, nullptr);
  AnimationPtr animation(kwf_create_animation());
  kwf_animation_add_bitmap(animation.get(), create_filled_bitmap(2, 2, al_map_rgb(0, 255, 0)));
  kwf_animation_add_bitmap(animation.get(), create_filled_bitmap(30, 30, al_map_rgb(0, 255, 0)));
  EXPECT_FALSE(kwf_add_animation_to_atlas(atlas, animation.get(), KWF_ATLAS_SPRITE));
  // The bitmap that fit stays on the page even though the call reports failure; the one that did
  // not fit stays a bitmap of its own.
  EXPECT_EQ(al_get_parent_bitmap(animation->bitmaps->bitmap[0]), atlas->page);
  EXPECT_EQ(al_get_parent_bitmap(animation->bitmaps->bitmap[1]), nullptr);
  animation.reset();
  kwf_destroy_atlas(atlas);
}

// --- Drawing ------------------------------------------------------------------------

// A 960x540 canvas seen through a one-to-one view with its vanishing point at (480, 270),
// and a quad animation: frame 0 is the quad drawn 40 x 40 at offset 0; frame 1 the quad
// 20 x 40.
struct AnimationDrawTest : ::testing::Test {
  // Views of 960 x 540 with the vanishing point at the centre, (480, 270).
  KWF_TEST_VIEW game_view{960, 540};
  KWF_VIEW *view = game_view.view;
  AnimationPtr animation;
  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    animation.reset(kwf_create_animation());
    kwf_animation_add_bitmap(animation.get(), make_quad_bitmap());
    kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, 40, 40, 0, 1, 0);
    kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, 20, 40, 0, 1, 0);
  }
  void TearDown() override { animation.reset(); }
};

// Frame 0 is drawn at (100, 100) 40 x 40, so each quad pixel covers 20 x 20: (110, 110) is its
// top-left quarter, (130, 110) top-right, (110, 130) bottom-left, and column 145 lies outside the
// box.
struct FLIP_CASE {
  const char *name;
  int frame_flags, draw_flags;
  unsigned top_left, top_right, bottom_left;
};
std::ostream &operator<<(std::ostream &out, const FLIP_CASE &c) { return out << c.name; }

struct AnimationFlipTest : AnimationDrawTest, ::testing::WithParamInterface<FLIP_CASE> {};

TEST_P(AnimationFlipTest, DrawsTheQuadMirroredAsTheFlipsSay) {
  const FLIP_CASE &c = GetParam();
  // Frame flags and draw flags combine, so two horizontal flips cancel out, as in
  // FlippedFrameDrawnFlippedIsUnflipped.
  animation->frame[0]->flags = c.frame_flags;
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Draw flags 1, 2 and 3 mirror horizontally, vertically and both ways, as the cases read back.
  kwf_draw_animation(animation.get(), al_map_rgb(255, 255, 255), 0, 100, 100, 0, c.draw_flags);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 110, 110), c.top_left);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 130, 110), c.top_right);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 110, 130), c.bottom_left);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 145, 110), CLEAR);
}

INSTANTIATE_TEST_SUITE_P(
    Animations, AnimationFlipTest,
    ::testing::Values(FLIP_CASE{"Unflipped", 0, 0, RED, BLUE, GREEN},
                      FLIP_CASE{"DrawnFlippedHorizontally", 0, 1, BLUE, RED, WHITE},
                      FLIP_CASE{"FrameFlippedHorizontally", 1, 0, BLUE, RED, WHITE},
                      FLIP_CASE{"FlippedFrameDrawnFlippedIsUnflipped", 1, 1, RED, BLUE, GREEN},
                      FLIP_CASE{"DrawnFlippedVertically", 0, 2, GREEN, WHITE, RED},
                      FLIP_CASE{"DrawnFlippedBothWays", 0, 3, WHITE, GREEN, BLUE}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AnimationDrawTest, MirroredFramesMoveAroundTheFirstFramesBox) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Tick 1 shows frame 1, which is 20 wide, so it covers columns 100 to 119.
  kwf_draw_animation(animation.get(), al_map_rgb(255, 255, 255), 1, 100, 100, 0, 0);
  EXPECT_EQ(drawn_columns(canvas.bitmap, 110), std::make_pair(100, 119));
  KWF_CANVAS flipped(960, 540);
  kwf_select_view(view);
  // The narrow frame sits at the left of the wide first frame; mirrored, at its right.
  kwf_draw_animation(animation.get(), al_map_rgb(255, 255, 255), 1, 100, 100, 0, KWF_ANIMATION_FLIP_HORIZONTAL);
  // Mirrored inside the 40-wide first frame, the 20-wide frame moves to 100 + 40 - 20 = 120 and
  // covers 120 to 139.
  EXPECT_EQ(drawn_columns(flipped.bitmap, 110), std::make_pair(120, 139));
  // Mirrored, the quad's blue right column comes first, filling columns 120 to 129.
  EXPECT_EQ(pixel_rgba(flipped.bitmap, 125, 110), BLUE);
}

TEST_F(AnimationDrawTest, ScaledDepthAndTintApply) {
  animation->frame[0]->x = 5;
  animation->frame[0]->z = 960;
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Scale 2: offset 10, size 80, at depth 0 + 960: (110, 100)-(190, 180) projects to
  // (295, 185)-(335, 225).
  kwf_draw_scaled_animation(animation.get(), al_map_rgb(255, 0, 0), 0, 100, 100, 0, 2, 0);
  // Row 195 lies inside the projected rows 185 to 225, and the drawn columns end at 334, one short
  // of the projected edge at 335.
  EXPECT_EQ(drawn_columns(canvas.bitmap, 195), std::make_pair(295, 334));
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 300, 190), RED);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 330, 190), 0x000000FFu);  // blue tinted red: black
}

TEST_F(AnimationDrawTest, RotatedQuarterTurnTurnsTheQuadClockwise) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Pivot (20, 20) of the 40 x 40 frame placed at (200, 200).
  kwf_draw_rotated_animation(animation.get(), al_map_rgb(255, 255, 255), 0, 20, 20, 200, 200, 0,
                             static_cast<float>(M_PI / 2), 0);
  // A quarter turn clockwise about the centre puts red top-right, green top-left, blue
  // bottom-right and white bottom-left.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 210, 190), RED);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 190, 190), GREEN);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 210, 210), BLUE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 190, 210), WHITE);
  // The rotated 40 x 40 box spans 180 to 219 around (200, 200), so column 225 stays clear.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 225, 200), CLEAR);
  // The scaled form draws at the given scale: 2 x 2 pixels doubled, 4 x 4 around (300, 300).
  KWF_CANVAS scaled(960, 540);
  kwf_select_view(view);
  kwf_draw_rotated_scaled_animation(animation.get(), al_map_rgb(255, 255, 255), 0, 20, 20, 300, 300,
                                    0, 0, 2, 0);
  EXPECT_EQ(drawn_columns(scaled.bitmap, 299), std::make_pair(298, 301));
}

TEST_F(AnimationDrawTest, RegionIsDrawnAtTheProjectedPoint) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // The frame's top-left 20 x 20 units: the quad's red pixel, 20 x 20 from (300, 300).
  kwf_draw_scaled_rotated_animation_region(animation.get(), 0, 0, 20, 20, al_map_rgb(255, 255, 255), 0,
                                           0, 0, 300, 300, 0, 1, 0, 0);
  // The region's 20 units are drawn at scale 1 from the projected point, giving columns 300 to
  // 319.
  EXPECT_EQ(drawn_columns(canvas.bitmap, 310), std::make_pair(300, 319));
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 310, 310), RED);
  // Row 321 lies just below the 20 rows drawn from 300.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 310, 321), CLEAR);
  // Behind the viewer nothing is drawn.
  KWF_CANVAS behind(960, 540);
  kwf_select_view(view);
  kwf_draw_scaled_rotated_animation_region(animation.get(), 0, 0, 20, 20, al_map_rgb(255, 255, 255), 0,
                                           0, 0, 300, 300, -960, 1, 0, 0);
  // A depth of -960 puts the region behind the viewer; (-1, -1) is what drawn_columns gives for a
  // row with nothing drawn.
  EXPECT_EQ(drawn_columns(behind.bitmap, 310), std::make_pair(-1, -1));
}

TEST_F(AnimationDrawTest, FramesWithoutSizeOrBitmapDrawNothing) {
  // Frame 0 now has no width, and frame 1 names bitmap 7 although the animation holds only one
  // bitmap.
  animation->frame[0]->width = 0;
  animation->frame[1]->bitmap = 7;
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Ticks 0 and 1 reach each of the two frames, and each frame is tried through all three drawing
  // calls.
  for (int tick : {0, 1}) {
    kwf_draw_rotated_animation(animation.get(), al_map_rgb(255, 255, 255), tick, 1, 1, 200, 200, 0, 1, 0);
    kwf_draw_scaled_rotated_animation_region(animation.get(), 0, 0, 5, 5, al_map_rgb(255, 255, 255),
                                             tick, 0, 0, 200, 200, 0, 1, 0, 0);
    kwf_draw_animation(animation.get(), al_map_rgb(255, 255, 255), tick, 200, 200, 0, 0);
  }
  EXPECT_EQ(drawn_columns(canvas.bitmap, 210), std::make_pair(-1, -1));
}

}  // namespace
