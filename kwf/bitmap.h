// Bitmap services for sprites: a bilinear resize, and the "squeeze" that fits a bitmap
// into the largest texture the display accepts.
// Depends on Allegro bitmaps (locking, pixels) and the current display's options.
#pragma once
#include <allegro5/allegro.h>

// A new bitmap of width x height (current new-bitmap flags) filled by bilinear sampling
// of bitmap; a clone when the size is the same. Null when either bitmap has no pixels
// or the new one cannot be made ("failed to create return bitmap" on standard output).
// The caller destroys the result.
ALLEGRO_BITMAP *kwf_resize_bitmap(ALLEGRO_BITMAP *bitmap, int width, int height);

// A new bitmap no larger than the current display's largest texture in either
// direction: a clone when it fits, else a resized copy. The size before squeezing goes
// to the optional outputs. Without a current display nothing is squeezed (a clone).
// Writes the limit and clone sizes on standard output. Null on failure; the caller
// destroys the result.
ALLEGRO_BITMAP *kwf_squeeze_bitmap(ALLEGRO_BITMAP *bitmap, int *width, int *height);
