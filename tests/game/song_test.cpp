// The song chart: note times, note-off matching, the hammer-on rules, stream numbers,
// charts of many tracks, beat markers (with repeated tempo events at one tick),
// hiding notes, load failures, and every real chart of the packaged songs; the newer
// MIDI markings (star power, solos, taps, open notes, sections); and charts read from
// "notes.chart" (times, hammer-on rules, flags, phrases, slots, bad input).
#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/song.h"
#include "midi/io_allegro.h"
#include "midi/io_memory.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

using SONG_PTR = std::unique_ptr<SVL_SONG, decltype(&svl_destroy_song)>;

// Ticks per quarter note in the MIDI fixtures. The hammer-on threshold is a third of a quarter,
// 480 / 3 = 160 ticks, as the chart cases with Resolution 192 (threshold 64) also show.
constexpr int DIVISIONS = 480;  // hammer-on threshold 160 ticks
// MIDI tempo in microseconds per quarter note. At 500000 a quarter of 480 ticks lasts 0.5 s, which
// is 30 logic ticks at 60 logic ticks a second; that gives every note time these tests expect.
constexpr uint32_t TEMPO_120 = 500000;
// One second a quarter: 60 beats a minute, so a beat spans 60 logic ticks.
constexpr uint32_t TEMPO_60 = 1000000;

// Each test gets a temporary home. `folders` numbers the song folders so that every load writes to
// a folder of its own and never reads a chart left by an earlier case.
struct SongChart : ::testing::Test {
  TEMP_HOME home;
  int folders = 0;

  // Allegro must be running before any ALLEGRO_PATH or file read, and the Allegro I/O driver makes
  // the MIDI reader use real files. TearDown clears the driver so a test that switches to the
  // memory driver cannot leak it into the next one.
  void SetUp() override {
    ASSERT_TRUE(al_init());
    mfk_io_set_allegro_driver();
  }
  void TearDown() override { mfk_set_io_driver(nullptr); }

  // The loader is handed the path of song.ini and finds the chart in the same folder. The path is
  // destroyed right after loading, so the song must not need it afterwards. The pointer is null
  // whenever loading fails.
  SONG_PTR load_folder(const std::string &folder) {
    ALLEGRO_PATH *path = al_create_path((folder + "/song.ini").c_str());
    SONG_PTR song(svl_load_song(path), svl_destroy_song);
    al_destroy_path(path);
    return song;
  }
  // The counter is post-incremented, so the folders are song0, song1 and so on under the home's
  // songs folder.
  std::string new_folder() { return home.path + "/songs/song" + std::to_string(folders++); }
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros return from the function,
  // which only works in functions returning void.
  SONG_PTR load(const std::string &midi, const std::string &ini = "[song]\nname = x\n") {
    std::string folder = new_folder();
    EXPECT_TRUE(write_song_folder(folder, midi, ini));
    return load_folder(folder);
  }
  // A format 0 chart of one track at 120 beats a minute.
  SONG_PTR load_events(const std::string &events, const std::string &ini = "[song]\n") {
    // The tempo event at tick 0 comes before `events` in the single track, so every note time is
    // measured against 120 beats a minute.
    return load(midi_file(0, DIVISIONS, {midi_track(midi_tempo(0, TEMPO_120) + events)}), ini);
  }
  // A song folder whose chart is the ".chart" text.
  SONG_PTR load_chart(const std::string &text, const std::string &ini = "[song]\n") {
    std::string folder = new_folder();
    // song.ini is written next to the chart because the loader is reached through the ini path.
    EXPECT_TRUE(write_test_file(folder + "/notes.chart", text));
    EXPECT_TRUE(write_test_file(folder + "/song.ini", ini));
    return load_folder(folder);
  }
};

// The flags come out in the list's own order, which is the order the expected vectors use.
std::vector<int> hopos(const SVL_SONG_TRACK &list) {
  std::vector<int> flags;
  for (int n = 0; n < list.note_count; n++) flags.push_back(list.notes[n]->hopo);
  return flags;
}

// The ini text, then the expected note start and length, both in logic ticks.
struct TIMING_CASE {
  const char *ini;
  int start;
  int length;
};

TEST_F(SongChart, NoteTimesAreLogicTicksWithTheDelayAdded) {
  // Note 60 at tick 480 lasting 240 ticks: 0.5 s gives start 30 and 0.25 s gives length 15. A
  // delay of 250 ms adds 15 logic ticks, giving 45. A delay of -1000 ms subtracts 60, giving -30.
  // A delay of "soon" is not a number and adds nothing.
  const std::vector<TIMING_CASE> cases = {
      {"[song]\n", 30, 15},
      {"[song]\ndelay = 250\n", 45, 15},
      {"[song]\ndelay = 10\n", 30, 15},  // 30.6 and 45.6 - 30: integer parts
      {"[song]\ndelay = -1000\n", -30, 15},
      {"[song]\ndelay = soon\n", 30, 15},
  };
  for (const TIMING_CASE &c : cases) {
    // Note 60 is Easy's fret 0. The remaining checks pin the state a freshly loaded note starts
    // in: played up to its own start, visible, unplayed, not hidden, ungraded.
    SONG_PTR song = load_events(midi_chart_track({{60, 480, 240}}), c.ini);
    ASSERT_NE(song, nullptr) << c.ini;
    // `track[t][d]`: the chart track, then the difficulty; 0 is Easy, from notes 60 to 71.
    const SVL_SONG_TRACK &list = song->track[0][0];
    ASSERT_EQ(list.note_count, 1) << c.ini;
    const SVL_SONG_NOTE *note = list.notes[0];
    EXPECT_EQ(note->start, c.start) << c.ini;
    EXPECT_EQ(note->length, c.length) << c.ini;
    EXPECT_EQ(note->played_to, c.start);
    EXPECT_EQ(note->fret, 0);
    EXPECT_EQ(note->visible, 1);
    EXPECT_EQ(note->unplayed, 1);
    EXPECT_EQ(note->hidden, 0);
    EXPECT_EQ(note->grade, 0);
  }
}

