// The song chart: loads a song folder's "song.ini" and its chart, "notes.mid" or else
// "notes.chart", into note lists per track and difficulty (with the hammer-on rules),
// marks the notes inside tap stretches and star power phrases, records phrases, solos
// and named sections, builds the beat markers from the tempo map, and hides notes
// already passed.
// Depends on the MIDI reader (midi/midi), the ".chart" reader (game/chart_text) and
// Allegro's paths and configuration files.
#include "game/song.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "game/chart_text.h"   // the ".chart" text read into tables
#include "game/controller.h"   // SVL_GUITAR_FRETS: the chart has a lane per guitar fret
#include "kwf/config_table.h"  // kwf_load_config_file: "song.ini" read safely
#include "kwf/handle.h"        // owning handles of paths and the read ".chart"
#include "kwf/utf8.h"          // section names cut at a whole character
#include "midi/io.h"           // the file driver both charts are read through

const int svl_song_difficulty_range_start[SVL_SONG_DIFFICULTIES] = {60, 72, 84, 96};

static_assert(SVL_SONG_OPEN_FRET == SVL_CHART_TEXT_OPEN_FRET);
static_assert(SVL_SONG_MAX_TRACKS >= SVL_CHART_TEXT_INSTRUMENTS);
static_assert(SVL_SONG_DIFFICULTIES == SVL_CHART_TEXT_DIFFICULTIES);

constexpr char MIDI_FILE_NAME[] = "notes.mid";
constexpr char CHART_FILE_NAME[] = "notes.chart";

constexpr int NOTES_PER_DIFFICULTY = 12;
constexpr int HOPO_MARKER = 5;   // offset of "the note here is a hammer-on"
constexpr int STRUM_MARKER = 6;  // offset of "the note here is strummed"
constexpr int OPEN_OFFSET = -1;  // offset of an open note, in a track that has them
constexpr double TEMPO_SNAP_SECONDS = 0.05;
constexpr double DEFAULT_BEAT_SECONDS = 0.5;  // 120 beats a minute

// Newer MIDI charts: notes that mark stretches of a track for all four difficulties,
// and the texts that switch open notes on and name sections.
constexpr int SOLO_NOTE = 103;
constexpr int TAP_NOTE = 104;
constexpr int STAR_POWER_NOTE = 116;
constexpr int META_TEXT = 1;
constexpr std::string_view ENHANCED_OPENS_TEXT = "[ENHANCED_OPENS]";
constexpr std::string_view EVENTS_TRACK_NAME = "EVENTS";
constexpr std::array<std::string_view, 2> SECTION_TEXT_PREFIXES = {"[section ", "[prc_"};

