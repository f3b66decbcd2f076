// Seedable random numbers with caller-owned state (a linear congruential generator that
// returns the upper 16 bits of each step). There is no global generator.
// Depends on nothing.
#pragma once
#include <cstdint>

// state = seed.
void kwf_srand(uint32_t *state, uint32_t seed);
// Next value, 0 to 65535.
int kwf_rand(uint32_t *state);
// Next value modulo n (signed remainder); 0 when n is 0.
int kwf_random(uint32_t *state, int n);
// A 48-bit fraction in [0, 1) from three steps.
double kwf_drand(uint32_t *state);
// kwf_drand times x.
double kwf_drandom(uint32_t *state, double x);
