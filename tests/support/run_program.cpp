// Test support: child processes through posix_spawn.
#include "tests/support/run_program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_home.h"

// The parent's environment, copied as the base of the child's.
extern char **environ;

namespace {

// mkstemp fills in the Xs and creates the file, which is closed at once so the child can reopen it
// by name. If mkstemp fails, the pattern comes back with its Xs.
std::string temporary_file(const char *stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

PROGRAM_RUN start_program(const std::string &program_path, const std::vector<std::string> &args,
                          const std::string &cwd, const std::vector<std::string> &environment) {
  PROGRAM_RUN run{-1, temporary_file("strumvale-out"), temporary_file("strumvale-err"), -1,
                  false, "", ""};
  std::vector<std::string> env_strings;
  for (char **entry = environ; *entry; entry++) env_strings.emplace_back(*entry);
  for (const std::string &extra : environment) {
    // The name includes '=', so "HOME=x" removes only entries starting with "HOME=" and leaves
    // other names that begin "HOME" alone. An entry without '=' gives an empty prefix, which
    // removes every inherited variable.
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string &e) { return e.rfind(name, 0) == 0; });
    env_strings.push_back(extra);
  }
  // argv and envp point into strings that outlive the spawn call, and argv[0] is the program path.
  std::vector<char *> argv{const_cast<char *>(program_path.c_str())};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (std::string &e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads from /dev/null, so it never waits for input. Its output goes to the two files
  // mkstemp already created, which is why O_CREAT is not needed.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.out_path.c_str(),
                                   O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.err_path.c_str(),
                                   O_WRONLY | O_TRUNC, 0);
  // The directory change happens only in the child, so the test's own working directory stays as
  // it was.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // A spawn failure sets pid to -1, which wait_program treats as already finished.
  if (posix_spawn(&run.pid, program_path.c_str(), &actions, nullptr, argv.data(), envp.data()))
    run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// Polls without blocking every 20 ms until the child is reaped or the deadline passes. It returns
// false only on a timeout, with pid still set, so the caller can kill the child. A child ended by
// a signal gets exit_code -1.
bool wait_program(PROGRAM_RUN &run, double timeout_seconds) {
  if (run.pid <= 0) return true;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(run.pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) return false;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.pid = -1;
  return true;
}

void finish_program(PROGRAM_RUN &run, double timeout_seconds) {
  if (!wait_program(run, timeout_seconds)) {
    run.timed_out = true;
    // SIGKILL followed by waitpid reaps the killed child, so no zombie is left behind.
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
  }
  // The output files are read only after the child has ended, so they hold everything it wrote,
  // and they are removed in every case.
  run.out = read_test_file(run.out_path);
  run.err = read_test_file(run.err_path);
  std::remove(run.out_path.c_str());
  std::remove(run.err_path.c_str());
}

PROGRAM_RUN run_program(const std::string &program_path, const std::vector<std::string> &args,
                        double timeout_seconds, const std::string &cwd,
                        const std::vector<std::string> &environment) {
  PROGRAM_RUN run = start_program(program_path, args, cwd, environment);
  finish_program(run, timeout_seconds);
  return run;
}

// Joins the name onto the build directory with "/", so the name may include subfolders.
std::string built_program(const std::string &name) {
  return std::string(STRUMVALE_BUILD_DIR) + "/" + name;
}
