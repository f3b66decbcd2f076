// Test support: the bytes of animation files, built piece by piece so that tests and
// fuzz seeds can make well-formed, truncated and malformed files alike.
#pragma once
#include <cstdint>
#include <string>

#include <allegro5/allegro.h>

// Little-endian integers as the animation format stores them.
std::string animation_le16(int value);
std::string animation_le32(int64_t value);
// The 12-byte header with its version byte.
std::string animation_header(int version);
// One frame: bitmap index, the floats 1.5, -2.25, 3, 8, 6, 0.5 and the given ticks, no flags.
std::string animation_frame(int bitmap, int ticks);
// An embedded image: 32-bit length, then the PNG bytes.
std::string animation_embedded(const std::string &png);
// A 2 x 2 memory bitmap: red and blue on top, green and white below (the caller destroys
// it), and the same as PNG bytes (needs the image add-on).
ALLEGRO_BITMAP *animation_quad_bitmap();
std::string animation_quad_png();
