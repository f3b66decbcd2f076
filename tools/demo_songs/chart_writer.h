// Demo-song composer: writes a score's chart as "notes.mid" (format 1, 480 ticks a
// quarter note): a tempo track, then "PART GUITAR", "PART RHYTHM" and "PART DRUMS"
// with all four difficulties, sustains and forced hammer-on / strum markers.
// Depends on the score and the MIDI toolkit's byte writers (midi/io).
#pragma once
#include "tools/demo_songs/score.h"

constexpr int CHART_DIVISIONS = 480;
constexpr int CHART_TICKS_PER_STEP = CHART_DIVISIONS / STEPS_PER_BEAT;

// True when the note belongs to the chart of `difficulty` (0 Easy to 3 Expert): easier
// charts keep coarser grids, so Expert is densest and Easy sparse.
bool chart_keeps_note(const SCORE &score, size_t index, int difficulty);
// The lane of a note at a difficulty: easier charts fold the five lanes onto fewer.
int chart_fret(int fret, int difficulty);

// Writes the chart through the MIDI toolkit's current I/O driver; false on failure.
bool write_chart(const SCORE &score, const char *path);
