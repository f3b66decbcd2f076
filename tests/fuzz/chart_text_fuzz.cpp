// Fuzz target: any bytes as a song folder's "notes.chart" (handed over through the MIDI
// toolkit's memory driver; "song.ini" is a real file in a folder of its own), loaded as
// a chart. What loads must hold together: frets on the five lanes or open, phrases and
// solos whose notes lie in their lists, no more sections than the limit.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/song.h"
#include "kwf/handle.h"
#include "midi/io_memory.h"
#include "tests/support/temp_home.h"

namespace {

struct SONG_FOLDER {
  TEMP_FOLDER folder;
  std::string chart = folder.path + "/notes.chart";
  KWF_PATH_HANDLE ini{al_create_path((folder.path + "/song.ini").c_str())};
};

SONG_FOLDER *set_up() {
  if (!al_init() || !mfk_io_set_memory_driver()) return nullptr;
  static SONG_FOLDER song;
  if (!song.ini || !write_test_file(song.folder.path + "/song.ini", "[song]\nname = fuzz\ndelay = -125\n"))
    return nullptr;
  return &song;
}

bool phrases_hold(const SVL_SONG_PHRASE *phrases, int count, int notes) {
  for (int p = 0; p < count; p++) {
    const SVL_SONG_PHRASE &phrase = phrases[p];
    if (phrase.note_count < 0 || phrase.note_count > notes || phrase.first_note >= notes ||
        (phrase.first_note < 0) != (phrase.note_count == 0))
      return false;
  }
  return true;
}

bool holds_together(const SVL_SONG *song) {
  if (song->section_count > SVL_SONG_MAX_SECTIONS) return false;
  for (const auto &row : song->track) {
    for (const SVL_SONG_TRACK &list : row) {
      for (int n = 0; n < list.note_count; n++)
        if (list.notes[n]->fret < 0 || list.notes[n]->fret > SVL_SONG_OPEN_FRET) return false;
      if (!phrases_hold(list.star_power, list.star_power_count, list.note_count) ||
          !phrases_hold(list.solo, list.solo_count, list.note_count))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SONG_FOLDER *folder = set_up();
  if (!folder || !mfk_io_memory_set_file(folder->chart.c_str(), data, size)) return 0;
  KWF_HANDLE<SVL_SONG, svl_destroy_song> song(svl_load_song(folder->ini.get()));
  if (!song) return 0;
  if (!holds_together(song.get())) __builtin_trap();
  svl_song_mark_beats(song.get(), 240.0);
  return 0;
}
