// Test support: image files for loader tests, made in memory: PNG bytes of any bitmap,
// and a PNG whose header claims a size it does not hold (for the 0 x 0 case).
#pragma once
#include <string>

#include <allegro5/allegro.h>

// The bytes of bitmap saved as a PNG file; empty on failure.
std::string png_bytes(ALLEGRO_BITMAP *bitmap);

// A one-pixel PNG whose header is rewritten to width x height (with a correct checksum),
// so that only the size is wrong.
std::string png_claiming_size(unsigned width, unsigned height);
