// File services: float and string encodings for the framework's file formats, file
// sizes and copies, folder walks and folder-tree removal.
// Depends on Allegro's file and file-system interfaces; kwf/windows for link detection.
#include "kwf/file.h"

#include <algorithm>
#include <cstdio>   // snprintf, remove (links are unlinked, not followed)
#include <cstdlib>  // strtod, malloc
#include <cstring>
#include <string>
#include <vector>

#include "kwf/handle.h"
#include "kwf/windows.h"

namespace {

constexpr int FLOAT_TEXT_SIZE = 256;       // the length byte allows at most 255 characters
constexpr size_t MAX_STRING_LENGTH = 65535;  // the 16-bit length field
constexpr size_t COPY_BLOCK = 65536;

void remove_file_entry(const char *name, bool is_folder, void *) {
  if (is_folder) return;
  // A link is removed itself; removing through it would delete what it points at.
  if (kwf_is_symbolic_link(name))
    std::remove(name);
  else
    al_remove_filename(name);
}

void collect_folder(const char *name, bool is_folder, void *data) {
  if (is_folder) static_cast<std::vector<std::string> *>(data)->push_back(name);
}

}  // namespace

bool kwf_fwrite_float(ALLEGRO_FILE *file, float value) {
  char text[FLOAT_TEXT_SIZE + 64];
  int length = snprintf(text, sizeof text, "%f", static_cast<double>(value));
  if (length < 0 || length >= FLOAT_TEXT_SIZE) return false;
  if (al_fputc(file, length) == EOF) return false;
  return al_fwrite(file, text, length) == static_cast<size_t>(length);
}

float kwf_fread_float(ALLEGRO_FILE *file) {
  int length = al_fgetc(file);
  if (length == EOF) return 0.0f;
  char text[FLOAT_TEXT_SIZE] = {};
  al_fread(file, text, length);  // at most 255 bytes: the buffer keeps a terminator
  return static_cast<float>(strtod(text, nullptr));
}

bool kwf_save_string_f(ALLEGRO_FILE *file, const char *text) {
  size_t length = text ? strlen(text) : 0;
  if (length > MAX_STRING_LENGTH) return false;
  if (al_fwrite16le(file, static_cast<int16_t>(static_cast<uint16_t>(length))) != 2) return false;
  return al_fwrite(file, text, length) == length;
}

char *kwf_load_string_f(ALLEGRO_FILE *file) {
  int16_t raw = al_fread16le(file);
  if (al_feof(file) || al_ferror(file)) return nullptr;
  // The field holds up to 65535: read it unsigned so long texts come back whole.
  size_t length = static_cast<uint16_t>(raw);
  char *text = static_cast<char *>(calloc(length + 1, 1));
  if (!text) return nullptr;
  al_fread(file, text, length);
  return text;
}

uint64_t kwf_file_size(const char *path) {
  if (!path) return 0;
  KWF_FS_ENTRY_HANDLE entry(al_create_fs_entry(path));
  if (!entry || !al_fs_entry_exists(entry.get())) return 0;
  off_t size = al_get_fs_entry_size(entry.get());
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool kwf_copy_file(const char *source, const char *destination) {
  if (!source || !destination) return false;
  KWF_FILE_HANDLE in(al_fopen(source, "rb"));
  if (!in) return false;
  KWF_FILE_HANDLE out(al_fopen(destination, "wb"));
  if (!out) return false;
  std::vector<char> block(COPY_BLOCK);
  size_t got;
  while ((got = al_fread(in.get(), block.data(), block.size())) > 0)
    if (al_fwrite(out.get(), block.data(), got) != got) return false;
  if (al_ferror(in.get())) return false;
  return al_fclose(out.release());
}

bool kwf_scan_files(const char *path, KWF_SCAN_PROC callback, bool nested, void *data) {
  if (!path || !callback) return false;
  std::string folder = path;
  if (!folder.empty() && folder.back() == '/') {
    // "./" and "../" name the folder itself or its parent: never walk those.
    if (nested && folder.size() >= 2 && folder[folder.size() - 2] == '.') return true;
    folder.pop_back();
  }
  if (folder.empty()) return false;
  KWF_FS_ENTRY_HANDLE dir(al_create_fs_entry(folder.c_str()));
  if (!dir || !al_open_directory(dir.get())) return false;
  while (KWF_FS_ENTRY_HANDLE entry{al_read_directory(dir.get())}) {
    const char *name = al_get_fs_entry_name(entry.get());
    bool is_folder = (al_get_fs_entry_mode(entry.get()) & ALLEGRO_FILEMODE_ISDIR) &&
                     !kwf_is_symbolic_link(name);
    callback(name, is_folder, data);
    if (is_folder) kwf_scan_files(name, callback, true, data);
  }
  al_close_directory(dir.get());
  return true;
}

bool kwf_remove_directory(const char *path) {
  if (!path || !*path) return false;
  // A link to a folder goes alone; what it points at is not ours to delete.
  if (kwf_is_symbolic_link(path)) return std::remove(path) == 0;
  if (!kwf_scan_files(path, remove_file_entry, false, nullptr)) return false;
  std::vector<std::string> folders;
  kwf_scan_files(path, collect_folder, false, &folders);
  // Longest names first: a folder always goes before the folder that holds it.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  for (const std::string &folder : folders) al_remove_filename(folder.c_str());
  al_remove_filename(path);
  return !al_filename_exists(path);
}
