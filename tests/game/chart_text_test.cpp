// The ".chart" reader: every line kind with odd spacing, a byte-order mark and CR LF,
// lines that do not parse, solos that do not pair up, the section limit, and files it
// refuses (missing, or larger than its limit).
#include "game/chart_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kwf/handle_template.h"
#include "midi/io_memory.h"

namespace {

using CHART = KWF_HANDLE<SVL_CHART_TEXT, svl_destroy_chart_text>;

// Wraps the parser's result in a handle that calls svl_destroy_chart_text when it goes out of
// scope; max_sections caps how many "section" events are kept, and 100 is more than any test here
// needs except the limit test.
CHART parse(const std::string &text, int max_sections = 100) {
  return CHART(svl_parse_chart_text(text.data(), text.size(), max_sections));
}

// Collects the ticks in stored order, so comparing against an expected vector checks both the
// count and the order of the notes.
std::vector<long long> note_ticks(const SVL_CHART_TEXT_LIST &list) {
  std::vector<long long> ticks;
  for (const SVL_CHART_TEXT_NOTE &note : list.notes) ticks.push_back(note.tick);
  return ticks;
}

// Covers a UTF-8 byte-order mark, CR LF endings, tabs and runs of spaces around "=", and no spaces
// at all, in each kind of section.
TEST(ChartText, ReadsEveryLineKindWithOddSpacing) {
  const std::string text =
      "\xEF\xBB\xBF[Song]\r\n{\r\n  Name = \"Go\"\r\n\tResolution\t=  480 \r\n  Offset = 0\r\n}\r\n"
      "[SyncTrack]\r\n{\r\n  0 = TS 4\r\n  0 = B 120000\r\n 960=B   90500\r\n  960 = A 1000\r\n}\r\n"
      "[Events]\r\n{\r\n  0 = E \"section Intro\"\r\n  480 = E \"lighting (chase)\"\r\n"
      "  1920 =   E  \"section  Verse 1 \" \r\n}\r\n"
      "[HardDoubleBass]\r\n{\r\n  0 = N 0 0\r\n  0=N 4 240\r\n  480 = N 7 0\r\n  480 = N 5 0\r\n"
      "  960 = N 6 0\r\n  960 = N 2 0\r\n  960 = S 2 480\r\n  960 = E solo\r\n  1440 = E soloend\r\n}\r\n";
  CHART chart = parse(text);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->resolution, 480);
  ASSERT_EQ(chart->tempo.size(), 2u) << "TS and A lines are no tempo";
  EXPECT_EQ(chart->tempo[0].tick, 0);
  EXPECT_EQ(chart->tempo[0].millibeats, 120000);
  EXPECT_EQ(chart->tempo[1].tick, 960);
  EXPECT_EQ(chart->tempo[1].millibeats, 90500);
  ASSERT_EQ(chart->sections.size(), 2u) << "other events are not sections";
  EXPECT_EQ(chart->sections[0].name, "Intro");
  EXPECT_EQ(chart->sections[1].tick, 1920);
  EXPECT_EQ(chart->sections[1].name, "Verse 1");

  const SVL_CHART_TEXT_LIST &bass = chart->list[2][2];  // DoubleBass is slot 2, Hard is 2
  ASSERT_EQ(bass.notes.size(), 4u);
  // Six N lines give only four notes: "N 5" and "N 6" are marks, not notes. Frets 0 and 4 land at
  // tick 0, fret 7 (open) at 480, and fret 2 at 960.
  EXPECT_EQ(note_ticks(bass), (std::vector<long long>{0, 0, 480, 960}));
  EXPECT_EQ(bass.notes[1].fret, 4);
  EXPECT_EQ(bass.notes[1].length, 240);
  EXPECT_EQ(bass.notes[2].fret, SVL_CHART_TEXT_OPEN_FRET);
  // "480 = N 5 0" marks tick 480 as forced and "960 = N 6 0" marks tick 960 as a tap.
  EXPECT_EQ(bass.forced, (std::vector<long long>{480}));
  EXPECT_EQ(bass.taps, (std::vector<long long>{960}));
  ASSERT_EQ(bass.star_power.size(), 1u);
  EXPECT_EQ(bass.star_power[0].tick, 960);
  EXPECT_EQ(bass.star_power[0].end, 1440);  // 960 + 480
  ASSERT_EQ(bass.solos.size(), 1u);
  EXPECT_EQ(bass.solos[0].tick, 960);
  EXPECT_EQ(bass.solos[0].end, 1440);
  // Checks that no other instrument or difficulty picked up a note.
  for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++) {
    for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++) {
      if (i == 2 && d == 2) continue;
      EXPECT_TRUE(chart->list[i][d].notes.empty()) << i << " " << d;
    }
  }
}

