// The song chart: note times, note-off matching, the hammer-on rules, stream numbers,
// charts of many tracks, beat markers (with repeated tempo events at one tick),
// hiding notes, load failures, and every real chart of the packaged songs.
#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/song.h"
#include "midi/io_allegro.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

using SONG_PTR = std::unique_ptr<SVL_SONG, decltype(&svl_destroy_song)>;

constexpr int DIVISIONS = 480;  // hammer-on threshold 160 ticks
constexpr uint32_t TEMPO_120 = 500000;
constexpr uint32_t TEMPO_60 = 1000000;

struct SongChart : ::testing::Test {
  TEMP_HOME home;
  int folders = 0;

  void SetUp() override {
    ASSERT_TRUE(al_init());
    mfk_io_set_allegro_driver();
  }
  void TearDown() override { mfk_set_io_driver(nullptr); }

  SONG_PTR load_folder(const std::string &folder) {
    ALLEGRO_PATH *path = al_create_path((folder + "/song.ini").c_str());
    SONG_PTR song(svl_load_song(path), svl_destroy_song);
    al_destroy_path(path);
    return song;
  }
  std::string new_folder() { return home.path + "/songs/song" + std::to_string(folders++); }
  SONG_PTR load(const std::string &midi, const std::string &ini = "[song]\nname = x\n") {
    std::string folder = new_folder();
    EXPECT_TRUE(write_song_folder(folder, midi, ini));
    return load_folder(folder);
  }
  // A format 0 chart of one track at 120 beats a minute.
  SONG_PTR load_events(const std::string &events, const std::string &ini = "[song]\n") {
    return load(midi_file(0, DIVISIONS, {midi_track(midi_tempo(0, TEMPO_120) + events)}), ini);
  }
};

std::vector<int> hopos(const SVL_SONG_TRACK &list) {
  std::vector<int> flags;
  for (int n = 0; n < list.note_count; n++) flags.push_back(list.notes[n]->hopo);
  return flags;
}

struct TIMING_CASE {
  const char *ini;
  int start;
  int length;
};

TEST_F(SongChart, NoteTimesAreLogicTicksWithTheDelayAdded) {
  const std::vector<TIMING_CASE> cases = {
      {"[song]\n", 30, 15},
      {"[song]\ndelay = 250\n", 45, 15},
      {"[song]\ndelay = 10\n", 30, 15},  // 30.6 and 45.6 - 30: integer parts
      {"[song]\ndelay = -1000\n", -30, 15},
      {"[song]\ndelay = soon\n", 30, 15},
  };
  for (const TIMING_CASE &c : cases) {
    SONG_PTR song = load_events(midi_chart_track({{60, 480, 240}}), c.ini);
    ASSERT_NE(song, nullptr) << c.ini;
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
  std::string events = midi_note_on(0, 72) + midi_note_on(0, 73) + midi_note_on(240, 73, 0, 9) +
                       midi_note_on(0, 74) + midi_note_off(240, 72, 3) + midi_note_on(0, 76) +
                       midi_note_off(480, 74) + midi_end_of_track();
  SONG_PTR song = load_events(events);
  ASSERT_NE(song, nullptr);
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

struct HOPO_CASE {
  const char *what;
  std::vector<MIDI_FIXTURE_NOTE> notes;  // easy: frets 60-64, hammer-on 65, strum 66
  std::vector<int> hopo;
};

TEST_F(SongChart, HammerOnRules) {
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
  EXPECT_EQ(hopos(song->track[0][0]), (std::vector<int>{0, 1}));
}

TEST_F(SongChart, StreamComesFromTheTrackName) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"T1 GEMS", 1},     {"PART GUITAR", 1}, {"PART BASS", 2},   {"PART GUITAR COOP", 2},
      {"PART RHYTHM", 2}, {"PART DRUMS", 3},  {"part drums", -1}, {"PART DRUMS ", -1},
      {"", -1},
  };
  for (const auto &[name, stream] : cases) {
    SONG_PTR song = load_events(midi_chart_track({{60, 0, 10}, {96, 0, 10}}, name));
    ASSERT_NE(song, nullptr) << name;
    EXPECT_EQ(song->track[0][0].stream, stream) << name;
    EXPECT_EQ(song->track[0][3].stream, stream) << name;
    EXPECT_EQ(song->track[0][1].note_count, 0);
  }
}

TEST_F(SongChart, TracksPastTheSixteenthAreNotCharted) {
  std::vector<std::string> chunks;
  for (int t = 0; t < 20; t++)
    chunks.push_back(midi_track(midi_chart_track({{60 + 12 * (t % 4), 0, 10}, {61, 20, 10}})));
  SONG_PTR song = load(midi_file(1, DIVISIONS, chunks));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->midi->track_count, 20);
  for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++)
    EXPECT_EQ(song->track[t][t % 4].note_count, t % 4 == 0 ? 2 : 1) << t;
}

