// Views: scale and offset per mode, pointer mapping, clipping, composed views, depth
// projection and the pointer mickeys.
#include "kwf/view.h"

#include <cmath>

#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/kwf_canvas.h"

namespace {

// Framework globals a view reads, set to the game's values and put back afterwards.
struct ViewTest : ::testing::Test {
  // Framework globals as they were before the test, put back in TearDown so later tests see the
  // game's own setup.
  KWF_VIEW *saved_default = nullptr, *saved_current = nullptr;
  int saved_width = 0, saved_height = 0, saved_flags = 0;
  // TearDown destroys this view; loops that destroy it themselves reset it to nullptr before the
  // next pass or the end.
  KWF_VIEW *view = nullptr;

  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    saved_default = kwf_default_view;
    saved_current = kwf_current_view;
    saved_width = kwf_virtual_display_width;
    saved_height = kwf_virtual_display_height;
    saved_flags = kwf_flags;
    // 960 by 540 is the virtual screen every expected scale below is measured against: a 1920 by
    // 1080 window gives scale 2.
    kwf_virtual_display_width = 960;
    kwf_virtual_display_height = 540;
    // Cleared so each test starts with no view selected and no default view for new views to be
    // placed inside.
    kwf_default_view = nullptr;
    kwf_current_view = nullptr;
  }
  void TearDown() override {
    kwf_destroy_view(view);
    kwf_default_view = saved_default;
    kwf_current_view = saved_current;
    kwf_virtual_display_width = saved_width;
    kwf_virtual_display_height = saved_height;
    kwf_flags = saved_flags;
    // Tests write touch slots, pointer positions and the moved flag directly, so all of them go
    // back to zero before the next test.
    for (KWF_TOUCH &touch : kwf_touch) touch = KWF_TOUCH{};
    kwf_real_mouse_x = kwf_real_mouse_y = kwf_mouse_z = 0;
    kwf_mouse_x = kwf_mouse_y = 0;
    kwf_mouse_moved = false;
  }
  // The default view over a window of the given size, selected.
  void select_window(int width, int height, int flags) {
    // The view covers the window from 0,0; its scale and offset come from comparing width and
    // height with the 960 by 540 virtual screen under the given flags.
    view = kwf_create_view(0, 0, width, height, 480, 270, flags);
    ASSERT_NE(view, nullptr);
    // Made the default before it is selected, so child views created later are composed with it.
    kwf_default_view = view;
    kwf_select_view(view);
  }
};

// Scale and offset map virtual units to window pixels; left, top, right and bottom give the part
// of the virtual screen that stays visible.
struct ModeCase {
  const char *label;
  int width, height, flags;
  float scale_x, scale_y, offset_x, offset_y;
  float left, top, right, bottom;
};

