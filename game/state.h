// The game-state machine: every logic tick and every frame goes to the screen that the
// instance's state names, and every change of screen is made here. A screen never sets
// the state or starts a game itself: it asks (svl_request_state, svl_request_game) and
// the machine performs the change once the asking screen's tick has returned, so no
// screen's menu is torn down under its own callback. What lies between two screens is
// done here too: a game's start, its end (scores stored, results shown), leaving the
// results for the song list and the A/V set-up for the title.
//
// Test events: with the environment variable STRUMVALE_TEST_EVENTS set to a non-empty
// value, the game prints on standard output, each line flushed at once:
//   "state: NAME" once a screen has run a tick and its first frame has been shown;
//     NAME is title, song-select, track-select, difficulty-select, game, results or
//     av-setup, and pause while the game's pause menu is open;
//   "menu: NAME" likewise for the title's menu (main, options, profiles, new-profile,
//     controllers, exit), after the title's state line when the title is entered;
//   "game end: score S, high score H, completion C%, accuracy A%, notes N/J, platinum P"
//     when a game (or a direct play) has ended, before its results are shown.
// Players never set it: the lines are how end-to-end tests wait for the game.
// Depends on the screens (title, song selection, game, results, A/V set-up), the
// profile scores and the score server.
#pragma once

struct SVL_INSTANCE;
struct SVL_PROFILE;
struct SVL_SONG_LIST_ENTRY;

constexpr int SVL_STATE_TITLE = 0;
constexpr int SVL_STATE_SONG_SELECT = 1;
constexpr int SVL_STATE_TRACK_SELECT = 2;
constexpr int SVL_STATE_DIFFICULTY_SELECT = 3;
constexpr int SVL_STATE_GAME = 4;
constexpr int SVL_STATE_RESULTS = 5;
constexpr int SVL_STATE_AV_SETUP = 6;

constexpr const char *SVL_TEST_EVENTS_VARIABLE = "STRUMVALE_TEST_EVENTS";

// A game to start: the song of a library entry or of a song folder, whose chart the
// caller has already loaded into the game record (`game.song`, from which it chose the
// track and difficulty), and who plays it how.
struct SVL_GAME_REQUEST {
  const SVL_SONG_LIST_ENTRY *entry;  // the song from the library, or null for `folder`
  const char *folder;                // a song folder (direct play) when `entry` is null
  int track;                         // chart track
  int difficulty;                    // 0 Easy .. 3 Expert
  SVL_PROFILE *profile;              // whose scores these are
  bool no_fail;                      // misses cost no life
  bool autoplay;                     // the bot plays
  int state;                         // SVL_STATE_GAME, or SVL_STATE_AV_SETUP for the delay set-up
  int return_state;                  // where the player is taken when the game cannot start
};

// A change asked for during a tick, performed when the tick's screen logic returns.
struct SVL_STATE_CHANGE {
  bool pending;
  bool start_game;           // start `game`; otherwise enter `state`
  int state;
  SVL_GAME_REQUEST game;
};

// One tick of the current screen's logic, then the change it asked for, if any; any
// other state value runs no screen.
void svl_state_logic(SVL_INSTANCE *instance);

// One frame of the current screen; any other state value draws nothing.
void svl_state_render(SVL_INSTANCE *instance);

// Asks for `state` once the current tick's screen logic returns; a later ask in the
// same tick replaces this one. Entering the song list prepares it (the pointer taken
// afresh, the typed keys dropped); entering the results ends the game (scores stored
// in the profile and exchanged with the score server); leaving the results ends the
// game record and rebuilds the title; leaving the A/V set-up rebuilds the title.
void svl_request_state(SVL_INSTANCE *instance, int state);

// Asks for the game of `request` (copied) to start once the current tick's screen logic
// returns, as svl_start_game does; replaces an earlier ask of the same tick.
void svl_request_game(SVL_INSTANCE *instance, const SVL_GAME_REQUEST *request);

// True while a change asked for this tick waits: the asking screen should read no more
// input this tick.
bool svl_is_state_change_pending(const SVL_INSTANCE *instance);

// Starts the game of `request` at once, in this order: close the screens behind it (the
// title and its preview, the song list's menu), fill the game record (the song's
// identifier, flags, the first player's profile, guitar, track and difficulty),
// initialise the game (svl_game_initialize), enter `request->state` with the touch table
// cleared and the pointer hidden. When the game record has no chart or cannot be
// initialised, undoes it in reverse (the game record and the chart released, the title
// rebuilt), prints "failed to initialize game", enters `request->return_state` and
// returns false. Used by direct play before the main loop, and by the state machine
// for a game asked for with svl_request_game.
bool svl_start_game(SVL_INSTANCE *instance, const SVL_GAME_REQUEST *request);
