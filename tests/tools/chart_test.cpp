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

RUN_RESULT run_chart_tool(const std::string &arguments, const std::string &scratch) {
  std::string err_file = scratch + "/stderr.txt";
  std::string command = std::string("'") + STRUMVALE_BUILD_DIR + "/strumvale-chart' " + arguments +
                        " 2>'" + err_file + "'";
  RUN_RESULT result{-1, "", ""};
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  result.status = pclose(pipe);
  result.err = read_test_file(err_file);
  return result;
}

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
  std::string expected =
      "{\"id\":\"r_ego_" + checksum + "\",\"checksum\":" + checksum +
      ",\"delay\":0.25,\"divisions\":480,\"tracks\":[{\"index\":1,"
      "\"name\":\"Lead \\\"A\\\"\\\\\\u0001\\u00e9\",\"difficulties\":["
      "{\"difficulty\":0,\"stream\":-1,\"notes\":[[0,45,15,0],[1,52,8,1]]},"
      "{\"difficulty\":3,\"stream\":-1,\"notes\":[[0,15,30,0]]}]}],"
      "\"beats\":[-225,-195,-165,-135,-105,-75,-45,-15,15,45,75,105]}\n";
  EXPECT_EQ(run.out, expected);

  RUN_RESULT without_length = run_chart_tool("'" + folder + "'", home.path);
  ASSERT_EQ(without_length.status, 0) << without_length.err;
  EXPECT_EQ(without_length.out.find("\"beats\""), std::string::npos);
  EXPECT_EQ(without_length.out.substr(0, 40), expected.substr(0, 40));
}

TEST(ChartTool, FailsWithOneErrorLine) {
  TEMP_HOME home;
  std::string empty_folder = home.path + "/empty";
  ASSERT_TRUE(write_test_file(empty_folder + "/song.ini", "[song]\n"));
  // A "song.ini" past 1 MB is no song file (one of 10 MB took seconds to parse, twice).
  std::string oversized_folder = home.path + "/oversized";
  std::string chart = midi_file(0, 480, {midi_track(midi_chart_track({{96, 0, 10}}))});
  ASSERT_TRUE(write_song_folder(oversized_folder, chart,
                                "[song]\nname = Big\n# " + std::string(1 << 20, 'x') + "\n"));
  for (const std::string &arguments :
       {"'" + empty_folder + "'", "'" + empty_folder + "' --length soon", std::string(""),
        "'" + oversized_folder + "'"}) {
    RUN_RESULT run = run_chart_tool(arguments, home.path);
    EXPECT_NE(run.status, 0) << arguments;
    EXPECT_TRUE(run.out.empty()) << arguments;
    ASSERT_FALSE(run.err.empty()) << arguments;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

}  // namespace
