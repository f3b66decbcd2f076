// The autoplay bot: on charts built to trip a careless player (groups one tick apart,
// repeated frets, sustains running into hammer-ons) every note must come out Perfect.
#include "game/autoplay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "game/controller.h"
#include "game/state_game_player.h"
#include "tests/support/case_name.h"
#include "tests/support/test_game.h"

namespace {

// Plays the whole chart in a bot's game, one tick at a time as the game screen does;
// the guitar is never touched.
void autoplay(TEST_GAME &test) {
  test.game->autoplay = 1;
  int end = test.notes.back().start + test.notes.back().length + 60;
  while (test.now() <= end) test.step(0);
}

int count_groups(const std::vector<TEST_NOTE> &chart) {
  int groups = 0;
  for (size_t i = 0; i < chart.size(); i++)
    if (i == 0 || chart[i].start != chart[i - 1].start) groups++;
  return groups;
}

struct CHART_CASE {
  const char *name;
  std::vector<TEST_NOTE> chart;
};
void PrintTo(const CHART_CASE &c, std::ostream *out) { *out << c.name; }

class Autoplay : public testing::TestWithParam<CHART_CASE> {};

TEST_P(Autoplay, EveryNoteIsPerfect) {
  const CHART_CASE &c = GetParam();
  TEST_GAME test(c.chart);
  autoplay(test);
  for (size_t i = 0; i < test.notes.size(); i++)
    EXPECT_EQ(test.notes[i].grade, SVL_GRADE_PERFECT) << c.name << ", note " << i;
  const SVL_PLAYER &p = test.player();
  EXPECT_EQ(p.streak, count_groups(c.chart)) << c.name;
  EXPECT_EQ(p.full_combo, 1) << c.name;
  EXPECT_EQ(p.life, 100) << c.name;
  svl_game_get_player_results(&test.player(), test.track());
  EXPECT_EQ(p.platinum, 5) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Charts, Autoplay,
    testing::Values(
        CHART_CASE{"singles and chords",
                   {{0, 100}, {1, 120}, {1, 140}, {3, 140}, {4, 160}, {0, 175}, {2, 175}, {4, 175}}},
        CHART_CASE{"groups one tick apart", {{0, 100}, {1, 101}, {1, 102}, {1, 103}, {4, 104}, {0, 104}}},
        CHART_CASE{"repeated fret hammer-on after a sustain",
                   {{2, 100, 30}, {2, 115, 0, true}, {2, 125, 0, true}}},
        CHART_CASE{"higher hammer-on after a held chord", {{0, 100, 40}, {2, 100, 40}, {2, 120, 0, true}}},
        CHART_CASE{"run of hammer-ons",
                   {{0, 100, 0, true}, {1, 106, 0, true}, {2, 112, 0, true}, {1, 118, 0, true}}},
        CHART_CASE{"sustains overlapping the next note",
                   {{0, 100, 50}, {1, 120, 50}, {0, 140, 10}, {3, 160, 5}}}),
    CASE_NAME());

TEST(Autoplay, HoldsASustainToItsEnd) {
  TEST_GAME test({{SVL_GUITAR_BLUE_FRET, 100, 30}, {SVL_GUITAR_GREEN_FRET, 200}});
  autoplay(test);
  EXPECT_EQ(test.notes[0].played_to, 130);
  EXPECT_EQ(test.player().score, 60 + 30 * 5 + 60);
}

TEST(Autoplay, PlaysTheDueGroupWithAFreshStrumEachTime) {
  TEST_GAME test({{SVL_GUITAR_RED_FRET, 100}, {SVL_GUITAR_BLUE_FRET, 100}});
  SVL_PLAYER_INPUT previous{};
  unsigned red_blue = 1u << SVL_GUITAR_RED_FRET | 1u << SVL_GUITAR_BLUE_FRET;
  EXPECT_EQ(svl_autoplay_get_down(&test.player(), test.track(), &previous, 99), 0u) << "not yet due";
  EXPECT_EQ(svl_autoplay_get_down(&test.player(), test.track(), &previous, 100),
            red_blue | 1u << SVL_GUITAR_STRUM_DOWN);
  previous.held = 1u << SVL_GUITAR_STRUM_DOWN;
  EXPECT_EQ(svl_autoplay_get_down(&test.player(), test.track(), &previous, 100),
            red_blue | 1u << SVL_GUITAR_STRUM_UP)
      << "strum down is still held, so the other strum goes down";
}

// The bot stands in only in a bot's game; anyone else's down bits are judged as given.
TEST(Autoplay, PlaysOnlyInABotsGame) {
  for (unsigned char bot : {0, 1}) {
    TEST_GAME test({{SVL_GUITAR_RED_FRET, 100}});
    test.game->autoplay = bot;
    test.idle_until(100 + SVL_HIT_WINDOW + 2, ORANGE);  // through the tick it would be missed
    EXPECT_EQ(test.notes[0].grade, bot ? SVL_GRADE_PERFECT : SVL_GRADE_MISSED) << (bot ? "bot" : "player");
  }
}

}  // namespace
