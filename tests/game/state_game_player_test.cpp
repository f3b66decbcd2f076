// Judgement and scoring: the input snapshot, grades, multiplier, life, misses, stray
// strums, fret tests, hammer-ons, sustains, what a tick reports, visible ranges, the
// played stream's gain and the end-of-song statistics, on small charts built in memory.
#include "game/state_game_player.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "game/controller.h"
#include "kwf/controller.h"
#include "tests/support/case_name.h"
#include "tests/support/test_game.h"

namespace {

// The first note's start, far enough from zero that idle_until can run to any early offset tested
// and beyond the hit window.
constexpr int NOTE_START = 100;

SVL_SONG_NOTE &note(TEST_GAME &test, int index) { return test.notes[index]; }

// Runs the clock through the tick on which note `index`, left alone, is declared missed.
void run_past_miss(TEST_GAME &test, int index) {
  // A note is declared missed on the tick its offset reaches SVL_HIT_WINDOW + 1 late.
  // idle_until(t) judges ticks up to t - 1, so idling to start + SVL_HIT_WINDOW + 2 judges that
  // tick too.
  test.idle_until(test.notes[index].start + SVL_HIT_WINDOW + 2);
}

// ---- Input snapshot ----------------------------------------------------------------

// The snapshot must say exactly what the guitar's own update says when both see the same
// down states tick after tick: a replay keeps only the down bits.
TEST(InputSnapshot, FollowsTheControllersUpdateTickForTick) {
  KWF_CONTROLLER *guitar = kwf_create_controller(SVL_GUITAR_BINDINGS);
  ASSERT_NE(guitar, nullptr);
  SVL_PLAYER_INPUT input{};
  // A fixed seed, so every run checks the same 5000 ticks.
  unsigned seed = 12345;  // a fixed linear congruential walk: held runs, taps, chords
  for (int tick = 0; tick < 5000; tick++) {
    seed = seed * 1103515245u + 12345u;
    // The first three ticks of every fifty hold nothing, so every held run is released; on other
    // ticks the down mask comes from the seed's high bits, limited to the guitar's bindings.
    unsigned down = tick % 50 < 3 ? 0u : (seed >> 16) & ((1u << SVL_GUITAR_BINDINGS) - 1);
    // Every seventh tick repeats the held mask, so steady holds with neither a press nor a release
    // are covered.
    if (tick % 7 == 0) down = input.held;  // nothing changes on this tick
    for (int b = 0; b < SVL_GUITAR_BINDINGS; b++) guitar->state[b].down = (down >> b) & 1;
    kwf_update_controller(guitar);
    // The snapshot is rebuilt only from the previous snapshot and this tick's down mask, so held,
    // pressed and released must all follow from those two.
    input = svl_update_player_input(input, down);
    for (int b = 0; b < SVL_GUITAR_BINDINGS; b++) {
      const KWF_CONTROLLER_STATE &state = guitar->state[b];
      ASSERT_EQ((input.held >> b) & 1, state.held ? 1u : 0u) << "tick " << tick << " binding " << b;
      ASSERT_EQ((input.pressed >> b) & 1, state.pressed ? 1u : 0u) << "tick " << tick << " binding " << b;
      ASSERT_EQ((input.released >> b) & 1, state.released ? 1u : 0u) << "tick " << tick << " binding " << b;
    }
  }
  kwf_destroy_controller(guitar);
}

// ---- Grades ------------------------------------------------------------------------

struct GRADE_CASE {
  const char *name;
  // Positive is early: the strum happens offset ticks before the note's start.
  int offset;  // note start - now at the strum
  int grade;
  int points;
};
// Lets gtest print the case's name instead of its bytes.
void PrintTo(const GRADE_CASE &c, std::ostream *out) { *out << c.name; }

class GradeBoundary : public testing::TestWithParam<GRADE_CASE> {};

// From the table below: within one tick is Perfect for 60, two is Good for 45, three to five Okay
// for 30, six to eight Bad for 15, early or late alike, all at multiplier 1.
TEST_P(GradeBoundary, StrumAtOffsetGradesAndScoresTheNote) {
  const GRADE_CASE &c = GetParam();
  TEST_GAME test({{SVL_GUITAR_YELLOW_FRET, NOTE_START, 0}});
  // idle_until judges the ticks before its target, so the step below strums on tick NOTE_START -
  // offset.
  test.idle_until(NOTE_START - c.offset);
  test.step(YELLOW, true);
  EXPECT_EQ(note(test, 0).grade, c.grade);
  EXPECT_EQ(test.player().score, c.points);
  EXPECT_EQ(note(test, 0).unplayed, 0);
  EXPECT_EQ(test.player().streak, 1);
  // Any graded hit, even Bad, keeps the full combo.
  EXPECT_EQ(test.player().full_combo, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, GradeBoundary,
    testing::Values(GRADE_CASE{"OnTheTickIsPerfect", 0, SVL_GRADE_PERFECT, 60},
                    GRADE_CASE{"OneTickEarlyIsPerfect", 1, SVL_GRADE_PERFECT, 60},
                    GRADE_CASE{"OneTickLateIsPerfect", -1, SVL_GRADE_PERFECT, 60},
                    GRADE_CASE{"TwoTicksEarlyIsGood", 2, SVL_GRADE_GOOD, 45},
                    GRADE_CASE{"TwoTicksLateIsGood", -2, SVL_GRADE_GOOD, 45},
                    GRADE_CASE{"ThreeTicksEarlyIsOkay", 3, SVL_GRADE_OKAY, 30},
                    GRADE_CASE{"ThreeTicksLateIsOkay", -3, SVL_GRADE_OKAY, 30},
                    GRADE_CASE{"FiveTicksEarlyIsOkay", 5, SVL_GRADE_OKAY, 30},
                    GRADE_CASE{"FiveTicksLateIsOkay", -5, SVL_GRADE_OKAY, 30},
                    GRADE_CASE{"SixTicksEarlyIsBad", 6, SVL_GRADE_BAD, 15},
                    GRADE_CASE{"SixTicksLateIsBad", -6, SVL_GRADE_BAD, 15},
                    GRADE_CASE{"EightTicksEarlyIsBad", 8, SVL_GRADE_BAD, 15},
                    GRADE_CASE{"EightTicksLateIsBad", -8, SVL_GRADE_BAD, 15}),
    CASE_NAME());

// The window covers eight ticks each side. Nine early finds no note, so the strum is a stray that
// ends the full combo; nine late means the note is declared missed before the strum is judged.
TEST(Judgement, StrumNineTicksEarlyIsStrayAndNineLateIsAMiss) {
  TEST_GAME early({{SVL_GUITAR_YELLOW_FRET, NOTE_START, 0}});
  early.idle_until(NOTE_START - 9);
  early.step(YELLOW, true);
  EXPECT_EQ(note(early, 0).grade, SVL_GRADE_NONE);
  EXPECT_EQ(early.player().full_combo, 0);
  EXPECT_EQ(early.player().score, 0);

  TEST_GAME late({{SVL_GUITAR_YELLOW_FRET, NOTE_START, 0}});
  late.idle_until(NOTE_START + 8);
  late.step(0);
  EXPECT_EQ(note(late, 0).grade, SVL_GRADE_NONE) << "still in the window at -8";
  late.step(YELLOW, true);
  EXPECT_EQ(note(late, 0).grade, SVL_GRADE_MISSED) << "declared missed on the tick it reaches -9";
  EXPECT_EQ(late.player().score, 0);
  // A first miss costs one life from 100 and leaves no group to play.
  EXPECT_EQ(late.player().life, 99);
  EXPECT_EQ(late.player().next_note_count, 0);
}

// The two notes at NOTE_START form one group; the first strum, two ticks early with green alone,
// is not exact, so it counts as a stray and ends the full combo, and the second strum, one tick
// early, takes both notes.
TEST(Judgement, ChordIsGradedAsOneGroupByItsFirstNote) {
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START},
                  {SVL_GUITAR_BLUE_FRET, NOTE_START},
                  {SVL_GUITAR_GREEN_FRET, NOTE_START + 40}});
  test.idle_until(NOTE_START - 2);
  test.step(GREEN, true);
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_NONE) << "green alone does not take green+blue";
  EXPECT_EQ(test.player().full_combo, 0);
  test.step(GREEN | BLUE, true);  // offset 1
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_PERFECT);
  EXPECT_EQ(note(test, 1).grade, SVL_GRADE_PERFECT);
  // Each note of the chord scores on its own: two Perfects at multiplier 1.
  EXPECT_EQ(test.player().score, 2 * 60);
  ASSERT_EQ(test.player().next_note_count, 1);
  // The next group is the single green at NOTE_START + 40, index 2.
  EXPECT_EQ(test.player().next_note[0], 2);
}

