// End to end: `strumvale --play` as a chart author runs it, under a private X display
// with the test sound server and a private HOME: a demo song played by the bot to its
// results (screenshots of the song and the results kept in the build folder), a short
// song left alone with and without no-fail (what the profile then holds), and the
// command lines that must be refused before any window opens.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/case_name.h"
#include "tests/support/game_run.h"
#include "tests/support/private_x_display.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"
#include "tests/support/test_song.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

constexpr double WINDOW_TIMEOUT = 30.0;
constexpr double DEMO_SONG_TIMEOUT = 150.0;  // a demo song lasts about 80 seconds
// Drawn pixels along the bottom edge's first 100 units once the progress bar has passed
// them: the song is then well under way.
constexpr int PROGRESS_BAR_UNDER_WAY = 150;

// The keys the first profile holds for the test song, whose section is its id:
// "testes" ("Test Band", "Test Song") and the byte sum of its chart.
std::map<std::string, std::string> test_song_scores(const std::string &home) {
  std::map<std::string, std::string> scores;
  ALLEGRO_CONFIG *config = al_load_config_file(find_user_file(home, "profile0.dat").c_str());
  if (!config) return scores;
  ALLEGRO_CONFIG_SECTION *section_iterator = nullptr;
  for (const char *section = al_get_first_config_section(config, &section_iterator); section;
       section = al_get_next_config_section(&section_iterator)) {
    if (std::string(section).rfind("testes", 0) != 0) continue;
    ALLEGRO_CONFIG_ENTRY *entry_iterator = nullptr;
    for (const char *key = al_get_first_config_entry(config, section, &entry_iterator); key;
         key = al_get_next_config_entry(&entry_iterator))
      scores[key] = al_get_config_value(config, section, key);
  }
  al_destroy_config(config);
  return scores;
}

// Counts the pixels of a region that are not near black: something is drawn there.
int drawn_pixels(ALLEGRO_BITMAP *shot, int x0, int y0, int x1, int y1) {
  int drawn = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      unsigned char r, g, b;
      al_unmap_rgb(al_get_pixel(shot, x, y), &r, &g, &b);
      drawn += r + g + b > 60;
    }
  return drawn;
}

// The first picture of the window, looked at a few times a second, that `shows`; null
// when none did within timeout_seconds or the window went.
KWF_BITMAP_HANDLE first_picture_that(unsigned long window, const std::function<bool(ALLEGRO_BITMAP *)> &shows,
                                     double timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    KWF_BITMAP_HANDLE picture(capture_x11_window(window));
    if (!picture || shows(picture.get())) return picture;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return nullptr;
}

struct DirectPlayTest : ::testing::Test {
  TEMP_HOME home;

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    // A display of its own, so that other tests' windows and key presses never mix in.
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    ASSERT_TRUE(al_init_image_addon());
  }

  std::string write_song(const std::vector<TEST_SONG_NOTE> &notes, double seconds) {
    std::string folder = home.path + "/Test Song";
    EXPECT_TRUE(write_test_song(folder, notes, seconds));
    return folder;
  }

  // On the results: leaves them with Escape as a player does (for the song list), closes
  // the window and collects the run.
  void leave_results(PROGRAM_RUN &game) {
    X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
    ASSERT_NE(window.id, 0u);
    EXPECT_TRUE(run_xdotool("windowfocus --sync " + std::to_string(window.id)));
    EXPECT_TRUE(run_xdotool("keydown Escape sleep 0.1 keyup Escape"));
    EXPECT_TRUE(wait_for_state(game, "song-select")) << "Escape leads from the results to the song list";
    EXPECT_TRUE(close_game_window(game, window.id)) << "the game did not end when its window was closed";
    EXPECT_EQ(game.exit_code, 0) << game.err;
  }
};

