// Test support for drawing checks: memory-bitmap canvases, pixel probes, test views,
// temporary folders.
#include "tests/support/kwf_canvas.h"

#include <cstdlib>
#include <filesystem>

#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "kwf/view.h"

namespace fs = std::filesystem;

// Short-circuit order: an add-on is not started when Allegro itself failed.
bool start_allegro_for_drawing() {
  return al_init() && al_init_image_addon() && al_init_primitives_addon();
}

KWF_CANVAS::KWF_CANVAS(int width, int height) {
  // Saving target, blender, transform and new-bitmap settings lets the destructor put back
  // everything the canvas changes.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER |
                             ALLEGRO_STATE_TRANSFORM | ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  // A memory bitmap in a fixed 8-bit RGBA format reads pixels back exactly, and the clear to
  // transparent black makes 0 from pixel_rgba mean untouched.
  al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888);
  bitmap = al_create_bitmap(width, height);
  EXPECT_NE(bitmap, nullptr) << "cannot create a " << width << "x" << height << " canvas";
  // On failure the state is already stored, so the destructor still restores it.
  if (!bitmap) return;
  al_set_target_bitmap(bitmap);
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
}

KWF_CANVAS::~KWF_CANVAS() {
  al_restore_state(&state);
  al_destroy_bitmap(bitmap);
}

unsigned pixel_rgba(ALLEGRO_BITMAP *bitmap, int x, int y) {
  unsigned char r, g, b, a;
  al_unmap_rgba(al_get_pixel(bitmap, x, y), &r, &g, &b, &a);
  // Packs the pixel as 0xRRGGBBAA: opaque red gives 0xFF0000FF, and untouched transparent black
  // gives 0.
  return (unsigned(r) << 24) | (unsigned(g) << 16) | (unsigned(b) << 8) | a;
}

// Gives the outermost columns with any nonzero pixel and ignores gaps between them; a row with
// none gives {-1, -1}.
std::pair<int, int> drawn_columns(ALLEGRO_BITMAP *bitmap, int row) {
  int first = -1, last = -1;
  for (int x = 0; x < al_get_bitmap_width(bitmap); x++)
    if (pixel_rgba(bitmap, x, row) != 0u) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// Unlike KWF_CANVAS, this keeps the current pixel format; the state is restored before returning,
// so the caller's target is unchanged, and a failed creation gives nullptr.
ALLEGRO_BITMAP *create_filled_bitmap(int width, int height, ALLEGRO_COLOR colour) {
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *bitmap = al_create_bitmap(width, height);
  if (bitmap) {
    al_set_target_bitmap(bitmap);
    al_clear_to_color(colour);
  }
  al_restore_state(&state);
  return bitmap;
}

KWF_TEST_VIEW::KWF_TEST_VIEW(int width, int height)
    : saved_default(kwf_default_view),
      saved_current(kwf_current_view),
      saved_width(kwf_virtual_display_width),
      saved_height(kwf_virtual_display_height) {
  kwf_virtual_display_width = width;
  kwf_virtual_display_height = height;
  view = kwf_create_view(0, 0, width, height, width / 2, height / 2, KWF_KEEP_ASPECT);
  EXPECT_NE(view, nullptr) << "cannot create a view";
  kwf_default_view = view;
}

KWF_TEST_VIEW::~KWF_TEST_VIEW() {
  // The test view is destroyed first, then kwf_default_view is restored, so it no longer names the
  // destroyed view.
  kwf_destroy_view(view);
  kwf_default_view = saved_default;
  kwf_current_view = saved_current;
  kwf_virtual_display_width = saved_width;
  kwf_virtual_display_height = saved_height;
}