namespace {

struct STREAM_NAME {
  std::string_view track_name;
  int stream;
};

constexpr std::array<STREAM_NAME, 6> stream_names = {{
    {"T1 GEMS", 1},
    {"PART GUITAR", 1},
    {"PART BASS", 2},
    {"PART GUITAR COOP", 2},
    {"PART RHYTHM", 2},
    {"PART DRUMS", 3},
}};

int stream_of_track(const char *name) {
  if (!name) return -1;
  for (const STREAM_NAME &entry : stream_names)
    if (entry.track_name == name) return entry.stream;
  return -1;
}

// Integer part toward zero of a count of logic ticks, held inside int's range so that
// a corrupt chart's absurd times cannot overflow.
int whole_ticks(double ticks) {
  if (std::isnan(ticks)) return 0;
  if (ticks >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (ticks <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(ticks);
}

// The logic tick of a chart time in seconds, the song's delay added.
int logic_tick(const SVL_SONG *song, double seconds) {
  return whole_ticks((seconds + song->delay) * SVL_TICKS_PER_SECOND);
}

// "song.ini" delay: an integer of milliseconds, kept inside int's range.
double read_delay(ALLEGRO_CONFIG *ini) {
  const char *text = al_get_config_value(ini, "song", "delay");
  if (!text) return 0.0;
  long value = std::strtol(text, nullptr, 10);
  value = std::clamp<long>(value, INT_MIN, INT_MAX);
  return static_cast<int>(value) / 1000.0;
}

// --- Notes, shared by both chart files ---

// A list's slots and its notes, slot i pointing at note i, in one allocation (released
// by freeing the slots): a list never grows once loaded, and a record per note would
// cost an allocation per note. The notes are written whole as they are made. Null
// when memory runs out.
SVL_SONG_NOTE **allocate_notes(int count) {
  static_assert(sizeof(SVL_SONG_NOTE *) % alignof(SVL_SONG_NOTE) == 0);
  size_t size = static_cast<size_t>(count);
  auto **slots = static_cast<SVL_SONG_NOTE **>(
      std::malloc(size * (sizeof(SVL_SONG_NOTE *) + sizeof(SVL_SONG_NOTE))));
  if (!slots) return nullptr;
  auto *notes = reinterpret_cast<SVL_SONG_NOTE *>(slots + size);
  for (size_t n = 0; n < size; n++) slots[n] = &notes[n];
  return slots;
}

// Writes a new note of the fret sounding from `start` to `end` seconds.
void set_note(const SVL_SONG *song, SVL_SONG_NOTE *note, int fret, double start, double end) {
  *note = SVL_SONG_NOTE{};
  note->fret = fret;
  note->start = logic_tick(song, start);
  note->length = whole_ticks((end + song->delay) * SVL_TICKS_PER_SECOND - note->start);
  note->visible = 1;
  note->unplayed = 1;
  note->played_to = note->start;
}

// The hammer-on rules: decides this note's hopo from the marker at its tick and the
// distance to the previous note-on of its difficulty; may clear the previous note's.
// An open note is a fret of its own here.
void decide_hopo(SVL_SONG_TRACK *list, SVL_SONG_NOTE *note, int marker, long long last,
                 long long tick, long long threshold, int *chord) {
  long long delta = tick - last;
  if (marker == HOPO_MARKER || marker == STRUM_MARKER) {
    note->hopo = marker == HOPO_MARKER;
    if (last >= 0 && delta > 0) *chord = 0;
    return;
  }
  SVL_SONG_NOTE *previous = list->note_count > 0 ? list->notes[list->note_count - 1] : nullptr;
  note->hopo = 0;
  if (last < 0) return;
  if (delta <= 0) {
    if (previous) previous->hopo = 0;
    *chord = 1;
  } else if (delta <= threshold) {
    note->hopo = *chord == 0 && previous && previous->fret != note->fret;
    *chord = 0;
  } else {
    *chord = 0;
  }
}

// --- Stretches of chart ticks: phrases, solos, taps ---

// The chart ticks from `from` up to, not at, `to`, and the seconds where it begins and
// ends as a phrase.
struct CHART_SPAN {
  long long from;
  long long to;
  double from_seconds;
  double to_seconds;
};

// What a chart marks over its notes, for all lists it applies to.
struct MARKINGS {
  std::vector<CHART_SPAN> star_power;
  std::vector<CHART_SPAN> solos;
  std::vector<CHART_SPAN> taps;
  bool empty() const { return star_power.empty() && solos.empty() && taps.empty(); }
};

// A list's notes in chart-tick order (list order among equal ticks), so the notes
// inside a span are one run found by binary search: a chart may list its notes out of
// time order, and a check of every note against every span could take hours.
struct NOTES_BY_TICK {
  std::vector<long long> tick;
  std::vector<int> note;  // the list index of each; empty when that is the order itself
  int note_at(size_t k) const { return note.empty() ? static_cast<int>(k) : note[k]; }
};

NOTES_BY_TICK order_by_tick(std::vector<long long> note_tick) {
  NOTES_BY_TICK order;
  if (std::is_sorted(note_tick.begin(), note_tick.end())) {
    order.tick = std::move(note_tick);
    return order;
  }
  order.note.resize(note_tick.size());
  for (size_t n = 0; n < note_tick.size(); n++) order.note[n] = static_cast<int>(n);
  std::stable_sort(order.note.begin(), order.note.end(),
                   [&](int a, int b) { return note_tick[a] < note_tick[b]; });
  order.tick.resize(note_tick.size());
  for (size_t k = 0; k < note_tick.size(); k++) order.tick[k] = note_tick[order.note[k]];
  return order;
}

// The first index from `from` on whose tick is not below `tick`, in ticks sorted and all
// below `tick` before `from`. It strides out from `from` in doubling steps, so an answer
// near the last one (the next span of a chart listed in time order) costs a few steps.
size_t first_not_below(const std::vector<long long> &ticks, size_t from, long long tick) {
  size_t low = from, stride = 1;
  while (low + stride <= ticks.size() && ticks[low + stride - 1] < tick) {
    low += stride;
    stride *= 2;
  }
  auto high = ticks.begin() + static_cast<std::ptrdiff_t>(std::min(low + stride, ticks.size()));
  return static_cast<size_t>(std::lower_bound(ticks.begin() + static_cast<std::ptrdiff_t>(low), high, tick) -
                             ticks.begin());
}

// Finds the runs of `order` inside spans taken one after another: a span that starts no
// earlier than the one before is searched from where that one's run began.
struct RUN_FINDER {
  const NOTES_BY_TICK *order;
  size_t first;    // where the last span's run began
  long long from;  // where the last span began
};

// The run of the finder's order inside a span: [first, last).
std::pair<size_t, size_t> run_inside(RUN_FINDER *finder, const CHART_SPAN &span) {
  const std::vector<long long> &ticks = finder->order->tick;
  size_t first = first_not_below(ticks, span.from >= finder->from ? finder->first : 0, span.from);
  size_t last = first_not_below(ticks, first, std::max(span.to, span.from));
  finder->first = first;
  finder->from = span.from;
  return {first, last};
}

// For every note in list order, whether any span holds it (under two overlapping spans
// it is inside once).
std::vector<char> notes_inside(const NOTES_BY_TICK &order, const std::vector<CHART_SPAN> &spans) {
  std::vector<int> depth(order.tick.size() + 1, 0);
  RUN_FINDER finder{&order, 0, LLONG_MIN};
  for (const CHART_SPAN &span : spans) {
    auto [first, last] = run_inside(&finder, span);
    depth[first]++;
    depth[last]--;
  }
  std::vector<char> inside(order.tick.size(), 0);
  int open = 0;
  for (size_t k = 0; k < order.tick.size(); k++) {
    open += depth[k];
    inside[order.note_at(k)] = open > 0;
  }
  return inside;
}

void set_flag(SVL_SONG_TRACK *list, const std::vector<char> &inside, unsigned char flag) {
  for (int n = 0; n < list->note_count; n++)
    if (inside[n]) list->notes[n]->flags |= flag;
}

// The phrase records of `spans` for one list; false when memory runs out.
bool make_phrases(const SVL_SONG *song, const NOTES_BY_TICK &order, const std::vector<CHART_SPAN> &spans,
                  SVL_SONG_PHRASE **phrases, int *count) {
  if (spans.empty()) return true;
  *phrases = static_cast<SVL_SONG_PHRASE *>(std::calloc(spans.size(), sizeof(SVL_SONG_PHRASE)));
  if (!*phrases) return false;
  RUN_FINDER finder{&order, 0, LLONG_MIN};
  for (const CHART_SPAN &span : spans) {
    auto [first, last] = run_inside(&finder, span);
    SVL_SONG_PHRASE &phrase = (*phrases)[(*count)++];
    phrase.start = logic_tick(song, span.from_seconds);
    phrase.end = logic_tick(song, span.to_seconds);
    phrase.first_note = first < last ? order.note_at(first) : -1;
    phrase.note_count = static_cast<int>(last - first);
  }
  return true;
}

// Gives a filled list its tap and star power flags, its phrases and its solos.
bool mark_list(const SVL_SONG *song, SVL_SONG_TRACK *list, const NOTES_BY_TICK &order,
               const MARKINGS &markings) {
  if (!markings.taps.empty()) set_flag(list, notes_inside(order, markings.taps), SVL_SONG_NOTE_TAP);
  if (!markings.star_power.empty())
    set_flag(list, notes_inside(order, markings.star_power), SVL_SONG_NOTE_STAR_POWER);
  return make_phrases(song, order, markings.star_power, &list->star_power, &list->star_power_count) &&
         make_phrases(song, order, markings.solos, &list->solo, &list->solo_count);
}

// --- Sections ---

void add_section(std::vector<SVL_SONG_SECTION> &sections, std::string_view name, int start) {
  if (static_cast<int>(sections.size()) >= SVL_SONG_MAX_SECTIONS) return;
  SVL_SONG_SECTION section{};
  size_t length = kwf_utf8_cut_length(name, sizeof section.name - 1);
  std::memcpy(section.name, name.data(), length);
  section.start = start;
  sections.push_back(section);
}

bool keep_sections(SVL_SONG *song, const std::vector<SVL_SONG_SECTION> &sections) {
  if (sections.empty()) return true;
  song->section = static_cast<SVL_SONG_SECTION *>(std::malloc(sections.size() * sizeof(SVL_SONG_SECTION)));
  if (!song->section) return false;
  std::memcpy(song->section, sections.data(), sections.size() * sizeof(SVL_SONG_SECTION));
  song->section_count = static_cast<int>(sections.size());
  return true;
}

// --- "notes.mid" ---

// The ranges follow each other without gaps, so a division finds the one holding the
// note: this runs several times for every event of a chart.
int difficulty_of_note(int note) {
  int lowest = svl_song_difficulty_range_start[0];
  if (note < lowest) return -1;
  int d = (note - lowest) / NOTES_PER_DIFFICULTY;
  return d < SVL_SONG_DIFFICULTIES ? d : -1;
}

bool is_sounding_note_on(const MFK_MIDI_EVENT *event) {
  return event->type == MFK_NOTE_ON && event->param[1] != 0;
}

bool is_note_off(const MFK_MIDI_EVENT *event) {
  return event->type == MFK_NOTE_OFF || (event->type == MFK_NOTE_ON && event->param[1] == 0);
}

bool is_text(const MFK_MIDI_EVENT *event) {
  return event->type == MFK_META_EVENT && event->meta_type == META_TEXT && event->text;
}

// The difficulty and offset within it of a sounding note-on; false for anything else.
// In a track with open notes, the note just below a difficulty's range is its open note.
bool chart_note(const MFK_MIDI_EVENT *event, bool opens, int *difficulty, int *offset) {
  if (!is_sounding_note_on(event)) return false;
  int note = event->param[0];
  int above = difficulty_of_note(note + 1);
  if (opens && above >= 0 && note + 1 == svl_song_difficulty_range_start[above]) {
    *difficulty = above;
    *offset = OPEN_OFFSET;
    return true;
  }
  int d = difficulty_of_note(note);
  if (d < 0) return false;
  *difficulty = d;
  *offset = note - svl_song_difficulty_range_start[d];
  return true;
}

// The fret of the note at an offset, or -1 for a marker or an unused offset.
int fret_of_offset(int offset) {
  if (offset == OPEN_OFFSET) return SVL_SONG_OPEN_FRET;
  return offset >= 0 && offset < SVL_GUITAR_FRETS ? offset : -1;
}

int charted_track_count(const MFK_MIDI *midi) {
  return std::min(midi->track_count, SVL_SONG_MAX_TRACKS);
}

bool has_open_notes(const MFK_MIDI_TRACK *track) {
  for (int e = 0; e < track->event_count; e++)
    if (is_text(track->event[e]) && track->event[e]->text == ENHANCED_OPENS_TEXT) return true;
  return false;
}

// The notes each difficulty's list of one track receives.
using NOTE_COUNTS = std::array<int, SVL_SONG_DIFFICULTIES>;

// For every sounding note-on, the index of the first later note-off of the same note
// number (any channel), or -1: one backward walk instead of a search per note. The
// same walk counts the notes each list will hold (charted note-ons with a note-off).
void find_note_offs(const MFK_MIDI_TRACK *track, bool opens, int *note_off, NOTE_COUNTS *made) {
  std::array<int, 256> next_off;
  next_off.fill(-1);
  made->fill(0);
  for (int e = track->event_count - 1; e >= 0; e--) {
    const MFK_MIDI_EVENT *event = track->event[e];
    if (event->type != MFK_NOTE_ON && event->type != MFK_NOTE_OFF) continue;
    int note = event->param[0] & 0xFF;
    if (is_note_off(event)) {
      next_off[note] = e;
      continue;
    }
    note_off[e] = next_off[note];
    int d, offset;
    if (note_off[e] >= 0 && chart_note(event, opens, &d, &offset) && fret_of_offset(offset) >= 0)
      (*made)[d]++;
  }
}

// The phrases, solos and tap stretches a track marks with notes 116, 103 and 104, each
// from its note-on to its note-off.
void find_markings(const MFK_MIDI_TRACK *track, const int *note_off, MARKINGS *markings) {
  for (int e = 0; e < track->event_count; e++) {
    const MFK_MIDI_EVENT *event = track->event[e];
    if (!is_sounding_note_on(event) || note_off[e] < 0) continue;
    int note = event->param[0];
    std::vector<CHART_SPAN> *spans = note == STAR_POWER_NOTE ? &markings->star_power
                                     : note == SOLO_NOTE     ? &markings->solos
                                     : note == TAP_NOTE      ? &markings->taps
                                                             : nullptr;
    const MFK_MIDI_EVENT *off = track->event[note_off[e]];
    if (spans) spans->push_back({event->tick, off->tick, event->time, off->time});
  }
}

// Hammer-on and strum markers of the events sharing one tick: for each difficulty the
// offset of its first marker there, or 0.
struct TICK_MARKERS {
  int end;  // index after the last event of the tick
  std::array<int, SVL_SONG_DIFFICULTIES> marker;
};

// The reader keeps ticks growing within a track, so the events of one tick are
// neighbours: each tick's markers are gathered once, when its first event is reached.
void gather_markers(const MFK_MIDI_TRACK *track, int first, bool opens, TICK_MARKERS *markers) {
  uint32_t tick = track->event[first]->tick;
  markers->marker.fill(0);
  int e = first;
  for (; e < track->event_count && track->event[e]->tick == tick; e++) {
    int d, offset;
    if (!chart_note(track->event[e], opens, &d, &offset)) continue;
    if ((offset == HOPO_MARKER || offset == STRUM_MARKER) && markers->marker[d] == 0)
      markers->marker[d] = offset;
  }
  markers->end = e;
}

// Makes the notes of track t into its lists, whose arrays hold exactly the notes that
// find_note_offs counted with the same note-offs. With `note_tick`, each list's notes'
// MIDI ticks are kept there too.
void fill_track(SVL_SONG *song, int t, const int *note_off, bool opens,
                std::array<std::vector<long long>, SVL_SONG_DIFFICULTIES> *note_tick) {
  const MFK_MIDI *midi = song->midi;
  const MFK_MIDI_TRACK *track = midi->track[t];
  int stream = stream_of_track(track->name);
  std::array<long long, SVL_SONG_DIFFICULTIES> last;
  last.fill(-1);
  std::array<int, SVL_SONG_DIFFICULTIES> chord = {};
  long long threshold = midi->raw->divisions / 3;
  TICK_MARKERS markers = {0, {}};

  for (int i = 0; i < track->event_count; i++) {
    if (i >= markers.end) gather_markers(track, i, opens, &markers);
    const MFK_MIDI_EVENT *event = track->event[i];
    int d, offset;
    if (!chart_note(event, opens, &d, &offset)) continue;
    int fret = fret_of_offset(offset);
    if (fret < 0) continue;
    SVL_SONG_TRACK *list = &song->track[t][d];
    list->stream = stream;
    if (note_off[i] < 0) {
      last[d] = event->tick;
      continue;
    }
    SVL_SONG_NOTE *note = list->notes[list->note_count];
    set_note(song, note, fret, event->time, track->event[note_off[i]]->time);
    decide_hopo(list, note, markers.marker[d], last[d], event->tick, threshold, &chord[d]);
    last[d] = event->tick;
    list->note_count++;
    if (note_tick) (*note_tick)[d].push_back(event->tick);
  }
}

// The note lists of every charted track, with what the track marks over them; false
// when memory runs out.
bool fill_midi_notes(SVL_SONG *song) {
  const MFK_MIDI *midi = song->midi;
  int most_events = 0;
  for (int t = 0; t < charted_track_count(midi); t++)
    most_events = std::max(most_events, midi->track[t]->event_count);
  std::unique_ptr<int[]> note_off(new (std::nothrow) int[most_events > 0 ? most_events : 1]);
  if (!note_off) return false;
  for (int t = 0; t < charted_track_count(midi); t++) {
    const MFK_MIDI_TRACK *track = midi->track[t];
    bool opens = has_open_notes(track);
    NOTE_COUNTS made;
    find_note_offs(track, opens, note_off.get(), &made);
    for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++) {
      if (made[d] == 0) continue;
      song->track[t][d].notes = allocate_notes(made[d]);
      if (!song->track[t][d].notes) return false;
    }
    MARKINGS markings;
    find_markings(track, note_off.get(), &markings);
    // Most charts mark nothing: their notes' ticks are not kept.
    std::array<std::vector<long long>, SVL_SONG_DIFFICULTIES> note_tick;
    if (!markings.empty())
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++) note_tick[d].reserve(made[d]);
    fill_track(song, t, note_off.get(), opens, markings.empty() ? nullptr : &note_tick);
    if (markings.empty()) continue;
    for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++)
      if (made[d] > 0 &&
          !mark_list(song, &song->track[t][d], order_by_tick(std::move(note_tick[d])), markings))
        return false;
  }
  return true;
}

