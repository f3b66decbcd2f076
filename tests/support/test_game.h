// Test support: a game record wired to a chart built in memory (one track and
// difficulty), beat markers and a nine-binding guitar whose states the test feeds,
// for gameplay tests and benchmarks that need no song folder, display or audio.
#pragma once
#include <memory>
#include <vector>

#include "game/controller.h"
#include "game/song.h"
#include "game/state_game.h"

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
  KWF_CONTROLLER *guitar = nullptr;
  SVL_CONTROLLER_HOLDER holder{};
  std::unique_ptr<SVL_GAME> game;

  // The chart goes to track 0, difficulty 3; beat markers every 30 ticks from -240.
  // The clock is set to `position` with an A/V delay of 15 ticks and speed 16, the
  // guitar is fed by the test (it is in a mode that only updates), and the player is
  // initialised.
  explicit TEST_GAME(const std::vector<TEST_NOTE> &chart, int position = -240);
  ~TEST_GAME();
  TEST_GAME(const TEST_GAME &) = delete;
  TEST_GAME &operator=(const TEST_GAME &) = delete;

  SVL_PLAYER &player() { return game->player[0]; }
  int now() const { return game->position - game->av_delay; }
  // Moves the clock so that the next tick judges at now = `tick`.
  void set_now(int tick) { game->position = tick + game->av_delay; }

  // One tick: holds exactly the frets of `frets`, strums when asked (down and up in
  // turn, so consecutive strums all count), runs the judgement, advances the clock.
  void step(int frets, bool strum = false);
  // Runs ticks with the frets given and no strum until the next tick judges at `tick`.
  void idle_until(int tick, int frets = 0);
};
