// The results lines of a finished game: wording, the accuracy line's two forms, the
// full combo mark, the Okay count derived from the others, and the bot's own line.
#include "game/state_game_results.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/instance.h"
#include "game/profile.h"

namespace {

// Turns the results lines into "y text" strings, with y cast to int, so one vector comparison
// checks both where each line sits and what it says. Only the first `count` entries that
// `svl_game_results_lines` fills are read.
std::vector<std::string> results_text(const SVL_INSTANCE &instance) {
  SVL_RESULTS_LINE lines[SVL_RESULTS_MAX_LINES];
  int count = svl_game_results_lines(&instance, lines);
  std::vector<std::string> text;
  for (int i = 0; i < count; i++) text.push_back(std::to_string(static_cast<int>(lines[i].y)) + " " + lines[i].text);
  return text;
}

// The lines stand 24 apart from y 48 on, below the title at 0. Ten notes hit: eight Perfect, one
// Good and no Bad set. The Okay count expected is the remaining 1. Accuracy of 100 with
// `full_combo` set puts the combo mark on the accuracy line.
TEST(ResultsLines, AFinishedGame) {
  auto instance = std::make_unique<SVL_INSTANCE>();
  char name[] = "Ada";
  // The profile's second member is the name the title line prints. `name` stays alive on the stack
  // for as long as `player.profile` points at it.
  SVL_PROFILE profile{nullptr, name};
  SVL_PLAYER &player = instance->game.player[0];
  player.profile = &profile;
  player.score = 1234;
  player.high_score = 1234;
  player.completion = 100.0;
  player.accuracy = 100.0;
  player.full_combo = 1;
  player.notes_judged = player.notes_hit = 10;
  player.notes_perfect = 8;
  player.notes_good = 1;
  EXPECT_EQ(results_text(*instance),
            (std::vector<std::string>{"0 Results for Ada", "48 Score: 1234", "72 Completion: 100.00%",
                                      "96 Accuracy: 100.00% (10/10) * Full Combo! *",
                                      "120 Note Timing: Perfect 8, Good 1, Okay 1, Bad 0", "144 High Score: 1234"}));
}

// No profile is set, so the title line ends after "for ". An accuracy of -1 gives "N/A" with no
// note count. Autoplay adds a seventh line, the next 24 down at 168.
TEST(ResultsLines, NothingJudgedAndABotsGame) {
  auto instance = std::make_unique<SVL_INSTANCE>();
  SVL_PLAYER &player = instance->game.player[0];
  player.accuracy = -1.0;
  player.completion = 37.5;
  instance->game.autoplay = 1;
  std::vector<std::string> text = results_text(*instance);
  ASSERT_EQ(text.size(), 7u);
  EXPECT_EQ(text[0], "0 Results for ") << "no profile: no name";
  EXPECT_EQ(text[2], "72 Completion: 37.50%");
  EXPECT_EQ(text[3], "96 Accuracy: N/A");
  EXPECT_EQ(text[6], "168 Autoplay");
}

}  // namespace
