// Cost of one judgement tick of a bot's game (the bot's down bits, the input snapshot,
// the beat range and the rules: svl_game_judge) on the densest list of the packaged real
// songs and on generated charts of 1,000 to 100,000 notes at the same density: the cost
// per tick must not grow with the chart's length. No input, display or audio device.
#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/song.h"
#include "game/state_game.h"
#include "game/state_game_player.h"
#include "midi/io_allegro.h"
#include "tests/support/real_songs.h"
#include "tests/support/test_game.h"

namespace fs = std::filesystem;

namespace {

// Runs one tick per iteration, starting the chart over (untimed) when it is done.
void run_ticks(benchmark::State &state, SVL_GAME *game, int first_tick, int last_tick) {
  game->autoplay = 1;
  game->position = first_tick;
  SVL_PLAYER *player = &game->player[0];
  for (auto _ : state) {
    svl_game_judge(game, 0);
    if (++game->position > last_tick) {
      state.PauseTiming();
      svl_initialize_player(player, svl_get_player_track(game->song, player), 0);
      game->input = SVL_PLAYER_INPUT{};
      game->position = first_tick;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(game->player[0].score);
}

// A chart of `count` notes, a group every 6 ticks: singles, chords, hammer-ons, sustains.
std::vector<TEST_NOTE> generated_chart(int count) {
  std::vector<TEST_NOTE> chart;
  for (int group = 0; static_cast<int>(chart.size()) < count; group++) {
    int start = 100 + group * 6;
    int fret = group % 5;
    bool hopo = group % 7 == 3;
    int length = group % 11 == 0 ? 20 : 0;
    chart.push_back({fret, start, length, hopo});
    if (group % 4 == 1 && static_cast<int>(chart.size()) < count)
      chart.push_back({(fret + 2) % 5, start, length});
  }
  return chart;
}

void BM_JudgementTickGenerated(benchmark::State &state) {
  TEST_GAME test(generated_chart(static_cast<int>(state.range(0))), -240);
  run_ticks(state, test.game.get(), -240, test.notes.back().start + 100);
  state.counters["notes"] = static_cast<double>(test.notes.size());
}
BENCHMARK(BM_JudgementTickGenerated)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_JudgementTickDensestRealList(benchmark::State &state) {
  al_init();
  mfk_io_set_allegro_driver();
  DENSEST_LIST densest = find_densest_list();
  if (densest.track < 0) {
    state.SkipWithError("no real songs found");
    return;
  }
  ALLEGRO_PATH *path = al_create_path_for_directory(densest.folder.c_str());
  SVL_SONG *song = svl_load_song(path);
  al_destroy_path(path);
  const SVL_SONG_TRACK &list = song->track[densest.track][densest.difficulty];
  int last_tick = list.notes[list.note_count - 1]->start + list.notes[list.note_count - 1]->length + 100;
  svl_song_mark_beats(song, last_tick / 60.0);

  TEST_GAME test({});  // only its game record; the real chart replaces its own
  test.game->song = song;
  test.player().track = densest.track;
  test.player().difficulty = densest.difficulty;
  svl_initialize_player(&test.player(), &list, 0);
  run_ticks(state, test.game.get(), song->beat[0]->start, last_tick);
  state.counters["notes"] = list.note_count;
  state.counters["notes_per_second"] = densest.notes_per_second;
  state.SetLabel(fs::path(densest.folder).filename().string() + " track " + std::to_string(densest.track) +
                 " difficulty " + std::to_string(densest.difficulty));
  test.game->song = &test.song;
  svl_destroy_song(song);
}
BENCHMARK(BM_JudgementTickDensestRealList);

}  // namespace

BENCHMARK_MAIN();
