// A recorded guitar input for the judge: one line per change, the game clock's tick
// and the nine binding states as 0/1 digits in binding order ("-120 000001000");
// states hold until the next line. Depends on nothing.
#pragma once
#include <array>
#include <string>
#include <vector>

constexpr int RECORDED_BINDINGS = 9;

struct RECORDED_CHANGE {
  int tick;
  std::array<bool, RECORDED_BINDINGS> down;
};

// Reads the file at `path` into `changes`, ticks strictly increasing; blank lines are
// skipped. On failure returns false with one line describing it in `error`.
bool load_recorded_input(const std::string &path, std::vector<RECORDED_CHANGE> &changes,
                         std::string &error);
