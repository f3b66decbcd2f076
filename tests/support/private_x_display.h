// Test support: a private X server (Xvfb) for one test process, so that real key
// presses and clicks sent through the X server reach only that test's window even
// while other tests share the machine's display. The server picks its own free display
// number and lives until the process exits (after Allegro has closed its connection).
#pragma once
#include <string>

// Starts the private server once per process and points DISPLAY at it. Call before the
// first Allegro start-up of the process, which keeps its X connection for good. False
// when Xvfb could not be started (DISPLAY is left as it was).
bool use_private_x_display();

// Runs xdotool with the arguments on the current DISPLAY; true when it exited with 0.
bool run_xdotool(const std::string &arguments);
