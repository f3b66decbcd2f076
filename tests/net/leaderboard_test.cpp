// Leaderboards against a scripted server: the arguments of a download and an upload,
// rows copied into the slots, and what failures leave behind.
#include "net/leaderboard.h"

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "kwf/handle_template.h"
#include "net/kwnet.h"
#include "net/score_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/scripted_http_server.h"

namespace {

using BOARD_PTR = KWF_HANDLE<KWNET_LEADERBOARD, kwnet_destroy_leaderboard>;

// The request line starts with the script's path, so the tests build their expected "GET " lines
// from these two paths.
const std::string INSERT_PATH = std::string("/") + KWNET_INSERT_SCRIPT;
const std::string QUERY_PATH = std::string("/") + KWNET_QUERY_SCRIPT;

// Builds one record of a reply body. Each field is a line " key: value" ending in CRLF, with a
// leading space, and a blank line closes the record.
std::string row(const std::string &name, const std::string &score, const std::string &extra) {
  return " name: " + name + "\r\n score: " + score + "\r\n extra: " + extra + "\r\n\r\n";
}

// Builds a "leaderboard" header line, a blank line, then count records. Row i is named player<i>,
// scores 1000 - i and has extra x<i>. For count 3 that gives player0/1000/x0, player1/999/x1 and
// player2/998/x2, so every row can be told apart by all three fields.
std::string rows_reply(int count) {
  std::string body = "leaderboard\r\n\r\n";
  for (int i = 0; i < count; i++)
    body += row("player" + std::to_string(i), std::to_string(1000 - i), "x" + std::to_string(i));
  return http_reply(body);
}

class LeaderboardTest : public ::testing::Test {
 protected:
  // curl's global setup runs once, before any test of the suite makes a request.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  // Fixes the game "strumvale", version "0.1" and option "ABCDEF42" for every download. count is
  // the number of slots, and a nonzero ascend asks for the lowest scores first.
  static KWNET_LEADERBOARD *download(SCRIPTED_HTTP_SERVER &server, int count, int ascend = 0,
                                     const char *mode = "13") {
    return kwnet_get_leaderboard(server.url(QUERY_PATH).c_str(), "strumvale", "0.1", mode,
                                 "ABCDEF42", count, ascend);
  }
};

// Only the rows the reply carried are counted in entries. The seven slots left over keep the empty
// name and extra and the score -1.
TEST_F(LeaderboardTest, ThreeRowsIntoTenSlots) {
  SCRIPTED_HTTP_SERVER server({rows_reply(3)});
  BOARD_PTR board(download(server, 10));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->entries, 3);
  EXPECT_STREQ(board->entry[0]->name, "player0");
  EXPECT_EQ(board->entry[0]->score, 1000);
  EXPECT_STREQ(board->entry[2]->extra, "x2");
  for (int i = 3; i < 10; i++) {
    EXPECT_STREQ(board->entry[i]->name, "") << i;
    EXPECT_EQ(board->entry[i]->score, -1) << i;
    EXPECT_STREQ(board->entry[i]->extra, "") << i;
  }
}

// Twenty-five rows offered to ten slots: entries stops at the slot count, and the tenth slot holds
// row 9.
TEST_F(LeaderboardTest, RowsBeyondTheSlotsAreDropped) {
  SCRIPTED_HTTP_SERVER server({rows_reply(25)});
  BOARD_PTR board(download(server, 10));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->entries, 10);
  EXPECT_STREQ(board->entry[9]->name, "player9");
}

// The download's arguments, in order, for both directions.
struct QUERY_CASE {
  const char *name;
  int count;
  int ascend;
  const char *mode;
  // The expected text after "?". "ascend=true" appears only when ascend is nonzero, between option
  // and limit.
  std::string query;
};
// Prints only the case name, so a failing parameter is reported by name rather than by its fields.
void PrintTo(const QUERY_CASE &c, std::ostream *out) { *out << c.name; }

class DownloadRequestTest : public LeaderboardTest,
                            public ::testing::WithParamInterface<QUERY_CASE> {};

// An empty board is enough here, because only the first request line is checked.
TEST_P(DownloadRequestTest, SendsBoardKeysThenAscendThenLimit) {
  SCRIPTED_HTTP_SERVER server({rows_reply(0)});
  BOARD_PTR board(download(server, GetParam().count, GetParam().ascend, GetParam().mode));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(server.request_lines().at(0),
            "GET " + QUERY_PATH + "?" + GetParam().query + " HTTP/1.1");
}

