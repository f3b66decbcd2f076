// End to end: the real game scanning a library of 20,000 songs (real charts, nested in
// bands and packs, a collection per pack) under a private X display. While it counts and
// scans, the window shows the logo and "Scanning songs… N / M" with N rising, read back
// by OCR from pictures taken a few times a second; the title follows. Closing the window
// during the scan ends the game at once and leaves no cache from the half scan.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "tests/support/game_run.h"
#include "tests/support/private_x_display.h"
#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int LIBRARY_SONGS = 20000;
constexpr int SONGS_PER_PACK = 100;
constexpr int PACKS_PER_BAND = 10;
constexpr double WINDOW_TIMEOUT = 30.0;
// Long enough for a sanitizer build to scan the library.
constexpr double SCAN_TIMEOUT = 180.0;
// Pictures kept of one scan, one every PICTURE_GAP at most, and how many of them are read
// by OCR at most (a second each), the last first: the adding of songs comes last.
constexpr size_t MAX_PICTURES = 400;
constexpr auto PICTURE_GAP = 250ms;
constexpr int MAX_READINGS = 8;
constexpr size_t WANTED_COUNTS = 3;
// The title's background colour at the window's bottom right corner (0xRRGGBB).
constexpr unsigned TITLE_BACKGROUND = 0x804040;

const fs::path GAME_SONGS = fs::path(STRUMVALE_BUILD_DIR) / "data";

// The library, made once for the test program: each "song.ini" of its own, each
// "notes.mid" a hard link to one of the game's demo charts (real charts of 20 kB).
const std::string &big_library() {
  static TEMP_FOLDER scratch(true);
  static const std::string root = [] {
    fs::path library = fs::path(scratch.path) / "Big Library";
    std::vector<fs::path> charts;
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(GAME_SONGS / "songs"))
      if (item.path().filename() == "notes.mid") {
        charts.push_back(fs::path(scratch.path) / ("chart" + std::to_string(charts.size()) + ".mid"));
        fs::copy_file(item.path(), charts.back());
      }
    if (charts.empty()) return std::string();
    for (int song = 0; song < LIBRARY_SONGS; song++) {
      int pack = song / SONGS_PER_PACK;
      fs::path pack_folder = library / ("Band " + std::to_string(pack / PACKS_PER_BAND)) / ("Pack " + std::to_string(pack));
      fs::path folder = pack_folder / ("Song " + std::to_string(song));
      fs::create_directories(folder);
      if (song % SONGS_PER_PACK == 0)
        std::ofstream(pack_folder / "collection.ini") << "[collection]\nname = Pack " << pack << "\n";
      std::ofstream(folder / "song.ini") << "[song]\nartist = Artist " << song % 97 << "\nname = Title " << song
                                         << "\ntier = " << song % 5 << "\nsort = " << song % 7 << "\n";
      fs::create_hard_link(charts[song % charts.size()], folder / "notes.mid");
    }
    return library.string();
  }();
  return root;
}

// Songs the game's own folders add to the player's.
int game_songs() {
  int songs = 0;
  for (const char *folder : {"songs", "songs_copyright"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(GAME_SONGS / folder, error), end; !error && it != end;
         it.increment(error))
      songs += it->path().filename() == "song.ini";
  }
  return songs;
}

unsigned pixel_at(ALLEGRO_BITMAP *picture, int x, int y) {
  unsigned char r, g, b;
  al_unmap_rgb(al_get_pixel(picture, x, y), &r, &g, &b);
  return (unsigned(r) << 16) | (unsigned(g) << 8) | b;
}

// What one picture of the scan says.
struct PROGRESS {
  std::string text;  // all the text OCR read
  int seen;          // N, or -1 when no "N / M" was read
  int total;         // M
};

PROGRESS read_progress(const std::string &png) {
  PROGRESS progress{screen_text(png), -1, -1};
  const std::string words = "Scanning songs";
  size_t at = progress.text.find(words);
  if (at == std::string::npos) return progress;
  // The ellipsis after the words reads as "…" or "...".
  at = progress.text.find_first_of("0123456789\n", at + words.size());
  int seen = 0, total = 0;
  if (at != std::string::npos && std::sscanf(progress.text.c_str() + at, "%d / %d", &seen, &total) == 2) {
    progress.seen = seen;
    progress.total = total;
  }
  return progress;
}

struct ScanScreenTest : ::testing::Test {
  TEMP_HOME home;
  PROGRAM_RUN game{};
  unsigned long window = 0;

