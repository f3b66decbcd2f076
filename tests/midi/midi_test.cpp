// The MIDI reader: file structure and its failures, event parsing (running status,
// meta and system events, truncated and corrupt chunks), the tempo map and event
// times, seconds to ticks, and adding and deleting events. Fixtures go through the
// memory driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwf/handle.h"
#include "midi/io_memory.h"
#include "midi/midi.h"
#include "tests/support/midi_fixture.h"

namespace {

using MIDI_PTR = KWF_HANDLE<MFK_MIDI, mfk_destroy_midi>;

// Loads go through the memory driver under the one name "notes.mid". The owning pointer destroys
// the loaded MIDI at scope exit, and a failed load leaves it null.
struct MidiReader : ::testing::Test {
  void SetUp() override { mfk_io_set_memory_driver(); }
  void TearDown() override {
    mfk_io_memory_clear();
    mfk_set_io_driver(nullptr);
  }
  MIDI_PTR load(const std::string &bytes) {
    mfk_io_memory_set_file("notes.mid", bytes.data(), bytes.size());
    return MIDI_PTR(mfk_load_midi("notes.mid"));
  }
  // A format 0 file of one track holding `events` (end of track not added).
  MIDI_PTR load_track(const std::string &events, int division = 480) {
    // The default division is 480 ticks per quarter note. Tests that pass 1 or 96 keep their tick
    // arithmetic small.
    return load(midi_file(0, division, {midi_track(events)}));
  }
};

// Has no bounds check, so tests assert the event count before indexing.
const MFK_MIDI_EVENT *event(const MIDI_PTR &midi, int track, int index) {
  return midi->track[track]->event[index];
}

TEST_F(MidiReader, LoadsTracksWithTicksNamesAndRawChunks) {
  // Track 0 holds only a tempo and no name, so its name stays null. Its single tempo event fills
  // the tempo map.
  std::string first = midi_tempo(0, 500000) + midi_end_of_track();
  std::string second = midi_track_name(0, "PART GUITAR") + midi_note_on(480, 60) +
                       midi_note_off(240, 60) + midi_end_of_track();
  // Ticks are cumulative: the note-on lands at 480 and the note-off at 480 + 240 = 720. At 500000
  // µs per quarter and 480 ticks per quarter, these give 0.5 s (500 ms) and 0.75 s.
  MIDI_PTR midi = load(midi_file(1, 480, {midi_track(first), midi_track(second)}));
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->track_count, 2);
  EXPECT_EQ(midi->raw->track_count, 2);
  EXPECT_EQ(midi->raw->divisions, 480);
  EXPECT_EQ(midi->raw->track[1].size, static_cast<int>(second.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(midi->raw->track[1].data), second.size()), second);
  EXPECT_EQ(midi->track[0]->name, nullptr);
  EXPECT_STREQ(midi->track[1]->name, "PART GUITAR");
  // The four events are the name, the note-on, the note-off and the end of track; the name is an
  // event like any other.
  ASSERT_EQ(midi->track[1]->event_count, 4);
  const MFK_MIDI_EVENT *on = event(midi, 1, 1);
  EXPECT_EQ(on->type, 144);
  EXPECT_EQ(on->tick, 480u);
  EXPECT_EQ(on->param[0], 60);
  // Velocity 100 comes from the midi_note_on helper when no velocity is given.
  EXPECT_EQ(on->param[1], 100);
  EXPECT_DOUBLE_EQ(on->time, 0.5);
  EXPECT_EQ(on->time_ms, 500);
  const MFK_MIDI_EVENT *off = event(midi, 1, 2);
  EXPECT_EQ(off->type, 128);
  EXPECT_EQ(off->tick, 720u);
  EXPECT_DOUBLE_EQ(off->time, 0.75);
  const MFK_MIDI_EVENT *end = event(midi, 1, 3);
  // End of track is stored as type 255 with channel 15 and meta type 47.
  EXPECT_EQ(end->type, 255);
  EXPECT_EQ(end->channel, 15);
  EXPECT_EQ(end->meta_type, 47);
  ASSERT_EQ(midi->tempo_event_count, 1);
  EXPECT_EQ(midi->tempo_event[0]->param[0], 500000);
  EXPECT_NE(midi->tempo_event[0], event(midi, 0, 0)) << "the map holds its own copies";
}

