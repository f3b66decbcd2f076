// Cost of one frame of the game screen (studio, board and heads-up text) on the densest
// list of the packaged real songs, slowed and sustained so that the board is full (170
// sustain tails in view, the most one frame draws), drawn to the game's own display and
// presented, beside a floor measured on the same display: the studio picture alone.
// Run under an X display (Xvfb) like the game.
#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/board.h"
#include "game/controller.h"
#include "game/instance.h"
#include "game/resources.h"
#include "game/song.h"
#include "game/state_game.h"
#include "kwf/kwf.h"
#include "midi/io_allegro.h"
#include "tests/support/kwf_session.h"
#include "tests/support/real_songs.h"

namespace {

constexpr int GAME_FLAGS = 335;

// The game screen on the densest real list, its clock on the moment with the most notes
// on the board, every note there a sustain to the far end.
struct FULL_BOARD {
  std::unique_ptr<KWF_SESSION> session;
  SVL_INSTANCE *instance = nullptr;
  std::string error;

  FULL_BOARD() {
    session = std::make_unique<KWF_SESSION>("", GAME_FLAGS);
    if (!session->started || !kwf_display) {
      error = "no display: run under an X server";
      return;
    }
    mfk_io_set_allegro_driver();
    DENSEST_LIST densest = find_densest_list();
    if (densest.track < 0) {
      error = "no real songs found";
      return;
    }
    instance = svl_create_instance();
    instance->controller_state.controller = svl_create_guitar(nullptr);
    svl_load_global_resources(instance);
    SVL_GAME *game = &instance->game;
    ALLEGRO_PATH *path = al_create_path_for_directory(densest.folder.c_str());
    game->song = svl_load_song(path);
    SVL_PLAYER *player = &game->player[0];
    player->controller = &instance->controller_state;
    player->track = densest.track;
    player->difficulty = densest.difficulty;
    bool started = game->song && svl_game_initialize(game, path, instance);
    al_destroy_path(path);
    if (!started) {
      error = "the game did not start";
      return;
    }
    fill_board(game);
  }

  // Slows the board until SVL_BOARD_MAX_TAILS notes fit on it and sustains them all.
  void fill_board(SVL_GAME *game) {
    SVL_PLAYER *player = &game->player[0];
    SVL_SONG_TRACK *list = &game->song->track[player->track][player->difficulty];
    int first = list->note_count / 2;
    int last = std::min(first + SVL_BOARD_MAX_TAILS, list->note_count - 1);
    int now = list->notes[first]->start;
    int span = list->notes[last]->start - now;
    game->speed = SVL_BOARD_TAIL_FAR / std::max(span, 1);
    for (int i = first; i <= last; i++) list->notes[i]->length = span;
    // The board's note range only moves forward: play (badly) up to the moment.
    game->no_fail = 1;
    while (game->position < now + game->av_delay) {
      svl_game_judge(game, 0);
      game->position++;
    }
  }

  ~FULL_BOARD() {
    if (instance) {
      svl_game_exit(&instance->game);
      kwf_destroy_controller(instance->controller_state.controller);
      svl_free_global_resources(instance);
      svl_destroy_instance(instance);
    }
  }
};

FULL_BOARD *board() {
  static FULL_BOARD full_board;
  return &full_board;
}

void BM_StudioAloneFloor(benchmark::State &state) {
  FULL_BOARD *full = board();
  if (!full->error.empty()) return state.SkipWithError(full->error.c_str());
  for (auto _ : state) {
    al_draw_bitmap(full->instance->game.studio_bitmap, 0, 0, 0);
    al_flip_display();
  }
}
BENCHMARK(BM_StudioAloneFloor)->Unit(benchmark::kMillisecond);

void BM_GameFrameFullBoard(benchmark::State &state) {
  FULL_BOARD *full = board();
  if (!full->error.empty()) return state.SkipWithError(full->error.c_str());
  SVL_GAME *game = &full->instance->game;
  for (auto _ : state) {
    svl_game_render(game, full->instance);
    al_flip_display();
  }
  const SVL_PLAYER &player = game->player[0];
  state.counters["notes_in_view"] = player.last_visible_note - player.first_visible_note + 1;
}
BENCHMARK(BM_GameFrameFullBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
