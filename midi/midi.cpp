// The MIDI reader: file structure (bare or RIFF-wrapped), the two parsing passes over
// the track chunks, the tempo map and the event times, seconds to ticks, and adding
// and deleting single events. Depends on midi/io for every byte it reads.
#include "midi/midi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// A track chunk's buffer grows as its bytes arrive, so a header that claims a huge
// chunk in a short file costs no more memory than the file holds.
constexpr int READ_STEP = 1 << 16;
constexpr int MAX_VAR_LEN_BYTES = 4;
constexpr double DEFAULT_BPM = 120.0;

// ---------------------------------------------------------------------------------
// Small helpers

// Reads exactly `size` bytes; false when the file ends first.
static bool read_exact(void *handle, void *buffer, int size) {
  auto *to = static_cast<unsigned char *>(buffer);
  while (size > 0) {
    int got = mfk_io_fread(handle, to, size);
    if (got <= 0) return false;
    to += got;
    size -= got;
  }
  return true;
}

static bool read_tag(void *handle, char tag[4]) { return read_exact(handle, tag, 4); }

static bool tag_is(const char tag[4], const char *expected) {
  return std::memcmp(tag, expected, 4) == 0;
}

// A big-endian 16-bit header field as a signed value; false when the file ends.
static bool read_signed_word(void *handle, int *value) {
  int word = mfk_io_mgetw(handle);
  if (word < 0) return false;
  *value = static_cast<int16_t>(static_cast<uint16_t>(word));
  return true;
}

// Integer part toward zero, held inside int's range (NaN gives 0), so absurd times in
// a corrupt file never overflow.
static int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

static int milliseconds(double time) { return truncate_to_int(time * 1000.0 + 0.5); }

static char *copy_text(const unsigned char *bytes, uint32_t size) {
  auto *text = static_cast<char *>(std::malloc(size + 1));
  if (!text) return nullptr;
  if (size > 0) std::memcpy(text, bytes, size);
  text[size] = '\0';
  return text;
}

// Loaded events live in their track's block; only added ones are records of their own.
static bool in_event_block(const MFK_MIDI_TRACK *track, const MFK_MIDI_EVENT *event) {
  auto address = reinterpret_cast<uintptr_t>(event);
  auto first = reinterpret_cast<uintptr_t>(track->event_block);
  return track->event_block && address >= first &&
         address - first < track->event_block_count * sizeof(MFK_MIDI_EVENT);
}

static inline void destroy_event(const MFK_MIDI_TRACK *track, MFK_MIDI_EVENT *event) {
  if (!event) return;
  // Most events own nothing: skip the calls then, as a chart holds thousands.
  if (event->text) std::free(event->text);
  if (event->data) std::free(event->data);
  if (!in_event_block(track, event)) std::free(event);
}

// ---------------------------------------------------------------------------------
// Reading the file

// Skips `count` bytes of a RIFF chunk; false when the file ends first.
static bool skip_bytes(void *handle, long long count) {
  unsigned char scratch[4096];
  while (count > 0) {
    int step = static_cast<int>(std::min<long long>(count, sizeof scratch));
    if (!read_exact(handle, scratch, step)) return false;
    count -= step;
  }
  return true;
}

// Walks a RIFF "RMID" container up to its "data" chunk and reads the magic there.
static bool enter_riff(void *handle, char magic[4]) {
  char tag[4];
  if (!read_tag(handle, tag)) return false;  // the container's length: not needed
  if (!read_tag(handle, tag) || !tag_is(tag, "RMID")) return false;
  for (;;) {
    if (!read_tag(handle, tag)) return false;
    int size = mfk_io_igetl(handle);
    if (size == -1) return false;
    if (tag_is(tag, "data")) return read_tag(handle, magic);
    if (size < 0) return false;
    if (!skip_bytes(handle, (static_cast<long long>(size) + 1) & ~1LL)) return false;
  }
}

