// strumvale-judge end to end: the built program on the packaged real songs (autoplay
// must be flawless on every playable list), on a recorded input with deliberate late,
// early, stray and missing strums, on a fixture song whose length comes from its stem
// (also a stem that claims an absurd length), and on bad arguments and input files.
#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/song.h"
#include "midi/io_allegro.h"
#include "tests/support/case_name.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

constexpr double RUN_TIMEOUT = 60.0;
constexpr int AV_DELAY = 15;  // the judge's default, as the game's

// Runs the freshly built judge with the given arguments under the shared time limit; the result
// carries the exit code, standard output, standard error and whether the run timed out.
PROGRAM_RUN judge(const std::vector<std::string> &args) {
  return run_program(built_program("strumvale-judge"), args, RUN_TIMEOUT);
}

// The text of a scalar value in the judge's one-line JSON; empty when the key is absent.
std::string json_value(const std::string &json, const std::string &key) {
  // The label starts with the opening quote, so a key such as "streak" cannot match inside a
  // longer key ending in the same word; it also fixes the exact spacing of the judge's output.
  std::string label = "\"" + key + "\": ";
  size_t start = json.find(label);
  if (start == std::string::npos) return "";
  start += label.size();
  // The value runs up to the next comma, brace or bracket, so {"life": 94, ...} gives "94"; with
  // no terminator the length is npos minus start and substr takes the rest of the text.
  return json.substr(start, json.find_first_of(",}]", start) - start);
}

// Parses the integers of the "grades" array in order, giving an empty vector when the key is
// absent or the array is empty.
std::vector<int> json_grades(const std::string &json) {
  std::vector<int> grades;
  std::string label = "\"grades\": [";
  size_t start = json.find(label);
  if (start == std::string::npos) return grades;
  start += label.size();
  std::istringstream list(json.substr(start, json.find(']', start) - start));
  int grade;
  char separator;
  while (list >> grade) {
    grades.push_back(grade);
    // Stops after the last number, when no separator is left to read, and also at any separator
    // other than a comma.
    if (!(list >> separator) || separator != ',') break;
  }
  return grades;
}

std::string sectoid_folder() { return real_songs_folder() + "/sectoid"; }

// Owns one loaded song for a test; song stays null when loading fails, and copying is deleted so
// the song is destroyed only once.
struct LOADED_SONG {
  SVL_SONG *song = nullptr;
  explicit LOADED_SONG(const std::string &folder) {
    al_init();
    // Both calls come before svl_load_song, which then reads the folder through the driver set
    // here.
    mfk_io_set_allegro_driver();
    ALLEGRO_PATH *path = al_create_path_for_directory(folder.c_str());
    song = svl_load_song(path);
    al_destroy_path(path);
  }
  ~LOADED_SONG() { svl_destroy_song(song); }
  LOADED_SONG(const LOADED_SONG &) = delete;
  LOADED_SONG &operator=(const LOADED_SONG &) = delete;
};