// "[section NAME]" and "[prc_NAME]" texts of every track named "EVENTS".
bool find_midi_sections(SVL_SONG *song) {
  std::vector<SVL_SONG_SECTION> sections;
  const MFK_MIDI *midi = song->midi;
  for (int t = 0; t < midi->track_count; t++) {
    const MFK_MIDI_TRACK *track = midi->track[t];
    if (!track->name || track->name != EVENTS_TRACK_NAME) continue;
    for (int e = 0; e < track->event_count; e++) {
      if (!is_text(track->event[e])) continue;
      std::string_view text = track->event[e]->text;
      for (std::string_view prefix : SECTION_TEXT_PREFIXES) {
        if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix || text.back() != ']')
          continue;
        add_section(sections, text.substr(prefix.size(), text.size() - prefix.size() - 1),
                    logic_tick(song, track->event[e]->time));
      }
    }
  }
  return keep_sections(song, sections);
}

// The MIDI reader's tempo map as the song's.
bool copy_midi_tempo(SVL_SONG *song) {
  const MFK_MIDI *midi = song->midi;
  if (midi->tempo_event_count == 0) return true;
  song->tempo = static_cast<SVL_SONG_TEMPO *>(std::malloc(midi->tempo_event_count * sizeof(SVL_SONG_TEMPO)));
  if (!song->tempo) return false;
  for (int i = 0; i < midi->tempo_event_count; i++) {
    const MFK_MIDI_TEMPO_EVENT *entry = midi->tempo_event[i];
    song->tempo[i] = {entry->tick, entry->time, mfk_ppqn_to_bpm(entry->param[0])};
  }
  song->tempo_count = midi->tempo_event_count;
  return true;
}

