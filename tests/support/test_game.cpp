// Test support: an in-memory chart and game record for gameplay tests and benchmarks.
#include "tests/support/test_game.h"

#include "game/autoplay.h"
#include "game/state_game_player.h"
#include "kwf/controller.h"

TEST_GAME::TEST_GAME(const std::vector<TEST_NOTE> &chart, int position)
    : notes(chart.size()), game(std::make_unique<SVL_GAME>()) {
  for (size_t i = 0; i < chart.size(); i++) {
    SVL_SONG_NOTE &note = notes[i];
    note.fret = chart[i].fret;
    note.start = chart[i].start;
    note.length = chart[i].length;
    note.hopo = chart[i].hopo;
    note.visible = 1;
    note.unplayed = 1;
    note.played_to = note.start;
  }
  for (SVL_SONG_NOTE &note : notes) note_pointers.push_back(&note);
  int last_start = chart.empty() ? 0 : chart.back().start + chart.back().length;
  for (int tick = -240; tick <= last_start + 240; tick += 30) beats.push_back(SVL_SONG_BEAT{tick});
  for (SVL_SONG_BEAT &beat : beats) beat_pointers.push_back(&beat);

  SVL_SONG_TRACK &track = song.track[0][3];
  track.notes = note_pointers.data();
  track.note_count = static_cast<int>(note_pointers.size());
  track.stream = 1;
  song.beat = beat_pointers.data();
  song.beat_count = static_cast<int>(beat_pointers.size());

  guitar = kwf_create_controller(SVL_GUITAR_BINDINGS);
  holder.controller = guitar;
  holder.input_mode = SVL_INPUT_MODE_FED;

  *game = SVL_GAME{};
  game->song = &song;
  game->song_id = "test song";
  game->av_delay = 15;
  game->speed = 16.0;
  game->position = position;
  game->rewind_position = position;
  SVL_PLAYER &slot = game->player[0];
  slot.controller = &holder;
  slot.track = 0;
  slot.difficulty = 3;
  svl_initialize_player(game.get());
}

TEST_GAME::~TEST_GAME() { kwf_destroy_controller(guitar); }

void TEST_GAME::step(int frets, bool strum) {
  if (guitar) {
    for (int binding = 0; binding < SVL_GUITAR_BINDINGS; binding++) guitar->state[binding].down = false;
    for (int fret = 0; fret < SVL_GUITAR_FRETS; fret++) guitar->state[fret].down = (frets >> fret) & 1;
    if (strum) {
      int binding = guitar->state[SVL_GUITAR_STRUM_DOWN].held ? SVL_GUITAR_STRUM_UP : SVL_GUITAR_STRUM_DOWN;
      guitar->state[binding].down = true;
    }
  }
  svl_player_logic(game.get());
  game->position++;
}

void TEST_GAME::idle_until(int tick, int frets) {
  while (now() < tick) step(frets);
}
