// Score scrambling: a fixed factor and offset, the same for storing, reading and
// uploading scores. Depends on nothing.
#include "game/obfuscate.h"

#include <climits>
#include <cstdint>

// The one place the scrambling pair is written down. A factor of 2 keeps every score up
// to 1 073 741 785 (and so every score of 10^9 and below) exactly reversible in an int.
constexpr int64_t SCRAMBLE_FACTOR = 2;
constexpr int64_t SCRAMBLE_OFFSET = 76'413;

int svl_obfuscate_value(int value) {
  int64_t scrambled = static_cast<int64_t>(value) * SCRAMBLE_FACTOR + SCRAMBLE_OFFSET;
  if (scrambled > INT_MAX) return INT_MAX;
  if (scrambled < INT_MIN) return INT_MIN;
  return static_cast<int>(scrambled);
}

int svl_unobfuscate_value(int value) {
  // 64-bit, so a stored INT_MIN cannot overflow while the offset is taken off.
  return static_cast<int>((static_cast<int64_t>(value) - SCRAMBLE_OFFSET) / SCRAMBLE_FACTOR);
}
