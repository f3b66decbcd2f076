// Demo-song composer: the click, a short bright tick that marks a moment in time (a
// calibration beat, a judged note), written as a 16-bit mono WAV file, which the
// framework's sound effects load as they are. It starts at full strength on its first
// sample, so its onset in a recording is exact.
// Depends on nothing.
#pragma once
#include <vector>

constexpr int CLICK_SAMPLE_RATE = 44100;
constexpr double CLICK_SECONDS = 0.025;

// The click's samples (-1..1) at CLICK_SAMPLE_RATE: a 3 kHz tone over an octave below
// it, dying away within CLICK_SECONDS; the demo songs never play such a tone this short.
std::vector<float> render_click();

// Writes `samples` (-1..1, clamped) as a 16-bit mono PCM WAV file; false when the file
// cannot be written.
bool write_wav(const char *path, const std::vector<float> &samples, int sample_rate);