// The mode text is passed through as given, so "120" and "12" stay distinct in the query.
INSTANTIATE_TEST_SUITE_P(
    Queries, DownloadRequestTest,
    ::testing::Values(
        QUERY_CASE{"TopTen", 10, 0, "13",
                   "game=strumvale&version=0.1&mode=13&option=ABCDEF42&limit=10"},
        QUERY_CASE{"LowestFirst", 5, 1, "13",
                   "game=strumvale&version=0.1&mode=13&option=ABCDEF42&ascend=true&limit=5"},
        QUERY_CASE{"ModeOfTrackTwelveDifficultyZero", 10, 0, "120",
                   "game=strumvale&version=0.1&mode=120&option=ABCDEF42&limit=10"},
        QUERY_CASE{"ModeOfTrackOneDifficultyTwo", 10, 0, "12",
                   "game=strumvale&version=0.1&mode=12&option=ABCDEF42&limit=10"}),
    CASE_NAME());

TEST_F(LeaderboardTest, ShrunkBoardStillAsksForEverySlot) {
  // Regression: the limit followed `entries`, so a board that once came back with 3 rows
  // asked for 3 from then on (and after a clear, for none).
  SCRIPTED_HTTP_SERVER server({rows_reply(3)});
  // A board downloaded with 10 slots but only 3 rows. Clearing it sets entries to 0, yet the next
  // update must still send limit=10.
  BOARD_PTR board(download(server, 10));
  ASSERT_NE(board, nullptr);
  kwnet_clear_leaderboard(board.get());
  EXPECT_EQ(board->entries, 0);
  ASSERT_EQ(kwnet_update_leaderboard(board.get()), 1);
  EXPECT_EQ(board->entries, 3);
  std::vector<std::string> lines = server.request_lines();
  ASSERT_EQ(lines.size(), 2u);
  // The space after 10 marks the end of the query in the request line, so a limit such as 100
  // would not match.
  EXPECT_NE(lines[1].find("&limit=10 "), std::string::npos) << lines[1];
}

TEST_F(LeaderboardTest, MissingFieldsKeepTheRowsOldValues) {
  BOARD_PTR board;
  {
    SCRIPTED_HTTP_SERVER first({rows_reply(2)});
    // The first server lives only inside this block. The board outlives it and keeps the rows it
    // downloaded.
    board.reset(download(first, 10));
  }
  ASSERT_NE(board, nullptr);
  // Record one carries only a name and record two only a score, so every other field comes from
  // the earlier download.
  std::string partial = "leaderboard\r\n\r\n name: zed\r\n\r\n score: 7\r\n\r\n";
  SCRIPTED_HTTP_SERVER second({http_reply(partial)});
  // Points the board's stored URL at the second server, so the update below asks that server.
  kwnet_strcpy(board->url, second.url(QUERY_PATH).c_str(), KWNET_LEADERBOARD_URL_SIZE);
  ASSERT_EQ(kwnet_update_leaderboard(board.get()), 1);
  EXPECT_STREQ(board->entry[0]->name, "zed");
  // The update overwrites only the fields present in the reply. Row 0 keeps score 1000 and extra
  // x0, and row 1 keeps its name player1.
  EXPECT_EQ(board->entry[0]->score, 1000);
  EXPECT_STREQ(board->entry[0]->extra, "x0");
  EXPECT_STREQ(board->entry[1]->name, "player1");
  EXPECT_EQ(board->entry[1]->score, 7);
}

TEST_F(LeaderboardTest, ShortRowFillsOnlyItsOwnFields) {
  // The second row's missing score and extra are empty slots of the reply.
  SCRIPTED_HTTP_SERVER server(
      {http_reply("leaderboard\r\n\r\n" + row("ann", "900", "fc") + " name: bo\r\n\r\n")});
  // Unlike an update, a fresh download has no earlier values, so "bo" gets the empty defaults of
  // score -1 and extra "".
  BOARD_PTR board(download(server, 10));
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->entries, 2);
  EXPECT_STREQ(board->entry[0]->extra, "fc");
  EXPECT_STREQ(board->entry[1]->name, "bo");
  EXPECT_EQ(board->entry[1]->score, -1);
  EXPECT_STREQ(board->entry[1]->extra, "");
}

// What a row's score text becomes.
struct SCORE_CASE {
  const char *name;
  const char *text;
  int score;
};
void PrintTo(const SCORE_CASE &c, std::ostream *out) { *out << c.name; }

class ScoreTextTest : public LeaderboardTest, public ::testing::WithParamInterface<SCORE_CASE> {};

