// Test support: starting Allegro's audio against the test sound server and reading
// what the mixer has played, for tests of synchronised song audio.
#pragma once
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/song_audio.h"

// Starts Allegro, its audio and codec add-ons and the default mixer, then waits until
// the mixer runs at real-time pace. False when there is no sound server.
bool start_test_audio();

// The samples every present stream of `audio` has played, read between two mixer
// passes so that the counts are comparable; empty when no quiet moment was found.
std::vector<uint64_t> played_samples(const SVL_SONG_AUDIO *audio);

// Waits (at most 5 s) until the mixer has played some of the first stream.
bool wait_until_played(const SVL_SONG_AUDIO *audio);

// Success when the decoders of every stream stand at the same place at one of 40 quiet
// moments (no decoder refilling). Streams playing in step agree at almost every moment;
// streams a pass or more apart never do when a buffer holds one pass (44100 Hz stems).
// A failure lists the positions last seen.
::testing::AssertionResult stream_positions_agree(const SVL_SONG_AUDIO *audio);
