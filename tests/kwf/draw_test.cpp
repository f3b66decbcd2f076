// Drawing at a depth: bitmaps land in the projected rectangle, and nothing is drawn at or
// behind the viewer. Drawn into memory bitmaps and probed.
#include "kwf/draw.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "kwf/view.h"
#include "tests/support/kwf_canvas.h"

namespace {

constexpr unsigned WHITE = 0xFFFFFFFFu;
constexpr unsigned CLEAR = 0u;

// A 960x540 canvas seen through a one-to-one game view (vanishing point 480, 270).
struct DrawTest : ::testing::Test {
  KWF_TEST_VIEW game_view{960, 540};
  KWF_VIEW *view = game_view.view;
  ALLEGRO_BITMAP *square = nullptr;  // 100 x 100, white

  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    ASSERT_NE(view, nullptr);
    square = create_filled_bitmap(100, 100, al_map_rgb(255, 255, 255));
    ASSERT_NE(square, nullptr);
  }
  void TearDown() override { al_destroy_bitmap(square); }
};

int count_drawn(ALLEGRO_BITMAP *bitmap) {
  int drawn = 0;
  for (int y = 0; y < al_get_bitmap_height(bitmap); y += 2)
    for (int x = 0; x < al_get_bitmap_width(bitmap); x += 2) drawn += pixel_rgba(bitmap, x, y) != 0;
  return drawn;
}

TEST_F(DrawTest, BitmapShrinksTowardTheVanishingPointWithDepth) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // At z = 960 the square (0,0)-(100,100) projects to (240,135)-(290,185).
  kwf_draw_bitmap(square, al_map_rgb(255, 255, 255), 0, 0, 960, 0);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 241, 136), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 288, 183), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 238, 160), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 292, 160), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 260, 187), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 5, 5), CLEAR);
}

TEST_F(DrawTest, TintAndScaledSizeApply) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  kwf_draw_scaled_bitmap(square, al_map_rgb(255, 0, 0), 10, 20, 0, 30, 40, 0);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 11, 21), 0xFF0000FFu);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 38, 58), 0xFF0000FFu);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 41, 30), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 20, 61), CLEAR);
}

TEST_F(DrawTest, NothingIsDrawnAtOrBehindTheViewer) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  for (float z : {-960.0f, -961.0f, -5000.0f}) {
    SCOPED_TRACE(z);
    kwf_draw_bitmap(square, al_map_rgb(255, 255, 255), 430, 220, z, 0);
    kwf_draw_scaled_bitmap(square, al_map_rgb(255, 255, 255), 430, 220, z, 50, 50, 0);
    kwf_draw_rotated_bitmap(square, al_map_rgb(255, 255, 255), 50, 50, 480, 270, z, 0.5f, 0);
    kwf_draw_scaled_rotated_bitmap(square, al_map_rgb(255, 255, 255), 50, 50, 480, 270, z, 0.5f,
                                   1, 1, 0);
    EXPECT_EQ(count_drawn(canvas.bitmap), 0);
  }
  // Just in front of the viewer the same square is huge and covers the centre.
  kwf_draw_bitmap(square, al_map_rgb(255, 255, 255), 430, 220, -900, 0);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 480, 270), WHITE);
}

TEST_F(DrawTest, RotatedBitmapPivotsAtTheProjectedPoint) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Pivot at the square's centre placed at (0, 0) at z = 960: the projected point is
  // (240, 135) and the square is half size, 50 x 50 around it, whatever the quarter turn.
  kwf_draw_rotated_bitmap(square, al_map_rgb(255, 255, 255), 50, 50, 0, 0, 960,
                          static_cast<float>(M_PI / 2), 0);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 240, 135), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 217, 112), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 262, 158), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 268, 135), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 240, 107), CLEAR);
}

TEST_F(DrawTest, ScaledRotatedBitmapMultipliesTheProjectedScale) {
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Scale 2 by 1 at z = 960: 100 x 50 pixels around the projected point (480, 270).
  kwf_draw_scaled_rotated_bitmap(square, al_map_rgb(255, 255, 255), 50, 50, 480, 270, 960, 0, 2,
                                 1, 0);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 432, 247), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 527, 293), WHITE);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 533, 270), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 480, 298), CLEAR);
}

}  // namespace
