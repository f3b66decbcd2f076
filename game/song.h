// The song chart: for every track of a song folder's chart ("notes.mid", or else
// "notes.chart") and every difficulty, the notes with fret, start, sustain, hammer-on
// flag, tap and star power flags, the star power phrases and solos, all in logic ticks
// (60 a second, song delay included); the song's named sections; and the beat markers
// of the board.
// Depends on the MIDI reader (midi/midi), the ".chart" reader (game/chart_text) and
// Allegro (paths, configuration files).
#pragma once
#include <allegro5/allegro.h>

#include "midi/midi.h"

// The game clock: logic ticks a second. Chart times, the game's position and every
// gameplay duration are counted in these ticks.
constexpr int SVL_TICKS_PER_SECOND = 60;

constexpr int SVL_SONG_MAX_TRACKS = 16;        // tracks with a row in the table
constexpr int SVL_SONG_MAX_DIFFICULTIES = 8;   // columns in the table
constexpr int SVL_SONG_DIFFICULTIES = 4;       // columns ever filled: Easy to Expert
constexpr int SVL_SONG_COUNT_IN_BEATS = 8;     // beat markers before the first beat
constexpr int SVL_SONG_MAX_BEATS = 131072;     // beat markers a song may hold
constexpr int SVL_SONG_INI_MAX_BYTES = 1 << 20;  // a larger "song.ini" is not a song file
constexpr int SVL_SONG_MAX_SECTIONS = 1024;      // named sections kept; later ones are dropped
constexpr int SVL_SONG_SECTION_NAME_SIZE = 128;  // bytes of a section name, terminator included

// The file a song's chart was read from.
constexpr int SVL_SONG_FORMAT_MIDI = 0;   // "notes.mid"
constexpr int SVL_SONG_FORMAT_CHART = 1;  // "notes.chart"

// `fret` of an open note: played on no fret, one past the five lanes.
constexpr int SVL_SONG_OPEN_FRET = 5;

// Bits of a note's `flags`.
constexpr int SVL_SONG_NOTE_TAP = 1;         // hit by fretting alone
constexpr int SVL_SONG_NOTE_STAR_POWER = 2;  // inside a star power phrase

// First MIDI note number of each difficulty's twelve: frets at +0..+4, the hammer-on
// marker at +5, the strum marker at +6.
extern const int svl_song_difficulty_range_start[SVL_SONG_DIFFICULTIES];

// One note; created zero-filled. Gameplay writes played_to, unplayed, grade, hidden.
struct SVL_SONG_NOTE {
  int fret;                // lane 0 to 4, or SVL_SONG_OPEN_FRET
  int start;               // logic tick of the note-on
  int length;              // sustain in logic ticks
  unsigned char visible;   // drawn while set and hidden is clear
  unsigned char hopo;      // may be played without strumming
  int played_to;           // how far the sustain has been played
  unsigned char unplayed;  // cleared when the note is hit
  int grade;               // timing grade of the hit
  unsigned char hidden;    // set by svl_song_hide_prior_notes
  unsigned char flags;     // SVL_SONG_NOTE_TAP, SVL_SONG_NOTE_STAR_POWER
};

// A star power phrase or a solo of one list. Its notes are those whose time in the chart
// file lies from where it begins up to, not at, where it ends (a "notes.chart" solo
// also holds the notes where it ends).
struct SVL_SONG_PHRASE {
  int start;       // logic tick where it begins
  int end;         // logic tick where it ends
  int first_note;  // index of its earliest note (the first listed at that time), or -1
  int note_count;  // notes of the list inside it
};

// The notes of one track at one difficulty, in the chart's order (note-on order).
struct SVL_SONG_TRACK {
  SVL_SONG_NOTE **notes;  // note_count notes; the loader makes the slots and the notes
                          // one allocation, released by freeing `notes` (owned)
  int note_count;
  int stream;             // audio stream: 1 guitar, 2 rhythm, 3 drums, -1 none
  SVL_SONG_PHRASE *star_power;  // star_power_count phrases in the chart's order (owned)
  int star_power_count;
  SVL_SONG_PHRASE *solo;        // solo_count solos in the chart's order (owned)
  int solo_count;
};