TEST_F(ViewTest, ScalesOffsetsAndVisibleAreaPerMode) {
  // Letterbox keeps the aspect and shows everything, with bars; fill keeps the aspect and scales
  // until the window is covered, cropping what overflows.
  constexpr int LETTERBOX = KWF_KEEP_ASPECT, FILL = KWF_KEEP_ASPECT | KWF_CROP_TO_FILL;
  const float fill_scale = 1024.0f / 540.0f;
  // 0.5625 is 540/960, so 1024/0.5625 ≈ 1820.4 is the picture width; the 1280-pixel window cuts
  // off half the excess on each side.
  const float fill_margin = (1024.0f / 0.5625f - 1280.0f) / 2.0f;  // about 270.2
  // Letterbox takes the smaller ratio: 1280x1024 gives min(1280/960, 1024/540) = 4/3, a picture
  // 720 high and (1024 − 720)/2 = 152 rows of bar. Fill takes the larger ratio: 1920x540 gives
  // scale 2, a picture 1080 high, offset −270, and 270/2 = 135 virtual rows lost at the top and at
  // the bottom. Without keep-aspect each axis scales on its own.
  const ModeCase cases[] = {
      {"same size", 960, 540, LETTERBOX, 1, 1, 0, 0, 0, 0, 960, 540},
      {"1920x1080 letterbox", 1920, 1080, LETTERBOX, 2, 2, 0, 0, 0, 0, 960, 540},
      {"1280x1024 letterbox: bars above and below", 1280, 1024, LETTERBOX, 4.0f / 3, 4.0f / 3, 0,
       152, 0, 0, 960, 540},
      {"2000x540 letterbox: bars left and right", 2000, 540, LETTERBOX, 1, 1, 520, 0, 0, 0, 960,
       540},
      {"1280x1024 fill: sides cropped", 1280, 1024, FILL, fill_scale, fill_scale, -fill_margin, 0,
       fill_margin / fill_scale, 0, 960 - fill_margin / fill_scale, 540},
      {"1920x540 fill: top and bottom cropped", 1920, 540, FILL, 2, 2, 0, -270, 0, 135, 960, 405},
      {"1920x1080 fill: nothing cropped", 1920, 1080, FILL, 2, 2, 0, 0, 0, 0, 960, 540},
      {"1280x1024 stretch", 1280, 1024, 0, 1280.0f / 960, 1024.0f / 540, 0, 0, 0, 0, 960, 540},
      {"crop without keep-aspect still stretches", 1280, 1024, KWF_CROP_TO_FILL, 1280.0f / 960,
       1024.0f / 540, 0, 0, 0, 0, 960, 540},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.label);
    select_window(c.width, c.height, c.flags);
    EXPECT_NEAR(view->scale_x, c.scale_x, 1e-4);
    EXPECT_NEAR(view->scale_y, c.scale_y, 1e-4);
    EXPECT_NEAR(view->offset_x, c.offset_x, 1e-3);
    EXPECT_NEAR(view->offset_y, c.offset_y, 1e-3);
    EXPECT_NEAR(view->left, c.left, 1e-3);
    EXPECT_NEAR(view->top, c.top, 1e-3);
    EXPECT_NEAR(view->right, c.right, 1e-3);
    EXPECT_NEAR(view->bottom, c.bottom, 1e-3);
    // A freshly created and selected view is fully computed, so it is not dirty.
    EXPECT_FALSE(view->dirty);
    // Each case needs its own view; nullptr stops TearDown destroying this one again.
    kwf_destroy_view(view);
    view = nullptr;
  }
}

TEST_F(ViewTest, FillFiguresForA1280x1024Window) {
  select_window(1280, 1024, KWF_KEEP_ASPECT | KWF_CROP_TO_FILL);
  // The fill case as plain figures: left is 270.2/(1024/540) ≈ 142.5 and right is 960 − 142.5.
  EXPECT_NEAR(view->offset_x, -270.2f, 0.05f);
  EXPECT_NEAR(view->left, 142.5f, 0.05f);
  EXPECT_NEAR(view->right, 817.5f, 0.05f);
}

TEST_F(ViewTest, VirtualCentreStaysAtTheWindowCentre) {
  // Windows both wider and taller than 16:9, so both kinds of bars and both kinds of cropping are
  // covered.
  const int sizes[][2] = {{960, 540}, {1280, 1024}, {1920, 1080}, {800, 1200}, {2560, 600}};
  for (int flags : {KWF_KEEP_ASPECT, KWF_KEEP_ASPECT | KWF_CROP_TO_FILL}) {
    for (const auto &size : sizes) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " flags " << flags);
      select_window(size[0], size[1], flags);
      // 480,270 is the middle of the 960 by 540 virtual screen; equal bars or equal crops on
      // opposite sides keep it at the window centre.
      float x = 480, y = 270;
      // kwf_current_transform holds the selected view's mapping from virtual units to window
      // pixels.
      al_transform_coordinates(&kwf_current_transform, &x, &y);
      EXPECT_NEAR(x, size[0] / 2.0f, 1e-2);
      EXPECT_NEAR(y, size[1] / 2.0f, 1e-2);
      kwf_destroy_view(view);
      view = nullptr;
    }
  }
}

