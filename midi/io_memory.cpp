// A file layer in memory for the MIDI toolkit: named byte buffers in a fixed table,
// opened, read and written through the MFK_IO_DRIVER operations.
// Depends on midi/io only.
#include "midi/io_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A table slot; only slots with `used` set are found by name, so a cleared slot's leftovers never
// match.
struct MEMORY_FILE {
  bool used;
  std::string name;
  std::vector<unsigned char> bytes;
};

// An open handle: which file, and where the next read or write happens.
struct MEMORY_HANDLE {
  // Index into memory_files; several handles may share one file's bytes, each keeping its own
  // position.
  int file;
  size_t position;
};

// A namespace-scope table, so every slot starts unused with an empty name and no bytes.
std::array<MEMORY_FILE, MFK_IO_MEMORY_MAX_FILES> memory_files;

// Linear search for the first used slot with this name; -1 when none matches.
int find_file(const char *name) {
  for (int i = 0; i < MFK_IO_MEMORY_MAX_FILES; i++)
    if (memory_files[i].used && memory_files[i].name == name) return i;
  return -1;
}

// The named file, or a fresh empty slot for it; -1 when the table is full.
int find_or_make_file(const char *name) {
  int found = find_file(name);
  if (found >= 0) return found;
  for (int i = 0; i < MFK_IO_MEMORY_MAX_FILES; i++) {
    if (!memory_files[i].used) {
      memory_files[i].used = true;
      memory_files[i].name = name;
      memory_files[i].bytes.clear();
      return i;
    }
  }
  return -1;
}

void *memory_fopen(const char *path, const char *mode) {
  if (!path || !mode) return nullptr;
  bool write = std::strchr(mode, 'w') != nullptr;
  bool append = std::strchr(mode, 'a') != nullptr;
  int file;
  // Naming a fresh slot copies the string, which can throw bad_alloc.
  try {
    file = (write || append) ? find_or_make_file(path) : find_file(path);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (file < 0) return nullptr;
  if (write) memory_files[file].bytes.clear();
  // If the handle cannot be allocated, null is returned, but a slot just made or emptied for 'w'
  // or 'a' stays that way.
  auto *handle = new (std::nothrow) MEMORY_HANDLE{file, 0};
  if (handle && append) handle->position = memory_files[file].bytes.size();
  return handle;
}

int memory_fclose(void *handle) {
  if (!handle) return 0;
  delete static_cast<MEMORY_HANDLE *>(handle);
  return 1;
}

int memory_fread(void *handle, void *buffer, int size) {
  auto *open = static_cast<MEMORY_HANDLE *>(handle);
  if (!open || size <= 0) return 0;
  const std::vector<unsigned char> &bytes = memory_files[open->file].bytes;
  if (open->position >= bytes.size()) return 0;
  // Example: 10 bytes stored, position 8, size 4 gives count 2 and leaves the position at 10.
  size_t count = std::min(static_cast<size_t>(size), bytes.size() - open->position);
  std::memcpy(buffer, bytes.data() + open->position, count);
  open->position += count;
  return static_cast<int>(count);
}

int memory_fwrite(void *handle, const void *buffer, int size) {
  auto *open = static_cast<MEMORY_HANDLE *>(handle);
  if (!open || size <= 0) return 0;
  std::vector<unsigned char> &bytes = memory_files[open->file].bytes;
  const auto *from = static_cast<const unsigned char *>(buffer);
  try {
    // Growing the vector zero-fills any gap. Example: position 6 in a file emptied meanwhile
    // through another handle's "w" open, size 4 resizes it to 10 with bytes 0 to 5 zero.
    if (bytes.size() < open->position + size) bytes.resize(open->position + size);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  std::memcpy(bytes.data() + open->position, from, static_cast<size_t>(size));
  open->position += static_cast<size_t>(size);
  return size;
}

// Initialised in the field order of MFK_IO_DRIVER: fopen, fclose, fread, fwrite.
MFK_IO_DRIVER memory_driver = {memory_fopen, memory_fclose, memory_fread, memory_fwrite};

}  // namespace

MFK_IO_DRIVER *mfk_io_get_memory_driver() { return &memory_driver; }

int mfk_io_set_memory_driver() { return mfk_set_io_driver(&memory_driver); }

int mfk_io_memory_set_file(const char *name, const void *data, size_t size) {
  // Null data is accepted only with size 0, which stores an empty file under the name.
  if (!name || (!data && size > 0)) return 0;
  try {
    int file = find_or_make_file(name);
    if (file < 0) return 0;
    const auto *from = static_cast<const unsigned char *>(data);
    memory_files[file].bytes.assign(from, from + size);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return 1;
}

const unsigned char *mfk_io_memory_get_file(const char *name, size_t *size) {
  int file = name ? find_file(name) : -1;
  if (file < 0) return nullptr;
  static const unsigned char no_bytes[1] = {0};
  if (size) *size = memory_files[file].bytes.size();
  // An empty file still exists: never answer it with null.
  return memory_files[file].bytes.empty() ? no_bytes : memory_files[file].bytes.data();
}

// Swapping with an empty vector releases each buffer's capacity, which clear alone would keep.
void mfk_io_memory_clear() {
  for (MEMORY_FILE &file : memory_files) {
    file.used = false;
    file.name.clear();
    std::vector<unsigned char>().swap(file.bytes);
  }
}
