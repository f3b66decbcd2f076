// Demo-song composer: the score module. Turns three short song plans (key, tempo, chords, form) into
// full scores: lead guitar melody with runs and power chords, bass line, drum kit and
// pad chords. Patterns are written as text, one character per sixteenth step:
// 'x' a note, 'c' a power chord, 'h' / 's' a note forced to hammer-on / strum,
// '-' holds the previous note, '.' rests. Depends on score.h.
#include "tools/demo_songs/score.h"

#include <algorithm>
#include <cstdint>

namespace {

// The order of SECTION must match the rows of DRUMS and BASS, which are indexed by section.
enum SECTION { INTRO, VERSE, CHORUS, BRIDGE, OUTRO };

struct FORM_PART {
  SECTION section;
  int bars;
};

struct SONG_PLAN {
  const char *folder, *title, *artist;
  int delay_ms, sort;
  int root;              // tonic in the bass octave (MIDI pitch)
  bool minor;
  double bpm;
  int tempo_change_bar;  // bar where bpm_after starts, or -1
  double bpm_after;
  int verse_chords[4], chorus_chords[4];  // scale degrees, one chord a bar
  std::vector<FORM_PART> form;
  uint32_t seed;
};

const std::vector<SONG_PLAN> &plans() {
  // Entries follow SONG_PLAN's field order. Only the second song has a tempo_change_bar, so only
  // it changes tempo.
  static const std::vector<SONG_PLAN> table = {
      {"Neon Boulevard", "Neon Boulevard", "The Static Lanterns", 0, 1, 45, true, 120, -1, 0,
       {0, 5, 2, 6}, {0, 3, 5, 4},
       {{INTRO, 4}, {VERSE, 8}, {CHORUS, 8}, {VERSE, 4}, {BRIDGE, 4}, {CHORUS, 8}, {OUTRO, 2}}, 0x51A7u},
      {"Harbour Lights", "Harbour Lights", "Copper Kites", 350, 2, 50, false, 112, 18, 136,
       {0, 4, 5, 3}, {3, 0, 4, 5},
       {{INTRO, 2}, {VERSE, 8}, {CHORUS, 8}, {BRIDGE, 4}, {CHORUS, 8}, {VERSE, 4}, {OUTRO, 2}}, 0xB0A7u},
      {"Midnight Gearbox", "Midnight Gearbox", "Velvet Voltage", 120, 3, 40, true, 150, -1, 0,
       {0, 6, 5, 6}, {5, 6, 0, 0},
       {{INTRO, 4}, {VERSE, 8}, {CHORUS, 8}, {VERSE, 8}, {BRIDGE, 4}, {CHORUS, 8}, {OUTRO, 4}}, 0x6EA2u},
  };
  return table;
}

// Small deterministic generator; the same seed always composes the same song.
struct DICE {
  uint32_t state;
  // This is a linear congruential step; the roll uses bits 16 and up, modulo sides, giving 0 to
  // sides-1.
  int roll(int sides) {
    state = state * 1664525u + 1013904223u;
    return (int)((state >> 16) % (uint32_t)sides);
  }
};

constexpr int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};

const char *const LEAD_VERSE[] = {"x.x.x.x.x...x.x.", "x..x..x.x-------", "x.x.x.h.x.x.x-..",
                                  "x-------x.x.x.x."};
const char *const LEAD_CHORUS[] = {"c..c..c.c..c..c.", "x.xxxxx.x.x.xxxx", "c-------c.c.c.c.",
                                   "x.x.xsxsx.x.c---"};
const char *const LEAD_BRIDGE[] = {"x-------x-------", "x---x---x-------"};
const char *const LEAD_OUTRO = "c---------------";

const char *const BASS[] = {"x---------------", "x.x.x.x.x.x.x.x.", "x.xxx.x.x.xxx.x.", "x-------x-------",
                            "x---------------"};
constexpr int BASS_INTERVALS[8] = {0, 0, 7, 0, 12, 0, 7, 5};

