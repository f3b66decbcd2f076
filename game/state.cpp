// The game-state machine: a table of each state's screen, consulted every tick and
// every frame, the changes the screens ask for, performed after their tick, the start of
// a game for every caller, and the test events that tell a test what is on screen.
#include "game/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "game/controller.h"
#include "game/direct_play.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/scores.h"
#include "game/song_list.h"
#include "game/state_av_setup.h"
#include "game/state_game.h"
#include "game/state_game_results.h"
#include "game/state_song_list.h"
#include "game/state_title.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "net/leaderboard.h"

namespace {

// Names of the title's menu slots in the test events; slot 4 is never used.
constexpr const char *title_menu_name[] = {"main", "options", "profiles", "new-profile", nullptr,
                                           "controllers", "exit"};
static_assert(sizeof(title_menu_name) / sizeof(title_menu_name[0]) == SVL_MENU_EXIT + 1);

// What a frame shows, as the test events tell it apart.
struct SHOWN_SCREEN {
  int state;    // -1: nothing yet
  bool paused;  // the game's pause menu is open
  int menu;     // the title's current menu; -1 on the other screens
};

// Module state: the identifier of a song started from its folder, which the game record
// borrows while it plays; the screen the test events named last, and the one the last
// frame showed.
char folder_song_id[SVL_SONG_LIST_ID_SIZE];
SHOWN_SCREEN announced_screen = {-1, false, -1};
SHOWN_SCREEN drawn_screen = {-1, false, -1};

// --- Test events ---

bool operator==(const SHOWN_SCREEN &a, const SHOWN_SCREEN &b) {
  return a.state == b.state && a.paused == b.paused && a.menu == b.menu;
}

bool test_events_on() {
  static const bool on = [] {
    const char *value = std::getenv(SVL_TEST_EVENTS_VARIABLE);
    return value && value[0];
  }();
  return on;
}

__attribute__((format(printf, 1, 2))) void print_event(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::putchar('\n');
  std::fflush(stdout);
}

SHOWN_SCREEN shown_screen(const SVL_INSTANCE *instance) {
  const SVL_TITLE *title = &instance->title;
  int menu = -1;
  if (instance->state == SVL_STATE_TITLE && title->current_menu >= 0 && title->current_menu <= SVL_MENU_EXIT &&
      title_menu_name[title->current_menu])
    menu = title->current_menu;
  return {instance->state, instance->state == SVL_STATE_GAME && instance->game.paused, menu};
}

void print_game_end(const SVL_PLAYER *player) {
  if (!test_events_on()) return;
  print_event("game end: score %d, high score %d, completion %.2f%%, accuracy %.2f%%, notes %d/%d, platinum %d",
              player->score, player->high_score, player->completion, player->accuracy, player->notes_hit,
              player->notes_judged, player->platinum);
}

// --- What lies between the screens ---

// After the tick that ended a game: the profile keeps the scores, the player sees them.
void enter_results(SVL_INSTANCE *instance, int) {
  svl_store_game_scores(&instance->game);
  svl_exchange_game_scores(&instance->game, &instance->leaderboard);
  svl_set_pointer_visible(true);
  print_game_end(&instance->game.player[0]);
  if (svl_is_direct_play()) svl_print_direct_play_results(instance);
}

void leave_results(SVL_INSTANCE *instance) {
  kwnet_destroy_leaderboard(instance->leaderboard);
  instance->leaderboard = nullptr;
  svl_game_exit(&instance->game);
  svl_title_initialize(&instance->title, instance, instance->song_list);
}

// The set-up has ended its own game record by then.
void leave_av_setup(SVL_INSTANCE *instance) {
  svl_title_initialize(&instance->title, instance, instance->song_list);
  svl_set_pointer_visible(true);
}

void enter_difficulty_select(SVL_INSTANCE *instance, int) { svl_create_difficulty_menu(instance); }

// --- The screens ---

void title_logic(SVL_INSTANCE *instance) { svl_title_logic(&instance->title, instance); }
void title_render(SVL_INSTANCE *instance) { svl_title_render(&instance->title); }

void game_logic(SVL_INSTANCE *instance) {
  svl_game_logic(&instance->game);
  if (instance->game.done) svl_request_state(instance, SVL_STATE_RESULTS);
}

void game_render(SVL_INSTANCE *instance) { svl_game_render(&instance->game, instance); }

void results_logic(SVL_INSTANCE *instance) {
  svl_read_controller(&instance->controller_state);
  if (svl_take_back(&instance->controller_state, SVL_GUITAR_RED_FRET))
    svl_request_state(instance, SVL_STATE_SONG_SELECT);
}

// The set-up ends its own game record when the player leaves it.
void av_setup_logic(SVL_INSTANCE *instance) {
  svl_state_av_setup_logic(instance);
  if (instance->game.done) svl_request_state(instance, SVL_STATE_TITLE);
}

struct STATE_SCREEN {
  const char *name;  // in the test events
  void (*logic)(SVL_INSTANCE *instance);
  void (*render)(SVL_INSTANCE *instance);
  void (*enter)(SVL_INSTANCE *instance, int from);  // null: nothing to prepare
  void (*leave)(SVL_INSTANCE *instance);            // null: nothing to release
};

// Indexed by state: SVL_STATE_TITLE to SVL_STATE_AV_SETUP. The game and the set-up are
// entered through svl_start_game.
constexpr STATE_SCREEN state_screen[] = {
    {"title", title_logic, title_render, nullptr, nullptr},
    {"song-select", svl_state_song_list_song_select_logic, svl_state_song_list_song_select_render,
     svl_state_song_list_initialize, nullptr},
    {"track-select", svl_state_song_list_track_select_logic, svl_state_song_list_track_select_render, nullptr,
     nullptr},
    {"difficulty-select", svl_state_song_list_difficulty_select_logic, svl_state_song_list_difficulty_select_render,
     enter_difficulty_select, nullptr},
    {"game", game_logic, game_render, nullptr, nullptr},
    {"results", results_logic, svl_game_results_render, enter_results, leave_results},
    {"av-setup", av_setup_logic, svl_state_av_setup_render, nullptr, leave_av_setup},
};
constexpr int STATE_COUNT = static_cast<int>(sizeof(state_screen) / sizeof(state_screen[0]));
static_assert(STATE_COUNT == SVL_STATE_AV_SETUP + 1);

const STATE_SCREEN *screen_of(int state) {
  if (state < 0 || state >= STATE_COUNT) return nullptr;
  return &state_screen[state];
}

// Names what is on screen once a frame of it has been shown (the frame before this tick).
void announce_shown_screen(const SVL_INSTANCE *instance) {
  if (!test_events_on()) return;
  SHOWN_SCREEN now = shown_screen(instance);
  if (!(now == drawn_screen) || now == announced_screen) return;
  const STATE_SCREEN *screen = screen_of(now.state);
  bool new_state = now.state != announced_screen.state;
  if (screen && (new_state || now.paused != announced_screen.paused))
    print_event("state: %s", now.paused ? "pause" : screen->name);
  if (now.menu >= 0 && (new_state || now.menu != announced_screen.menu))
    print_event("menu: %s", title_menu_name[now.menu]);
  announced_screen = now;
}

void change_state(SVL_INSTANCE *instance, int state) {
  int from = instance->state;
  if (const STATE_SCREEN *left = screen_of(from); left && left->leave) left->leave(instance);
  instance->state = state;
  if (const STATE_SCREEN *entered = screen_of(state); entered && entered->enter) entered->enter(instance, from);
}

void perform_requested_change(SVL_INSTANCE *instance) {
  SVL_STATE_CHANGE change = instance->change;
  if (!change.pending) return;
  instance->change = SVL_STATE_CHANGE{};
  if (change.start_game)
    svl_start_game(instance, &change.game);
  else
    change_state(instance, change.state);
}

// The "song.ini" of the requested song, whose folder also holds its audio; null when
// memory runs out. Free with al_destroy_path.
ALLEGRO_PATH *requested_song_path(const SVL_GAME_REQUEST *request) {
  if (request->entry) return al_clone_path(request->entry->path);
  if (!request->folder) return nullptr;
  ALLEGRO_PATH *path = al_create_path_for_directory(request->folder);
  if (path) al_set_path_filename(path, "song.ini");
  return path;
}

// The profile section of the requested song's scores: the library's identifier, or one
// made from the folder's files (empty when they cannot be read: nothing is then stored).
const char *requested_song_id(const SVL_GAME_REQUEST *request, const ALLEGRO_PATH *ini_path, const SVL_SONG *song) {
  if (request->entry) return request->entry->id;
  uint32_t checksum = 0;
  if (!svl_song_list_identify_song(ini_path, song->ini, &checksum, folder_song_id, sizeof folder_song_id))
    folder_song_id[0] = '\0';
  return folder_song_id;
}

}  // namespace

