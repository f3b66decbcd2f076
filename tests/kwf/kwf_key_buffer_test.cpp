// Typed-character buffer: newest first, a 256-character limit, case mapping on read.
#include <gtest/gtest.h>

#include "kwf/kwf.h"

namespace {

// SetUp and TearDown both empty the buffer, because it is global state that would otherwise carry
// keys from one test into the next.
struct KeyBufferTest : ::testing::Test {
  void SetUp() override { kwf_clear_keys(); }
  void TearDown() override { kwf_clear_keys(); }
};

TEST_F(KeyBufferTest, ReadsNewestFirstUntilEmpty) {
  EXPECT_FALSE(kwf_key_pressed());
  EXPECT_EQ(kwf_read_key(0), 0);
  ASSERT_TRUE(kwf_add_key('a'));
  ASSERT_TRUE(kwf_add_key('b'));
  ASSERT_TRUE(kwf_add_key(0x263A));  // beyond Latin-1 passes unchanged
  EXPECT_TRUE(kwf_key_pressed());
  // Keys come back in reverse order of adding: 0x263A went in last, so it is read first, and 'a'
  // is read last.
  EXPECT_EQ(kwf_read_key(0), 0x263A);
  EXPECT_EQ(kwf_read_key(0), 'b');
  EXPECT_EQ(kwf_read_key(0), 'a');
  EXPECT_FALSE(kwf_key_pressed());
  EXPECT_EQ(kwf_read_key(0), 0);
}

TEST_F(KeyBufferTest, HoldsAtMost256AndDropsTheRest) {
  // Each stored key is a distinct value from 1000 to 1255, so the next read can tell which key
  // ended up on top.
  for (int i = 0; i < KWF_MAX_KEY_BUFFER; i++) ASSERT_TRUE(kwf_add_key(1000 + i)) << i;
  EXPECT_FALSE(kwf_add_key('x'));
  EXPECT_EQ(kwf_key_buffer_keys, KWF_MAX_KEY_BUFFER);
  // With 256 places, the newest stored key is 1000 + 256 - 1 = 1255. The refused 'x' never
  // displaced it.
  EXPECT_EQ(kwf_read_key(0), 1000 + KWF_MAX_KEY_BUFFER - 1) << "the 257th was dropped, not stored";
  EXPECT_TRUE(kwf_add_key('y')) << "reading frees a place";
  EXPECT_EQ(kwf_read_key(0), 'y');
  kwf_clear_keys();
  EXPECT_FALSE(kwf_key_pressed());
}

TEST_F(KeyBufferTest, ReadFlagsMapCase) {
  struct Case {
    int typed;
    int flags;
    int read;
  } cases[] = {
      {'Q', 0, 'Q'}, {'q', 0, 'q'},
      {'Q', KWF_KEY_LOWER, 'q'}, {'A', KWF_KEY_LOWER, 'a'}, {'Z', KWF_KEY_LOWER, 'z'},
      {'q', KWF_KEY_UPPER, 'Q'}, {'a', KWF_KEY_UPPER, 'A'}, {'z', KWF_KEY_UPPER, 'Z'},
      // Both flags: lowering wins, upper case is never produced.
      {'Q', KWF_KEY_LOWER | KWF_KEY_UPPER, 'q'}, {'q', KWF_KEY_LOWER | KWF_KEY_UPPER, 'q'},
      {'7', KWF_KEY_LOWER, '7'}, {'7', KWF_KEY_UPPER, '7'}, {'@', KWF_KEY_UPPER, '@'},
      {'[', KWF_KEY_LOWER, '['}, {'`', KWF_KEY_UPPER, '`'}, {0xE9, KWF_KEY_UPPER, 0xE9},
  };
  // Each case adds one key and reads it straight back, so the buffer never holds more than one
  // entry. Digits, punctuation next to the letter ranges and 0xE9 pass through unchanged under
  // either flag.
  for (const Case &c : cases) {
    ASSERT_TRUE(kwf_add_key(c.typed));
    EXPECT_EQ(kwf_read_key(c.flags), c.read) << "typed " << c.typed << " flags " << c.flags;
  }
}

}  // namespace
