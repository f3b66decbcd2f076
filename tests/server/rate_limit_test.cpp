// The per-address upload rate limit: a burst, refilling with time, addresses apart, and
// a table that cannot grow without bound.
#include "server/rate_limit.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Calls the limiter tries times at one fixed clock value and counts the calls that returned true,
// so no refill happens between tries and the count is what the bucket still held.
int allowed_in_a_row(SCORE_RATE_LIMIT &limit, const std::string &address, double now, int tries) {
  int allowed = 0;
  for (int i = 0; i < tries; i++) allowed += score_rate_limit_allow(&limit, address, now);
  return allowed;
}

// At 30 per minute the bucket holds 30. Forty tries at 100 s give 30. At 101 s too little has
// refilled for one upload, so none pass. At 102 s one does, so refill is one upload every two
// seconds. After 898 idle seconds the bucket is capped at 30, not overfilled.
TEST(RateLimit, BurstOfThirtyThenOneEveryTwoSeconds) {
  SCORE_RATE_LIMIT limit;
  limit.per_minute = 30;
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 100.0, 40), 30);
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 101.0, 5), 0);
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 102.0, 5), 1);
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 1000.0, 40), 30) << "a full bucket, no more";
}

TEST(RateLimit, EachAddressHasItsOwnBucket) {
  SCORE_RATE_LIMIT limit;
  limit.per_minute = 3;
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 0.0, 5), 3);
  EXPECT_EQ(allowed_in_a_row(limit, "::1", 0.0, 5), 3);
}

TEST(RateLimit, ZeroMeansNoLimit) {
  SCORE_RATE_LIMIT limit;
  limit.per_minute = 0;
  EXPECT_EQ(allowed_in_a_row(limit, "10.0.0.1", 0.0, 1000), 1000);
  EXPECT_TRUE(limit.buckets.empty());
}

// At 0 s the table is filled to SCORE_RATE_LIMIT_ADDRESSES addresses. At 1 s a new address is
// refused while a known one still passes. By 120 s the old addresses may be forgotten, so the
// newcomer gets in and at most two buckets remain.
TEST(RateLimit, FullTableForgetsIdleAddressesAndRefusesWhileAllAreBusy) {
  SCORE_RATE_LIMIT limit;
  limit.per_minute = 30;
  for (size_t i = 0; i < SCORE_RATE_LIMIT_ADDRESSES; i++)
    ASSERT_TRUE(score_rate_limit_allow(&limit, "a" + std::to_string(i), 0.0));
  EXPECT_FALSE(score_rate_limit_allow(&limit, "newcomer", 1.0));
  EXPECT_TRUE(score_rate_limit_allow(&limit, "a7", 1.0)) << "known addresses go on";
  EXPECT_TRUE(score_rate_limit_allow(&limit, "newcomer", 120.0));
  EXPECT_LE(limit.buckets.size(), 2u);
}

}  // namespace
