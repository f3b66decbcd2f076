// Test support: builds Standard MIDI File bytes for fixtures (events, track chunks,
// headers, RIFF wrapping) and writes song folders of a chart and a "song.ini".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A variable-length quantity.
std::string midi_var_len(uint32_t value);

// Events: the delta time in ticks, then the event's bytes (with its status byte).
std::string midi_note_on(uint32_t delta, int note, int velocity = 100, int channel = 0);
std::string midi_note_off(uint32_t delta, int note, int channel = 0);
std::string midi_tempo(uint32_t delta, uint32_t microseconds_per_quarter);
std::string midi_meta(uint32_t delta, int meta_type, const std::string &data);
std::string midi_track_name(uint32_t delta, const std::string &name);
std::string midi_end_of_track(uint32_t delta = 0);

// A "MTrk" chunk around `events`; `declared_size` < 0 declares the true length.
std::string midi_track(const std::string &events, long declared_size = -1);

// A whole file: "MThd" of six bytes with format, track count (default: the number of
// chunks given) and division, then the chunks as given.
std::string midi_file(int format, int division, const std::vector<std::string> &chunks,
                      int track_count = -1);

// `midi` wrapped in a RIFF "RMID" container, after the chunks in `before` (each an id
// and its bytes; odd sizes get their pad byte).
std::string midi_riff(const std::string &midi,
                      const std::vector<std::pair<std::string, std::string>> &before = {});

// One timed note of a chart: MIDI note number, start tick and length in ticks.
struct MIDI_FIXTURE_NOTE {
  int note;
  uint32_t tick;
  uint32_t length;
};

// A track's events from notes at absolute ticks (note-ons and note-offs in time order,
// note-offs first at equal ticks), with an optional track name and end of track.
std::string midi_chart_track(const std::vector<MIDI_FIXTURE_NOTE> &notes,
                             const std::string &name = "");

// Writes "notes.mid" and "song.ini" (with `ini` as its text) into `folder`, creating
// it; false on failure.
bool write_song_folder(const std::string &folder, const std::string &midi,
                       const std::string &ini = "[song]\nartist = Tester\nname = Fixture\n");