TEST_F(DirectPlayTest, BotPlaysADemoSongToItsResults) {
  std::string song = std::string(STRUMVALE_BUILD_DIR) + "/data/songs/demo/Midnight Gearbox";
  PROGRAM_RUN game = start_game(home.path, {"--play", song, "--autoplay", "--frame-times"});
  X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
  ASSERT_NE(window.id, 0u) << read_test_file(game.err_path);
  ASSERT_TRUE(wait_for_state(game, "game")) << read_test_file(game.out_path);

  // Once the progress bar has passed its first hundred units, the song is in full swing.
  KWF_BITMAP_HANDLE during = first_picture_that(
      window.id, [](ALLEGRO_BITMAP *shot) { return drawn_pixels(shot, 0, 538, 100, 540) > PROGRESS_BAR_UNDER_WAY; },
      DEMO_SONG_TIMEOUT);
  ASSERT_NE(during, nullptr) << "the progress bar never passed its first hundred units";
  EXPECT_TRUE(al_save_bitmap(screenshot_path("direct-play-song.png").c_str(), during.get()));
  EXPECT_GT(drawn_pixels(during.get(), 0, 0, 960, 300), 960 * 300 / 4) << "the studio fills the screen";
  EXPECT_GT(drawn_pixels(during.get(), 0, 0, 200, 70), 200) << "streak, multiplier and life at the top left";
  EXPECT_GT(drawn_pixels(during.get(), 400, 0, 560, 24), 100) << "the score at the top";

  ASSERT_TRUE(wait_for_state(game, "results", DEMO_SONG_TIMEOUT)) << read_test_file(game.out_path);
  KWF_BITMAP_HANDLE results(capture_x11_window(window.id));
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(al_save_bitmap(screenshot_path("direct-play-results.png").c_str(), results.get()));
  EXPECT_EQ(drawn_pixels(results.get(), 0, 300, 960, 540), 0) << "black below the results";
  EXPECT_GT(drawn_pixels(results.get(), 0, 0, 400, 190), 500) << "the result lines";
  EXPECT_GT(drawn_pixels(results.get(), 480, 0, 640, 32), 32 * 32 * 5 / 2) << "five platinum records";

  leave_results(game);
  for (const char *line : {"Results for Guest\n", "Completion: 100.00%\n", "* Full Combo! *\n", "Autoplay\n",
                           "High Score: 0\n", "Frame times: median "})
    EXPECT_NE(game.out.find(line), std::string::npos) << line << " in:\n" << game.out;
  std::string profile = find_user_file(home.path, "profile0.dat");
  EXPECT_EQ(read_test_file(profile).find("platinum_"), std::string::npos) << "a bot's game stores nothing";
}

TEST_F(DirectPlayTest, NoFailSongLeftAlonePlaysToItsEndAndTheProfileSaysSo) {
  std::string song = write_song(test_song_notes_every_beat(8), 6.0);
  PROGRAM_RUN game = start_game(home.path, {"--play", song, "--no-fail"});
  ASSERT_TRUE(wait_for_state(game, "results")) << read_test_file(game.out_path);
  leave_results(game);
  EXPECT_NE(game.out.find("Completion: 100.00%"), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("Accuracy: 0.00% (0/8)"), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("game end: score 0, high score 0, completion 100.00%, accuracy 0.00%, notes 0/8, "
                          "platinum 1\n"),
            std::string::npos)
      << "the test event tells the same figures\n"
      << game.out;
  std::map<std::string, std::string> scores = test_song_scores(home.path);
  // Every note was judged, so the song earns the lowest rating of a finished song.
  EXPECT_EQ(scores["platinum_1_3"], "1");
  EXPECT_EQ(scores["accuracy_1_3"], "0.00");
  EXPECT_EQ(scores.count("fc_1_3"), 0u);
  EXPECT_EQ(scores.count("high_score_1_3"), 0u) << "a score of 0 beats nothing";
}