TEST_F(SongChart, NoteOffIsTheNextReleaseOfTheSameNoteOnAnyChannel) {
  // Trace by delta times. At tick 0, 72 and 73 start. At 240, a velocity-0 note-on of 73 on
  // another channel ends 73 (15 logic ticks), and 74 starts. At 480, a note-off of 72 on channel 3
  // ends fret 0 (30). 76 starts and never ends. At 960, 74 ends: it spans 240 to 960 ticks, start
  // 15, length 45.
  std::string events = midi_note_on(0, 72) + midi_note_on(0, 73) + midi_note_on(240, 73, 0, 9) +
                       midi_note_on(0, 74) + midi_note_off(240, 72, 3) + midi_note_on(0, 76) +
                       midi_note_off(480, 74) + midi_end_of_track();
  SONG_PTR song = load_events(events);
  ASSERT_NE(song, nullptr);
  // Medium covers notes 72 to 83, so the fret is the note number minus 72.
  const SVL_SONG_TRACK &medium = song->track[0][1];
  ASSERT_EQ(medium.note_count, 3) << "fret 4 has no note-off and makes no note";
  EXPECT_EQ(medium.notes[0]->fret, 0);
  EXPECT_EQ(medium.notes[0]->length, 30) << "ended by the note-off at tick 480";
  EXPECT_EQ(medium.notes[1]->fret, 1);
  EXPECT_EQ(medium.notes[1]->length, 15) << "ended by a velocity-0 note-on";
  EXPECT_EQ(medium.notes[2]->fret, 2);
  EXPECT_EQ(medium.notes[2]->start, 15);
  EXPECT_EQ(medium.notes[2]->length, 45);
}

// The cases give the case name, the notes as number, tick and length, and the expected hammer-on
// flag of each charted note in list order.
struct HOPO_CASE {
  const char *what;
  std::vector<MIDI_FIXTURE_NOTE> notes;  // easy: frets 60-64, hammer-on 65, strum 66
  std::vector<int> hopo;
};

TEST_F(SongChart, HammerOnRules) {
  // Notes on one tick form a chord, and a chord is never a hammer-on. Case "close note on another
  // fret": 120 ticks is within 160, so it becomes a hammer-on. Case "past the threshold": 161 is
  // past it. Note 67 lies in Easy's range but is neither a fret nor a marker, so it does not count
  // as the previous note. Neither does 84, which belongs to Hard.
  const std::vector<HOPO_CASE> cases = {
      {"hammer-on marker on the first note", {{60, 0, 10}, {65, 0, 10}}, {1}},
      {"hammer-on marker after a chord ends the chord",
       {{60, 0, 10}, {62, 0, 10}, {61, 100, 10}, {65, 100, 10}, {62, 200, 10}}, {0, 0, 1, 1}},
      {"strum marker on the first note", {{60, 0, 10}, {66, 0, 10}}, {0}},
      {"strum marker after a chord ends the chord",
       {{60, 0, 10}, {62, 0, 10}, {61, 100, 10}, {66, 100, 10}, {62, 200, 10}}, {0, 0, 0, 1}},
      {"strum marker on a chord makes no chord",
       {{60, 0, 10}, {61, 120, 10}, {62, 120, 10}, {66, 120, 10}, {63, 240, 10}}, {0, 0, 0, 1}},
      {"first note without marker", {{61, 0, 10}}, {0}},
      {"chord, then a close note", {{60, 0, 10}, {62, 0, 10}, {61, 100, 10}}, {0, 0, 0}},
      {"a chord clears its first note's hammer-on", {{60, 0, 10}, {61, 120, 10}, {62, 120, 10}},
       {0, 0, 0}},
      {"close note on another fret", {{60, 0, 10}, {61, 120, 10}}, {0, 1}},
      {"close note on the same fret", {{60, 0, 10}, {60, 120, 10}}, {0, 0}},
      {"exactly at the threshold", {{60, 0, 10}, {61, 160, 10}}, {0, 1}},
      {"past the threshold", {{60, 0, 10}, {61, 161, 10}}, {0, 0}},
      {"hammer-on marker far from the previous note", {{60, 0, 10}, {62, 1000, 10}, {65, 1000, 10}},
       {0, 1}},
      {"notes 67 to 71 are not previous notes", {{60, 0, 10}, {67, 100, 10}, {61, 200, 10}}, {0, 0}},
      {"other difficulties are not previous notes", {{60, 0, 10}, {84, 100, 10}, {61, 200, 10}},
       {0, 0}},
  };
  for (const HOPO_CASE &c : cases) {
    SONG_PTR song = load_events(midi_chart_track(c.notes));
    ASSERT_NE(song, nullptr) << c.what;
    EXPECT_EQ(hopos(song->track[0][0]), c.hopo) << c.what;
  }
}

TEST_F(SongChart, NoteOnWithoutNoteOffStillCountsAsThePreviousNoteOn) {
  // Fret 3 at tick 300 never ends: no note, but fret 1 at 400 is 100 ticks after it.
  std::string events = midi_note_on(0, 60) + midi_note_off(10, 60) + midi_note_on(290, 63) +
                       midi_note_on(100, 61) + midi_note_off(10, 61) + midi_end_of_track();
  SONG_PTR song = load_events(events);
  ASSERT_NE(song, nullptr);
  // Without the unended note-on at 300, fret 1 at 400 would be 390 ticks after fret 0 and would
  // not be a hammer-on.
  EXPECT_EQ(hopos(song->track[0][0]), (std::vector<int>{0, 1}));
}

TEST_F(SongChart, StreamComesFromTheTrackName) {
  // Names match exactly. Lower case or a trailing space gives stream -1, as does an empty name.
  // The guitar-coop, bass and rhythm names share stream 2.
  const std::vector<std::pair<std::string, int>> cases = {
      {"T1 GEMS", 1},     {"PART GUITAR", 1}, {"PART BASS", 2},   {"PART GUITAR COOP", 2},
      {"PART RHYTHM", 2}, {"PART DRUMS", 3},  {"part drums", -1}, {"PART DRUMS ", -1},
      {"", -1},
  };
  for (const auto &[name, stream] : cases) {
    // Note 60 charts Easy and note 96 charts Expert. Both lists of the track carry the stream,
    // while Medium gets no notes.
    SONG_PTR song = load_events(midi_chart_track({{60, 0, 10}, {96, 0, 10}}, name));
    ASSERT_NE(song, nullptr) << name;
    EXPECT_EQ(song->track[0][0].stream, stream) << name;
    EXPECT_EQ(song->track[0][3].stream, stream) << name;
    EXPECT_EQ(song->track[0][1].note_count, 0);
  }
}

TEST_F(SongChart, TracksPastTheSixteenthAreNotCharted) {
  std::vector<std::string> chunks;
  // Track t's first note is 60 + 12 × (t % 4), which lands in difficulty t % 4. The second note,
  // 61 at tick 20, is always Easy. So Easy holds 2 notes when t % 4 is 0, and otherwise each
  // difficulty holds 1.
  for (int t = 0; t < 20; t++)
    chunks.push_back(midi_track(midi_chart_track({{60 + 12 * (t % 4), 0, 10}, {61, 20, 10}})));
  SONG_PTR song = load(midi_file(1, DIVISIONS, chunks));
  ASSERT_NE(song, nullptr);
  // The MIDI data keeps all 20 tracks. Only the first SVL_SONG_MAX_TRACKS get note lists, which is
  // all the loop below can check.
  EXPECT_EQ(song->midi->track_count, 20);
  for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++)
    EXPECT_EQ(song->track[t][t % 4].note_count, t % 4 == 0 ? 2 : 1) << t;
}

