// strumvale-chart end to end: the built program run on a fixture song folder, its JSON
// compared with what the chart and the library's identifier rules give, and its
// failures on a folder without a chart, an oversized "song.ini" and a bad argument.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

struct RUN_RESULT {
  int status;
  std::string out;
  std::string err;
};

// Only stdout comes through the pipe, so stderr goes to a file in scratch and is read back
// afterwards. The arguments are pasted into a shell command unchanged, which is why callers put
// paths in single quotes.
RUN_RESULT run_chart_tool(const std::string &arguments, const std::string &scratch) {
  std::string err_file = scratch + "/stderr.txt";
  std::string command = std::string("'") + STRUMVALE_BUILD_DIR + "/strumvale-chart' " + arguments +
                        " 2>'" + err_file + "'";
  // A status of -1 with empty output means popen itself failed.
  RUN_RESULT result{-1, "", ""};
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  // pclose gives the shell's wait status rather than a bare exit code, so tests only compare it
  // with 0.
  result.status = pclose(pipe);
  result.err = read_test_file(err_file);
  return result;
}

// Bytes are summed as unsigned char, so a byte 0xE9 adds 233 rather than a negative value. The
// expected "checksum" field is this sum of the file.
unsigned long byte_sum(const std::string &bytes) {
  unsigned long sum = 0;
  for (unsigned char c : bytes) sum += c;
  return sum;
}

TEST(ChartTool, PrintsTheChartAsJson) {
  TEMP_HOME home;
  std::string tempo = midi_tempo(0, 500000) + midi_end_of_track();
  std::string lead = midi_chart_track({{60, 480, 240}, {61, 600, 120}, {96, 0, 480}},
                                      "Lead \"A\"\\\x01\xE9");
  std::string drums = midi_chart_track({{40, 0, 10}}, "PART DRUMS");
  std::string midi = midi_file(1, 480, {midi_track(tempo), midi_track(lead), midi_track(drums)});
  std::string folder = home.path + "/my songs/Go";
  ASSERT_TRUE(write_song_folder(folder, midi, "[song]\nartist = R.E.X\nname = Go!\ndelay = 250\n"));

  RUN_RESULT run = run_chart_tool("'" + folder + "' --length 2", home.path);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string checksum = std::to_string(byte_sum(midi));
  // At 120 beats a minute and 480 divisions, tick 480 is half a second, or 30 logic ticks, and the
  // 250 ms delay adds 15. So note 60 starts at 45 and lasts 15 (240 ticks), and note 96 at tick 0
  // gives start 15 and length 30. Beats are spaced 30 apart and offset by 15. The drums track
  // produces no entry.
  std::string expected =
      "{\"id\":\"r_ego_" + checksum + "\",\"checksum\":" + checksum +
      ",\"format\":\"mid\",\"delay\":0.25,\"divisions\":480,\"sections\":[],\"tracks\":[{\"index\":1,"
      "\"name\":\"Lead \\\"A\\\"\\\\\\u0001\\u00e9\",\"difficulties\":["
      "{\"difficulty\":0,\"stream\":-1,\"star_power\":[],\"solos\":[],\"notes\":[[0,45,15,0,0],[1,52,8,1,0]]}"
      ","
      "{\"difficulty\":3,\"stream\":-1,\"star_power\":[],\"solos\":[],\"notes\":[[0,15,30,0,0]]}]}],"
      "\"beats\":[-225,-195,-165,-135,-105,-75,-45,-15,15,45,75,105]}\n";
  EXPECT_EQ(run.out, expected);

  RUN_RESULT without_length = run_chart_tool("'" + folder + "'", home.path);
  ASSERT_EQ(without_length.status, 0) << without_length.err;
  // Without --length, the output has no "beats" field but begins the same.
  EXPECT_EQ(without_length.out.find("\"beats\""), std::string::npos);
  // The first 40 characters cover the id and the start of the checksum.
  EXPECT_EQ(without_length.out.substr(0, 40), expected.substr(0, 40));
}

// Everything after the "format" field: the same chart in either file reads the same.
std::string after_format(const std::string &json) {
  size_t format = json.find(",\"format\":");
  // The substring begins at the comma that ends the "format" value. Output without a "format"
  // field gives an empty string.
  return format == std::string::npos ? "" : json.substr(json.find(',', format + 1));
}

