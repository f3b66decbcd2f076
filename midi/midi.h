// The MIDI reader: loads a Standard MIDI File (format 0 or 1, bare or wrapped in a
// RIFF "RMID" container) into per-track event lists with absolute ticks and seconds,
// a tempo map and track names. All file access goes through the I/O driver (midi/io).
// Depends on midi/io only; no Allegro.
#pragma once
#include <cstdint>

#include "midi/io.h"

// Meta event types the reader and its users interpret.
constexpr int MFK_META_SEQUENCE_NUMBER = 0;
constexpr int MFK_META_TRACK_NAME = 3;
constexpr int MFK_META_END_OF_TRACK = 47;
constexpr int MFK_META_TEMPO = 81;
constexpr int MFK_META_TIME_SIGNATURE = 88;
constexpr int MFK_META_KEY_SIGNATURE = 89;

// Event types (status byte with its channel cleared, or the whole byte from 240 up).
constexpr int MFK_NOTE_OFF = 128;
constexpr int MFK_NOTE_ON = 144;
constexpr int MFK_SYSTEM_EXCLUSIVE = 240;
constexpr int MFK_META_EVENT = 255;

// The largest absolute tick a track reaches; longer delta sums stop there, so ticks
// never wrap and always grow within a track.
constexpr uint32_t MFK_MIDI_MAX_TICK = 2147483647u;

// One event of a track; every field is zero unless its kind sets it.
struct MFK_MIDI_EVENT {
  int type;          // status & 0xF0, or the whole status byte from 240 up
  int channel;       // status & 15
  int meta_type;     // meta events: the meta type byte; 0 otherwise
  uint32_t tick;     // absolute tick
  double time;       // seconds from the start of the file
  int time_ms;       // time in milliseconds, rounded
  char *text;        // text-like meta events: zero-terminated copy (owned)
  unsigned char *data;  // system exclusive: copy of the message bytes (owned)
  int param[4];      // note/velocity, controller/value, tempo, signatures...
};

// A tempo map entry: its own copy of one tempo meta event (tick, time, time_ms, and
// param[0] in microseconds per quarter note).
using MFK_MIDI_TEMPO_EVENT = MFK_MIDI_EVENT;

// The bytes of one track chunk.
struct MFK_MIDI_DATA_TRACK {
  unsigned char *data;  // owned
  int size;             // the chunk's declared length
};

// The header values and the raw track chunks, kept for the life of the MIDI.
struct MFK_MIDI_DATA {
  int divisions;        // ticks per quarter note (absolute value of the header field)
  int track_count;
  MFK_MIDI_DATA_TRACK *track;  // track_count entries (owned)
};

// One track chunk's events in file order. The events made by loading share one block
// (event_block); events added later are separate records. Either kind is released by
// mfk_delete_midi_event and mfk_destroy_midi.
struct MFK_MIDI_TRACK {
  char *name;               // text of the last track-name meta event, or null (owned)
  MFK_MIDI_EVENT **event;   // event_count events (owned)
  int event_count;
  MFK_MIDI_EVENT *event_block;  // the loaded events' records, null when none (owned)
  int event_block_count;        // records in event_block
};

// One loaded file; owns everything it points to.
struct MFK_MIDI {
  MFK_MIDI_DATA *raw;
  MFK_MIDI_TRACK **track;                // track_count tracks, in file order
  int track_count;
  MFK_MIDI_TEMPO_EVENT **tempo_event;    // the tempo map, sorted by tick; the slots and
                                         // their entries are one allocation (owned)
  int tempo_event_count;
};

// Loads the file at `path` through the current I/O driver. Returns a new MIDI, freed
// with mfk_destroy_midi, or null when the file cannot be opened or is not a format 0/1
// Standard MIDI File (nothing is left allocated then). An event that would run past
// the end of its track chunk ends that track: it and anything after it are dropped.
MFK_MIDI *mfk_load_midi(const char *path);

// Releases the MIDI and everything it owns; accepts null.
void mfk_destroy_midi(MFK_MIDI *midi);

// Beats per minute of a tempo in microseconds per quarter note: 60,000,000 / tempo.
double mfk_ppqn_to_bpm(uint32_t tempo);

// The first tick whose following tick starts at or after `seconds` under the tempo
// map; 0 for times not above 0.
int mfk_sec_to_tick(MFK_MIDI *midi, float seconds);

// Appends an event at the tick of `seconds` to track `track` with the given type,
// meta type, channel and (when `data` is not null) a copy of `data_size` bytes. The
// list is not re-sorted and no time is computed. Returns 1, or 0 when the track does
// not exist or memory runs out (the track is then unchanged).
int mfk_add_midi_event_sec(MFK_MIDI *midi, int track, float seconds, int type,
                           int meta_type, int channel, const void *data, int data_size);

// Removes event `index` of track `track` with its text and data; nothing when either
// is out of range.
void mfk_delete_midi_event(MFK_MIDI *midi, int track, int index);

// Internal steps, exposed for their tests.

// Reads a variable-length quantity of at most four bytes from `data` (of `size`
// bytes). Returns the bytes used, or 0 when it runs past `size` or is longer than four.
int mfk_parse_var_len(const unsigned char *data, int size, uint32_t *value);

// One pass over every track chunk: with `fill` 0 it counts each track's events and the
// tempo events; otherwise it overwrites the event slots made by mfk_load_midi. Returns
// the number of tempo events seen, or -1 when memory runs out while filling (each
// track's event_count then covers only the slots written).
int mfk_parse_midi(MFK_MIDI *midi, int fill);

// qsort comparison of two tempo map slots (MFK_MIDI_TEMPO_EVENT **) by signed tick.
int mfk_tempo_map_qsort_callback(const void *a, const void *b);