TEST_F(ViewTest, AdjustingMarksDirtyAndTakesEffectOnTheNextSelection) {
  select_window(960, 540, KWF_KEEP_ASPECT);
  // Adjusting only records the new window; the scale stays 1 until the view is selected again.
  kwf_adjust_view(view, 0, 0, 1920, 1080, 480, 270, KWF_KEEP_ASPECT);
  EXPECT_TRUE(view->dirty);
  kwf_select_view(view);
  EXPECT_FLOAT_EQ(view->scale_x, 2.0f);
  // Halving the virtual size doubles the scale: 1920/480 = 4.
  kwf_set_view_virtual_dimensions(view, 480, 270);
  EXPECT_TRUE(view->dirty);
  kwf_select_view(view);
  EXPECT_FLOAT_EQ(view->scale_x, 4.0f);
  EXPECT_EQ(kwf_get_current_view(), view);
}

// A window position and the virtual position it should map to.
struct PointerCase {
  const char *label;
  int real_x, real_y;
  float virtual_x, virtual_y;
};

TEST_F(ViewTest, PointerAndTouchMapIntoVirtualUnits) {
  // Pointer mapping needs the mouse or touch flags; the next test shows that without them nothing
  // is written.
  kwf_flags = KWF_WANT_MOUSE | KWF_WANT_TOUCH;
  view = kwf_create_view(0, 0, 1280, 1024, 480, 270, KWF_KEEP_ASPECT);  // dirty: never selected
  ASSERT_NE(view, nullptr);
  kwf_default_view = view;
  // Letterbox scale 4/3 with offset_y 152: (100,10) gives 100 × 0.75 = 75 and (10 − 152) × 0.75 =
  // −106.5; (1280,1020) gives 960 and 868 × 0.75 = 651. Positions in the bars therefore map
  // outside 0..540 instead of being clamped.
  const PointerCase cases[] = {
      {"top-left of the picture", 0, 152, 0, 0},
      {"centre", 640, 512, 480, 270},
      {"in the top bar: negative y", 100, 10, 75, -106.5f},
      {"in the bottom bar: beyond 540", 1280, 1020, 960, 651},
  };
  for (const PointerCase &c : cases) {
    SCOPED_TRACE(c.label);
    kwf_real_mouse_x = c.real_x;
    kwf_real_mouse_y = c.real_y;
    // Slot 5 as well as slot 0, so the mapping is shown to reach more than the first touch.
    kwf_touch[0].real_x = static_cast<float>(c.real_x);
    kwf_touch[0].real_y = static_cast<float>(c.real_y);
    kwf_touch[5].real_x = static_cast<float>(c.real_x);
    kwf_touch[5].real_y = static_cast<float>(c.real_y);
    kwf_select_input_view(view);
    EXPECT_NEAR(kwf_mouse_x, c.virtual_x, 1e-3);
    EXPECT_NEAR(kwf_mouse_y, c.virtual_y, 1e-3);
    EXPECT_NEAR(kwf_touch[0].x, c.virtual_x, 1e-3);
    EXPECT_NEAR(kwf_touch[0].y, c.virtual_y, 1e-3);
    EXPECT_NEAR(kwf_touch[5].x, c.virtual_x, 1e-3);
    EXPECT_NEAR(kwf_touch[5].y, c.virtual_y, 1e-3);
  }
  // kwf_select_input_view computed the view itself, without a kwf_select_view call.
  EXPECT_FALSE(view->dirty);
}

TEST_F(ViewTest, PointerStaysUntouchedWithoutMouseOrTouch) {
  kwf_flags = 0;
  select_window(1280, 1024, KWF_KEEP_ASPECT);
  kwf_real_mouse_x = 640;
  kwf_real_mouse_y = 512;
  kwf_touch[3].real_x = 640;
  // Mapping the centre would give 480,270, so a remaining −1 shows the mapping step was skipped.
  kwf_mouse_x = -1;
  kwf_touch[3].x = -1;
  kwf_select_input_view(view);
  EXPECT_EQ(kwf_mouse_x, -1);
  EXPECT_EQ(kwf_touch[3].x, -1);
}