// Reads one "MTrk" chunk into `track`; false on any other id or a short chunk.
static bool read_track_chunk(void *handle, MFK_MIDI_DATA_TRACK *track) {
  char tag[4];
  if (!read_tag(handle, tag) || !tag_is(tag, "MTrk")) return false;
  int size = mfk_io_mgetl(handle);
  if (size < 0) return false;
  track->size = size;
  int capacity = 0;
  int filled = 0;
  while (filled < size) {
    if (filled == capacity) {
      int grown = static_cast<int>(std::min<long long>(
          size, std::max<long long>(READ_STEP, 2LL * capacity)));
      auto *bigger = static_cast<unsigned char *>(std::realloc(track->data, grown));
      if (!bigger) return false;
      track->data = bigger;
      capacity = grown;
    }
    int got = mfk_io_fread(handle, track->data + filled, capacity - filled);
    if (got <= 0) return false;
    filled += got;
  }
  return true;
}

// Steps 2 to 5 of loading: container, header and raw track chunks.
static bool read_midi_file(void *handle, MFK_MIDI *midi) {
  char magic[4];
  if (!read_tag(handle, magic)) return false;
  if (tag_is(magic, "RIFF") && !enter_riff(handle, magic)) return false;
  if (!tag_is(magic, "MThd")) return false;
  // The header length is not used: the first track chunk follows the six header bytes.
  mfk_io_mgetl(handle);
  int format, track_count, division;
  if (!read_signed_word(handle, &format) || (format != 0 && format != 1)) return false;
  if (!read_signed_word(handle, &track_count) || track_count <= 0) return false;
  if (!read_signed_word(handle, &division)) return false;
  // Every time is ticks divided by the division; a zero one has no time at all.
  if (division == 0) return false;

  midi->raw = static_cast<MFK_MIDI_DATA *>(std::calloc(1, sizeof(MFK_MIDI_DATA)));
  if (!midi->raw) return false;
  midi->raw->divisions = std::abs(division);
  midi->raw->track = static_cast<MFK_MIDI_DATA_TRACK *>(
      std::calloc(track_count, sizeof(MFK_MIDI_DATA_TRACK)));
  if (!midi->raw->track) return false;
  midi->raw->track_count = track_count;
  for (int t = 0; t < track_count; t++)
    if (!read_track_chunk(handle, &midi->raw->track[t])) return false;
  return true;
}

// ---------------------------------------------------------------------------------
// Parsing the track chunks

int mfk_parse_var_len(const unsigned char *data, int size, uint32_t *value) {
  uint32_t result = 0;
  for (int used = 0; used < MAX_VAR_LEN_BYTES; used++) {
    if (used >= size) return 0;
    result = (result << 7) | (data[used] & 0x7F);
    if (!(data[used] & 0x80)) {
      *value = result;
      return used + 1;
    }
  }
  return 0;
}

// Stores what a meta event's data means for its type. Missing data bytes of a short
// event read as 0.
static bool store_meta(MFK_MIDI_EVENT *event, const unsigned char *bytes, uint32_t size) {
  auto byte = [&](uint32_t i) -> int { return i < size ? bytes[i] : 0; };
  int meta_type = event->meta_type;
  if (meta_type == MFK_META_SEQUENCE_NUMBER) {
    event->param[0] = static_cast<int>(size);
    event->param[1] = byte(0) * 256 + byte(1);
  } else if ((meta_type >= 1 && meta_type <= 7) || meta_type == 127) {
    event->text = copy_text(bytes, size);
    if (!event->text) return false;
  } else if (meta_type == MFK_META_END_OF_TRACK) {
    event->param[0] = 0;
  } else if (meta_type == MFK_META_TEMPO) {
    event->param[0] = byte(0) * 65536 + byte(1) * 256 + byte(2);
  } else if (meta_type == MFK_META_TIME_SIGNATURE) {
    for (int i = 0; i < 4; i++) event->param[i] = byte(i);
  } else if (meta_type == MFK_META_KEY_SIGNATURE) {
    event->param[0] = static_cast<int8_t>(byte(0));
    event->param[1] = byte(1);
  }
  return true;
}

// Result of parsing one event.
enum PARSE_RESULT { PARSE_EVENT, PARSE_END, PARSE_NO_MEMORY };