struct RUNNING_STATUS_CASE {
  const char *what;
  std::string between;  // bytes between a note-on on channel 2 and a running-status event
  int type;
  int channel;
};

TEST_F(MidiReader, RunningStatusComesFromTheLastChannelMessageOnly) {
  // Each case puts a note-on on channel 2, then one event, then a delta of 10 and two bytes with
  // no status. Meta and system exclusive events leave the note-on as the running status. A
  // controller change on channel 5 replaces it, giving type 176 on channel 5.
  const std::vector<RUNNING_STATUS_CASE> cases = {
      {"after a meta event", midi_meta(0, 1, "text"), 144, 2},
      {"after a system exclusive", midi_var_len(0) + "\xF0\x02\x7E\xF7", 144, 2},
      {"after a controller change", midi_var_len(0) + "\xB5\x07\x64", 176, 5},
  };
  for (const RUNNING_STATUS_CASE &c : cases) {
    std::string events = midi_note_on(0, 60, 100, 2) + c.between + midi_var_len(10) +
                         "\x3E" + std::string(1, '\0') + midi_end_of_track();
    MIDI_PTR midi = load_track(events);
    ASSERT_NE(midi, nullptr) << c.what;
    // The four events are the note-on, the event between, the running-status event and the end of
    // track. The between events have delta 0, so the tick is 10.
    ASSERT_EQ(midi->track[0]->event_count, 4) << c.what;
    const MFK_MIDI_EVENT *running = event(midi, 0, 2);
    EXPECT_EQ(running->type, c.type) << c.what;
    EXPECT_EQ(running->channel, c.channel) << c.what;
    EXPECT_EQ(running->param[0], 0x3E) << c.what;
    EXPECT_EQ(running->param[1], 0) << c.what;
    EXPECT_EQ(running->tick, 10u) << c.what;
  }
}

TEST_F(MidiReader, MetaAndSystemEventsKeepWhatTheirTypeDefines) {
  // The meta types are 0, 88, 89, 127 and 32. They are followed by a system exclusive of declared
  // length 3, a bare F1 status and the end of track: eight events in all.
  std::string events = midi_meta(0, 0, std::string("\x01\x02", 2)) +
                       midi_meta(0, 88, std::string("\x04\x02\x18\x08", 4)) +
                       midi_meta(0, 89, std::string("\xFD\x01", 2)) +
                       midi_meta(0, 127, "seq") + midi_meta(0, 32, std::string(1, '\0')) +
                       midi_var_len(0) + std::string("\xF0\x03\x41\x10\xF7", 5) +
                       midi_var_len(0) + "\xF1" + midi_end_of_track();
  MIDI_PTR midi = load_track(events);
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->track[0]->event_count, 8);
  EXPECT_EQ(event(midi, 0, 0)->param[0], 2);
  // Meta 0 with bytes 01 02 gives param[0] 2 and param[1] 258, the two bytes read big-endian.
  EXPECT_EQ(event(midi, 0, 0)->param[1], 258);
  const MFK_MIDI_EVENT *signature = event(midi, 0, 1);
  EXPECT_EQ(std::vector<int>(signature->param, signature->param + 4), (std::vector<int>{4, 2, 24, 8}));
  // Meta 89's first byte FD is read as signed, giving -3.
  EXPECT_EQ(event(midi, 0, 2)->param[0], -3);
  EXPECT_EQ(event(midi, 0, 2)->param[1], 1);
  EXPECT_STREQ(event(midi, 0, 3)->text, "seq");
  EXPECT_EQ(event(midi, 0, 4)->meta_type, 32);
  // The system exclusive keeps its 3 data bytes, including the closing F7, in data.
  const MFK_MIDI_EVENT *sysex = event(midi, 0, 5);
  EXPECT_EQ(sysex->type, 240);
  ASSERT_NE(sysex->data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(sysex->data), 3), "\x41\x10\xF7");
  EXPECT_EQ(event(midi, 0, 6)->type, 241) << "an unknown system status is kept whole";
}

