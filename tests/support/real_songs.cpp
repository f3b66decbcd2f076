// Test support: picking lists out of the packaged real songs.
#include "tests/support/real_songs.h"

#include <algorithm>
#include <filesystem>

#include <allegro5/allegro.h>

#include "game/song.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

// Keeps only a strictly greater density, so among equally dense lists the first one the walk meets
// wins.
DENSEST_LIST find_densest_list() {
  DENSEST_LIST best;
  std::error_code error;
  for (fs::recursive_directory_iterator it(real_songs_folder(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename() != "notes.mid") continue;
    ALLEGRO_PATH *path = al_create_path(it->path().string().c_str());
    SVL_SONG *song = svl_load_song(path);
    al_destroy_path(path);
    if (!song) continue;
    for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++) {
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++) {
        const SVL_SONG_TRACK &list = song->track[t][d];
        if (list.note_count <= 5) continue;
        // The span runs from the first stored note's start to the last one's. max(span, 1) avoids
        // dividing by zero when all the notes share a tick. For example, 12 notes over 2 *
        // SVL_TICKS_PER_SECOND ticks gives 6 notes a second.
        int span = list.notes[list.note_count - 1]->start - list.notes[0]->start;
        double density = list.note_count * static_cast<double>(SVL_TICKS_PER_SECOND) / std::max(span, 1);
        if (density > best.notes_per_second) best = {it->path().parent_path().string(), t, d, density};
      }
    }
    svl_destroy_song(song);
  }
  return best;
}
