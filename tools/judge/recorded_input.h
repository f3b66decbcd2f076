// A recorded guitar input for the judge: one line per change, the game clock's tick
// and the nine binding states as 0/1 digits in binding order ("-120 000001000");
// states hold until the next line. Depends on the guitar's binding count
// (game/controller).
#pragma once
#include <string>
#include <vector>

struct RECORDED_CHANGE {
  int tick;
  unsigned down;  // bit b: guitar binding b is down (the judgement's down bits)
};

// Reads the file at `path` into `changes`, ticks strictly increasing; blank lines are
// skipped. On failure returns false with one line describing it in `error`.
bool load_recorded_input(const std::string &path, std::vector<RECORDED_CHANGE> &changes,
                         std::string &error);