// ---- Multiplier and life -----------------------------------------------------------

std::vector<TEST_NOTE> spaced_notes(int count, int spacing = 20) {
  std::vector<TEST_NOTE> chart;
  for (int i = 0; i < count; i++) chart.push_back({i % 5, NOTE_START + i * spacing});
  return chart;
}

// The multiplier comes from the streak before the hit: 1 + streak / 8, at most 4. Hit 9 has a
// streak of 8 before it, so 2 x 60 = 120; hit 25 has 24, giving 4; hit 30 has 29, still 4.
TEST(Judgement, MultiplierStepsAtHitsNineSeventeenAndTwentyFive) {
  TEST_GAME test(spaced_notes(30));
  std::vector<int> gained;
  for (int i = 0; i < 30; i++) {
    test.idle_until(test.notes[i].start);
    int before = test.player().score;
    test.step(1 << test.notes[i].fret, true);
    gained.push_back(test.player().score - before);
  }
  struct {
    int hit;  // 1-based
    int points;
  } expected[] = {{1, 60}, {8, 60}, {9, 120}, {16, 120}, {17, 180}, {24, 180}, {25, 240}, {30, 240}};
  for (const auto &e : expected) EXPECT_EQ(gained[e.hit - 1], e.points) << "hit " << e.hit;
  EXPECT_EQ(test.player().streak, 30);
  EXPECT_EQ(test.player().multiplier, 4);
}

// Each strummed hit restores its new streak in life, at most 4: streaks 1, 2, 3, 4, 5, 6 give +1,
// +2, +3, +4, +4, +4 from 50.
TEST(Judgement, StrummedHitsRestoreOneTwoThreeThenFourLife) {
  TEST_GAME test(spaced_notes(6));
  test.player().life = 50;
  std::vector<int> life;
  for (int i = 0; i < 6; i++) {
    test.idle_until(test.notes[i].start);
    test.step(1 << test.notes[i].fret, true);
    life.push_back(test.player().life);
  }
  EXPECT_EQ(life, (std::vector<int>{51, 53, 56, 60, 64, 68}));
}

struct HAMMER_LIFE_CASE {
  const char *name;
  int streak_before;
  int life_before;
  int life_after;
  // With streak_before 20, 1 + 20 / 8 = 3, so 180.
  int points;  // 60 a note times the multiplier of the streak before the hit
};
void PrintTo(const HAMMER_LIFE_CASE &c, std::ostream *out) { *out << c.name; }

class HammerOnLife : public testing::TestWithParam<HAMMER_LIFE_CASE> {};

TEST_P(HammerOnLife, RestoresTheWholeStreakUpToAHundred) {
  const HAMMER_LIFE_CASE &c = GetParam();
  // The fourth field marks the note as a hammer-on.
  TEST_GAME test({{SVL_GUITAR_RED_FRET, NOTE_START, 0, true}});
  test.player().streak = c.streak_before;
  test.player().life = c.life_before;
  test.idle_until(NOTE_START);
  test.step(RED);  // fretted, no strum
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_PERFECT);
  // A hammer-on restores the whole new streak, not at most 4: 50 + 21 = 71, and 90 + 21 is capped
  // at 100.
  EXPECT_EQ(test.player().life, c.life_after);
  EXPECT_EQ(test.player().score, c.points);
  // A hammer-on's points are also counted in hopo_score, with hopo_hit counting the hits.
  EXPECT_EQ(test.player().hopo_score, c.points);
  EXPECT_EQ(test.player().hopo_hit, 1);
  EXPECT_EQ(test.player().streak, c.streak_before + 1);
}

