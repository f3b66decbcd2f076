// The score server's request checks: routing below the prefix, and every argument's
// limits, encodings and repetitions, as a table of named request targets.
#include "server/request.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "net/score_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/score_server_process.h"

namespace {

// Every check in this file passes "/scores/" as the prefix, except the root-prefix test at the
// end, which passes "/".
const std::string INSERT = std::string("/scores/") + KWNET_INSERT_SCRIPT;
const std::string QUERY = std::string("/scores/") + KWNET_QUERY_SCRIPT;
// The four keys that name a board; each case appends its script's own arguments after this with
// "&".
const std::string BOARD = "game=strumvale&version=0.1&mode=13&option=ABCDEF42";

// The path with every "." percent-encoded: the same script to a reader, not to the server.
std::string encoded_dots(std::string path) {
  // The search resumes at the replaced position, and "%2E" holds no dot, so the loop ends. For
  // example "x.php" becomes "x%2Ephp".
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot))
    path.replace(dot, 1, "%2E");
  return path;
}

// One table row: the request target, the check result it must get, and for refusals the exact text
// left in SCORE_REQUEST::message.
struct CHECK_CASE {
  const char *name;
  std::string target;
  SCORE_CHECK check;
  std::string message;  // for refusals
};
// Lets test output name a case by its name field rather than printing the struct's bytes.
void PrintTo(const CHECK_CASE &c, std::ostream *out) { *out << c.name; }