// Each list gets one note at tick 10 * slot + difficulty, so every tick is unique:
// ExpertDoubleBass (slot 2, Expert 3) expects tick 23 and nothing else.
TEST(ChartText, InstrumentSectionsGiveSlotAndDifficulty) {
  const char *instruments[] = {"Single", "DoubleGuitar", "DoubleBass", "DoubleRhythm", "Keyboard"};
  const char *difficulties[] = {"Easy", "Medium", "Hard", "Expert"};
  std::string text;
  for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++)
    for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++)
      text += std::string("[") + difficulties[d] + instruments[i] + "]\n{\n" + std::to_string(10 * i + d) +
              " = N 0 0\n}\n";
  // Heads that are not read all put a note at tick 5; if any one were mapped to a list, that list
  // would show a second tick.
  text +=
      "[ExpertDrums]\n{\n5 = N 0 0\n}\n[ExpertGHLGuitar]\n{\n5 = N 0 0\n}\n[expertsingle]\n{\n5 = N 0 0\n}\n";
  CHART chart = parse(text);
  ASSERT_NE(chart, nullptr);
  for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++)
    for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++)
      EXPECT_EQ(note_ticks(chart->list[i][d]), (std::vector<long long>{10 * i + d}))
          << difficulties[d] << instruments[i] << ": drums, six frets and other spellings are skipped";
  // The slot order matches the order of the instruments array above.
  EXPECT_STREQ(svl_chart_text_track_name[0], "PART GUITAR");
  EXPECT_STREQ(svl_chart_text_track_name[1], "PART GUITAR COOP");
  EXPECT_STREQ(svl_chart_text_track_name[2], "PART BASS");
  EXPECT_STREQ(svl_chart_text_track_name[3], "PART RHYTHM");
  EXPECT_STREQ(svl_chart_text_track_name[4], "PART KEYS");
}

// One case: the section head to put the line under, and the line itself.
struct SKIPPED_LINE {
  const char *section;
  const char *line;
};

