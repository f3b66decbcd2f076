// Test support: the real game program run as a player would run it, with a private
// HOME: started, watched until it settles, its output and its files below HOME read,
// and screenshots of its window kept in the build folder.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/run_program.h"

// Starts the built "strumvale" with HOME set to `home`, in working folder `cwd` (empty:
// the current one).
PROGRAM_RUN start_game(const std::string &home, const std::vector<std::string> &args, const std::string &cwd = "");

// Waits at least one second and at most ten until the program has used no more than 60%
// of one core over the last 400 ms, as a game idling in its loop does while one that is
// starting or loading uses all of it: a person looks at the screen before pressing keys.
void wait_until_settled(pid_t pid);

// Presses the window's close button, again every two seconds while the program runs (a
// request that arrives while the window is still being set up is lost, as it would be
// for a person, who then clicks again), and collects the run; false when it did not end.
bool close_game_window(PROGRAM_RUN &run, unsigned long window);

// Waits up to timeout_seconds until the program's standard output holds `text`; false
// when it does not (or the program ended without it).
bool wait_for_output(const PROGRAM_RUN &run, const std::string &text, double timeout_seconds);

// The first file named `name` anywhere below `home`; empty when there is none.
std::string find_user_file(const std::string &home, const std::string &name);

// A value of a settings-format file; "<no file>" or "<missing>" when absent.
std::string config_value(const std::string &file, const char *section, const char *key);

// Where a test keeps a screenshot named `name`: the build folder's "screenshots" folder
// (created when missing).
std::string screenshot_path(const std::string &name);

// The text a screenshot shows, read by OCR (tesseract); empty when it cannot be read.
std::string screen_text(const std::string &png_path);