TEST(Judge, AutoplayIsFlawlessOnEveryPlayableListOfTheRealSongs) {
  ASSERT_TRUE(fs::is_directory(sectoid_folder()))
      << sectoid_folder() << " is missing (scripts/setup.sh installs it)";
  int lists = 0;
  for (const fs::directory_entry &item : fs::directory_iterator(sectoid_folder())) {
    // Only subfolders holding a notes.mid are treated as songs.
    if (!fs::exists(item.path() / "notes.mid")) continue;
    LOADED_SONG loaded(item.path().string());
    ASSERT_NE(loaded.song, nullptr) << item.path();
    for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++) {
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++) {
        int count = loaded.song->track[t][d].note_count;
        // Lists of five notes or fewer are not counted or judged.
        if (count <= 5) continue;
        lists++;
        std::string where = item.path().filename().string() + " track " + std::to_string(t) +
                            " difficulty " + std::to_string(d);
        PROGRAM_RUN run = judge({item.path().string(), "--track", std::to_string(t), "--difficulty",
                                 std::to_string(d), "--autoplay"});
        ASSERT_EQ(run.exit_code, 0) << where << ": " << run.err;
        EXPECT_EQ(json_value(run.out, "platinum"), "5") << where;
        EXPECT_EQ(json_value(run.out, "full_combo"), "true") << where;
        EXPECT_EQ(json_value(run.out, "accuracy"), "100") << where;
        EXPECT_EQ(json_value(run.out, "completion"), "100") << where;
        EXPECT_EQ(json_value(run.out, "life"), "100") << where;
        // Autoplay must grade every note of the list as perfect, so the perfect count equals the
        // list's note count.
        EXPECT_EQ(json_value(run.out, "notes_perfect"), std::to_string(count)) << where;
        EXPECT_EQ(json_grades(run.out), std::vector<int>(count, 5)) << where;
      }
    }
  }
  // A floor on the lists found, so a missing or half-installed song set cannot pass by judging
  // almost nothing.
  EXPECT_GE(lists, 10) << "the four songs hold eleven playable lists";
}

// ---- A recorded game ---------------------------------------------------------------

struct GROUP {
  // Chart tick shared by every note of the group.
  int start;
  // Bit f is set when the group holds a note on fret f.
  int frets;
  // Indices into the track's notes, used to place expected grades.
  std::vector<int> notes;
};

// Merges only neighbouring notes with the same start: starts 0 (fret 0), 0 (fret 2), 30 (fret 1)
// give {0, 0b101, [0, 1]} and {30, 0b010, [2]}.
std::vector<GROUP> chart_groups(const SVL_SONG_TRACK &track) {
  std::vector<GROUP> groups;
  for (int i = 0; i < track.note_count; i++) {
    const SVL_SONG_NOTE *note = track.notes[i];
    if (groups.empty() || groups.back().start != note->start) groups.push_back({note->start, 0, {}});
    groups.back().frets |= 1 << note->fret;
    groups.back().notes.push_back(i);
  }
  return groups;
}

// Index of the first group from `from` on with at least `gap` ticks to both neighbours.
size_t lonely_group(const std::vector<GROUP> &groups, size_t from, int gap) {
  // Starts at 1 at the least because group g needs a previous neighbour, and stops before the last
  // group because it needs a next one; groups.size() means none was found.
  for (size_t g = std::max<size_t>(from, 1); g + 1 < groups.size(); g++)
    if (groups[g].start - groups[g - 1].start >= gap && groups[g + 1].start - groups[g].start >= gap)
      return g;
  return groups.size();
}

// A run of three groups each declared missed before the next group is due.
size_t missable_run(const std::vector<GROUP> &groups, size_t from) {
  // For g = 40 the gaps checked are 40 to 41, 41 to 42 and 42 to 43, each of which must exceed 12
  // ticks; groups.size() means no such run exists.
  for (size_t g = from; g + 3 < groups.size(); g++) {
    bool spaced = true;
    for (size_t k = g; k < g + 3; k++) spaced = spaced && groups[k + 1].start - groups[k].start > 12;
    if (spaced) return g;
  }
  return groups.size();
}