INSTANTIATE_TEST_SUITE_P(Streaks, HammerOnLife,
                         testing::Values(HAMMER_LIFE_CASE{"StreakOfTwentyRestoresTwentyOne", 20, 50, 71, 180},
                                         HAMMER_LIFE_CASE{"LifeStopsAtAHundred", 20, 90, 100, 180},
                                         HAMMER_LIFE_CASE{"StreakOfOneRestoresTwo", 1, 50, 52, 60}),
                         CASE_NAME());

// With no streak, fretting red on every tick from offset 8 to -9 never takes the hammer-on, and
// the note is declared missed on the last step.
TEST(Judgement, HammerOnNeedsAStreakAndNoMissThisTick) {
  TEST_GAME test({{SVL_GUITAR_RED_FRET, NOTE_START, 0, true}});
  test.idle_until(NOTE_START - 8);
  // Eighteen steps, one for each offset from 8 down to -9.
  for (int offset = 8; offset >= -9; offset--) test.step(RED);
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_MISSED) << "a hammer-on opening a streak must be strummed";
}

// ---- Misses ------------------------------------------------------------------------

struct MISS_CASE {
  const char *name;
  bool no_fail;
  std::vector<int> life;  // after each of five missed groups
};
void PrintTo(const MISS_CASE &c, std::ostream *out) { *out << c.name; }

class MissChain : public testing::TestWithParam<MISS_CASE> {};

// Each consecutive miss costs as much life as the miss chain, which stops at 4: 100 goes to 99,
// 97, 94, 90, 86. no_fail keeps life at 100, but the chain still counts.
TEST_P(MissChain, SuccessiveMissesCostOneTwoThreeFourFour) {
  const MISS_CASE &c = GetParam();
  TEST_GAME test(spaced_notes(5));
  test.game->no_fail = c.no_fail;
  std::vector<int> life, chain;
  for (int i = 0; i < 5; i++) {
    // This step judges start + SVL_HIT_WINDOW + 1, the first tick on which the note counts as
    // missed.
    test.idle_until(test.notes[i].start + SVL_HIT_WINDOW + 1);
    test.step(0);
    EXPECT_EQ(note(test, i).grade, SVL_GRADE_MISSED);
    life.push_back(test.player().life);
    chain.push_back(test.player().miss_chain);
  }
  EXPECT_EQ(life, c.life);
  EXPECT_EQ(chain, (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_EQ(test.player().full_combo, 0);
}

INSTANTIATE_TEST_SUITE_P(NoFail, MissChain,
                         testing::Values(MISS_CASE{"LifeFalls", false, {99, 97, 94, 90, 86}},
                                         MISS_CASE{"NoFailKeepsLifeFull", true, {100, 100, 100, 100, 100}}),
                         CASE_NAME());

// Notes 0 and 1 are missed before notes[2].start, costing 1 then 2, so 97. The hit ends the chain
// and restores one life for a streak of 1.
TEST(Judgement, AHitEndsTheMissChain) {
  TEST_GAME test(spaced_notes(4));
  test.idle_until(test.notes[2].start);
  EXPECT_EQ(test.player().miss_chain, 2);
  EXPECT_EQ(test.player().life, 97);
  test.step(1 << test.notes[2].fret, true);
  EXPECT_EQ(test.player().miss_chain, 0);
  EXPECT_EQ(test.player().life, 98);
  run_past_miss(test, 3);
  EXPECT_EQ(test.player().life, 97) << "the next miss costs 1 again";
}

// Notes are 40 apart, so twenty ticks after note 2 the window holds no note and the strum is a
// stray.
TEST(Judgement, StrayStrumBreaksTheStreakButCostsNoLife) {
  TEST_GAME test(spaced_notes(4, 40));
  for (int i = 0; i < 3; i++) {
    test.idle_until(test.notes[i].start);
    test.step(1 << test.notes[i].fret, true);
  }
  test.player().life = 80;
  ASSERT_EQ(test.player().streak, 3);
  test.idle_until(test.notes[2].start + 20);  // nothing in the window
  test.step(GREEN, true);
  EXPECT_EQ(test.player().streak, 0);
  EXPECT_EQ(test.player().multiplier, 1);
  EXPECT_EQ(test.player().full_combo, 0);
  // A stray also ends any sustain in progress.
  EXPECT_EQ(test.player().hit_note_count, 0);
  EXPECT_EQ(test.player().life, 80);
  EXPECT_EQ(test.player().miss_chain, 0);
}

// Red at NOTE_START + 4 is strummed while green's window is still open; green is passed over for
// good.
TEST(Judgement, StrummingTheLaterOfTwoGroupsPassesTheFirst) {
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_RED_FRET, NOTE_START + 4}});
  test.idle_until(NOTE_START + 4);
  test.step(RED, true);
  EXPECT_EQ(note(test, 1).grade, SVL_GRADE_PERFECT);
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_NONE) << "a passed-over group stays unjudged";
  // Passing a group costs one life, leaves the streak at 0 and ends the full combo.
  EXPECT_EQ(test.player().life, 99);
  EXPECT_EQ(test.player().streak, 0);
  EXPECT_EQ(test.player().full_combo, 0);
  EXPECT_EQ(test.player().next_note_count, 0);
  test.idle_until(NOTE_START + 40);
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_NONE);

  svl_game_get_player_results(&test.player(), test.track());
  EXPECT_EQ(test.player().platinum, 0);
  // Only judged notes count: one of two notes judged gives 50% completion, and the one judged was
  // hit, so 100% accuracy and no platinum rating.
  EXPECT_DOUBLE_EQ(test.player().completion, 50.0);
  EXPECT_DOUBLE_EQ(test.player().accuracy, 100.0);
}

