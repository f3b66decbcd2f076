// Seedable random numbers with caller-owned state: a linear congruential generator
// (multiplier 214013, increment 2531011, modulo 2^32) returning the upper 16 bits.
// Depends on nothing.
#include "kwf/rng.h"

namespace {

constexpr uint32_t MULTIPLIER = 214013u;
constexpr uint32_t INCREMENT = 2531011u;

uint32_t step(uint32_t *state) {
  *state = *state * MULTIPLIER + INCREMENT;  // unsigned: wraps modulo 2^32
  return *state >> 16;
}

}  // namespace

void kwf_srand(uint32_t *state, uint32_t seed) { *state = seed; }

int kwf_rand(uint32_t *state) { return static_cast<int>(step(state)); }

int kwf_random(uint32_t *state, int n) {
  int value = kwf_rand(state);
  // A range of 0 has no valid result; avoid the division fault.
  return n == 0 ? 0 : value % n;
}

double kwf_drand(uint32_t *state) {
  double result;
  do {
    double r1 = step(state), r2 = step(state), r3 = step(state);
    result = ((r1 / 65536.0 + r2) / 65536.0 + r3) / 65536.0;
  } while (result >= 1.0);
  return result;
}

double kwf_drandom(uint32_t *state, double x) { return kwf_drand(state) * x; }