struct DRUM_BAR {
  const char *kick, *snare, *hat;
};
constexpr DRUM_BAR DRUMS[] = {
    {"x.......x.......", "................", "x.x.x.x.x.x.x.x."},
    {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x."},
    {"x..x..x.x..x..x.", "....x.......x...", "xxxxxxxxxxxxxxxx"},
    {"x.......x.......", "........x.......", "x...x...x...x..."},
    {"x...............", "................", "................"},
};
constexpr const char *DRUM_FILL = "........x.x.xxxx";

struct COMPOSER {
  const SONG_PLAN &plan;
  SCORE &score;
  DICE dice;
  int lead_step = 4;  // current melody position in scale steps above the lead's tonic

  int scale(int degree) const {
    const int *s = plan.minor ? MINOR : MAJOR;
    // Rounds the octave down for negative degrees too: degree -1 gives octave -1, so s[6] - 12,
    // the seventh degree an octave lower.
    int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return s[degree - 7 * octave] + 12 * octave;
  }

  void add(int part, int step, int length, int pitch, float velocity, int fret, int force = FORCE_NONE) {
    score.notes.push_back(SCORE_NOTE{part, step, length, pitch, velocity, fret, force});
  }

  // Steps a pattern note lasts: its held steps, or up to the next note (at most a beat).
  static int note_length(const char *pattern, int i) {
    // A run of '-' sets the length ("x---" lasts 4). Otherwise the note lasts until the next
    // non-rest, capped at a beat, so "x.x" gives 2 and "xx" gives 1.
    int held = 1;
    while (i + held < STEPS_PER_BAR && pattern[i + held] == '-') held++;
    if (held > 1) return held;
    int gap = 1;
    while (i + gap < STEPS_PER_BAR && pattern[i + gap] == '.' && gap < STEPS_PER_BEAT) gap++;
    return gap;
  }

  int nearest_chord_tone(int chord) const {
    int best = lead_step, best_distance = 99;
    // Candidates are the chord's degree plus 0, 2 and 4 across four octaves, kept within the
    // melody range 0..9; ties keep the first one found. For chord 5 at lead_step 4 the result is
    // 5.
    for (int octave = -7; octave <= 14; octave += 7)
      for (int k = 0; k <= 4; k += 2) {
        int candidate = chord + k + octave;
        if (candidate < 0 || candidate > 9) continue;
        int distance = std::abs(candidate - lead_step);
        if (distance < best_distance) best = candidate, best_distance = distance;
      }
    return best;
  }

  void lead_bar(const char *pattern, int bar_step, int chord) {
    int direction = dice.roll(2) ? 1 : -1;
    for (int i = 0; i < STEPS_PER_BAR; i++) {
      char c = pattern[i];
      if (c == '.' || c == '-') continue;
      int length = note_length(pattern, i);
      float velocity = i % 4 == 0 ? 0.95f : 0.8f;
      if (c == 'c') {
        // Power chord: the chord's root and fifth, charted as two neighbouring lanes.
        int pitch = plan.root + 12 + scale(chord);
        // Lanes follow the chord degree: chord 5 gives 15 / 6 = 2, so lanes 2 and 3. The cap at 3
        // keeps the second lane at most 4.
        int fret = std::min(3, chord * 3 / 6);
        add(PART_LEAD, bar_step + i, length, pitch, velocity, fret);
        add(PART_LEAD, bar_step + i, length, pitch + 7, velocity, fret + 1);
        continue;
      }
      // On every eighth step the melody snaps to the chord tone nearest its current step.
      if (i % 8 == 0) {
        lead_step = nearest_chord_tone(chord);
      } else if (length == 1) {
        // Runs move stepwise, turning at the edges of the range.
        if (lead_step + direction < 0 || lead_step + direction > 9) direction = -direction;
        // A run moves one or two scale steps. The turn looks only one step ahead, and the clamp
        // below holds a two-step move inside 0..9.
        lead_step += direction * (1 + dice.roll(2));
      } else {
        // Longer notes move -2..2 scale steps, with 0 turned into +1 so the pitch changes unless
        // the clamp holds it at an edge.
        int move = dice.roll(5) - 2;
        lead_step += move == 0 ? 1 : move;
      }
      lead_step = std::clamp(lead_step, 0, 9);
      int pitch = plan.root + 24 + scale(lead_step);
      // Maps melody steps 0..9 onto lanes 0..4: step 0 goes to lane 0, 4 to lane 2 and 9 to lane
      // 4.
      int fret = (lead_step * 4 + 4) / 9;
      int force = c == 'h' ? FORCE_HAMMER_ON : c == 's' ? FORCE_STRUM : FORCE_NONE;
      add(PART_LEAD, bar_step + i, length, pitch, velocity, fret, force);
    }
  }

  void bass_bar(const char *pattern, int bar_step, int chord) {
    int k = 0;
    for (int i = 0; i < STEPS_PER_BAR; i++) {
      if (pattern[i] != 'x') continue;
      // k counts only this bar's notes, so each bar's first note plays the root and the interval
      // pattern restarts.
      int interval = BASS_INTERVALS[k++ % 8];
      int pitch = plan.root + scale(chord) + interval;
      // The lane follows the semitone interval (root 0, fourth 1, fifth 2, octave 4), one higher
      // on chords of degree 4 and up, capped at 4.
      int fret = std::min(4, (interval == 0 ? 0 : interval == 5 ? 1 : interval == 7 ? 2 : 4) + (chord >= 4 ? 1 : 0));
      add(PART_BASS, bar_step + i, note_length(pattern, i), pitch, i % 4 == 0 ? 0.95f : 0.8f, fret);
    }
  }

  void drum_line(const char *pattern, int voice, int bar_step, float velocity) {
    for (int i = 0; i < STEPS_PER_BAR; i++)
      if (pattern[i] == 'x') add(PART_DRUMS, bar_step + i, 1, voice, i % 4 == 0 ? velocity : velocity * 0.8f, voice);
  }

  void drum_bar(SECTION section, int bar_step, bool first_bar, bool last_bar) {
    const DRUM_BAR &d = DRUMS[section];
    drum_line(d.kick, DRUM_KICK, bar_step, 1.0f);
    drum_line(d.snare, DRUM_SNARE, bar_step, 0.9f);
    // Every section but the outro ends with a tom fill over the second half of its last bar.
    if (last_bar && section != OUTRO) {
      drum_line(DRUM_FILL, DRUM_TOM, bar_step, 0.85f);
      // The hats stop where the fill takes over.
      std::string hat(d.hat);
      std::fill(hat.begin() + 8, hat.end(), '.');
      drum_line(hat.c_str(), DRUM_HAT, bar_step, 0.6f);
    } else {
      drum_line(d.hat, DRUM_HAT, bar_step, 0.6f);
    }
    // A 16-step crash opens every section except verses.
    if (first_bar && section != VERSE) add(PART_DRUMS, bar_step, 16, DRUM_CRASH, 0.9f, DRUM_CRASH);
  }

  void pads_bar(int bar_step, int chord, int bars) {
    // Plays the triad (degree, +2, +4) an octave above the bass root; fret -1 makes the chart
    // writer skip these notes.
    for (int k = 0; k <= 4; k += 2)
      add(PART_PADS, bar_step, STEPS_PER_BAR * bars, plan.root + 12 + scale(chord + k), 0.6f, -1);
  }

  void compose() {
    int bar = 0;
    for (const FORM_PART &part : plan.form) {
      for (int b = 0; b < part.bars; b++, bar++) {
        int step = bar * STEPS_PER_BAR;
        bool chorus_like = part.section == CHORUS || part.section == BRIDGE;
        // Index each array on its own: g++ 12 with -fsanitize=undefined misreads a
        // subscript applied to a conditional between two arrays.
        int chord = chorus_like ? plan.chorus_chords[b % 4] : plan.verse_chords[b % 4];
        if (part.section == OUTRO) chord = 0;
        switch (part.section) {
          case INTRO: break;
          // Verses pick their pattern with a random offset, while choruses and bridges cycle their
          // patterns in order.
          case VERSE: lead_bar(LEAD_VERSE[(b + dice.roll(2)) % 4], step, chord); break;
          case CHORUS: lead_bar(LEAD_CHORUS[b % 4], step, chord); break;
          case BRIDGE: lead_bar(LEAD_BRIDGE[b % 2], step, chord); break;
          case OUTRO:
            if (b == 0) lead_bar(LEAD_OUTRO, step, chord);
            break;
        }
        bass_bar(BASS[part.section], step, chord);
        drum_bar(part.section, step, b == 0, b == part.bars - 1);
        // The outro gets one pad chord held for all its bars; other sections restate the chord
        // every bar.
        if (part.section != OUTRO || b == 0) pads_bar(step, chord, part.section == OUTRO ? part.bars : 1);
      }
    }
    // Notes were added bar by bar and part by part. The stable sort orders them by step but keeps
    // the insertion order within a step, which chart_keeps_note's first-of-chord test relies on.
    score.total_steps = bar * STEPS_PER_BAR;
    std::stable_sort(score.notes.begin(), score.notes.end(),
                     [](const SCORE_NOTE &a, const SCORE_NOTE &b) { return a.step < b.step; });
  }
};

}  // namespace