// The recorded input: each group strummed at its start plus its shift (skipped groups
// are not played), frets let go the tick after, one extra strum at `stray_tick`.
std::string record_input(const std::vector<GROUP> &groups, const std::map<size_t, int> &shift,
                         const std::vector<size_t> &skipped, int stray_tick) {
  // A map keeps the lines in tick order, and a later write to the same tick replaces the earlier
  // one.
  std::map<int, std::string> lines;  // clock tick -> states
  int strums = 0;
  auto strum = [&](int tick, int frets) {
    // Nine state characters: 0 to 4 are the frets, and 5 and 6 take the strum by turns; 7 and 8
    // stay 0.
    std::string states(9, '0');
    for (int f = 0; f < 5; f++) states[f] = (frets >> f) & 1 ? '1' : '0';
    // The first strum sets character 5, the second character 6, and so on alternately.
    states[strums++ % 2 ? 6 : 5] = '1';
    lines[tick] = states;
    // The release line is added only when nothing is already written on the next tick, so a strum
    // there is not wiped out.
    if (!lines.count(tick + 1)) lines[tick + 1] = std::string(9, '0');
  };
  for (size_t g = 0; g < groups.size(); g++) {
    if (std::find(skipped.begin(), skipped.end(), g) != skipped.end()) continue;
    int offset = shift.count(g) ? shift.at(g) : 0;
    // A group starting at 100 with frets 0b00101, strummed first, gives "115 101001000" and then
    // "116 000000000".
    strum(groups[g].start + AV_DELAY + offset, groups[g].frets);
  }
  // The stray strum holds fret 0 alone.
  strum(stray_tick + AV_DELAY, 1);
  std::string text;
  for (const auto &[tick, states] : lines) text += std::to_string(tick) + " " + states + "\n";
  return text;
}

class RecordedGame : public testing::Test {
 protected:
  void SetUp() override {
    // Every test of the fixture judges this one real song.
    folder = sectoid_folder() + "/Feelings";
    loaded = std::make_unique<LOADED_SONG>(folder);
    ASSERT_NE(loaded->song, nullptr) << folder;
    // The strum ticks add no song delay, so the song must have none for them to line up with its
    // notes.
    ASSERT_EQ(loaded->song->delay, 0.0);
    // The list the tests pass to the judge as --track 1 --difficulty 2.
    const SVL_SONG_TRACK &track = loaded->song->track[1][2];
    ASSERT_GT(track.note_count, 100);
    groups = chart_groups(track);
    // Each search starts two groups past the previous find, so the late, early and stray groups
    // and the missed run never sit next to each other.
    late = lonely_group(groups, 10, 30);
    early = lonely_group(groups, late + 2, 30);
    // The stray group needs 60 ticks on both sides so that a strum 30 ticks after it lies at least
    // 30 ticks from every group.
    stray = lonely_group(groups, early + 2, 60);
    miss = missable_run(groups, stray + 2);
    ASSERT_LT(miss, groups.size());
    skipped = {miss, miss + 1, miss + 2};
    input = home.path + "/input.txt";
    ASSERT_TRUE(write_test_file(
        input, record_input(groups, {{late, 2}, {early, -4}}, skipped, groups[stray].start + 30)));
    // Grade 5 everywhere, then 4 for the late group, 3 for the early group and 1 for every skipped
    // group; the stray strum is expected to change no grade.
    expected_grades.assign(track.note_count, 5);
    for (int n : groups[late].notes) expected_grades[n] = 4;
    for (int n : groups[early].notes) expected_grades[n] = 3;
    for (size_t g : skipped)
      for (int n : groups[g].notes) expected_grades[n] = 1;
  }

  // The clock tick on which the third skipped group is declared missed.
  int third_miss_tick() const { return groups[miss + 2].start + AV_DELAY + 9; }

  // Private folder that holds the recorded input file.
  TEMP_HOME home;
  std::string folder, input;
  std::unique_ptr<LOADED_SONG> loaded;
  std::vector<GROUP> groups;
  // Indices into groups chosen in SetUp.
  size_t late = 0, early = 0, stray = 0, miss = 0;
  std::vector<size_t> skipped;
  std::vector<int> expected_grades;
};

