// Test support: running the real game with a private HOME and reading what it leaves.
#include "tests/support/game_run.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>  // sysconf

#include <allegro5/allegro.h>

#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace

PROGRAM_RUN start_game(const std::string &home, const std::vector<std::string> &args, const std::string &cwd) {
  return start_program(built_program("strumvale"), args, cwd, {"HOME=" + home});
}

void wait_until_settled(pid_t pid) {
  // Idling in its loop the game draws sixty frames a second: about a quarter of one core,
  // two fifths under the sanitizers. Its start-up and loading work runs a core flat out.
  constexpr auto SAMPLE = std::chrono::milliseconds(100);
  constexpr int SAMPLES_JUDGED = 4;  // 400 ms
  constexpr int SAMPLES_AT_LEAST = 10;
  constexpr int SAMPLES_AT_MOST = 100;
  const long judged_ms = SAMPLES_JUDGED * SAMPLE.count();
  const long busy_ticks = sysconf(_SC_CLK_TCK) * judged_ms / 1000 * 60 / 100;  // 60% of a core
  std::vector<long> ticks{cpu_ticks(pid)};
  for (int sample = 1; sample <= SAMPLES_AT_MOST; sample++) {
    std::this_thread::sleep_for(SAMPLE);
    ticks.push_back(cpu_ticks(pid));
    if (ticks.back() < 0) return;
    if (sample >= SAMPLES_AT_LEAST && ticks[sample] - ticks[sample - SAMPLES_JUDGED] <= busy_ticks) return;
  }
}

bool close_game_window(PROGRAM_RUN &run, unsigned long window) {
  for (int attempt = 0; attempt < 10; attempt++) {
    request_x11_window_close(window);
    if (wait_program(run, 2)) break;
  }
  finish_program(run, 0);
  return !run.timed_out;
}

bool wait_for_output(const PROGRAM_RUN &run, const std::string &text, double timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_test_file(run.out_path).find(text) != std::string::npos) return true;
    if (cpu_ticks(run.pid) < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return read_test_file(run.out_path).find(text) != std::string::npos;
}

std::string find_user_file(const std::string &home, const std::string &name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() == name) return it->path().string();
  return "";
}

std::string config_value(const std::string &file, const char *section, const char *key) {
  ALLEGRO_CONFIG *config = file.empty() ? nullptr : al_load_config_file(file.c_str());
  if (!config) return "<no file>";
  const char *value = al_get_config_value(config, section, key);
  std::string text = value ? value : "<missing>";
  al_destroy_config(config);
  return text;
}

std::string screen_text(const std::string &png_path) {
  PROGRAM_RUN ocr = run_program("/usr/bin/tesseract", {png_path, "stdout"}, 60);
  return ocr.exit_code == 0 ? ocr.out : "";
}

std::string screenshot_path(const std::string &name) {
  fs::path folder = fs::path(STRUMVALE_BUILD_DIR) / "screenshots";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return (folder / name).string();
}