TEST_F(DirectPlayTest, SongLeftAloneFailsEarlyAndTheProfileKeepsTheFailedGame) {
  // A note every half beat: 27 misses (at 1, 2, 3 and then 4 life each) empty the life
  // well before the last of the 60 notes.
  std::vector<TEST_SONG_NOTE> notes;
  for (int i = 0; i < 60; i++) notes.push_back({i % 5, 2.0 + 0.5 * i});
  std::string song = write_song(notes, 20.0);
  PROGRAM_RUN game = start_game(home.path, {"--play", song});
  ASSERT_TRUE(wait_for_state(game, "results")) << read_test_file(game.out_path);
  leave_results(game);
  EXPECT_NE(game.out.find("Accuracy: 0.00% (0/27)"), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("Completion: 45.00%"), std::string::npos) << game.out;
  std::map<std::string, std::string> scores = test_song_scores(home.path);
  EXPECT_EQ(scores["platinum_1_3"], "0") << "a failed song earns no record";
  EXPECT_EQ(scores["accuracy_1_3"], "0.00");
  EXPECT_EQ(scores.count("fc_1_3"), 0u);
}

struct REFUSED_CASE {
  const char *name;
  std::vector<std::string> args;  // "SONG" stands for a playable song, "EMPTY" for a folder without one
  const char *message;
};

void PrintTo(const REFUSED_CASE &c, std::ostream *out) { *out << c.name; }

class RefusedCommandLine : public ::testing::TestWithParam<REFUSED_CASE> {};

TEST_P(RefusedCommandLine, SaysWhatIsWrongOnOneLineBeforeAnyWindow) {
  TEMP_HOME home;
  std::string song = home.path + "/song", empty = home.path + "/empty";
  ASSERT_TRUE(write_test_song(song, {{0, 2.0}, {1, 3.0}, {2, 4.0}}, 0.0));  // three notes: too few to play
  fs::create_directories(empty);
  std::vector<std::string> args;
  for (const std::string &arg : GetParam().args) args.push_back(arg == "SONG" ? song : arg == "EMPTY" ? empty : arg);
  // No display at all: a window that tried to open would fail loudly.
  PROGRAM_RUN game = run_program(built_program("strumvale"), args, 30, "", {"HOME=" + home.path, "DISPLAY="});
  EXPECT_NE(game.exit_code, 0);
  EXPECT_EQ(game.out, "");
  EXPECT_NE(game.err.find(GetParam().message), std::string::npos) << game.err;
  EXPECT_EQ(std::count(game.err.begin(), game.err.end(), '\n'), 1) << game.err;
}

INSTANTIATE_TEST_SUITE_P(
    DirectPlay, RefusedCommandLine,
    ::testing::Values(REFUSED_CASE{"NoSongFolder", {"--play", "/nonexistent/song"}, "no song folder at"},
                      REFUSED_CASE{"FolderWithoutChart", {"--play", "EMPTY"}, "cannot load the chart"},
                      REFUSED_CASE{"TooFewNotes", {"--play", "SONG"}, "has more than five notes"},
                      REFUSED_CASE{"TrackOutOfRange", {"--play", "SONG", "--track", "16"}, "--track must be"},
                      REFUSED_CASE{"DifficultyOutOfRange", {"--play", "SONG", "--difficulty", "4"},
                                   "--difficulty must be"},
                      REFUSED_CASE{"NotANumber", {"--play", "SONG", "--track", "one"}, "--track must be"},
                      REFUSED_CASE{"MissingValue", {"--play"}, "--play needs a value"},
                      REFUSED_CASE{"UnknownOption", {"--play", "SONG", "--fast"}, "unknown option --fast"},
                      REFUSED_CASE{"OptionWithoutPlay", {"--autoplay"}, "go with --play"},
                      REFUSED_CASE{"StrayWord", {"--play", "SONG", "extra"}, "takes no other folder"}),
    CASE_NAME());

}  // namespace