TEST_F(MidiReader, DataByteWithoutAnyStatusMakesATypeZeroEventAndGoesOn) {
  // Delta 0, then 0x40 where a status belongs: recorded as type 0 with only its delta
  // consumed; the byte is then read as the next event's delta.
  MIDI_PTR midi = load_track(midi_var_len(0) + "\x40" + "\x90\x3C\x64" + midi_end_of_track());
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->track[0]->event_count, 3);
  EXPECT_EQ(event(midi, 0, 0)->type, 0);
  EXPECT_EQ(event(midi, 0, 1)->type, 144);
  // Of the stray 0x40 only the delta before it was taken, so the byte becomes the note-on's delta.
  EXPECT_EQ(event(midi, 0, 1)->tick, 0x40u);
}

TEST_F(MidiReader, LastTrackNameWinsAndEventsAfterEndOfTrackAreRead) {
  // Deltas are 0, 0, 5 and 5, so the four events sit at ticks 0, 0, 5 and 10. Reading goes on past
  // the end of track until the chunk ends, and the second name replaces the first.
  MIDI_PTR midi = load_track(midi_track_name(0, "first") + midi_end_of_track() +
                             midi_track_name(5, "second") + midi_note_on(5, 61));
  ASSERT_NE(midi, nullptr);
  EXPECT_STREQ(midi->track[0]->name, "second");
  ASSERT_EQ(midi->track[0]->event_count, 4);
  EXPECT_EQ(event(midi, 0, 3)->tick, 10u);
}

TEST_F(MidiReader, TimesWithoutTempoAreAtOneHundredTwentyBeatsAMinute) {
  // With no tempo event, 500000 µs per quarter is assumed. At division 96, tick 96 is 0.5 s and
  // tick 144 is 0.75 s (750 ms).
  MIDI_PTR midi = load_track(midi_note_on(96, 60) + midi_note_off(48, 60), 96);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->tempo_event_count, 0);
  EXPECT_DOUBLE_EQ(event(midi, 0, 0)->time, 0.5);
  EXPECT_DOUBLE_EQ(event(midi, 0, 1)->time, 0.75);
  EXPECT_EQ(event(midi, 0, 1)->time_ms, 750);
}

TEST_F(MidiReader, TempoChangeLaterInTheFileTimesEventsOnBothSides) {
  // The note at tick 480 is 0.5 s at the default tempo, and the tempo change at 960 falls at 1.0
  // s. The note-on with delta 0 shares that time. The note-off at 1440 adds 480 ticks at 1000000
  // µs per quarter, one more second.
  MIDI_PTR midi = load_track(midi_note_on(480, 60) + midi_tempo(480, 1000000) +
                             midi_note_on(0, 62) + midi_note_off(480, 60));
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->tempo_event_count, 1);
  EXPECT_DOUBLE_EQ(midi->tempo_event[0]->time, 1.0);
  EXPECT_EQ(midi->tempo_event[0]->time_ms, 1000);
  EXPECT_DOUBLE_EQ(event(midi, 0, 0)->time, 0.5);
  EXPECT_DOUBLE_EQ(event(midi, 0, 1)->time, 1.0) << "the tempo event itself";
  EXPECT_DOUBLE_EQ(event(midi, 0, 2)->time, 1.0);
  EXPECT_DOUBLE_EQ(event(midi, 0, 3)->time, 2.0) << "one beat at 60 beats a minute";
}

