// The song chart: loads "notes.mid" and "song.ini" of a song folder into note lists
// per MIDI track and difficulty (with the hammer-on rules), builds the beat markers
// from the tempo map, and hides notes already passed.
// Depends on the MIDI reader (midi/midi) and Allegro's paths and configuration files.
#include "game/song.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <memory>
#include <string_view>

#include "game/controller.h"  // SVL_GUITAR_FRETS: the chart has a lane per guitar fret
#include "kwf/config_table.h"  // kwf_load_config_file: "song.ini" read safely

const int svl_song_difficulty_range_start[SVL_SONG_DIFFICULTIES] = {60, 72, 84, 96};

constexpr int NOTES_PER_DIFFICULTY = 12;
constexpr int HOPO_MARKER = 5;   // offset of "the note here is a hammer-on"
constexpr int STRUM_MARKER = 6;  // offset of "the note here is strummed"
constexpr double TEMPO_SNAP_SECONDS = 0.05;
constexpr double DEFAULT_BEAT_SECONDS = 0.5;  // 120 beats a minute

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

// The difficulty and offset within it of a sounding note-on; false for anything else.
bool chart_note(const MFK_MIDI_EVENT *event, int *difficulty, int *offset) {
  if (!is_sounding_note_on(event)) return false;
  int d = difficulty_of_note(event->param[0]);
  if (d < 0) return false;
  *difficulty = d;
  *offset = event->param[0] - svl_song_difficulty_range_start[d];
  return true;
}

int charted_track_count(const MFK_MIDI *midi) {
  return std::min(midi->track_count, SVL_SONG_MAX_TRACKS);
}

// "song.ini" delay: an integer of milliseconds, kept inside int's range.
double read_delay(ALLEGRO_CONFIG *ini) {
  const char *text = al_get_config_value(ini, "song", "delay");
  if (!text) return 0.0;
  long value = std::strtol(text, nullptr, 10);
  value = std::clamp<long>(value, INT_MIN, INT_MAX);
  return static_cast<int>(value) / 1000.0;
}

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

// The notes each difficulty's list of one track receives.
using NOTE_COUNTS = std::array<int, SVL_SONG_DIFFICULTIES>;