TEST_F(ViewTest, ChildViewIsPlacedInsideTheDefaultView) {
  select_window(1920, 1080, KWF_KEEP_ASPECT);  // scale 2
  // The child sits at virtual 100,50 of the default view; its 480 by 270 window against the 960 by
  // 540 virtual screen gives it scale 0.5.
  KWF_VIEW *child = kwf_create_view(100, 50, 480, 270, 240, 135, KWF_KEEP_ASPECT);  // scale 0.5
  ASSERT_NE(child, nullptr);
  kwf_select_view(child);
  float x = 0, y = 0;
  al_transform_coordinates(&kwf_current_transform, &x, &y);
  EXPECT_NEAR(x, 200, 1e-3);  // base offset 0 + child offset 100 x base scale 2
  EXPECT_NEAR(y, 100, 1e-3);
  x = 960;
  y = 540;
  al_transform_coordinates(&kwf_current_transform, &x, &y);
  EXPECT_NEAR(x, 200 + 960, 1e-3);  // composed scale 2 x 0.5
  EXPECT_NEAR(y, 100 + 540, 1e-3);

  // Window 680,370 minus the child's origin 200,100, divided by the composed scale 1, is virtual
  // 480,270.
  kwf_flags = KWF_WANT_MOUSE;
  kwf_real_mouse_x = 200 + 480;
  kwf_real_mouse_y = 100 + 270;
  kwf_select_input_view(child);
  EXPECT_NEAR(kwf_mouse_x, 480, 1e-3);
  EXPECT_NEAR(kwf_mouse_y, 270, 1e-3);
  kwf_destroy_view(child);
  // Destroying the selected view also clears kwf_current_view.
  EXPECT_EQ(kwf_current_view, nullptr);
}

TEST_F(ViewTest, ChildFollowsADefaultViewThatWasResized) {
  select_window(960, 540, KWF_KEEP_ASPECT);
  // The child sits at virtual x 100 inside the default view.
  KWF_VIEW *child = kwf_create_view(100, 0, 960, 540, 480, 270, KWF_KEEP_ASPECT);
  ASSERT_NE(child, nullptr);
  kwf_select_view(child);
  // The window doubles; the default view is recomputed by selecting it, the child is not dirty.
  kwf_adjust_view(view, 0, 0, 1920, 1080, 480, 270, KWF_KEEP_ASPECT);
  kwf_select_view(view);
  kwf_select_view(child);
  float x = 0, y = 0;
  al_transform_coordinates(&kwf_current_transform, &x, &y);
  // 100 child units times the new base scale 2; with the old scale 1 it would still be 100.
  EXPECT_NEAR(x, 200, 1e-3);
  kwf_destroy_view(child);
}

// Arguments in virtual units, and the Allegro clipping rectangle expected in window pixels.
struct ClipCase {
  const char *label;
  int flags;
  int x, y, w, h;
  int clip_x, clip_y, clip_w, clip_h;
};