TEST_F(MidiReader, TempoEventsOfTwoTracksFormOneSortedMap) {
  // The tempos come from different tracks and in tick order opposite to track order, so the map
  // must be merged and sorted by tick.
  std::string slow = midi_tempo(960, 1000000) + midi_end_of_track();
  std::string fast = midi_tempo(480, 250000) + midi_note_on(480, 60) + midi_end_of_track();
  MIDI_PTR midi = load(midi_file(1, 480, {midi_track(slow), midi_track(fast)}));
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->tempo_event_count, 2);
  EXPECT_EQ(midi->tempo_event[0]->tick, 480u);
  EXPECT_EQ(midi->tempo_event[1]->tick, 960u);
  // The tempo at 480 is 0.5 s at the default tempo. From there, 480 ticks at 250000 µs per quarter
  // add 0.25 s, so the tempo at 960 falls at 0.75 s.
  EXPECT_DOUBLE_EQ(midi->tempo_event[0]->time, 0.5);
  EXPECT_DOUBLE_EQ(midi->tempo_event[1]->time, 0.75);
  EXPECT_DOUBLE_EQ(event(midi, 1, 1)->time, 0.75) << "note at 960, timed from the map";
}

TEST_F(MidiReader, SmpteDivisionIsTakenAsItsAbsoluteValue) {
  // The division -480 is stored as 480, so tick 480 is half a second as in the positive case.
  MIDI_PTR midi = load_track(midi_note_on(480, 60), -480);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->raw->divisions, 480);
  EXPECT_DOUBLE_EQ(event(midi, 0, 0)->time, 0.5);
}

TEST_F(MidiReader, RiffWrappedFileLoadsLikeTheBareOne) {
  std::string bare = midi_file(0, 96, {midi_track(midi_note_on(96, 60) + midi_end_of_track())});
  // The file is loaded once with the data chunk directly after the RIFF header and once with two
  // other chunks before it. Both must yield the same two events and timing.
  for (const auto &before : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {}, {{"LIST", "odd"}, {"INFO", "even"}}}) {
    MIDI_PTR midi = load(midi_riff(bare, before));
    ASSERT_NE(midi, nullptr) << before.size() << " chunks before the data";
    ASSERT_EQ(midi->track[0]->event_count, 2);
    EXPECT_DOUBLE_EQ(event(midi, 0, 0)->time, 0.5);
  }
}

struct FAILURE_CASE {
  const char *what;
  std::string bytes;
};

TEST_F(MidiReader, MalformedFilesFailToLoad) {
  std::string track = midi_track(midi_note_on(0, 60) + midi_end_of_track());
  std::string good = midi_file(0, 480, {track});
  // The RIFF header declares a size of 16, little-endian, and the RMID form, with no chunks; the
  // cases below append chunks to it.
  std::string riff_tail = "RIFF" + std::string("\x10\0\0\0", 4) + "RMID";
  // midi_file's fourth argument overrides the header's track count. 0x8000 is negative as a signed
  // 16-bit count. The RIFF sizes FF FF FF FF and 00 00 00 80 read little-endian as -1 and a
  // negative value. The skipped chunk declares 0x40 bytes but only 3 follow.
  const std::vector<FAILURE_CASE> cases = {
      {"empty file", ""},
      {"unknown magic", "MTrx" + good.substr(4)},
      {"format 2", midi_file(2, 480, {track})},
      {"no tracks", midi_file(0, 480, {}, 0)},
      {"negative track count", midi_file(1, 480, {track}, 0x8000)},
      {"zero division", midi_file(0, 0, {track})},
      {"foreign chunk before the first track", midi_file(0, 480, {"XFIR" + track.substr(4), track}, 1)},
      {"fewer track chunks than the header says", midi_file(1, 480, {track}, 2)},
      {"track shorter than declared", midi_file(0, 480, {midi_track("\x00\xFF\x2F\x00", 100)})},
      {"header cut short", good.substr(0, 11)},
      {"RIFF of another form", "RIFF" + std::string(4, '\0') + "WAVE" + good},
      {"RIFF without a data chunk", riff_tail},
      {"RIFF chunk size of -1", riff_tail + "LIST" + std::string(4, '\xFF') + good},
      {"RIFF negative chunk size", riff_tail + "LIST" + std::string("\0\0\0\x80", 4) + good},
      {"RIFF ending inside a skipped chunk", riff_tail + "LIST" + std::string("\x40\0\0\0", 4) + "abc"},
      {"RIFF data not a MIDI file", midi_riff("JUNKJUNK")},
  };
  for (const FAILURE_CASE &c : cases) EXPECT_EQ(load(c.bytes), nullptr) << c.what;
  // A name that was never stored fails as well.
  EXPECT_EQ(mfk_load_midi("no such file"), nullptr);
}