// For every sounding note-on, the index of the first later note-off of the same note
// number (any channel), or -1: one backward walk instead of a search per note. The
// same walk counts the notes each list will hold (charted note-ons with a note-off).
void find_note_offs(const MFK_MIDI_TRACK *track, int *note_off, NOTE_COUNTS *made) {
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
    int d, fret;
    if (note_off[e] >= 0 && chart_note(event, &d, &fret) && fret < SVL_GUITAR_FRETS) (*made)[d]++;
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
void gather_markers(const MFK_MIDI_TRACK *track, int first, TICK_MARKERS *markers) {
  uint32_t tick = track->event[first]->tick;
  markers->marker.fill(0);
  int e = first;
  for (; e < track->event_count && track->event[e]->tick == tick; e++) {
    int d, offset;
    if (!chart_note(track->event[e], &d, &offset)) continue;
    if ((offset == HOPO_MARKER || offset == STRUM_MARKER) && markers->marker[d] == 0)
      markers->marker[d] = offset;
  }
  markers->end = e;
}

// The hammer-on rules: decides this note's hopo from the marker at its tick and the
// distance to the previous note-on of its difficulty; may clear the previous note's.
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

// Makes the notes of track t into its lists, whose arrays hold exactly the notes that
// find_note_offs counted with the same note-offs.
void fill_track(SVL_SONG *song, int t, const int *note_off) {
  const MFK_MIDI *midi = song->midi;
  const MFK_MIDI_TRACK *track = midi->track[t];
  int stream = stream_of_track(track->name);
  std::array<long long, SVL_SONG_DIFFICULTIES> last;
  last.fill(-1);
  std::array<int, SVL_SONG_DIFFICULTIES> chord = {};
  long long threshold = midi->raw->divisions / 3;
  TICK_MARKERS markers = {0, {}};

  for (int i = 0; i < track->event_count; i++) {
    if (i >= markers.end) gather_markers(track, i, &markers);
    const MFK_MIDI_EVENT *event = track->event[i];
    int d, fret;
    if (!chart_note(event, &d, &fret) || fret >= SVL_GUITAR_FRETS) continue;
    SVL_SONG_TRACK *list = &song->track[t][d];
    list->stream = stream;
    if (note_off[i] < 0) {
      last[d] = event->tick;
      continue;
    }
    SVL_SONG_NOTE *note = list->notes[list->note_count];
    const MFK_MIDI_EVENT *off = track->event[note_off[i]];
    *note = SVL_SONG_NOTE{};
    note->fret = fret;
    note->start = whole_ticks((event->time + song->delay) * SVL_TICKS_PER_SECOND);
    note->length =
        whole_ticks((off->time + song->delay) * SVL_TICKS_PER_SECOND - note->start);
    note->visible = 1;
    note->unplayed = 1;
    note->played_to = note->start;
    decide_hopo(list, note, markers.marker[d], last[d], event->tick, threshold, &chord[d]);
    last[d] = event->tick;
    list->note_count++;
  }
}

// The note lists of every charted track; false when memory runs out.
bool fill_notes(SVL_SONG *song) {
  const MFK_MIDI *midi = song->midi;
  int most_events = 0;
  for (int t = 0; t < charted_track_count(midi); t++)
    most_events = std::max(most_events, midi->track[t]->event_count);
  std::unique_ptr<int[]> note_off(new (std::nothrow) int[most_events > 0 ? most_events : 1]);
  if (!note_off) return false;
  for (int t = 0; t < charted_track_count(midi); t++) {
    NOTE_COUNTS made;
    find_note_offs(midi->track[t], note_off.get(), &made);
    for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++) {
      if (made[d] == 0) continue;
      song->track[t][d].notes = allocate_notes(made[d]);
      if (!song->track[t][d].notes) return false;
    }
    fill_track(song, t, note_off.get());
  }
  return true;
}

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
void snap_to_tempo(const MFK_MIDI *midi, BEAT_WALK *walk) {
  MFK_MIDI_TEMPO_EVENT *const *map = midi->tempo_event;
  int count = midi->tempo_event_count;
  if (walk->j >= count || walk->t < map[walk->j]->time - TEMPO_SNAP_SECONDS) return;
  while (walk->j + 1 < count && map[walk->j + 1]->tick == map[walk->j]->tick) walk->j++;
  const MFK_MIDI_TEMPO_EVENT *entry = map[walk->j++];
  walk->t = entry->time;
  // A zero tempo has no beat length; the grid keeps its last one.
  double beat = 60.0 / mfk_ppqn_to_bpm(entry->param[0]);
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

SVL_SONG *svl_load_song(const ALLEGRO_PATH *path) {
  if (!path) return nullptr;
  auto *song = static_cast<SVL_SONG *>(std::calloc(1, sizeof(SVL_SONG)));
  ALLEGRO_PATH *file = al_clone_path(path);
  bool loaded = song && file;
  if (loaded) {
    al_set_path_filename(file, "notes.mid");
    song->midi = mfk_load_midi(al_path_cstr(file, '/'));
    loaded = song->midi != nullptr;
  }
  if (loaded) {
    al_set_path_filename(file, "song.ini");
    song->ini = svl_load_song_ini(al_path_cstr(file, '/'), nullptr);
    loaded = song->ini != nullptr;
  }
  if (file) al_destroy_path(file);
  if (loaded) {
    song->delay = read_delay(song->ini);
    loaded = fill_notes(song);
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
    }
  }
  destroy_beats(song);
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
  const MFK_MIDI *midi = song->midi;
  if (!midi || midi->tempo_event_count == 0 || !(length > 0.0)) {
    // No beat grid to follow: a count-in at 120 beats a minute before time 0.
    if (!make_beats(song, SVL_SONG_COUNT_IN_BEATS)) return 0;
    set_count_in(song, 0.0, DEFAULT_BEAT_SECONDS);
    return 1;
  }

  int total = SVL_SONG_COUNT_IN_BEATS;
  BEAT_WALK walk = {0.0, DEFAULT_BEAT_SECONDS, 0};
  do {
    snap_to_tempo(midi, &walk);
    walk.t += walk.b;
    total++;
  } while (walk.t < length && total < SVL_SONG_MAX_BEATS);

  bool made = make_beats(song, total);
  walk = {0.0, DEFAULT_BEAT_SECONDS, 0};
  for (int k = SVL_SONG_COUNT_IN_BEATS; k < total; k++) {
    snap_to_tempo(midi, &walk);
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