TEST_F(SongChart, EventDifficultyFromTheNoteNumber) {
  std::vector<MIDI_FIXTURE_NOTE> notes;
  const std::vector<std::pair<int, int>> cases = {{59, -1}, {60, 0}, {71, 0}, {72, 1}, {83, 1},
                                                  {84, 2},  {95, 2}, {96, 3}, {107, 3}, {108, -1}};
  for (size_t i = 0; i < cases.size(); i++)
    notes.push_back({cases[i].first, static_cast<uint32_t>(100 * i), 10});
  SONG_PTR song = load_events(midi_chart_track(notes));
  ASSERT_NE(song, nullptr);
  const MFK_MIDI_TRACK *track = song->midi->track[0];
  size_t checked = 0;
  for (int e = 0; e < track->event_count; e++) {
    if (track->event[e]->type != 144) continue;
    ASSERT_LT(checked, cases.size());
    EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 0, e), cases[checked].second)
        << cases[checked].first;
    checked++;
  }
  EXPECT_EQ(checked, cases.size());
  EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 1, 0), -1);
  EXPECT_EQ(svl_song_get_event_difficulty(song->midi, 0, track->event_count), -1);
}

std::vector<int> beat_starts(const SVL_SONG *song, int first, int count) {
  std::vector<int> starts;
  for (int k = first; k < first + count && k < song->beat_count; k++)
    starts.push_back(song->beat[k]->start);
  return starts;
}

TEST_F(SongChart, BeatMarkersAtASteadyTempoWithCountIn) {
  SONG_PTR song = load_events(midi_end_of_track());
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(svl_song_mark_beats(song.get(), 10.0), 1);
  EXPECT_EQ(song->beat_count, 28);
  EXPECT_EQ(beat_starts(song.get(), 0, 10),
            (std::vector<int>{-240, -210, -180, -150, -120, -90, -60, -30, 0, 30}));
  EXPECT_EQ(song->beat[27]->start, 570);

  SONG_PTR delayed = load_events(midi_end_of_track(), "[song]\ndelay = 500\n");
  ASSERT_NE(delayed, nullptr);
  ASSERT_EQ(svl_song_mark_beats(delayed.get(), 10.0), 1);
  EXPECT_EQ(delayed->beat_count, 28);
  EXPECT_EQ(delayed->beat[8]->start, 30);
  EXPECT_EQ(delayed->beat[0]->start, -210);
}

struct TEMPO_CHANGE_CASE {
  const char *what;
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
  EXPECT_EQ(song->beat_count, 12);
}

TEST_F(SongChart, AbsurdTempoKeepsTheMarkerCountBounded) {
  SONG_PTR song = load_events(midi_tempo(0, 1) + midi_tempo(480, 0) + midi_end_of_track());
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(svl_song_mark_beats(song.get(), 600.0), 1);
  EXPECT_EQ(song->beat_count, SVL_SONG_MAX_BEATS);
  EXPECT_LT(song->beat[SVL_SONG_MAX_BEATS - 1]->start, 60) << "a microsecond a beat";
}

TEST_F(SongChart, HidingPriorNotes) {
  std::vector<MIDI_FIXTURE_NOTE> notes;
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
  svl_song_hide_prior_notes(song.get(), 0, 0, 0);
  svl_song_hide_prior_notes(song.get(), 0, 0, -2);
  svl_song_hide_prior_notes(song.get(), 0, 1, 3);
  svl_song_hide_prior_notes(song.get(), 16, 0, 3);
  EXPECT_EQ(hidden(), (std::vector<int>{0, 0, 0, 0}));
  svl_song_hide_prior_notes(song.get(), 0, 0, 2);
  EXPECT_EQ(hidden(), (std::vector<int>{1, 1, 0, 0}));
  svl_song_hide_prior_notes(song.get(), 0, 0, 99);
  EXPECT_EQ(hidden(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(SongChart, FoldersThatCannotBeLoadedGiveNull) {
  std::string chart = midi_file(0, DIVISIONS, {midi_track(midi_chart_track({{60, 0, 10}}))});
  std::string no_ini = new_folder();
  ASSERT_TRUE(write_test_file(no_ini + "/notes.mid", chart));
  std::string no_chart = new_folder();
  ASSERT_TRUE(write_test_file(no_chart + "/song.ini", "[song]\n"));
  EXPECT_EQ(load_folder(no_ini), nullptr) << "no song.ini";
  EXPECT_EQ(load_folder(no_chart), nullptr) << "no notes.mid";
  EXPECT_EQ(load("MThd" + std::string(10, '\0')), nullptr) << "corrupt notes.mid";
  EXPECT_EQ(load(chart.substr(0, chart.size() - 3)), nullptr) << "truncated notes.mid";
  EXPECT_EQ(svl_load_song(nullptr), nullptr);
  svl_destroy_song(nullptr);
}

TEST_F(SongChart, EveryPackagedChartLoads) {
  namespace fs = std::filesystem;
  std::error_code error;
  int charts = 0;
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
    EXPECT_EQ(song->beat[8]->start, static_cast<int>(song->delay * 60)) << folder;
    EXPECT_LT(song->beat[9]->start, song->beat[10]->start) << folder << ": beats must advance";
    charts++;
  }
  EXPECT_GE(charts, 4) << "the packaged songs are missing from " << real_songs_folder();
}

}  // namespace
