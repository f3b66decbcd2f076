// Chart loading against merely reading the same bytes: every packaged real chart and a
// generated chart of 100,000 notes, each loaded as the game does (svl_load_song), read
// by the MIDI reader alone, and read raw through the same file driver.
#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/song.h"
#include "midi/io_allegro.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int GENERATED_NOTES = 100000;

// Every chart folder to measure: the packaged songs and the generated one.
std::vector<std::string> chart_folders;
std::string generated_folder;

// 100,000 notes over the four difficulties with chords, hammer-on and strum markers
// and a tempo change every 1000 notes.
std::string generated_chart() {
  std::vector<MIDI_FIXTURE_NOTE> notes;
  notes.reserve(GENERATED_NOTES + GENERATED_NOTES / 8);
  for (int n = 0; n < GENERATED_NOTES; n++) {
    int base = 60 + 12 * (n % 4);
    uint32_t tick = static_cast<uint32_t>(n / 4) * 120;
    notes.push_back({base + (n * 7 / 3) % 5, tick, 60});
    if (n % 16 == 0) notes.push_back({base + 5 + (n / 16) % 2, tick, 10});
  }
  std::string tempo;
  for (int change = 0; change < GENERATED_NOTES / 1000; change++)
    tempo += midi_tempo(change == 0 ? 0 : 1000 * 30, change % 2 ? 400000 : 500000);
  return midi_file(1, 480, {midi_track(tempo + midi_end_of_track()),
                            midi_track(midi_chart_track(notes, "PART GUITAR"))});
}

void remove_generated() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(generated_folder).parent_path(), ignored);
}

void find_charts() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::recursive_directory_iterator it(real_songs_folder(), error), end; !error && it != end;
       it.increment(error))
    if (it->path().filename() == "notes.mid") chart_folders.push_back(it->path().parent_path());
  std::string scratch = (fs::temp_directory_path() / "chart-bench.XXXXXX").string();
  if (mkdtemp(scratch.data())) {
    generated_folder = scratch + "/generated";
    if (write_song_folder(generated_folder, generated_chart())) {
      chart_folders.push_back(generated_folder);
      std::atexit(remove_generated);
    }
  }
}

std::string label(const std::string &folder) {
  return folder == generated_folder ? "generated 100000 notes"
                                    : std::filesystem::path(folder).filename().string();
}

// Opens, reads every byte of and closes the file through the MIDI file driver.
size_t read_raw(const std::string &path) {
  void *file = mfk_io_fopen(path.c_str(), "rb");
  if (!file) return 0;
  static std::vector<char> buffer(1 << 16);
  size_t total = 0;
  int got;
  while ((got = mfk_io_fread(file, buffer.data(), static_cast<int>(buffer.size()))) > 0)
    total += static_cast<size_t>(got);
  mfk_io_fclose(file);
  return total;
}

void BM_ReadBytes(benchmark::State &state, std::string folder) {
  std::string path = folder + "/notes.mid";
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = read_raw(path);
    benchmark::DoNotOptimize(bytes);
  }
  if (bytes == 0) state.SkipWithError("cannot read the chart");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoadMidi(benchmark::State &state, std::string folder) {
  std::string path = folder + "/notes.mid";
  for (auto _ : state) {
    MFK_MIDI *midi = mfk_load_midi(path.c_str());
    if (!midi) {
      state.SkipWithError("cannot load the MIDI file");
      break;
    }
    mfk_destroy_midi(midi);
  }
}

void BM_LoadChart(benchmark::State &state, std::string folder) {
  ALLEGRO_PATH *ini = al_create_path((folder + "/song.ini").c_str());
  int notes = 0;
  for (auto _ : state) {
    SVL_SONG *song = svl_load_song(ini);
    if (!song) {
      state.SkipWithError("cannot load the chart");
      break;
    }
    notes = 0;
    for (auto &row : song->track)
      for (const SVL_SONG_TRACK &list : row) notes += list.note_count;
    svl_destroy_song(song);
  }
  al_destroy_path(ini);
  state.counters["notes"] = notes;
}

}  // namespace

int main(int argc, char **argv) {
  if (!al_init()) return 1;
  mfk_io_set_allegro_driver();
  find_charts();
  for (const std::string &folder : chart_folders) {
    std::string name = label(folder);
    benchmark::RegisterBenchmark(("read_bytes/" + name).c_str(), BM_ReadBytes, folder);
    benchmark::RegisterBenchmark(("load_midi/" + name).c_str(), BM_LoadMidi, folder);
    benchmark::RegisterBenchmark(("load_chart/" + name).c_str(), BM_LoadChart, folder);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