// Each row runs as its own test named by CASE_NAME. Some rows hold several faults at once, and the
// expected message fixes which check runs first: with every argument missing, game is reported
// before name or score.
const CHECK_CASE CHECK_CASES[] = {
    {"Upload", INSERT + "?" + BOARD + "&name=ann&score=1200", SCORE_CHECK_ACCEPTED, ""},
    {"Query", QUERY + "?" + BOARD + "&limit=10", SCORE_CHECK_ACCEPTED, ""},
    {"UnknownScript", "/scores/" + score_script_folder() + "delete.php?" + BOARD,
     SCORE_CHECK_NOT_FOUND, ""},
    {"OutsideThePrefix", std::string("/") + KWNET_QUERY_SCRIPT + "?" + BOARD, SCORE_CHECK_NOT_FOUND,
     ""},
    {"EncodedPathIsNotTheScript", encoded_dots(QUERY) + "?" + BOARD, SCORE_CHECK_NOT_FOUND, ""},
    {"ScriptWithTrailingSlash", QUERY + "/?" + BOARD, SCORE_CHECK_NOT_FOUND, ""},
    {"EveryArgumentMissing", INSERT, SCORE_CHECK_REFUSED, "missing game"},
    {"QueryWithoutBoard", QUERY + "?limit=5", SCORE_CHECK_REFUSED, "missing game"},
    {"UploadWithoutScore", INSERT + "?" + BOARD + "&name=ann", SCORE_CHECK_REFUSED, "missing score"},
    {"UploadWithoutName", INSERT + "?" + BOARD + "&score=1", SCORE_CHECK_REFUSED, "missing name"},
    {"DoubledName", INSERT + "?" + BOARD + "&name=ann&name=bo&score=1", SCORE_CHECK_REFUSED,
     "name is given twice"},
    {"DoubledGame", QUERY + "?" + BOARD + "&game=other", SCORE_CHECK_REFUSED, "game is given twice"},
    {"EmptyName", INSERT + "?" + BOARD + "&name=&score=1", SCORE_CHECK_REFUSED, "name is empty"},
    {"EmptyGame", QUERY + "?game=&version=0.1&mode=13&option=x", SCORE_CHECK_REFUSED,
     "game is empty"},
    {"EmptyScore", INSERT + "?" + BOARD + "&name=a&score=", SCORE_CHECK_REFUSED, "score is empty"},
    {"NameOf256Bytes", INSERT + "?" + BOARD + "&name=" + std::string(256, 'n') + "&score=1",
     SCORE_CHECK_REFUSED, "name is longer than 255 bytes"},
    {"ExtraOf256Bytes", INSERT + "?" + BOARD + "&name=a&score=1&extra=" + std::string(256, 'e'),
     SCORE_CHECK_REFUSED, "extra is longer than 255 bytes"},
    {"ModeOf64Bytes", QUERY + "?game=g&version=v&option=o&mode=" + std::string(64, 'm'),
     SCORE_CHECK_REFUSED, "mode is longer than 63 bytes"},
    {"EscapedNameOf256Bytes", INSERT + "?" + BOARD + "&score=1&name=" + [] {
       // 128 copies of "%C3%A9" decode to 256 bytes, although that is only 128 characters. The
       // refusal shows that the 255-byte limit counts decoded bytes, not characters and not the
       // encoded text.
       std::string s;
       for (int i = 0; i < 128; i++) s += "%C3%A9";
       return s;
     }(), SCORE_CHECK_REFUSED, "name is longer than 255 bytes"},
    {"PercentGarbage", INSERT + "?" + BOARD + "&name=%zz&score=1", SCORE_CHECK_REFUSED,
     "bad percent-encoding in an argument"},
    {"PercentCutShort", INSERT + "?" + BOARD + "&score=1&name=a%4", SCORE_CHECK_REFUSED,
     "bad percent-encoding in an argument"},
    {"PercentInArgumentName", QUERY + "?" + BOARD + "&li%m=1", SCORE_CHECK_REFUSED,
     "bad percent-encoding in an argument"},
    {"NewlineInName", INSERT + "?" + BOARD + "&name=a%0D%0A%20score:%209&score=1",
     SCORE_CHECK_REFUSED, "name holds a control character"},
    {"NulInOption", QUERY + "?game=g&version=v&mode=m&option=a%00b", SCORE_CHECK_REFUSED,
     "option holds a control character"},
    {"NameNotUtf8", INSERT + "?" + BOARD + "&name=%FF%FE&score=1", SCORE_CHECK_REFUSED,
     "name is not UTF-8 text"},
    {"OverlongUtf8Slash", INSERT + "?" + BOARD + "&name=%C0%AF&score=1", SCORE_CHECK_REFUSED,
     "name is not UTF-8 text"},
    {"Utf8CutShort", INSERT + "?" + BOARD + "&name=ab%E2%82&score=1", SCORE_CHECK_REFUSED,
     "name is not UTF-8 text"},
    {"NegativeScore", INSERT + "?" + BOARD + "&name=a&score=-5", SCORE_CHECK_REFUSED,
     "score must be a whole number from 0 to 4294967295"},
    {"ScoreOverThirtyTwoBits", INSERT + "?" + BOARD + "&name=a&score=4294967296",
     SCORE_CHECK_REFUSED, "score must be a whole number from 0 to 4294967295"},
    {"ScoreWithFraction", INSERT + "?" + BOARD + "&name=a&score=1.5", SCORE_CHECK_REFUSED,
     "score must be a whole number from 0 to 4294967295"},
    {"ScoreOfThirtyDigits", INSERT + "?" + BOARD + "&name=a&score=" + std::string(30, '9'),
     SCORE_CHECK_REFUSED, "score must be a whole number from 0 to 4294967295"},
    {"ScoreWithSign", INSERT + "?" + BOARD + "&name=a&score=%2B5", SCORE_CHECK_REFUSED,
     "score must be a whole number from 0 to 4294967295"},
    {"LimitZero", QUERY + "?" + BOARD + "&limit=0", SCORE_CHECK_REFUSED,
     "limit must be a whole number from 1 to 100"},
    {"LimitOver100", QUERY + "?" + BOARD + "&limit=101", SCORE_CHECK_REFUSED,
     "limit must be a whole number from 1 to 100"},
    {"LimitNotANumber", QUERY + "?" + BOARD + "&limit=ten", SCORE_CHECK_REFUSED,
     "limit must be a whole number from 1 to 100"},
    {"OverlongTarget", QUERY + "?" + BOARD + "&pad=" + std::string(SCORE_TARGET_MAX, 'p'),
     SCORE_CHECK_REFUSED, "request is too long"},
    {"SqlLookingNameIsJustAName",
     INSERT + "?" + BOARD + "&name=x%27%29%3B%20DROP%20TABLE%20scores%3B--&score=1",
     SCORE_CHECK_ACCEPTED, ""},
    {"UnknownArgumentsAreIgnored", QUERY + "?" + BOARD + "&cache=123&&=x&flag", SCORE_CHECK_ACCEPTED,
     ""},
    {"QueryArgumentsOnAnUploadAreIgnored",
     INSERT + "?" + BOARD + "&name=a&score=1&limit=999&ascend=maybe", SCORE_CHECK_ACCEPTED, ""},
};

// Runs once for each CHECK_CASE in the table above.
class RequestCheckTest : public ::testing::TestWithParam<CHECK_CASE> {};

