// Fuzz support: memory files for the input and for saved output.
#include "tests/fuzz/fuzz_memory_file.h"

#include <allegro5/allegro_memfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Room for anything a 64 KiB input can make a saver write (each float is at most 48 bytes).
constexpr size_t SAVE_CAPACITY = 8 << 20;

}  // namespace

ALLEGRO_FILE *open_fuzz_input(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> copy;  // the memory file reads it in place
  if (size == 0) return nullptr;
  copy.assign(data, data + size);
  return al_open_memfile(copy.data(), static_cast<int64_t>(size), "r");
}

bool save_to_memory(const std::function<bool(ALLEGRO_FILE *)> &save, std::string *bytes) {
  static std::vector<char> buffer(SAVE_CAPACITY);
  ALLEGRO_FILE *file = al_open_memfile(buffer.data(), static_cast<int64_t>(buffer.size()), "w");
  if (!file) return false;
  bool saved = save(file);
  int64_t size = al_ftell(file);
  al_fclose(file);
  if (!saved || size < 0) return false;
  bytes->assign(buffer.data(), static_cast<size_t>(size));
  return true;
}

void fuzz_fault(const char *what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}
