// Views: virtual-to-display mapping (stretch, letterbox, fill), pointer mapping,
// clipping in virtual units and the depth projection.
// Depends on Allegro (transforms, clipping, display) and kwf/kwf.h (default view, flags,
// pointer and touch tables, virtual display size).
#include "kwf/view.h"

#include <cmath>
#include <cstdlib>

#include "kwf/kwf.h"

namespace {

// Returned by project for a point at or behind the viewer, so it lands far off any visible area.
constexpr float BEHIND_VIEWER = -65536.0f;  // projection result for points not in front

// Offsets and scales a view draws with once composed with the base (default) view.
struct Placement {
  float offset_x, offset_y, scale_x, scale_y;
};

// Derives scale, offset and visible virtual edges from the view's real rectangle and virtual size.
// Without KWF_KEEP_ASPECT each axis stretches on its own and the rectangle's x and y are not used.
// With it a is virtual height/width and d is real height/width. Letterbox example: virtual 320×200
// (a 0.625) in 640×480 (d 0.75) fits the width, s = 2, and offset_y = Y + (480 − 400)/2 = Y + 40.
void compute_view(KWF_VIEW *view) {
  float W = view->width, H = view->height, X = view->x, Y = view->y;
  float VW = static_cast<float>(view->virtual_width);
  float VH = static_cast<float>(view->virtual_height);
  double a = static_cast<double>(view->virtual_height) / view->virtual_width;
  double d = static_cast<double>(H) / W;
  view->left = 0.0f;
  view->top = 0.0f;
  view->right = VW;
  view->bottom = VH;
  if (!(view->flags & KWF_KEEP_ASPECT)) {
    view->scale_x = W / VW;
    view->scale_y = H / VH;
    view->offset_x = 0.0f;
    view->offset_y = 0.0f;
    return;
  }
  float s;
  if (!(view->flags & KWF_CROP_TO_FILL)) {
    if (a < d) {
      s = W / VW;
      view->offset_x = X;
      view->offset_y = static_cast<float>(Y + (H - a * W) / 2.0);
    } else {
      s = H / VH;
      view->offset_x = static_cast<float>(X + (W - H / a) / 2.0);
      view->offset_y = Y;
    }
  } else if (d <= a) {
    s = W / VW;
    float m = static_cast<float>((a * W - H) / 2.0);
    view->offset_x = X;
    view->offset_y = Y - m;
    view->top = m / s;
    view->bottom = VH - m / s;
  } else {
    s = H / VH;
    float m = static_cast<float>((H / a - W) / 2.0);
    view->offset_x = X - m;
    view->offset_y = Y;
    view->left = m / s;
    view->right = VW - m / s;
  }
  view->scale_x = s;
  view->scale_y = s;
}

// A view other than the default one is placed inside the default view.
Placement compose(const KWF_VIEW *view) {
  const KWF_VIEW *base = kwf_default_view;
  if (!base || base == view) return {view->offset_x, view->offset_y, view->scale_x, view->scale_y};
  return {base->offset_x + view->offset_x * base->scale_x,
          base->offset_y + view->offset_y * base->scale_y, base->scale_x * view->scale_x,
          base->scale_y * view->scale_y};
}

// Perspective divide with the virtual width as focal length. At z = 0 a value is unchanged; at z =
// focal it moves halfway to the vanishing point, e.g. 160 + (260 − 160)·320/640 = 210 for width
// 320.
float project(float value, float vanishing, float z) {
  if (!kwf_current_view) return value;
  float focal = static_cast<float>(kwf_current_view->virtual_width);
  if (focal + z <= 0.0f) return BEHIND_VIEWER;
  return vanishing + (value - vanishing) * focal / (focal + z);
}

float to_virtual(float real, float offset, float scale) { return (real - offset) / scale; }

}  // namespace

// kwf_current_transform mirrors this view's transform and is what clipping converts through.
KWF_VIEW *kwf_current_view = nullptr;
ALLEGRO_TRANSFORM kwf_current_transform;
float kwf_mouse_dx = 0.0f, kwf_mouse_dy = 0.0f;
int kwf_mouse_dz = 0;

KWF_VIEW *kwf_create_view(float x, float y, float width, float height, float vanishing_x,
                          float vanishing_y, int flags) {
  // calloc leaves all other fields zero; the layout is only computed when the view is first
  // selected, because kwf_adjust_view marks it dirty.
  auto *view = static_cast<KWF_VIEW *>(calloc(1, sizeof(KWF_VIEW)));
  if (!view) return nullptr;
  view->virtual_width = kwf_virtual_display_width;
  view->virtual_height = kwf_virtual_display_height;
  kwf_adjust_view(view, x, y, width, height, vanishing_x, vanishing_y, flags);
  al_identity_transform(&view->transform);
  return view;
}

