// Fuzz support: the input bytes as an Allegro file in memory, and saving into memory, so
// the loaders and savers run through Allegro's file routines without touching the disk.
#pragma once
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A read-only memory file over a copy of the bytes; null for no bytes. Close with al_fclose
// before the next call.
ALLEGRO_FILE *open_fuzz_input(const uint8_t *data, size_t size);

// The bytes `save` writes into a memory file; false when it reports a failure.
bool save_to_memory(const std::function<bool(ALLEGRO_FILE *)> &save, std::string *bytes);

// Ends the run as a crash, with a line saying why, so libFuzzer keeps the input.
[[noreturn]] void fuzz_fault(const char *what);

// What was loaded must save, load again and save the same bytes.
template <typename T, typename Save>
void check_round_trip(const T *loaded, Save save, T *(*load)(ALLEGRO_FILE *), void (*destroy)(T *)) {
  auto saved = [&](const T *what) {
    std::string bytes;
    if (!save_to_memory([&](ALLEGRO_FILE *file) { return static_cast<bool>(save(what, file)); }, &bytes))
      fuzz_fault("something loaded did not save");
    return bytes;
  };
  std::string first = saved(loaded);
  ALLEGRO_FILE *file = open_fuzz_input(reinterpret_cast<const uint8_t *>(first.data()), first.size());
  T *again = file ? load(file) : nullptr;
  if (file) al_fclose(file);
  if (!again) fuzz_fault("something saved did not load");
  bool same = saved(again) == first;
  destroy(again);
  if (!same) fuzz_fault("two saves of the same thing differ");
}
