// Fuzz target: any bytes as a MIDI file, read through the memory driver, then the
// operations that walk a loaded file (seconds to ticks, adding and deleting events).
#include <cstddef>
#include <cstdint>

#include "midi/io_memory.h"
#include "midi/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool installed = mfk_io_set_memory_driver() == 1;
  if (!installed || !mfk_io_memory_set_file("fuzz.mid", data, size)) return 0;
  MFK_MIDI *midi = mfk_load_midi("fuzz.mid");
  if (midi) {
    mfk_sec_to_tick(midi, 0.75f);
    unsigned char sysex[2] = {0x7E, 0xF7};
    mfk_add_midi_event_sec(midi, 0, 0.25f, 240, 0, 0, sysex, sizeof sysex);
    mfk_delete_midi_event(midi, 0, 0);
    mfk_destroy_midi(midi);
  }
  return 0;
}