bool load_midi_chart(SVL_SONG *song, const char *filename) {
  song->midi = mfk_load_midi(filename);
  if (!song->midi) return false;
  song->divisions = song->midi->raw->divisions;
  for (int t = 0; t < charted_track_count(song->midi); t++) song->track_name[t] = song->midi->track[t]->name;
  return copy_midi_tempo(song) && find_midi_sections(song) && fill_midi_notes(song);
}

// --- "notes.chart" ---

// Seconds of chart ticks under the song's tempo map, 120 beats a minute before its first
// change. It keeps the entry in force at the last tick asked, so ticks asked in time
// order (a chart's notes, mostly) cost no search.
struct CHART_CLOCK {
  const SVL_SONG *song;
  int entry;  // the last entry at or before the last tick asked, or -1
};

double seconds_at(CHART_CLOCK *clock, long long tick) {
  const SVL_SONG *song = clock->song;
  const SVL_SONG_TEMPO *map = song->tempo;
  int e = clock->entry;
  if ((e >= 0 && tick < map[e].tick) || (e + 1 < song->tempo_count && tick >= map[e + 1].tick)) {
    const SVL_SONG_TEMPO *after =
        std::upper_bound(map, map + song->tempo_count, tick,
                         [](long long t, const SVL_SONG_TEMPO &entry) { return t < entry.tick; });
    clock->entry = e = static_cast<int>(after - map) - 1;
  }
  if (e < 0) return static_cast<double>(tick) / song->divisions * DEFAULT_BEAT_SECONDS;
  return map[e].time + static_cast<double>(tick - map[e].tick) / song->divisions * 60.0 / map[e].bpm;
}

