// Test support: PNG bytes made in memory.
#include "tests/support/image_fixture.h"

#include <cstdint>

#include "tests/support/kwf_canvas.h"
#include "tests/support/temp_home.h"

namespace {

// CRC-32 as PNG uses it, one bit at a time: 0u - (crc & 1) is all ones when the low bit is set, so
// the polynomial is XORed in only then.
uint32_t crc32_of(const std::string &bytes, size_t start, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = start; i < start + length; i++) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores integers big-endian: 0x01020304 is written as 01 02 03 04.
void put_big_endian(std::string &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

}  // namespace

std::string png_bytes(ALLEGRO_BITMAP *bitmap) {
  TEMP_FOLDER folder;
  std::string path = folder.path + "/image.png";
  // Allegro chooses the file format from the ".png" extension of the path.
  if (!bitmap || !al_save_bitmap(path.c_str(), bitmap)) return {};
  return read_test_file(path);
}

std::string png_claiming_size(unsigned width, unsigned height) {
  ALLEGRO_BITMAP *pixel = create_filled_bitmap(1, 1, al_map_rgb(255, 255, 255));
  std::string bytes = png_bytes(pixel);
  al_destroy_bitmap(pixel);
  // Signature (8), then the header chunk: length (4), "IHDR" (4), width, height, ...
  constexpr size_t IHDR_TYPE = 12, IHDR_DATA = 16, IHDR_LENGTH = 13;
  // The file must reach past the 13 header bytes and their 4-byte CRC, that is at least 33 bytes.
  if (bytes.size() < IHDR_DATA + IHDR_LENGTH + 4) return {};
  put_big_endian(bytes, IHDR_DATA, width);
  put_big_endian(bytes, IHDR_DATA + 4, height);
  // A chunk's CRC covers its type and data but not its length: 17 bytes from offset 12, stored at
  // offset 29, right after the data.
  put_big_endian(bytes, IHDR_DATA + IHDR_LENGTH, crc32_of(bytes, IHDR_TYPE, 4 + IHDR_LENGTH));
  return bytes;
}
