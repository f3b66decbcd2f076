// Test support: running our built programs as real processes, with their own HOME or
// working folder, and collecting what they print and how they end.
#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

struct PROGRAM_RUN {
  pid_t pid;             // -1 when the program could not be started
  std::string out_path;  // where standard output and standard error go
  std::string err_path;
  int exit_code;         // after finish_program: the exit status, or -1 (signal or timeout)
  bool timed_out;
  std::string out, err;  // after finish_program
  size_t out_matched = 0;  // bytes of standard output that waits for output have passed
};

// Starts program_path with args in working folder cwd (empty: the current one), with
// extra "NAME=value" environment entries. Output goes to temporary files.
PROGRAM_RUN start_program(const std::string &program_path, const std::vector<std::string> &args,
                          const std::string &cwd = "",
                          const std::vector<std::string> &environment = {});

// Waits up to timeout_seconds for the program to end; false (still running) on time-out.
bool wait_program(PROGRAM_RUN &run, double timeout_seconds);

// Waits up to timeout_seconds (then kills it), and reads the outputs.
void finish_program(PROGRAM_RUN &run, double timeout_seconds);

// start_program then finish_program.
PROGRAM_RUN run_program(const std::string &program_path, const std::vector<std::string> &args,
                        double timeout_seconds, const std::string &cwd = "",
                        const std::vector<std::string> &environment = {});

// Path of one of our programs in the build folder.
std::string built_program(const std::string &name);
