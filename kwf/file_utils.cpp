// KWF file utilities: directory creation, file names inside a directory, byte
// checksums and embedded PNG images. Depends on Allegro 5 (paths, files; PNG through
// the image add-on that kwf_initialize starts)
// and kwf/kwf.h for the user data directory that holds the image scratch file.
#include "kwf/file_utils.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "kwf/handle.h"
#include "kwf/kwf.h"

namespace {

constexpr const char *IMAGE_SCRATCH_NAME = "kwsaver.png";
constexpr const char *IMAGE_EXTENSION = ".png";

// directory + file_name as an Allegro path; null when either is missing.
KWF_PATH_HANDLE compose_path(const char *directory, const char *file_name) {
  if (!directory || !file_name) return nullptr;
  KWF_PATH_HANDLE path(al_create_path_for_directory(directory));
  if (path) al_set_path_filename(path.get(), file_name);
  return path;
}

// Reads a whole disk file; empty with ok false when it cannot be read.
std::string read_disk_file(const char *file_name, bool &ok) {
  std::string bytes;
  ok = false;
  KWF_FILE_HANDLE file(al_fopen(file_name, "rb"));
  if (!file) return bytes;
  int64_t size = al_fsize(file.get());
  if (size < 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  ok = al_fread(file.get(), bytes.data(), bytes.size()) == bytes.size();
  return bytes;
}

}  // namespace

bool kwf_setup_directories(const char *path) {
  if (!path || !path[0]) return false;
  // Allegro creates the missing parents, outermost first.
  al_make_directory(path);
  return al_filename_exists(path);
}

char *kwf_get_filename(const char *directory, const char *file_name, char *buffer, int size) {
  KWF_PATH_HANDLE path = compose_path(directory, file_name);
  if (!path) return nullptr;
  const char *name = al_path_cstr(path.get(), ALLEGRO_NATIVE_PATH_SEP);
  size_t length = std::strlen(name);
  if (buffer && size > 0 && length < static_cast<size_t>(size)) std::memcpy(buffer, name, length + 1);
  return buffer;
}

ALLEGRO_FILE *kwf_open_file(const char *directory, const char *file_name, const char *mode) {
  KWF_PATH_HANDLE path = compose_path(directory, file_name);
  if (!path || !mode) return nullptr;
  return al_fopen(al_path_cstr(path.get(), ALLEGRO_NATIVE_PATH_SEP), mode);
}

int kwf_checksum_file(const char *file_name) {
  if (!file_name) return 0;
  KWF_FILE_HANDLE file(al_fopen(file_name, "rb"));
  if (!file) return 0;
  // Unsigned sum wraps like the signed 32-bit total is meant to, without overflow.
  uint32_t sum = 0;
  std::array<unsigned char, 4096> chunk;
  size_t got;
  while ((got = al_fread(file.get(), chunk.data(), chunk.size())) > 0) {
    for (size_t i = 0; i < got; i++) sum += chunk[i];
  }
  return static_cast<int32_t>(sum);
}

bool kwf_save_bitmap_f(ALLEGRO_FILE *file, ALLEGRO_BITMAP *bitmap) {
  if (!file || !bitmap || !kwf_data_path) return false;
  char scratch[KWF_MAX_TEXT] = "";
  if (!kwf_get_filename(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP), IMAGE_SCRATCH_NAME,
                        scratch, sizeof scratch) ||
      !scratch[0])
    return false;

  // The scratch file lives on disk whatever file interface the caller has selected.
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_NEW_FILE_INTERFACE);
  al_set_standard_file_interface();
  bool ok = false;
  std::string png;
  if (al_save_bitmap(scratch, bitmap)) {
    png = read_disk_file(scratch, ok);
    al_remove_filename(scratch);
  }
  al_restore_state(&state);
  if (!ok || png.size() > INT32_MAX) return false;

  if (!al_fwrite32le(file, static_cast<int32_t>(png.size()))) return false;
  return al_fwrite(file, png.data(), png.size()) == png.size();
}

ALLEGRO_BITMAP *kwf_load_bitmap_f(ALLEGRO_FILE *file) {
  if (!file) return nullptr;
  int32_t length = al_fread32le(file);
  if (al_feof(file) || length <= 0) return nullptr;
  // A slice bounds the decoder to exactly the stored bytes and, once closed, leaves the
  // file just past them; a length beyond the file's end simply fails to decode.
  ALLEGRO_FILE *slice = al_fopen_slice(file, static_cast<size_t>(length), "r");
  if (!slice) return nullptr;
  ALLEGRO_BITMAP *bitmap = al_load_bitmap_f(slice, IMAGE_EXTENSION);
  al_fclose(slice);
  return bitmap;
}
