// The fixed header that starts each of the framework's binary files (tilesets, tile maps,
// collision objects and maps, vector objects and fonts, animations): the format's name,
// zero bytes, and in the header's last byte the format version. One home for reading
// and writing it, and for the end-of-file test every loader makes.
// Depends on Allegro's file routines.
#pragma once

#include <allegro5/allegro.h>

constexpr int KWF_MAX_FILE_HEADER = 16;  // bytes of the longest header
constexpr int KWF_NOT_THIS_FORMAT = -1;  // what the header readers return for a stranger

// One file format's header.
struct KWF_FILE_FORMAT {
  const char *name;   // written first; zero bytes follow it up to the version byte
  int header_size;    // bytes of the whole header (at most KWF_MAX_FILE_HEADER)
  int checked_bytes;  // leading bytes a reader requires: the name and zeros after it
};

// The version byte (0 to 255) of the header at the file's position; KWF_NOT_THIS_FORMAT
// when the file ends inside the header or its checked bytes differ.
int kwf_read_file_header(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format);

// As kwf_read_file_header, but a header the file cuts short is judged as though zero
// bytes made it whole, and `bytes` (header_size bytes) receives what was read, zeros
// past the end of the file: for loaders that say what they found. *whole tells whether
// the file held the whole header.
int kwf_read_file_header_bytes(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format, char *bytes,
                               bool *whole);

// Writes the format's header with the given version byte; false when it was not written
// in full.
bool kwf_write_file_header(ALLEGRO_FILE *file, const KWF_FILE_FORMAT &format, int version);

// True once a read ran past the end of the file or failed: what was read last is not to
// be trusted.
bool kwf_file_failed(ALLEGRO_FILE *file);

// Creates (or empties) the file at path, lets write(file) fill it and closes it. True
// only when the file opened, write returned true and the close flushed it all; false
// for a null path.
template <typename WRITE>
bool kwf_save_binary_file(const char *path, WRITE write) {
  ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : nullptr;
  if (!file) return false;
  bool written = write(file);
  return al_fclose(file) && written;
}