// Both windows are long past on the first step, yet only the earlier group is declared missed; the
// second waits a tick and costs 2 through the chain, so 100 - 1 - 2.
TEST(Judgement, OnlyOneGroupIsDeclaredMissedPerTick) {
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_RED_FRET, NOTE_START + 1}});
  test.set_now(NOTE_START + 30);  // both long passed
  test.step(0);
  EXPECT_EQ(note(test, 0).grade, SVL_GRADE_MISSED);
  EXPECT_EQ(note(test, 1).grade, SVL_GRADE_NONE);
  test.step(0);
  EXPECT_EQ(note(test, 1).grade, SVL_GRADE_MISSED);
  EXPECT_EQ(test.player().life, 100 - 1 - 2);
}

// ---- Fret tests --------------------------------------------------------------------

struct FRET_CASE {
  const char *name;
  std::vector<int> chord;  // frets of the notes
  int held;                // mask
  bool exact;
  bool lenient;
};
void PrintTo(const FRET_CASE &c, std::ostream *out) { *out << c.name; }

class FretTest : public testing::TestWithParam<FRET_CASE> {};

// From the cases: exact needs the held mask to equal the chord's frets. Lenient needs every chord
// fret held and allows extra frets only below the chord's highest fret, as with green under yellow
// or yellow between red and blue.
TEST_P(FretTest, ExactAndLenient) {
  const FRET_CASE &c = GetParam();
  std::vector<TEST_NOTE> chart;
  std::vector<int> indices;
  for (int fret : c.chord) {
    indices.push_back(static_cast<int>(chart.size()));
    chart.push_back({fret, NOTE_START});
  }
  TEST_GAME test(chart);
  // A snapshot built from an empty one, so every held fret is also newly pressed.
  SVL_PLAYER_INPUT input = svl_update_player_input({}, static_cast<unsigned>(c.held));
  int count = static_cast<int>(indices.size());
  EXPECT_EQ(svl_player_check_notes(test.track(), &input, indices.data(), count), c.exact);
  EXPECT_EQ(svl_player_check_notes_lenient(test.track(), &input, indices.data(), count), c.lenient);
}

INSTANTIATE_TEST_SUITE_P(Masks, FretTest,
                         testing::Values(FRET_CASE{"YellowHeldAlone", {2}, YELLOW, true, true},
                                         FRET_CASE{"YellowWithLowerGreen", {2}, GREEN | YELLOW, false, true},
                                         FRET_CASE{"YellowWithHigherBlue", {2}, YELLOW | BLUE, false, false},
                                         FRET_CASE{"YellowWithNothingHeld", {2}, 0, false, false},
                                         FRET_CASE{"GreenYellowChordHeld", {0, 2}, GREEN | YELLOW, true, true},
                                         FRET_CASE{"RedBlueChordWithLowerGreen", {1, 3}, GREEN | RED | BLUE, false, true},
                                         FRET_CASE{"RedBlueChordWithYellowBetween", {1, 3}, RED | YELLOW | BLUE, false,
                                                   true},
                                         FRET_CASE{"RedBlueChordWithHigherOrange", {1, 3}, RED | BLUE | ORANGE, false,
                                                   false},
                                         FRET_CASE{"RedBlueChordWithRedOnly", {1, 3}, RED, false, false}),
                         CASE_NAME());

struct TAKE_CASE {
  const char *name;
  bool hopo;  // the yellow note may be hammered on
  int held;   // frets held at the note's time
  bool strum;
  int grade;  // of the yellow note afterwards
};
void PrintTo(const TAKE_CASE &c, std::ostream *out) { *out << c.name; }

class YellowNote : public testing::TestWithParam<TAKE_CASE> {};

// Strummed notes need the exact frets and hammer-ons take the lenient test, as in the cases below;
// a strummed note is never taken by fretting alone.
TEST_P(YellowNote, TakenOnlyWithTheRightFrets) {
  const TAKE_CASE &c = GetParam();
  TEST_GAME test(
      {{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_YELLOW_FRET, NOTE_START + 12, 0, c.hopo}});
  test.idle_until(NOTE_START);
  // The green hit gives a streak of 1, so the yellow note may be hammered on.
  test.step(GREEN, true);  // a streak, so hammer-ons are possible
  test.idle_until(NOTE_START + 12);
  test.step(c.held, c.strum);
  EXPECT_EQ(note(test, 1).grade, c.grade) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Holds, YellowNote,
    testing::Values(
        TAKE_CASE{"green+yellow hammers on a yellow hopo", true, GREEN | YELLOW, false, SVL_GRADE_PERFECT},
        TAKE_CASE{"green+yellow does not take a strummed yellow", false, GREEN | YELLOW, true,
                  SVL_GRADE_NONE},
        TAKE_CASE{"yellow alone takes a strummed yellow", false, YELLOW, true, SVL_GRADE_PERFECT},
        TAKE_CASE{"yellow+blue takes no hopo yellow", true, YELLOW | BLUE, false, SVL_GRADE_NONE},
        TAKE_CASE{"yellow+blue takes no strummed yellow", false, YELLOW | BLUE, true, SVL_GRADE_NONE},
        TAKE_CASE{"fretting a strummed note is not enough", false, YELLOW, false, SVL_GRADE_NONE}),
    CASE_NAME());

