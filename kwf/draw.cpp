// Drawing bitmaps at a depth through the current view's projection.
// Depends on Allegro bitmap drawing and kwf/view (projection).
#include "kwf/draw.h"

#include "kwf/view.h"

namespace {

// Nothing at or behind the viewer is drawn (there is no sensible mirror image).
bool in_front(float z) {
  // Drawing needs a current view, and z must put the point in front of the viewer. For example,
  // with a virtual width of 640, a z of -640 or less draws nothing.
  return kwf_current_view && static_cast<float>(kwf_current_view->virtual_width) + z > 0.0f;
}

}  // namespace

// This draws at the bitmap's own size and leaves the depth test to kwf_draw_scaled_bitmap.
void kwf_draw_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z,
                     int flags) {
  if (!bitmap) return;
  kwf_draw_scaled_bitmap(bitmap, tint, x, y, z, static_cast<float>(al_get_bitmap_width(bitmap)),
                         static_cast<float>(al_get_bitmap_height(bitmap)), flags);
}

void kwf_draw_scaled_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y,
                            float z, float w, float h, int flags) {
  if (!bitmap || !in_front(z)) return;
  // Both corners are projected at the same depth. The destination size is the gap between the
  // projected corners, while the source is always the whole bitmap.
  float x1 = kwf_project_x(x, z), y1 = kwf_project_y(y, z);
  float x2 = kwf_project_x(x + w, z), y2 = kwf_project_y(y + h, z);
  al_draw_tinted_scaled_bitmap(bitmap, tint, 0.0f, 0.0f,
                               static_cast<float>(al_get_bitmap_width(bitmap)),
                               static_cast<float>(al_get_bitmap_height(bitmap)), x1, y1, x2 - x1,
                               y2 - y1, flags);
}

void kwf_draw_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy,
                             float x, float y, float z, float angle, int flags) {
  if (!bitmap || !in_front(z)) return;
  float w = static_cast<float>(al_get_bitmap_width(bitmap));
  float h = static_cast<float>(al_get_bitmap_height(bitmap));
  // An empty bitmap is skipped because both scales divide by its size.
  if (w <= 0.0f || h <= 0.0f) return;
  // Each scale is the projected length of the bitmap's side divided by its source length. The
  // pivot (cx, cy) stays in bitmap pixels, and Allegro scales and rotates around it.
  float scale_x = (kwf_project_x(x - cx + w, z) - kwf_project_x(x - cx, z)) / w;
  float scale_y = (kwf_project_y(y - cy + h, z) - kwf_project_y(y - cy, z)) / h;
  al_draw_tinted_scaled_rotated_bitmap(bitmap, tint, cx, cy, kwf_project_x(x, z),
                                       kwf_project_y(y, z), scale_x, scale_y, angle, flags);
}

void kwf_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx,
                                    float cy, float x, float y, float z, float angle,
                                    float scale_x, float scale_y, int flags) {
  if (!bitmap || !in_front(z)) return;
  float w = static_cast<float>(al_get_bitmap_width(bitmap));
  float h = static_cast<float>(al_get_bitmap_height(bitmap));
  if (w <= 0.0f || h <= 0.0f) return;
  // The extra scale multiplies the size before projection. Subtracting the projection of 0 turns
  // the result into a projected length, not a position.
  float projected_x = (kwf_project_x(scale_x * w, z) - kwf_project_x(0.0f, z)) / w;
  float projected_y = (kwf_project_y(scale_y * h, z) - kwf_project_y(0.0f, z)) / h;
  al_draw_tinted_scaled_rotated_bitmap(bitmap, tint, cx, cy, kwf_project_x(x, z),
                                       kwf_project_y(y, z), projected_x, projected_y, angle,
                                       flags);
}
