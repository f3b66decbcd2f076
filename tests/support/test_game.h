// Test support: a game record wired to a chart built in memory (one track and
// difficulty) and beat markers, judged on down bits the test feeds, for gameplay tests
// and benchmarks that need no song folder, input, display or audio.
#pragma once
#include <memory>
#include <vector>

#include "game/song.h"
#include "game/state_game.h"
#include "game/state_game_player.h"

struct TEST_NOTE {
  int fret;
  int start;
  int length = 0;
  bool hopo = false;
};

// Fret masks for TEST_GAME::step: bit f holds fret f.
constexpr int GREEN = 1, RED = 2, YELLOW = 4, BLUE = 8, ORANGE = 16;

struct TEST_GAME {
  SVL_SONG song{};
  std::vector<SVL_SONG_NOTE> notes;
  std::vector<SVL_SONG_NOTE *> note_pointers;
  std::vector<SVL_SONG_BEAT> beats;
  std::vector<SVL_SONG_BEAT *> beat_pointers;
  std::unique_ptr<SVL_GAME> game;

  // The chart goes to track 0, difficulty 3; beat markers every 30 ticks from -240.
  // The clock is set to `position` with an A/V delay of 15 ticks and speed 16, and the
  // player is initialised with no best score. No song audio: the instrument's gain is
  // left alone unless a test sets `game->song_audio`.
  explicit TEST_GAME(const std::vector<TEST_NOTE> &chart, int position = -240);
  TEST_GAME(const TEST_GAME &) = delete;
  TEST_GAME &operator=(const TEST_GAME &) = delete;

  SVL_PLAYER &player() { return game->player[0]; }
  SVL_SONG_TRACK *track() { return &song.track[0][3]; }
  int now() const { return game->position - game->av_delay; }
  // Moves the clock so that the next tick judges at now = `tick`.
  void set_now(int tick) { game->position = tick + game->av_delay; }

  // One tick: holds exactly the frets of `frets`, strums when asked (down and up in
  // turn, so consecutive strums all count), judges as the game screen does
  // (svl_game_judge), advances the clock, and returns the rules' report.
  SVL_PLAYER_REPORT step(int frets, bool strum = false);
  // Runs ticks with the frets given and no strum until the next tick judges at `tick`.
  void idle_until(int tick, int frets = 0);
};