  void SetUp() override {
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    ASSERT_TRUE(al_init_image_addon());
    ASSERT_FALSE(big_library().empty()) << "no demo chart below " << GAME_SONGS;
    game = start_game(home.path, {big_library()});
    X11_WINDOW_INFO info = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
    ASSERT_NE(info.id, 0u) << read_test_file(game.err_path);
    window = info.id;
  }

  void TearDown() override {
    if (game.pid > 0 && !wait_program(game, 0)) close_game_window(game, window);
  }

  // Pictures of the window until the title's background shows: the path of each one
  // kept (a few a second), and whether the title came.
  bool watch_scan(std::vector<std::string> *pictures) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(SCAN_TIMEOUT);
    auto last_kept = std::chrono::steady_clock::now() - PICTURE_GAP;
    while (std::chrono::steady_clock::now() < deadline) {
      ALLEGRO_BITMAP *picture = capture_x11_window(window);
      if (!picture) return false;
      bool title = pixel_at(picture, 950, 530) == TITLE_BACKGROUND;
      auto now = std::chrono::steady_clock::now();
      if (!title && pictures->size() < MAX_PICTURES && now - last_kept >= PICTURE_GAP) {
        pictures->push_back(home.path + "/scan-" + std::to_string(pictures->size()) + ".png");
        EXPECT_TRUE(al_save_bitmap(pictures->back().c_str(), picture));
        last_kept = now;
      }
      al_destroy_bitmap(picture);
      if (title) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

TEST_F(ScanScreenTest, ShowsTheScanProgressThenTheTitle) {
  std::vector<std::string> pictures;
  ASSERT_TRUE(watch_scan(&pictures)) << "the title never came\n" << read_test_file(game.out_path);

  // While songs are added the pictures show the whole library's count as M and a rising
  // N: read from the last picture back until a few different N are seen. Their order is
  // not checked here: a grab of the virtual X server's window can show a frame drawn a
  // moment before the one grabbed just earlier, and the reader misreads a digit now and
  // then; the order of the counts is the library tests' to check.
  const int total = LIBRARY_SONGS + game_songs();
  std::set<int> different;
  std::string best, texts;
  int readings = 0;
  for (auto picture = pictures.rbegin();
       picture != pictures.rend() && readings < MAX_READINGS && different.size() < WANTED_COUNTS; ++picture) {
    PROGRESS progress = read_progress(*picture);
    readings++;
    texts += *picture + ": " + progress.text + "\n";
    if (progress.total != total || progress.seen <= 0) continue;
    different.insert(progress.seen);
    if (progress.seen < total) best = *picture;
  }
  EXPECT_GE(different.size(), 2u) << "no two pictures show different counts\n" << texts;
  ASSERT_FALSE(best.empty()) << "no picture shows the scan half way\n" << texts;
  fs::copy_file(best, screenshot_path("scan-progress.png"), fs::copy_options::overwrite_existing);

  ASSERT_TRUE(wait_for_state(game, "title")) << read_test_file(game.out_path);
  std::string title_png = screenshot_path("scan-title.png");
  ASSERT_TRUE(save_x11_window_png(window, title_png));
  std::string title = screen_text(title_png);
  EXPECT_NE(title.find("Play"), std::string::npos) << title;

  ASSERT_TRUE(close_game_window(game, window));
  EXPECT_EQ(game.exit_code, 0) << game.out << game.err;
  std::string cache = read_test_file(find_user_file(home.path, "song_list.cache"));
  size_t songs_cached = 0;
  for (size_t at = cache.find("\nchecksum="); at != std::string::npos; at = cache.find("\nchecksum=", at + 1))
    songs_cached++;
  EXPECT_EQ(songs_cached, static_cast<size_t>(total)) << "the whole library is cached";
}

// The close is asked for again and again from the moment the window shows, as an
// impatient player would click: the scan sees it at its next picture.
TEST_F(ScanScreenTest, ClosingTheWindowDuringTheScanEndsTheGameAndSavesNoCache) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(SCAN_TIMEOUT);
  while (!wait_program(game, 0.1) && std::chrono::steady_clock::now() < deadline) request_x11_window_close(window);
  finish_program(game, 0);
  ASSERT_FALSE(game.timed_out);
  EXPECT_EQ(game.exit_code, 0) << game.out << game.err;
  EXPECT_EQ(game.out.find("Error"), std::string::npos) << game.out;
  EXPECT_EQ(find_user_file(home.path, "song_list.cache"), "") << "a cache was written: the scan was not stopped";
  // The settings are written as at any close: the library folder given is remembered.
  EXPECT_EQ(config_value(find_user_file(home.path, "settings.ini"), "Strumvale", "Library Path"), big_library());
}

}  // namespace