TEST_P(ScoreTextTest, ReadsLikeAtoiWithinAnInt) {
  // The header line here is just "h", so any first line followed by a blank line is accepted as
  // the header.
  SCRIPTED_HTTP_SERVER server({http_reply("h\r\n\r\n" + row("a", GetParam().text, ""))});
  BOARD_PTR board(download(server, 1));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->entry[0]->score, GetParam().score);
}

// Text is read like atoi: leading digits only, 0 when there are none, and a sign is allowed.
// Values beyond an int are held at INT_MAX or INT_MIN rather than wrapping.
INSTANTIATE_TEST_SUITE_P(Scores, ScoreTextTest,
                         ::testing::Values(SCORE_CASE{"Plain", "1200", 1200},
                                           SCORE_CASE{"TrailingJunk", "12abc", 12},
                                           SCORE_CASE{"NoDigits", "abc", 0},
                                           SCORE_CASE{"Empty", "", 0},
                                           SCORE_CASE{"Negative", "-5", -5},
                                           SCORE_CASE{"AboveIntIsHeld", "4294967295", INT_MAX},
                                           SCORE_CASE{"FarBelowIntIsHeld", "-99999999999999999999",
                                                      INT_MIN}),
                         CASE_NAME());

TEST_F(LeaderboardTest, StatusReplyGivesAnEmptyBoard) {
  // A reply with no blank line, such as a status word or an error, still yields a board, with 0
  // entries.
  for (const char *status : {"ack", "Error: unknown board"}) {
    SCRIPTED_HTTP_SERVER server({http_reply(status)});
    BOARD_PTR board(download(server, 10));
    ASSERT_NE(board, nullptr) << status;
    EXPECT_EQ(board->entries, 0) << status;
  }
}

TEST_F(LeaderboardTest, FailedDownloadGivesNullAndLeavesAnUpdatedBoardAlone) {
  SCRIPTED_HTTP_SERVER garbage({http_reply("no empty line here")});
  // Without a blank line the reply cannot be read as a board, so the download returns nullptr.
  EXPECT_EQ(download(garbage, 10), nullptr);

  BOARD_PTR board;
  {
    SCRIPTED_HTTP_SERVER good({rows_reply(4)});
    board.reset(download(good, 10));
  }
  ASSERT_NE(board, nullptr);
  // The update returns 0 and leaves all four downloaded rows in place.
  EXPECT_EQ(kwnet_update_leaderboard(board.get()), 0);  // that server is gone
  EXPECT_EQ(board->entries, 4);
  EXPECT_STREQ(board->entry[3]->name, "player3");
  // An update on a null board returns 0.
  EXPECT_EQ(kwnet_update_leaderboard(nullptr), 0);
}

TEST_F(LeaderboardTest, TextsThatDoNotFitAreRefusedWithoutARequest) {
  SCRIPTED_HTTP_SERVER server({rows_reply(1)});
  std::string url = server.url(QUERY_PATH);
  std::string key(64, 'k');
  std::string long_url = url + "?" + std::string(1024, 'u');
  EXPECT_EQ(kwnet_get_leaderboard(url.c_str(), key.c_str(), "0.1", "13", "o", 10, 0), nullptr);
  EXPECT_EQ(kwnet_get_leaderboard(url.c_str(), "g", "0.1", "13", key.c_str(), 10, 0), nullptr);
  EXPECT_EQ(kwnet_get_leaderboard(long_url.c_str(), "g", "0.1", "13", "o", 10, 0), nullptr);
  // A null version, a URL that is too long with its query, and a count of 0 are each refused like
  // a text that does not fit.
  EXPECT_EQ(kwnet_get_leaderboard(url.c_str(), "g", nullptr, "13", "o", 10, 0), nullptr);
  EXPECT_EQ(kwnet_get_leaderboard(url.c_str(), "g", "0.1", "13", "o", 0, 0), nullptr);
  // Every refusal above happens before any request is sent.
  EXPECT_TRUE(server.request_lines().empty());
  BOARD_PTR longest(kwnet_get_leaderboard(url.c_str(), std::string(63, 'k').c_str(), "0.1",
                                          "13", "o", 10, 0));
  EXPECT_NE(longest, nullptr);
}

// Uploads: six arguments, or seven with extra; the score as an unsigned decimal.
struct UPLOAD_CASE {
  const char *name;
  const char *mode;
  // Sent as an unsigned decimal, so a value such as 4000000000 goes out unchanged.
  unsigned long score;
  // nullptr leaves the extra argument out. An empty string still sends "extra=".
  const char *extra;
  std::string query;
};
void PrintTo(const UPLOAD_CASE &c, std::ostream *out) { *out << c.name; }

