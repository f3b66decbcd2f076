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
