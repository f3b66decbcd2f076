// Drawing bitmaps at a depth: the corners are projected through the current view
// (kwf/view) and nothing is drawn for points at or behind the viewer.
// Depends on Allegro bitmap drawing and kwf/view.
#pragma once
#include <allegro5/allegro.h>

// Whole bitmap into the projected rectangle (x, y)-(x + width, y + height); flags are
// Allegro's flip flags. A null bitmap draws nothing.
void kwf_draw_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z,
                     int flags);
// Whole bitmap into the projected rectangle (x, y)-(x + w, y + h).
void kwf_draw_scaled_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y,
                            float z, float w, float h, int flags);
// Pivot (cx, cy) of the bitmap at the projected (x, y), scaled by the projected size,
// rotated by angle radians.
void kwf_draw_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy,
                             float x, float y, float z, float angle, int flags);
// As kwf_draw_rotated_bitmap with extra scales per axis.
void kwf_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx,
                                    float cy, float x, float y, float z, float angle,
                                    float scale_x, float scale_y, int flags);