struct TRUNCATED_CASE {
  const char *what;
  std::string tail;  // bytes after two complete events, ending the chunk
};

// A cut or corrupt event ends its track's parse: the complete events before it stay,
// the broken one and everything after it are dropped, and nothing past the chunk is
// read (the sanitizer build checks that).
TEST_F(MidiReader, TruncatedOrCorruptEventEndsOnlyItsTrack) {
  // The head holds the two complete events that must survive: a track name and a note-on.
  std::string head = midi_track_name(0, "cut") + midi_note_on(10, 60);
  // Each tail ends the chunk inside an event or with a corrupt one. A five-byte delta is one byte
  // longer than a variable length may be. The meta length 10 and the system exclusive length 7F
  // overrun the bytes present, and 81 is a continuation byte with nothing after it.
  const std::vector<TRUNCATED_CASE> cases = {
      {"note-on without its velocity", midi_var_len(5) + "\x90\x3C"},
      {"delta time without a status", midi_var_len(5)},
      {"delta time cut inside", "\x81"},
      {"delta time of five bytes", std::string("\x81\x80\x80\x80\x00", 5) + "\x90\x3C\x40"},
      {"meta data longer than the chunk", midi_var_len(0) + "\xFF\x01\x10" + "short"},
      {"meta length cut inside", midi_var_len(0) + "\xFF\x01\x81"},
      {"meta without its type", midi_var_len(0) + "\xFF"},
      {"system exclusive longer than the chunk", midi_var_len(0) + "\xF0\x7F\x01\x02"},
      {"program change without its program", midi_var_len(0) + "\xC0"},
  };
  // The second track holds a note-on, a note-off and the end of track. All three must be read, so
  // a broken first track stops only its own parse.
  std::string next = midi_note_on(0, 72) + midi_note_off(10, 72) + midi_end_of_track();
  for (const TRUNCATED_CASE &c : cases) {
    MIDI_PTR midi = load(midi_file(1, 480, {midi_track(head + c.tail), midi_track(next)}));
    ASSERT_NE(midi, nullptr) << c.what;
    EXPECT_EQ(midi->track[0]->event_count, 2) << c.what;
    EXPECT_STREQ(midi->track[0]->name, "cut") << c.what;
    EXPECT_EQ(midi->track[1]->event_count, 3) << c.what << ": the next track is whole";
  }
}

TEST_F(MidiReader, TickSumStopsAtTheLargestTickInsteadOfWrapping) {
  std::string events;
  // 0x0FFFFFFF is the largest four-byte delta. Eight of them sum to 0x7FFFFFF8, which is kept
  // exactly. From the ninth on, the sum would pass MFK_MIDI_MAX_TICK, so the tick is held at that
  // value.
  for (int i = 0; i < 10; i++) events += midi_note_on(0x0FFFFFFF, 60);
  MIDI_PTR midi = load_track(events);
  ASSERT_NE(midi, nullptr);
  ASSERT_EQ(midi->track[0]->event_count, 10);
  EXPECT_EQ(event(midi, 0, 7)->tick, 8u * 0x0FFFFFFF);
  EXPECT_EQ(event(midi, 0, 8)->tick, MFK_MIDI_MAX_TICK);
  EXPECT_EQ(event(midi, 0, 9)->tick, MFK_MIDI_MAX_TICK);
  EXPECT_EQ(event(midi, 0, 9)->time_ms, 2147483647) << "milliseconds held in range";
}

// used is the number of bytes consumed, 0 when the input is refused, and value is only checked
// when used is nonzero.
struct VAR_LEN_CASE {
  std::string bytes;
  int used;
  uint32_t value;
};

