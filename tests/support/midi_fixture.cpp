// Test support: Standard MIDI File bytes for fixtures, and song folders on disk.
#include "tests/support/midi_fixture.h"

#include <algorithm>

#include "tests/support/temp_home.h"

namespace {

// Writes the low `bytes` bytes of value, most significant first, and drops any higher bits. For
// example, big_endian(6, 4) gives 00 00 00 06.
std::string big_endian(uint32_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// Four bytes, least significant first, as the RIFF chunk sizes below use.
std::string little_endian(uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// Each int is narrowed to char, so only its low eight bits are written.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

}  // namespace

// Takes seven-bit groups from the lowest up and inserts each higher group in front with its top
// bit set. For example, 200 gives 0x48, then 1 becomes 0x81 in front: 81 48. A value of 0 gives a
// single 00 byte.
std::string midi_var_len(uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return out;
}

// The channel is ORed into the status byte, so only 0 to 15 leaves the event kind intact.
std::string midi_note_on(uint32_t delta, int note, int velocity, int channel) {
  return midi_var_len(delta) + bytes({0x90 | channel, note, velocity});
}

std::string midi_note_off(uint32_t delta, int note, int channel) {
  return midi_var_len(delta) + bytes({0x80 | channel, note, 64});
}

// The data's length is itself written as a variable-length quantity ahead of the data.
std::string midi_meta(uint32_t delta, int meta_type, const std::string &data) {
  return midi_var_len(delta) + bytes({0xFF, meta_type}) +
         midi_var_len(static_cast<uint32_t>(data.size())) + data;
}

std::string midi_tempo(uint32_t delta, uint32_t microseconds_per_quarter) {
  return midi_meta(delta, 81, big_endian(microseconds_per_quarter, 3));
}

std::string midi_track_name(uint32_t delta, const std::string &name) {
  return midi_meta(delta, 3, name);
}

std::string midi_end_of_track(uint32_t delta) { return midi_meta(delta, 47, ""); }

// A non-negative declared_size lets a test write a header whose length disagrees with the events
// that follow.
std::string midi_track(const std::string &events, long declared_size) {
  uint32_t size = declared_size < 0 ? static_cast<uint32_t>(events.size())
                                    : static_cast<uint32_t>(declared_size);
  return "MTrk" + big_endian(size, 4) + events;
}

std::string midi_file(int format, int division, const std::vector<std::string> &chunks,
                      int track_count) {
  // A non-negative track_count lets the header claim a different number of tracks than the chunks
  // supplied.
  int count = track_count < 0 ? static_cast<int>(chunks.size()) : track_count;
  std::string out = "MThd" + big_endian(6, 4) + big_endian(format, 2) +
                    big_endian(static_cast<uint32_t>(count), 2) +
                    big_endian(static_cast<uint32_t>(division) & 0xFFFF, 2);
  for (const std::string &chunk : chunks) out += chunk;
  return out;
}

std::string midi_riff(const std::string &midi,
                      const std::vector<std::pair<std::string, std::string>> &before) {
  std::string body = "RMID";
  for (const auto &[id, data] : before) {
    body += id + little_endian(static_cast<uint32_t>(data.size())) + data;
    // The pad byte keeps the next chunk on an even offset and is not counted in this chunk's own
    // size. It is counted in the RIFF size, though, because it is part of body.
    if (data.size() % 2) body += '\0';
  }
  body += "data" + little_endian(static_cast<uint32_t>(midi.size())) + midi;
  // The RIFF size covers "RMID" and every chunk after it, but not the "RIFF" tag or the size field
  // itself.
  return "RIFF" + little_endian(static_cast<uint32_t>(body.size())) + body;
}

std::string midi_chart_track(const std::vector<MIDI_FIXTURE_NOTE> &notes,
                             const std::string &name) {
  struct TIMED {
    uint32_t tick;
    bool on;
    int note;
  };
  std::vector<TIMED> timed;
  for (const MIDI_FIXTURE_NOTE &n : notes) {
    timed.push_back({n.tick, true, n.note});
    timed.push_back({n.tick + n.length, false, n.note});
  }
  // The sort puts a note-off ahead of a note-on at the same tick, so a note ending where the next
  // one starts is closed first. stable_sort keeps the input order among events of the same kind at
  // the same tick.
  std::stable_sort(timed.begin(), timed.end(), [](const TIMED &a, const TIMED &b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return !a.on && b.on;
  });
  std::string events = name.empty() ? "" : midi_track_name(0, name);
  uint32_t now = 0;
  for (const TIMED &t : timed) {
    // Deltas are differences from the previous event's tick. For example, notes {60, 0, 480} and
    // {62, 480, 480} give: on 60 at delta 0, off 60 at 480, on 62 at 0, off 62 at 480.
    events += t.on ? midi_note_on(t.tick - now, t.note) : midi_note_off(t.tick - now, t.note);
    now = t.tick;
  }
  return events + midi_end_of_track();
}

bool write_song_folder(const std::string &folder, const std::string &midi,
                       const std::string &ini) {
  // Because of &&, "song.ini" is not written when writing "notes.mid" fails.
  return write_test_file(folder + "/notes.mid", midi) &&
         write_test_file(folder + "/song.ini", ini);
}