// The state of one walk over one track chunk.
struct TRACK_CURSOR {
  const unsigned char *data;
  int size;
  int position;
  uint64_t tick;
  int running_status;
};

// Parses the event at the cursor. Without `fill` it only moves past it; otherwise it
// writes the whole record at `event`, even when memory runs out. An event whose bytes
// would run past the chunk ends the chunk (PARSE_END), so the reader never reads
// beyond it and both passes agree on the count.
template <bool fill>
static PARSE_RESULT parse_event(TRACK_CURSOR *cursor, MFK_MIDI_EVENT *event, bool *tempo) {
  const unsigned char *data = cursor->data;
  int size = cursor->size;
  int pos = cursor->position;
  uint32_t delta;
  int used = mfk_parse_var_len(data + pos, size - pos, &delta);
  if (used == 0) return PARSE_END;
  pos += used;
  uint64_t tick = std::min<uint64_t>(cursor->tick + delta, MFK_MIDI_MAX_TICK);
  if (pos >= size) return PARSE_END;

  int status = cursor->running_status;
  if (data[pos] & 0x80) status = data[pos++];
  int type = status & 0xF0;
  if (type == 0xF0) type = status;
  int running_status = cursor->running_status;
  int param[2] = {0, 0};
  int meta_type = 0;
  const unsigned char *payload = nullptr;
  uint32_t payload_size = 0;

  // Tests in order of frequency: channel messages make up nearly every chart.
  if (type >= MFK_NOTE_OFF && type < MFK_SYSTEM_EXCLUSIVE) {
    // Program change and channel pressure carry one data byte, the others two.
    int data_bytes = type == 192 || type == 208 ? 1 : 2;
    if (size - pos < data_bytes) return PARSE_END;
    param[0] = data[pos];
    if (data_bytes == 2) param[1] = data[pos + 1];
    pos += data_bytes;
    running_status = status;
  } else if (type == 240 || type == 247 || type == MFK_META_EVENT) {
    if (type == MFK_META_EVENT) {
      if (size - pos < 1) return PARSE_END;
      meta_type = data[pos++];
    }
    used = mfk_parse_var_len(data + pos, size - pos, &payload_size);
    if (used == 0) return PARSE_END;
    pos += used;
    if (payload_size > static_cast<uint32_t>(size - pos)) return PARSE_END;
    payload = data + pos;
    pos += static_cast<int>(payload_size);
  }
  // Any other status (an unknown system one, or none at all) has nothing more to read.

  cursor->position = pos;
  cursor->tick = tick;
  cursor->running_status = running_status;
  *tempo = type == 255 && meta_type == MFK_META_TEMPO;
  if constexpr (!fill) return PARSE_EVENT;

  // Every field is written, so the slots need no zero-filling beforehand; the record
  // owns nothing until its copy below succeeds.
  *event = MFK_MIDI_EVENT{};
  event->type = type;
  event->channel = status & 15;
  event->meta_type = meta_type;
  event->tick = static_cast<uint32_t>(tick);
  event->param[0] = param[0];
  event->param[1] = param[1];
  if (type == 240 || type == 247) {
    event->data = static_cast<unsigned char *>(std::malloc(payload_size ? payload_size : 1));
    if (!event->data) return PARSE_NO_MEMORY;
    if (payload_size) std::memcpy(event->data, payload, payload_size);
  } else if (type == 255 && !store_meta(event, payload, payload_size)) {
    return PARSE_NO_MEMORY;
  }
  return PARSE_EVENT;
}

