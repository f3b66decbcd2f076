// The score client against the real score server on loopback, started by the test, on
// each storage back end: uploads, queries, best score per name, order, limits, the rate
// limit, hostile requests, and restarts that lose nothing.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kwf/handle_template.h"
#include "net/kwnet.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/score_server_process.h"

namespace {

using BOARD_PTR = KWF_HANDLE<KWNET_LEADERBOARD, kwnet_destroy_leaderboard>;
using TEXT_PTR = KWF_HANDLE<char, std::free>;

using ROWS = std::vector<std::pair<std::string, int>>;

// Each test starts its own server on the store chosen by the suite parameter. TearDown sends
// SIGTERM only when a process is still recorded, so tests that stop and restart the server leave
// nothing running.
class ScoreServerTest : public ScoreStoreTest {
 protected:
  void TearDown() override {
    if (server.run.pid > 0) stop_score_server(&server, SIGTERM);
  }

  // By default the rate limit is 0, which turns it off, so tests that upload many scores are never
  // refused. The rate-limit test passes its own value instead.
  void start(std::vector<std::string> extra = {"--rate-limit", "0"}) {
    std::vector<std::string> args = {"--db", location};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(start_score_server(&server, args)) << server.run.out << server.run.err;
  }

  std::string insert_url() const { return server.base_url + KWNET_INSERT_SCRIPT; }
  std::string query_url() const { return server.base_url + KWNET_QUERY_SCRIPT; }

  // Returns kwnet_upload_score's result, which the tests expect to be 1 on success. Every board
  // here shares version "0.1" and option "SONG01", so only mode tells boards apart.
  int upload(const std::string &name, unsigned long score, const char *extra = nullptr,
             const char *mode = "13") {
    return kwnet_upload_score(insert_url().c_str(), game.c_str(), "0.1", mode, "SONG01",
                              name.c_str(), score, extra);
  }

  // The raw reply to an upload, to tell "ack" from a refusal.
  std::string upload_reply(const std::string &name, unsigned long score) {
    // The URL is built by hand without escaping, so name must already be safe in a query string.
    // The reply text is then compared with "ack" or an error.
    std::string url = insert_url() + "?game=" + game + "&version=0.1&mode=13&option=SONG01&name=" +
                      name + "&score=" + std::to_string(score);
    return raw_reply(url);
  }

  // A null reply becomes "(no reply)", so comparisons fail with a readable value instead of
  // reading through a null pointer. TEXT_PTR frees the text with std::free.
  static std::string raw_reply(const std::string &url) {
    TEXT_PTR text(kwnet_get_raw_data(url.c_str(), nullptr));
    return text ? text.get() : "(no reply)";
  }

  BOARD_PTR board(int count = 10, int ascend = 0, const char *mode = "13") {
    return BOARD_PTR(kwnet_get_leaderboard(query_url().c_str(), game.c_str(), "0.1", mode,
                                           "SONG01", count, ascend));
  }

  // A failed query records a failure and yields no rows, so the caller's comparison fails too
  // rather than crashing.
  ROWS rows(int count = 10, int ascend = 0, const char *mode = "13") {
    BOARD_PTR downloaded = board(count, ascend, mode);
    EXPECT_NE(downloaded, nullptr);
    ROWS result;
    for (int i = 0; downloaded && i < downloaded->entries; i++)
      result.emplace_back(downloaded->entry[i]->name, downloaded->entry[i]->score);
    return result;
  }