void kwf_destroy_view(KWF_VIEW *view) {
  if (!view) return;
  // Clears the current pointer so projection and clipping do not read freed memory.
  if (kwf_current_view == view) kwf_current_view = nullptr;
  free(view);
}

void kwf_adjust_view(KWF_VIEW *view, float x, float y, float width, float height,
                     float vanishing_x, float vanishing_y, int flags) {
  if (!view) return;
  view->x = x;
  view->y = y;
  view->width = width;
  view->height = height;
  view->vanishing_x = vanishing_x;
  view->vanishing_y = vanishing_y;
  view->flags = flags;
  view->dirty = true;
}

void kwf_set_view_virtual_dimensions(KWF_VIEW *view, int width, int height) {
  if (!view) return;
  view->virtual_width = width;
  view->virtual_height = height;
  view->dirty = true;
}

// Leaves dirty alone: compute_view does not use the vanishing point.
void kwf_set_view_focus(KWF_VIEW *view, float vanishing_x, float vanishing_y) {
  if (!view) return;
  view->vanishing_x = vanishing_x;
  view->vanishing_y = vanishing_y;
}

void kwf_select_view(KWF_VIEW *view) {
  if (!view) return;
  // Sprites queued so far were meant for the old transform.
  if (al_is_bitmap_drawing_held()) {
    al_hold_bitmap_drawing(false);
    al_hold_bitmap_drawing(true);
  }
  KWF_VIEW *base = kwf_default_view;
  if (base && base != view && base->dirty) compute_view(base);  // stays dirty until selected
  if (view->dirty) {
    compute_view(view);
    view->dirty = false;
  }
  // Rebuilt every time: a stored transform would go stale when only the base changed.
  Placement place = compose(view);
  // Scale is applied before the translation, so a virtual point p lands at p·scale + offset.
  al_identity_transform(&view->transform);
  al_scale_transform(&view->transform, place.scale_x, place.scale_y);
  al_translate_transform(&view->transform, place.offset_x, place.offset_y);
  kwf_current_view = view;
  al_copy_transform(&kwf_current_transform, &view->transform);
  if (al_get_target_bitmap()) al_use_transform(&kwf_current_transform);
  // Zero width resets clipping to the whole visible virtual area of the new view.
  kwf_set_clipping_rectangle(0, 0, 0, 0);
}

KWF_VIEW *kwf_get_current_view(void) { return kwf_current_view; }

void kwf_select_input_view(KWF_VIEW *view) {
  if (!view) return;
  // Selecting is the way the layout gets computed; the previous current view pointer is put back
  // afterwards.
  if (view->dirty) {
    KWF_VIEW *current = kwf_current_view;
    kwf_select_view(view);
    kwf_current_view = current;
  }
  KWF_VIEW *base = kwf_default_view;
  if (base && base != view && base->dirty) compute_view(base);
  Placement place = compose(view);
  if (place.scale_x == 0.0f || place.scale_y == 0.0f) return;  // a zero-sized window
  // Touch slot 0 carries the mouse, so it is mapped with the mouse. With offset_y 40 and scale 2,
  // a real y of 240 becomes virtual 100.
  if (kwf_flags & KWF_WANT_MOUSE) {
    kwf_mouse_x = to_virtual(static_cast<float>(kwf_real_mouse_x), place.offset_x, place.scale_x);
    kwf_mouse_y = to_virtual(static_cast<float>(kwf_real_mouse_y), place.offset_y, place.scale_y);
    kwf_touch[0].x = to_virtual(kwf_touch[0].real_x, place.offset_x, place.scale_x);
    kwf_touch[0].y = to_virtual(kwf_touch[0].real_y, place.offset_y, place.scale_y);
  }
  if (kwf_flags & KWF_WANT_TOUCH) {
    for (int i = 1; i < KWF_MAX_TOUCHES; i++) {
      kwf_touch[i].x = to_virtual(kwf_touch[i].real_x, place.offset_x, place.scale_x);
      kwf_touch[i].y = to_virtual(kwf_touch[i].real_y, place.offset_y, place.scale_y);
    }
  }
}

