// The ".chart" song format read into plain tables in the file's own ticks: the
// resolution, the tempo changes, the named sections, and for every guitar-like
// instrument and difficulty its notes, forced and tap ticks, star power phrases and
// solos. Seconds, logic ticks and the hammer-on rules are the chart loader's
// (game/song); this module only reads the text.
// Depends on the MIDI toolkit's file driver (midi/io) for reading the file; no Allegro.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr int SVL_CHART_TEXT_INSTRUMENTS = 5;   // instrument slots, in the order below
constexpr int SVL_CHART_TEXT_DIFFICULTIES = 4;  // Easy, Medium, Hard, Expert
constexpr int SVL_CHART_TEXT_DEFAULT_RESOLUTION = 192;
constexpr int SVL_CHART_TEXT_OPEN_FRET = 5;     // `fret` of an open note
// A larger file is refused unread: real charts are well under a megabyte.
constexpr size_t SVL_CHART_TEXT_MAX_BYTES = 16u << 20;
// Ticks and lengths above this are lines that do not parse, so a tick plus a length
// always fits in a long long.
constexpr long long SVL_CHART_TEXT_MAX_TICK = 1ll << 62;

// The track each instrument slot stands for, as a MIDI chart names it: "Single",
// "DoubleGuitar", "DoubleBass", "DoubleRhythm", "Keyboard" give "PART GUITAR",
// "PART GUITAR COOP", "PART BASS", "PART RHYTHM" and "PART KEYS".
extern const char *const svl_chart_text_track_name[SVL_CHART_TEXT_INSTRUMENTS];

// "T = N f L" with f 0 to 4 (a fret) or 7 (an open note, fret 5).
struct SVL_CHART_TEXT_NOTE {
  long long tick;
  long long length;
  int fret;  // 0 to 4, or SVL_CHART_TEXT_OPEN_FRET
};

// A stretch of ticks from `tick` to `end`.
struct SVL_CHART_TEXT_SPAN {
  long long tick;
  long long end;
};

// "T = B N": N / 1000 beats a minute from tick T.
struct SVL_CHART_TEXT_TEMPO {
  long long tick;
  long long millibeats;  // above 0
};

// "T = E "section NAME"" in [Events].
struct SVL_CHART_TEXT_SECTION {
  long long tick;
  std::string name;
};

// One instrument at one difficulty, every table in the file's order.
struct SVL_CHART_TEXT_LIST {
  std::vector<SVL_CHART_TEXT_NOTE> notes;
  std::vector<long long> forced;  // ticks of "N 5" lines: the notes there are forced
  std::vector<long long> taps;    // ticks of "N 6" lines: the notes there are taps
  std::vector<SVL_CHART_TEXT_SPAN> star_power;  // "S 2 L": from T up to, not at, T + L
  // "E solo" to "E soloend", both ticks inside; a solo left open ends at the list's
  // latest note.
  std::vector<SVL_CHART_TEXT_SPAN> solos;
};

struct SVL_CHART_TEXT {
  int resolution;  // ticks a quarter note; SVL_CHART_TEXT_DEFAULT_RESOLUTION when unset
  std::vector<SVL_CHART_TEXT_TEMPO> tempo;
  std::vector<SVL_CHART_TEXT_SECTION> sections;  // at most the `max_sections` asked for
  SVL_CHART_TEXT_LIST list[SVL_CHART_TEXT_INSTRUMENTS][SVL_CHART_TEXT_DIFFICULTIES];
};

// Reads the ".chart" text of `size` bytes: an optional UTF-8 byte-order mark, lines
// ended by LF or CR LF, "[Name]" section heads with "{" and "}" lines around
// "key = value" lines. Lines that do not parse (and sections of other instruments) are
// skipped; sections past `max_sections` are dropped. Returns a new record, freed with
// svl_destroy_chart_text, or null when memory runs out.
SVL_CHART_TEXT *svl_parse_chart_text(const char *text, size_t size, int max_sections);

// Reads the file at `path` through the MIDI toolkit's current file driver and parses
// it. Null when it cannot be opened or read, is larger than SVL_CHART_TEXT_MAX_BYTES,
// or memory runs out.
SVL_CHART_TEXT *svl_load_chart_text(const char *path, int max_sections);

// Releases the record; accepts null.
void svl_destroy_chart_text(SVL_CHART_TEXT *chart);