TEST_F(RecordedGame, WholeSongGradesEveryNoteAsPlayed) {
  PROGRAM_RUN run = judge({folder, "--track", "1", "--difficulty", "2", "--input", input});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json_grades(run.out), expected_grades);
  int missed = 0;
  // Grade 1 marks a missed note.
  for (int grade : expected_grades) missed += grade == 1;
  int total = static_cast<int>(expected_grades.size());
  EXPECT_EQ(json_value(run.out, "notes_missed"), std::to_string(missed));
  EXPECT_EQ(json_value(run.out, "notes_hit"), std::to_string(total - missed));
  // Only the late group's notes are expected to count as good.
  EXPECT_EQ(json_value(run.out, "notes_good"), std::to_string(groups[late].notes.size()));
  EXPECT_EQ(json_value(run.out, "full_combo"), "false");
  EXPECT_EQ(json_value(run.out, "platinum"), "3");
  // Accuracy is the percentage of notes hit: 200 notes with 3 missed give 98.5.
  EXPECT_NEAR(std::stod(json_value(run.out, "accuracy")), (total - missed) * 100.0 / total, 1e-6);
  EXPECT_EQ(json_value(run.out, "completion"), "100");
}

// One run of the cut test: name labels the case, no_fail adds --no-fail, and life is the expected
// text of the life value.
struct CUT_CASE {
  const char *name;
  bool no_fail;
  const char *life;
};
// Lets gtest print a case by its name.
void PrintTo(const CUT_CASE &c, std::ostream *out) { *out << c.name; }

class RecordedGameCut : public RecordedGame, public testing::WithParamInterface<CUT_CASE> {};

TEST_P(RecordedGameCut, ThreeMissesInARowCostSixLifeUnlessNoFail) {
  // The song's time runs out on the tick of the third miss.
  char length[64];
  // With the third miss on tick 3609 this writes 3608.5 / 60, "60.141667", half a tick before that
  // tick at 60 ticks a second.
  std::snprintf(length, sizeof length, "%.6f", (third_miss_tick() - 0.5) / 60.0);
  std::vector<std::string> args = {folder,    "--track", "1",        "--difficulty", "2",
                                   "--input", input,     "--length", length};
  if (GetParam().no_fail) args.push_back("--no-fail");
  PROGRAM_RUN run = judge(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json_value(run.out, "life"), GetParam().life);
  EXPECT_EQ(json_value(run.out, "streak"), "0");
  EXPECT_EQ(json_value(run.out, "multiplier"), "1");
  EXPECT_EQ(json_value(run.out, "platinum"), "0") << "the rest of the song was never judged";
  std::vector<int> grades = json_grades(run.out);
  ASSERT_EQ(grades.size(), expected_grades.size());
  // Grade 0 marks a note never judged; the group right after the run lies beyond the cut.
  EXPECT_EQ(grades[groups[miss + 2].notes[0]], 1);
  EXPECT_EQ(grades[groups[miss + 3].notes[0]], 0);
  EXPECT_LT(std::stod(json_value(run.out, "completion")), 100.0);
}

// Without --no-fail three misses in a row take life from 100 to 94.
INSTANTIATE_TEST_SUITE_P(NoFail, RecordedGameCut,
                         testing::Values(CUT_CASE{"LifeFallsToNinetyFour", false, "94"},
                                         CUT_CASE{"NoFailKeepsAHundred", true, "100"}),
                         CASE_NAME());

// ---- A fixture song ----------------------------------------------------------------

// A song folder whose track 1 holds `count` Expert notes, one every half second (a
// quarter note at 120 beats a minute, 480 divisions: 30 logic ticks); false on failure.
bool write_fixture_song(const std::string &folder, int count) {
  // Pitch 96 + i % 5 cycles the five frets, and note i starts at 480 * i divisions: note 7 has
  // pitch 98 and starts at 3360.
  std::vector<MIDI_FIXTURE_NOTE> notes;
  for (int i = 0; i < count; i++) notes.push_back({96 + i % 5, static_cast<uint32_t>(480 * i), 120});
  // Format 1 with 480 divisions; 500000 microseconds a quarter note is 120 beats a minute, and the
  // chart sits in a second track named PART GUITAR.
  std::string midi = midi_file(1, 480,
                               {midi_track(midi_tempo(0, 500000) + midi_end_of_track()),
                                midi_track(midi_chart_track(notes, "PART GUITAR"))});
  return write_song_folder(folder, midi);
}

