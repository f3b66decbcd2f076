// Writes the fuzz targets' seed corpus: small MIDI files of the shapes the tests use
// (charts with hammer-on markers and chords, running status, RIFF wrapping, SMPTE
// division, tempo maps, meta and system events, truncation, many tracks), and one file
// of each framework collision and vector format, written by the framework's own savers.
// Usage: fuzz_seeds FOLDER
#include <allegro5/allegro.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kwf/collision.h"
#include "kwf/vector.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

// A collision object, a 3 × 2 collision map with data and slopes, a vector object and a
// two-character vector font. False when one could not be made or written.
bool write_framework_seeds(const std::string &folder) {
  // Allegro is started before any framework call; if it cannot start, no framework seed is
  // written.
  if (!al_init()) return false;
  KWF_COLLISION_OBJECT *object = kwf_create_collision_object(2, -4, 12, 20, 4, 4, 9);
  // The save runs only when the object was made, so ok stays false for a missing object, and the
  // object is destroyed on both paths.
  bool ok = object && kwf_save_collision_object(object, (folder + "/seed-object.kwfc").c_str());
  kwf_destroy_collision_object(object);

  KWF_COLLISION_TILEMAP *map = kwf_create_collision_tilemap(3, 2, 8, 8);
  if (map) {
    map->flags = KWF_COLLISION_TILEMAP_DATA | KWF_COLLISION_TILEMAP_SLOPES;
    // Two values, one of them negative, stored on the tile at (0, 1) with a count of 2.
    const int values[] = {5, -1};
    // Eight heights falling one step at a time from 7 to 0, a steady slope for the tile at (1, 1).
    const signed char heights[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    // Only this tile carries the slope flag; its neighbour is solid on two sides with no slope, so
    // the seed holds both kinds of tile.
    map->tile[1][1].flags = KWF_COLLISION_TILE_SOLID_TOP | KWF_COLLISION_TILE_SLOPE;
    map->tile[1][2].flags = KWF_COLLISION_TILE_SOLID_TOP | KWF_COLLISION_TILE_SOLID_LEFT;
    // Chained with &&, so the first failure skips the later steps and the map seed is written only
    // after its data and slope are set.
    ok = ok && kwf_set_collision_tile_data(map, 0, 1, values, 2) &&
         kwf_set_collision_tile_slope(map, 1, 1, heights) &&
         kwf_save_collision_tilemap(map, (folder + "/seed-map.kwfm").c_str());
  }
  kwf_destroy_collision_tilemap(map);

  KWF_VECTOR_OBJECT *shape = kwf_create_vector_object();
  KWF_VECTOR_FONT *font = kwf_create_vector_font();
  // The shape is saved as its own seed before the font takes it as the glyph for 'A', so both
  // files hold the same two segments.
  ok = ok && shape && font &&
       kwf_add_vector_segment(shape, 0, 0, 0, 10, 12, -3, al_map_rgba(1, 2, 3, 4), 1.5f) &&
       kwf_add_vector_segment(shape, 10, 12, -3, 0, 12, 5, al_map_rgb(255, 0, 0), 0) &&
       kwf_save_vector_object(shape, (folder + "/seed-shape.kwfv").c_str()) &&
       kwf_add_vector_character(font, 'A', shape, 14);
  // Clearing the pointer keeps the cleanup below from destroying a shape that now goes with the
  // font.
  if (ok) shape = nullptr;  // the font owns it now
  // The dot is made only when everything before it succeeded.
  KWF_VECTOR_OBJECT *dot = ok ? kwf_create_vector_object() : nullptr;
  // A one-segment glyph under 0xE9, a code beyond ASCII, so the font seed holds a high character
  // as well as 'A'.
  ok = ok && dot && kwf_add_vector_segment(dot, 0, 0, 0, 1, 1, 0, al_map_rgb(9, 9, 9), 2) &&
       kwf_add_vector_character(font, 0xE9, dot, 3);
  if (ok) dot = nullptr;
  ok = ok && kwf_save_vector_font(font, (folder + "/seed-font.kwff").c_str());
  // Cleanup runs on every path; only objects that were never handed to the font are still non-null
  // here.
  kwf_destroy_vector_object(dot);
  kwf_destroy_vector_object(shape);
  kwf_destroy_vector_font(font);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  // Exactly one argument, the folder; a usage error exits 2 and a failed write exits 1.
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
  // Eighteen one-note tracks whose pitches cycle through four octaves: t = 5 gives 60 + 12 × 1 =
  // 72, and t = 17 gives 72 again.
  for (int t = 0; t < 18; t++) tracks.push_back(midi_track(midi_chart_track({{60 + 12 * (t % 4), 0, 10}})));
  // Three meta events, then a system-exclusive message from 0xF0 to 0xF7 and a lone 0xF1 with no
  // data, each after a zero delta.
  std::string metas = midi_meta(0, 0, std::string("\x01\x02", 2)) +
                      midi_meta(0, 88, std::string("\x04\x02\x18\x08", 4)) +
                      midi_meta(0, 89, std::string("\xFD\x01", 2)) + midi_var_len(0) +
                      std::string("\xF0\x03\x41\x10\xF7", 5) + midi_var_len(0) + "\xF1" +
                      midi_end_of_track();
  // A format 0 file with division 96, kept for the RIFF seed to wrap.
  std::string bare = midi_file(0, 96, {midi_track(tempo + midi_note_on(96, 60) + midi_note_off(48, 60))});
  // Each name becomes "seed-NAME.mid"; the negative division of the smpte seed and the note-on cut
  // off after its key in the truncated seed are the shapes those names refer to.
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
  // Stops at the first file that cannot be written; any files already written stay in the folder.
  for (const auto &[name, bytes] : seeds) {
    if (!write_test_file(std::string(argv[1]) + "/seed-" + name + ".mid", bytes)) {
      std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  // The framework seeds come after all the MIDI seeds, so a failure here still leaves the MIDI
  // corpus complete.
  if (!write_framework_seeds(argv[1])) {
    std::fprintf(stderr, "fuzz_seeds: cannot write the framework seeds\n");
    return 1;
  }
  return 0;
}
