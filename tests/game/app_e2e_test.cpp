// End to end: the real game program under the test X display, with a private HOME,
// driven through the X server and observed through its window and its settings file.
#include <filesystem>
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "tests/support/game_run.h"
#include "tests/support/private_x_display.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

// The smallest chart a library accepts: one track holding only its end.
const std::string empty_chart("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);

void write_song(const fs::path &folder) {
  ASSERT_TRUE(write_test_file(folder / "song.ini",
                              "[song]\nartist = Test Band\nname = Test Song\ndelay = 0\n"));
  ASSERT_TRUE(write_test_file(folder / "notes.mid", empty_chart));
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

  wait_until_settled(game.pid);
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
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_NE(first.out.find("No songs found!"), std::string::npos) << first.out;

  PROGRAM_RUN with_library = start_game({library.string()}, install.string());
  expect_window_then_close(with_library);

  PROGRAM_RUN remembered = start_game({}, install.string());
  expect_window_then_close(remembered);
}

}  // namespace
