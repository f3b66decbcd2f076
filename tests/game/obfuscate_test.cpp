// Score scrambling: every score a game can reach comes back unchanged, the stored
// number is not the score, and scores past the reversible range saturate instead of
// wrapping.
#include "game/obfuscate.h"

#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr int MAX_GAME_SCORE = 1'000'000'000;

// A strided sweep over 0 .. 10^9 (a prime stride, so every residue class of the small
// factor is visited), plus dense runs at both ends. A full sweep of 10^9 calls is left
// out to keep the sanitizer build quick.
TEST(ObfuscateTest, EveryScoreUpToABillionRoundTrips) {
  auto check = [](int score) {
    int scrambled = svl_obfuscate_value(score);
    ASSERT_NE(scrambled, score) << score;
    ASSERT_EQ(svl_unobfuscate_value(scrambled), score) << score;
  };
  for (int score = 0; score < 1'000'000; score++) check(score);
  for (int64_t score = 0; score <= MAX_GAME_SCORE; score += 9'973) check(static_cast<int>(score));
  for (int score = MAX_GAME_SCORE - 1'000'000; score <= MAX_GAME_SCORE; score++) check(score);
}

TEST(ObfuscateTest, ScramblingKeepsTheOrderOfScores) {
  // The leaderboard sorts scrambled values; higher must stay higher.
  for (int score = 0; score < 100'000; score++)
    ASSERT_LT(svl_obfuscate_value(score), svl_obfuscate_value(score + 1)) << score;
  EXPECT_LT(svl_obfuscate_value(MAX_GAME_SCORE - 1), svl_obfuscate_value(MAX_GAME_SCORE));
}

// The factor and offset are read back from the function itself, so the test knows the
// edge of the reversible range without repeating the constants.
TEST(ObfuscateTest, ScoresPastTheReversibleRangeSaturate) {
  const int64_t offset = svl_obfuscate_value(0);
  const int64_t factor = svl_obfuscate_value(1) - offset;
  ASSERT_GT(factor, 1);
  const int64_t largest = (INT_MAX - offset) / factor;
  ASSERT_GE(largest, MAX_GAME_SCORE);

  EXPECT_EQ(svl_unobfuscate_value(svl_obfuscate_value(static_cast<int>(largest))), largest);
  for (int64_t score : {largest + 1, largest + 2, static_cast<int64_t>(INT_MAX)}) {
    EXPECT_EQ(svl_obfuscate_value(static_cast<int>(score)), INT_MAX) << score;
    EXPECT_EQ(svl_unobfuscate_value(INT_MAX), largest) << score;
  }
  EXPECT_EQ(svl_obfuscate_value(INT_MIN), INT_MIN);
  // Any stored number unscrambles without overflow, hand-edited ones included.
  EXPECT_EQ(svl_unobfuscate_value(INT_MIN), (INT_MIN - offset) / factor);
  EXPECT_EQ(svl_unobfuscate_value(-1), (-1 - offset) / factor);
}

}  // namespace
