// The A/V delay set-up, tick by tick: Up and Down keys, taps and clicks in either half
// of the screen (a held button counts once), the delay stored on Escape, the title
// coming back, and the music starting when the clock reaches 0.
#include "game/state_av_setup.h"

#include <memory>
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "game/instance.h"
#include "game/library.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/song.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/state_title.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "midi/io_allegro.h"
#include "tests/support/kwf_session.h"
#include "tests/support/test_song.h"

namespace {

// The delay the set-up starts from, written into the game record before the title is built; the
// tests check changes against it, so three Ups and one Down from 15 must be stored as "17".
constexpr int START_DELAY = 15;

// Each test starts inside the A/V set-up: the title is built on a one-song library with the
// options menu selected, the A/V entry's handler is called directly, and one logic tick is run
// before the state reads SVL_STATE_AV_SETUP.
struct AvSetup : ::testing::Test {
  std::unique_ptr<KWF_SESSION> session;
  SVL_INSTANCE *instance = nullptr;

  void SetUp() override {
    session = std::make_unique<KWF_SESSION>("", KWF_HEADLESS | KWF_WANT_KEYBOARD);
    ASSERT_TRUE(session->started);
    mfk_io_set_allegro_driver();
    instance = svl_create_instance();
    ASSERT_TRUE(svl_load_global_resources(instance));
    instance->controller_state.controller = svl_create_guitar(nullptr);
    instance->profiles = svl_load_profiles();
    std::string library = session->home.path + "/library";
    ASSERT_TRUE(write_test_song(library + "/One", test_song_notes_every_beat(8), 0.0));
    instance->song_list = svl_scan_library(library.c_str(), &instance->large_font, nullptr);
    // Set before the title and the set-up are built, so every test starts from START_DELAY
    // whatever the profiles or config hold.
    instance->game.av_delay = START_DELAY;
    ASSERT_TRUE(svl_title_initialize(&instance->title, instance, instance->song_list));
    svl_select_menu(&instance->title, SVL_MENU_OPTIONS);
    instance->state = SVL_STATE_TITLE;
    svl_menu_proc_options_av_setup(instance, 2, nullptr);
    // Calling the menu handler alone does not change the state; the change shows only after this
    // tick, which the assert below checks.
    svl_state_logic(instance);  // the title's tick ends, the set-up starts
    ASSERT_EQ(instance->state, SVL_STATE_AV_SETUP);
  }

  void TearDown() override {
    // The instance stays null only when SetUp stopped before creating it; then there is nothing to
    // release.
    if (!instance) return;
    svl_title_exit(&instance->title);
    svl_game_exit(&instance->game);
    svl_destroy_profiles(instance->profiles);
    svl_destroy_song_list(instance->song_list);
    kwf_destroy_controller(instance->controller_state.controller);
    svl_free_global_resources(instance);
    svl_destroy_instance(instance);
    // The session is reset last, after everything built on it has been freed.
    session.reset();
  }

  // The key is set but never cleared here, so a key pressed on one tick stays down unless the
  // state clears it; the Escape test checks that the state does.
  void tick(int key = 0) {
    if (key) kwf_key[key] = true;
    svl_state_logic(instance);
  }
  // Only the slot's active flag and y are written; a slot stays active across ticks until a test
  // changes it, which is how a held button is modelled.
  void touch(int slot, float y) {
    kwf_touch[slot].active = true;
    kwf_touch[slot].y = y;
  }
  // Gives null while the set-up has never written the value, so tests assert non-null before
  // comparing the string.
  const char *stored_delay() { return al_get_config_value(kwf_config, "Strumvale", "av_delay"); }
};

TEST_F(AvSetup, UpThreeTimesDownOnceThenEscapeStoresStartPlusTwo) {
  for (int key : {ALLEGRO_KEY_UP, ALLEGRO_KEY_UP, ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN}) tick(key);
  EXPECT_EQ(instance->game.av_delay, START_DELAY + 2);
  tick(ALLEGRO_KEY_ESCAPE);
  ASSERT_NE(stored_delay(), nullptr);
  EXPECT_STREQ(stored_delay(), "17");
  EXPECT_EQ(instance->state, SVL_STATE_TITLE) << "the title comes back";
  EXPECT_EQ(instance->title.current_menu, SVL_MENU_OPTIONS) << "on the options menu";
  EXPECT_NE(instance->title.menu[SVL_MENU_OPTIONS], nullptr);
  EXPECT_EQ(instance->game.song, nullptr) << "the set-up's game record is released";
  // The set-up consumes Escape, so a later state does not see the same press.
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]);
}

// Up is set by hand and Down through tick, so both are down on the same tick and the delay moves
// by +1 and -1 at once.
TEST_F(AvSetup, UpAndDownInOneTickCancelOut) {
  kwf_key[ALLEGRO_KEY_UP] = true;
  tick(ALLEGRO_KEY_DOWN);
  EXPECT_EQ(instance->game.av_delay, START_DELAY);
}

TEST_F(AvSetup, ATapOrClickInEitherHalfCountsOnceWhileHeld) {
  touch(0, 100.0f);  // the mouse, upper half
  tick();
  EXPECT_EQ(instance->game.av_delay, START_DELAY + 1);
  tick();
  EXPECT_EQ(instance->game.av_delay, START_DELAY + 1) << "a held button does not repeat";
  touch(3, 400.0f);  // a finger, lower half
  tick();
  EXPECT_EQ(instance->game.av_delay, START_DELAY);
  touch(0, 269.0f);
  touch(5, 270.0f);
  tick();
  EXPECT_EQ(instance->game.av_delay, START_DELAY) << "one up, one down";
}

// Eighteen Downs from 15 end at -3: the count shows no lower limit at zero, and the negative
// number is stored as text.
TEST_F(AvSetup, TheDelayMayGoBelowZero) {
  for (int i = 0; i < START_DELAY + 3; i++) tick(ALLEGRO_KEY_DOWN);
  tick(ALLEGRO_KEY_ESCAPE);
  EXPECT_STREQ(stored_delay(), "-3");
}

TEST_F(AvSetup, TheSongRunsOnTheBoard) {
  SVL_GAME *game = &instance->game;
  int start = game->position;
  // The board starts in a count-in, with the position below zero.
  ASSERT_LT(start, 0) << "the count-in";
  int ticks = 0;
  // The loop is capped at sixty seconds of ticks so it ends even if no note ever becomes visible.
  while (game->player[0].first_visible_note < 0 && ticks < 60 * SVL_TICKS_PER_SECOND) {
    tick();
    ticks++;
  }
  // Each logic tick advances the position by exactly one.
  EXPECT_EQ(game->position, start + ticks);
  EXPECT_GE(game->player[0].first_visible_note, 0) << "the notes come down the board";
}

}  // namespace
