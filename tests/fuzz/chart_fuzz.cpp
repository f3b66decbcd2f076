// Fuzz target: any bytes as a song folder's "notes.mid" (through the memory driver;
// "song.ini" is a real file written once), loaded as a chart with its beat markers.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/song.h"
#include "midi/io_memory.h"

namespace {

std::string song_folder;

void remove_song_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(song_folder, ignored);
}

// A temporary song folder holding only "song.ini" (removed at exit), and the path of
// that file.
ALLEGRO_PATH *make_song_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "chart-fuzz.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return nullptr;
  song_folder = pattern;
  std::atexit(remove_song_folder);
  std::ofstream(pattern + "/song.ini") << "[song]\nname = fuzz\ndelay = 125\n";
  return al_create_path((pattern + "/song.ini").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ALLEGRO_PATH *ini = al_init() && mfk_io_set_memory_driver() ? make_song_folder() : nullptr;
  static std::string notes;
  if (!ini) return 0;
  if (notes.empty()) {
    ALLEGRO_PATH *chart = al_clone_path(ini);
    al_set_path_filename(chart, "notes.mid");
    notes = al_path_cstr(chart, '/');
    al_destroy_path(chart);
  }
  if (!mfk_io_memory_set_file(notes.c_str(), data, size)) return 0;
  SVL_SONG *song = svl_load_song(ini);
  if (song) {
    svl_song_mark_beats(song, 240.0);
    for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++)
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++)
        svl_song_hide_prior_notes(song, t, d, song->track[t][d].note_count / 2);
    svl_destroy_song(song);
  }
  return 0;
}