TEST(Judge, SongLengthComesFromTheLongestStem) {
  TEMP_HOME home;
  std::string folder = home.path + "/Fixture Song";
  // Eight notes, the last one at 3.5 seconds.
  ASSERT_TRUE(write_fixture_song(folder, 8));

  // With no stem and no --length the judge has no song length, so it must fail and name the
  // option.
  PROGRAM_RUN silent = judge({folder, "--track", "1", "--difficulty", "3", "--autoplay"});
  EXPECT_NE(silent.exit_code, 0);
  EXPECT_NE(silent.err.find("--length"), std::string::npos) << silent.err;

  // The notes end at 3.5 s; a 2 s backing stem alone would cut the song short.
  ASSERT_TRUE(write_test_file(folder + "/song.ogg", make_test_ogg(2.0)));
  // The longer guitar stem, 5 seconds, has to win over the shorter backing stem for all eight
  // notes to be judged.
  ASSERT_TRUE(write_test_file(folder + "/guitar.ogg", make_test_ogg(5.0)));
  PROGRAM_RUN run = judge({folder, "--track", "1", "--difficulty", "3", "--autoplay"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json_grades(run.out), std::vector<int>(8, 5));
  EXPECT_EQ(json_value(run.out, "platinum"), "5");

  // --length 2 takes precedence over the stems: the notes at 0, 0.5, 1 and 1.5 seconds are judged,
  // and those from 2 seconds on stay ungraded, so completion is 4 of 8.
  PROGRAM_RUN cut = judge({folder, "--track", "1", "--difficulty", "3", "--autoplay", "--length", "2"});
  ASSERT_EQ(cut.exit_code, 0) << cut.err;
  EXPECT_EQ(json_grades(cut.out), (std::vector<int>{5, 5, 5, 5, 0, 0, 0, 0}));
  EXPECT_EQ(json_value(cut.out, "completion"), "50");
}

// A valid stem whose last page claims 2^31 x 44,100 samples: the end of the song lay
// beyond what the tick clock can count, and the judge ran for ever.
TEST(Judge, StemClaimingAnAbsurdLengthStillEnds) {
  TEMP_HOME home;
  std::string folder = home.path + "/Doctored Song";
  ASSERT_TRUE(write_fixture_song(folder, 6));
  // The length claimed is only in the last page's granule position; an empty result means the stem
  // could not be rewritten.
  std::string stem = ogg_with_last_granule(make_test_ogg(10.0), (int64_t{1} << 31) * 44100);
  ASSERT_FALSE(stem.empty());
  ASSERT_TRUE(write_test_file(folder + "/song.ogg", stem));

  PROGRAM_RUN run = judge({folder, "--track", "1", "--difficulty", "3", "--autoplay"});
  // Checked before the exit code, so a hang is reported as such rather than as a bad exit code.
  ASSERT_FALSE(run.timed_out) << "the judge never finished";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json_grades(run.out), std::vector<int>(6, 5));
  EXPECT_EQ(json_value(run.out, "completion"), "100");
}

// ---- Failures ----------------------------------------------------------------------

struct FAILURE_CASE {
  const char *name;
  std::vector<std::string> args;  // "$SONG", "$INPUT" and "$EMPTY" (an empty folder) are replaced
  const char *input;              // written to $INPUT; null: no file
  const char *message;            // part of the error line
};
void PrintTo(const FAILURE_CASE &c, std::ostream *out) { *out << c.name; }

class JudgeFailure : public testing::TestWithParam<FAILURE_CASE> {};