// Walks the tempo segments in step order, adding each segment's share of the span before step at
// its own bpm; the last segment runs without end. With one tempo of 120 bpm, step 2 *
// STEPS_PER_BEAT gives 2 beats of 0.5 s, so 1 s.
double score_seconds(const SCORE &score, double step) {
  double seconds = 0;
  for (size_t i = 0; i < score.tempo.size(); i++) {
    double from = score.tempo[i].step;
    double to = i + 1 < score.tempo.size() ? score.tempo[i + 1].step : 1e18;
    if (step <= from) break;
    double span = std::min(step, to) - from;
    seconds += span / STEPS_PER_BEAT * 60.0 / score.tempo[i].bpm;
  }
  return seconds;
}

std::vector<SCORE> compose_demo_songs() {
  std::vector<SCORE> songs;
  for (const SONG_PLAN &plan : plans()) {
    SCORE score;
    score.folder = plan.folder;
    score.title = plan.title;
    score.artist = plan.artist;
    score.delay_ms = plan.delay_ms;
    score.sort = plan.sort;
    score.tempo.push_back(SCORE_TEMPO{0, plan.bpm});
    // Only a positive tempo_change_bar adds a second tempo, starting at the first step of that
    // bar.
    if (plan.tempo_change_bar > 0) score.tempo.push_back(SCORE_TEMPO{plan.tempo_change_bar * STEPS_PER_BAR, plan.bpm_after});
    // Each song gets a fresh DICE seeded from its own plan, so no song depends on the rolls of
    // another.
    COMPOSER composer{plan, score, DICE{plan.seed}};
    composer.compose();
    songs.push_back(std::move(score));
  }
  return songs;
}