TEST(ChartText, LinesThatDoNotParseAreSkipped) {
  const SKIPPED_LINE cases[] = {
      {"ExpertSingle", "-5 = N 0 0"},
      {"ExpertSingle", "+5 = N 0 0"},
      {"ExpertSingle", "5 = N 0"},
      {"ExpertSingle", "5 = N 0 0 0"},
      {"ExpertSingle", "5 = N x 0"},
      {"ExpertSingle", "5 = N 0 -1"},
      {"ExpertSingle", "5 = N 0 1.5"},
      {"ExpertSingle", "five = N 0 0"},
      {"ExpertSingle", "5 N 0 0"},
      {"ExpertSingle", "5 = n 0 0"},
      {"ExpertSingle", "5 = N 8 0"},
      {"ExpertSingle", "5 = N 99999999999 0"},
      {"ExpertSingle", "5 = N 0 4611686018427387905"},  // past 2^62
      {"ExpertSingle", "4611686018427387905 = N 0 0"},
      {"ExpertSingle", "5 = S 0 100"},
      {"ExpertSingle", "5 = S 2"},
      {"ExpertSingle", "5 = E soloend"},
      {"ExpertSingle", "5 = E \"lighting\""},
      {"ExpertSingle", "= N 0 0"},
      {"SyncTrack", "0 = B 0"},
      {"SyncTrack", "0 = B -120000"},
      {"SyncTrack", "0 = B"},
      {"SyncTrack", "0 = B 120000 1"},
      {"Events", "0 = E \"sections Intro\""},
      {"Events", "0 = E \"lyric section\""},
      {"Events", "0 = S \"section Intro\""},
      {"Song", "Resolution = 0"},
      {"Song", "Resolution = -192"},
      {"Song", "Resolution = 480.0"},
      {"Song", "Resolution = 2147483648"},
      {"Song", "Resolution ="},
      {"Nowhere", "5 = N 0 0"},
  };
  // Each case is a file of its own, so any trace it leaves shows up: a changed resolution, a
  // tempo, a section, or an entry in the ExpertSingle list.
  for (const SKIPPED_LINE &c : cases) {
    CHART chart = parse(std::string("[") + c.section + "]\n{\n" + c.line + "\n}\n");
    ASSERT_NE(chart, nullptr) << c.line;
    // Single is slot 0 and Expert is difficulty 3.
    const SVL_CHART_TEXT_LIST &list = chart->list[0][3];
    EXPECT_EQ(chart->resolution, SVL_CHART_TEXT_DEFAULT_RESOLUTION) << c.line;
    EXPECT_TRUE(chart->tempo.empty() && chart->sections.empty()) << c.line;
    EXPECT_TRUE(list.notes.empty() && list.forced.empty() && list.taps.empty() && list.star_power.empty() &&
                list.solos.empty())
        << c.section << ": " << c.line;
  }
  // A line outside braces still belongs to the section above it; after "}" none does.
  CHART outside = parse("[ExpertSingle]\n5 = N 0 0\n}\n6 = N 1 0\n");
  ASSERT_NE(outside, nullptr);
  // Tick 5 sits under the head although outside braces; tick 6 follows "}" and is dropped.
  EXPECT_EQ(note_ticks(outside->list[0][3]), (std::vector<long long>{5}));
}

// Trace: 100 ends nothing and is skipped; 200 opens; 250 is a second start and is skipped; 400
// closes (200, 400); 500 has nothing open; 600 opens and is never closed.
TEST(ChartText, SolosPairUpInOrder) {
  CHART chart = parse(
      "[ExpertSingle]\n{\n100 = E soloend\n200 = E solo\n250 = E solo\n300 = N 0 0\n400 = E soloend\n"
      "500 = E soloend\n600 = E solo\n700 = N 1 0\n650 = N 2 0\n}\n"
      "[EasySingle]\n{\n40 = E solo\n}\n");
  ASSERT_NE(chart, nullptr);
  const auto &solos = chart->list[0][3].solos;
  ASSERT_EQ(solos.size(), 2u) << "an end without a start and a second start are skipped";
  EXPECT_EQ(solos[0].tick, 200);
  EXPECT_EQ(solos[0].end, 400);
  EXPECT_EQ(solos[1].tick, 600) << "left open: up to the latest note";
  // 700 is the latest note even though 650 comes after it in the file.
  EXPECT_EQ(solos[1].end, 700);
  // EasySingle is list [0][0]; its only line is a solo start, and it has no notes.
  const auto &empty = chart->list[0][0].solos;
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].end, 40) << "left open in a list without notes: where it starts";
}

TEST(ChartText, SectionsPastTheLimitAreDropped) {
  std::string text = "[Events]\n{\n";
  const int million = 1000000;
  // About 24 bytes per line, so the million lines are built without repeated regrowth.
  text.reserve(static_cast<size_t>(million) * 24);
  for (int s = 0; s < million; s++) text += std::to_string(s) + " = E \"section s\"\n";
  CHART chart = parse(text + "}\n", 1024);
  ASSERT_NE(chart, nullptr);
  // With a cap of 1024 the first 1024 events are kept, ticks 0 to 1023, and the rest are dropped.
  ASSERT_EQ(chart->sections.size(), 1024u);
  EXPECT_EQ(chart->sections.back().tick, 1023);
  // A cap of 0 keeps no section at all.
  EXPECT_TRUE(parse("[Events]\n{\n0 = E \"section s\"\n}\n", 0)->sections.empty());
}