TEST(ChartTool, BothFormatsPrintTheSameChart) {
  TEMP_HOME home;
  // 480 ticks a quarter at 120 beats a minute; tick t is logic tick t / 16.
  std::string guitar = midi_tempo(0, 500000) + midi_meta(0, 1, "[ENHANCED_OPENS]") +
                       midi_chart_track({{96, 0, 240},   {97, 480, 10},  {95, 960, 10}, {98, 1440, 10},
                                         {116, 480, 960}, {103, 960, 960}, {104, 1440, 10}},
                                        "PART GUITAR");
  // The section event at tick 960 becomes ["Verse 1",60] in both formats.
  std::string events =
      midi_track_name(0, "EVENTS") + midi_meta(960, 1, "[section Verse 1]") + midi_end_of_track();
  std::string midi = midi_file(1, 480, {midi_track(guitar), midi_track(events)});
  std::string chart =
      "[Song]\n{\n  Resolution = 480\n}\n[SyncTrack]\n{\n  0 = B 120000\n}\n"
      "[Events]\n{\n  960 = E \"section Verse 1\"\n}\n"
      "[ExpertSingle]\n{\n  0 = N 0 240\n  480 = N 1 10\n  480 = S 2 960\n  960 = N 7 10\n  960 = E solo\n"
      "  1440 = N 2 10\n  1440 = N 6 0\n  1920 = E soloend\n}\n";
  const std::string ini = "[song]\nname = Same\n";
  std::string mid_folder = home.path + "/mid", chart_folder = home.path + "/chart";
  ASSERT_TRUE(write_song_folder(mid_folder, midi, ini));
  ASSERT_TRUE(write_test_file(chart_folder + "/notes.chart", chart));
  ASSERT_TRUE(write_test_file(chart_folder + "/song.ini", ini));

  RUN_RESULT from_mid = run_chart_tool("'" + mid_folder + "'", home.path);
  RUN_RESULT from_chart = run_chart_tool("'" + chart_folder + "'", home.path);
  ASSERT_EQ(from_mid.status, 0) << from_mid.err;
  ASSERT_EQ(from_chart.status, 0) << from_chart.err;
  EXPECT_NE(from_mid.out.find(",\"format\":\"mid\","), std::string::npos) << from_mid.out;
  EXPECT_NE(from_chart.out.find(",\"format\":\"chart\","), std::string::npos) << from_chart.out;
  // The chart file's checksum is the byte sum of the chart text itself.
  EXPECT_NE(from_chart.out.find("\"checksum\":" + std::to_string(byte_sum(chart)) + ","), std::string::npos);
  // Notes at 0, 30, 60 and 90 (10 ticks long: 0.6 of a logic tick); the phrase 480 up
  // to 1440 (30 to 90) holds 480 and 960; the solo 960 to 1920 (60 to 120); a tap at 1440.
  EXPECT_EQ(
      after_format(from_chart.out),
      ",\"delay\":0,\"divisions\":480,\"sections\":[[\"Verse 1\",60]],\"tracks\":[{\"index\":0,"
      "\"name\":\"PART GUITAR\",\"difficulties\":[{\"difficulty\":3,\"stream\":1,\"star_power\":[[30,90]],"
      "\"solos\":[[60,120]],\"notes\":[[0,0,15,0,0],[1,30,0,0,2],[5,60,0,0,2],[2,90,0,0,1]]}]}]}\n");
  // Apart from the fields before "format", the MIDI file must produce exactly the chart file's
  // JSON.
  EXPECT_EQ(after_format(from_mid.out), after_format(from_chart.out));
}

TEST(ChartTool, FailsWithOneErrorLine) {
  TEMP_HOME home;
  std::string empty_folder = home.path + "/empty";
  ASSERT_TRUE(write_test_file(empty_folder + "/song.ini", "[song]\n"));
  // A "song.ini" past 1 MB is no song file (one of 10 MB took seconds to parse, twice).
  std::string oversized_folder = home.path + "/oversized";
  // 1 << 20 is 1,048,576 filler bytes, so together with its other lines the file is past 1 MB.
  std::string chart = midi_file(0, 480, {midi_track(midi_chart_track({{96, 0, 10}}))});
  ASSERT_TRUE(write_song_folder(oversized_folder, chart,
                                "[song]\nname = Big\n# " + std::string(1 << 20, 'x') + "\n"));
  // The four cases are a folder with only a "song.ini", a non-numeric --length, no argument at
  // all, and the oversized "song.ini".
  for (const std::string &arguments :
       {"'" + empty_folder + "'", "'" + empty_folder + "' --length soon", std::string(""),
        "'" + oversized_folder + "'"}) {
    RUN_RESULT run = run_chart_tool(arguments, home.path);
    EXPECT_NE(run.status, 0) << arguments;
    EXPECT_TRUE(run.out.empty()) << arguments;
    ASSERT_FALSE(run.err.empty()) << arguments;
    // The first newline must be the last character, so stderr holds exactly one line ending in a
    // newline.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

}  // namespace
