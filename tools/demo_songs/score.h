// Demo-song composer: the score every demo song is made from. Charts and audio are
// both derived from one SCORE, so each charted note has its sound at the same time.
// Times are sixteenth-note steps; a tempo map turns them into seconds.
// Depends on nothing.
#pragma once
#include <string>
#include <vector>

constexpr int STEPS_PER_BEAT = 4;
constexpr int STEPS_PER_BAR = 16;

// The instruments of a song; each has its own audio stem.
enum SCORE_PART { PART_LEAD, PART_BASS, PART_DRUMS, PART_PADS, PART_COUNT };

// Drum voices; their number is also the lane of the drum chart.
enum DRUM_VOICE { DRUM_KICK, DRUM_SNARE, DRUM_HAT, DRUM_TOM, DRUM_CRASH };

// Chart markers forcing how a note is played (the chart's +5 and +6 note numbers).
enum FORCE_MARK { FORCE_NONE = 0, FORCE_HAMMER_ON = 5, FORCE_STRUM = 6 };

struct SCORE_NOTE {
  int part;       // SCORE_PART
  int step;       // start, in steps from the first downbeat
  int length;     // in steps
  int pitch;      // MIDI pitch; for drums a DRUM_VOICE
  float velocity; // 0..1
  int fret;       // chart lane 0..4, or -1 for notes that are not charted (pads)
  int force;      // FORCE_MARK, honoured on the hardest chart only
};

// A tempo from a step onwards.
struct SCORE_TEMPO {
  int step;
  double bpm;
};

struct SCORE {
  std::string folder;  // folder name inside the collection
  std::string title;
  std::string artist;
  int delay_ms = 0;    // written as the song's delay; the audio is shifted by it
  int tier = 1;
  int sort = 0;
  int total_steps = 0;
  std::vector<SCORE_TEMPO> tempo;  // sorted by step, first at step 0
  std::vector<SCORE_NOTE> notes;   // sorted by step
};

// Seconds from the first downbeat to `step` (fractional steps allowed).
double score_seconds(const SCORE &score, double step);

// The demo songs, composed from their plans; same output on every run.
std::vector<SCORE> compose_demo_songs();
