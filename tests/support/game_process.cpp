// Test support: song folders, settling and closing for end-to-end runs of the game.
#include "tests/support/game_process.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/temp_home.h"
#include "tests/support/x11_window.h"

namespace {

// The smallest chart a library accepts: one track holding only its end.
const std::string EMPTY_CHART("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);

constexpr int SETTLE_SAMPLES = 50;
constexpr int SETTLE_SAMPLE_MS = 200;
constexpr long SETTLED_TICKS = 2;  // clock ticks of processor time per sample at most
constexpr int CLOSE_ATTEMPTS = 10;
constexpr double CLOSE_WAIT_SECONDS = 2;

// Processor time a process has used, in clock ticks; -1 when it is gone.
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

bool write_minimal_song(const std::string &folder, const std::string &artist,
                        const std::string &title) {
  return write_test_file(folder + "/song.ini",
                         "[song]\nartist = " + artist + "\nname = " + title + "\ndelay = 0\n") &&
         write_test_file(folder + "/notes.mid", EMPTY_CHART);
}

void wait_until_settled(pid_t pid) {
  long before = cpu_ticks(pid);
  for (int sample = 0; sample < SETTLE_SAMPLES; sample++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_SAMPLE_MS));
    long now = cpu_ticks(pid);
    if (now < 0 || now - before <= SETTLED_TICKS) return;
    before = now;
  }
}

bool close_game_window(PROGRAM_RUN &game, unsigned long window) {
  for (int attempt = 0; attempt < CLOSE_ATTEMPTS; attempt++) {
    request_x11_window_close(window);
    if (wait_program(game, CLOSE_WAIT_SECONDS)) break;
  }
  finish_program(game, 0);
  return !game.timed_out;
}
