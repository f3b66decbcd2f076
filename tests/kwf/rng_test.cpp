// Random numbers: the exact generator sequence, ranges and the 48-bit fraction.
#include "kwf/rng.h"

#include <gtest/gtest.h>

namespace {

TEST(RngTest, SequenceFromSeedZero) {
  // A nonzero start value shows that seeding overwrites the state.
  uint32_t state = 12345;
  kwf_srand(&state, 0);
  EXPECT_EQ(state, 0u);
  // The first four outputs after seed 0. Later tests reuse them.
  const int expected[] = {38, 7719, 54006, 2437};
  for (int value : expected) EXPECT_EQ(kwf_rand(&state), value);
}

TEST(RngTest, StateWrapsModulo2To32AndReturnsTheUpper16Bits) {
  // Seed 0xFFFFFFFF: -1 * 214013 + 2531011 = 2316998 = 0x00235AC6 after wrapping.
  uint32_t state;
  kwf_srand(&state, 0xFFFFFFFFu);
  // 0x23 is the upper 16 bits of 0x00235AC6.
  EXPECT_EQ(kwf_rand(&state), 0x23);
  EXPECT_EQ(state, 0x00235AC6u);
  // Every result fits 16 bits and the high bit (unused by 15-bit generators) shows up.
  bool high_bit_seen = false;
  for (int i = 0; i < 1000; i++) {
    int value = kwf_rand(&state);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 65535);
    high_bit_seen |= value >= 32768;
  }
  EXPECT_TRUE(high_bit_seen);
}

// Two separate state variables seeded alike stay in step.
TEST(RngTest, SameSeedSameSequenceIndependentStates) {
  uint32_t a, b;
  kwf_srand(&a, 2024);
  kwf_srand(&b, 2024);
  kwf_rand(&a);
  kwf_rand(&b);
  EXPECT_EQ(kwf_rand(&a), kwf_rand(&b));
  EXPECT_EQ(a, b);
}

struct RangeCase {
  int n, low, high;
};

TEST(RngTest, RandomStaysInRange) {
  // A negative n behaves like its size, so -10 gives 0 to 9. An n of 0 always gives 0.
  const RangeCase cases[] = {{10, 0, 9}, {1, 0, 0}, {65536, 0, 65535}, {-10, 0, 9}, {0, 0, 0}};
  for (const RangeCase &c : cases) {
    SCOPED_TRACE(c.n);
    uint32_t state;
    kwf_srand(&state, 7);
    for (int i = 0; i < 2000; i++) {
      int value = kwf_random(&state, c.n);
      ASSERT_GE(value, c.low);
      ASSERT_LE(value, c.high);
    }
  }
  uint32_t state;
  kwf_srand(&state, 0);
  EXPECT_EQ(kwf_random(&state, 10), 8);  // 38 % 10
  EXPECT_EQ(kwf_random(&state, 100), 19);  // 7719 % 100
}

TEST(RngTest, DrandIsA48BitFractionWithTheThirdStepMostSignificant) {
  uint32_t state;
  kwf_srand(&state, 0);
  // Each of three draws adds 16 bits, and the third lands highest: (54006 + 7719/65536 +
  // 38/65536²)/65536.
  double expected = ((38 / 65536.0 + 7719) / 65536.0 + 54006) / 65536.0;
  EXPECT_DOUBLE_EQ(kwf_drand(&state), expected);
  EXPECT_EQ(kwf_rand(&state), 2437);  // three steps were used
  kwf_srand(&state, 99);
  for (int i = 0; i < 5000; i++) {
    double value = kwf_drand(&state);
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  kwf_srand(&state, 0);
  // drandom is drand scaled by its limit.
  EXPECT_DOUBLE_EQ(kwf_drandom(&state, 10.0), expected * 10.0);
}

}  // namespace
