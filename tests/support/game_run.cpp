// Test support: running the real game with a private HOME and reading what it leaves.
#include "tests/support/game_run.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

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
  long before = cpu_ticks(pid);
  for (int sample = 0; sample < 50; sample++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long now = cpu_ticks(pid);
    if (now < 0 || now - before <= 2) return;
    before = now;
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