TEST_P(RequestCheckTest, AcceptsOrRefusesWithItsMessage) {
  SCORE_REQUEST request;
  // The message is compared only for refusals. For accepted and not-found targets the record's
  // contents are checked by the tests further down.
  EXPECT_EQ(score_check_request(GetParam().target, "/scores/", &request), GetParam().check);
  if (GetParam().check == SCORE_CHECK_REFUSED) {
    EXPECT_EQ(request.message, GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RequestCheckTest, ::testing::ValuesIn(CHECK_CASES),
                         CASE_NAME());

// "+" decodes to a space, while "%2B" gives a literal "+" and "%26" a literal "&" that does not
// split the arguments. 4294967295 is the largest score accepted, one below 2^32.
TEST(RequestCheck, UploadIsDecodedIntoTheRecord) {
  SCORE_REQUEST request;
  ASSERT_EQ(score_check_request(INSERT + "?game=strum%20vale&version=0.1&mode=120&option=AB%2BC"
                                         "&name=Ann+Lee%C3%A9&score=4294967295&extra=fc%26x",
                                "/scores/", &request),
            SCORE_CHECK_ACCEPTED);
  EXPECT_EQ(request.kind, SCORE_REQUEST_INSERT);
  EXPECT_STREQ(request.board.game, "strum vale");
  EXPECT_STREQ(request.board.mode, "120");
  EXPECT_STREQ(request.board.option, "AB+C");
  EXPECT_STREQ(request.name, "Ann Lee\xC3\xA9");
  EXPECT_EQ(request.score, 4294967295ul);
  EXPECT_STREQ(request.extra, "fc&x");
}

// Texts one byte under KWNET_BOARD_KEY_SIZE and KWNET_SCORE_TEXT_SIZE are accepted and must come
// back whole in the record, not cut short.
TEST(RequestCheck, LongestTextsFitTheirRecords) {
  SCORE_REQUEST request;
  std::string key(KWNET_BOARD_KEY_SIZE - 1, 'k'), text(KWNET_SCORE_TEXT_SIZE - 1, 't');
  ASSERT_EQ(score_check_request(INSERT + "?game=" + key + "&version=" + key + "&mode=" + key +
                                    "&option=" + key + "&name=" + text + "&score=0&extra=" + text,
                                "/scores/", &request),
            SCORE_CHECK_ACCEPTED);
  EXPECT_EQ(std::string(request.board.option), key);
  EXPECT_EQ(std::string(request.name), text);
  EXPECT_EQ(std::string(request.extra), text);
  EXPECT_EQ(request.score, 0ul);
}

// A query's limit and direction.
struct QUERY_CASE {
  // Extra query text placed after BOARD, with the limit and direction the record must hold
  // afterwards.
  const char *name;
  std::string arguments;
  int limit;
  bool ascend;
};
void PrintTo(const QUERY_CASE &c, std::ostream *out) { *out << c.name; }

class QueryCheckTest : public ::testing::TestWithParam<QUERY_CASE> {};

// Only the kind, limit and ascend fields are compared; board decoding is covered by the upload
// test above.
TEST_P(QueryCheckTest, ReadsLimitAndDirection) {
  SCORE_REQUEST request;
  ASSERT_EQ(score_check_request(QUERY + "?" + BOARD + GetParam().arguments, "/scores/", &request),
            SCORE_CHECK_ACCEPTED);
  EXPECT_EQ(request.kind, SCORE_REQUEST_QUERY);
  EXPECT_EQ(request.limit, GetParam().limit);
  EXPECT_EQ(request.ascend, GetParam().ascend);
}

// Without a limit a query takes 10 rows, and 1 and 100 are the accepted ends. ascend is set only
// by the text "true", so "yes" leaves the descending default.
INSTANTIATE_TEST_SUITE_P(Queries, QueryCheckTest,
                         ::testing::Values(QUERY_CASE{"NoLimitMeansTen", "", 10, false},
                                           QUERY_CASE{"One", "&limit=1", 1, false},
                                           QUERY_CASE{"Hundred", "&limit=100", 100, false},
                                           QUERY_CASE{"Ascend", "&ascend=true&limit=5", 5, true},
                                           QUERY_CASE{"AscendOnlyWhenTrue", "&ascend=yes", 10, false}),
                         CASE_NAME());

// With the prefix "/" the scripts sit at the top. A doubled slash is not folded into one, so "//"
// plus the script is not found.
TEST(RequestCheck, RootPrefixServesTheScriptsAtTheTop) {
  SCORE_REQUEST request;
  EXPECT_EQ(score_check_request(std::string("/") + KWNET_QUERY_SCRIPT + "?" + BOARD, "/", &request),
            SCORE_CHECK_ACCEPTED);
  EXPECT_EQ(score_check_request(std::string("//") + KWNET_QUERY_SCRIPT + "?" + BOARD, "/", &request),
            SCORE_CHECK_NOT_FOUND);
}

}  // namespace
