// Test support: animation file bytes.
#include "tests/support/animation_fixture.h"

#include <cstdio>

#include "tests/support/image_fixture.h"
#include "tests/support/kwf_canvas.h"

namespace {

// A framework float: a length byte and the "%f" text.
std::string float_field(float value) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return std::string(1, static_cast<char>(n)) + std::string(text, n);
}

}  // namespace

// Keeps only the low 16 bits, low byte first: 0x1234 gives the bytes 0x34 then 0x12.
std::string animation_le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Writes four bytes, low byte first, and drops anything above 32 bits; a negative value gives its
// two's-complement bytes, so -1 becomes FF FF FF FF.
std::string animation_le32(int64_t value) {
  std::string bytes;
  for (int i = 0; i < 4; i++) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string animation_header(int version) {
  // The explicit length of 11 is needed because the literal holds NUL bytes, which would otherwise
  // end the string early; the version byte then makes 12.
  return std::string("DEDAD\0\0\0\0\0\0", 11) + static_cast<char>(version);
}

std::string animation_frame(int bitmap, int ticks) {
  std::string bytes = animation_le16(bitmap);
  // Each float is written by float_field as a length byte and its "%f" text, so 1.5 becomes the
  // byte 8 followed by "1.500000".
  for (float value : {1.5f, -2.25f, 3.0f, 8.0f, 6.0f, 0.5f}) bytes += float_field(value);
  // The ticks come first, then a zero 32-bit word for the flags.
  return bytes + animation_le32(ticks) + animation_le32(0);
}

std::string animation_embedded(const std::string &png) {
  return animation_le32(static_cast<int64_t>(png.size())) + png;
}

ALLEGRO_BITMAP *animation_quad_bitmap() {
  // The white fill survives only at (1, 1); the three puts overwrite the other pixels.
  ALLEGRO_BITMAP *bitmap = create_filled_bitmap(2, 2, al_map_rgb(255, 255, 255));
  if (!bitmap) return nullptr;
  ALLEGRO_STATE state;
  // Saving and restoring the target leaves the caller's drawing target as it was.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
  al_set_target_bitmap(bitmap);
  al_put_pixel(0, 0, al_map_rgb(255, 0, 0));
  al_put_pixel(1, 0, al_map_rgb(0, 0, 255));
  al_put_pixel(0, 1, al_map_rgb(0, 255, 0));
  al_restore_state(&state);
  return bitmap;
}

std::string animation_quad_png() {
  ALLEGRO_BITMAP *bitmap = animation_quad_bitmap();
  std::string bytes = png_bytes(bitmap);
  al_destroy_bitmap(bitmap);
  return bytes;
}