// x and y are clamped to the visible edges, but w and h are not. When w or h is 0 the whole
// visible area is clipped to. The corners are converted to real pixels before Allegro clips.
void kwf_set_clipping_rectangle(int x, int y, int w, int h) {
  const KWF_VIEW *view = kwf_current_view;
  if (!view || !al_get_target_bitmap()) return;
  int left = static_cast<int>(view->left), right = static_cast<int>(view->right);
  int top = static_cast<int>(view->top), bottom = static_cast<int>(view->bottom);
  x = x < left ? left : (x > right ? right : x);
  y = y < top ? top : (y > bottom ? bottom : y);
  float x1, y1, x2, y2;
  if (w != 0 && h != 0) {
    x1 = static_cast<float>(x);
    y1 = static_cast<float>(y);
    x2 = static_cast<float>(x + w);
    y2 = static_cast<float>(y + h);
  } else {
    x1 = view->left;
    y1 = view->top;
    x2 = view->right;
    y2 = view->bottom;
  }
  al_transform_coordinates(&kwf_current_transform, &x1, &y1);
  al_transform_coordinates(&kwf_current_transform, &x2, &y2);
  al_set_clipping_rectangle(static_cast<int>(x1), static_cast<int>(y1),
                            static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
}

float kwf_project_x(float x, float z) {
  return project(x, kwf_current_view ? kwf_current_view->vanishing_x : 0.0f, z);
}

float kwf_project_y(float y, float z) {
  return project(y, kwf_current_view ? kwf_current_view->vanishing_y : 0.0f, z);
}

// Same divide as project, but with a focal length and vanishing point from the caller. It returns
// false and leaves x and y untouched for null pointers or a point at or behind the viewer.
bool kwf_project_coordinates(float focal_length, float vanishing_x, float vanishing_y, float *x,
                             float *y, float z) {
  if (!x || !y || focal_length + z <= 0.0f) return false;
  float factor = focal_length / (focal_length + z);
  *x = vanishing_x + (*x - vanishing_x) * factor;
  *y = vanishing_y + (*y - vanishing_y) * factor;
  return true;
}

// Copies the current view's fields by value, the transform included; it does nothing without a
// current view.
void kwf_store_state(KWF_VIEW *copy) {
  if (copy && kwf_current_view) *copy = *kwf_current_view;
}

void kwf_restore_state(const KWF_VIEW *copy) {
  // Only the current view's fields are overwritten; the active Allegro transform is not reapplied
  // here.
  if (copy && kwf_current_view) *kwf_current_view = *copy;
}

void handle_view_resize(void) {
  if (!kwf_display || !kwf_default_view) return;
  KWF_VIEW *current = kwf_current_view;
  KWF_VIEW *view = kwf_default_view;
  // The default view covers the whole display again, with its vanishing point reset to the centre
  // of the virtual size (integer halves).
  kwf_adjust_view(view, 0.0f, 0.0f, static_cast<float>(al_get_display_width(kwf_display)),
                  static_cast<float>(al_get_display_height(kwf_display)),
                  static_cast<float>(view->virtual_width / 2),
                  static_cast<float>(view->virtual_height / 2), kwf_flags);
  kwf_select_view(view);
  // Both buffers get black bars, whichever one the next frame lands in.
  al_reset_clipping_rectangle();
  al_clear_to_color(al_map_rgb(0, 0, 0));
  al_flip_display();
  al_clear_to_color(al_map_rgb(0, 0, 0));
  // Falls back to the default view when nothing was selected before.
  kwf_select_view(current ? current : view);
}

// std::hypot avoids overflow in the intermediate squares.
float kwf_distance(float x1, float y1, float x2, float y2) { return std::hypot(x2 - x1, y2 - y1); }

// Reports false without touching the outputs when the mouse has not moved. Otherwise each output
// is the stored position minus the current one, e.g. stored x 100 and now 130 gives −30. The
// stored position is then advanced to the current one.
bool kwf_get_mouse_mickeys(int *dx, int *dy, int *dz) {
  if (!kwf_mouse_moved) return false;
  if (dx) *dx = static_cast<int>(kwf_mouse_dx - kwf_mouse_x);
  if (dy) *dy = static_cast<int>(kwf_mouse_dy - kwf_mouse_y);
  if (dz) *dz = kwf_mouse_dz - kwf_mouse_z;
  kwf_mouse_dx = kwf_mouse_x;
  kwf_mouse_dy = kwf_mouse_y;
  kwf_mouse_dz = kwf_mouse_z;
  kwf_mouse_moved = false;
  return true;
}
