// Text entry: keys typed into the framework's buffer edit a UTF-8 text in the caller's
// buffer; limits count characters, the buffer is never overrun, and the callback sees
// every key.
#include "game/text_entry.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kwf/kwf.h"

namespace {

std::string utf8(int c) {
  char bytes[5] = {};
  al_utf8_encode(bytes, c);
  return bytes;
}

std::vector<int> seen_keys;
void remember_key(void *data, int key) {
  seen_keys.push_back(key);
  if (data) *static_cast<int *>(data) += 1;
}

// One key per tick, as the screens feed it.
void type_key(int key) {
  kwf_add_key(key);
  ASSERT_TRUE(svl_process_text_entry());
}

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwf_clear_keys();
    seen_keys.clear();
  }
  void TearDown() override {
    svl_end_text_entry();
    kwf_clear_keys();
  }
};

TEST_F(TextEntryTest, TypingEditingAndTheCallback) {
  char buffer[256];
  int calls = 0;
  kwf_add_key('x');  // the key that opened the entry is not entered
  ASSERT_TRUE(svl_begin_text_entry(&calls, "", buffer, sizeof buffer, 32, remember_key));
  EXPECT_STREQ(buffer, "");
  ASSERT_TRUE(svl_process_text_entry());
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(seen_keys.empty());

  struct STEP {
    int key;
    const char *text;
  };
  const STEP steps[] = {
      {'A', "A"},           {'b', "Ab"},       {0x00E9, "Ab\xC3\xA9"},  // é
      {0x1F3B8, "Ab\xC3\xA9\xF0\x9F\x8E\xB8"},                         // guitar emoji
      {8, "Ab\xC3\xA9"},    {127, "Ab"},       {9, "Ab"},  {13, "Ab"},
      {' ', "Ab "},         {8, "Ab"},
  };
  std::vector<int> keys;
  for (const STEP &step : steps) {
    type_key(step.key);
    keys.push_back(step.key);
    EXPECT_STREQ(buffer, step.text) << "after key " << step.key;
  }
  EXPECT_EQ(seen_keys, keys);
  EXPECT_EQ(calls, static_cast<int>(keys.size()));
  EXPECT_EQ(svl_entering_text_pos, 2);

  // An empty buffer gives nothing to the callback.
  ASSERT_TRUE(svl_process_text_entry());
  EXPECT_EQ(seen_keys.size(), keys.size());

  svl_end_text_entry();
  EXPECT_FALSE(svl_process_text_entry());
  EXPECT_STREQ(buffer, "Ab") << "the buffer keeps the last text";
}

TEST_F(TextEntryTest, BackspaceOnEmptyTextStillReachesTheCallback) {
  char buffer[16] = "junk";
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", buffer, sizeof buffer, 8, remember_key));
  type_key(8);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(seen_keys, std::vector<int>{8});
  EXPECT_EQ(svl_entering_text_pos, 0);
}

// The limit counts characters, not bytes: 32 three-byte characters are accepted, the
// 33rd key goes to the callback only.
TEST_F(TextEntryTest, CharacterLimitCountsUnicodeCharacters) {
  char buffer[256];
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", buffer, sizeof buffer, 32, remember_key));
  std::string expected;
  for (int i = 0; i < 32; i++) {
    type_key(0x20AC);  // euro sign, three bytes
    expected += utf8(0x20AC);
  }
  EXPECT_EQ(std::string(buffer), expected);
  type_key('z');
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(seen_keys.size(), 33u);
  EXPECT_EQ(seen_keys.back(), 'z');
  // After one erase there is room for one more.
  type_key(8);
  type_key('z');
  EXPECT_EQ(std::string(buffer), expected.substr(0, expected.size() - 3) + "z");
}

