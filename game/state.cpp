// The game-state machine: a table of each state's screen, consulted every tick and
// every frame, and the transitions that lie between screens: the end of a game (scores
// stored, results shown), leaving the results for the song list, and leaving the A/V
// set-up for the title.
#include "game/state.h"

#include "game/controller.h"
#include "game/direct_play.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/scores.h"
#include "game/state_av_setup.h"
#include "game/state_game.h"
#include "game/state_game_results.h"
#include "game/state_song_list.h"
#include "game/state_title.h"
#include "kwf/kwf.h"
#include "net/leaderboard.h"

namespace {

// After the tick that ended a game: the profile keeps the scores, the player sees them.
void end_game(SVL_INSTANCE *instance) {
  svl_store_game_scores(&instance->game);
  svl_exchange_game_scores(&instance->game, &instance->leaderboard);
  svl_set_pointer_visible(true);
  instance->state = SVL_STATE_RESULTS;
  if (svl_is_direct_play()) svl_print_direct_play_results(instance);
}

void title_logic(SVL_INSTANCE *instance) { svl_title_logic(&instance->title, instance); }
void title_render(SVL_INSTANCE *instance) { svl_title_render(&instance->title); }

void game_logic(SVL_INSTANCE *instance) {
  svl_game_logic(&instance->game);
  if (instance->game.done) end_game(instance);
}

void game_render(SVL_INSTANCE *instance) { svl_game_render(&instance->game, instance); }

void results_logic(SVL_INSTANCE *instance) {
  svl_read_controller(&instance->controller_state);
  const KWF_CONTROLLER *guitar = instance->controller_state.controller;
  bool red_fret = guitar && guitar->state[SVL_GUITAR_RED_FRET].pressed;
  if (!kwf_key[ALLEGRO_KEY_ESCAPE] && !kwf_key[ALLEGRO_KEY_BACK] && !red_fret) return;
  kwnet_destroy_leaderboard(instance->leaderboard);
  instance->leaderboard = nullptr;
  svl_game_exit(&instance->game);
  svl_title_initialize(&instance->title, instance, instance->song_list);
  svl_state_song_list_initialize(instance);
  kwf_key[ALLEGRO_KEY_ESCAPE] = false;
  kwf_key[ALLEGRO_KEY_BACK] = false;
}

// The set-up ends its own game record when the player leaves it.
void av_setup_logic(SVL_INSTANCE *instance) {
  svl_state_av_setup_logic(instance);
  if (!instance->game.done) return;
  svl_title_initialize(&instance->title, instance, instance->song_list);
  svl_set_pointer_visible(true);
  instance->state = SVL_STATE_TITLE;
}

struct STATE_SCREEN {
  void (*logic)(SVL_INSTANCE *instance);
  void (*render)(SVL_INSTANCE *instance);
};

// Indexed by state: SVL_STATE_TITLE to SVL_STATE_AV_SETUP.
constexpr STATE_SCREEN state_screen[] = {
    {title_logic, title_render},  // SVL_STATE_TITLE
    {svl_state_song_list_song_select_logic, svl_state_song_list_song_select_render},
    {svl_state_song_list_track_select_logic, svl_state_song_list_track_select_render},
    {svl_state_song_list_difficulty_select_logic, svl_state_song_list_difficulty_select_render},
    {game_logic, game_render},                                   // SVL_STATE_GAME
    {results_logic, svl_game_results_render},                    // SVL_STATE_RESULTS
    {av_setup_logic, svl_state_av_setup_render},                 // SVL_STATE_AV_SETUP
};
constexpr int STATE_COUNT = static_cast<int>(sizeof(state_screen) / sizeof(state_screen[0]));
static_assert(STATE_COUNT == SVL_STATE_AV_SETUP + 1);

const STATE_SCREEN *screen_of(const SVL_INSTANCE *instance) {
  if (instance->state < 0 || instance->state >= STATE_COUNT) return nullptr;
  return &state_screen[instance->state];
}

}  // namespace

void svl_state_logic(SVL_INSTANCE *instance) {
  const STATE_SCREEN *screen = screen_of(instance);
  if (screen) screen->logic(instance);
}

void svl_state_render(SVL_INSTANCE *instance) {
  const STATE_SCREEN *screen = screen_of(instance);
  if (screen) screen->render(instance);
}