TEST_F(ViewTest, ClippingRectanglesInVirtualUnits) {
  KWF_CANVAS canvas(1280, 1024);
  // Letterbox scale 4/3, offset 152: (300,150,150,75) becomes x 400, y 152 + 200 = 352, size 200
  // by 100. An x or y outside the area is moved to the edge while the size is kept: −50 becomes 0
  // with width still 150 × 4/3 = 200, and y 900 becomes 152 + 720 = 872 with 30 becoming 40. A
  // zero width or height selects the whole visible area, which in fill mode is the whole window.
  const ClipCase cases[] = {
      {"whole visible area in letterbox", KWF_KEEP_ASPECT, 0, 0, 0, 0, 0, 152, 1280, 720},
      {"a zero height also means the whole area", KWF_KEEP_ASPECT, 30, 30, 50, 0, 0, 152, 1280,
       720},
      {"a rectangle", KWF_KEEP_ASPECT, 300, 150, 150, 75, 400, 352, 200, 100},
      {"x of -50 starts at the visible left edge", KWF_KEEP_ASPECT, -50, 0, 150, 75, 0, 152, 200,
       100},
      {"y beyond the bottom is clamped to it", KWF_KEEP_ASPECT, 0, 900, 30, 30, 0, 872, 40, 40},
      {"whole visible area in fill mode", KWF_KEEP_ASPECT | KWF_CROP_TO_FILL, 0, 0, 0, 0, 0, 0,
       1280, 1024},
  };
  for (const ClipCase &c : cases) {
    SCOPED_TRACE(c.label);
    select_window(1280, 1024, c.flags);
    kwf_set_clipping_rectangle(c.x, c.y, c.w, c.h);
    int x, y, w, h;
    al_get_clipping_rectangle(&x, &y, &w, &h);
    EXPECT_EQ(x, c.clip_x);
    EXPECT_EQ(y, c.clip_y);
    EXPECT_EQ(w, c.clip_w);
    EXPECT_EQ(h, c.clip_h);
    kwf_destroy_view(view);
    view = nullptr;
  }
}

TEST_F(ViewTest, DrawingTheWholeVirtualScreenLeavesTheBarsEmpty) {
  KWF_CANVAS canvas(128, 102);  // a 1280x1024 window, one tenth
  select_window(128, 102, KWF_KEEP_ASPECT);
  // Far larger than the virtual screen; only the view's clipping keeps it out of the bars.
  al_draw_filled_rectangle(-1000, -1000, 2000, 2000, al_map_rgb(255, 0, 0));
  // The picture is 128 by 72 pixels with bars of 15 pixels above and below.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 64, 5), 0u) << "top bar";
  // Rows 14 and 15 fix the boundary exactly: scale 128/960 gives 72 picture rows and (102 − 72)/2
  // = 15.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 64, 14), 0u) << "last row of the top bar";
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 64, 15), 0xFF0000FFu) << "first picture row";
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 0, 86), 0xFF0000FFu) << "last picture row";
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 64, 87), 0u) << "bottom bar";
}

// Coordinate, depth, and the projected coordinate expected.
struct ProjectionCase {
  const char *label;
  float value, z, expected;
};

TEST_F(ViewTest, DepthProjectionTowardTheVanishingPoint) {
  select_window(960, 540, KWF_KEEP_ASPECT);
  // The results fit vanishing + (value − vanishing) × 960 / (960 + z) with vanishing x 480: z 960
  // gives 480 − 480/2 = 240, z 2880 gives 480 − 400/4 = 380, and z −480 gives 480 − 480 × 2 =
  // −480. At z −960 or beyond, the denominator is zero or negative and −65536 comes back instead.
  const ProjectionCase cases[] = {
      {"z 0 leaves the point", 100, 0, 100},
      {"z = F halves the distance", 0, 960, 240},
      {"z = 3F quarters it", 80, 2880, 380},
      {"negative z enlarges", 0, -480, -480},
      {"at the viewer", 100, -960, -65536},
      {"behind the viewer", 100, -2000, -65536},
      {"the vanishing point itself", 480, 5000, 480},
      {"the vanishing point just in front", 480, -959, 480},
  };
  for (const ProjectionCase &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(kwf_project_x(c.value, c.z), c.expected, 1e-3);
  }
  // The y axis uses the vanishing point's y (270).
  EXPECT_NEAR(kwf_project_y(0, 960), 135, 1e-3);
  // At the viewer the y projection returns the same −65536.
  EXPECT_EQ(kwf_project_y(0, -960), -65536);
}