// A buffer smaller than the character limit needs: characters that do not fit with the
// terminator are refused whole, and nothing is written past the buffer.
TEST_F(TextEntryTest, SmallBufferIsNeverOverrun) {
  struct ROW {
    int key;
    int accepted;  // characters of that key that fit 32 bytes with the terminator
  };
  const ROW rows[] = {{'a', 31}, {0x00E9, 15}, {0x20AC, 10}, {0x1F3B8, 7}};
  for (const ROW &row : rows) {
    std::array<char, 48> area;
    area.fill('#');
    ASSERT_TRUE(svl_begin_text_entry(nullptr, "", area.data(), 32, 32, nullptr));
    for (int i = 0; i < 40; i++) type_key(row.key);
    std::string expected;
    for (int i = 0; i < row.accepted; i++) expected += utf8(row.key);
    EXPECT_EQ(std::string(area.data()), expected) << "key " << row.key;
    EXPECT_EQ(svl_entering_text_pos, row.accepted) << "key " << row.key;
    for (size_t i = 32; i < area.size(); i++) ASSERT_EQ(area[i], '#') << "overrun at " << i;
    // A smaller character may still fit where a wide one did not.
    if (row.key == 0x1F3B8) {
      type_key('!');
      EXPECT_EQ(std::string(area.data()), expected + "!");
    }
    svl_end_text_entry();
  }
}

// Control characters would break the line-based profile file; values that are no
// Unicode character have no UTF-8 form. None is entered, every one reaches the callback.
TEST_F(TextEntryTest, ControlCharactersAndInvalidValuesAreNotEntered) {
  char buffer[64];
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", buffer, sizeof buffer, 32, remember_key));
  const std::vector<int> refused = {10, 27, 1, 0x85, 0xD800, 0xDFFF, 0x110000, -5};
  for (int key : refused) type_key(key);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(seen_keys, refused);
  EXPECT_EQ(svl_entering_text_pos, 0);
}

TEST_F(TextEntryTest, InitialTextIsCutToTheLimits) {
  struct ROW {
    const char *initial;
    int buffer_size;
    int max_characters;
    const char *text;
  };
  const ROW rows[] = {
      {"Player One", 64, 6, "Player"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 6, 32, "\xC3\xA9\xC3\xA9"},  // 2 of 3 fit with terminator
      {"ok\nnext", 64, 32, "oknext"},
      {nullptr, 8, 8, ""},
  };
  for (const ROW &row : rows) {
    std::array<char, 80> area;
    area.fill('#');
    ASSERT_TRUE(svl_begin_text_entry(nullptr, row.initial, area.data(), row.buffer_size,
                                     row.max_characters, nullptr));
    EXPECT_STREQ(area.data(), row.text);
    for (size_t i = row.buffer_size; i < area.size(); i++) ASSERT_EQ(area[i], '#');
  }
  // The initial text counts as typed: it can be erased.
  char buffer[16];
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "ab", buffer, sizeof buffer, 8, nullptr));
  type_key(8);
  EXPECT_STREQ(buffer, "a");
}

TEST_F(TextEntryTest, BeginRefusesAMissingBufferAndReplacesTheOldEntry) {
  char first[16];
  char second[16];
  EXPECT_FALSE(svl_begin_text_entry(nullptr, "", nullptr, 16, 8, nullptr));
  EXPECT_FALSE(svl_entering_text);
  EXPECT_FALSE(svl_begin_text_entry(nullptr, "", first, 0, 8, nullptr));
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", first, sizeof first, 8, nullptr));
  type_key('a');
  kwf_add_key('q');  // typed before the next entry began: dropped
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", second, sizeof second, 8, nullptr));
  type_key('b');
  EXPECT_STREQ(first, "a");
  EXPECT_STREQ(second, "b");
}

// Enter confirms: a callback that ends the entry from inside must be safe.
void end_on_enter(void *, int key) {
  if (key == 13) svl_end_text_entry();
}

TEST_F(TextEntryTest, CallbackMayEndTheEntry) {
  char buffer[16];
  ASSERT_TRUE(svl_begin_text_entry(nullptr, "", buffer, sizeof buffer, 8, end_on_enter));
  type_key('o');
  type_key('k');
  type_key(13);
  EXPECT_FALSE(svl_entering_text);
  EXPECT_STREQ(buffer, "ok");
  EXPECT_FALSE(svl_process_text_entry());
}

}  // namespace
