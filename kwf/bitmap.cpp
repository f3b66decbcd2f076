// Bilinear resizing and squeezing of bitmaps into the display's texture limit.
// Depends on Allegro bitmaps (locking, pixels) and the current display's options.
#include "kwf/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Blends each channel linearly: t = 0 gives from, t = 1 gives to, and t = 0.25 between a red of 0
// and 1 gives 0.25.
ALLEGRO_COLOR interpolate(ALLEGRO_COLOR from, ALLEGRO_COLOR to, float t) {
  return al_map_rgba_f(from.r + t * (to.r - from.r), from.g + t * (to.g - from.g),
                       from.b + t * (to.b - from.b), from.a + t * (to.a - from.a));
}

// Fills the target (width x height, locked) from the locked source.
void fill_bilinear(ALLEGRO_BITMAP *source, int width, int height) {
  // Writes to the current target bitmap through al_put_pixel, so the caller must set the target
  // and lock both bitmaps first.
  int source_width = al_get_bitmap_width(source), source_height = al_get_bitmap_height(source);
  for (int y = 0; y < height; y++) {
    // Maps a target row onto the source so that the last source row is approached but never
    // reached: height 4 over source height 3 gives 0, 0.5, 1 and 1.5. The bottom target row
    // therefore mixes rows 1 and 2 half and half.
    float sy = static_cast<float>(y) / height * (source_height - 1);
    int y0 = static_cast<int>(std::floor(sy));
    // A source one pixel high has no second row: the edge row stands in for it.
    int y1 = std::min(y0 + 1, source_height - 1);
    float fy = sy - y0;
    for (int x = 0; x < width; x++) {
      float sx = static_cast<float>(x) / width * (source_width - 1);
      int x0 = static_cast<int>(std::floor(sx));
      int x1 = std::min(x0 + 1, source_width - 1);
      float fx = sx - x0;
      // Mixes the two columns along each of the two rows, then mixes those two results by the
      // fraction down.
      ALLEGRO_COLOR top = interpolate(al_get_pixel(source, x0, y0), al_get_pixel(source, x1, y0), fx);
      ALLEGRO_COLOR bottom = interpolate(al_get_pixel(source, x0, y1), al_get_pixel(source, x1, y1), fx);
      al_put_pixel(x, y, interpolate(top, bottom, fy));
    }
  }
}

}  // namespace

ALLEGRO_BITMAP *kwf_resize_bitmap(ALLEGRO_BITMAP *bitmap, int width, int height) {
  if (!bitmap || width <= 0 || height <= 0) return nullptr;
  int source_width = al_get_bitmap_width(bitmap), source_height = al_get_bitmap_height(bitmap);
  if (source_width <= 0 || source_height <= 0) return nullptr;
  // An equal size takes no sampling, only a plain copy.
  if (width == source_width && height == source_height) return al_clone_bitmap(bitmap);
  ALLEGRO_BITMAP *resized = al_create_bitmap(width, height);
  if (!resized) {
    std::printf("failed to create return bitmap\n");
    return nullptr;
  }
  ALLEGRO_STATE state;
  // fill_bilinear changes the target bitmap, so the caller's target is saved here and restored
  // below.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
  // If the source lock fails, the short-circuit skips the second lock. That is why each bitmap is
  // unlocked below only if it is locked.
  bool locked = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY) &&
                al_lock_bitmap(resized, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
  if (locked) {
    al_set_target_bitmap(resized);
    fill_bilinear(bitmap, width, height);
  }
  if (al_is_bitmap_locked(resized)) al_unlock_bitmap(resized);
  if (al_is_bitmap_locked(bitmap)) al_unlock_bitmap(bitmap);
  al_restore_state(&state);
  if (!locked) {
    al_destroy_bitmap(resized);
    return nullptr;
  }
  return resized;
}

ALLEGRO_BITMAP *kwf_squeeze_bitmap(ALLEGRO_BITMAP *bitmap, int *width, int *height) {
  if (!bitmap) return nullptr;
  int old_width = al_get_bitmap_width(bitmap), old_height = al_get_bitmap_height(bitmap);
  if (width) *width = old_width;
  if (height) *height = old_height;
  int new_width = old_width, new_height = old_height;
  ALLEGRO_DISPLAY *display = al_get_current_display();
  // A limit of 0, with no display or no reported maximum, leaves both sizes as they are, so the
  // result is a clone. With a limit of 4096, a 5000 x 300 bitmap is resized to 4096 x 300.
  int limit = display ? al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE) : 0;
  if (limit > 0) {
    std::printf("max size = %d\n", limit);
    new_width = std::min(limit, old_width);
    new_height = std::min(limit, old_height);
  }
  if (new_width == old_width && new_height == old_height) {
    std::printf("clone (%d, %d) (%d, %d)\n", old_width, old_height, new_width, new_height);
    return al_clone_bitmap(bitmap);
  }
  return kwf_resize_bitmap(bitmap, new_width, new_height);
}
