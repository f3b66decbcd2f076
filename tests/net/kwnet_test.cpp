// The score client's transport and reply parser: reply shapes as a table of named
// cases, the request URL and escaping, and odd replies from a scripted server.
#include "net/kwnet.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "kwf/handle_template.h"
#include "net/score_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/scripted_http_server.h"

namespace {

using DATA_PTR = KWF_HANDLE<KWNET_DATA, kwnet_destroy_data>;
using ARGUMENTS_PTR = KWF_HANDLE<KWNET_ARGUMENTS, kwnet_destroy_arguments>;
using TEXT_PTR = KWF_HANDLE<char, std::free>;

// Paths are built from the protocol's script names; server.url joins them to the scripted server's
// address.
const std::string INSERT_PATH = std::string("/") + KWNET_INSERT_SCRIPT;
const std::string QUERY_PATH = std::string("/") + KWNET_QUERY_SCRIPT;

// One field lookup and what it must give (nullopt: no such field).
struct LOOKUP {
  int index;
  const char *name;
  std::optional<std::string> value;
};

// Every entry of a case shares one fields count, because all entries get as many slots as the
// longest block.
struct PARSE_CASE {
  const char *name;
  std::string text;
  bool parses;
  std::string header;
  int entries;
  int fields;
  std::vector<LOOKUP> lookups;
  const char *error;  // the error message, or null
};
// Lets the test framework show a failing case by its name.
void PrintTo(const PARSE_CASE &c, std::ostream *out) { *out << c.name; }

// Three lines of one entry, each indented by one space and ended by CRLF.
const std::string ROW_A = " name: ann\r\n score: 1200\r\n extra: fc\r\n";
const std::string LONG_TEXT(300, 'n');
// The 255-byte prefix that the parser keeps of an overlong name or value.
const std::string KEPT_TEXT(255, 'n');

// The first line is the header. Entries begin after the first empty line, and each later empty
// line closes one; an unclosed trailing block is dropped. One character after the colon is
// skipped, so "score:1200" gives "200". "scores" plus one empty line is an empty board, while a
// further CRLF adds one empty entry. Bare line feeds are refused, and "Err" with no line end is
// refused though "ack" and "Error" are taken.
const PARSE_CASE PARSE_CASES[] = {
    {"Ack", "ack", true, "ack", 0, 0, {{0, "name", std::nullopt}}, nullptr},
    {"AckWithLineEnd", "ack\r\n", true, "ack\r\n", 0, 0, {}, nullptr},
    {"ErrorWithMessage", "Error: name too long", true, "Error: name too long", 0, 0, {},
     "name too long"},
    {"ErrorWithoutMessage", "Error", true, "Error", 0, 0, {}, nullptr},
    {"ShortErrNeedsALine", "Err", false, "", 0, 0, {}, nullptr},
    {"EmptyEntry", "scores\r\n\r\n\r\n", true, "scores", 1, 0, {{0, "name", std::nullopt}}, nullptr},
    {"HeaderOnlyIsAnEmptyBoard", "scores\r\n\r\n", true, "scores", 0, 0, {}, nullptr},
    {"OneRow", "scores\r\n\r\n" + ROW_A + "\r\n", true, "scores", 1, 3,
     {{0, "name", "ann"}, {0, "score", "1200"}, {0, "extra", "fc"}}, nullptr},
    {"RaggedBlocksShareSlots",
     "h\r\n\r\n a: 1\r\n b: 2\r\n c: 3\r\n\r\n a: 4\r\n b: 5\r\n\r\n", true, "h", 2, 3,
     {{0, "c", "3"}, {1, "a", "4"}, {1, "b", "5"}, {1, "c", std::nullopt}}, nullptr},
    {"EmptyValue", "h\r\n\r\n extra:\r\n name: \r\n\r\n", true, "h", 1, 2,
     {{0, "extra", ""}, {0, "name", ""}}, nullptr},
    {"NamesAreCaseSensitive", "h\r\n\r\n" + ROW_A + "\r\n", true, "h", 1, 3,
     {{0, "Name", std::nullopt}, {0, "nam", std::nullopt}}, nullptr},
    {"FirstMatchingFieldWins", "h\r\n\r\n k: 1\r\n k: 2\r\n\r\n", true, "h", 1, 2,
     {{0, "k", "1"}}, nullptr},
    {"IndexOutOfRange", "h\r\n\r\n" + ROW_A + "\r\n", true, "h", 1, 3,
     {{1, "name", std::nullopt}, {-1, "name", std::nullopt}}, nullptr},
    {"ColonInValue", "h\r\n\r\n time: 12:30\r\n\r\n", true, "h", 1, 1, {{0, "time", "12:30"}},
     nullptr},
    {"NoEmptyLine", "h\r\n name: ann\r\n", false, "", 0, 0, {}, nullptr},
    {"EmptyText", "", false, "", 0, 0, {}, nullptr},
    {"BareLineFeeds", "h\n\n name: ann\n\n", false, "", 0, 0, {}, nullptr},
    {"TruncatedMidLine", "h\r\n\r\n name: ann\r\n sco", true, "h", 0, 0, {}, nullptr},
    {"TruncatedAfterAClosedRow", "h\r\n\r\n" + ROW_A + "\r\n name: bo\r\n scor", true, "h", 1, 3,
     {{0, "name", "ann"}}, nullptr},
    {"LongNameKeeps255Bytes", "h\r\n\r\n " + LONG_TEXT + ": v\r\n\r\n", true, "h", 1, 1,
     {{0, KEPT_TEXT.c_str(), "v"}}, nullptr},
    {"LongValueKeeps255Bytes", "h\r\n\r\n name: " + LONG_TEXT + "\r\n\r\n", true, "h", 1, 1,
     {{0, "name", KEPT_TEXT}}, nullptr},
    {"LineWithoutColonIsNoField", "h\r\n\r\n name ann\r\n score: 5\r\n\r\n", true, "h", 1, 2,
     {{0, "name ann", std::nullopt}, {0, "name", std::nullopt}, {0, "score", "5"}}, nullptr},
    {"EmptyNameIsStillAField", "h\r\n\r\n a: 1\r\n : v\r\n\r\n a: 2\r\n\r\n", true, "h", 2, 2,
     {{0, "", "v"}, {1, "", std::nullopt}}, nullptr},
    {"LinesBeforeFirstEmptyLineAreSkipped", "h\r\n name: stray\r\n x: 1\r\n y: 2\r\n\r\n name: bo\r\n\r\n",
     true, "h", 1, 1, {{0, "name", "bo"}}, nullptr},
    {"ValueRightAfterColonLosesOneCharacter", "h\r\n\r\n score:1200\r\n\r\n", true, "h", 1, 1,
     {{0, "score", "200"}}, nullptr},
    {"BinaryBytes", std::string("\x01\xff\r\n\r\n\x02\xfe: \x80\x7f\r\n\r\n"), true, "\x01\xff", 1, 1,
     {{0, "\xfe", "\x80\x7f"}}, nullptr},
};

class ReplyParseTest : public ::testing::TestWithParam<PARSE_CASE> {};

TEST_P(ReplyParseTest, GivesTheRecordsItShould) {
  const PARSE_CASE &c = GetParam();
  DATA_PTR data(kwnet_get_data_from_string(c.text.c_str()));
  ASSERT_EQ(data != nullptr, c.parses);
  if (!data) return;
  EXPECT_EQ(data->header, c.header);
  ASSERT_EQ(data->entries, c.entries);
  // The entry array is null exactly when there are no entries.
  EXPECT_EQ(data->entry == nullptr, c.entries == 0);
  for (int i = 0; i < data->entries; i++) {
    ASSERT_EQ(data->entry[i]->fields, c.fields) << i;
    // Every slot, empty or not, is a field a caller may read.
    for (int j = 0; j < c.fields; j++) {
      const KWNET_DATA_FIELD *field = data->entry[i]->field[j];
      ASSERT_NE(field, nullptr) << i << " " << j;
      EXPECT_NE(field->name, nullptr) << i << " " << j;
      EXPECT_NE(field->value, nullptr) << i << " " << j;
    }
  }
  for (const LOOKUP &lookup : c.lookups) {
    // Looks up by entry index and exact, case-sensitive name and returns the first match. Gives
    // null for an index out of range or a name not found.
    const char *value = kwnet_get_data_entry_field(data.get(), lookup.index, lookup.name);
    if (lookup.value)
      EXPECT_STREQ(value, lookup.value->c_str()) << lookup.index << " " << lookup.name;
    else
      EXPECT_EQ(value, nullptr) << lookup.index << " " << lookup.name;
  }
  // Only a header of the form "Error: message" yields a message; a bare "Error" gives null like
  // any other reply.
  if (c.error)
    EXPECT_STREQ(kwnet_get_error(data.get()), c.error);
  else
    EXPECT_EQ(kwnet_get_error(data.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyParseTest, ::testing::ValuesIn(PARSE_CASES),
                         CASE_NAME());

TEST(ReplyParse, NullTextGivesNull) { EXPECT_EQ(kwnet_get_data_from_string(nullptr), nullptr); }

// Regression: a slot past a block's own lines, or of a line that holds no field, was a
// null pointer, so a caller walking an entry's fields crashed on field[j]->name.
struct EMPTY_SLOT_CASE {
  const char *name;
  std::string text;
  int index;  // the entry
  int slot;   // the empty slot in it
};
void PrintTo(const EMPTY_SLOT_CASE &c, std::ostream *out) { *out << c.name; }

class EmptySlotTest : public ::testing::TestWithParam<EMPTY_SLOT_CASE> {};

// A padded slot has an empty name, yet a lookup of "" must not find it, while a real " : v" line
// is found by that lookup.
TEST_P(EmptySlotTest, IsAFieldWithNoNameAndNoValueThatNoLookupFinds) {
  const EMPTY_SLOT_CASE &c = GetParam();
  DATA_PTR data(kwnet_get_data_from_string(c.text.c_str()));
  ASSERT_NE(data, nullptr);
  ASSERT_LT(c.index, data->entries);
  ASSERT_LT(c.slot, data->entry[c.index]->fields);
  const KWNET_DATA_FIELD *field = data->entry[c.index]->field[c.slot];
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->name, "");
  EXPECT_STREQ(field->value, "");
  EXPECT_EQ(kwnet_get_data_entry_field(data.get(), c.index, ""), nullptr);
}

// An empty slot comes from a shorter block, an entry with no lines, a line with no colon, or a
// line holding only the leading space.
INSTANTIATE_TEST_SUITE_P(
    Replies, EmptySlotTest,
    ::testing::Values(
        EMPTY_SLOT_CASE{"PastAShorterBlock", "h\r\n\r\n a: 1\r\n b: 2\r\n\r\n a: 3\r\n\r\n", 1, 1},
        EMPTY_SLOT_CASE{"EntryWithoutLines", "h\r\n\r\n a: 1\r\n\r\n\r\n", 1, 0},
        EMPTY_SLOT_CASE{"LineWithoutColon", "h\r\n\r\n broken\r\n b: 2\r\n\r\n", 0, 0},
        EMPTY_SLOT_CASE{"IndentOnly", "h\r\n\r\n b: 2\r\n \r\n\r\n", 0, 1}),
    CASE_NAME());

// One block of `lines` lines followed by `lines` empty entries: lines squared slots.
std::string square_reply(int lines) {
  std::string text = "h\r\n\r\n";
  for (int i = 0; i < lines; i++) text += " a: 1\r\n";
  // The first of these CRLFs closes the block and each later one closes an empty entry, so there
  // are as many entries as lines: 2000 gives 2000 entries of 2000 slots.
  for (int i = 0; i < lines; i++) text += "\r\n";
  return text;
}

// The limit lies between 4 million slots (2000 squared) and 9 million (3000 squared).
TEST(ReplyParse, ReplyAskingForMillionsOfEmptySlotsIsRefused) {
  // 9 million slots from 27 kB would make the client reserve 72 MB of empty slots.
  EXPECT_EQ(kwnet_get_data_from_string(square_reply(3000).c_str()), nullptr);
  // 4 million is still taken.
  DATA_PTR data(kwnet_get_data_from_string(square_reply(2000).c_str()));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->entries, 2000);
  EXPECT_EQ(data->entry[1999]->fields, 2000);
  EXPECT_STREQ(kwnet_get_data_entry_field(data.get(), 0, "a"), "1");
  // Entry 1999 has no lines of its own, yet its last slot is a padded field with an empty name.
  ASSERT_NE(data->entry[1999]->field[1999], nullptr);
  EXPECT_STREQ(data->entry[1999]->field[1999]->name, "");
}

// After KWNET_MAX_ARGUMENTS successful adds the next is refused and the count stays at the
// maximum. A null list is refused as well.
TEST(Arguments, ListHolds256AndRefusesMore) {
  ARGUMENTS_PTR arguments(kwnet_create_arguments());
  ASSERT_NE(arguments, nullptr);
  for (int i = 0; i < KWNET_MAX_ARGUMENTS; i++)
    ASSERT_EQ(kwnet_add_argument(arguments.get(), "k", "v"), 1) << i;
  EXPECT_EQ(kwnet_add_argument(arguments.get(), "k", "v"), 0);
  EXPECT_EQ(arguments->count, KWNET_MAX_ARGUMENTS);
  EXPECT_EQ(kwnet_add_argument(nullptr, "k", "v"), 0);
}

// A null name or a null value is refused, and the count stays 0.
TEST(Arguments, NullTextIsRefusedAndNothingAdded) {
  ARGUMENTS_PTR arguments(kwnet_create_arguments());
  EXPECT_EQ(kwnet_add_argument(arguments.get(), "k", nullptr), 0);
  EXPECT_EQ(kwnet_add_argument(arguments.get(), nullptr, "v"), 0);
  EXPECT_EQ(arguments->count, 0);
}

struct COPY_CASE {
  const char *name;
  const char *source;
  int size;
  std::string expected;
};
void PrintTo(const COPY_CASE &c, std::ostream *out) { *out << c.name; }

class BoundedCopyTest : public ::testing::TestWithParam<COPY_CASE> {};

// The area is pre-filled with '#' so any byte written at or beyond size shows up. With size 4,
// "abcdefghij" leaves "abc" and a terminator at index 3, and indexes 4 to 7 keep '#'. A null
// source gives an empty string.
TEST_P(BoundedCopyTest, CopiesAtMostSizeLessOneAndTerminates) {
  const COPY_CASE &c = GetParam();
  char area[8];
  std::fill(std::begin(area), std::end(area), '#');
  kwnet_strcpy(area, c.source, c.size);
  if (c.size == 0) {
    EXPECT_EQ(area[0], '#');
    return;
  }
  // Building a string from the area needs a terminator among its 8 bytes, which every nonzero-size
  // case writes.
  EXPECT_EQ(std::string(area), c.expected);
  for (int i = c.size; i < 8; i++) EXPECT_EQ(area[i], '#') << "wrote past size at " << i;
}

INSTANTIATE_TEST_SUITE_P(Copies, BoundedCopyTest,
                         ::testing::Values(COPY_CASE{"Fits", "abc", 8, "abc"},
                                           COPY_CASE{"ExactlyFull", "abcdefg", 8, "abcdefg"},
                                           COPY_CASE{"CutShort", "abcdefghij", 4, "abc"},
                                           COPY_CASE{"SizeOne", "abc", 1, ""},
                                           COPY_CASE{"SizeZeroWritesNothing", "abc", 0, ""},
                                           COPY_CASE{"NullSource", nullptr, 8, ""}),
                         CASE_NAME());

// Transfers against a scripted server.
class TransferTest : public ::testing::Test {
 protected:
  // Initializes curl once, before any transfer; the fixtures derived from this one use it too.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Arguments appear in the order added. Space, &, =, ?, / and % are escaped as %20, %26, %3D, %3F,
// %2F and %25, and an empty value leaves "empty=".
TEST_F(TransferTest, RequestUrlCarriesEscapedArgumentsInOrder) {
  SCRIPTED_HTTP_SERVER server({http_reply("ack")});
  ARGUMENTS_PTR arguments(kwnet_create_arguments());
  ASSERT_TRUE(kwnet_add_argument(arguments.get(), "game", "rock & roll"));
  ASSERT_TRUE(kwnet_add_argument(arguments.get(), "name", "a=b?c/d%"));
  ASSERT_TRUE(kwnet_add_argument(arguments.get(), "mode", "120"));
  ASSERT_TRUE(kwnet_add_argument(arguments.get(), "empty", ""));
  DATA_PTR data(kwnet_get_data(server.url(INSERT_PATH).c_str(), arguments.get()));
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->header, "ack");
  ASSERT_EQ(server.request_lines().size(), 1u);
  EXPECT_EQ(server.request_lines()[0],
            "GET " + INSERT_PATH +
                "?game=rock%20%26%20roll&name=a%3Db%3Fc%2Fd%25&mode=120&empty= HTTP/1.1");
}

// With no arguments, the request line has no "?" at all.
TEST_F(TransferTest, NoArgumentsMeansTheBareUrl) {
  SCRIPTED_HTTP_SERVER server({http_reply("ack")});
  TEXT_PTR text(kwnet_get_raw_data(server.url("/q.php").c_str(), nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(), "ack");
  EXPECT_EQ(server.request_lines().at(0), "GET /q.php HTTP/1.1");
}

// Reply bodies around the buffer's 4096-byte steps, arriving in pieces of many sizes:
// each must come back whole, with nothing written past the buffer (the sanitizer build
// checks that).
struct BODY_CASE {
  const char *name;
  size_t size;
  size_t piece;
};
void PrintTo(const BODY_CASE &c, std::ostream *out) { *out << c.name; }

class ReplyBufferTest : public TransferTest, public ::testing::WithParamInterface<BODY_CASE> {};

TEST_P(ReplyBufferTest, BodyArrivesWhole) {
  std::string body;
  // Letters cycling a to z make a misplaced or dropped byte show in the comparison.
  for (size_t i = 0; i < GetParam().size; i++) body += static_cast<char>('a' + i % 26);
  // The second field of the reply sets the piece size the server sends at a time.
  SCRIPTED_HTTP_SERVER server({http_reply(body), GetParam().piece});
  TEXT_PTR text(kwnet_get_raw_data(server.url("/").c_str(), nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text.get()), body);
}

// Sizes sit around the 4096-byte steps, up to KWNET_REPLY_MAX, the longest body taken.
INSTANTIATE_TEST_SUITE_P(Sizes, ReplyBufferTest,
                         ::testing::Values(BODY_CASE{"Empty", 0, 0}, BODY_CASE{"Small", 100, 0},
                                           BODY_CASE{"OneBelowStep", 4095, 0},
                                           BODY_CASE{"ExactStep", 4096, 0},
                                           BODY_CASE{"OneAboveStep", 4097, 0},
                                           BODY_CASE{"TwoStepsLessOne", 8191, 0},
                                           BODY_CASE{"ByteByByteAcrossAStep", 4200, 1},
                                           BODY_CASE{"OddPiecesAcrossSteps", 20000, 4093},
                                           BODY_CASE{"LongestTaken", KWNET_REPLY_MAX, 4093}),
                         CASE_NAME());

// A 404 status still yields parsed data, and the error message is taken from the body.
TEST_F(TransferTest, HttpErrorStatusStillDeliversTheServersWords) {
  SCRIPTED_HTTP_SERVER server({http_reply("Error: not found", 404)});
  DATA_PTR data(kwnet_get_data(server.url("/missing.php").c_str(), nullptr));
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(kwnet_get_error(data.get()), "not found");
}

// Odd replies: each gives null (no crash, nothing past the time-out).
struct ODD_CASE {
  const char *name;
  SCRIPTED_REPLY reply;
};
void PrintTo(const ODD_CASE &c, std::ostream *out) { *out << c.name; }

class OddReplyTest : public TransferTest, public ::testing::WithParamInterface<ODD_CASE> {};

TEST_P(OddReplyTest, GivesNull) {
  SCRIPTED_HTTP_SERVER server(GetParam().reply);
  DATA_PTR data(kwnet_get_data(server.url(QUERY_PATH).c_str(), nullptr));
  EXPECT_EQ(data, nullptr);
}

// With no Content-Length and with Connection: close, the body ends only when the server closes.
std::string head_without_length() { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"; }

// A valid board reply padded with one more row, to one byte past the cap.
std::string board_one_byte_too_long() {
  std::string body = "leaderboard\r\n\r\n name: ann\r\n score: 1\r\n extra: ";
  std::string end = "\r\n\r\n";
  // The x padding brings the body to exactly KWNET_REPLY_MAX + 1 bytes, still ending with CRLF
  // CRLF, so only its size makes it unacceptable.
  body += std::string(KWNET_REPLY_MAX + 1 - body.size() - end.size(), 'x') + end;
  return body;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OddReplyTest,
    ::testing::Values(
        ODD_CASE{"CutOffMidLineBeforeItsLength",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\nh\r\n\r\n na"}},
        ODD_CASE{"NoLineEnds", {http_reply("scores name ann score 1200")}},
        ODD_CASE{"BinaryGarbage", {http_reply(std::string("\x89PNG\x1a\x00\xff\xfe", 8))}},
        ODD_CASE{"NotHttpAtAll", {"SSH-2.0-OpenSSH_9.2\r\n"}},
        ODD_CASE{"NeverEnds", {head_without_length() + "h\r\n", 65536, 10, true}},
        ODD_CASE{"AcceptsAndNeverAnswers", {"", 0, 0, false, true}},
        // A whole reply, one byte a second: it would take a minute and a half.
        ODD_CASE{"DripsAByteASecond", {http_reply("ack"), 1, 1000}},
        // Regression: every reply byte was kept (up to 2 GB), so a server answering
        // without end grew the game by gigabytes. A reply past the cap is refused,
        // whatever it says of its length.
        ODD_CASE{"OneByteTooLong", {http_reply(board_one_byte_too_long()), 4093}},
        ODD_CASE{"EndlessBoard", {head_without_length() + "h\r\n\r\n", 65536, 0, true}},
        ODD_CASE{"StatesTwoGigabytes",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n", 65536, 0, true}}),
    CASE_NAME());

// kwnet_get_raw_reply returns the body and stores the HTTP status through the pointer, for a
// success status and error statuses alike.
TEST_F(TransferTest, ReplyStatusComesWithTheBody) {
  for (int status : {200, 404, 503}) {
    SCRIPTED_HTTP_SERVER server({http_reply("Error: busy", status)});
    long got = 0;
    TEXT_PTR text(kwnet_get_raw_reply(server.url(QUERY_PATH).c_str(), nullptr, &got));
    ASSERT_NE(text, nullptr) << status;
    EXPECT_STREQ(text.get(), "Error: busy");
    EXPECT_EQ(got, status);
  }
}

// Built in the test, not in the table: the table is made whenever the program starts.
TEST_F(TransferTest, HundredMegabyteReplyWithoutEmptyLineGivesNull) {
  // A 100 MiB body (100u << 20 bytes) sent in 1 MiB pieces, with no empty line, must still come
  // back as null.
  SCRIPTED_HTTP_SERVER server({http_reply(std::string(100u << 20, 'x')), 1 << 20});
  EXPECT_EQ(kwnet_get_data(server.url(QUERY_PATH).c_str(), nullptr), nullptr);
}

TEST_F(TransferTest, NobodyListeningGivesNull) {
  int port;
  {
    SCRIPTED_HTTP_SERVER gone({http_reply("ack")});
    port = gone.port;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(kwnet_get_raw_data(url.c_str(), nullptr), nullptr);
  // A null URL also gives null.
  EXPECT_EQ(kwnet_get_raw_data(nullptr, nullptr), nullptr);
}

}  // namespace
