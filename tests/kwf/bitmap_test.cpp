// Bitmap services: the bilinear resize on small bitmaps (including sources one pixel
// wide or high, and sizes it must refuse) and the squeeze into the display's largest
// texture, with and without a display.
#include "kwf/bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"

namespace {

using BitmapPtr = KWF_HANDLE<ALLEGRO_BITMAP, al_destroy_bitmap>;

// A memory bitmap whose pixels are given row by row as 0xRRGGBBAA.
BitmapPtr make_bitmap(int width, int height, const std::vector<unsigned> &pixels) {
  // The bitmap starts fully transparent and is then overwritten pixel by pixel. pixels needs width
  // * height entries.
  BitmapPtr bitmap(create_filled_bitmap(width, height, al_map_rgba(0, 0, 0, 0)));
  ALLEGRO_STATE state;
  // The target is saved and restored so the caller's target bitmap is unchanged when this returns.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
  al_set_target_bitmap(bitmap.get());
  for (int i = 0; i < width * height; i++) {
    unsigned p = pixels[i];
    // Each 0xRRGGBBAA value is split into its four bytes, red from the top byte and alpha from the
    // bottom.
    al_put_pixel(i % width, i / width, al_map_rgba(p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  al_restore_state(&state);
  return bitmap;
}

// Each channel within one step of the expected value (float-to-byte rounding).
::testing::AssertionResult near_pixel(unsigned actual, unsigned expected) {
  // All four bytes are checked. A difference of 1 is allowed so that a mix such as 255 * 0.75 =
  // 191.25 may come out as either 0xBF or 0xC0.
  for (int shift = 0; shift < 32; shift += 8) {
    int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
    if (std::abs(a - e) > 1)
      return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

struct RESIZE_CASE {
  const char *name;
  int source_width, source_height;
  std::vector<unsigned> source;
  int width, height;
  std::vector<unsigned> expected;  // row by row
};
// With this operator, gtest prints the case name instead of raw bytes when a case fails.
std::ostream &operator<<(std::ostream &out, const RESIZE_CASE &c) { return out << c.name; }

struct BitmapResizeTest : ::testing::TestWithParam<RESIZE_CASE> {
  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  }
};

TEST_P(BitmapResizeTest, SamplesBilinearly) {
  const RESIZE_CASE &c = GetParam();
  BitmapPtr source = make_bitmap(c.source_width, c.source_height, c.source);
  BitmapPtr resized(kwf_resize_bitmap(source.get(), c.width, c.height));
  ASSERT_NE(resized, nullptr);
  ASSERT_EQ(al_get_bitmap_width(resized.get()), c.width);
  ASSERT_EQ(al_get_bitmap_height(resized.get()), c.height);
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      EXPECT_TRUE(near_pixel(pixel_rgba(resized.get(), x, y), c.expected[y * c.width + x])) << x << "," << y;
}

constexpr unsigned BLACK = 0x000000FFu, WHITE = 0xFFFFFFFFu, RED = 0xFF0000FFu, BLUE = 0x0000FFFFu;

// NarrowerSamplesBetweenPixels maps destination x to x / 2 * 3, giving 0 and 1.5. The second
// sample falls halfway between white and black, giving 0x80. AlphaIsMixedToo keeps the width at 2
// and still mixes at x = 1, because its height changes. SameSizeIsACopy shows that unmixed pixels
// come only when both sizes match.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapResizeTest,
    ::testing::Values(
        // Destination x maps to x / 4 x (2 - 1): 0, 0.25, 0.5, 0.75 of the way to white.
        RESIZE_CASE{"WiderMixesNeighbours", 2, 1, {BLACK, WHITE}, 4, 1,
                    {BLACK, 0x404040FFu, 0x808080FFu, 0xBFBFBFFFu}},
        RESIZE_CASE{"NarrowerSamplesBetweenPixels", 4, 1, {BLACK, WHITE, BLACK, WHITE}, 2, 1,
                    {BLACK, 0x808080FFu}},
        RESIZE_CASE{"AlphaIsMixedToo", 2, 1, {0x00000000u, WHITE}, 2, 2,
                    {0x00000000u, 0x80808080u, 0x00000000u, 0x80808080u}},
        // The second neighbour of a one-pixel-wide source is the same pixel.
        RESIZE_CASE{"OnePixelWideSource", 1, 2, {RED, BLUE}, 3, 4,
                    {RED, RED, RED, 0xC0003FFFu, 0xC0003FFFu, 0xC0003FFFu, 0x800080FFu, 0x800080FFu,
                     0x800080FFu, 0x3F00C0FFu, 0x3F00C0FFu, 0x3F00C0FFu}},
        RESIZE_CASE{"OnePixelHighSource", 2, 1, {RED, BLUE}, 2, 3, {RED, 0x800080FFu, RED, 0x800080FFu, RED, 0x800080FFu}},
        RESIZE_CASE{"SinglePixelFillsEverything", 1, 1, {RED}, 3, 2, {RED, RED, RED, RED, RED, RED}},
        RESIZE_CASE{"SameSizeIsACopy", 2, 1, {RED, BLUE}, 2, 1, {RED, BLUE}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BitmapResize, RefusesSizesWithoutPixels) {
  ASSERT_TRUE(start_allegro_for_drawing());
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  BitmapPtr source(create_filled_bitmap(4, 4, al_map_rgb(1, 2, 3)));
  // Allegro may refuse a 0x0 bitmap, which is why the empty-source check below runs only when one
  // was created.
  BitmapPtr empty(al_create_bitmap(0, 0));
  EXPECT_EQ(kwf_resize_bitmap(nullptr, 4, 4), nullptr);
  EXPECT_EQ(kwf_resize_bitmap(source.get(), 0, 4), nullptr);
  EXPECT_EQ(kwf_resize_bitmap(source.get(), 4, -1), nullptr);
  if (empty) {
    EXPECT_EQ(kwf_resize_bitmap(empty.get(), 4, 4), nullptr);
  }
  // Even at the same size, the result is a new bitmap that the caller owns, never the source
  // itself.
  BitmapPtr same(kwf_resize_bitmap(source.get(), 4, 4));
  ASSERT_NE(same, nullptr);
  EXPECT_NE(same.get(), source.get());
  // A source 65,536 pixels wide shrinks like any other.
  BitmapPtr wide(create_filled_bitmap(65536, 1, al_map_rgb(0, 0, 255)));
  BitmapPtr shrunk(kwf_resize_bitmap(wide.get(), 16, 1));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(pixel_rgba(shrunk.get(), 15, 0), BLUE);
}

TEST(BitmapSqueeze, WithoutADisplayNothingIsSqueezed) {
  ASSERT_TRUE(start_allegro_for_drawing());
  ASSERT_EQ(al_get_current_display(), nullptr);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  BitmapPtr wide(create_filled_bitmap(20000, 2, al_map_rgb(0, 0, 255)));
  int width = 0, height = 0;
  // kwf_squeeze_bitmap writes a line to stdout, and its exact text is part of what these tests
  // check.
  testing::internal::CaptureStdout();
  BitmapPtr squeezed(kwf_squeeze_bitmap(wide.get(), &width, &height));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "clone (20000, 2) (20000, 2)\n");
  ASSERT_NE(squeezed, nullptr);
  EXPECT_EQ(al_get_bitmap_width(squeezed.get()), 20000);
  // The out-parameters report the source's size. Without a display the copy keeps that size, here
  // 20000 x 2.
  EXPECT_EQ(width, 20000);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(kwf_squeeze_bitmap(nullptr, &width, &height), nullptr);
}

TEST(BitmapSqueeze, FitsTheDisplaysLargestTexture) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", KWF_WANT_KEYBOARD);
  ASSERT_TRUE(session.started);
  ASSERT_NE(kwf_display, nullptr);
  int limit = al_get_display_option(kwf_display, ALLEGRO_MAX_BITMAP_SIZE);
  ASSERT_GT(limit, 0);
  // New bitmaps are textures of the display (other tests of this process make memory
  // ones); the flags are put back for the tests after this one.
  struct FLAGS_GUARD {
    ALLEGRO_STATE state;
    FLAGS_GUARD() { al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS); }
    ~FLAGS_GUARD() { al_restore_state(&state); }
  } flags_guard;
  // From here on, new bitmaps are display textures. The guard declared above restores the previous
  // flags when the test ends.
  al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);

  ALLEGRO_STATE state;
  // The sources are made as memory bitmaps, since a bitmap twice the texture limit wide could not
  // be a texture.
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  BitmapPtr wide(create_filled_bitmap(limit * 2, 3, al_map_rgb(0, 0, 255)));
  BitmapPtr small(create_filled_bitmap(10, 12, al_map_rgb(255, 0, 0)));
  al_restore_state(&state);
  ASSERT_TRUE(wide && small);

  int width = 0, height = 0;
  testing::internal::CaptureStdout();
  BitmapPtr squeezed(kwf_squeeze_bitmap(wide.get(), &width, &height));
  // Null out-parameters are accepted when the caller does not need the source size.
  BitmapPtr cloned(kwf_squeeze_bitmap(small.get(), nullptr, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(squeezed, nullptr);
  EXPECT_EQ(al_get_bitmap_width(squeezed.get()), limit);
  EXPECT_EQ(al_get_bitmap_height(squeezed.get()), 3);
  // The width is squeezed to the limit while the reported width stays the original limit * 2. The
  // height of 3 is untouched.
  EXPECT_EQ(width, limit * 2);
  EXPECT_EQ(height, 3);
  // The squeezed copy is a texture of the display.
  EXPECT_FALSE(al_get_bitmap_flags(squeezed.get()) & ALLEGRO_MEMORY_BITMAP);
  EXPECT_EQ(pixel_rgba(squeezed.get(), limit - 1, 2), BLUE);
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(al_get_bitmap_width(cloned.get()), 10);
  std::string max_line = "max size = " + std::to_string(limit) + "\n";
  // Each call with a display prints the limit. Only the small image, which already fits, is then
  // cloned at its own size and printed as a clone.
  EXPECT_EQ(out, max_line + max_line + "clone (10, 12) (10, 12)\n");
  squeezed.reset();
  cloned.reset();
}

}  // namespace