// One pass of mfk_parse_midi, made once for counting and once for filling so that
// each loop carries only its own work (the count is the cheaper walk).
template <bool fill>
static int parse_tracks_pass(MFK_MIDI *midi) {
  int tempo_count = 0;
  for (int t = 0; t < midi->track_count; t++) {
    MFK_MIDI_TRACK *track = midi->track[t];
    TRACK_CURSOR cursor = {midi->raw->track[t].data, midi->raw->track[t].size, 0, 0, 0};
    int count = 0;
    PARSE_RESULT result = PARSE_EVENT;
    while (cursor.position < cursor.size) {
      if (fill && count >= track->event_count) break;
      MFK_MIDI_EVENT *event = fill ? track->event[count] : nullptr;
      bool tempo = false;
      result = parse_event<fill>(&cursor, event, &tempo);
      if (result != PARSE_EVENT) break;
      count++;
      if (tempo) tempo_count++;
    }
    if (result == PARSE_NO_MEMORY) {
      // Only the slots written so far, the failed one included, may be released.
      track->event_count = count + 1;
      for (int later = t + 1; later < midi->track_count; later++)
        midi->track[later]->event_count = 0;
      return -1;
    }
    track->event_count = count;
  }
  return tempo_count;
}

int mfk_parse_midi(MFK_MIDI *midi, int fill) {
  return fill ? parse_tracks_pass<true>(midi) : parse_tracks_pass<false>(midi);
}

// ---------------------------------------------------------------------------------
// Tempo map and times

int mfk_tempo_map_qsort_callback(const void *a, const void *b) {
  int first = static_cast<int>((*static_cast<MFK_MIDI_TEMPO_EVENT *const *>(a))->tick);
  int second = static_cast<int>((*static_cast<MFK_MIDI_TEMPO_EVENT *const *>(b))->tick);
  if (first < second) return -1;
  if (first > second) return 1;
  return 0;
}

double mfk_ppqn_to_bpm(uint32_t tempo) { return 60000000.0 / tempo; }

// Copies every tempo event into the map, sorted by tick. Equal ticks keep file order,
// so the last tempo written at a tick is the last entry there. The entries follow the
// slots in the same allocation: the map is never resized, and one free releases it.
static bool build_tempo_map(MFK_MIDI *midi, int tempo_count) {
  if (tempo_count <= 0) return true;
  static_assert(sizeof(MFK_MIDI_TEMPO_EVENT *) % alignof(MFK_MIDI_TEMPO_EVENT) == 0);
  size_t count = static_cast<size_t>(tempo_count);
  midi->tempo_event = static_cast<MFK_MIDI_TEMPO_EVENT **>(
      std::malloc(count * (sizeof(MFK_MIDI_TEMPO_EVENT *) + sizeof(MFK_MIDI_TEMPO_EVENT))));
  if (!midi->tempo_event) return false;
  auto *entries = reinterpret_cast<MFK_MIDI_TEMPO_EVENT *>(midi->tempo_event + count);
  // The walk ends at the last counted tempo event: in a multi-track file that is
  // usually early in the first track.
  for (int t = 0; t < midi->track_count && midi->tempo_event_count < tempo_count; t++) {
    MFK_MIDI_TRACK *track = midi->track[t];
    for (int e = 0; e < track->event_count && midi->tempo_event_count < tempo_count; e++) {
      const MFK_MIDI_EVENT *event = track->event[e];
      if (event->type != 255 || event->meta_type != MFK_META_TEMPO) continue;
      MFK_MIDI_TEMPO_EVENT *entry = &entries[midi->tempo_event_count];
      *entry = *event;  // a tempo event owns no text or data
      midi->tempo_event[midi->tempo_event_count++] = entry;
    }
  }
  std::stable_sort(midi->tempo_event, midi->tempo_event + midi->tempo_event_count,
                   [](MFK_MIDI_TEMPO_EVENT *a, MFK_MIDI_TEMPO_EVENT *b) {
                     return mfk_tempo_map_qsort_callback(&a, &b) < 0;
                   });
  return true;
}

static void time_tempo_map(MFK_MIDI *midi) {
  double divisions = midi->raw->divisions;
  double running = 0.0;
  double previous_tick = 0.0;
  double bpm = DEFAULT_BPM;
  for (int i = 0; i < midi->tempo_event_count; i++) {
    MFK_MIDI_TEMPO_EVENT *entry = midi->tempo_event[i];
    entry->time = running + (entry->tick - previous_tick) / divisions * 60.0 / bpm;
    entry->time_ms = milliseconds(entry->time);
    bpm = 60000000.0 / entry->param[0];
    previous_tick = entry->tick;
    running = entry->time;
  }
}