// The chart's tempo lines sorted by tick (the later line wins at a shared tick) and
// timed one after the other.
bool make_chart_tempo(SVL_SONG *song, const std::vector<SVL_CHART_TEXT_TEMPO> &lines) {
  if (lines.empty()) return true;
  std::vector<SVL_CHART_TEXT_TEMPO> sorted = lines;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const SVL_CHART_TEXT_TEMPO &a, const SVL_CHART_TEXT_TEMPO &b) { return a.tick < b.tick; });
  song->tempo = static_cast<SVL_SONG_TEMPO *>(std::malloc(sorted.size() * sizeof(SVL_SONG_TEMPO)));
  if (!song->tempo) return false;
  double time = 0.0, bpm = 60.0 / DEFAULT_BEAT_SECONDS;
  long long previous = 0;
  for (const SVL_CHART_TEXT_TEMPO &line : sorted) {
    time += static_cast<double>(line.tick - previous) / song->divisions * 60.0 / bpm;
    bpm = line.millibeats / 1000.0;
    previous = line.tick;
    song->tempo[song->tempo_count++] = {line.tick, time, bpm};
  }
  return true;
}

// One tick's stretch, for the lines that mark every note at a tick.
std::vector<CHART_SPAN> single_ticks(const std::vector<long long> &ticks) {
  std::vector<CHART_SPAN> spans;
  spans.reserve(ticks.size());
  for (long long tick : ticks) spans.push_back({tick, tick + 1, 0.0, 0.0});
  return spans;
}