TEST_F(SongChart, EventDifficultyFromTheNoteNumber) {
  std::vector<MIDI_FIXTURE_NOTE> notes;
  // Each note number and its expected difficulty. The edges of every 12-note band are included,
  // and 59 and 108 lie outside all of them.
  const std::vector<std::pair<int, int>> cases = {{59, -1}, {60, 0}, {71, 0}, {72, 1}, {83, 1},
                                                  {84, 2},  {95, 2}, {96, 3}, {107, 3}, {108, -1}};
  for (size_t i = 0; i < cases.size(); i++)
    notes.push_back({cases[i].first, static_cast<uint32_t>(100 * i), 10});
  SONG_PTR song = load_events(midi_chart_track(notes));
  ASSERT_NE(song, nullptr);
  const MFK_MIDI_TRACK *track = song->midi->track[0];
  size_t checked = 0;
  for (int e = 0; e < track->event_count; e++) {
    // 144 is the MIDI note-on status on the first channel. Only note-on events are matched against
    // `cases`, in the order the notes were written.
    if (track->event[e]->type != 144) continue;
    ASSERT_LT(checked, cases.size());
    EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 0, e), cases[checked].second)
        << cases[checked].first;
    checked++;
  }
  EXPECT_EQ(checked, cases.size());
  // A format 0 file has only track 0, so track 1 and an event index one past the last both give
  // -1.
  EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 1, 0), -1);
  EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 0, track->event_count), -1);
}

std::vector<int> beat_starts(const SVL_SONG *song, int first, int count) {
  std::vector<int> starts;
  // The `beat_count` bound lets a caller ask for more markers than exist and get a shorter vector.
  for (int k = first; k < first + count && k < song->beat_count; k++)
    starts.push_back(song->beat[k]->start);
  return starts;
}

TEST_F(SongChart, BeatMarkersAtASteadyTempoWithCountIn) {
  SONG_PTR song = load_events(midi_end_of_track());
  ASSERT_NE(song, nullptr);
  // A beat at 120 is 30 logic ticks. Eight count-in markers run from -240 to -30, then 10 s (600
  // logic ticks) gives beats 0 to 570. The one at 600 is not made, so there are 20 + 8 = 28
  // markers.
  ASSERT_EQ(svl_song_mark_beats(song.get(), 10.0), 1);
  EXPECT_EQ(song->beat_count, 28);
  EXPECT_EQ(beat_starts(song.get(), 0, 10),
            (std::vector<int>{-240, -210, -180, -150, -120, -90, -60, -30, 0, 30}));
  EXPECT_EQ(song->beat[27]->start, 570);

  // A delay of 500 ms is 30 logic ticks. The whole grid, count-in included, shifts by 30, so beat
  // 8 is at 30 and beat 0 at -240 + 30 = -210.
  SONG_PTR delayed = load_events(midi_end_of_track(), "[song]\ndelay = 500\n");
  ASSERT_NE(delayed, nullptr);
  ASSERT_EQ(svl_song_mark_beats(delayed.get(), 10.0), 1);
  EXPECT_EQ(delayed->beat_count, 28);
  EXPECT_EQ(delayed->beat[8]->start, 30);
  EXPECT_EQ(delayed->beat[0]->start, -210);
}

struct TEMPO_CHANGE_CASE {
  const char *what;
  // A tempo change takes effect at its own tick. Earlier beats stay on the 30-tick grid.
  std::string tempo_events;  // after the 120 beats a minute at tick 0
  double length;
  int beat_count;
  std::vector<int> from_eight;  // markers 8 onwards
};

TEST_F(SongChart, TempoChangesMoveTheBeatGrid) {
  const std::vector<TEMPO_CHANGE_CASE> cases = {
      {"change between two beats restarts the grid there", midi_tempo(1200, TEMPO_60), 3.0, 13,
       {0, 30, 60, 75}},
      {"change just after a beat moves that beat", midi_tempo(984, TEMPO_60), 3.0, 12,
       {0, 30, 61, 121}},
      {"change on a beat", midi_tempo(960, TEMPO_60), 3.0, 12, {0, 30, 60, 120}},
      // Repeated tempo events at one tick are one change; the last one sets the length.
      {"repeated tempo at the start", midi_tempo(0, TEMPO_120) + midi_tempo(0, TEMPO_120), 10.0,
       28, {0, 30, 60, 90}},
      {"two tempos at one tick: the last counts", midi_tempo(0, TEMPO_60), 3.0, 11, {0, 60, 120}},
  };
  for (const TEMPO_CHANGE_CASE &c : cases) {
    SONG_PTR song = load_events(c.tempo_events + midi_end_of_track());
    ASSERT_NE(song, nullptr) << c.what;
    ASSERT_EQ(svl_song_mark_beats(song.get(), c.length), 1) << c.what;
    EXPECT_EQ(song->beat_count, c.beat_count) << c.what;
    EXPECT_EQ(beat_starts(song.get(), 8, static_cast<int>(c.from_eight.size())), c.from_eight)
        << c.what;
  }
}

TEST_F(SongChart, WithoutTempoOrLengthOnlyTheCountInIsMade) {
  // `midi_chart_track` alone has no tempo event, yet the count-in still comes out 30 ticks apart.
  SONG_PTR no_tempo = load(midi_file(0, DIVISIONS, {midi_track(midi_chart_track({{60, 0, 10}}))}));
  ASSERT_NE(no_tempo, nullptr);
  SONG_PTR steady = load_events(midi_end_of_track());
  ASSERT_NE(steady, nullptr);
  const std::vector<int> count_in = {-240, -210, -180, -150, -120, -90, -60, -30};
  for (auto [song, length] : std::vector<std::pair<SVL_SONG *, double>>{
           {no_tempo.get(), 10.0}, {steady.get(), 0.0}, {steady.get(), -3.0}}) {
    ASSERT_EQ(svl_song_mark_beats(song, length), 1);
    EXPECT_EQ(song->beat_count, 8);
    EXPECT_EQ(beat_starts(song, 0, 8), count_in);
  }
}

TEST_F(SongChart, MarkingBeatsAgainReplacesTheMarkers) {
  SONG_PTR song = load_events(midi_end_of_track());
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(svl_song_mark_beats(song.get(), 10.0), 1);
  ASSERT_EQ(svl_song_mark_beats(song.get(), 2.0), 1);
  // 2 s is 120 logic ticks: beats 0, 30, 60 and 90 plus the count-in make 12. The 28 markers of
  // the first call are replaced, not added to.
  EXPECT_EQ(song->beat_count, 12);
}

