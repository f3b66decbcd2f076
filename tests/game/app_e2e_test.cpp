// End to end: the real game program under the test X display, with a private HOME,
// driven through the X server and observed through its window and its settings file.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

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

// Finds "settings.ini" wherever the framework keeps it below HOME.
fs::path find_settings(const std::string &home) {
  for (const auto &entry : fs::recursive_directory_iterator(home))
    if (entry.path().filename() == "settings.ini") return entry.path();
  return {};
}

std::string setting(const fs::path &file, const char *section, const char *key) {
  ALLEGRO_CONFIG *config = al_load_config_file(file.c_str());
  if (!config) return "<no file>";
  const char *value = al_get_config_value(config, section, key);
  std::string text = value ? value : "<missing>";
  al_destroy_config(config);
  return text;
}


// CPU time a process has used, in clock ticks; -1 when it is gone.
long cpu_ticks(pid_t pid) {
  std::string stat = read_test_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

// The window shows before start-up has finished (the keyboard joins the event queue
// after the display exists), and a person looks at the screen before pressing keys:
// wait until the game settles into its loop, which uses next to no processor time.
void wait_until_settled(pid_t pid) {
  long before = cpu_ticks(pid);
  for (int sample = 0; sample < 50; sample++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long now = cpu_ticks(pid);
    if (now < 0 || now - before <= 2) return;
    before = now;
  }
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
    return start_program(built_program("strumvale"), args, cwd, {"HOME=" + home.path});
  }

  // Presses the window's close button, again every two seconds while the game runs: a
  // request that arrives while the window is still being set up is lost, as it would be
  // for a person, who then clicks again.
  void close_and_finish(PROGRAM_RUN &game, unsigned long window) {
    for (int attempt = 0; attempt < 10; attempt++) {
      EXPECT_TRUE(request_x11_window_close(window));
      if (wait_program(game, 2)) break;
    }
    finish_program(game, 0);
    EXPECT_FALSE(game.timed_out) << "the game did not exit after its window was closed";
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

  fs::path settings = find_settings(home.path);
  ASSERT_FALSE(settings.empty()) << "no settings.ini written below HOME";
  EXPECT_NE(setting(settings, "KWF", "window_pos_x"), "<missing>");
  EXPECT_NE(setting(settings, "KWF", "window_pos_y"), "<missing>");
  EXPECT_EQ(setting(settings, "KWF", "force_fullscreen"), "true");
  EXPECT_EQ(setting(settings, "Strumvale", "Library Path"), library.string());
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

}  // namespace