TEST(MidiVarLen, ReadsUpToFourBytesAndRefusesMore) {
  // Each byte gives 7 bits, and a set top bit means another byte follows: 81 00 is 1 × 128 + 0 =
  // 128, and FF FF FF 7F is 0x0FFFFFFF. A fifth byte, a dangling continuation byte or empty input
  // are all refused.
  const std::vector<VAR_LEN_CASE> cases = {
      {std::string(1, '\0'), 1, 0},
      {"\x7F", 1, 127},
      {std::string("\x81\x00", 2), 2, 128},
      {"\xFF\xFF\xFF\x7F", 4, 0x0FFFFFFF},
      {std::string("\x81\x80\x80\x80\x00", 5), 0, 0},
      {"\x81", 0, 0},
      {"", 0, 0},
  };
  for (const VAR_LEN_CASE &c : cases) {
    uint32_t value = 0;
    int used = mfk_parse_var_len(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                 static_cast<int>(c.bytes.size()), &value);
    EXPECT_EQ(used, c.used) << c.bytes.size();
    if (used) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(MidiTempo, BeatsPerMinuteOfATempo) {
  // The two cases fit 60,000,000 divided by the tempo in microseconds: 60e6 / 500000 = 120 and
  // 60e6 / 1000000 = 60.
  EXPECT_DOUBLE_EQ(mfk_ppqn_to_bpm(500000), 120.0);
  EXPECT_DOUBLE_EQ(mfk_ppqn_to_bpm(1000000), 60.0);
}

TEST_F(MidiReader, SecondsToTicksFollowsTheTempoMap) {
  // One tick per quarter note: half a second a tick, then one second a tick from tick 2.
  MIDI_PTR midi = load_track(midi_tempo(2, 1000000) + midi_end_of_track(), 1);
  ASSERT_NE(midi, nullptr);
  // The result is the last tick whose time lies strictly before the given seconds, with 0 at or
  // below zero. Ticks 0 to 5 fall at 0, 0.5, 1, 2, 3 and 4 s. So 1.0 s gives tick 1, 2.0 s gives
  // 2, and 4.0 s gives 4.
  const std::vector<std::pair<float, int>> cases = {
      {0.0f, 0}, {-1.0f, 0}, {0.25f, 0}, {1.0f, 1}, {1.5f, 2}, {2.0f, 2}, {2.5f, 3}, {4.0f, 4}};
  for (auto [seconds, tick] : cases) EXPECT_EQ(mfk_sec_to_tick(midi.get(), seconds), tick) << seconds;
}

TEST_F(MidiReader, SecondsToTicksWaitsOutAZeroTempo) {
  // A zero tempo from tick 1 stops the clock until 60 beats a minute at tick 5; with no
  // later entry the time is never reached.
  MIDI_PTR resumed = load_track(midi_tempo(1, 0) + midi_tempo(4, 1000000), 1);
  ASSERT_NE(resumed, nullptr);
  // Ticks 2 to 5 all stay at 0.5 s under the zero tempo, and tick 6 is at 1.5 s, so the last tick
  // before 1.0 s is 5.
  EXPECT_EQ(mfk_sec_to_tick(resumed.get(), 1.0f), 5);
  MIDI_PTR stopped = load_track(midi_tempo(1, 0), 1);
  ASSERT_NE(stopped, nullptr);
  // The clock never moves past 0.5 s, so the largest int is returned.
  EXPECT_EQ(mfk_sec_to_tick(stopped.get(), 1.0f), 2147483647);
}

TEST_F(MidiReader, AddedEventGoesToTheEndWithItsTickAndACopyOfItsData) {
  MIDI_PTR midi = load_track(midi_tempo(2, 1000000) + midi_end_of_track(), 1);
  ASSERT_NE(midi, nullptr);
  unsigned char data[3] = {1, 2, 3};
  // In this map, 1.5 s gives tick 2: tick 2 is at 1.0 s and tick 3 at 2.0 s. The event is appended
  // after the end of track, not placed by tick.
  ASSERT_EQ(mfk_add_midi_event_sec(midi.get(), 0, 1.5f, 240, 0, 0, data, 3), 1);
  // Changing the caller's buffer after the add must not reach the event, which shows the data was
  // copied.
  data[0] = 9;
  ASSERT_EQ(midi->track[0]->event_count, 3);
  const MFK_MIDI_EVENT *added = event(midi, 0, 2);
  EXPECT_EQ(added->tick, 2u);
  EXPECT_EQ(added->type, 240);
  ASSERT_NE(added->data, nullptr);
  EXPECT_EQ(added->data[0], 1);
  // The time of an added event is left at 0 and is not derived from its tick.
  EXPECT_EQ(added->time, 0.0);
  EXPECT_EQ(mfk_add_midi_event_sec(midi.get(), 1, 1.0f, 144, 0, 0, nullptr, 0), 0)
      << "no such track";
  EXPECT_EQ(mfk_add_midi_event_sec(midi.get(), 0, 0.0f, 255, 1, 15, nullptr, 0), 1);
  // A null buffer of size 0 leaves the event with no data.
  EXPECT_EQ(event(midi, 0, 3)->data, nullptr);
}

TEST_F(MidiReader, DeletedEventLeavesTheOthersInOrder) {
  // The three events have no end of track. Index 3 equals the count, track 1 does not exist and -1
  // is negative, so none of the first three deletes may remove anything.
  MIDI_PTR midi = load_track(midi_meta(0, 1, "a") + midi_note_on(1, 60) + midi_note_on(1, 61));
  ASSERT_NE(midi, nullptr);
  mfk_delete_midi_event(midi.get(), 0, 3);
  mfk_delete_midi_event(midi.get(), 1, 0);
  mfk_delete_midi_event(midi.get(), 0, -1);
  ASSERT_EQ(midi->track[0]->event_count, 3) << "out-of-range deletes change nothing";
  // Deleting index 0 moves the later events down by one, keeping their order.
  mfk_delete_midi_event(midi.get(), 0, 0);
  ASSERT_EQ(midi->track[0]->event_count, 2);
  EXPECT_EQ(event(midi, 0, 0)->param[0], 60);
  EXPECT_EQ(event(midi, 0, 1)->param[0], 61);
}

// Loaded events share their track's storage while added ones stand alone; deleting
// either kind, with the text or data it owns, must release each exactly once (the
// sanitizer build checks the releases).
TEST_F(MidiReader, LoadedAndAddedEventsAreDeletedAndReleasedAlike) {
  // A system exclusive whose data is the two bytes 7E F7, read into the event's own data.
  std::string sysex = midi_var_len(0) + std::string("\xF0\x02\x7E\xF7", 4);
  MIDI_PTR midi = load_track(midi_meta(0, 1, "text") + sysex + midi_note_on(1, 60));
  ASSERT_NE(midi, nullptr);
  unsigned char data[2] = {7, 8};
  ASSERT_EQ(mfk_add_midi_event_sec(midi.get(), 0, 0.0f, 240, 0, 0, data, 2), 1);
  ASSERT_EQ(mfk_add_midi_event_sec(midi.get(), 0, 0.0f, 240, 0, 0, data, 2), 1);
  // The order is text, sysex, note, added, added. Removing index 3 and then index 0 twice leaves
  // the note and the second added event.
  mfk_delete_midi_event(midi.get(), 0, 3);  // the first added event
  mfk_delete_midi_event(midi.get(), 0, 0);  // a loaded event owning its text
  mfk_delete_midi_event(midi.get(), 0, 0);  // a loaded event owning its data
  ASSERT_EQ(midi->track[0]->event_count, 2);
  EXPECT_EQ(event(midi, 0, 0)->param[0], 60);
  ASSERT_NE(event(midi, 0, 1)->data, nullptr);
  // The surviving added event still holds its own copy of the buffer.
  EXPECT_EQ(event(midi, 0, 1)->data[1], 8);
}

}  // namespace