  SCORE_SERVER_PROCESS server;
};

TEST_P(ScoreServerTest, UploadedScoresComeBackHighestFirst) {
  start();
  ASSERT_EQ(upload("ann", 500), 1);
  ASSERT_EQ(upload("Zoë 🎸 & co", 900, "full combo"), 1);
  ASSERT_EQ(upload("cy", 700), 1);
  EXPECT_EQ(rows(), (ROWS{{"Zoë 🎸 & co", 900}, {"cy", 700}, {"ann", 500}}));
  BOARD_PTR downloaded = board();
  ASSERT_NE(downloaded, nullptr);
  EXPECT_STREQ(downloaded->entry[0]->extra, "full combo");
  EXPECT_STREQ(downloaded->entry[1]->extra, "");
  // board() asked for 10 slots. Slot 3, just past the three stored rows, exists and has score -1.
  EXPECT_EQ(downloaded->entry[3]->score, -1) << "slots past the rows stay empty";
}

TEST_P(ScoreServerTest, EachNameKeepsItsBestScore) {
  start();
  ASSERT_EQ(upload("ann", 500, "first"), 1);
  ASSERT_EQ(upload("ann", 300, "lower"), 1);
  EXPECT_EQ(rows(), (ROWS{{"ann", 500}}));
  ASSERT_EQ(upload("ann", 800, "higher"), 1);
  // An upload equal to the stored best replaces nothing, so the extra stays "higher".
  ASSERT_EQ(upload("ann", 800, "equal"), 1);
  BOARD_PTR downloaded = board();
  ASSERT_NE(downloaded, nullptr);
  ASSERT_EQ(downloaded->entries, 1);
  EXPECT_EQ(downloaded->entry[0]->score, 800);
  EXPECT_STREQ(downloaded->entry[0]->extra, "higher") << "an equal score changes nothing";
}

TEST_P(ScoreServerTest, LimitTakesTheBestRowsEitherWay) {
  start();
  // Players p1 to p15 score 100 to 1500. The top 10 run from p15 down to p6, a limit of 100
  // returns all 15, and ascending with limit 3 gives the three lowest.
  for (int i = 1; i <= 15; i++) ASSERT_EQ(upload("p" + std::to_string(i), i * 100ul), 1);
  ROWS top = rows(10);
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top.front(), (std::pair<std::string, int>{"p15", 1500}));
  EXPECT_EQ(top.back(), (std::pair<std::string, int>{"p6", 600}));
  EXPECT_EQ(rows(100).size(), 15u);
  EXPECT_EQ(rows(3, 1), (ROWS{{"p1", 100}, {"p2", 200}, {"p3", 300}}));
}

// Modes "12", "120" and "1" share leading characters. Each board must hold only its exact mode,
// and "1" holds nothing.
TEST_P(ScoreServerTest, BoardsAreKeptApart) {
  start();
  ASSERT_EQ(upload("ann", 100, nullptr, "12"), 1);
  ASSERT_EQ(upload("ann", 200, nullptr, "120"), 1);
  EXPECT_EQ(rows(10, 0, "12"), (ROWS{{"ann", 100}}));
  EXPECT_EQ(rows(10, 0, "120"), (ROWS{{"ann", 200}}));
  EXPECT_TRUE(rows(10, 0, "1").empty());
}

TEST_P(ScoreServerTest, RateLimitRefusesUploadsPastTheBurst) {
  start({"--rate-limit", "5"});
  // With a burst of 5, the scores 100 to 104 pass and 999 is refused. The best stored therefore
  // stays 104.
  for (int i = 0; i < 5; i++) ASSERT_EQ(upload_reply("ann", 100ul + i), "ack") << i;
  EXPECT_EQ(upload_reply("ann", 999), "Error: too many requests");
  EXPECT_EQ(rows(), (ROWS{{"ann", 104}})) << "queries go on; the refused score is not stored";
}

TEST_P(ScoreServerTest, RestartLosesNothing) {
  start();
  // The stop is done once as an orderly shutdown and once as a kill. Each time, the score
  // acknowledged just before must be on the board after a restart on the same store.
  for (int signal_number : {SIGTERM, SIGKILL}) {
    std::string name = "before-" + std::to_string(signal_number);
    ASSERT_EQ(upload_reply(name, 4242), "ack");
    stop_score_server(&server, signal_number);
    start();
    ROWS after = rows(100);
    EXPECT_NE(std::find(after.begin(), after.end(), std::pair<std::string, int>{name, 4242}),
              after.end())
        << "lost after signal " << signal_number;
  }
}

TEST_P(ScoreServerTest, ThirtyTwoBitScoreIsStoredWhole) {
  start();
  ASSERT_EQ(upload_reply("max", 4294967295ul), "ack");
  // 4294967296 is one past the 32-bit range. rfind with position 0 checks only that the reply
  // begins with the refusal text.
  EXPECT_EQ(upload_reply("over", 4294967296ul).rfind("Error: score must be", 0), 0u);
  std::string reply = raw_reply(query_url() + "?game=" + game + "&version=0.1&mode=13&option=SONG01");
  // The raw query reply is a "leaderboard" line and a blank line. Each row follows as indented
  // name, score and extra lines ending in CRLF, then a blank line.
  EXPECT_EQ(reply, "leaderboard\r\n\r\n name: max\r\n score: 4294967295\r\n extra: \r\n\r\n");
}

