// Test support: an in-memory chart and game record for gameplay tests and benchmarks.
#include "tests/support/test_game.h"

#include "game/controller.h"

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
    // Every note starts visible and unplayed, with played_to at its own start.
    note.played_to = note.start;
  }
  for (SVL_SONG_NOTE &note : notes) note_pointers.push_back(&note);
  // The last chart entry's end, not the largest; a last note at 960 lasting 120 gives beats from
  // -240 to 1320, 53 markers 30 ticks apart.
  int last_start = chart.empty() ? 0 : chart.back().start + chart.back().length;
  for (int tick = -240; tick <= last_start + 240; tick += 30) beats.push_back(SVL_SONG_BEAT{tick});
  for (SVL_SONG_BEAT &beat : beats) beat_pointers.push_back(&beat);

  SVL_SONG_TRACK &track = song.track[0][3];
  track.notes = note_pointers.data();
  track.note_count = static_cast<int>(note_pointers.size());
  track.stream = 1;
  song.beat = beat_pointers.data();
  song.beat_count = static_cast<int>(beat_pointers.size());

  *game = SVL_GAME{};
  game->song = &song;
  game->song_id = "test song";
  game->av_delay = 15;
  game->speed = 16.0;
  game->position = position;
  game->rewind_position = position;
  SVL_PLAYER &slot = game->player[0];
  slot.track = 0;
  slot.difficulty = 3;
  svl_initialize_player(&slot, &track, 0);
}

SVL_PLAYER_REPORT TEST_GAME::step(int frets, bool strum) {
  // Only the low SVL_GUITAR_FRETS bits of frets are kept.
  unsigned down = static_cast<unsigned>(frets) & ((1u << SVL_GUITAR_FRETS) - 1);
  if (strum)
    down |= 1u << (game->input.held & 1u << SVL_GUITAR_STRUM_DOWN ? SVL_GUITAR_STRUM_UP : SVL_GUITAR_STRUM_DOWN);
  SVL_PLAYER_REPORT report = svl_game_judge(game.get(), down);
  // The clock advances after judging, so now() moves by one tick per step.
  game->position++;
  return report;
}

void TEST_GAME::idle_until(int tick, int frets) {
  while (now() < tick) step(frets);
}
