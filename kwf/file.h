// File services: the text encodings of floats and strings used by the framework's file
// formats, file sizes and copies, folder walks and folder-tree removal.
// Depends on Allegro's file and file-system interfaces and the platform module
// (kwf/windows) for symbolic links.
#pragma once
#include <allegro5/allegro.h>
#include <cstdint>

// Writes one byte n and the n characters of the value printed with "%f"; false when the
// file refused a byte.
bool kwf_fwrite_float(ALLEGRO_FILE *file, float value);
// Reads a float written by kwf_fwrite_float; 0 when the file ends before the length.
float kwf_fread_float(ALLEGRO_FILE *file);
// Writes a 16-bit little-endian length and the bytes of text (null counts as empty);
// false when something was not written or the text is longer than 65535 bytes.
bool kwf_save_string_f(ALLEGRO_FILE *file, const char *text);
// Reads a string written by kwf_save_string_f into new memory (free it with free());
// null when the file ended inside the length or memory ran out. A file that ends inside
// the text yields the bytes that were there.
char *kwf_load_string_f(ALLEGRO_FILE *file);
// Size in bytes from the file system; 0 when the path cannot be examined.
uint64_t kwf_file_size(const char *path);
// Copies source to destination; false when either cannot be opened or a write failed.
bool kwf_copy_file(const char *source, const char *destination);

// Called with each entry's path and whether it is a folder.
typedef void (*KWF_SCAN_PROC)(const char *name, bool is_folder, void *data);
// Walks the folder: each sub-folder is reported and then walked (nested true), each file
// reported. Symbolic links are reported as files and not followed. False when the folder
// cannot be read.
bool kwf_scan_files(const char *path, KWF_SCAN_PROC callback, bool nested, void *data);
// Deletes the folder tree (links inside are removed, never followed); true when the
// folder itself is gone.
bool kwf_remove_directory(const char *path);
