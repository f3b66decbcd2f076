// Song library scan over generated libraries of 2,000 and 20,000 songs: a cold scan (no
// cache, every "notes.mid" read) and a warm scan (cache present) against the bare cost of
// reading the files each one has to read, measured in the same run; the memory a scanned
// list holds per song (cold and warm, at both sizes: it must not grow faster than the
// library); and the cost of saving the cache.
#include <malloc.h>  // mallinfo2: bytes the scanned list holds

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include "game/song_list.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

constexpr int SMALL_LIBRARY = 2000;
constexpr int LARGE_LIBRARY = 20000;
constexpr int SONGS_PER_COLLECTION = 100;
// About the size of a real chart: the packaged songs' are 8 to 19 kB.
constexpr size_t NOTES_BYTES = 12 * 1024;

// The generated libraries' folder; a plain array so that it outlives static objects for
// the clean-up at exit.
char library_folder[4096];

struct LIBRARY {
  std::string root;
  std::string cache;
};

// The folder all libraries are made in, removed at exit.
const std::string &bench_folder() {
  static std::string made = [] {
    std::string pattern = (fs::temp_directory_path() / "strumvale-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof library_folder) std::abort();
    pattern.copy(library_folder, pattern.size());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(library_folder, ignored);
    });
    return pattern;
  }();
  return made;
}

// Builds a library of `songs` once: collections of 100 song folders, each with a
// "song.ini" and a "notes.mid" of varied bytes.
const LIBRARY &library(int songs) {
  static std::map<int, LIBRARY> made;
  auto found = made.find(songs);
  if (found != made.end()) return found->second;
  LIBRARY &lib = made[songs];
  {
    std::string folder = bench_folder() + "/" + std::to_string(songs);
    lib.root = folder + "/songs";
    lib.cache = folder + "/song_list.cache";
    std::string notes(NOTES_BYTES, '\0');
    for (int song = 0; song < songs; song++) {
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
  }
  return lib;
}

// What the game does at start-up: count, create, add, collect, sort.
SVL_SONG_LIST *scan(const LIBRARY &lib) {
  int songs = 0, collections = 0;
  svl_song_list_count_songs_and_collections(lib.root.c_str(), &songs, &collections);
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

// Bytes the allocator hands out, to see what a scanned list holds.
size_t bytes_in_use() { return mallinfo2().uordblks; }

void scan_and_check(benchmark::State &state, const LIBRARY &lib, int songs, bool cold) {
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      fs::remove(lib.cache);
      state.ResumeTiming();
    }
    SVL_SONG_LIST *list = scan(lib);
    benchmark::DoNotOptimize(list->entries);
    state.PauseTiming();
    if (list->entries != songs) state.SkipWithError("songs missing from the list");
    // Not saved: the cache a warm scan reads stays as it is, and no file written and
    // flushed here slows the next scan down (saving is measured on its own).
    list->cache_filename[0] = '\0';
    svl_destroy_song_list(list);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * songs);
}

// The bytes a scanned list holds (entries, paths, the cache table), per song.
double bytes_held_per_song(const LIBRARY &lib, int songs) {
  size_t before = bytes_in_use();
  SVL_SONG_LIST *held = scan(lib);
  double bytes = static_cast<double>(bytes_in_use() - before) / songs;
  held->cache_filename[0] = '\0';
  svl_destroy_song_list(held);
  return bytes;
}

void BM_ScanCold(benchmark::State &state) {
  int songs = static_cast<int>(state.range(0));
  const LIBRARY &lib = library(songs);
  fs::remove(lib.cache);
  state.counters["bytes_per_song"] = bytes_held_per_song(lib, songs);
  scan_and_check(state, lib, songs, true);
}

void BM_ScanWarm(benchmark::State &state) {
  int songs = static_cast<int>(state.range(0));
  const LIBRARY &lib = library(songs);
  svl_destroy_song_list(scan(lib));  // writes the cache the warm scans read
  state.counters["bytes_per_song"] = bytes_held_per_song(lib, songs);
  scan_and_check(state, lib, songs, false);
}

// Writing the cache at exit, for the record: not part of either scan.
void BM_SaveCache(benchmark::State &state) {
  const LIBRARY &lib = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    SVL_SONG_LIST *list = scan(lib);
    state.ResumeTiming();
    svl_destroy_song_list(list);
  }
}

void BM_ReadSongIniFloor(benchmark::State &state) {
  int songs = static_cast<int>(state.range(0));
  const LIBRARY &lib = library(songs);
  for (auto _ : state) benchmark::DoNotOptimize(read_library(lib, false));
  state.SetItemsProcessed(state.iterations() * songs);
}

void BM_ReadSongIniAndNotesFloor(benchmark::State &state) {
  int songs = static_cast<int>(state.range(0));
  const LIBRARY &lib = library(songs);
  for (auto _ : state) benchmark::DoNotOptimize(read_library(lib, true));
  state.SetItemsProcessed(state.iterations() * songs);
}

}  // namespace

// Each scan beside its floor, the small library first.
BENCHMARK(BM_ScanCold)->Arg(SMALL_LIBRARY)->Arg(LARGE_LIBRARY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSongIniAndNotesFloor)->Arg(SMALL_LIBRARY)->Arg(LARGE_LIBRARY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWarm)->Arg(SMALL_LIBRARY)->Arg(LARGE_LIBRARY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSongIniFloor)->Arg(SMALL_LIBRARY)->Arg(LARGE_LIBRARY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCache)->Arg(SMALL_LIBRARY)->Arg(LARGE_LIBRARY)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (!al_init()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
