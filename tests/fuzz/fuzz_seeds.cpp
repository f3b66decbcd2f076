// Writes the fuzz targets' seed corpus: small MIDI files of the shapes the tests use
// (charts with hammer-on markers and chords, running status, RIFF wrapping, SMPTE
// division, tempo maps, meta and system events, truncation, many tracks).
// Usage: fuzz_seeds FOLDER
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  std::string tempo = midi_tempo(0, 500000);
  std::string chart = midi_chart_track({{60, 0, 10}, {62, 0, 10}, {61, 100, 10}, {65, 100, 10},
                                        {62, 200, 10}, {66, 200, 10}, {63, 360, 240}, {67, 400, 10},
                                        {96, 0, 480}, {98, 120, 60}, {84, 960, 30}},
                                       "PART GUITAR");
  std::vector<std::string> tracks;
  for (int t = 0; t < 18; t++) tracks.push_back(midi_track(midi_chart_track({{60 + 12 * (t % 4), 0, 10}})));
  std::string metas = midi_meta(0, 0, std::string("\x01\x02", 2)) +
                      midi_meta(0, 88, std::string("\x04\x02\x18\x08", 4)) +
                      midi_meta(0, 89, std::string("\xFD\x01", 2)) + midi_var_len(0) +
                      std::string("\xF0\x03\x41\x10\xF7", 5) + midi_var_len(0) + "\xF1" +
                      midi_end_of_track();
  std::string bare = midi_file(0, 96, {midi_track(tempo + midi_note_on(96, 60) + midi_note_off(48, 60))});
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"chart", midi_file(1, 480, {midi_track(tempo + midi_end_of_track()), midi_track(chart)})},
      {"running-status", midi_file(0, 480, {midi_track(midi_note_on(0, 60, 100, 2) + midi_meta(0, 1, "t") +
                                                       midi_var_len(10) + "\x3E" + std::string(1, '\0') +
                                                       midi_end_of_track())})},
      {"riff", midi_riff(bare, {{"LIST", "odd"}})},
      {"smpte", midi_file(0, -480, {midi_track(midi_note_on(480, 60) + midi_note_off(10, 60))})},
      {"tempo-map", midi_file(1, 480, {midi_track(tempo + tempo + midi_tempo(960, 1000000)),
                                       midi_track(midi_tempo(480, 250000) + midi_chart_track({{72, 0, 960}}))})},
      {"metas", midi_file(0, 480, {midi_track(metas)})},
      {"truncated", midi_file(1, 480, {midi_track(tempo + midi_var_len(5) + "\x90\x3C"),
                                       midi_track(midi_chart_track({{60, 0, 10}}))})},
      {"many-tracks", midi_file(1, 480, tracks)},
      {"velocity-zero-off", midi_file(0, 480, {midi_track(midi_note_on(0, 72) + midi_note_on(240, 72, 0, 9))})},
  };
  for (const auto &[name, bytes] : seeds) {
    if (!write_test_file(std::string(argv[1]) + "/seed-" + name + ".mid", bytes)) {
      std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