TEST_F(ViewTest, ProjectingCoordinatesByReference) {
  float x = 0, y = 0;
  // Focal length, vanishing point, the coordinates in and out, then depth: 480 + (0 − 480) ×
  // 960/1920 = 240.
  EXPECT_TRUE(kwf_project_coordinates(960, 480, 270, &x, &y, 960));
  EXPECT_NEAR(x, 240, 1e-3);
  EXPECT_NEAR(y, 135, 1e-3);
  x = 12;
  y = 34;
  // At a depth of minus the focal length it reports failure and leaves x and y as they were.
  EXPECT_FALSE(kwf_project_coordinates(960, 480, 270, &x, &y, -960));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  // Focal length 100, vanishing point 0,0, depth 100: each coordinate is halved, 12 to 6 and 34 to
  // 17.
  EXPECT_TRUE(kwf_project_coordinates(100, 0, 0, &x, &y, 100));  // its own focal length
  EXPECT_NEAR(x, 6, 1e-4);
  EXPECT_NEAR(y, 17, 1e-4);
}

TEST_F(ViewTest, FocusMovesTheVanishingPoint) {
  select_window(960, 540, KWF_KEEP_ASPECT);
  // With the vanishing point in the corner, 0 + 480 × 960/1920 = 240.
  kwf_set_view_focus(view, 0, 0);
  EXPECT_NEAR(kwf_project_x(480, 960), 240, 1e-3);
  // Moving the focus does not mark the view for recomputation.
  EXPECT_FALSE(view->dirty);
}

TEST_F(ViewTest, StoredStateComesBack) {
  select_window(1920, 1080, KWF_KEEP_ASPECT);
  KWF_VIEW saved;
  // Restoring must undo both the focus change and the direct write to scale_x made below.
  kwf_store_state(&saved);
  kwf_set_view_focus(view, 1, 2);
  view->scale_x = 99;
  kwf_restore_state(&saved);
  EXPECT_EQ(view->vanishing_x, 480);
  EXPECT_EQ(view->scale_x, 2);
}

TEST_F(ViewTest, MickeysArePreviousMinusCurrentOncePerMovement) {
  // kwf_mouse_dx, dy and dz hold the previous position, not a difference; the call subtracts the
  // current position from them.
  kwf_mouse_dx = 100;
  kwf_mouse_dy = 50;
  kwf_mouse_dz = 3;
  kwf_mouse_x = 90.7f;
  kwf_mouse_y = 60;
  kwf_mouse_z = 1;
  kwf_mouse_moved = true;
  int dx = 0, dy = 0, dz = 0;
  EXPECT_TRUE(kwf_get_mouse_mickeys(&dx, &dy, &dz));
  EXPECT_EQ(dx, 9);  // 9.3 truncated
  EXPECT_EQ(dy, -10);
  EXPECT_EQ(dz, 2);
  // The flag is cleared, so a second call reports no movement.
  EXPECT_FALSE(kwf_mouse_moved);
  dx = dy = dz = 77;
  EXPECT_FALSE(kwf_get_mouse_mickeys(&dx, &dy, &dz));  // no movement since: nothing written
  EXPECT_EQ(dx, 77);
  kwf_mouse_x = 80.7f;
  kwf_mouse_moved = true;
  // A null pointer skips that axis; the previous y 60 equals the current 60, so dy is 0.
  EXPECT_TRUE(kwf_get_mouse_mickeys(nullptr, &dy, nullptr));  // previous is now 90.7
  EXPECT_EQ(dy, 0);
  // After the call the previous x holds the current 80.7, ready for the next movement.
  EXPECT_FLOAT_EQ(kwf_mouse_dx, 80.7f);
}

// A 3-4-5 triangle in either order, and zero for the same point.
TEST(DistanceTest, StraightLineDistance) {
  EXPECT_FLOAT_EQ(kwf_distance(1, 2, 4, 6), 5);
  EXPECT_FLOAT_EQ(kwf_distance(4, 6, 1, 2), 5);
  EXPECT_FLOAT_EQ(kwf_distance(3, 3, 3, 3), 0);
}

}  // namespace
