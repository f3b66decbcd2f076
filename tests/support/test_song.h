// Test support: a playable song folder written for a test: a two-track chart ("notes"
// at Expert) at 120 beats a minute, its "song.ini", and Ogg stems of a chosen length.
#pragma once
#include <string>
#include <vector>

// One note of the Expert list: fret 0 to 4, start in beats from the song's start,
// sustain in beats (0: none).
struct TEST_SONG_NOTE {
  int fret;
  double beat;
  double length = 0.0;
};

// The chart's MIDI track of the notes (track 0 holds the tempo) and its difficulty.
constexpr int TEST_SONG_TRACK = 1;
constexpr int TEST_SONG_DIFFICULTY = 3;

// A note on every beat from beat 2 on, frets cycling green to orange.
std::vector<TEST_SONG_NOTE> test_song_notes_every_beat(int count);

// Writes a song folder that the library lists ("song.ini" and the smallest chart, one
// track holding only its end); false on failure.
bool write_minimal_song(const std::string &folder, const std::string &artist, const std::string &title);

// Writes "notes.mid", "song.ini" (artist "Test Band", title "Test Song", plus
// `ini_lines`) and, when `seconds` > 0, "song.ogg" and "guitar.ogg" of that length into
// `folder`, creating it. False on failure.
bool write_test_song(const std::string &folder, const std::vector<TEST_SONG_NOTE> &notes, double seconds,
                     const std::string &ini_lines = "");