TEST(Judgement, StrumAfterAHammerOnRegradesItInsteadOfStraying) {
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_RED_FRET, NOTE_START + 20, 0, true}});
  test.idle_until(NOTE_START);
  test.step(GREEN, true);
  test.idle_until(NOTE_START + 20 - 4);
  // Hammered on four ticks early, the note is Okay for 30 on top of green's 60.
  test.step(RED);  // hammered on 4 ticks early: Okay, 30 points
  ASSERT_EQ(note(test, 1).grade, SVL_GRADE_OKAY);
  ASSERT_EQ(test.player().score, 60 + 30);
  // The second argument keeps red held through the idle ticks, so the hammer-on is not released
  // before the strum.
  test.idle_until(NOTE_START + 20, RED);
  test.step(RED, true);  // the strum lands on time
  EXPECT_EQ(note(test, 1).grade, SVL_GRADE_PERFECT);
  // The strum regrades the note: its 30 is replaced by 60, hopo_hit goes back to 0, and the streak
  // is not counted twice.
  EXPECT_EQ(test.player().score, 60 + 60);
  EXPECT_EQ(test.player().hopo_hit, 0);
  EXPECT_EQ(test.player().streak, 2);
  EXPECT_EQ(test.player().full_combo, 1);
}

// ---- Sustains ----------------------------------------------------------------------

TEST(Judgement, HeldChordSustainScoresEveryTickUntilItsEnd) {
  // A two-note chord, each note sustained for 30 ticks.
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START, 30}, {SVL_GUITAR_RED_FRET, NOTE_START, 30}});
  test.player().streak = 8;  // multiplier 2
  test.idle_until(NOTE_START);
  test.step(GREEN | RED, true);
  // Streak 8 before the hit gives multiplier 2: two notes x 60 x 2.
  ASSERT_EQ(test.player().score, 2 * 60 * 2);
  std::vector<int> gained;
  for (int i = 0; i < 32; i++) {
    int before = test.player().score;
    test.step(GREEN | RED);
    gained.push_back(test.player().score - before);
  }
  // Each held tick gives 5 a note: 5 x 2 notes x multiplier 2 = 20, for the 30 ticks of the
  // sustain.
  for (int i = 0; i < 30; i++) EXPECT_EQ(gained[i], 5 * 2 * 2) << "tick " << i + 1;
  EXPECT_EQ(gained[30], 0) << "the sustain is over after start + length";
  EXPECT_EQ(note(test, 0).played_to, NOTE_START + 30);
  EXPECT_EQ(note(test, 1).played_to, NOTE_START + 30);
  // Once the sustain ends, no note is counted as being held.
  EXPECT_EQ(test.player().hit_note_count, 0);
}

TEST(Judgement, StrummingOnWhileASustainIsHeldEarnsItsBonus) {
  TEST_GAME test({{SVL_GUITAR_GREEN_FRET, NOTE_START, 40}, {SVL_GUITAR_RED_FRET, NOTE_START + 20}});
  test.idle_until(NOTE_START);
  test.step(GREEN, true);
  test.idle_until(NOTE_START + 20, GREEN);
  // idle_until judges ticks NOTE_START + 1 to NOTE_START + 19, each giving 5 for the held green at
  // multiplier 1.
  ASSERT_EQ(test.player().score, 60 + 19 * 5);
  test.step(RED, true);
  // Strumming red while green is held adds 30 as well as red's 60.
  EXPECT_EQ(test.player().score, 60 + 19 * 5 + 30 + 60);
  EXPECT_EQ(test.notes[1].grade, SVL_GRADE_PERFECT);
}

TEST(Judgement, LettingGoEndsTheSustain) {
  TEST_GAME test({{SVL_GUITAR_BLUE_FRET, NOTE_START, 30}});
  test.idle_until(NOTE_START);
  test.step(BLUE, true);
  // Ten held ticks carry played_to to NOTE_START + 10.
  for (int i = 0; i < 10; i++) test.step(BLUE);
  int score = test.player().score;
  test.step(0);
  // Letting go ends the sustain at once; pressing blue again after that neither resumes it nor
  // scores.
  EXPECT_EQ(test.player().hit_note_count, 0);
  for (int i = 0; i < 5; i++) test.step(BLUE);
  EXPECT_EQ(test.player().score, score);
  EXPECT_EQ(note(test, 0).played_to, NOTE_START + 10);
}

// ---- What a tick reports -----------------------------------------------------------

struct MOVE {
  int now;    // the tick judged; frets of the move before are held up to it
  int frets;
  bool strum;
};

struct REPORT_CASE {
  const char *name;
  std::vector<TEST_NOTE> chart;
  // Moves run in order; each tick before a move's tick is idled with the previous move's frets
  // still held.
  std::vector<MOVE> moves;  // the report of the last one is checked
  int hit_grade, hit_note, hit_note_count;
  bool hammer_on, regraded;
  int missed_groups, passed_groups;
  bool stray_strum;
  int instrument;
};
void PrintTo(const REPORT_CASE &c, std::ostream *out) { *out << c.name; }

class TickReport : public testing::TestWithParam<REPORT_CASE> {};

TEST_P(TickReport, SaysWhatTheTickDid) {
  const REPORT_CASE &c = GetParam();
  TEST_GAME test(c.chart);
  SVL_PLAYER_REPORT report{};
  int held = 0;
  for (const MOVE &move : c.moves) {
    // Keeps the earlier move's frets down, so a hammer-on or sustain set up by it is not broken by
    // the idle ticks.
    test.idle_until(move.now, held);
    report = test.step(move.frets, move.strum);
    held = move.frets;
  }
  EXPECT_EQ(report.hit_grade, c.hit_grade);
  // hit_note and hit_note_count are checked only when a hit is expected.
  if (c.hit_grade != SVL_GRADE_NONE) {
    EXPECT_EQ(report.hit_note, c.hit_note);
    EXPECT_EQ(report.hit_note_count, c.hit_note_count);
  }
  EXPECT_EQ(report.hammer_on, c.hammer_on);
  EXPECT_EQ(report.regraded, c.regraded);
  EXPECT_EQ(report.missed_groups, c.missed_groups);
  EXPECT_EQ(report.passed_groups, c.passed_groups);
  EXPECT_EQ(report.stray_strum, c.stray_strum);
  EXPECT_EQ(report.instrument, c.instrument);
}