void svl_state_logic(SVL_INSTANCE *instance) {
  announce_shown_screen(instance);
  if (const STATE_SCREEN *screen = screen_of(instance->state)) screen->logic(instance);
  perform_requested_change(instance);
}

void svl_state_render(SVL_INSTANCE *instance) {
  const STATE_SCREEN *screen = screen_of(instance->state);
  if (!screen) return;
  screen->render(instance);
  drawn_screen = shown_screen(instance);
}

void svl_request_state(SVL_INSTANCE *instance, int state) {
  instance->change = SVL_STATE_CHANGE{true, false, state, {}};
}

void svl_request_game(SVL_INSTANCE *instance, const SVL_GAME_REQUEST *request) {
  instance->change = SVL_STATE_CHANGE{true, true, request->state, *request};
}

bool svl_is_state_change_pending(const SVL_INSTANCE *instance) { return instance->change.pending; }

bool svl_start_game(SVL_INSTANCE *instance, const SVL_GAME_REQUEST *request) {
  SVL_GAME *game = &instance->game;
  KWF_PATH_HANDLE path(requested_song_path(request));
  bool started = false;
  if (game->song && path) {
    // The screens behind the game make way, the title's preview song with them.
    svl_state_song_list_exit();
    svl_title_exit(&instance->title);

    game->song_id = requested_song_id(request, path.get(), game->song);
    game->no_fail = request->no_fail;
    game->autoplay = request->autoplay;
    SVL_PLAYER *player = &game->player[0];
    player->profile = request->profile;
    player->controller = &instance->controller_state;
    player->track = request->track;
    player->difficulty = request->difficulty;
    started = svl_game_initialize(game, path.get(), instance);
    if (!started) {
      svl_game_exit(game);
      svl_title_initialize(&instance->title, instance, instance->song_list);
    }
  }
  if (!started) {
    svl_destroy_song(game->song);
    game->song = nullptr;
    std::printf("failed to initialize game\n");
    std::fflush(stdout);
    if (request->return_state != instance->state) change_state(instance, request->return_state);
    return false;
  }
  // The touch or click that chose the game is not taken as play.
  kwf_clear_touch_data();
  svl_set_pointer_visible(false);
  change_state(instance, request->state);
  return true;
}
