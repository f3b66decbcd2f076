// Test support: the real game program under the test's X display with a private HOME:
// song folders it accepts, waiting until it has settled into its loop, and closing its
// window the way a person does.
#pragma once
#include <string>
#include <sys/types.h>

#include "tests/support/run_program.h"

// Writes a song folder that the library lists ("song.ini" and the smallest chart);
// false on failure.
bool write_minimal_song(const std::string &folder, const std::string &artist,
                        const std::string &title);

// Waits (at most ten seconds) until the process uses next to no processor time: the game
// has settled into its loop, as a person looks at the screen before pressing keys.
void wait_until_settled(pid_t pid);

// Presses the window's close button, again every two seconds while the game runs (a
// request that arrives while the window is still being set up is lost, as it would be for
// a person, who then clicks again), then collects the game's output. False when the game
// did not end within about twenty seconds (it is then killed).
bool close_game_window(PROGRAM_RUN &game, unsigned long window);
