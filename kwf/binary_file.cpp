// The framework's binary file headers: name, zero bytes, version byte.
// Depends on Allegro's file routines.
#include "kwf/binary_file.h"

#include <cstring>

namespace {

// The header as it is written: the name, then zeros (the version byte is set apart).
void expected_header(const KWF_FILE_FORMAT &format, char *bytes) {
  std::memset(bytes, 0, KWF_MAX_FILE_HEADER);
  std::memcpy(bytes, format.name, std::strlen(format.name));
}

}  // namespace

int kwf_read_file_header_bytes(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format, char *bytes,
                               bool *whole) {
  std::memset(bytes, 0, format.header_size);
  size_t size = static_cast<size_t>(format.header_size);
  *whole = file && al_fread(file, bytes, size) == size;
  char expected[KWF_MAX_FILE_HEADER];
  expected_header(format, expected);
  if (std::memcmp(bytes, expected, format.checked_bytes) != 0) return KWF_NOT_THIS_FORMAT;
  return static_cast<unsigned char>(bytes[format.header_size - 1]);
}

int kwf_read_file_header(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format) {
  char bytes[KWF_MAX_FILE_HEADER];
  bool whole = false;
  int version = kwf_read_file_header_bytes(file, format, bytes, &whole);
  return whole ? version : KWF_NOT_THIS_FORMAT;
}

bool kwf_write_file_header(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format, int version) {
  char bytes[KWF_MAX_FILE_HEADER];
  expected_header(format, bytes);
  bytes[format.header_size - 1] = static_cast<char>(version);
  size_t size = static_cast<size_t>(format.header_size);
  return al_fwrite(file, bytes, size) == size;
}

bool kwf_file_failed(ALLEGRO_FILE *file) { return al_feof(file) || al_ferror(file); }
