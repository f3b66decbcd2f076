// Demo-song composer: a small synthesiser that plays one part of a score as mono
// samples: plucked lead guitar with a little drive, plucked bass, a drum kit from
// noise and swept sines, and soft detuned pads. Deterministic (its own noise source).
// Depends on the score.
#pragma once
#include <vector>

#include "tools/demo_songs/score.h"

constexpr int SYNTH_SAMPLE_RATE = 44100;
constexpr double SYNTH_TAIL_SECONDS = 2.5;  // after the last bar, for ringing notes

// Length in seconds of every stem of the song: its delay, the score, and the tail.
double song_audio_seconds(const SCORE &score);

// Renders one SCORE_PART; each note sounds at its score time plus the song's delay.
std::vector<float> render_part(const SCORE &score, int part);
