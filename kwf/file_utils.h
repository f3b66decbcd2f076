// KWF file utilities: directory creation, file names inside a directory, byte
// checksums and PNG images embedded in the framework's own file formats.
// Depends on Allegro 5 (file and path routines, image add-on for PNG).
#pragma once

#include <allegro5/allegro.h>

// Makes sure directory path exists, creating missing parents first. False when it
// still does not exist afterwards.
bool kwf_setup_directories(const char *path);

// Composes directory + file_name into buffer when the result is shorter than size;
// otherwise leaves buffer as it was. Returns buffer, or null when the directory path
// cannot be copied.
char *kwf_get_filename(const char *directory, const char *file_name, char *buffer, int size);

// Opens directory + file_name with an Allegro mode string; null on failure. Close with
// al_fclose.
ALLEGRO_FILE *kwf_open_file(const char *directory, const char *file_name, const char *mode);

// Sum of every byte of the file (0..255 each), as a signed 32-bit int; 0 when the file
// cannot be opened.
int kwf_checksum_file(const char *file_name);

// Writes one embedded image (32-bit little-endian length, then a PNG file) at the
// file's position. False when the image could not be encoded; nothing is written then.
bool kwf_save_bitmap_f(ALLEGRO_FILE *file, ALLEGRO_BITMAP *bitmap);

// Reads one embedded image; null for a length of 0 or below, a short file or bad PNG
// data. The caller destroys the bitmap.
ALLEGRO_BITMAP *kwf_load_bitmap_f(ALLEGRO_FILE *file);
