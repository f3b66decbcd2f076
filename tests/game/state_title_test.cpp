// The title screen's menus driven by keys as the player presses them, tick by tick
// through the state machine: every transition of the menu family, where Escape leads,
// the profiles menu at 32 profiles, new names typed into it, the recolouring, a library
// with no songs, and a screen left with keys still held.
#include "game/state_title.h"

#include <memory>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "game/controller.h"
#include "game/instance.h"
#include "game/library.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/text_entry.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "midi/io_allegro.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_session.h"
#include "tests/support/test_song.h"

namespace {

// One thing the player does on a tick: a key (an Allegro key code) or a typed character.
struct ACTION {
  int key;
  int typed;
};
constexpr ACTION press(int key) { return {key, 0}; }
constexpr ACTION type(int character) { return {0, character}; }
const ACTION ENTER = press(ALLEGRO_KEY_ENTER), DOWN = press(ALLEGRO_KEY_DOWN), UP = press(ALLEGRO_KEY_UP),
             ESCAPE = press(ALLEGRO_KEY_ESCAPE);
const ACTION TYPED_ENTER = {ALLEGRO_KEY_ENTER, 13};  // the key held and its character typed

struct TitleScreen : ::testing::Test {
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
    ASSERT_NE(instance->profiles, nullptr);
    std::string library = session->home.path + "/library";
    ASSERT_TRUE(write_test_song(library + "/One", test_song_notes_every_beat(8), 0.0));
    instance->song_list = svl_scan_library(library.c_str(), &instance->large_font, nullptr);
    ASSERT_TRUE(svl_title_initialize(&instance->title, instance, instance->song_list));
    instance->state = SVL_STATE_TITLE;
    svl_select_menu(&instance->title, SVL_MENU_MAIN);
  }

  void TearDown() override {
    if (!instance) return;
    svl_end_text_entry();
    svl_title_exit(&instance->title);
    svl_game_exit(&instance->game);
    svl_destroy_profiles(instance->profiles);
    svl_destroy_song_list(instance->song_list);
    kwf_destroy_controller(instance->controller_state.controller);
    svl_free_global_resources(instance);
    svl_destroy_instance(instance);
    session.reset();
  }

  // One tick of the game on the title with the action's key held (the screen eats what
  // it uses); a screen the title asked for is entered at the end of the tick.
  void act(ACTION action) {
    if (action.key) kwf_key[action.key] = true;
    if (action.typed) kwf_add_key(action.typed);
    svl_state_logic(instance);
    if (action.key) kwf_key[action.key] = false;
  }
  void act(const std::vector<ACTION> &actions) {
    for (ACTION action : actions) act(action);
  }
  KWF_GUI *current() { return instance->title.menu[instance->title.current_menu]; }
  std::string selected_text() {
    KWF_GUI *menu = current();
    return menu && menu->selected >= 0 ? menu->element[menu->selected].text : "<none>";
  }
};

struct TRANSITION_CASE {
  const char *name;
  std::vector<ACTION> actions;  // from the main menu with "Play" selected
  int menu;                     // the current menu afterwards
  const char *selected;         // its selected line
  int state = SVL_STATE_TITLE;
};

void PrintTo(const TRANSITION_CASE &c, std::ostream *out) { *out << c.name; }

class MenuTransition : public TitleScreen, public ::testing::WithParamInterface<TRANSITION_CASE> {};

TEST_P(MenuTransition, LeadsWhereThePlayerExpects) {
  const TRANSITION_CASE &c = GetParam();
  act(c.actions);
  EXPECT_EQ(instance->state, c.state);
  EXPECT_EQ(instance->title.current_menu, c.menu);
  EXPECT_EQ(selected_text(), c.selected);
  EXPECT_FALSE(kwf_quit);
}

