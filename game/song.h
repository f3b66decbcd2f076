// The song chart: for every MIDI track of a song folder's "notes.mid" and every
// difficulty, the notes with fret, start, sustain and hammer-on flag in logic ticks
// (60 a second, song delay included), and the beat markers of the board.
// Depends on the MIDI reader (midi/midi) and Allegro (paths, configuration files).
#pragma once
#include <allegro5/allegro.h>

#include "midi/midi.h"

// The game clock: logic ticks a second. Chart times, the game's position and every
// gameplay duration are counted in these ticks.
constexpr int SVL_TICKS_PER_SECOND = 60;

constexpr int SVL_SONG_MAX_TRACKS = 16;        // MIDI tracks with a row in the table
constexpr int SVL_SONG_MAX_DIFFICULTIES = 8;   // columns in the table
constexpr int SVL_SONG_DIFFICULTIES = 4;       // columns ever filled: Easy to Expert
constexpr int SVL_SONG_COUNT_IN_BEATS = 8;     // beat markers before the first beat
constexpr int SVL_SONG_MAX_BEATS = 131072;     // beat markers a song may hold
constexpr int SVL_SONG_INI_MAX_BYTES = 1 << 20;  // a larger "song.ini" is not a song file

// First MIDI note number of each difficulty's twelve: frets at +0..+4, the hammer-on
// marker at +5, the strum marker at +6.
extern const int svl_song_difficulty_range_start[SVL_SONG_DIFFICULTIES];

// One note; created zero-filled. Gameplay writes played_to, unplayed, grade, hidden.
struct SVL_SONG_NOTE {
  int fret;                // lane 0 to 4
  int start;               // logic tick of the note-on
  int length;              // sustain in logic ticks
  unsigned char visible;   // drawn while set and hidden is clear
  unsigned char hopo;      // may be played without strumming
  int played_to;           // how far the sustain has been played
  unsigned char unplayed;  // cleared when the note is hit
  int grade;               // timing grade of the hit
  unsigned char hidden;    // set by svl_song_hide_prior_notes
};

// The notes of one MIDI track at one difficulty, in note-on order.
struct SVL_SONG_TRACK {
  SVL_SONG_NOTE **notes;  // note_count notes; the loader makes the slots and the notes
                          // one allocation, released by freeing `notes` (owned)
  int note_count;
  int stream;             // audio stream: 1 guitar, 2 rhythm, 3 drums, -1 none
};

// One beat line.
struct SVL_SONG_BEAT {
  int start;  // logic tick; negative for count-in beats
};

// One loaded chart; created zero-filled.
struct SVL_SONG {
  MFK_MIDI *midi;          // the parsed "notes.mid" (owned)
  ALLEGRO_CONFIG *ini;     // the folder's "song.ini" (owned)
  SVL_SONG_TRACK track[SVL_SONG_MAX_TRACKS][SVL_SONG_MAX_DIFFICULTIES];
  double delay;            // seconds added to every chart time
  SVL_SONG_BEAT **beat;    // beat_count markers, null before svl_song_mark_beats (owned)
  int beat_count;
};

// Loads the chart of the song folder holding `path` (any file of the folder; its file
// name is replaced by "notes.mid" and "song.ini"). Returns a new song without beat
// markers, freed with svl_destroy_song, or null when either file cannot be loaded or
// memory runs out. MIDI tracks past the sixteenth are not charted.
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