MARKINGS chart_markings(const SVL_SONG *song, const SVL_CHART_TEXT_LIST &from) {
  MARKINGS markings;
  CHART_CLOCK start{song, -1}, end{song, -1};
  for (const SVL_CHART_TEXT_SPAN &phrase : from.star_power)
    markings.star_power.push_back(
        {phrase.tick, phrase.end, seconds_at(&start, phrase.tick), seconds_at(&end, phrase.end)});
  // A solo holds the notes at its end tick too.
  for (const SVL_CHART_TEXT_SPAN &solo : from.solos)
    markings.solos.push_back(
        {solo.tick, solo.end + 1, seconds_at(&start, solo.tick), seconds_at(&end, solo.end)});
  markings.taps = single_ticks(from.taps);
  return markings;
}

// One instrument's list at one difficulty: the notes in the file's order with the
// hammer-on rules' "no marker" results, flipped on forced notes, then the markings.
bool fill_chart_list(SVL_SONG *song, SVL_SONG_TRACK *list, const SVL_CHART_TEXT_LIST &from,
                     const char *name) {
  int count = static_cast<int>(from.notes.size());
  list->notes = allocate_notes(count);
  if (!list->notes) return false;
  list->stream = stream_of_track(name);
  long long threshold = song->divisions / 3;
  long long last = -1;
  int chord = 0;
  std::vector<long long> note_tick(from.notes.size());
  CHART_CLOCK start{song, -1}, end{song, -1};
  for (const SVL_CHART_TEXT_NOTE &line : from.notes) {
    SVL_SONG_NOTE *note = list->notes[list->note_count];
    set_note(song, note, line.fret, seconds_at(&start, line.tick), seconds_at(&end, line.tick + line.length));
    decide_hopo(list, note, 0, last, line.tick, threshold, &chord);
    last = line.tick;
    note_tick[list->note_count++] = line.tick;
  }
  NOTES_BY_TICK order = order_by_tick(std::move(note_tick));
  if (!from.forced.empty()) {
    std::vector<char> forced = notes_inside(order, single_ticks(from.forced));
    for (int n = 0; n < count; n++)
      if (forced[n]) list->notes[n]->hopo = !list->notes[n]->hopo;
  }
  return mark_list(song, list, order, chart_markings(song, from));
}