constexpr int NO_HIT = SVL_GRADE_NONE, UNCHANGED = SVL_INSTRUMENT_UNCHANGED, SILENCED = SVL_INSTRUMENT_SILENCED,
              RESTORED = SVL_INSTRUMENT_RESTORED;
// Green is hit first to give the streak that the red hammer-on needs.
const std::vector<TEST_NOTE> GREEN_THEN_RED_HOPO = {{SVL_GUITAR_GREEN_FRET, NOTE_START},
                                                    {SVL_GUITAR_RED_FRET, NOTE_START + 20, 0, true}};

// From the cases: a miss or stray silences the instrument and a hit restores it, while a regrade
// leaves it unchanged. In MissAndHitOnOneTick green is 9 ticks late on the tick red is hit, so the
// same tick reports a missed group and a hit.
INSTANTIATE_TEST_SUITE_P(
    Ticks, TickReport,
    testing::Values(
        REPORT_CASE{"QuietTick", spaced_notes(2), {{NOTE_START - 30, 0, false}},
                    NO_HIT, 0, 0, false, false, 0, 0, false, UNCHANGED},
        REPORT_CASE{"StrummedChord",
                    {{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_BLUE_FRET, NOTE_START}},
                    {{NOTE_START - 2, GREEN | BLUE, true}},
                    SVL_GRADE_GOOD, 0, 2, false, false, 0, 0, false, RESTORED},
        REPORT_CASE{"GroupGoesByUnplayed", spaced_notes(2), {{NOTE_START + SVL_HIT_WINDOW + 1, 0, false}},
                    NO_HIT, 0, 0, false, false, 1, 0, false, SILENCED},
        REPORT_CASE{"StrumWithNothingToHit", spaced_notes(2), {{NOTE_START - 30, GREEN, true}},
                    NO_HIT, 0, 0, false, false, 0, 0, true, SILENCED},
        REPORT_CASE{"LaterGroupStrummed",
                    {{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_RED_FRET, NOTE_START + 4}},
                    {{NOTE_START + 4, RED, true}},
                    SVL_GRADE_PERFECT, 1, 1, false, false, 0, 1, false, RESTORED},
        REPORT_CASE{"MissAndHitOnOneTick",
                    {{SVL_GUITAR_GREEN_FRET, NOTE_START}, {SVL_GUITAR_RED_FRET, NOTE_START + 9}},
                    {{NOTE_START + 9, RED, true}},
                    SVL_GRADE_PERFECT, 1, 1, false, false, 1, 0, false, RESTORED},
        REPORT_CASE{"HammerOn", GREEN_THEN_RED_HOPO, {{NOTE_START, GREEN, true}, {NOTE_START + 20, RED, false}},
                    SVL_GRADE_PERFECT, 1, 1, true, false, 0, 0, false, RESTORED},
        REPORT_CASE{"StrumConfirmsAHammerOn", GREEN_THEN_RED_HOPO,
                    {{NOTE_START, GREEN, true}, {NOTE_START + 16, RED, false}, {NOTE_START + 20, RED, true}},
                    SVL_GRADE_PERFECT, 1, 1, false, true, 0, 0, false, UNCHANGED}),
    CASE_NAME());

// ---- Groups, visibility ------------------------------------------------------------

TEST(Judgement, NextGroupsSkipLeadingUntimedNotesAndStopAtTheEnd) {
  // Notes with a start of -1 are skipped; notes 2, 3 and 4 share tick 10 and form a group of
  // three, then note 5 follows alone; once none is left the call returns false and the count is 0.
  TEST_GAME test({{0, -1}, {1, -1}, {2, 10}, {3, 10}, {4, 10}, {0, 20}});
  ASSERT_EQ(test.player().next_note_count, 3);
  EXPECT_EQ(test.player().next_note[0], 2);
  EXPECT_TRUE(svl_player_get_next_notes(test.track(), &test.player()));
  ASSERT_EQ(test.player().next_note_count, 1);
  EXPECT_EQ(test.player().next_note[0], 5);
  EXPECT_FALSE(svl_player_get_next_notes(test.track(), &test.player()));
  EXPECT_EQ(test.player().next_note_count, 0);
}

TEST(Judgement, GroupHoldsAtMostThirtyTwoNotes) {
  // Forty notes on one tick, then one more on a later tick.
  std::vector<TEST_NOTE> chart(40, TEST_NOTE{1, 50});
  chart.push_back({2, 60});
  TEST_GAME test(chart);
  EXPECT_EQ(test.player().next_note_count, SVL_PLAYER_MAX_GROUP_NOTES);
  EXPECT_TRUE(svl_player_get_next_notes(test.track(), &test.player()));
  // The first group is cut to SVL_PLAYER_MAX_GROUP_NOTES notes, and the notes beyond it on the
  // same tick are skipped.
  EXPECT_EQ(test.player().next_note[0], 40) << "the rest of an oversized group is not a group";
}

struct VISIBLE_CASE {
  const char *name;
  int start, length;
  int now;
  int note, beat;  // expected visibility of a note and a beat at `start`
};
void PrintTo(const VISIBLE_CASE &c, std::ostream *out) { *out << c.name; }

class Visibility : public testing::TestWithParam<VISIBLE_CASE> {};

// A note or beat is on the board from 136 ticks ahead to 39 ticks behind. For a note, "behind"
// counts from the end of its sustain; for a beat, from its start.
TEST_P(Visibility, BoardLimitsAtSpeedSixteen) {
  const VISIBLE_CASE &c = GetParam();
  TEST_GAME test({{0, c.start, c.length}});
  test.beats[0].start = c.start;
  EXPECT_EQ(svl_player_note_visible(test.track(), 0, c.now, test.game->speed), c.note);
  EXPECT_EQ(svl_player_beat_visible(&test.song, 0, c.now, test.game->speed), c.beat);
}