TEST_P(ScoreServerTest, HostileRequestsLeaveTheBoardAsItWas) {
  start();
  ASSERT_EQ(upload("ann", 500), 1);
  std::string board_keys = "game=" + game + "&version=0.1&mode=13&option=SONG01";
  // Each of these requests must get a reply beginning "Error: ". Afterwards the board must hold
  // only ann's 500 and the quoted name.
  const std::pair<const char *, std::string> refused[] = {
      {"every argument missing", insert_url()},
      {"doubled name", insert_url() + "?" + board_keys + "&name=a&name=b&score=9"},
      {"empty name", insert_url() + "?" + board_keys + "&name=&score=9"},
      {"over-long name", insert_url() + "?" + board_keys + "&score=9&name=" + std::string(300, 'n')},
      {"percent garbage", insert_url() + "?" + board_keys + "&name=%G1&score=9"},
      {"reply injection", insert_url() + "?" + board_keys + "&name=x%0D%0A%0D%0A%20name:%20y&score=9"},
      {"score with SQL", insert_url() + "?" + board_keys + "&name=z&score=9%20OR%201=1"},
      {"unknown script", server.base_url + score_script_folder() + "delete.php?" + board_keys},
      {"limit with SQL", query_url() + "?" + board_keys + "&limit=1;DELETE%20FROM%20scores"},
  };
  for (const auto &[what, url] : refused)
    EXPECT_EQ(raw_reply(url).rfind("Error: ", 0), 0u) << what;
  // A request line past the HTTP library's own limit gets no reply of ours, and the
  // server goes on.
  raw_reply(query_url() + "?" + board_keys + "&pad=" + std::string(20000, 'p'));
  // The SQL-looking name is stored as plain text and ranks below ann's 500.
  std::string quoted = "x'); DROP TABLE scores;--";
  ASSERT_EQ(upload(quoted, 7), 1);
  EXPECT_EQ(rows(), (ROWS{{"ann", 500}, {quoted, 7}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerTest,
                         ::testing::Values(TEST_STORE_SQLITE, TEST_STORE_POSTGRESQL),
                         [](const auto &info) { return test_store_name(info.param); });

// The command line, without a store to serve.
struct COMMAND_CASE {
  // One command-line run: its arguments, the exit code expected, and text that must appear in the
  // output.
  const char *name;
  std::vector<std::string> args;
  int exit_code;
  std::string said;  // in the output
};
void PrintTo(const COMMAND_CASE &c, std::ostream *out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<COMMAND_CASE> {};

TEST_P(CommandLineTest, ExitsWithItsCodeAndSaysWhy) {
  // The expected text is searched in stdout and stderr together, so either stream may carry it.
  PROGRAM_RUN run = run_program(built_program("strumvale-score-server"), GetParam().args, 30);
  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLineTest,
    ::testing::Values(
        COMMAND_CASE{"Help", {"--help"}, 0, "score_server_url"},
        COMMAND_CASE{"UnknownOption", {"--color"}, 2, "unknown option --color"},
        COMMAND_CASE{"MissingValue", {"--db"}, 2, "--db needs a value"},
        COMMAND_CASE{"BadPort", {"--port", "99999"}, 2, "bad value for --port"},
        COMMAND_CASE{"HelpNamesTheTimeouts", {"--help"}, 0, "--keep-alive-timeout"},
        COMMAND_CASE{"NoHeaderTimeout", {"--header-timeout", "0"}, 2, "bad value for --header-timeout"},
        COMMAND_CASE{"KeepAliveTimeoutNotANumber", {"--keep-alive-timeout", "5s"}, 2,
                     "bad value for --keep-alive-timeout"},
        COMMAND_CASE{"UnknownDatabase", {"--db", "mysql://x"}, 1, "unknown database"},
        COMMAND_CASE{"UnwritableSqliteFile", {"--db", "sqlite:/nonexistent/folder/s.db"}, 1,
                     "cannot open /nonexistent/folder/s.db"},
        COMMAND_CASE{"UnreachablePostgresql",
                     {"--db", "postgresql://nobody@/none?host=/nonexistent"}, 1,
                     "cannot connect to PostgreSQL"}),
    CASE_NAME());

}  // namespace
