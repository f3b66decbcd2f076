// UTF-8 text: which byte sequences are characters, and cuts that keep whole characters.
#include "kwf/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SEQUENCE_CASE {
  const char *name;
  std::string bytes;
  size_t length;  // of the first character; 0: not one
};

// The limits of each sequence length and the forms the decoder must refuse.
const SEQUENCE_CASE sequence_cases[] = {
    {"ascii", "A", 1},
    {"two bytes lowest U+0080", "\xC2\x80", 2},
    {"three bytes lowest U+0800", "\xE0\xA0\x80", 3},
    {"four bytes highest U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
    {"overlong slash", "\xC0\xAF", 0},
    {"overlong three bytes", "\xE0\x80\xAF", 0},
    {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
    {"surrogate U+D800", "\xED\xA0\x80", 0},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
    {"lone continuation byte", "\x80", 0},
    {"truncated three bytes", "\xE2\x82", 0},
    {"lead followed by ascii", "\xE2\x41\x41", 0},
    {"byte FF", "\xFF", 0},
};

TEST(Utf8Test, SequenceLengths) {
  for (const SEQUENCE_CASE &c : sequence_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kwf_utf8_sequence_length(c.bytes), c.length);
    EXPECT_EQ(kwf_utf8_is_well_formed(c.bytes), c.length == c.bytes.size());
  }
  EXPECT_EQ(kwf_utf8_sequence_length(""), 0u);
  EXPECT_TRUE(kwf_utf8_is_well_formed(""));
  // A bad character after good ones spoils the text.
  EXPECT_FALSE(kwf_utf8_is_well_formed("caf\xC3\xA9 \xC3"));
  EXPECT_TRUE(kwf_utf8_is_well_formed("caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST(Utf8Test, CopiesCutAtAWholeCharacter) {
  // "aé€": a (1 byte), é (2 bytes), € (3 bytes): 6 bytes in all.
  const char *text = "a\xC3\xA9\xE2\x82\xAC";
  struct {
    size_t size;  // of the buffer, with its null byte
    const char *expected;
  } cuts[] = {
      {7, "a\xC3\xA9\xE2\x82\xAC"},  // fits
      {6, "a\xC3\xA9"},              // the euro sign would lose a byte: dropped whole
      {4, "a\xC3\xA9"},
      {3, "a"},  // é would be cut in half
      {1, ""},
  };
  for (const auto &cut : cuts) {
    SCOPED_TRACE(cut.size);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(kwf_utf8_copy(buffer, cut.size, text), cut.expected);
  }
  char buffer[4] = "old";
  EXPECT_STREQ(kwf_utf8_copy(buffer, sizeof buffer, nullptr), "");
  EXPECT_EQ(kwf_utf8_copy(buffer, 0, text), buffer);
  EXPECT_EQ(kwf_utf8_cut_length("abc", 10), 3u);
}

}  // namespace
