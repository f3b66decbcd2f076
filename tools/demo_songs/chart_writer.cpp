// Demo-song composer: the chart writer. Builds each track as a list of timed events,
// sorts them (note-offs before note-ons at the same tick, so a repeated lane closes
// before it opens again) and writes the chunks with the toolkit's byte writers.
// Depends on the score and midi/io.
#include "tools/demo_songs/chart_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "midi/io.h"

namespace {

// This is the lowest pitch of each difficulty's lanes, Easy to Expert. A note's pitch is this base
// plus its lane, and a force marker sits at base plus the force value.
constexpr int DIFFICULTY_BASE[4] = {60, 72, 84, 96};
constexpr int SUSTAIN_MIN_STEPS = 6;  // notes this long or longer get a sustain tail
// TRACK_NAME and CHARTED_PARTS are parallel arrays: entry t names the track written for part t,
// and the pads get no chart.
constexpr const char *TRACK_NAME[] = {"PART GUITAR", "PART RHYTHM", "PART DRUMS"};
constexpr int CHARTED_PARTS[] = {PART_LEAD, PART_BASS, PART_DRUMS};

struct TIMED_EVENT {
  uint32_t tick;
  int order;  // 0 note-off, 1 meta, 2 note-on
  std::string bytes;
};

// Builds a MIDI variable-length number, seven bits a byte, most significant first, with the high
// bit set on all but the last byte: 200 becomes 0x81 0x48.
std::string var_len(uint32_t value) {
  std::string out(1, (char)(value & 0x7F));
  while (value >>= 7) out.insert(out.begin(), (char)(0x80 | (value & 0x7F)));
  return out;
}

std::string meta(int type, const std::string &data) {
  return std::string{(char)0xFF, (char)type} + var_len((uint32_t)data.size()) + data;
}

void add_note(std::vector<TIMED_EVENT> &events, uint32_t on, uint32_t off, int note) {
  events.push_back({on, 2, std::string{(char)0x90, (char)note, (char)100}});
  events.push_back({off, 0, std::string{(char)0x80, (char)note, (char)0}});
}

// Sorts its own copy of the events. Each event is stored as its delta from the previous tick, and
// the track closes with an end-of-track meta (type 47) at delta 0.
std::string track_bytes(std::vector<TIMED_EVENT> events) {
  std::stable_sort(events.begin(), events.end(), [](const TIMED_EVENT &a, const TIMED_EVENT &b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::string out;
  uint32_t last = 0;
  for (const TIMED_EVENT &e : events) {
    out += var_len(e.tick - last) + e.bytes;
    last = e.tick;
  }
  return out + var_len(0) + meta(47, "");
}

std::string tempo_track(const SCORE &score) {
  std::vector<TIMED_EVENT> events;
  events.push_back({0, 1, meta(3, score.title)});
  // Time signature meta: 4 beats to the bar, a quarter-note beat (2 as a power of two), 24 clocks
  // a click and 8 thirty-seconds a quarter.
  events.push_back({0, 1, meta(88, std::string{4, 2, 24, 8})});
  for (const SCORE_TEMPO &t : score.tempo) {
    // The tempo meta holds microseconds per quarter in three bytes: 120 bpm gives 500000, written
    // as 0x07 0xA1 0x20.
    uint32_t us = (uint32_t)std::lround(60000000.0 / t.bpm);
    events.push_back({(uint32_t)t.step * CHART_TICKS_PER_STEP, 1,
                      meta(81, std::string{(char)(us >> 16), (char)(us >> 8), (char)us})});
  }
  return track_bytes(events);
}

std::string part_track(const SCORE &score, int part, const char *name) {
  std::vector<TIMED_EVENT> events;
  events.push_back({0, 1, meta(3, name)});
  for (int d = 0; d < 4; d++) {
    for (size_t i = 0; i < score.notes.size(); i++) {
      const SCORE_NOTE &n = score.notes[i];
      if (n.part != part || n.fret < 0 || !chart_keeps_note(score, i, d)) continue;
      uint32_t on = (uint32_t)n.step * CHART_TICKS_PER_STEP;
      // Drums never sustain. A sustained note stops half a step short of its length, and any other
      // note lasts one tick.
      bool sustained = part != PART_DRUMS && n.length >= SUSTAIN_MIN_STEPS;
      uint32_t off = sustained ? on + n.length * CHART_TICKS_PER_STEP - CHART_TICKS_PER_STEP / 2
                                                    : on + 1;
      add_note(events, on, off, DIFFICULTY_BASE[d] + chart_fret(n.fret, d));
      if (d == 3 && n.force != FORCE_NONE) add_note(events, on, on + 1, DIFFICULTY_BASE[d] + n.force);
    }
  }
  return track_bytes(events);
}

bool put_chunk(void *file, const char *id, const std::string &bytes) {
  // A chunk is its 4-byte id, then its length, then its body; each write must report the full size
  // it was asked for.
  return mfk_io_fwrite(file, id, 4) == 4 && mfk_io_mputl((int)bytes.size(), file) >= 0 &&
         mfk_io_fwrite(file, bytes.data(), (int)bytes.size()) == (int)bytes.size();
}

}  // namespace

// The first-of-chord test needs the notes sorted by step, with simultaneous notes of a part next
// to each other.
bool chart_keeps_note(const SCORE &score, size_t index, int difficulty) {
  const SCORE_NOTE &n = score.notes[index];
  // Grid steps: Expert keeps every step, Hard every 2nd, Medium every 4th and Easy every 8th. A
  // note at step 6 stays on Hard but leaves Medium unless it is long.
  int grid = difficulty == 3 ? 1 : difficulty == 2 ? 2 : difficulty == 1 ? 4 : 8;
  bool long_note = n.part != PART_DRUMS && n.length >= 8;
  if (n.step % grid != 0 && !long_note) return false;
  if (difficulty >= 2) return true;
  // Medium and Easy play single notes: only the first note of a chord stays.
  return index == 0 || score.notes[index - 1].step != n.step || score.notes[index - 1].part != n.part;
}

// Medium maps lanes 0 to 4 onto 0,1,2,2,3, and Easy onto 0,1,1,2,2.
int chart_fret(int fret, int difficulty) {
  if (difficulty == 1) return (fret * 3 + 2) / 4;
  if (difficulty == 0) return (fret + 1) / 2;
  return fret;
}

bool write_chart(const SCORE &score, const char *path) {
  void *file = mfk_io_fopen(path, "wb");
  if (!file) return false;
  constexpr int TRACKS = 4;
  // TRACKS counts the tempo track plus the three parts; the && chain stops writing after the first
  // failure.
  bool ok = mfk_io_fwrite(file, "MThd", 4) == 4 && mfk_io_mputl(6, file) >= 0 && mfk_io_mputw(1, file) >= 0 &&
            mfk_io_mputw(TRACKS, file) >= 0 && mfk_io_mputw(CHART_DIVISIONS, file) >= 0;
  ok = ok && put_chunk(file, "MTrk", tempo_track(score));
  for (int t = 0; t < 3; t++) ok = ok && put_chunk(file, "MTrk", part_track(score, CHARTED_PARTS[t], TRACK_NAME[t]));
  // The file is closed even after a failed write, and success needs both the writes and the close.
  return mfk_io_fclose(file) != 0 && ok;
}