INSTANTIATE_TEST_SUITE_P(
    Title, MenuTransition,
    ::testing::Values(
        TRANSITION_CASE{"MainPlay", {ENTER}, SVL_MENU_PROFILES, "Guest"},
        TRANSITION_CASE{"MainOptions", {DOWN, ENTER}, SVL_MENU_OPTIONS, "Controllers"},
        TRANSITION_CASE{"MainQuit", {DOWN, DOWN, ENTER}, SVL_MENU_EXIT, "Yes"},
        TRANSITION_CASE{"MainEscape", {ESCAPE}, SVL_MENU_EXIT, "Yes"},
        TRANSITION_CASE{"MainUpWrapsToQuit", {UP}, SVL_MENU_MAIN, "Quit"},
        TRANSITION_CASE{"ExitNo", {ESCAPE, DOWN, ENTER}, SVL_MENU_MAIN, "Play"},
        TRANSITION_CASE{"ExitEscape", {ESCAPE, ESCAPE}, SVL_MENU_MAIN, "Play"},
        TRANSITION_CASE{"OptionsControllers", {DOWN, ENTER, ENTER}, SVL_MENU_CONTROLLERS,
                        "Green Fret (Keyboard - F1)"},
        TRANSITION_CASE{"OptionsBack", {DOWN, ENTER, UP, ENTER}, SVL_MENU_MAIN, "Play"},
        TRANSITION_CASE{"OptionsEscape", {DOWN, ENTER, ESCAPE}, SVL_MENU_MAIN, "Play"},
        TRANSITION_CASE{"OptionsAVSetup", {DOWN, ENTER, DOWN, ENTER}, SVL_MENU_OPTIONS, "<none>", SVL_STATE_AV_SETUP},
        TRANSITION_CASE{"ControllersBack", {DOWN, ENTER, ENTER, UP, ENTER}, SVL_MENU_OPTIONS, "Controllers"},
        TRANSITION_CASE{"ControllersEscape", {DOWN, ENTER, ENTER, ESCAPE}, SVL_MENU_OPTIONS, "Controllers"},
        TRANSITION_CASE{"ProfilesChoose", {ENTER, ENTER}, SVL_MENU_PROFILES, "Guest", SVL_STATE_SONG_SELECT},
        TRANSITION_CASE{"ProfilesNew", {ENTER, DOWN, ENTER}, SVL_MENU_NEW_PROFILE, "Okay"},
        TRANSITION_CASE{"ProfilesBack", {ENTER, UP, ENTER}, SVL_MENU_MAIN, "Play"},
        TRANSITION_CASE{"ProfilesEscape", {ENTER, ESCAPE}, SVL_MENU_MAIN, "Play"},
        // While a name is typed the keys go to the text: Enter is the typed character.
        TRANSITION_CASE{"NewProfileEnterTyped", {ENTER, DOWN, ENTER, TYPED_ENTER}, SVL_MENU_PROFILES, "Guest"},
        TRANSITION_CASE{"NewProfileKeysGoToTheText", {ENTER, DOWN, ENTER, DOWN, ENTER}, SVL_MENU_NEW_PROFILE,
                        "Okay"},
        TRANSITION_CASE{"NewProfileEscape", {ENTER, DOWN, ENTER, ESCAPE}, SVL_MENU_PROFILES, "Guest"}),
    CASE_NAME());

TEST_F(TitleScreen, ExitYesEndsTheMainLoop) {
  act({ESCAPE, ENTER});
  EXPECT_TRUE(kwf_quit);
  kwf_quit = false;
}

TEST_F(TitleScreen, ChoosingAProfileMakesItThePlayers) {
  act({ENTER, ENTER});
  EXPECT_EQ(instance->game.player[0].profile, &instance->profiles->profile[0]);
}

TEST_F(TitleScreen, ThirtyTwoProfilesLeaveNoRoomForANewOne) {
  for (int i = 1; i < SVL_MAX_PROFILES; i++) ASSERT_TRUE(svl_add_profile(instance->profiles, "Player"));
  act(ENTER);
  KWF_GUI *menu = current();
  ASSERT_EQ(menu->element_count, 1 + SVL_MAX_PROFILES + 1);
  EXPECT_STREQ(menu->element[SVL_MAX_PROFILES].text, "Player");
  EXPECT_STREQ(menu->element[SVL_MAX_PROFILES + 1].text, "Back") << "no \"New Profile\" before it";
}

