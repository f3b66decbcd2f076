// Views: map the fixed virtual screen onto a rectangle of the display (stretch,
// letterbox or fill-and-crop), map pointer and touch positions back into virtual
// units, clip in virtual units, and project points at a depth toward a vanishing point.
// Depends on Allegro (transforms, clipping) and the framework globals of kwf/kwf.h.
#pragma once
#include <allegro5/allegro.h>

// One view; the fields after `dirty` are computed lazily from the ones before it.
struct KWF_VIEW {
  int virtual_width, virtual_height;  // size of the virtual space
  float x, y;                         // position on the display, pixels
  float width, height;                // size on the display, pixels
  float vanishing_x, vanishing_y;     // vanishing point, virtual units
  int flags;                          // framework flags; KWF_KEEP_ASPECT and KWF_CROP_TO_FILL matter
  bool dirty;                         // computed fields need recomputing
  float offset_x, offset_y;           // display position of virtual (0, 0)
  float scale_x, scale_y;             // display pixels per virtual unit
  ALLEGRO_TRANSFORM transform;        // the complete virtual-to-display transform
  float top, bottom, left, right;     // visible part of the virtual space
};

// The view drawing goes through, and the copy of its transform made active for drawing.
extern KWF_VIEW *kwf_current_view;
extern ALLEGRO_TRANSFORM kwf_current_transform;
// Previous pointer readings of kwf_get_mouse_mickeys (virtual x, y and the wheel).
extern float kwf_mouse_dx, kwf_mouse_dy;
extern int kwf_mouse_dz;

// Creates a dirty view with the current virtual display size; null when out of memory.
// Free it with kwf_destroy_view.
KWF_VIEW *kwf_create_view(float x, float y, float width, float height, float vanishing_x,
                          float vanishing_y, int flags);
// Frees a view; accepts null. The current view must not be destroyed while selected.
void kwf_destroy_view(KWF_VIEW *view);
// Replaces position, size, vanishing point and flags and marks the view dirty.
void kwf_adjust_view(KWF_VIEW *view, float x, float y, float width, float height,
                     float vanishing_x, float vanishing_y, int flags);
// Replaces the virtual size and marks the view dirty.
void kwf_set_view_virtual_dimensions(KWF_VIEW *view, int width, int height);
// Replaces the vanishing point.
void kwf_set_view_focus(KWF_VIEW *view, float vanishing_x, float vanishing_y);

// Makes the view current for drawing, composed with the default view; resets clipping
// to its visible area.
void kwf_select_view(KWF_VIEW *view);
// The view drawing currently goes through (null before any selection).
KWF_VIEW *kwf_get_current_view(void);
// Recomputes the virtual pointer and touch coordinates through the view.
void kwf_select_input_view(KWF_VIEW *view);
// Clips drawing to a rectangle in virtual units of the current view; w or h of 0 means
// the whole visible area.
void kwf_set_clipping_rectangle(int x, int y, int w, int h);

// Depth projection in the current view; -65536 when the point is at or behind the viewer.
float kwf_project_x(float x, float z);
float kwf_project_y(float y, float z);
// Projects (*x, *y) at depth z; false, leaving them unchanged, when the point is not in front.
bool kwf_project_coordinates(float focal_length, float vanishing_x, float vanishing_y, float *x,
                             float *y, float z);

// Copy the whole current view record out to, or back from, a caller's record.
void kwf_store_state(KWF_VIEW *copy);
void kwf_restore_state(const KWF_VIEW *copy);

// Refreshes the default view after the display changed size and clears both buffers.
void handle_view_resize(void);

// Straight-line distance between two points.
float kwf_distance(float x1, float y1, float x2, float y2);
// When the pointer moved since the last call, writes previous minus current reading
// (virtual x, y, wheel) into the non-null outputs; returns whether it moved.
bool kwf_get_mouse_mickeys(int *dx, int *dy, int *dz);