// 2176 units are 136 ticks ahead, -640 units 40 ticks behind.
INSTANTIATE_TEST_SUITE_P(
    Distances, Visibility,
    testing::Values(
        VISIBLE_CASE{"HundredThirtySixTicksAheadIsOnTheBoard", 200, 0, 64, SVL_VISIBLE_ON_BOARD,
                     SVL_VISIBLE_ON_BOARD},
        VISIBLE_CASE{"HundredThirtySevenTicksAheadIsAhead", 200, 0, 63, SVL_VISIBLE_AHEAD, SVL_VISIBLE_AHEAD},
        VISIBLE_CASE{"ThirtyNineTicksBehindIsOnTheBoard", 200, 0, 239, SVL_VISIBLE_ON_BOARD,
                     SVL_VISIBLE_ON_BOARD},
        VISIBLE_CASE{"FortyTicksBehindHasPassed", 200, 0, 240, SVL_VISIBLE_PASSED, SVL_VISIBLE_PASSED},
        VISIBLE_CASE{"SustainThirtyNineTicksPastItsEndStaysOnTheBoard", 200, 50, 289, SVL_VISIBLE_ON_BOARD,
                     SVL_VISIBLE_PASSED},
        VISIBLE_CASE{"SustainFortyTicksPastItsEndHasPassed", 200, 50, 290, SVL_VISIBLE_PASSED,
                     SVL_VISIBLE_PASSED}),
    CASE_NAME());

TEST(Judgement, VisibleRangesFollowTheClockAndBeatsAreFoundAgainAfterARewind) {
  TEST_GAME test(spaced_notes(40, 30), -240);
  test.step(0);
  EXPECT_EQ(test.player().first_visible_note, -1) << "note 0 is not on the board yet";
  test.idle_until(NOTE_START + 300);
  const SVL_PLAYER &p = test.player();
  int now = test.now() - 1;  // the last tick judged
  // First: the first note not yet passed; last: the first note not yet reached.
  EXPECT_EQ(p.first_visible_note, (now - 40 - NOTE_START) / 30 + 1);
  // With now 399: (399 + 136 - 100) / 30 + 1 = 15; note 15 at 550 lies beyond 535 and note 14 at
  // 520 does not, so the range ends one past the last note shown.
  EXPECT_EQ(p.last_visible_note, (now + 136 - NOTE_START) / 30 + 1);
  // Beats fall every 30 ticks: with now 399, 359 / 30 * 30 + 30 = 360 is the first beat not yet
  // passed.
  EXPECT_EQ(test.beats[p.first_visible_beat].start, (now - 40) / 30 * 30 + 30);
  EXPECT_GT(test.beats[p.last_visible_beat].start, now + 136);
  EXPECT_LE(test.beats[p.last_visible_beat - 1].start, now + 136);

  // Moving the clock back 300 ticks leaves the beat range stale until it is reset.
  test.game->position -= 300;
  int rewound = test.now();
  svl_player_reset_beat_markers(&test.player(), &test.song, rewound, test.game->speed);
  EXPECT_EQ(test.beats[p.first_visible_beat].start, (rewound - 40) / 30 * 30 + 30);
  EXPECT_EQ(test.beats[p.last_visible_beat].start, (rewound + 136) / 30 * 30 + 30);
}

TEST(Judgement, BeatRangeStaysOnRealMarkersWhenNoneIsOnTheBoard) {
  TEST_GAME test(spaced_notes(3));
  // Far past the song no beat is on the board, yet the indexes must stay inside the beat array.
  test.set_now(100000);
  svl_player_reset_beat_markers(&test.player(), &test.song, test.now(), test.game->speed);
  EXPECT_GE(test.player().first_visible_beat, 0);
  EXPECT_LT(test.player().last_visible_beat, test.song.beat_count);
}

// ---- Audio ----------------------------------------------------------------

class InstrumentStream : public testing::Test {
 protected:
  void SetUp() override {
    // Audio streams need Allegro set up; each test builds two streams, and stream 1 is the one a
    // miss silences.
    ASSERT_TRUE(al_init());
    audio.stream[0] = make_stream();
    audio.stream[1] = make_stream();
    ASSERT_TRUE(audio.stream[0] && audio.stream[1]);
    audio.stream_count = 2;
  }
  void TearDown() override {
    for (ALLEGRO_AUDIO_STREAM *stream : audio.stream)
      if (stream) al_destroy_audio_stream(stream);
  }
  static ALLEGRO_AUDIO_STREAM *make_stream() {
    // Two buffers of 512 mono 16-bit samples at 22050 Hz; the tests only read and write the gain.
    return al_create_audio_stream(2, 512, 22050, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1);
  }
  SVL_SONG_AUDIO audio{};
};

TEST_F(InstrumentStream, MissSilencesItAndHitRestoresIt) {
  TEST_GAME test(spaced_notes(3));
  test.game->song_audio = &audio;
  run_past_miss(test, 0);
  EXPECT_FLOAT_EQ(al_get_audio_stream_gain(audio.stream[1]), 0.0f);
  // Only the instrument's stream is silenced.
  EXPECT_FLOAT_EQ(al_get_audio_stream_gain(audio.stream[0]), 1.0f) << "the backing track plays on";
  test.idle_until(test.notes[1].start);
  test.step(1 << test.notes[1].fret, true);
  EXPECT_FLOAT_EQ(al_get_audio_stream_gain(audio.stream[1]), 1.0f);
  // A strum with no frets and no note in reach is a stray and silences the stream again.
  test.step(0, true);  // stray strum
  EXPECT_FLOAT_EQ(al_get_audio_stream_gain(audio.stream[1]), 0.0f);
}

