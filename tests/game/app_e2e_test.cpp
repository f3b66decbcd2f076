// End to end: the real game program under the test X display, with a private HOME,
// driven through the X server and observed through its window, its output and the files
// it keeps; and a start with no display at all.
#include <filesystem>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "tests/support/game_run.h"
#include "tests/support/kwf_session.h"
#include "tests/support/private_x_display.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_song.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

void write_song(const fs::path &folder) {
  ASSERT_TRUE(write_minimal_song(folder, "Test Band", "Test Song"));
}

// Every line of a configuration file a program wrote is a heading, a key with its value
// or empty; anything else is the junk that a value holding a line break leaves behind.
std::vector<std::string> junk_lines(const fs::path &file) {
  std::vector<std::string> junk;
  std::string text = read_test_file(file.string());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.front() != '[' && line.find('=') == std::string::npos) junk.push_back(line);
    start = end + 1;
  }
  return junk;
}

struct GameWindowTest : ::testing::Test {
  TEMP_HOME home;
  fs::path library = fs::path(home.path) / "My Songs";

  void SetUp() override {
    // A display of its own, so that other tests' windows and key presses never mix in.
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    // Shut down at exit before the private display goes (handlers run in reverse order).
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    write_song(library / "Test Band - Test Song");
  }

  PROGRAM_RUN start_game(const std::vector<std::string> &args, const std::string &cwd = "") {
    return ::start_game(home.path, args, cwd);
  }

  void close_and_finish(PROGRAM_RUN &game, unsigned long window) {
    EXPECT_TRUE(close_game_window(game, window)) << "the game did not exit after its window was closed";
    EXPECT_EQ(game.exit_code, 0) << game.out << game.err;
  }

  void expect_window_then_close(PROGRAM_RUN &game) {
    X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", 30);
    ASSERT_NE(window.id, 0u) << "no game window appeared";
    close_and_finish(game, window.id);
  }
};

TEST_F(GameWindowTest, OpensItsWindowTogglesFullscreenAndSavesSettingsWhenClosed) {
  PROGRAM_RUN game = start_game({library.string()});
  X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", 30);
  ASSERT_NE(window.id, 0u) << "no game window appeared\n" << read_test_file(game.out_path);
  EXPECT_EQ(window.width, 960);
  EXPECT_EQ(window.height, 540);

  ASSERT_TRUE(wait_for_state(game, "title")) << read_test_file(game.out_path);
  ASSERT_TRUE(run_xdotool("windowfocus --sync " + std::to_string(window.id)));
  ASSERT_TRUE(run_xdotool("key --delay 80 alt+Return"));
  // The toggle runs on the next tick; the close request queues behind it.
  X11_WINDOW_INFO fullscreen = wait_for_x11_window("Strumvale", 10);
  ASSERT_NE(fullscreen.id, 0u);
  close_and_finish(game, fullscreen.id);

  std::string settings = find_user_file(home.path, "settings.ini");
  ASSERT_FALSE(settings.empty()) << "no settings.ini written below HOME";
  EXPECT_NE(config_value(settings, "KWF", "window_pos_x"), "<missing>");
  EXPECT_NE(config_value(settings, "KWF", "window_pos_y"), "<missing>");
  EXPECT_EQ(config_value(settings, "KWF", "force_fullscreen"), "true");
  EXPECT_EQ(config_value(settings, "Strumvale", "Library Path"), library.string());
}

TEST_F(GameWindowTest, StartsFromTheRememberedLibraryAndStopsWhenThereAreNoSongs) {
  // A data folder of its own without songs, so only the player's library can hold any.
  fs::path install = fs::path(home.path) / "install";
  fs::create_directories(install / "data" / "songs");
  for (const char *file : {"kwf.dat", "teen.ttf", "platinum_record.png"})
    fs::copy_file(fs::path(STRUMVALE_BUILD_DIR) / "data" / file, install / "data" / file);

  PROGRAM_RUN first = start_game({}, install.string());
  finish_program(first, 30);
  EXPECT_EQ(first.exit_code, 1) << "a start that stops is a failure";
  EXPECT_NE(first.out.find("No songs found!"), std::string::npos) << first.out;

  PROGRAM_RUN with_library = start_game({library.string()}, install.string());
  expect_window_then_close(with_library);

  PROGRAM_RUN remembered = start_game({}, install.string());
  expect_window_then_close(remembered);
}

// A folder name with a line break, stored as "Library Path", split "settings.ini" into
// junk lines and put junk sections into the cache at every start.
TEST_F(GameWindowTest, LibraryFolderWithALineBreakIsPlayedButNotStored) {
  fs::path odd_library = fs::path(home.path) / "Odd\nSongs";
  write_song(odd_library / "Band - Song");
  PROGRAM_RUN game = start_game({odd_library.string()});
  X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", 30);
  ASSERT_NE(window.id, 0u) << "no game window appeared\n" << read_test_file(game.out_path);
  ASSERT_TRUE(wait_for_state(game, "title")) << read_test_file(game.out_path);
  close_and_finish(game, window.id);

  EXPECT_NE(game.out.find("\"Library Path\" is not stored"), std::string::npos) << game.out;
  std::string settings = find_user_file(home.path, "settings.ini");
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(config_value(settings, "Strumvale", "Library Path"), "<missing>");
  EXPECT_EQ(junk_lines(settings), std::vector<std::string>{});
  for (const auto &entry : fs::recursive_directory_iterator(home.path)) {
    if (entry.path().filename() == "song_list.cache") {
      EXPECT_EQ(junk_lines(entry.path()), std::vector<std::string>{}) << entry.path();
    }
  }
}

// An exclusive video mode: under the sanitizer build, Allegro's visual selection for it
// leaks 8 bytes that the leak suppressions must cover, or every exit reports failure.
TEST_F(GameWindowTest, RealFullscreenStartsAndExitsCleanly) {
  ASSERT_TRUE(write_test_file(kwf_settings_file_for_home(),
                              "[KWF]\nreal_fullscreen = true\nforce_fullscreen = true\n"));
  PROGRAM_RUN game = start_game({library.string()});
  X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", 30);
  ASSERT_NE(window.id, 0u) << "no game window appeared\n" << read_test_file(game.out_path);
  ASSERT_TRUE(wait_for_state(game, "title")) << read_test_file(game.out_path);
  close_and_finish(game, window.id);
  EXPECT_EQ(config_value(find_user_file(home.path, "settings.ini"), "KWF", "force_fullscreen"), "true");
}

// A stored window size no display can have made every start print "Failed to create
// display!" and exit 0; where no display can be made at all, the start is a failure.
TEST(GameStartTest, StartWithoutAnyDisplayFailsWithNonZeroStatus) {
  TEMP_HOME home;
  std::string settings_file = kwf_settings_file_for_home();
  ASSERT_TRUE(write_test_file(settings_file, "[KWF]\ndisplay_width = -5\ndisplay_height = -5\n"));
  PROGRAM_RUN game = run_program(built_program("strumvale"), {}, 60, "",
                                 {"HOME=" + home.path, "DISPLAY=:no-such-display"});
  EXPECT_FALSE(game.timed_out);
  EXPECT_NE(game.out.find("Failed to create display!"), std::string::npos) << game.out << game.err;
  EXPECT_EQ(game.exit_code, 1) << game.out;
}

}  // namespace