TEST_F(SongChart, AbsurdTempoKeepsTheMarkerCountBounded) {
  // A tempo of 1 µs a quarter over 600 s would ask for far more beats than there is room for, and
  // a zero tempo follows. The count stops at SVL_SONG_MAX_BEATS, and every marker stays within the
  // first second.
  SONG_PTR song = load_events(midi_tempo(0, 1) + midi_tempo(480, 0) + midi_end_of_track());
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(svl_song_mark_beats(song.get(), 600.0), 1);
  EXPECT_EQ(song->beat_count, SVL_SONG_MAX_BEATS);
  EXPECT_LT(song->beat[SVL_SONG_MAX_BEATS - 1]->start, 60) << "a microsecond a beat";
}

TEST_F(SongChart, HidingPriorNotes) {
  std::vector<MIDI_FIXTURE_NOTE> notes;
  // Four notes on fret 0 at ticks 0, 480, 960 and 1440: logic ticks 0, 30, 60 and 90.
  for (uint32_t n = 0; n < 4; n++) notes.push_back({60, 480 * n, 100});
  SONG_PTR song = load_events(midi_chart_track(notes));
  ASSERT_NE(song, nullptr);
  const SVL_SONG_TRACK &list = song->track[0][0];
  ASSERT_EQ(list.note_count, 4);
  auto hidden = [&] {
    std::vector<int> flags;
    for (int n = 0; n < list.note_count; n++) flags.push_back(list.notes[n]->hidden);
    return flags;
  };
  // None of these four calls hides anything: a zero count, a negative one, Medium (which has no
  // notes), and track 16.
  svl_song_hide_prior_notes(song.get(), 0, 0, 0);
  svl_song_hide_prior_notes(song.get(), 0, 0, -2);
  svl_song_hide_prior_notes(song.get(), 0, 1, 3);
  svl_song_hide_prior_notes(song.get(), 16, 0, 3);
  EXPECT_EQ(hidden(), (std::vector<int>{0, 0, 0, 0}));
  // Hiding acts on list positions, not on times: 2 hides notes 0 and 1. A count past the end, such
  // as 99, hides every note, and notes already hidden stay hidden.
  svl_song_hide_prior_notes(song.get(), 0, 0, 2);
  EXPECT_EQ(hidden(), (std::vector<int>{1, 1, 0, 0}));
  svl_song_hide_prior_notes(song.get(), 0, 0, 99);
  EXPECT_EQ(hidden(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(SongChart, FoldersThatCannotBeLoadedGiveNull) {
  // One valid chart is reused for both the corrupt and the truncated cases, so only the damage
  // differs between them.
  std::string chart = midi_file(0, DIVISIONS, {midi_track(midi_chart_track({{60, 0, 10}}))});
  std::string no_ini = new_folder();
  ASSERT_TRUE(write_test_file(no_ini + "/notes.mid", chart));
  std::string no_chart = new_folder();
  ASSERT_TRUE(write_test_file(no_chart + "/song.ini", "[song]\n"));
  EXPECT_EQ(load_folder(no_ini), nullptr) << "no song.ini";
  EXPECT_EQ(load_folder(no_chart), nullptr) << "no notes.mid";
  // A bare header followed by ten zero bytes, and the valid chart with its last three bytes cut,
  // must both fail rather than load partly.
  EXPECT_EQ(load("MThd" + std::string(10, '\0')), nullptr) << "corrupt notes.mid";
  EXPECT_EQ(load(chart.substr(0, chart.size() - 3)), nullptr) << "truncated notes.mid";
  EXPECT_EQ(svl_load_song(nullptr), nullptr);
  // Destroying a null song must return without effect.
  svl_destroy_song(nullptr);
}

TEST_F(SongChart, EveryPackagedChartLoads) {
  namespace fs = std::filesystem;
  std::error_code error;
  int charts = 0;
  // The error_code overloads make a missing folder end the loop instead of throwing. The count
  // check afterwards then reports the absence.
  for (fs::recursive_directory_iterator it(real_songs_folder(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename() != "notes.mid") continue;
    std::string folder = it->path().parent_path().string();
    SONG_PTR song = load_folder(folder);
    ASSERT_NE(song, nullptr) << folder;
    int playable = 0;
    for (auto &row : song->track)
      for (const SVL_SONG_TRACK &list : row) playable += list.note_count > 5;
    EXPECT_GT(playable, 0) << folder;
    ASSERT_EQ(svl_song_mark_beats(song.get(), 180.0), 1) << folder;
    // Beat 8 is the first after the count-in and falls on the delay. `song->delay` times 60 logic
    // ticks a second gives it, so the song holds the delay in seconds. Beats 9 and 10 must also
    // exist and rise.
    EXPECT_EQ(song->beat[8]->start, static_cast<int>(song->delay * 60)) << folder;
    EXPECT_LT(song->beat[9]->start, song->beat[10]->start) << folder << ": beats must advance";
    charts++;
  }
  EXPECT_GE(charts, 4) << "the packaged songs are missing from " << real_songs_folder();
}

// ---- Newer "notes.mid" markings ----------------------------------------------------

struct PHRASE {
  // Start and end in logic ticks, then the index of the phrase's first note in its list and how
  // many notes it holds. The defaulted == compares the fields in order.
  int start, end, first_note, note_count;
  bool operator==(const PHRASE &) const = default;
};

// Lets gtest print a PHRASE when a comparison fails.
std::ostream &operator<<(std::ostream &out, const PHRASE &p) {
  return out << "{" << p.start << ", " << p.end << ", " << p.first_note << ", " << p.note_count << "}";
}

// Copies the phrase fields out of the raw array so whole lists compare in one EXPECT.
std::vector<PHRASE> phrases(const SVL_SONG_PHRASE *list, int count) {
  std::vector<PHRASE> out;
  for (int p = 0; p < count; p++)
    out.push_back({list[p].start, list[p].end, list[p].first_note, list[p].note_count});
  return out;
}

std::vector<int> flags(const SVL_SONG_TRACK &list) {
  std::vector<int> out;
  for (int n = 0; n < list.note_count; n++) out.push_back(list.notes[n]->flags);
  return out;
}

std::vector<int> frets(const SVL_SONG_TRACK &list) {
  std::vector<int> out;
  for (int n = 0; n < list.note_count; n++) out.push_back(list.notes[n]->fret);
  return out;
}

// Fret, start, length and hammer-on for each note. These are the fields the markings must not
// change.
std::vector<std::array<int, 4>> plain_notes(const SVL_SONG_TRACK &list) {
  std::vector<std::array<int, 4>> out;
  for (int n = 0; n < list.note_count; n++) {
    const SVL_SONG_NOTE *note = list.notes[n];
    out.push_back({note->fret, note->start, note->length, note->hopo});
  }
  return out;
}

TEST_F(SongChart, MidiPhrasesSolosAndTapsMarkEveryDifficulty) {
  // 480 ticks a quarter at 120 beats a minute: tick t is logic tick t / 16.
  const std::vector<MIDI_FIXTURE_NOTE> notes = {
      {60, 0, 10}, {61, 480, 10}, {62, 960, 10}, {63, 1440, 10}, {96, 0, 10}, {97, 960, 10}};
  // `notes` puts four Easy notes at logic ticks 0, 30, 60 and 90, and two Expert notes at 0 and
  // 60. The three markers are added only to `marked`.
  std::vector<MIDI_FIXTURE_NOTE> marked = notes;
  marked.push_back({116, 480, 960});  // star power from 480 up to 1440: logic 30 to 90
  marked.push_back({103, 960, 960});  // solo from 960 up to 1920: logic 60 to 120
  marked.push_back({104, 1440, 10});  // taps over the note at 1440
  SONG_PTR song = load_events(midi_chart_track(marked, "PART GUITAR"));
  SONG_PTR plain = load_events(midi_chart_track(notes, "PART GUITAR"));
  ASSERT_NE(song, nullptr);
  ASSERT_NE(plain, nullptr);

  const SVL_SONG_TRACK &easy = song->track[0][0];
  // Flag 2 marks star power and flag 1 a tap. Star power covers 30 up to but not including 90, so
  // notes 1 and 2 are in it. The solo sets no flag. Note 3 gets only the tap.
  EXPECT_EQ(flags(easy), (std::vector<int>{0, 2, 2, 1})) << "1440 is where the phrase ends: outside";
  // The phrase and the solo also cover Expert. There, each holds only the note at 60, which is
  // index 1 of the two-note list.
  EXPECT_EQ(phrases(easy.star_power, easy.star_power_count), (std::vector<PHRASE>{{30, 90, 1, 2}}));
  EXPECT_EQ(phrases(easy.solo, easy.solo_count), (std::vector<PHRASE>{{60, 120, 2, 2}}));
  const SVL_SONG_TRACK &expert = song->track[0][3];
  EXPECT_EQ(flags(expert), (std::vector<int>{0, 2}));
  EXPECT_EQ(phrases(expert.star_power, expert.star_power_count), (std::vector<PHRASE>{{30, 90, 1, 1}}));
  EXPECT_EQ(phrases(expert.solo, expert.solo_count), (std::vector<PHRASE>{{60, 120, 1, 1}}));
  EXPECT_EQ(song->track[0][1].star_power_count + song->track[0][1].solo_count, 0) << "a list without notes";

  // The markings change nothing else, and without them nothing is marked.
  for (int d : {0, 3}) {
    // With and without markings, the note fields match note for note. The plain song has all flags
    // 0 and no phrases.
    EXPECT_EQ(plain_notes(song->track[0][d]), plain_notes(plain->track[0][d])) << d;
    EXPECT_EQ(flags(plain->track[0][d]), std::vector<int>(plain->track[0][d].note_count, 0)) << d;
    EXPECT_EQ(plain->track[0][d].star_power_count + plain->track[0][d].solo_count, 0) << d;
  }
}

TEST_F(SongChart, MidiOpenNotesNeedEnhancedOpens) {
  // Threshold 160 ticks. 59 is Easy's open note, 71, 83 and 95 those of the others.
  const std::vector<MIDI_FIXTURE_NOTE> notes = {{59, 0, 10},   {60, 120, 10}, {59, 240, 10}, {59, 360, 10},
                                                {71, 0, 10},   {83, 0, 10},   {95, 0, 10}};
  // Meta type 1 is a MIDI text event. Only the exact text "[ENHANCED_OPENS]" turns each
  // difficulty's open note number into fret 5.
  SONG_PTR opens = load_events(midi_meta(0, 1, "[ENHANCED_OPENS]") + midi_chart_track(notes));
  ASSERT_NE(opens, nullptr);
  const SVL_SONG_TRACK &easy = opens->track[0][0];
  // Easy's frets run 5, 0, 5, 5. Fret 0 comes 120 ticks after an open note on another fret, so it
  // is a hammer-on, and so is the open note 120 ticks after it. The last open note follows an open
  // note and is not.
  EXPECT_EQ(frets(easy), (std::vector<int>{5, 0, 5, 5}));
  EXPECT_EQ(hopos(easy), (std::vector<int>{0, 1, 1, 0})) << "an open note is a fret of its own";
  for (int d = 1; d < SVL_SONG_DIFFICULTIES; d++)
    EXPECT_EQ(frets(opens->track[0][d]), (std::vector<int>{5})) << d;

  // With a trailing space the text is not recognised. 59 is then below every range, and 71, 83 and
  // 95 are in range but are no frets, so only Easy's fret 0 note is left.
  SONG_PTR without = load_events(midi_meta(0, 1, "[ENHANCED_OPENS] ") + midi_chart_track(notes));
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(frets(without->track[0][0]), (std::vector<int>{0})) << "59 and 71 are no notes";
  EXPECT_EQ(hopos(without->track[0][0]), (std::vector<int>{0}));
  for (int d = 1; d < SVL_SONG_DIFFICULTIES; d++) EXPECT_EQ(without->track[0][d].note_count, 0) << d;
}

std::vector<std::pair<std::string, int>> sections(const SVL_SONG *song) {
  std::vector<std::pair<std::string, int>> out;
  // Sections are read as their name and their start in logic ticks, in the song's order.
  for (int s = 0; s < song->section_count; s++)
    out.emplace_back(song->section[s].name, song->section[s].start);
  return out;
}

TEST_F(SongChart, MidiSectionsAreTheTextsOfTheEventsTrack) {
  std::string long_name(200, 'x');
  // From the EVENTS track: "[section verse_1]" at 480 gives "verse_1", and "[prc_chorus]" at 960
  // gives "chorus". Lighting text, a bare "[section]" and the lyric event (meta type 5) make no
  // section. The 200-character name is cut to 127 characters.
  std::string events = midi_track_name(0, "EVENTS") + midi_meta(480, 1, "[section verse_1]") +
                       midi_meta(480, 1, "[prc_chorus]") + midi_meta(0, 1, "[lighting (chase)]") +
                       midi_meta(0, 1, "[section]") + midi_meta(0, 5, "[section lyric]") +
                       midi_meta(0, 1, "[section " + long_name + "]") + midi_end_of_track();
  // Section text in a guitar track is not read.
  std::string guitar = midi_meta(0, 1, "[section not here]") + midi_chart_track({{60, 0, 10}}, "PART GUITAR");
  std::string tempo = midi_tempo(0, TEMPO_120) + midi_end_of_track();
  SONG_PTR song = load(midi_file(1, DIVISIONS, {midi_track(tempo), midi_track(events), midi_track(guitar)}),
                       "[song]\ndelay = 250\n");
  ASSERT_NE(song, nullptr);
  // 480 ticks is 0.5 s, plus the delay 0.25 s: logic tick 45; 960 ticks: 75.
  EXPECT_EQ(sections(song.get()), (std::vector<std::pair<std::string, int>>{
                                      {"verse_1", 45}, {"chorus", 75}, {long_name.substr(0, 127), 75}}));
  EXPECT_EQ(song->format, SVL_SONG_FORMAT_MIDI);
  // Track names come from each track's name event. The tempo track has none, so its name is null.
  EXPECT_STREQ(song->track_name[2], "PART GUITAR");
  EXPECT_EQ(song->track_name[0], nullptr);
  EXPECT_EQ(song->divisions, DIVISIONS);
}

// ---- "notes.chart" -----------------------------------------------------------------

// A ".chart" of `head` and an [ExpertSingle] section with `lines`, lines ended by CR LF.
std::string chart_text(const std::vector<std::string> &lines,
                       const std::string &head = "[Song]\r\n{\r\n  Resolution = 192\r\n}\r\n"
                                                 "[SyncTrack]\r\n{\r\n  0 = B 120000\r\n}\r\n") {
  // Every line is indented by two spaces and ended by CR LF. `sync_track` uses neither, so the
  // reader has to accept both layouts.
  std::string text = head + "[ExpertSingle]\r\n{\r\n";
  for (const std::string &line : lines) text += "  " + line + "\r\n";
  return text + "}\r\n";
}

std::string sync_track(const std::vector<std::string> &lines) {
  std::string text = "[SyncTrack]\n{\n";
  for (const std::string &line : lines) text += line + "\n";
  return text + "}\n";
}

struct CHART_TIMING_CASE {
  const char *what;
  std::string head;
  const char *ini;
  std::vector<std::string> lines;
  // The expected fret, start and length of each Expert note, in logic ticks.
  std::vector<std::array<int, 3>> notes;  // fret, start, length
};

TEST_F(SongChart, ChartTimesComeFromTheTempoMapAndTheDelay) {
  const std::string res192 = "[Song]\n{\nResolution = 192\n}\n";
  // 120 beats a minute, 60 from tick 384 (1.0 s): mid-way through the second note.
  const std::string slowing = res192 + sync_track({"0 = B 120000", "384 = B 60000"});
  // Each line is tick = N fret length, with lengths in ticks. A length of 0 gives a length of 0
  // logic ticks.
  const std::vector<std::string> three = {"192 = N 0 96", "288 = N 1 192", "576 = N 2 0"};
  // 192: 0.5 s = 30, ends at 288: 0.75 s = 45. 288: 45, ends at 480: 1.0 s + 96/192 s =
  // 1.5 s = 90. 576: 1.0 s + 192/192 s = 2.0 s = 120.
  const std::vector<std::array<int, 3>> slowed = {{0, 30, 15}, {1, 45, 45}, {2, 120, 0}};
  const std::vector<CHART_TIMING_CASE> cases = {
      {"a tempo change mid-note", slowing, "[song]\n", three, slowed},
      // 0.25 s more: 45, ends 60; 60, ends 105; 135.
      {"with a delay", slowing, "[song]\ndelay = 250\n", three, {{0, 45, 15}, {1, 60, 45}, {2, 135, 0}}},
      // 0.51 s = 30.6 and 0.76 s = 45.6: integer parts 30 and 45.6 - 30 = 15.
      {"integer parts", slowing, "[song]\ndelay = 10\n", {"192 = N 0 96"}, {{0, 30, 15}}},
      {"tempo lines out of order, doubled, zero, TS and A",
       res192 + sync_track({"384 = B 60000", "0 = TS 4", "0 = B 60000", "0 = B 120000", "192 = B 0",
                            "192 = A 500"}),
       "[song]\n", three, slowed},
      // 192 a quarter at 120 throughout: 288 + 192 = 480 is 1.25 s = 75; 576 is 1.5 s = 90.
      {"no [Song] and no [SyncTrack]", "", "[song]\n", three, {{0, 30, 15}, {1, 45, 30}, {2, 90, 0}}},
      {"Resolution 480", "[Song]\n{\nResolution = 480\n}\n", "[song]\n", {"480 = N 0 240"}, {{0, 30, 15}}},
      // 3221225472 = 192 x 2^24 ticks: 2^24 quarters of 0.5 s = 8388608 s = 503316480.
      // 2^62 ticks is far past what an int holds: held at its largest.
      {"ticks and lengths past 2^31", res192, "[song]\n",
       {"0 = N 0 3221225472", "3221225472 = N 1 0", "0 = N 2 4611686018427387904"},
       {{0, 0, 503316480}, {1, 503316480, 0}, {2, 0, INT_MAX}}},
  };
  for (const CHART_TIMING_CASE &c : cases) {
    SONG_PTR song = load_chart(chart_text(c.lines, c.head), c.ini);
    ASSERT_NE(song, nullptr) << c.what;
    std::vector<std::array<int, 3>> got;
    // [ExpertSingle] lands in track slot 0 as difficulty 3. A chart song has no MIDI data behind
    // it.
    const SVL_SONG_TRACK &list = song->track[0][3];
    for (int n = 0; n < list.note_count; n++)
      got.push_back({list.notes[n]->fret, list.notes[n]->start, list.notes[n]->length});
    EXPECT_EQ(got, c.notes) << c.what;
    EXPECT_EQ(song->format, SVL_SONG_FORMAT_CHART) << c.what;
    EXPECT_EQ(song->midi, nullptr) << c.what;
  }
}

struct CHART_HOPO_CASE {
  const char *what;
  std::vector<std::string> lines;
  std::vector<int> hopo;
  // A null `head` means `chart_text`'s default head.
  const char *head = nullptr;  // the default: Resolution 192, threshold 64 ticks
};

TEST_F(SongChart, ChartHammerOnRulesThenForcedNotesFlip) {
  const std::vector<CHART_HOPO_CASE> cases = {
      {"close note on another fret", {"0 = N 0 0", "64 = N 1 0"}, {0, 1}},
      {"past the threshold", {"0 = N 0 0", "65 = N 1 0"}, {0, 0}},
      {"close note on the same fret", {"0 = N 0 0", "64 = N 0 0"}, {0, 0}},
      {"a chord, then a close note", {"0 = N 0 0", "0 = N 2 0", "48 = N 1 0"}, {0, 0, 0}},
      {"a chord clears its first note's hammer-on", {"0 = N 0 0", "48 = N 1 0", "48 = N 2 0"}, {0, 0, 0}},
      {"a forced far note is a hammer-on", {"0 = N 0 0", "192 = N 1 0", "192 = N 5 0"}, {0, 1}},
      {"a forced close note is strummed", {"0 = N 0 0", "64 = N 1 0", "64 = N 5 0"}, {0, 0}},
      {"a forced chord is a hammer-on chord", {"0 = N 0 0", "192 = N 1 0", "192 = N 2 0", "192 = N 5 0"},
       {0, 1, 1}},
      {"the forced line may come first", {"0 = N 0 0", "192 = N 5 0", "192 = N 1 0"}, {0, 1}},
      {"a forced first note", {"0 = N 0 0", "0 = N 5 0"}, {1}},
      {"taps do not change hammer-ons", {"0 = N 0 0", "192 = N 1 0", "192 = N 6 0"}, {0, 0}},
      {"open notes in a run are a fret of their own",
       {"0 = N 7 0", "48 = N 0 0", "96 = N 7 0", "144 = N 7 0"}, {0, 1, 1, 0}},
      {"lines out of time order make a chord", {"64 = N 1 0", "0 = N 0 0"}, {0, 0}},
      {"Resolution 480: threshold 160", {"0 = N 0 0", "160 = N 1 0", "321 = N 2 0"}, {0, 1, 0},
       "[Song]\n{\nResolution = 480\n}\n"},
  };
  for (const CHART_HOPO_CASE &c : cases) {
    // Passing the head only when one is given keeps the default argument of `chart_text`.
    SONG_PTR song = c.head ? load_chart(chart_text(c.lines, c.head)) : load_chart(chart_text(c.lines));
    ASSERT_NE(song, nullptr) << c.what;
    EXPECT_EQ(hopos(song->track[0][3]), c.hopo) << c.what;
  }
}

TEST_F(SongChart, ChartTapsStarPowerPhrasesAndSolos) {
  // 192 ticks a quarter at 120 beats a minute: tick t is logic tick t x 30 / 192.
  SONG_PTR song = load_chart(chart_text({
      "0 = N 0 0", "0 = N 1 0", "0 = N 6 0",  // a tapped chord
      "96 = N 2 0", "96 = S 2 192",           // phrase A: 96 up to 288, logic 15 to 45
      "192 = S 2 192", "192 = N 3 0",         // phrase B, overlapping: 192 up to 384, 30 to 60
      "288 = N 4 0",                          // in B only
      "384 = N 0 0", "384 = E solo",          // where B ends: outside it
      "480 = N 1 0",
      "576 = N 2 0", "576 = E soloend",       // the solo holds its end: 384 to 576, 60 to 90
      "672 = N 3 0", "672 = N 6 0", "672 = S 2 1",  // tap and phrase: 672 to 673, 105 to 105.2
  }));
  ASSERT_NE(song, nullptr);
  const SVL_SONG_TRACK &list = song->track[0][3];
  std::vector<int> starts;
  for (int n = 0; n < list.note_count; n++) starts.push_back(list.notes[n]->start);
  EXPECT_EQ(starts, (std::vector<int>{0, 0, 15, 30, 45, 60, 75, 90, 105}));
  // 1 is a tap and 2 star power; the note at 672 carries both, 3. A phrase one tick long still
  // holds the note on its start. Its end, 105.2, is kept as 105.
  EXPECT_EQ(flags(list), (std::vector<int>{1, 1, 2, 2, 2, 0, 0, 0, 3}));
  EXPECT_EQ(phrases(list.star_power, list.star_power_count),
            (std::vector<PHRASE>{{15, 45, 2, 2}, {30, 60, 3, 2}, {105, 105, 8, 1}}));
  EXPECT_EQ(phrases(list.solo, list.solo_count), (std::vector<PHRASE>{{60, 90, 5, 3}}));

  // Lines out of time order: each phrase still finds its notes, its first the earliest.
  SONG_PTR shuffled = load_chart(chart_text({"384 = S 2 192",  // 384 up to 576: logic 60 to 90
                                             "0 = S 2 192",    // 0 up to 192: logic 0 to 30
                                             "400 = N 0 0", "10 = N 1 0", "200 = N 2 0", "390 = N 3 0"}));
  ASSERT_NE(shuffled, nullptr);
  const SVL_SONG_TRACK &out_of_order = shuffled->track[0][3];
  // In line order: 400 and 390 fall in the phrase from 384, 10 falls in the one from 0, and 200
  // (logic 31) falls in neither.
  EXPECT_EQ(flags(out_of_order), (std::vector<int>{2, 2, 0, 2}));
  EXPECT_EQ(phrases(out_of_order.star_power, out_of_order.star_power_count),
            (std::vector<PHRASE>{{60, 90, 3, 2}, {0, 30, 1, 1}}));
}

TEST_F(SongChart, ChartInstrumentsAreFiveTrackSlots) {
  // Sections are written without indent and with LF endings. The second [EasySingle] adds its note
  // to the first's list.
  std::string text = "[EasySingle]\n{\n0 = N 0 0\n}\n[MediumDoubleGuitar]\n{\n0 = N 1 0\n}\n"
                     "[HardDoubleBass]\n{\n0 = N 2 0\n}\n[ExpertDoubleRhythm]\n{\n0 = N 3 0\n}\n"
                     "[ExpertKeyboard]\n{\n0 = N 4 0\n10 = N 4 0\n}\n[ExpertDrums]\n{\n0 = N 0 0\n}\n"
                     "[EasySingle]\n{\n5 = N 1 0\n}\n";
  SONG_PTR song = load_chart(text);
  ASSERT_NE(song, nullptr);
  // Single, DoubleGuitar, DoubleBass, DoubleRhythm and Keyboard map to slots 0 to 4. Each name's
  // difficulty prefix picks the list, and the names give streams as MIDI track names do.
  const char *names[] = {"PART GUITAR", "PART GUITAR COOP", "PART BASS", "PART RHYTHM", "PART KEYS"};
  const int difficulty[] = {0, 1, 2, 3, 3};
  const int stream[] = {1, 2, 2, 2, -1};
  const int count[] = {2, 1, 1, 1, 2};  // a section given twice adds to its list
  for (int t = 0; t < 5; t++) {
    EXPECT_STREQ(song->track_name[t], names[t]);
    EXPECT_EQ(song->track[t][difficulty[t]].note_count, count[t]) << names[t];
    EXPECT_EQ(song->track[t][difficulty[t]].stream, stream[t]) << names[t];
  }
  for (int t = 5; t < SVL_SONG_MAX_TRACKS; t++) {
    EXPECT_EQ(song->track_name[t], nullptr) << "drums are not read";
    for (const SVL_SONG_TRACK &list : song->track[t]) EXPECT_EQ(list.note_count, 0);
  }
  // Without a [Song] section the resolution defaults to 192.
  EXPECT_EQ(song->divisions, 192) << "no [Song]";
}

TEST_F(SongChart, ChartSectionsInLogicTicks) {
  // Only quoted events starting with "section " make sections. The crowd event at 100 does not.
  std::string head = "[Song]\n{\nResolution = 192\n}\n" + sync_track({"0 = B 120000", "384 = B 60000"}) +
                     "[Events]\n{\n0 = E \"section Intro\"\n100 = E \"crowd_lighters_fast\"\n"
                     "768 = E \"section Verse 1\"\n}\n";
  SONG_PTR song = load_chart(chart_text({"0 = N 0 0"}, head), "[song]\ndelay = 500\n");
  ASSERT_NE(song, nullptr);
  // 768: 1.0 s at tick 384, then 384 ticks at 60 beats a minute, 2.0 s: 3.0 s; with the
  // delay 3.5 s, logic tick 210. Tick 0 with the delay: 30.
  EXPECT_EQ(sections(song.get()),
            (std::vector<std::pair<std::string, int>>{{"Intro", 30}, {"Verse 1", 210}}));

  std::string many = "[Events]\n{\n";
  // SVL_SONG_MAX_SECTIONS + 50 sections on ticks 0, 1, 2 and so on. Loading still succeeds and
  // keeps only the maximum.
  for (int s = 0; s < SVL_SONG_MAX_SECTIONS + 50; s++) many += std::to_string(s) + " = E \"section s\"\n";
  SONG_PTR crowded = load_chart(chart_text({"0 = N 0 0"}, many + "}\n"));
  ASSERT_NE(crowded, nullptr);
  EXPECT_EQ(crowded->section_count, SVL_SONG_MAX_SECTIONS);
}

struct CHART_FILE_CASE {
  const char *what;
  std::string midi;   // "notes.mid"; none when empty
  std::string chart;  // "notes.chart"; none when empty
  // -1 means loading must give no song at all.
  int format;         // -1: no song
};

TEST_F(SongChart, TheChartIsNotesMidWhenPresentElseNotesChart) {
  std::string midi = midi_file(0, DIVISIONS, {midi_track(midi_chart_track({{60, 0, 10}, {61, 480, 10}}))});
  std::string chart = chart_text({"0 = N 0 0"});
  std::string binary;
  // 2048 bytes that do not form chart text.
  for (int b = 0; b < 2048; b++) binary += static_cast<char>(b * 37 % 256);
  const std::vector<CHART_FILE_CASE> cases = {
      {"notes.mid only", midi, "", SVL_SONG_FORMAT_MIDI},
      {"notes.chart only", "", chart, SVL_SONG_FORMAT_CHART},
      {"both", midi, chart, SVL_SONG_FORMAT_MIDI},
      {"a corrupt notes.mid is not passed over", "MThd", chart, -1},
      {"neither", "", "", -1},
      {"a notes.chart of drums only", "", "[ExpertDrums]\n{\n0 = N 0 0\n}\n", -1},
      {"an empty notes.chart", "", "\xEF\xBB\xBF", -1},
      {"a binary notes.chart", "", binary, -1},
  };
  for (const CHART_FILE_CASE &c : cases) {
    std::string folder = new_folder();
    ASSERT_TRUE(write_test_file(folder + "/song.ini", "[song]\n"));
    ASSERT_TRUE(c.midi.empty() || write_test_file(folder + "/notes.mid", c.midi)) << c.what;
    ASSERT_TRUE(c.chart.empty() || write_test_file(folder + "/notes.chart", c.chart)) << c.what;
    SONG_PTR song = load_folder(folder);
    if (c.format < 0) {
      EXPECT_EQ(song, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(song, nullptr) << c.what;
    EXPECT_EQ(song->format, c.format) << c.what;
    // The MIDI chart has two Easy notes, and the text chart one Expert note.
    int list = c.format == SVL_SONG_FORMAT_MIDI ? 0 : 3;
    EXPECT_EQ(song->track[0][list].note_count, c.format == SVL_SONG_FORMAT_MIDI ? 2 : 1) << c.what;
  }
}

TEST_F(SongChart, EveryCutOfAChartLoadsSafely) {
  // The whole chart has a leading marker, CR LF lines, two tempos, a section, an open note, a tap,
  // a forced note, a star-power phrase and a solo. That way most cut points fall inside some line.
  const std::string whole = chart_text(
      {"0 = N 0 96", "0 = N 7 0", "0 = N 6 0", "96 = S 2 192", "96 = E solo", "192 = N 1 0", "192 = N 5 0",
       "288 = N 2 384", "288 = E soloend"},
      "\xEF\xBB\xBF[Song]\r\n{\r\n  Resolution = 192\r\n}\r\n[SyncTrack]\r\n{\r\n  0 = B 120000\r\n"
      "  192 = B 90000\r\n}\r\n[Events]\r\n{\r\n  0 = E \"section Intro\"\r\n}\r\n");
  // "song.ini" is a real file; the cut charts are handed over in memory.
  std::string folder = new_folder();
  ASSERT_TRUE(write_test_file(folder + "/song.ini", "[song]\n"));
  ALLEGRO_PATH *ini = al_create_path((folder + "/song.ini").c_str());
  // From here on, chart reads go to the memory driver; TearDown clears it afterwards.
  mfk_io_set_memory_driver();
  std::string chart_name = folder + "/notes.chart";
  std::vector<int> whole_flags;
  // Every prefix length, from an empty file up to the whole, replaces the in-memory notes.chart. A
  // prefix may fail to load, but any song it gives must stay within the whole chart's bounds.
  for (size_t size = 0; size <= whole.size(); size++) {
    ASSERT_TRUE(mfk_io_memory_set_file(chart_name.c_str(), whole.data(), size));
    SONG_PTR song(svl_load_song(ini), svl_destroy_song);
    if (!song) continue;
    const SVL_SONG_TRACK &list = song->track[0][3];
    // No prefix can produce more than the whole chart's 4 notes. Every fret is at most the open
    // fret, and every phrase's first note lies inside the list.
    ASSERT_LE(list.note_count, 4) << size;
    for (int n = 0; n < list.note_count; n++) ASSERT_LE(list.notes[n]->fret, SVL_SONG_OPEN_FRET) << size;
    for (int p = 0; p < list.star_power_count; p++) ASSERT_LT(list.star_power[p].first_note, list.note_count);
    for (int p = 0; p < list.solo_count; p++) ASSERT_LT(list.solo[p].first_note, list.note_count);
    // The last iteration is the whole file, so if it loads, these are its flags.
    whole_flags = flags(list);
  }
  // Clearing the memory file before the path is destroyed leaves no chart behind for later tests.
  mfk_io_memory_clear();
  al_destroy_path(ini);
  // The whole chart: a tapped pair at 0, 192 inside the phrase from 96 up to 288.
  EXPECT_EQ(whole_flags, (std::vector<int>{1, 1, 2, 0}));
}

}  // namespace