// Regression: each instrument head looked ahead for its section's end to make room for
// its notes, so heads without a "}" after them cost the rest of the file each.
TEST(ChartText, HeadsWithoutAClosingBraceAreReadInOnePass) {
  // Even heads are HardSingle with one note at tick 1 and odd heads are ExpertSingle with nothing
  // under them; no head is ever closed.
  std::string text = "[EasySingle]\n0 = N 0 0\n";
  const int heads = 400000;
  text.reserve(text.size() + heads * 16u);
  for (int h = 0; h < heads; h++) text += h % 2 ? "[ExpertSingle]\n" : "[HardSingle]\n1 = N 1 0\n";
  CHART chart = parse(text);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->list[0][0].notes.size(), 1u);
  // 200,000 HardSingle heads each add their note to the same list.
  EXPECT_EQ(chart->list[0][2].notes.size(), static_cast<size_t>(heads / 2));
  EXPECT_TRUE(chart->list[0][3].notes.empty());
}

TEST(ChartText, EmptyOrBinaryTextGivesEmptyTables) {
  std::string binary;
  // 4096 bytes made by a fixed formula, so every byte value turns up.
  for (int b = 0; b < 4096; b++) binary += static_cast<char>((b * 131 + 7) % 256);
  // The NUL inside the note line makes that line fail to parse, so the file still gives no note.
  const char nul_in_line[] = "[ExpertSingle]\n{\n0 = N 0 0\0\n}\n";
  // sizeof - 1 drops only the string literal's own terminating NUL and keeps the embedded one,
  // which building from a plain char pointer would cut off.
  for (const std::string &text : {std::string(), binary, std::string(nul_in_line, sizeof nul_in_line - 1)}) {
    CHART chart = parse(text);
    ASSERT_NE(chart, nullptr);
    for (const auto &row : chart->list)
      for (const SVL_CHART_TEXT_LIST &list : row) EXPECT_TRUE(list.notes.empty());
  }
  // Null data with a nonzero size still gives a chart rather than null.
  EXPECT_NE(CHART(svl_parse_chart_text(nullptr, 10, 1)), nullptr);
}

// Routes file reads through the in-memory driver; TearDown clears the stored files and sets the
// driver back to nullptr so later tests do not see them.
struct ChartTextFile : ::testing::Test {
  void SetUp() override { mfk_io_set_memory_driver(); }
  void TearDown() override {
    mfk_io_memory_clear();
    mfk_set_io_driver(nullptr);
  }
};

TEST_F(ChartTextFile, LoadReadsTheFileAndRefusesWhatItCannotTake) {
  std::string line = "0 = N 0 0\n";
  std::string small = "[ExpertSingle]\n{\n" + line + "}\n";
  ASSERT_TRUE(mfk_io_memory_set_file("small.chart", small.data(), small.size()));
  // The second argument is the section cap, as in parse.
  CHART loaded(svl_load_chart_text("small.chart", 8));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->list[0][3].notes.size(), 1u);

  EXPECT_EQ(CHART(svl_load_chart_text("missing.chart", 8)), nullptr);

  // A chart of good lines one byte past the limit is refused unread.
  std::string large = "[ExpertSingle]\n{\n";
  while (large.size() + line.size() <= SVL_CHART_TEXT_MAX_BYTES) large += line;
  large.append(SVL_CHART_TEXT_MAX_BYTES + 1 - large.size(), '\n');
  ASSERT_EQ(large.size(), SVL_CHART_TEXT_MAX_BYTES + 1);
  ASSERT_TRUE(mfk_io_memory_set_file("large.chart", large.data(), large.size()));
  EXPECT_EQ(CHART(svl_load_chart_text("large.chart", 8)), nullptr);
  // Dropping one padding newline leaves the file exactly at the limit, which is accepted.
  large.pop_back();
  ASSERT_TRUE(mfk_io_memory_set_file("large.chart", large.data(), large.size()));
  CHART at_limit(svl_load_chart_text("large.chart", 8));
  ASSERT_NE(at_limit, nullptr);
  // The header "[ExpertSingle]\n{\n" takes 17 bytes, so the loop fit (MAX - 17) / 10 note lines;
  // none carries a closing brace, and all are still read.
  EXPECT_EQ(at_limit->list[0][3].notes.size(), (SVL_CHART_TEXT_MAX_BYTES - 17) / line.size());
}

}  // namespace
