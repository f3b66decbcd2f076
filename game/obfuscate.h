// Score scrambling: the reversible transform under which best scores are stored in
// profiles and sent to the score server, so the stored number is not the plain score.
// Depends on nothing.
#pragma once

// Scrambles a score: score * factor + offset. Scores too large (or too small) for the
// result to fit an int give INT_MAX (or INT_MIN) instead of wrapping.
int svl_obfuscate_value(int value);

// Undoes svl_obfuscate_value: (value - offset) / factor, truncating toward zero, so
// every score that scrambles without saturating comes back unchanged.
int svl_unobfuscate_value(int value);
