// Test support: a private Xvfb server per test process, and xdotool runs.
#include "tests/support/private_x_display.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

constexpr int READY_TIMEOUT_MS = 10000;

static pid_t server_pid = -1;
static std::string server_display;

// Registered before Allegro starts, so it runs after Allegro's own exit handler has
// closed the X connection (a server vanishing under a live connection ends the process).
static void stop_server(void) {
  if (server_pid <= 0) return;
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  server_pid = -1;
}

bool use_private_x_display() {
  if (!server_display.empty()) {
    setenv("DISPLAY", server_display.c_str(), 1);
    return true;
  }
  int ready[2];
  if (pipe(ready) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    // Xvfb writes the display number it chose to the descriptor named by -displayfd.
    close(ready[0]);
    char descriptor[16];
    std::snprintf(descriptor, sizeof descriptor, "%d", ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", descriptor, "-screen", "0", "1280x720x24",
           "-nolisten", "tcp", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return false;
  }
  std::string number;
  pollfd waiting = {ready[0], POLLIN, 0};
  char c;
  while (poll(&waiting, 1, READY_TIMEOUT_MS) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  server_pid = pid;
  std::atexit(stop_server);
  if (number.empty()) {
    stop_server();
    return false;
  }
  server_display = ":" + number;
  setenv("DISPLAY", server_display.c_str(), 1);
  return true;
}

bool run_xdotool(const std::string &arguments) {
  std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
