// Per-address upload rate limit (token buckets).
#include "server/rate_limit.h"

#include <algorithm>

namespace {

// Tokens grow by per_minute / 60 a second, capped at per_minute: with 30 a minute, a bucket
// holding 2 tokens has 7 after 10 seconds.
double refilled(const SCORE_RATE_LIMIT *limit, const SCORE_RATE_BUCKET &bucket, double now) {
  double rate = limit->per_minute / 60.0;
  return std::min<double>(limit->per_minute, bucket.tokens + (now - bucket.updated) * rate);
}

}  // namespace

bool score_rate_limit_allow(SCORE_RATE_LIMIT *limit, const std::string &address, double now) {
  // Zero means no limit and skips the lock.
  if (limit->per_minute <= 0) return true;
  std::lock_guard<std::mutex> hold(limit->lock);
  auto found = limit->buckets.find(address);
  if (found == limit->buckets.end()) {
    if (limit->buckets.size() >= SCORE_RATE_LIMIT_ADDRESSES) {
      // A bucket that is full now equals a new address's starting bucket, so forgetting it changes
      // no later answer.
      std::erase_if(limit->buckets, [&](const auto &entry) {
        return refilled(limit, entry.second, now) >= limit->per_minute;
      });
      if (limit->buckets.size() >= SCORE_RATE_LIMIT_ADDRESSES) return false;
    }
    found = limit->buckets.emplace(address, SCORE_RATE_BUCKET{double(limit->per_minute), now}).first;
  }
  SCORE_RATE_BUCKET &bucket = found->second;
  bucket.tokens = refilled(limit, bucket, now);
  // A refused call still stores the refilled tokens, so later refills count from now.
  bucket.updated = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}