// Every failure must leave standard output empty and write a single error line that starts with
// the program's name and holds the case's message.
TEST_P(JudgeFailure, OneClearLineAndNonZeroExit) {
  const FAILURE_CASE &c = GetParam();
  TEMP_HOME home;
  std::string input = home.path + "/input.txt";
  // An empty string still writes an empty file; only null leaves the input file absent.
  if (c.input) {
    ASSERT_TRUE(write_test_file(input, c.input));
  }
  std::vector<std::string> args;
  // Each argument is copied, so the placeholders in the case itself stay untouched.
  for (std::string arg : c.args) {
    if (arg == "$SONG") arg = sectoid_folder() + "/Feelings";
    if (arg == "$INPUT") arg = input;
    if (arg == "$EMPTY") arg = home.path;
    args.push_back(arg);
  }
  PROGRAM_RUN run = judge(args);
  EXPECT_NE(run.exit_code, 0) << c.name;
  EXPECT_EQ(run.out, "") << c.name;
  ASSERT_FALSE(run.err.empty()) << c.name;
  // The first newline must be the last character: exactly one line, ending in a newline.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": " << run.err;
  // rfind from position 0 only finds a match at the start, so this checks that the text begins
  // with the prefix.
  EXPECT_EQ(run.err.rfind("strumvale-judge: ", 0), 0u) << c.name << ": " << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
}

using ARGS = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeFailure,
    testing::Values(
        FAILURE_CASE{"no arguments", ARGS{}, nullptr, "no song folder"},
        FAILURE_CASE{"no track", ARGS{"$SONG", "--difficulty", "2", "--autoplay"}, nullptr, "--track"},
        FAILURE_CASE{"track out of range",
                     ARGS{"$SONG", "--track", "16", "--difficulty", "2", "--autoplay"}, nullptr, "--track"},
        FAILURE_CASE{"difficulty not a number",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "x", "--autoplay"}, nullptr,
                     "--difficulty"},
        FAILURE_CASE{"both inputs",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--autoplay", "--input", "$INPUT"},
                     "", "either"},
        FAILURE_CASE{"no input", ARGS{"$SONG", "--track", "1", "--difficulty", "2"}, nullptr, "either"},
        FAILURE_CASE{"unknown option",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--autoplay", "--fast"}, nullptr,
                     "--fast"},
        FAILURE_CASE{"value missing", ARGS{"$SONG", "--track", "1", "--autoplay", "--difficulty"}, nullptr,
                     "--difficulty"},
        FAILURE_CASE{"bad length",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--autoplay", "--length", "-3"},
                     nullptr, "--length"},
        FAILURE_CASE{"bad delay",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--autoplay", "--av-delay", "1.5"},
                     nullptr, "--av-delay"},
        FAILURE_CASE{"no such folder",
                     ARGS{"/nonexistent/song", "--track", "1", "--difficulty", "2", "--autoplay"}, nullptr,
                     "no song folder"},
        FAILURE_CASE{"folder without chart",
                     ARGS{"$EMPTY", "--track", "1", "--difficulty", "2", "--autoplay"}, nullptr,
                     "cannot load"},
        FAILURE_CASE{"empty list", ARGS{"$SONG", "--track", "1", "--difficulty", "0", "--autoplay"},
                     nullptr, "0 notes"},
        FAILURE_CASE{"missing input file",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"}, nullptr,
                     "cannot read"},
        FAILURE_CASE{"unsorted ticks",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "-120 000001000\n40 100000000\n30 000000000\n", ":3: tick 30"},
        FAILURE_CASE{"repeated tick",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "5 000001000\n5 000000000\n", ":2: tick 5"},
        FAILURE_CASE{"bad digit", ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "0 000002000\n", ":1: expected"},
        FAILURE_CASE{"eight digits",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "\n0 00000100\n", ":2: expected"},
        FAILURE_CASE{"trailing text",
                     ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "0 000001000 strum\n", ":1: expected"},
        FAILURE_CASE{"no tick", ARGS{"$SONG", "--track", "1", "--difficulty", "2", "--input", "$INPUT"},
                     "000001000\n", ":1: expected"}),
    CASE_NAME());

}  // namespace