struct NAME_CASE {
  const char *name;
  std::string typed;
  int profiles;         // afterwards
  const char *created;  // the new profile's name, or null
};

void PrintTo(const NAME_CASE &c, std::ostream *out) { *out << c.name; }

class NewProfileName : public TitleScreen, public ::testing::WithParamInterface<NAME_CASE> {};

TEST_P(NewProfileName, IsTakenAsTypedUnlessItIsBlank) {
  const NAME_CASE &c = GetParam();
  act({ENTER, DOWN, ENTER});
  for (char character : c.typed) act(type(static_cast<unsigned char>(character)));
  EXPECT_STREQ(current()->element[1].text, c.typed.c_str()) << "the name line shows what was typed";
  // Enter arrives as a typed character with its key held.
  act(TYPED_ENTER);
  EXPECT_EQ(instance->profiles->count, c.profiles);
  EXPECT_EQ(instance->title.current_menu, SVL_MENU_PROFILES);
  if (c.created) {
    EXPECT_STREQ(instance->profiles->profile[1].name, c.created);
  }
  EXPECT_FALSE(svl_entering_text);
}

INSTANTIATE_TEST_SUITE_P(Title, NewProfileName,
                         ::testing::Values(NAME_CASE{"OnlySpaces", "   ", 1, nullptr},
                                           NAME_CASE{"Empty", "", 1, nullptr},
                                           // The profile file keeps no spaces around a value.
                                           NAME_CASE{"SpacesAround", " Al ", 2, "Al"}),
                         CASE_NAME());

TEST_F(TitleScreen, SelectedLineIsWhiteOthersDimCaptionsWhite) {
  act(DOWN);
  KWF_GUI *menu = current();
  ASSERT_STREQ(selected_text().c_str(), "Options");
  auto rgba = [](ALLEGRO_COLOR c) { return std::vector<float>{c.r, c.g, c.b, c.a}; };
  EXPECT_EQ(rgba(menu->element[0].color), (std::vector<float>{1, 1, 1, 1})) << "caption";
  EXPECT_EQ(rgba(menu->element[2].color), (std::vector<float>{1, 1, 1, 1})) << "selected";
  EXPECT_EQ(rgba(menu->element[1].color), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f})) << "\"Play\"";
}

// "A/V Setup" chosen with Escape held in the same tick: the set-up's start freed the
// options menu inside its own callback, and the Escape that followed wrote into it.
TEST_F(TitleScreen, AVSetupChosenWithEscapeHeldStartsTheSetUpAfterTheMenusAreDone) {
  act({DOWN, ENTER, DOWN});
  ASSERT_EQ(selected_text(), "A/V Setup");
  kwf_key[ALLEGRO_KEY_ESCAPE] = true;
  act(ENTER);
  EXPECT_EQ(instance->state, SVL_STATE_AV_SETUP);
  EXPECT_NE(instance->game.song, nullptr);
  EXPECT_EQ(instance->title.menu[SVL_MENU_OPTIONS], nullptr) << "the title made way once its tick was over";
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]) << "Escape was used by the menu, not left for the set-up";
}

TEST_F(TitleScreen, AnEmptyLibraryHasNoPreviewAndNoAVSetup) {
  svl_title_exit(&instance->title);
  svl_destroy_song_list(instance->song_list);
  instance->song_list = svl_create_song_list(nullptr, 0, 0);
  ASSERT_NE(instance->song_list, nullptr);
  ASSERT_TRUE(svl_title_initialize(&instance->title, instance, instance->song_list));
  EXPECT_EQ(instance->title.preview_audio, nullptr);
  svl_select_menu(&instance->title, SVL_MENU_MAIN);
  act({DOWN, ENTER, DOWN, ENTER});
  EXPECT_EQ(instance->state, SVL_STATE_TITLE) << "no song to set the delay with";
  EXPECT_EQ(instance->title.current_menu, SVL_MENU_OPTIONS);
}

}  // namespace
