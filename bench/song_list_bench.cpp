// Song library scan over a generated library of 2,000 songs: a cold scan (no cache, every
// "notes.mid" read) and a warm scan (cache present) against the bare cost of reading the
// files each one has to read.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include "game/song_list.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

constexpr int SONGS = 2000;
constexpr int SONGS_PER_COLLECTION = 100;
// About the size of a real chart: the packaged songs' are 8 to 19 kB.
constexpr size_t NOTES_BYTES = 12 * 1024;

// The generated library's folder; a plain array so that it outlives static objects for
// the clean-up at exit.
char library_folder[4096];

struct LIBRARY {
  std::string root;
  std::string cache;
};

// Builds the library once: 20 collections of 100 song folders, each with a "song.ini"
// and a "notes.mid" of varied bytes.
const LIBRARY &library() {
  static LIBRARY made = [] {
    LIBRARY lib;
    std::string pattern = (fs::temp_directory_path() / "strumvale-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof library_folder) std::abort();
    pattern.copy(library_folder, pattern.size());
    lib.root = pattern + "/songs";
    lib.cache = pattern + "/song_list.cache";
    std::string notes(NOTES_BYTES, '\0');
    for (int song = 0; song < SONGS; song++) {
      std::string collection = lib.root + "/pack " + std::to_string(song / SONGS_PER_COLLECTION);
      if (song % SONGS_PER_COLLECTION == 0)
        write_test_file(collection + "/collection.ini",
                        "[collection]\nname = Pack " + std::to_string(song) + "\n");
      std::string folder = collection + "/Song " + std::to_string(song) + "/";
      write_test_file(folder + "song.ini",
                      "[song]\nartist = Artist " + std::to_string(song % 97) +
                          "\nname = Title number " + std::to_string(song) +
                          "\nfrets = Somebody\ntier = " + std::to_string(song % 5) +
                          "\nsort = " + std::to_string(song % 7) + "\ndelay = 0\n");
      for (size_t i = 0; i < notes.size(); i++) notes[i] = static_cast<char>((i * 31 + song) & 0xff);
      write_test_file(folder + "notes.mid", notes);
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(library_folder, ignored);
    });
    return lib;
  }();
  return made;
}

// What the game does at start-up: count, create, add, collect, sort.
SVL_SONG_LIST *scan(const LIBRARY &lib) {
  int songs = svl_song_list_count_files(lib.root.c_str(), 0);
  int collections = svl_song_list_count_collections(lib.root.c_str(), 0);
  SVL_SONG_LIST *list = svl_create_song_list(lib.cache.c_str(), songs, collections);
  ALLEGRO_PATH *folder = al_create_path_for_directory(lib.root.c_str());
  svl_song_list_add_files(list, folder, 0);
  al_destroy_path(folder);
  svl_song_list_collect_files(list);
  svl_song_list_sort(list, 0, nullptr);
  return list;
}

size_t read_whole_file(const std::string &path) {
  static char buffer[64 * 1024];
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  size_t total = 0, got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) total += got;
  std::fclose(file);
  return total;
}

// The floor: finding the song folders and reading the given files, nothing else.
size_t read_library(const LIBRARY &lib, bool with_notes) {
  size_t total = 0;
  for (const fs::directory_entry &item : fs::recursive_directory_iterator(lib.root)) {
    if (item.path().filename() != "song.ini") continue;
    total += read_whole_file(item.path().string());
    if (with_notes) total += read_whole_file((item.path().parent_path() / "notes.mid").string());
  }
  return total;
}

void BM_ScanCold(benchmark::State &state) {
  const LIBRARY &lib = library();
  for (auto _ : state) {
    fs::remove(lib.cache);
    SVL_SONG_LIST *list = scan(lib);
    benchmark::DoNotOptimize(list->entries);
    state.PauseTiming();
    if (list->entries != SONGS) state.SkipWithError("songs missing from the list");
    svl_destroy_song_list(list);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * SONGS);
}

void BM_ScanWarm(benchmark::State &state) {
  const LIBRARY &lib = library();
  svl_destroy_song_list(scan(lib));  // writes the cache the warm scans read
  for (auto _ : state) {
    SVL_SONG_LIST *list = scan(lib);
    benchmark::DoNotOptimize(list->entries);
    state.PauseTiming();
    if (list->entries != SONGS) state.SkipWithError("songs missing from the list");
    svl_destroy_song_list(list);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * SONGS);
}

// Writing the cache at exit, for the record: not part of either scan.
void BM_SaveCache(benchmark::State &state) {
  const LIBRARY &lib = library();
  for (auto _ : state) {
    state.PauseTiming();
    SVL_SONG_LIST *list = scan(lib);
    state.ResumeTiming();
    svl_destroy_song_list(list);
  }
}

void BM_ReadSongIniFloor(benchmark::State &state) {
  const LIBRARY &lib = library();
  for (auto _ : state) benchmark::DoNotOptimize(read_library(lib, false));
  state.SetItemsProcessed(state.iterations() * SONGS);
}

void BM_ReadSongIniAndNotesFloor(benchmark::State &state) {
  const LIBRARY &lib = library();
  for (auto _ : state) benchmark::DoNotOptimize(read_library(lib, true));
  state.SetItemsProcessed(state.iterations() * SONGS);
}

}  // namespace

BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSongIniAndNotesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSongIniFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (!al_init()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
