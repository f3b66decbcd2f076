// Test support: playable song folders built from a list of notes.
#include "tests/support/test_song.h"

#include <algorithm>
#include <cmath>

#include "game/song.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/temp_home.h"

namespace {

// Ticks per beat in the written chart.
constexpr int DIVISIONS = 480;
// 500000 microseconds a beat is 120 beats a minute.
constexpr uint32_t TEMPO_120 = 500000;  // microseconds a beat

// The smallest chart a library accepts: one track holding only its end.
const std::string EMPTY_CHART("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);

// Rounds to the nearest tick; 2.5 beats is 1200 ticks.
uint32_t ticks(double beats) { return static_cast<uint32_t>(std::lround(beats * DIVISIONS)); }

}  // namespace

std::vector<TEST_SONG_NOTE> test_song_notes_every_beat(int count) {
  std::vector<TEST_SONG_NOTE> notes;
  // Fret i modulo 5 at beat 2 + i; a count of 3 gives frets 0, 1 and 2 at beats 2, 3 and 4.
  for (int i = 0; i < count; i++) notes.push_back({i % 5, 2.0 + i});
  return notes;
}

bool write_test_song(const std::string &folder, const std::vector<TEST_SONG_NOTE> &notes, double seconds,
                     const std::string &ini_lines) {
  std::vector<MIDI_FIXTURE_NOTE> chart;
  // A note's MIDI number is the start of the Expert range plus its fret.
  int base = svl_song_difficulty_range_start[TEST_SONG_DIFFICULTY];
  // A note without sustain still lasts a sixteenth, as charts write them.
  for (const TEST_SONG_NOTE &note : notes)
    chart.push_back({base + note.fret, ticks(note.beat), std::max(ticks(note.length), uint32_t{DIVISIONS / 4})});
  // Track 0 holds only the tempo; track 1 holds the notes under the name "notes".
  std::string midi = midi_file(1, DIVISIONS,
                               {midi_track(midi_tempo(0, TEMPO_120) + midi_end_of_track()),
                                midi_track(midi_chart_track(chart, "notes"))});
  std::string ini = "[song]\nartist = Test Band\nname = Test Song\n" + ini_lines;
  if (!write_song_folder(folder, midi, ini)) return false;
  if (seconds <= 0.0) return true;
  for (const char *stem : {"song.ogg", "guitar.ogg"}) {
    // song.ogg gets a 220 Hz tone and guitar.ogg 330 Hz, told apart by the stem's first letter.
    std::string ogg = make_test_ogg(seconds, stem[0] == 's' ? 220.0 : 330.0);
    if (ogg.empty() || !write_test_file(folder + "/" + stem, ogg)) return false;
  }
  return true;
}

bool write_minimal_song(const std::string &folder, const std::string &artist,
                        const std::string &title) {
  // The chart is written only when song.ini was written.
  return write_test_file(folder + "/song.ini",
                         "[song]\nartist = " + artist + "\nname = " + title + "\ndelay = 0\n") &&
         write_test_file(folder + "/notes.mid", EMPTY_CHART);
}