class UploadRequestTest : public LeaderboardTest,
                          public ::testing::WithParamInterface<UPLOAD_CASE> {};

TEST_P(UploadRequestTest, SendsItsArgumentsInOrder) {
  SCRIPTED_HTTP_SERVER server({http_reply("ack")});
  const UPLOAD_CASE &c = GetParam();
  // The space in "Ann Lee" is percent-encoded as %20. The extra "fc & 99%" becomes
  // fc%20%26%2099%25, so its & is not read as a new argument.
  EXPECT_EQ(kwnet_upload_score(server.url(INSERT_PATH).c_str(), "strumvale", "0.1", c.mode,
                               "ABCDEF42", "Ann Lee", c.score, c.extra),
            1);
  EXPECT_EQ(server.request_lines().at(0),
            "GET " + INSERT_PATH + "?game=strumvale&version=0.1&mode=" +
                std::string(c.mode) + "&option=ABCDEF42&name=Ann%20Lee&score=" + c.query +
                " HTTP/1.1");
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadRequestTest,
    ::testing::Values(UPLOAD_CASE{"SixArguments", "13", 1200, nullptr, "1200"},
                      UPLOAD_CASE{"SevenWithExtra", "13", 1200, "fc & 99%", "1200&extra=fc%20%26%2099%25"},
                      UPLOAD_CASE{"EmptyExtraIsStillSent", "03", 5, "", "5&extra="},
                      UPLOAD_CASE{"ModeOfTrackTwelveDifficultyZero", "120", 7, nullptr, "7"},
                      UPLOAD_CASE{"ModeOfTrackOneDifficultyTwo", "12", 7, nullptr, "7"},
                      UPLOAD_CASE{"LargeUnsignedScore", "13", 4000000000ul, nullptr,
                                  "4000000000"}),
    CASE_NAME());

// An upload succeeds when the server took the score. Regression: a refusal ("Error: ...",
// an error status, as on a full disk) counted as sent, so the game said nothing.
struct UPLOAD_REPLY_CASE {
  const char *name;
  std::string reply;
  // The HTTP status the scripted server replies with.
  int status;
  // The return value kwnet_upload_score must give.
  int result;
};
void PrintTo(const UPLOAD_REPLY_CASE &c, std::ostream *out) { *out << c.name; }

class UploadReplyTest : public LeaderboardTest,
                        public ::testing::WithParamInterface<UPLOAD_REPLY_CASE> {};

TEST_P(UploadReplyTest, CountsOnlyAReplyThatTookTheScore) {
  SCRIPTED_HTTP_SERVER server({http_reply(GetParam().reply, GetParam().status)});
  // The path is arbitrary, because the server replies the same to any request.
  EXPECT_EQ(kwnet_upload_score(server.url("/i.php").c_str(), "g", "v", "m", "o", "n", 1, nullptr),
            GetParam().result);
}

// Only a 200 status whose body is "ack" or a readable data reply counts as taken. An "Error" body
// fails even with 200, "ack" fails with 404 or 503, and a body with no blank line fails.
INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadReplyTest,
    ::testing::Values(UPLOAD_REPLY_CASE{"Ack", "ack", 200, 1},
                      UPLOAD_REPLY_CASE{"DataReply", "h\r\n\r\n", 200, 1},
                      UPLOAD_REPLY_CASE{"ErrorReply", "Error: too many requests", 429, 0},
                      UPLOAD_REPLY_CASE{"ErrorReplyWithOk", "Error: not stored", 200, 0},
                      UPLOAD_REPLY_CASE{"BareError", "Error", 200, 0},
                      UPLOAD_REPLY_CASE{"StoreFailed", "Error: the score could not be stored", 503, 0},
                      UPLOAD_REPLY_CASE{"AckWithServerError", "ack", 503, 0},
                      UPLOAD_REPLY_CASE{"AckWithNotFound", "ack", 404, 0},
                      UPLOAD_REPLY_CASE{"Garbage", "garbage without lines", 200, 0}),
    CASE_NAME());

TEST_F(LeaderboardTest, UploadWithoutAServerOrArgumentsFails) {
  // Port 1 on loopback has nothing listening, so the connection fails and the upload returns 0.
  EXPECT_EQ(kwnet_upload_score("http://127.0.0.1:1/i.php", "g", "v", "m", "o", "n", 1, nullptr),
            0);
  // A null name makes the upload return 0.
  EXPECT_EQ(kwnet_upload_score("http://127.0.0.1:1/i.php", "g", "v", "m", "o", nullptr, 1,
                               nullptr),
            0);
}

}  // namespace