// With only one stream, a track stream index past stream_count, or -1, a miss must leave stream 1
// at full gain.
TEST_F(InstrumentStream, SingleMixedStreamOrMissingSlotIsNeverSilenced) {
  struct {
    int stream_count;
    int track_stream;
  } cases[] = {{1, 1}, {2, 3}, {2, -1}};
  for (const auto &c : cases) {
    audio.stream_count = c.stream_count;
    TEST_GAME test(spaced_notes(1));
    // Points the test track at the stream slot given by the case.
    test.song.track[0][3].stream = c.track_stream;
    test.game->song_audio = &audio;
    run_past_miss(test, 0);
    ASSERT_EQ(test.notes[0].grade, SVL_GRADE_MISSED);
    EXPECT_FLOAT_EQ(al_get_audio_stream_gain(audio.stream[1]), 1.0f)
        << c.stream_count << " " << c.track_stream;
  }
}

// ---- Statistics --------------------------------------------------------------------

struct RESULTS_CASE {
  const char *name;
  std::vector<int> grades;
  int platinum;
  double accuracy;
  double completion;
  int judged, hit, missed, perfect, good, bad;
};
void PrintTo(const RESULTS_CASE &c, std::ostream *out) { *out << c.name; }

class Results : public testing::TestWithParam<RESULTS_CASE> {};

TEST_P(Results, PlatinumAccuracyCompletionAndCounts) {
  const RESULTS_CASE &c = GetParam();
  TEST_GAME test(spaced_notes(static_cast<int>(c.grades.size())));
  for (size_t i = 0; i < c.grades.size(); i++) test.notes[i].grade = c.grades[i];
  // Set before the results are taken, so the last check shows they clear the full combo when any
  // note is unjudged, even if every judged note was missed.
  test.player().full_combo = 1;
  svl_game_get_player_results(&test.player(), test.track());
  const SVL_PLAYER &p = test.player();
  EXPECT_EQ(p.platinum, c.platinum);
  EXPECT_DOUBLE_EQ(p.accuracy, c.accuracy);
  EXPECT_DOUBLE_EQ(p.completion, c.completion);
  EXPECT_EQ(p.notes_judged, c.judged);
  EXPECT_EQ(p.notes_hit, c.hit);
  EXPECT_EQ(p.notes_missed, c.missed);
  EXPECT_EQ(p.notes_perfect, c.perfect);
  EXPECT_EQ(p.notes_good, c.good);
  EXPECT_EQ(p.notes_bad, c.bad);
  // From the cases: accuracy is hits over judged notes times 100, or -1 when none is judged;
  // completion is judged over all notes. All hit with no Okay or Bad rates 5, otherwise 4; one or
  // two misses in ten rate 3, three to five rate 2, six rate 1; any unjudged note rates 0.
  EXPECT_EQ(p.full_combo, c.judged == static_cast<int>(c.grades.size()) ? 1 : 0);
}

// Short names keep each row of grades readable.
constexpr int P = SVL_GRADE_PERFECT, G = SVL_GRADE_GOOD, O = SVL_GRADE_OKAY, B = SVL_GRADE_BAD,
              M = SVL_GRADE_MISSED, N = SVL_GRADE_NONE;

INSTANTIATE_TEST_SUITE_P(
    Ratings, Results,
    testing::Values(
        RESULTS_CASE{"AllHitTwoGoodRateFive", {P, P, P, P, P, P, P, P, G, G}, 5, 100.0, 100.0, 10, 10, 0, 8, 2, 0},
        RESULTS_CASE{"AllHitOneOkayRatesFour", {P, P, P, P, P, P, P, P, G, O}, 4, 100.0, 100.0, 10, 10, 0, 8, 1, 0},
        RESULTS_CASE{"AllHitTwoBadRateFour", {P, P, P, P, P, P, P, P, B, B}, 4, 100.0, 100.0, 10, 10, 0, 8, 0, 2},
        RESULTS_CASE{"OneMissOfTenRatesThree", {P, P, P, P, P, P, P, P, P, M}, 3, 90.0, 100.0, 10, 9, 1, 9, 0, 0},
        RESULTS_CASE{"TwoMissesOfTenRateThree", {P, P, P, P, P, P, P, P, M, M}, 3, 80.0, 100.0, 10, 8, 2, 8, 0, 0},
        RESULTS_CASE{"ThreeMissesOfTenRateTwo", {P, P, P, P, P, P, P, M, M, M}, 2, 70.0, 100.0, 10, 7, 3, 7, 0, 0},
        RESULTS_CASE{"FiveMissesOfTenRateTwo", {P, P, P, P, P, M, M, M, M, M}, 2, 50.0, 100.0, 10, 5, 5, 5, 0, 0},
        RESULTS_CASE{"SixMissesOfTenRateOne", {P, P, P, P, M, M, M, M, M, M}, 1, 40.0, 100.0, 10, 4, 6, 4, 0, 0},
        RESULTS_CASE{"UnjudgedNoteLeftOutOfAccuracy", {P, P, P, M, M, M, M, M, P, N}, 0, 400.0 / 9, 90.0, 9, 4, 5,
                     4, 0, 0},
        RESULTS_CASE{"NothingJudged", {N, N, N, N, N, N}, 0, -1.0, 0.0, 0, 0, 0, 0, 0, 0},
        RESULTS_CASE{"HalfOfEightMissedRatesTwo", {P, P, P, G, M, M, M, M}, 2, 50.0, 100.0, 8, 4, 4, 3, 1, 0}),
    CASE_NAME());

// Initializing a player clears statistics left from an earlier game and takes the third argument
// as the high score.
TEST(Judgement, AFreshPlayerShowsNothingJudgedAndTheBestScoreItWasGiven) {
  TEST_GAME test(spaced_notes(6));
  test.player().accuracy = 87.5;  // left from an earlier game
  test.player().notes_hit = 7;
  test.player().score = 900;
  svl_initialize_player(&test.player(), test.track(), 4321);
  // -1 means nothing judged yet, as in the results cases.
  EXPECT_DOUBLE_EQ(test.player().accuracy, -1.0);
  EXPECT_EQ(test.player().notes_hit, 0);
  EXPECT_EQ(test.player().platinum, 0);
  EXPECT_EQ(test.player().score, 0);
  EXPECT_EQ(test.player().high_score, 4321);
}

}  // namespace