// Times every event and names every track (its last track-name text) in one walk over
// the events. Ticks only grow within a track, so the tempo entry in force is found by
// moving one cursor forward rather than scanning the map for every event.
static bool time_and_name_tracks(MFK_MIDI *midi) {
  double divisions = midi->raw->divisions;
  int count = midi->tempo_event_count;
  MFK_MIDI_TEMPO_EVENT **map = midi->tempo_event;
  for (int t = 0; t < midi->track_count; t++) {
    MFK_MIDI_TRACK *track = midi->track[t];
    int below = 0;  // entries whose tick is below the current event's
    const MFK_MIDI_TEMPO_EVENT *in_force = nullptr;
    double bpm = DEFAULT_BPM;  // of the entry in force, worked out once per entry
    const char *name = nullptr;
    for (int e = 0; e < track->event_count; e++) {
      MFK_MIDI_EVENT *event = track->event[e];
      uint32_t tick = event->tick;
      if (count == 0 || tick < map[0]->tick) {
        event->time = tick / divisions * 0.5;
      } else {
        while (below < count && map[below]->tick < tick) below++;
        const MFK_MIDI_TEMPO_EVENT *entry = map[below > 0 ? below - 1 : 0];
        if (entry != in_force) {
          in_force = entry;
          bpm = 60000000.0 / entry->param[0];
        }
        event->time =
            entry->time + (static_cast<double>(tick) - entry->tick) / divisions * 60.0 / bpm;
      }
      event->time_ms = milliseconds(event->time);
      if (event->type == 255 && event->meta_type == MFK_META_TRACK_NAME && event->text)
        name = event->text;
    }
    if (name) {
      track->name = copy_text(reinterpret_cast<const unsigned char *>(name),
                              static_cast<uint32_t>(std::strlen(name)));
      if (!track->name) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Loading and releasing

// Gives every track an event array of its counted size, each slot an event of the
// track's one block (a record per event would cost an allocation per event). The
// slots stay unwritten until the filling pass, which writes every field.
static bool make_events(MFK_MIDI *midi) {
  for (int t = 0; t < midi->track_count; t++) {
    MFK_MIDI_TRACK *track = midi->track[t];
    size_t count = static_cast<size_t>(track->event_count);
    if (count == 0) continue;
    track->event = static_cast<MFK_MIDI_EVENT **>(std::malloc(count * sizeof(MFK_MIDI_EVENT *)));
    track->event_block = static_cast<MFK_MIDI_EVENT *>(std::malloc(count * sizeof(MFK_MIDI_EVENT)));
    if (!track->event || !track->event_block) {
      // No track may list slots that were never written.
      for (int every = 0; every < midi->track_count; every++) midi->track[every]->event_count = 0;
      return false;
    }
    track->event_block_count = track->event_count;
    for (size_t e = 0; e < count; e++) track->event[e] = &track->event_block[e];
  }
  return true;
}

static bool parse_tracks(MFK_MIDI *midi) {
  int track_count = midi->raw->track_count;
  midi->track = static_cast<MFK_MIDI_TRACK **>(std::calloc(track_count, sizeof(MFK_MIDI_TRACK *)));
  if (!midi->track) return false;
  for (int t = 0; t < track_count; t++) {
    midi->track[t] = static_cast<MFK_MIDI_TRACK *>(std::calloc(1, sizeof(MFK_MIDI_TRACK)));
    if (!midi->track[t]) return false;
    midi->track_count = t + 1;
  }
  int tempo_count = mfk_parse_midi(midi, 0);
  if (!make_events(midi)) return false;
  if (mfk_parse_midi(midi, 1) < 0) return false;
  if (!build_tempo_map(midi, tempo_count)) return false;
  time_tempo_map(midi);
  return time_and_name_tracks(midi);
}

MFK_MIDI *mfk_load_midi(const char *path) {
  void *handle = mfk_io_fopen(path, "rb");
  if (!handle) return nullptr;
  auto *midi = static_cast<MFK_MIDI *>(std::calloc(1, sizeof(MFK_MIDI)));
  bool read = midi && read_midi_file(handle, midi);
  mfk_io_fclose(handle);
  if (!read || !parse_tracks(midi)) {
    mfk_destroy_midi(midi);
    return nullptr;
  }
  return midi;
}

void mfk_destroy_midi(MFK_MIDI *midi) {
  if (!midi) return;
  for (int t = 0; t < midi->track_count; t++) {
    MFK_MIDI_TRACK *track = midi->track[t];
    for (int e = 0; e < track->event_count; e++) destroy_event(track, track->event[e]);
    std::free(track->event);
    std::free(track->event_block);
    std::free(track->name);
    std::free(track);
  }
  std::free(midi->track);
  std::free(midi->tempo_event);
  if (midi->raw) {
    for (int t = 0; t < midi->raw->track_count; t++) std::free(midi->raw->track[t].data);
    std::free(midi->raw->track);
    std::free(midi->raw);
  }
  std::free(midi);
}

// ---------------------------------------------------------------------------------
// Seconds to ticks, adding and deleting events

int mfk_sec_to_tick(MFK_MIDI *midi, float seconds) {
  if (!(seconds > 0.0f) || !midi || !midi->raw) return 0;
  double divisions = midi->raw->divisions;
  double running = 0.0;
  double step = 60.0 / (divisions * DEFAULT_BPM);
  int next = 0;
  for (int i = 0; i < INT_MAX; i++) {
    if (next < midi->tempo_event_count && midi->tempo_event[next]->tick <= static_cast<uint32_t>(i)) {
      const MFK_MIDI_TEMPO_EVENT *entry = midi->tempo_event[next++];
      running = entry->time;
      step = 60.0 / (divisions * mfk_ppqn_to_bpm(entry->param[0]));
    }
    running += step;
    if (running >= seconds) return i;
    if (!(step > 0.0)) {
      // A zero tempo stops the clock until the next tempo entry, if there is one.
      if (next >= midi->tempo_event_count) break;
      uint32_t resume = midi->tempo_event[next]->tick;
      if (resume > static_cast<uint32_t>(i) + 1) i = static_cast<int>(resume) - 1;
    }
  }
  return INT_MAX;
}

int mfk_add_midi_event_sec(MFK_MIDI *midi, int track, float seconds, int type,
                           int meta_type, int channel, const void *data, int data_size) {
  if (!midi || track < 0 || track >= midi->track_count) return 0;
  MFK_MIDI_TRACK *list = midi->track[track];
  auto *event = static_cast<MFK_MIDI_EVENT *>(std::calloc(1, sizeof(MFK_MIDI_EVENT)));
  auto **events = static_cast<MFK_MIDI_EVENT **>(
      std::malloc((list->event_count + 1) * sizeof(MFK_MIDI_EVENT *)));
  if (!event || !events) {
    std::free(event);
    std::free(events);
    return 0;
  }
  if (data) {
    size_t size = data_size > 0 ? static_cast<size_t>(data_size) : 0;
    event->data = static_cast<unsigned char *>(std::malloc(size ? size : 1));
    if (!event->data) {
      std::free(event);
      std::free(events);
      return 0;
    }
    if (size) std::memcpy(event->data, data, size);
  }
  event->tick = static_cast<uint32_t>(mfk_sec_to_tick(midi, seconds));
  event->type = type;
  event->meta_type = meta_type;
  event->channel = channel;
  if (list->event_count > 0)
    std::memcpy(events, list->event, list->event_count * sizeof(MFK_MIDI_EVENT *));
  events[list->event_count] = event;
  std::free(list->event);
  list->event = events;
  list->event_count++;
  return 1;
}

void mfk_delete_midi_event(MFK_MIDI *midi, int track, int index) {
  if (!midi || track < 0 || track >= midi->track_count) return;
  MFK_MIDI_TRACK *list = midi->track[track];
  if (index < 0 || index >= list->event_count) return;
  destroy_event(list, list->event[index]);
  std::memmove(&list->event[index], &list->event[index + 1],
               (list->event_count - index - 1) * sizeof(MFK_MIDI_EVENT *));
  list->event_count--;
}