// False when the file cannot be read, memory runs out or no list has a note.
bool load_text_chart(SVL_SONG *song, const char *filename) {
  KWF_HANDLE<SVL_CHART_TEXT, svl_destroy_chart_text> chart(
      svl_load_chart_text(filename, SVL_SONG_MAX_SECTIONS));
  if (!chart) return false;
  song->divisions = chart->resolution;
  if (!make_chart_tempo(song, chart->tempo)) return false;
  std::vector<SVL_SONG_SECTION> sections;
  CHART_CLOCK clock{song, -1};
  for (const SVL_CHART_TEXT_SECTION &section : chart->sections)
    add_section(sections, section.name, logic_tick(song, seconds_at(&clock, section.tick)));
  if (!keep_sections(song, sections)) return false;
  bool playable = false;
  for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++) {
    song->track_name[i] = svl_chart_text_track_name[i];
    for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++) {
      const SVL_CHART_TEXT_LIST &from = chart->list[i][d];
      if (from.notes.empty()) continue;
      if (!fill_chart_list(song, &song->track[i][d], from, svl_chart_text_track_name[i])) return false;
      playable = true;
    }
  }
  return playable;
}

bool can_open(const char *filename) {
  void *file = mfk_io_fopen(filename, "rb");
  if (file) mfk_io_fclose(file);
  return file != nullptr;
}

// --- Beat markers ---

// The walk over beats shared by counting and filling: the beat time and length, and
// the next tempo entry not yet taken.
struct BEAT_WALK {
  double t;
  double b;
  int j;
};

// Takes the next tempo entry when the beat has reached it (or lies within the snap
// distance before it). Entries at the same tick are taken together, the last setting
// the beat length, so repeated tempo events cannot stack beats onto one time.
void snap_to_tempo(const SVL_SONG *song, BEAT_WALK *walk) {
  const SVL_SONG_TEMPO *map = song->tempo;
  int count = song->tempo_count;
  if (walk->j >= count || walk->t < map[walk->j].time - TEMPO_SNAP_SECONDS) return;
  while (walk->j + 1 < count && map[walk->j + 1].tick == map[walk->j].tick) walk->j++;
  const SVL_SONG_TEMPO &entry = map[walk->j++];
  walk->t = entry.time;
  // A zero tempo has no beat length; the grid keeps its last one.
  double beat = 60.0 / entry.bpm;
  if (beat > 0.0 && std::isfinite(beat)) walk->b = beat;
}

void set_beat(SVL_SONG *song, int index, double seconds) {
  if (index >= 0 && index < song->beat_count)
    song->beat[index]->start = whole_ticks(seconds * SVL_TICKS_PER_SECOND);
}

// Markers 0 to 7: eight beats of length b before the first beat at t.
void set_count_in(SVL_SONG *song, double t, double b) {
  for (int m = 1; m <= SVL_SONG_COUNT_IN_BEATS; m++)
    set_beat(song, SVL_SONG_COUNT_IN_BEATS - m, song->delay + t - m * b);
}

// Makes `total` zero-filled markers; on failure keeps and counts those made.
bool make_beats(SVL_SONG *song, int total) {
  song->beat = static_cast<SVL_SONG_BEAT **>(std::calloc(total, sizeof(SVL_SONG_BEAT *)));
  if (!song->beat) return false;
  for (int k = 0; k < total; k++) {
    song->beat[k] = static_cast<SVL_SONG_BEAT *>(std::calloc(1, sizeof(SVL_SONG_BEAT)));
    if (!song->beat[k]) return false;
    song->beat_count = k + 1;
  }
  return true;
}

