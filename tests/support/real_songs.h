// Test support: the packaged real songs (see real_songs_folder in temp_home.h) as
// benchmarks and tests pick them: the densest playable list of them all.
#pragma once
#include <string>

struct DENSEST_LIST {
  std::string folder;  // the song folder
  int track = -1, difficulty = -1;
  double notes_per_second = 0.0;
};

// The list of more than five notes with the most notes a second over its span; track -1
// when there are no real songs. Needs Allegro and the MIDI toolkit's Allegro driver.
DENSEST_LIST find_densest_list();
