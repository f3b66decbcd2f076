// The profile keys a finished game leaves: the best score only when beaten (scrambled),
// the rating and accuracy always, the full combo once and for good, nothing for a bot.
#include "game/scores.h"

#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/state_game.h"
#include "tests/support/case_name.h"

namespace {

// Each test starts from one player whose profile has a fresh, empty config, so every key the store
// writes is read back from section "abcdef1234" with the suffix "_12_1" (track 12, difficulty 1).
struct ScoresTest : ::testing::Test {
  SVL_GAME game{};
  SVL_PROFILE profile{};

  void SetUp() override {
    profile.config = al_create_config();
    game.song_id = "abcdef1234";
    SVL_PLAYER &player = game.player[0];
    player.profile = &profile;
    player.track = 12;
    player.difficulty = 1;
  }
  void TearDown() override { al_destroy_config(profile.config); }

  // A key the store never wrote comes back as "<missing>", so an absent key and a stored value are
  // compared the same way as plain strings.
  std::string value(const char *key) {
    const char *text = al_get_config_value(profile.config, game.song_id, key);
    return text ? text : "<missing>";
  }
};

struct STORE_CASE {
  const char *name;
  int score, high_score;
  double accuracy;
  unsigned char full_combo;
  // Expected high score after unscrambling; "<missing>" when the best was not beaten.
  const char *stored_high_score;  // unscrambled, or "<missing>"
  const char *accuracy_text;
  const char *fc;
};

// Lets the test framework print a case by its name instead of dumping its bytes.
void PrintTo(const STORE_CASE &c, std::ostream *out) { *out << c.name; }

class StoredKeys : public ScoresTest, public ::testing::WithParamInterface<STORE_CASE> {};

TEST_P(StoredKeys, FollowTheGame) {
  const STORE_CASE &c = GetParam();
  SVL_PLAYER &player = game.player[0];
  player.score = c.score;
  player.high_score = c.high_score;
  player.accuracy = c.accuracy;
  player.full_combo = c.full_combo;
  player.platinum = 3;
  svl_store_game_scores(&game);
  std::string stored = value("high_score_12_1");
  // The stored high score is scrambled, so it is turned back into the plain number before being
  // compared.
  if (stored != "<missing>") stored = std::to_string(svl_unobfuscate_value(std::stoi(stored)));
  EXPECT_EQ(stored, c.stored_high_score);
  // Whether or not the profile key is written, the player's own high score ends as the larger of
  // score and previous best.
  EXPECT_EQ(player.high_score, std::max(c.score, c.high_score));
  EXPECT_EQ(value("platinum_12_1"), "3");
  EXPECT_EQ(value("accuracy_12_1"), c.accuracy_text);
  EXPECT_EQ(value("fc_12_1"), c.fc);
}

INSTANTIATE_TEST_SUITE_P(
    Scores, StoredKeys,
    ::testing::Values(STORE_CASE{"NewBest", 5000, 4000, 87.5, 0, "5000", "87.50", "<missing>"},
                      STORE_CASE{"EqualToBest", 4000, 4000, 100.0, 1, "<missing>", "100.00", "1"},
                      STORE_CASE{"BelowBest", 100, 4000, 12.345, 0, "<missing>", "12.35", "<missing>"},
                      STORE_CASE{"NothingJudged", 0, 0, -1.0, 0, "<missing>", "-1.00", "<missing>"},
                      STORE_CASE{"SingleDigitAccuracy", 10, 0, 5.0, 0, "10", "5.00", "<missing>"}),
    CASE_NAME());

TEST_F(ScoresTest, FullComboIsNeverTakenBack) {
  game.player[0].full_combo = 1;
  svl_store_game_scores(&game);
  // A later game without a full combo must leave the stored "1" in place.
  game.player[0].full_combo = 0;
  svl_store_game_scores(&game);
  EXPECT_EQ(value("fc_12_1"), "1");
}

TEST_F(ScoresTest, ABotsGameLeavesNothing) {
  // With autoplay on, even a score of 9000 with a full combo writes no key and leaves the player's
  // high score at 0.
  game.autoplay = 1;
  game.player[0].score = 9000;
  game.player[0].full_combo = 1;
  svl_store_game_scores(&game);
  for (const char *key : {"high_score_12_1", "platinum_12_1", "accuracy_12_1", "fc_12_1"})
    EXPECT_EQ(value(key), "<missing>") << key;
  EXPECT_EQ(game.player[0].high_score, 0);
}

}  // namespace