void destroy_beats(SVL_SONG *song) {
  for (int k = 0; k < song->beat_count; k++) std::free(song->beat[k]);
  std::free(song->beat);
  song->beat = nullptr;
  song->beat_count = 0;
}

}  // namespace

int svl_song_set_chart_filename(ALLEGRO_PATH *path, bool (*is_present)(const char *filename)) {
  al_set_path_filename(path, MIDI_FILE_NAME);
  if (is_present(al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP))) return SVL_SONG_FORMAT_MIDI;
  al_set_path_filename(path, CHART_FILE_NAME);
  return SVL_SONG_FORMAT_CHART;
}

SVL_SONG *svl_load_song(const ALLEGRO_PATH *path) {
  if (!path) return nullptr;
  auto *song = static_cast<SVL_SONG *>(std::calloc(1, sizeof(SVL_SONG)));
  KWF_PATH_HANDLE file(al_clone_path(path));
  bool loaded = song && file;
  if (loaded) {
    al_set_path_filename(file.get(), "song.ini");
    song->ini = svl_load_song_ini(al_path_cstr(file.get(), '/'), nullptr);
    loaded = song->ini != nullptr;
  }
  if (loaded) {
    song->delay = read_delay(song->ini);
    // Both charts are read through the MIDI toolkit's file driver, so "present" is what
    // that driver can open.
    song->format = svl_song_set_chart_filename(file.get(), can_open);
    const char *filename = al_path_cstr(file.get(), '/');
    try {
      loaded = song->format == SVL_SONG_FORMAT_MIDI ? load_midi_chart(song, filename)
                                                    : load_text_chart(song, filename);
    } catch (const std::bad_alloc &) {
      loaded = false;
    }
  }
  if (!loaded) {
    svl_destroy_song(song);
    return nullptr;
  }
  return song;
}

void svl_destroy_song(SVL_SONG *song) {
  if (!song) return;
  for (auto &row : song->track) {
    for (SVL_SONG_TRACK &list : row) {
      std::free(list.notes);
      std::free(list.star_power);
      std::free(list.solo);
    }
  }
  destroy_beats(song);
  std::free(song->tempo);
  std::free(song->section);
  mfk_destroy_midi(song->midi);
  if (song->ini) al_destroy_config(song->ini);
  std::free(song);
}

ALLEGRO_CONFIG *svl_load_song_ini(const char *filename, bool *too_large) {
  return kwf_load_config_file(filename, SVL_SONG_INI_MAX_BYTES, too_large);
}

int svl_song_get_event_difficulty(const MFK_MIDI *midi, int track, int event) {
  if (!midi || track < 0 || track >= midi->track_count) return -1;
  const MFK_MIDI_TRACK *list = midi->track[track];
  if (event < 0 || event >= list->event_count) return -1;
  return difficulty_of_note(list->event[event]->param[0]);
}

int svl_song_mark_beats(SVL_SONG *song, double length) {
  if (!song) return 0;
  destroy_beats(song);
  if (song->tempo_count == 0 || !(length > 0.0)) {
    // No beat grid to follow: a count-in at 120 beats a minute before time 0.
    if (!make_beats(song, SVL_SONG_COUNT_IN_BEATS)) return 0;
    set_count_in(song, 0.0, DEFAULT_BEAT_SECONDS);
    return 1;
  }

  int total = SVL_SONG_COUNT_IN_BEATS;
  BEAT_WALK walk = {0.0, DEFAULT_BEAT_SECONDS, 0};
  do {
    snap_to_tempo(song, &walk);
    walk.t += walk.b;
    total++;
  } while (walk.t < length && total < SVL_SONG_MAX_BEATS);

  bool made = make_beats(song, total);
  walk = {0.0, DEFAULT_BEAT_SECONDS, 0};
  for (int k = SVL_SONG_COUNT_IN_BEATS; k < total; k++) {
    snap_to_tempo(song, &walk);
    set_beat(song, k, song->delay + walk.t);
    if (k == SVL_SONG_COUNT_IN_BEATS) set_count_in(song, walk.t, walk.b);
    walk.t += walk.b;
  }
  return made ? 1 : 0;
}

void svl_song_hide_prior_notes(SVL_SONG *song, int track, int difficulty, int count) {
  if (!song || track < 0 || track >= SVL_SONG_MAX_TRACKS || difficulty < 0 ||
      difficulty >= SVL_SONG_MAX_DIFFICULTIES)
    return;
  SVL_SONG_TRACK *list = &song->track[track][difficulty];
  int hide = std::min(count, list->note_count);
  for (int n = 0; n < hide; n++) list->notes[n]->hidden = 1;
}