// A named part of the song ("verse 1", "solo"...).
struct SVL_SONG_SECTION {
  char name[SVL_SONG_SECTION_NAME_SIZE];
  int start;  // logic tick
};

// A tempo change of the chart, in the file's own ticks.
struct SVL_SONG_TEMPO {
  long long tick;
  double time;  // seconds from the start of the file
  double bpm;   // beats a minute from here on (not finite for a corrupt zero tempo)
};

// One beat line.
struct SVL_SONG_BEAT {
  int start;  // logic tick; negative for count-in beats
};

// One loaded chart; created zero-filled.
struct SVL_SONG {
  MFK_MIDI *midi;          // the parsed "notes.mid" (owned); null for a "notes.chart"
  ALLEGRO_CONFIG *ini;     // the folder's "song.ini" (owned)
  SVL_SONG_TRACK track[SVL_SONG_MAX_TRACKS][SVL_SONG_MAX_DIFFICULTIES];
  double delay;            // seconds added to every chart time
  SVL_SONG_BEAT **beat;    // beat_count markers, null before svl_song_mark_beats (owned)
  int beat_count;
  int format;              // SVL_SONG_FORMAT_MIDI or SVL_SONG_FORMAT_CHART
  int divisions;           // the chart file's ticks a quarter note
  // Each track's name, or null: it points into `midi` or at a fixed text, and lives as
  // long as the song.
  const char *track_name[SVL_SONG_MAX_TRACKS];
  SVL_SONG_TEMPO *tempo;   // tempo_count changes sorted by tick (owned)
  int tempo_count;
  SVL_SONG_SECTION *section;  // section_count sections in the chart's order (owned)
  int section_count;
};

// Sets the file name of `path` (a file of a song folder) to the folder's chart: "notes.mid"
// when `is_present` says that file is there, else "notes.chart". Returns the format,
// SVL_SONG_FORMAT_MIDI or SVL_SONG_FORMAT_CHART.
int svl_song_set_chart_filename(ALLEGRO_PATH *path, bool (*is_present)(const char *filename));

// Loads the chart of the song folder holding `path` (any file of the folder; its file
// name is replaced by the chart's and "song.ini"). Returns a new song without beat
// markers, freed with svl_destroy_song, or null when the chart or "song.ini" cannot be
// loaded, a "notes.chart" holds no playable note, or memory runs out. MIDI tracks past
// the sixteenth are not charted.
SVL_SONG *svl_load_song(const ALLEGRO_PATH *path);

// Releases the chart with its notes, markers, MIDI and configuration; accepts null.
void svl_destroy_song(SVL_SONG *song);

// Loads the "song.ini" at `filename` through the current file interface. Null when it
// cannot be read, and also when it is larger than SVL_SONG_INI_MAX_BYTES, which then
// sets *too_large (when given). The caller destroys the result with al_destroy_config.
ALLEGRO_CONFIG *svl_load_song_ini(const char *filename, bool *too_large);

// The difficulty (0 to 3) of the note number in param[0] of event `event` of track
// `track`, or -1 when it lies outside every difficulty or the event does not exist.
int svl_song_get_event_difficulty(const MFK_MIDI *midi, int track, int event);

// Builds the beat markers for an audio length in seconds, replacing earlier ones.
// With an empty tempo map or a length not above 0 the song gets only the eight
// count-in markers of 120 beats a minute before time 0. Returns 1, or 0 when memory
// runs out (the markers made so far are kept and counted).
int svl_song_mark_beats(SVL_SONG *song, double length);

// Sets `hidden` on the first `count` notes of one list; nothing when `count` is 0 or
// less or the list does not exist.
void svl_song_hide_prior_notes(SVL_SONG *song, int track, int difficulty, int count);
