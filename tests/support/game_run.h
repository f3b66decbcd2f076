// Test support: the real game program run as a player would run it, with a private
// HOME and its test events on: started, followed through the lines it prints as its
// screens appear (game/state.h), its output and its files below HOME read, and
// screenshots of its window kept in the build folder.
#pragma once
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// How long a wait for the game may take at most: only a hung game takes that long (a
// start-up under the sanitizers with a library to scan takes a few seconds).
constexpr double GAME_EVENT_TIMEOUT = 120.0;

// Starts the built "strumvale" with HOME set to `home` and its test events on, in working
// folder `cwd` (empty: the current one).
PROGRAM_RUN start_game(const std::string &home, const std::vector<std::string> &args, const std::string &cwd = "");

// Waits up to timeout_seconds until the program's standard output holds `text` after
// what earlier waits on this run matched, and moves past it; false when it does not
// come (or the program ended without it).
bool wait_for_output(PROGRAM_RUN &run, const std::string &text, double timeout_seconds = GAME_EVENT_TIMEOUT);

// The next "state: NAME" or "menu: NAME" line: the screen or the title's menu is shown
// and takes input. Names as game/state.h gives them.
bool wait_for_state(PROGRAM_RUN &run, const std::string &name, double timeout_seconds = GAME_EVENT_TIMEOUT);
bool wait_for_menu(PROGRAM_RUN &run, const std::string &name, double timeout_seconds = GAME_EVENT_TIMEOUT);

// Waits up to timeout_seconds until the window shows a picture other than `before`
// (grab_x11_window_bytes); false when it did not (or is gone).
bool wait_for_window_change(unsigned long window, const std::string &before,
                            double timeout_seconds = GAME_EVENT_TIMEOUT);

// Waits up to timeout_seconds until two pictures of the window taken a tenth of a
// second apart are the same, as a menu's is once it has taken the last key or typed
// character; false when it kept changing (or is gone).
bool wait_for_still_window(unsigned long window, double timeout_seconds = GAME_EVENT_TIMEOUT);

// Presses the window's close button, again every two seconds while the program runs (a
// request that arrives while the window is still being set up is lost, as it would be
// for a person, who then clicks again), and collects the run; false when it did not end.
bool close_game_window(PROGRAM_RUN &run, unsigned long window);

// The first file named `name` anywhere below `home`; empty when there is none.
std::string find_user_file(const std::string &home, const std::string &name);

// A value of a settings-format file; "<no file>" or "<missing>" when absent.
std::string config_value(const std::string &file, const char *section, const char *key);

// Where a test keeps a screenshot named `name`: the build folder's "screenshots" folder
// (created when missing).
std::string screenshot_path(const std::string &name);

// The text a screenshot shows, read by OCR (tesseract); empty when it cannot be read.
std::string screen_text(const std::string &png_path);
