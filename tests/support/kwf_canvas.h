// Test support for drawing checks: Allegro brought up without a display, memory bitmaps
// to draw into and probe, a view to draw through, and a temporary folder removed
// afterwards.
#pragma once
#include <string>
#include <utility>

#include <allegro5/allegro.h>

#include "tests/support/temp_home.h"  // TEMP_FOLDER, which the canvas tests use with it

// Starts Allegro with the image and primitives add-ons (once per process); false on failure.
bool start_allegro_for_drawing();

// A memory bitmap cleared to transparent black, made the drawing target; the previous
// target, blender and transform come back with the destructor.
struct KWF_CANVAS {
  ALLEGRO_BITMAP *bitmap = nullptr;
  ALLEGRO_STATE state;
  KWF_CANVAS(int width, int height);
  ~KWF_CANVAS();
  KWF_CANVAS(const KWF_CANVAS &) = delete;
  KWF_CANVAS &operator=(const KWF_CANVAS &) = delete;
};

// The pixel as 0xRRGGBBAA.
unsigned pixel_rgba(ALLEGRO_BITMAP *bitmap, int x, int y);

// First and last column of a row holding anything but transparent black; -1, -1 when
// the row is empty.
std::pair<int, int> drawn_columns(ALLEGRO_BITMAP *bitmap, int row);

// A memory bitmap filled with one colour; the caller destroys it.
ALLEGRO_BITMAP *create_filled_bitmap(int width, int height, ALLEGRO_COLOR colour);

struct KWF_VIEW;

// A view of width x height virtual units drawn one to one, its vanishing point in the
// middle, made the framework's default view; the default and current views (and the
// virtual size) come back with the destructor. Select it once the target is set.
struct KWF_TEST_VIEW {
  KWF_VIEW *view = nullptr;
  KWF_VIEW *saved_default = nullptr, *saved_current = nullptr;
  int saved_width = 0, saved_height = 0;
  KWF_TEST_VIEW(int width, int height);
  ~KWF_TEST_VIEW();
  KWF_TEST_VIEW(const KWF_TEST_VIEW &) = delete;
  KWF_TEST_VIEW &operator=(const KWF_TEST_VIEW &) = delete;
};

