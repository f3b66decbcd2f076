// Test support: running the real game with a private HOME and its test events on, and
// reading what it shows, prints and leaves.
#include "tests/support/game_run.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <allegro5/allegro.h>

#include "game/state.h"
#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

// How often waits look again: well under a frame of the game's at 60 a second would
// only cost the test processor time.
constexpr auto POLL = std::chrono::milliseconds(50);
// The gap between the two window pictures that wait_for_still_window compares.
constexpr auto STILL_GAP = std::chrono::milliseconds(100);

// Turns seconds into a steady-clock time point, so 0.5 gives now plus 500 ms.
std::chrono::steady_clock::time_point deadline_after(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The child's environment gets HOME and the test-events variable set to "1" on top of the
// arguments and working folder.
PROGRAM_RUN start_game(const std::string &home, const std::vector<std::string> &args, const std::string &cwd) {
  return start_program(built_program("strumvale"), args, cwd,
                       {"HOME=" + home, std::string(SVL_TEST_EVENTS_VARIABLE) + "=1"});
}

bool wait_for_output(PROGRAM_RUN &run, const std::string &text, double timeout_seconds) {
  auto deadline = deadline_after(timeout_seconds);
  for (;;) {
    // Read before looking at the process, so a line printed just before it ended counts.
    bool ended = wait_program(run, 0);
    std::string out = read_test_file(run.out_path);
    // Searching from out_matched means each wait consumes its match: waiting twice for "state:
    // title\n" needs two such lines in the output.
    size_t at = out.find(text, run.out_matched);
    if (at != std::string::npos) {
      run.out_matched = at + text.size();
      return true;
    }
    // The output was read after the end was seen, so nothing more can come and the wait gives up.
    if (ended || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL);
  }
}

bool wait_for_state(PROGRAM_RUN &run, const std::string &name, double timeout_seconds) {
  return wait_for_output(run, "state: " + name + "\n", timeout_seconds);
}

bool wait_for_menu(PROGRAM_RUN &run, const std::string &name, double timeout_seconds) {
  return wait_for_output(run, "menu: " + name + "\n", timeout_seconds);
}

bool wait_for_window_change(unsigned long window, const std::string &before, double timeout_seconds) {
  auto deadline = deadline_after(timeout_seconds);
  for (;;) {
    // An empty grab means the window can no longer be read, which ends the wait at once with
    // false.
    std::string now = grab_x11_window_bytes(window);
    if (now.empty()) return false;
    if (now != before) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL);
  }
}

bool wait_for_still_window(unsigned long window, double timeout_seconds) {
  auto deadline = deadline_after(timeout_seconds);
  // Each new picture replaces the old one, so success needs two equal pictures in a row, STILL_GAP
  // apart; a window that cannot be grabbed at the start gives false without waiting.
  std::string before = grab_x11_window_bytes(window);
  while (!before.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(STILL_GAP);
    std::string now = grab_x11_window_bytes(window);
    if (now == before) return true;
    before = std::move(now);
  }
  return false;
}

bool close_game_window(PROGRAM_RUN &run, unsigned long window) {
  // Ten attempts of up to two seconds each bound the wait at about twenty seconds before
  // finish_program collects the run.
  for (int attempt = 0; attempt < 10; attempt++) {
    request_x11_window_close(window);
    if (wait_program(run, 2)) break;
  }
  finish_program(run, 0);
  return !run.timed_out;
}

std::string find_user_file(const std::string &home, const std::string &name) {
  std::error_code error;
  // The error_code forms make an unreadable folder end the search instead of throwing; the match
  // is the first in the iterator's order, which no rule fixes.
  for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() == name) return it->path().string();
  return "";
}

std::string config_value(const std::string &file, const char *section, const char *key) {
  // An empty path, as find_user_file returns when nothing is found, is reported as "<no file>"
  // without trying to load it.
  ALLEGRO_CONFIG *config = file.empty() ? nullptr : al_load_config_file(file.c_str());
  if (!config) return "<no file>";
  const char *value = al_get_config_value(config, section, key);
  std::string text = value ? value : "<missing>";
  al_destroy_config(config);
  return text;
}

std::string screen_text(const std::string &png_path) {
  // Given "stdout" as its output name, tesseract prints the text on standard output; a nonzero
  // exit or a run longer than 60 seconds gives an empty string.
  PROGRAM_RUN ocr = run_program("/usr/bin/tesseract", {png_path, "stdout"}, 60);
  return ocr.exit_code == 0 ? ocr.out : "";
}

std::string screenshot_path(const std::string &name) {
  fs::path folder = fs::path(STRUMVALE_BUILD_DIR) / "screenshots";
  std::error_code ignored;
  // Creation errors are ignored, so the path is returned even when the folder could not be made.
  fs::create_directories(folder, ignored);
  return (folder / name).string();
}
