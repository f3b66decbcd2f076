// Per-address upload rate limit of the score server: each address may upload a burst of
// `per_minute` scores, then one more for every 60/per_minute seconds that pass (a token
// bucket). Safe to call from every worker thread at once.
#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

// Addresses remembered at once; beyond it, addresses with a full bucket are forgotten,
// and if all are busy a new address is refused until some bucket refills.
constexpr size_t SCORE_RATE_LIMIT_ADDRESSES = 100000;

struct SCORE_RATE_BUCKET {
  double tokens;   // uploads left now
  double updated;  // seconds (of the caller's clock) when tokens was computed
};

struct SCORE_RATE_LIMIT {
  int per_minute;  // 0: no limit
  std::mutex lock;
  std::unordered_map<std::string, SCORE_RATE_BUCKET> buckets;
};

// Takes one upload from address's bucket at time now (seconds, never going back).
// Returns true when the upload may go ahead.
bool score_rate_limit_allow(SCORE_RATE_LIMIT *limit, const std::string &address, double now);
