// End to end: the files the game saves at exit ("settings.ini", the profiles,
// "song_list.cache") are never left cut short, whether the game is killed at any moment
// of its exit or the disk fills up, observed on the disk of a private HOME.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/support/game_run.h"
#include "tests/support/test_song.h"
#include "tests/support/kwf_session.h"
#include "tests/support/private_x_display.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int SONGS = 30;
constexpr int PROFILES = 3;
constexpr int FILLER_LINES = 3000;  // per file: every save then takes a while
constexpr int KILLS = 20;
constexpr rlim_t DISK_LEFT = 4096;  // bytes any one file may grow to on the "full disk"

class GameSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    // Shut down at exit before the private display goes (handlers run in reverse order).
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    std::string library = home.path + "/My Songs";
    for (int i = 0; i < SONGS; i++)
      ASSERT_TRUE(write_minimal_song(library + "/Song " + std::to_string(i), "Band " + std::to_string(i),
                                     "Song " + std::to_string(i)));
    settings_folder = fs::path(kwf_settings_file_for_home()).parent_path().string();
    data_folder = kwf_data_folder_for_home();
    ASSERT_FALSE(settings_folder.empty());
    ASSERT_FALSE(data_folder.empty());

    // The old files: laid out as a person would write them ("key = value"), so that
    // each differs from what the game writes back.
    std::string settings = "[Strumvale]\nLibrary Path = " + library + "\n[Notes]\n";
    for (int i = 0; i < FILLER_LINES; i++) settings += "note_" + std::to_string(i) + " = kept\n";
    old_files[settings_folder + "/settings.ini"] = settings;
    for (int p = 0; p < PROFILES; p++) {
      std::string profile = "[Settings]\nName = Player " + std::to_string(p) + "\n";
      for (int i = 0; i < FILLER_LINES; i++)
        profile += "[song" + std::to_string(i) + "]\nplatinum_1_3 = 5\naccuracy_1_3 = 99.50\n";
      old_files[data_folder + "profile" + std::to_string(p) + ".dat"] = profile;
    }
    std::string cache;
    for (int i = 0; i < FILLER_LINES; i++)
      cache += "[/gone/" + std::to_string(i) + "/song.ini]\nchecksum = " + std::to_string(i) + "\n";
    old_files[data_folder + "song_list.cache"] = cache;
  }

  void restore_old_files() {
    for (const auto &[path, bytes] : old_files) ASSERT_TRUE(write_test_file(path, bytes));
  }

  std::map<std::string, std::string> files_now() const {
    std::map<std::string, std::string> now;
    for (const auto &[path, bytes] : old_files) now[path] = read_test_file(path);
    return now;
  }

  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const std::string &folder : {settings_folder, data_folder})
      for (const fs::directory_entry &entry : fs::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  }

  PROGRAM_RUN start_game() { return ::start_game(home.path, {}); }

  // The game's window once the title shows; 0 when no window or title appeared.
  unsigned long title_window(PROGRAM_RUN &game) {
    X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", 30);
    return window.id && wait_for_state(game, "title") ? window.id : 0;
  }

  TEMP_HOME home;
  std::string settings_folder;
  std::string data_folder;
  std::map<std::string, std::string> old_files;  // path: bytes before the run
};

// A kill a few milliseconds after the window was closed left a profile cut at 28,672
// bytes: 240 score keys lost and one value cut.
TEST_F(GameSavesTest, KilledAtAnyMomentOfItsExitLeavesEveryFileOldOrNew) {
  // A complete exit shows what the new files are and when the last of them is written.
  restore_old_files();
  PROGRAM_RUN complete = start_game();
  unsigned long window = title_window(complete);
  ASSERT_NE(window, 0u) << "no game window appeared\n" << read_test_file(complete.out_path);
  auto closed_at = fs::file_time_type::clock::now();
  ASSERT_TRUE(close_game_window(complete, window)) << complete.out;
  ASSERT_EQ(complete.exit_code, 0) << complete.out << complete.err;
  std::map<std::string, std::string> new_files = files_now();
  double saving_seconds = 0;
  for (const auto &[path, bytes] : old_files) {
    ASSERT_NE(new_files[path], bytes) << path << " was not saved";
    saving_seconds = std::max(
        saving_seconds, std::chrono::duration<double>(fs::last_write_time(path) - closed_at).count());
  }

  // The kills fall anywhere from the close request to a little after the last save.
  unsigned int seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed) + ", files saved within " +
               std::to_string(saving_seconds) + " s of the close request");
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0.0, saving_seconds * 1.25);
  int killed_while_running = 0;
  for (int kill = 0; kill < KILLS; kill++) {
    restore_old_files();
    PROGRAM_RUN game = start_game();
    window = title_window(game);
    ASSERT_NE(window, 0u) << "no game window appeared\n" << read_test_file(game.out_path);
    double delay = moment(random);
    request_x11_window_close(window);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    if (!wait_program(game, 0)) {
      ::kill(game.pid, SIGKILL);
      killed_while_running++;
    }
    finish_program(game, 10);
    for (const auto &[path, bytes] : files_now()) {
      EXPECT_TRUE(bytes == old_files[path] || bytes == new_files[path])
          << path << " is neither the old nor the new file after a kill " << delay
          << " s into the exit: " << bytes.size() << " bytes (old " << old_files[path].size() << ", new "
          << new_files[path].size() << ")";
    }
  }
  EXPECT_GT(killed_while_running, 0) << "no kill caught the game before it ended";
}

// On a full disk "settings.ini" was silently cut at 4,096 bytes, leaving "Library Path"
// naming a different folder, and the game said nothing.
TEST_F(GameSavesTest, FullDiskKeepsEveryOldFileWholeAndNamesWhatWasNotSaved) {
  restore_old_files();
  std::vector<std::string> entries_before = folder_entries();

  // The game inherits a file size limit, and a write past it fails instead of ending it.
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit full_disk{DISK_LEFT, old_limit.rlim_max};
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full_disk), 0);
  PROGRAM_RUN game = start_game();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  unsigned long window = title_window(game);
  ASSERT_NE(window, 0u) << "no game window appeared\n" << read_test_file(game.out_path);
  ASSERT_TRUE(close_game_window(game, window)) << game.out;
  EXPECT_EQ(game.exit_code, 0) << game.out << game.err;
  for (const auto &[path, bytes] : files_now()) {
    EXPECT_EQ(bytes, old_files[path]) << path;
    EXPECT_NE(game.out.find("Could not save \"" + path + "\""), std::string::npos) << path << "\n" << game.out;
  }
  EXPECT_EQ(folder_entries(), entries_before) << "no temporary file is left behind";
}

}  // namespace
