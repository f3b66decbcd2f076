// The song selection screens on a real display, driven tick by tick through the
// framework's input tables over libraries written into a private HOME: list navigation
// and scroll bounds, mouse, touch drag, coasting, tap and long press, the filter,
// sorting and collection paging, the track and difficulty menus with the no-fail and
// autoplay toggles, the game start and its failures, an empty or missing library, and
// the list drawn into the back buffer.
#include "game/state_song_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <gtest/gtest.h>

#include "game/controller.h"
#include "game/instance.h"
#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/settings.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/state_game.h"
#include "game/state_title.h"
#include "game/text_entry.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "midi/io_allegro.h"
#include "tests/support/kwf_session.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/picture_missing_install.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_instance.h"
#include "tests/support/test_services.h"

namespace fs = std::filesystem;

namespace {

// Session flags for the list-only tests: keyboard, mouse, touch and a kept aspect.
// `SongListGameStart` starts its session with `SVL_GAME_FLAGS` instead.
constexpr int LIST_FLAGS = KWF_WANT_KEYBOARD | KWF_WANT_MOUSE | KWF_KEEP_ASPECT | KWF_WANT_TOUCH;
constexpr int MANY_SONGS = 40;   // more than a screen of lines
constexpr int TOUCH_SLOT = 1;    // the first finger (slot 0 is the mouse)

// Default guitar keys.
constexpr int GREEN_FRET = ALLEGRO_KEY_F1;
constexpr int RED_FRET = ALLEGRO_KEY_F2;
constexpr int BLUE_FRET = ALLEGRO_KEY_F4;
constexpr int ORANGE_FRET = ALLEGRO_KEY_F5;
// The strum bindings are read through the guitar controller, like the frets. Tests press them with
// `press_fret` so the controller also sees them come up.
constexpr int STRUM_DOWN = ALLEGRO_KEY_LSHIFT;
constexpr int STRUM_UP = ALLEGRO_KEY_BACKSLASH;

// One MIDI track of a chart: its name and the notes of Easy, Medium, Hard and Expert.
struct CHART_TRACK {
  // An empty name is shown as "No Name" in the track menu.
  std::string name;
  // Note counts by difficulty, indexed 0 to 3. `chart_midi` writes exactly this many notes in each
  // difficulty's key range.
  int notes[SVL_SONG_DIFFICULTIES];
};

// Chart tracks 1, 3 and 4 are offered (more than five notes somewhere); 2 is not.
const std::vector<CHART_TRACK> FOUR_TRACKS = {
    {"Lead", {6, 0, 0, 6}}, {"Rhythm", {5, 5, 5, 5}}, {"Bass", {0, 0, 6, 0}}, {"", {0, 0, 0, 7}}};

// Builds a format-1 file at 480 ticks a quarter. Its first track holds only the tempo, 500000 µs a
// quarter, which is 120 a minute. One chart track follows for each CHART_TRACK. The k-th note of a
// difficulty uses key `range_start + k % 5`, cycling over five frets. It starts at tick 960 +
// 480k, one a beat from the third beat, and lasts 120 ticks. For example, seven Expert notes land
// on ticks 960 to 3840, and the sixth and seventh take the first two keys again.
std::string chart_midi(const std::vector<CHART_TRACK> &tracks) {
  std::vector<std::string> chunks = {midi_track(midi_tempo(0, 500000) + midi_end_of_track())};
  for (const CHART_TRACK &track : tracks) {
    std::vector<MIDI_FIXTURE_NOTE> notes;
    for (int difficulty = 0; difficulty < SVL_SONG_DIFFICULTIES; difficulty++)
      for (int k = 0; k < track.notes[difficulty]; k++)
        notes.push_back({svl_song_difficulty_range_start[difficulty] + k % 5, static_cast<uint32_t>(960 + 480 * k), 120});
    chunks.push_back(midi_track(midi_chart_track(notes, track.name)));
  }
  return midi_file(1, 480, chunks);
}

// The smallest song.ini the list reads: a [song] section whose "name" key holds the title.
std::string song_ini(const std::string &artist, const std::string &title) {
  return "[song]\nartist = " + artist + "\nname = " + title + "\n";
}

// "Artist 00".."Artist 39": sorted by artist, entry i is song i.
std::string numbered(const char *word, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d", word, i);
  return text;
}

// Table cases are named, in test names and in failure messages.
template <typename CASE>
std::string case_name(const ::testing::TestParamInfo<CASE> &info) {
  return info.param.name;
}

// The song selection screens keep their state in module globals, and those outlive an instance.
// This puts each one back to the values the tests take for granted: no text entry, the artist
// sort, collection -1, an empty filter, scroll and touch at rest, the mouse to be taken afresh, no
// message and no menu. It runs in both SetUp and TearDown.
void reset_song_list_module() {
  svl_end_text_entry();
  svl_song_list_sort_query = false;
  svl_song_list_sort_type = SVL_SONG_LIST_SORT_ARTIST;
  svl_song_list_collection = -1;
  svl_song_list_sort_filter[0] = '\0';
  svl_song_list_scroll_pos = 0.0;
  svl_song_list_scroll_velocity = 0.0;
  svl_song_list_touch_id = -1;
  svl_song_list_touch_frames = 0;
  svl_song_list_scrolled = false;
  svl_song_list_tap_frames = 0;
  svl_song_list_mouse_init = true;
  svl_song_list_message_ticks = 0;
  kwf_destroy_gui(svl_song_list_menu);
  svl_song_list_menu = nullptr;
  // Clears the GUI's click and pointer too, so a click left over from an earlier test is not seen
  // by the next menu.
  kwf_gui_left_clicked = false;
  kwf_gui_mouse_x = kwf_gui_mouse_y = 0.0f;
}

// The whitest pixel of a rectangle of the back buffer: the largest of the least of its
// red, green and blue (white text gives 255, the grey lines 191).
int whitest(int x0, int y0, int x1, int y1) {
  ALLEGRO_BITMAP *back = al_get_backbuffer(kwf_display);
  x1 = std::min(x1, al_get_bitmap_width(back));
  y1 = std::min(y1, al_get_bitmap_height(back));
  al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
  int best = 0;
  for (int y = std::max(y0, 0); y < y1; y++)
    for (int x = std::max(x0, 0); x < x1; x++) {
      unsigned char r, g, b;
      al_unmap_rgb(al_get_pixel(back, x, y), &r, &g, &b);
      best = std::max(best, static_cast<int>(std::min({r, g, b})));
    }
  al_unlock_bitmap(back);
  return best;
}

// Whether the back buffer's pixel shows the colour, within the rounding to 8 bits.
::testing::AssertionResult shows_colour(int x, int y, const float (&rgb)[3]) {
  float got[3];
  al_unmap_rgb_f(al_get_pixel(al_get_backbuffer(kwf_display), x, y), &got[0], &got[1], &got[2]);
  for (int i = 0; i < 3; i++)
    if (std::abs(got[i] - rgb[i]) > 1.0f / 255.0f)
      return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") at " << x << ", "
                                           << y;
  return ::testing::AssertionSuccess();
}

class SongListScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    start_session(LIST_FLAGS);
  }

  // Kept apart from SetUp so `SongListGameStart` can start the same fixture with other flags.
  // Player 0 gets the first profile. `h` and the library folder are fixed here for every helper
  // below, and the module is reset last.
  void start_session(int flags) {
    session = std::make_unique<KWF_SESSION>("", flags);
    ASSERT_TRUE(session->started);
    mfk_io_set_allegro_driver();
    instance = create_test_instance();
    ASSERT_NE(instance, nullptr);
    instance->game.player[0].profile = &instance->profiles->profile[0];
    // Track 1 and difficulty 3 choose which stored score the list shows.
    // `BestScoreLineShowsOnlyWithAStoredScore` writes the key "high_score_1_3" to match.
    instance->list_score_track = 1;
    instance->list_score_difficulty = 3;
    instance->game.av_delay = 15;
    h = al_get_font_line_height(instance->large_font);
    library = session->home.path + "/library";
    fs::create_directories(library);
    reset_song_list_module();
  }

  // Returns at once if SetUp stopped before the instance existed. The module's menu and text entry
  // are cleared before the instance is destroyed.
  void TearDown() override {
    if (!instance) return;
    reset_song_list_module();
    destroy_test_instance(instance);
    session.reset();
  }

  // --- Libraries ---

  void add_song(const std::string &folder, const std::string &artist, const std::string &title) {
    // A song.ini alone, with no chart: the song can be listed and sorted, but not played.
    ASSERT_TRUE(write_test_file(library + "/" + folder + "/song.ini", song_ini(artist, title)));
  }
  void add_playable_song(const std::string &folder, const std::string &artist, const std::string &title,
                         const std::vector<CHART_TRACK> &tracks = FOUR_TRACKS) {
    // Writes song.ini and a notes.mid built by `chart_midi`, so Enter can load the song and offer
    // its tracks.
    ASSERT_TRUE(write_song_folder(library + "/" + folder, chart_midi(tracks), song_ini(artist, title)));
  }
  // A library of one song, "Band - Tune", whose chart offers tracks 1, 3 and 4, on screen.
  void list_one_playable_song() {
    add_playable_song("a", "Band", "Tune");
    build_list();
    enter_song_list();
  }
  void add_numbered_songs(int count) {
    // Folder "song NN", artist "Artist NN", title "Title NN". Once sorted by artist, entry i is
    // song i.
    for (int i = 0; i < count; i++) add_song(numbered("song", i), numbered("Artist", i), numbered("Title", i));
  }
  void add_collection(const std::string &folder, const std::string &name) {
    // A folder holding collection.ini. Songs in its subfolders belong to it, as "box/one" in "Box
    // Set" does.
    ASSERT_TRUE(write_test_file(library + "/" + folder + "/collection.ini", "[collection]\nname = " + name + "\n"));
  }

  // Builds the list the way the game does: count, create, add, collect, sort by artist.
  void build_list() {
    // The library is counted first so the list is created with room for every song and collection.
    // Its cache sits in the private home.
    int songs = svl_song_list_count_files(library.c_str(), 0);
    int collections = svl_song_list_count_collections(library.c_str(), 0);
    std::string cache = session->home.path + "/song_list.cache";
    instance->song_list = svl_create_song_list(cache.c_str(), songs, collections);
    ASSERT_NE(instance->song_list, nullptr);
    ALLEGRO_PATH *folder = al_create_path_for_directory(library.c_str());
    svl_song_list_add_files(instance->song_list, folder, 0);
    al_destroy_path(folder);
    svl_song_list_collect_files(instance->song_list);
    svl_song_list_sort(instance->song_list, 0, nullptr);
  }

  // The song list entered from the title as the game does it: asked for during the
  // title's tick and entered when that tick ends.
  void come_from_title() {
    svl_request_state(instance, SVL_STATE_SONG_SELECT);
    svl_state_logic(instance);
  }
  void enter_song_list() {
    come_from_title();
    // This first tick only records the pointer and wheel as a baseline. Later mouse changes are
    // measured from it.
    tick();  // the mouse baseline
  }

  // --- Input, one tick at a time ---

  // A tick of the state machine while a song selection screen is shown: the screen's
  // logic, then the change of screen it asked for.
  void tick() {
    // Ticks run only from SONG_SELECT through DIFFICULTY_SELECT, which relies on those states
    // being numbered in a row. Once the screen has gone to the title or the game, further ticks do
    // nothing, so a test may keep ticking after leaving.
    if (instance->state >= SVL_STATE_SONG_SELECT && instance->state <= SVL_STATE_DIFFICULTY_SELECT)
      svl_state_logic(instance);
  }
  void ticks(int count) {
    for (int i = 0; i < count; i++) tick();
  }
  // A key goes down for a tick (the screen may eat it, as a consumed press).
  void hold(int key) {
    // The key stays down after the tick. A screen that uses the press clears it in `kwf_key`, and
    // tests check that.
    kwf_key[key] = true;
    tick();
  }
  // A key (or the guitar binding on it) goes down for one tick and comes up again.
  void press(int key) {
    hold(key);
    kwf_key[key] = false;
  }
  // A guitar binding: the guitar also sees the key come up, so the next press counts.
  void press_fret(int key) {
    // The extra tick with the key up lets the guitar see the release. Without it, a second press
    // of the same fret would look like one long hold and not toggle again.
    press(key);
    tick();
  }
  void type(const std::string &text) {
    for (char c : text) {
      // One character a tick through the key queue. The cast keeps bytes above 127 from turning
      // into negative codes.
      kwf_add_key(static_cast<unsigned char>(c));
      tick();
    }
  }
  void touch_down(float y) {
    // x is fixed at 100, over the list lines. Calling it again with a new y moves a finger that is
    // already down.
    kwf_touch[TOUCH_SLOT].active = true;
    kwf_touch[TOUCH_SLOT].x = 100.0f;
    kwf_touch[TOUCH_SLOT].y = y;
  }
  void touch_up() {
    // Sets `released` as well as clearing `active`. The tap test checks that the screen clears it
    // once it has used the release.
    kwf_touch[TOUCH_SLOT].active = false;
    kwf_touch[TOUCH_SLOT].released = true;
  }

  // --- What the screens show ---

  const SVL_SONG_LIST_ENTRY *entry(int i) const { return instance->song_list->entry[i]; }
  int visible() const { return svl_song_list_visible; }
  // Where the list scrolls to put `selected` in the middle, within its bounds.
  double centred_scroll(int selected) const {
    // `last` is the scroll that shows the final screenful. The target puts `selected` in the
    // middle line. With, say, 20 lines visible and 40 entries, entry 0 gives (1 − 10)h, clamped to
    // 0, and entry 39 gives 30h, clamped to `last` = 20h.
    double last = static_cast<double>(instance->song_list->visible_entries - visible()) * h;
    // `max(last, 0)` turns a list shorter than the screen into the bounds [0, 0], so it never
    // scrolls.
    return std::clamp(static_cast<double>(selected + 1 - visible() / 2) * h, 0.0, std::max(last, 0.0));
  }
  std::vector<std::string> menu_texts() const {
    std::vector<std::string> texts;
    // Gives an empty vector when no menu exists, so a check against the menu's lines fails instead
    // of reading a null menu.
    for (int i = 0; svl_song_list_menu && i < svl_song_list_menu->element_count; i++)
      texts.push_back(svl_song_list_menu->element[i].text);
    return texts;
  }

  void render(KWF_PROC proc) {
    kwf_user_data = instance;
    kwf_render_proc = proc;
    kwf_render(false);
  }
  void render_list() {
    // A lambda without captures converts to the `KWF_PROC` function pointer. The instance reaches
    // it through `kwf_user_data`.
    render([](void *data) { svl_state_song_list_song_select_render(static_cast<SVL_INSTANCE *>(data)); });
  }
  void render_menu() {
    render([](void *data) { svl_state_song_list_track_select_render(static_cast<SVL_INSTANCE *>(data)); });
  }

  std::unique_ptr<KWF_SESSION> session;
  SVL_INSTANCE *instance = nullptr;
  int h = 0;  // line height of the large font
  std::string library;
};

// --- Keys and guitar on the list ---

constexpr int LAST_ENTRY = -1;

// The expected selection is `to`, with LAST_ENTRY read as the final index, plus `screens` times
// the visible line count.
struct NAVIGATION_CASE {
  const char *name;
  int from;
  int key;
  int to;       // an entry, or LAST_ENTRY
  int screens;  // plus this many screens of lines
};
// Lets gtest print the case by its name instead of its bytes.
void PrintTo(const NAVIGATION_CASE &c, std::ostream *out) { *out << c.name; }

class SongListNavigation : public SongListScreen, public ::testing::WithParamInterface<NAVIGATION_CASE> {};

// The selection is set directly and the key held for one tick. The scroll is then checked against
// the same centring rule for every key.
TEST_P(SongListNavigation, MovesTheSelectionAndCentresIt) {
  const NAVIGATION_CASE &c = GetParam();
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  instance->selected_song = c.from;
  hold(c.key);
  // Strum keys go through the guitar, which does not clear `kwf_key`. Only keyboard keys are
  // checked for being used up.
  bool guitar_key = c.key == STRUM_UP || c.key == STRUM_DOWN;
  if (!guitar_key) {
    EXPECT_FALSE(kwf_key[c.key]) << "the press is used up, so holding it does not repeat";
  }
  kwf_key[c.key] = false;
  // For example, PageDown from 0 expects `visible()`, and PageUp from 30 expects `30 - visible()`.
  int expected = (c.to == LAST_ENTRY ? MANY_SONGS - 1 : c.to) + c.screens * visible();
  EXPECT_EQ(instance->selected_song, expected);
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, centred_scroll(expected));
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
}

// Page keys wrap instead of stopping at an end. PageUp from entry 3 lands on the last entry, and
// PageDown from 37 lands on 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, SongListNavigation,
    ::testing::Values(NAVIGATION_CASE{"UpOnTheFirstEntryWrapsToTheLast", 0, ALLEGRO_KEY_UP, LAST_ENTRY, 0},
                      NAVIGATION_CASE{"DownOnTheLastEntryWrapsToTheFirst", MANY_SONGS - 1, ALLEGRO_KEY_DOWN, 0, 0},
                      NAVIGATION_CASE{"PageUpFromEntryThreeGoesToTheLastNotTheFirst", 3, ALLEGRO_KEY_PGUP, LAST_ENTRY, 0},
                      NAVIGATION_CASE{"PageUpMovesAScreenUp", 30, ALLEGRO_KEY_PGUP, 30, -1},
                      NAVIGATION_CASE{"PageDownMovesAScreenDown", 0, ALLEGRO_KEY_PGDN, 0, 1},
                      NAVIGATION_CASE{"PageDownPastTheEndGoesToTheFirst", MANY_SONGS - 3, ALLEGRO_KEY_PGDN, 0, 0},
                      NAVIGATION_CASE{"StrumUpMovesUp", 5, STRUM_UP, 4, 0},
                      NAVIGATION_CASE{"StrumDownMovesDown", 5, STRUM_DOWN, 6, 0}),
    case_name<NAVIGATION_CASE>);

// With three songs both scroll bounds are 0. No key and no wheel turn may move the list.
TEST_F(SongListScreen, AListShorterThanTheScreenNeverScrolls) {
  add_numbered_songs(3);
  build_list();
  enter_song_list();
  for (int key : {ALLEGRO_KEY_DOWN, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_UP, ALLEGRO_KEY_PGDN}) {
    press(key);
    EXPECT_EQ(svl_song_list_scroll_pos, 0.0);
  }
  kwf_mouse_z -= 5;  // the wheel turned toward the end
  tick();
  EXPECT_EQ(svl_song_list_scroll_pos, 0.0);
}

// Down from 0 selects entry 1, whose centring target is negative, so the scroll stays 0. Two Ups
// go to 0 and then wrap to 39, which scrolls to the last screenful. The wheel clamps at both ends.
TEST_F(SongListScreen, ScrollStaysBetweenTheTopAndTheLastScreenful) {
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  press(ALLEGRO_KEY_DOWN);  // the middle of the screen lies above the first line
  EXPECT_EQ(svl_song_list_scroll_pos, 0.0);
  press(ALLEGRO_KEY_UP);
  press(ALLEGRO_KEY_UP);  // to the last entry
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, static_cast<double>(MANY_SONGS - visible()) * h);
  kwf_mouse_z -= 3;  // further toward the end
  tick();
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, static_cast<double>(MANY_SONGS - visible()) * h);
  kwf_mouse_z += 100;  // far past the top
  tick();
  EXPECT_EQ(svl_song_list_scroll_pos, 0.0);
}

// `press_fret` is what makes the second press a new one, and so a second toggle.
TEST_F(SongListScreen, OrangeFretTogglesNoFail) {
  add_numbered_songs(3);
  build_list();
  enter_song_list();
  press_fret(ORANGE_FRET);
  EXPECT_EQ(instance->game.no_fail, 1);
  press_fret(ORANGE_FRET);
  EXPECT_EQ(instance->game.no_fail, 0);
}

// --- Mouse ---

TEST_F(SongListScreen, WheelScrollsByLinesAndSelectsTheSongUnderThePointer) {
  add_numbered_songs(MANY_SONGS);
  build_list();
  // Set before entering, so the baseline tick takes the pointer's place without selecting under
  // it.
  kwf_mouse_y = 3.5f * h;  // over the third line
  enter_song_list();
  EXPECT_EQ(instance->selected_song, 0) << "the first tick only takes the baseline";
  kwf_mouse_z -= 2;
  tick();
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, 2.0 * h);
  EXPECT_EQ(instance->selected_song, 4);
  kwf_mouse_y = 5.5f * h;  // two lines lower
  tick();
  EXPECT_EQ(instance->selected_song, 6);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
}

TEST_F(SongListScreen, ClickStartsTheSongUnderThePointerAndDoesNotAlsoPickATrack) {
  add_playable_song("a", "Artist A", "First");
  add_playable_song("b", "Artist B", "Second");
  build_list();
  enter_song_list();
  kwf_mouse_x = 100.0f;
  kwf_mouse_y = 2.5f * h;  // the second song, where the menu puts its first track
  tick();
  ASSERT_EQ(instance->selected_song, 1);
  kwf_mouse_button[0] = true;
  tick();
  ASSERT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  EXPECT_EQ(menu_texts()[0], "Artist B - Second");
  ticks(3);  // the button is still held over "Lead"
  EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  EXPECT_EQ(svl_song_list_menu->selected, 1) << "the pointer highlights the line it is on";
}

// --- Touch ---

struct FLICK_CASE {
  const char *name;
  float step;  // finger movement a tick; the list moves the other way
};
void PrintTo(const FLICK_CASE &c, std::ostream *out) { *out << c.name; }

class SongListFlick : public SongListScreen, public ::testing::WithParamInterface<FLICK_CASE> {};

// First a move of 2 units, which is still a press and leaves the scroll alone. Then four ticks of
// `step`: the scroll moves opposite to the finger by the same amount. After release, each tick
// adds the velocity and then takes 0.25 from its size. The test's own model must agree with the
// screen on every tick.
TEST_P(SongListFlick, ListFollowsTheFingerThenCoastsToExactlyZero) {
  const float step = GetParam().step;
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  // Ten lines from the top, so the whole travel never meets a bound in either direction. That
  // travel is 12.5 units of drag plus 21.125 of coasting (3.125 down to 0.125).
  const double start = 10.0 * h;
  svl_song_list_scroll_pos = start;
  touch_down(270.0f);
  tick();
  touch_down(270.0f + 2.0f);  // not more than 2 units: still a press, not a drag
  tick();
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, start);
  EXPECT_FALSE(svl_song_list_scrolled);
  float y = 270.0f;
  for (int i = 1; i <= 4; i++) {
    y = 270.0f + i * step;
    touch_down(y);
    tick();
    EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, start + (270.0 - y)) << "tick " << i << " of the drag";
  }
  EXPECT_TRUE(svl_song_list_scrolled);
  // The velocity at release is the last tick's scroll change, which is −step.
  double velocity = -step;
  double expected = svl_song_list_scroll_pos;
  touch_up();
  int coasting = 0;
  // The cap of 100 keeps a model that never reaches zero from looping forever.
  while (velocity != 0.0 && coasting < 100) {
    tick();
    expected += velocity;
    velocity = velocity > 0.0 ? std::max(0.0, velocity - 0.25) : std::min(0.0, velocity + 0.25);
    coasting++;
    EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, expected) << "coasting tick " << coasting;
    EXPECT_EQ(svl_song_list_scroll_velocity, velocity);
  }
  EXPECT_EQ(coasting, 13) << "3.125 falls by 0.25 a tick and stops where it would change sign";
  ticks(10);
  EXPECT_EQ(svl_song_list_scroll_velocity, 0.0);
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, expected);
  EXPECT_EQ(svl_song_list_tap_frames, 0) << "a drag is no tap";
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
}

INSTANTIATE_TEST_SUITE_P(Directions, SongListFlick,
                         ::testing::Values(FLICK_CASE{"FingerMovesUp", -3.125f}, FLICK_CASE{"FingerMovesDown", 3.125f}),
                         case_name<FLICK_CASE>);

// One tick coasts at 6. Then a finger held still for four ticks must freeze the list and zero its
// velocity.
TEST_F(SongListScreen, FingerPutOnACoastingListStopsIt) {
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  svl_song_list_scroll_pos = 10.0 * h;
  svl_song_list_scroll_velocity = 6.0;
  tick();
  double before = svl_song_list_scroll_pos;
  touch_down(200.0f);
  ticks(4);
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, before);
  EXPECT_EQ(svl_song_list_scroll_velocity, 0.0);
}

// The down tick and the up tick make a tap. The line is selected on the release's tick, and the
// count starts at 1. The track menu opens on the 15th tick after the tap, and the count returns to
// 0.
TEST_F(SongListScreen, TapHighlightsAtOnceAndStartsFifteenTicksLater) {
  for (int i = 0; i < 5; i++) add_playable_song(numbered("song", i), numbered("Artist", i), numbered("Title", i));
  build_list();
  enter_song_list();
  touch_down(3.5f * h);  // the third line
  tick();
  touch_up();
  tick();
  EXPECT_EQ(instance->selected_song, 2) << "highlighted on the tap's tick";
  EXPECT_EQ(svl_song_list_tap_frames, 1);
  for (int i = 1; i < 15; i++) {
    tick();
    ASSERT_EQ(instance->state, SVL_STATE_SONG_SELECT) << i << " ticks after the tap";
  }
  tick();
  EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT) << "15 ticks after the tap";
  EXPECT_EQ(menu_texts()[0], "Artist 02 - Title 02");
  EXPECT_EQ(svl_song_list_tap_frames, 0);
  EXPECT_FALSE(kwf_touch[TOUCH_SLOT].released) << "the tap's release is not seen again by the menu";
  tick();
  EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
}

TEST_F(SongListScreen, LongPressHighlightsAfterSixTicksWithoutStarting) {
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  touch_down(4.5f * h);  // the fourth line
  ticks(5);
  EXPECT_EQ(instance->selected_song, 0) << "five ticks still";
  tick();
  EXPECT_EQ(instance->selected_song, 3) << "the sixth tick";
  EXPECT_TRUE(svl_song_list_selected);
  ticks(60);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(svl_song_list_tap_frames, 0);
}

// --- Filter and sorting ---

TEST_F(SongListScreen, TypingAbcOpensTheFilterWithBcAndEachKeyFiltersAgain) {
  for (const char *artist : {"Abc", "Bad Company", "Bcd", "bcx", "Bc Zero", "Cab"}) add_song(artist, artist, "Song");
  build_list();
  enter_song_list();
  instance->selected_song = 4;
  type("a");
  EXPECT_TRUE(svl_song_list_sort_query);
  EXPECT_STREQ(svl_song_list_sort_filter, "") << "the first key only opens the filter";
  EXPECT_EQ(instance->selected_song, 4);
  type("b");
  EXPECT_STREQ(svl_song_list_sort_filter, "b");
  EXPECT_EQ(instance->song_list->visible_entries, 4);
  instance->selected_song = 2;
  type("c");
  EXPECT_STREQ(svl_song_list_sort_filter, "bc");
  EXPECT_EQ(instance->song_list->visible_entries, 3);
  EXPECT_EQ(instance->selected_song, 0);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(svl_song_list_strmatch("bc", entry(i)->artist)) << entry(i)->artist;
  kwf_add_key(8);  // Backspace
  tick();
  EXPECT_STREQ(svl_song_list_sort_filter, "b");
  EXPECT_EQ(instance->song_list->visible_entries, 4);
}

// "x" only opens the filter, so all 40 keys are é. The filter keeps 15 of them, 30 bytes, and
// drops the rest.
TEST_F(SongListScreen, FilterTextStaysInsideItsBuffer) {
  add_numbered_songs(2);
  build_list();
  enter_song_list();
  type("x");
  for (int i = 0; i < 40; i++) {
    kwf_add_key(0x00E9);  // two bytes in UTF-8
    tick();
  }
  EXPECT_EQ(std::string(svl_song_list_sort_filter).size(), 30u) << "15 characters of 2 bytes and the terminator fit";
}

// Tab goes from artist to title (Alpha first), then to collection (the loose Omega first), then
// back to artist (Abe's Omega first). Both songs stay listed throughout. Tab is sent only after
// the filter entry is open.
TEST_F(SongListScreen, TabCyclesArtistTitleCollectionArtist) {
  add_collection("box", "Box Set");
  add_song("box/one", "Zed", "Alpha");
  add_song("loose", "Abe", "Omega");
  build_list();
  enter_song_list();
  type("x");
  const struct {
    int sort_type;
    const char *first_title;
  } steps[] = {{SVL_SONG_LIST_SORT_TITLE, "Alpha"}, {SVL_SONG_LIST_SORT_COLLECTION, "Omega"},
               {SVL_SONG_LIST_SORT_ARTIST, "Omega"}};
  for (const auto &step : steps) {
    kwf_add_key(9);
    tick();
    EXPECT_EQ(svl_song_list_sort_type, step.sort_type);
    EXPECT_STREQ(entry(0)->title, step.first_title) << "sort type " << step.sort_type;
  }
  EXPECT_EQ(instance->song_list->visible_entries, 2);
}

// Left outside the collection sort changes nothing. Two Tabs reach the collection sort. Right
// steps through −1, 0, 1 and back to −1, and Left goes the other way. At −1 only the loose song is
// listed.
TEST_F(SongListScreen, LeftAndRightPageThroughTheCollectionsViaMinusOne) {
  add_collection("alpha", "Alpha");
  add_song("alpha/1", "A1", "a");
  add_song("alpha/2", "A2", "a");
  add_collection("beta", "Beta");
  for (int i = 0; i < 3; i++) add_song("beta/" + std::to_string(i), "B", "b");
  add_song("loose", "Loose", "l");
  build_list();
  enter_song_list();
  press(ALLEGRO_KEY_LEFT);
  EXPECT_EQ(svl_song_list_collection, -1) << "only the collection mode pages";
  type("x");
  kwf_add_key(9);
  tick();
  kwf_add_key(9);
  tick();
  ASSERT_EQ(svl_song_list_sort_type, SVL_SONG_LIST_SORT_COLLECTION);
  ASSERT_TRUE(svl_song_list_sort_query);
  // Songs in each collection, by index (the order the folders were found).
  const SVL_SONG_LIST *list = instance->song_list;
  // Collections are told apart by name because their indices follow the order the folders were
  // found, which the test cannot fix.
  auto songs_in = [&](int collection) {
    if (collection < 0) return 1;
    return std::string(list->collection[collection]->name) == "Alpha" ? 2 : 3;
  };
  const struct {
    int key;
    int collection;
  } steps[] = {{ALLEGRO_KEY_RIGHT, 0}, {ALLEGRO_KEY_RIGHT, 1}, {ALLEGRO_KEY_RIGHT, -1},
               {ALLEGRO_KEY_LEFT, 1},  {ALLEGRO_KEY_LEFT, 0},  {ALLEGRO_KEY_LEFT, -1}};
  // The selection is set to 1 before each page, so its reset to 0 shows. Each page also ends the
  // filter entry.
  for (const auto &step : steps) {
    instance->selected_song = 1;
    press(step.key);
    EXPECT_EQ(svl_song_list_collection, step.collection);
    EXPECT_EQ(list->visible_entries, songs_in(step.collection)) << "collection " << step.collection;
    EXPECT_EQ(instance->selected_song, 0);
    EXPECT_FALSE(svl_song_list_sort_query) << "paging ends the filter entry";
  }
}

// --- Starting a song: the track and difficulty menus ---

TEST_F(SongListScreen, EnterOpensTheTrackMenuOfTheOfferedTracks) {
  list_one_playable_song();
  type("x");
  hold(ALLEGRO_KEY_ENTER);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ENTER]) << "used up: the menu does not take it too";
  ASSERT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  ASSERT_NE(instance->game.song, nullptr);
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"Band - Tune", "Lead", "Bass", "No Name"}));
  EXPECT_EQ(svl_tracks, 3);
  EXPECT_EQ(std::vector<int>(svl_track, svl_track + svl_tracks), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(svl_song_list_menu->selected, 1) << "the first track";
  EXPECT_EQ(svl_song_list_menu->element[2].oy, 3 * h);
  EXPECT_FALSE(svl_song_list_sort_query) << "the filter entry ends";
}

// Bass offers only Hard, its one difficulty with more than five notes. `player.track` holds the
// menu position 1, not chart track 3. Escape returns with the chart kept. Lead offers Easy and
// Expert. The red fret backs up one level a press: first to the track menu, then to the list,
// which frees the chart and the menu.
TEST_F(SongListScreen, TrackThenDifficultyMenusAndTheWayBack) {
  list_one_playable_song();
  press_fret(GREEN_FRET);
  ASSERT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  press_fret(STRUM_DOWN);
  press(ALLEGRO_KEY_ENTER);  // "Bass"
  ASSERT_EQ(instance->state, SVL_STATE_DIFFICULTY_SELECT);
  EXPECT_EQ(instance->game.player[0].track, 1) << "a position among the offered tracks";
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"Band - Tune", "Bass", "Hard"}));
  EXPECT_EQ(svl_song_list_menu->selected, 2);

  press(ALLEGRO_KEY_ESCAPE);
  ASSERT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  EXPECT_NE(instance->game.song, nullptr) << "the chart stays for another track";
  EXPECT_EQ(svl_song_list_menu->selected, 1) << "the first track again";
  press(ALLEGRO_KEY_ENTER);  // "Lead"
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"Band - Tune", "Lead", "Easy", "Expert"}));

  press_fret(RED_FRET);
  EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  press(RED_FRET);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(instance->game.song, nullptr) << "the chart is freed";
  EXPECT_EQ(svl_song_list_menu, nullptr);
  EXPECT_TRUE(svl_song_list_mouse_init) << "the pointer is taken afresh on the list";
}

// No track and difficulty has more than five notes, so the menu holds only the heading and a
// notice. No key selects a line or starts anything. Escape still returns to the list.
TEST_F(SongListScreen, ChartWithoutAPlayablePartSaysSoAndEscapeGoesBack) {
  add_playable_song("a", "Band", "Sparse", {{"Lead", {5, 5, 5, 5}}, {"Bass", {1, 0, 0, 3}}});
  build_list();
  enter_song_list();
  press(ALLEGRO_KEY_ENTER);
  ASSERT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"Band - Sparse", "This song has no playable part."}));
  for (int key : std::initializer_list<int>{ALLEGRO_KEY_DOWN, ALLEGRO_KEY_UP, ALLEGRO_KEY_ENTER, GREEN_FRET}) {
    press(key);
    EXPECT_EQ(svl_song_list_menu->selected, -1);
    EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT);
  }
  press(ALLEGRO_KEY_ESCAPE);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(instance->game.song, nullptr);
}

// `spoil` runs after the list was built, so the entry still points at the spoiled folder. `reason`
// is the detail line expected.
struct BROKEN_SONG_CASE {
  const char *name;
  void (*spoil)(const std::string &folder);
  const char *reason;
};
void PrintTo(const BROKEN_SONG_CASE &c, std::ostream *out) { *out << c.name; }

class SongListBrokenSong : public SongListScreen, public ::testing::WithParamInterface<BROKEN_SONG_CASE> {};

// Enter on the spoiled song stays on the list. It shows the message and its detail for
// `SVL_SONG_LIST_MESSAGE_TICKS` ticks, and then the message goes. The key is used up, so the load
// is not tried again on each tick.
TEST_P(SongListBrokenSong, IsNotUsedAndTheListSaysWhy) {
  list_one_playable_song();
  GetParam().spoil(library + "/a");
  hold(ALLEGRO_KEY_ENTER);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(instance->game.song, nullptr);
  EXPECT_EQ(svl_song_list_menu, nullptr);
  EXPECT_STREQ(svl_song_list_message, "Cannot load this song");
  EXPECT_STREQ(svl_song_list_message_detail, GetParam().reason);
  EXPECT_EQ(svl_song_list_message_ticks, SVL_SONG_LIST_MESSAGE_TICKS);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ENTER]) << "no retry on every tick";
  ticks(SVL_SONG_LIST_MESSAGE_TICKS);
  EXPECT_EQ(svl_song_list_message_ticks, 0) << "the message goes after three seconds";
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, SongListBrokenSong,
    ::testing::Values(
        BROKEN_SONG_CASE{"FolderDeletedAfterTheScan", [](const std::string &folder) { fs::remove_all(folder); },
                         "Its folder or its song.ini is gone."},
        BROKEN_SONG_CASE{"NotesMissing", [](const std::string &folder) { fs::remove(folder + "/notes.mid"); },
                         "It has no notes.mid."},
        BROKEN_SONG_CASE{"NotesNotMidi",
                         [](const std::string &folder) { write_test_file(folder + "/notes.mid", "not a MIDI file"); },
                         "Its notes.mid or song.ini cannot be read."}),
    case_name<BROKEN_SONG_CASE>);

struct TOGGLE_CASE {
  const char *name;
  int key;
  bool no_fail;
  bool autoplay;
};
void PrintTo(const TOGGLE_CASE &c, std::ostream *out) { *out << c.name; }

class SongListMenuToggles : public SongListScreen, public ::testing::WithParamInterface<TOGGLE_CASE> {};

// On each menu the key is held one tick, released, and ticked once more, which also lets the
// guitar see a fret come up. The flags must then show the one toggle. A second `press_fret` of the
// same key turns it off again. Enter on the track menu opens Lead's difficulty menu for the second
// round.
TEST_P(SongListMenuToggles, TogglesOnTheTrackAndDifficultyMenus) {
  const TOGGLE_CASE &c = GetParam();
  list_one_playable_song();
  press(ALLEGRO_KEY_ENTER);
  for (int state : {SVL_STATE_TRACK_SELECT, SVL_STATE_DIFFICULTY_SELECT}) {
    ASSERT_EQ(instance->state, state);
    hold(c.key);
    if (c.key == ALLEGRO_KEY_A) {
      EXPECT_FALSE(kwf_key[c.key]) << "used up: holding A does not flip it back";
    }
    kwf_key[c.key] = false;
    tick();
    EXPECT_EQ(instance->game.no_fail, c.no_fail ? 1 : 0) << "state " << state;
    EXPECT_EQ(instance->game.autoplay, c.autoplay ? 1 : 0) << "state " << state;
    press_fret(c.key);
    EXPECT_EQ(instance->game.no_fail, 0);
    EXPECT_EQ(instance->game.autoplay, 0);
    if (state == SVL_STATE_TRACK_SELECT) press(ALLEGRO_KEY_ENTER);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SongListMenuToggles,
                         ::testing::Values(TOGGLE_CASE{"OrangeFretNoFail", ORANGE_FRET, true, false},
                                           TOGGLE_CASE{"BlueFretAutoplay", BLUE_FRET, false, true},
                                           TOGGLE_CASE{"KeyAAutoplay", ALLEGRO_KEY_A, false, true}),
                         case_name<TOGGLE_CASE>);

// --- Leaving for the title, and coming back ---

TEST_F(SongListScreen, EscapeGoesToTheProfilesMenuAndTheListIsAsItWasOnReturn) {
  add_numbered_songs(MANY_SONGS);
  build_list();
  enter_song_list();
  type("xA");
  press(ALLEGRO_KEY_PGDN);
  ASSERT_GT(svl_song_list_scroll_pos, 0.0);
  hold(ALLEGRO_KEY_ESCAPE);
  ASSERT_EQ(instance->state, SVL_STATE_TITLE);
  EXPECT_NE(instance->title.menu[SVL_MENU_PROFILES], nullptr) << "rebuilt";
  EXPECT_FALSE(svl_song_list_sort_query);
  EXPECT_FALSE(svl_entering_text);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]);
  double scroll = svl_song_list_scroll_pos;

  come_from_title();
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_TRUE(svl_song_list_mouse_init);
  kwf_mouse_y = 400.0f;  // moved while away: taken as the new baseline only
  kwf_mouse_z = 7;
  tick();
  EXPECT_STREQ(svl_song_list_sort_filter, "A");
  EXPECT_EQ(instance->selected_song, visible());
  EXPECT_DOUBLE_EQ(svl_song_list_scroll_pos, scroll);
}

// The red fret on the list itself leaves for the title, just as Escape does.
TEST_F(SongListScreen, GuitarRedFretAlsoGoesBack) {
  add_numbered_songs(2);
  build_list();
  enter_song_list();
  press_fret(RED_FRET);
  EXPECT_EQ(instance->state, SVL_STATE_TITLE);
}

// --- No songs ---

struct EMPTY_LIBRARY_CASE {
  const char *name;
  bool make_list;  // an empty list; else none at all
};
void PrintTo(const EMPTY_LIBRARY_CASE &c, std::ostream *out) { *out << c.name; }

class SongListWithoutSongs : public SongListScreen, public ::testing::WithParamInterface<EMPTY_LIBRARY_CASE> {};

// The same inputs run whether the list is empty or absent. No key, wheel, click or touch may leave
// the list screen, move the selection or load a chart. The drawn screen then shows two white
// lines: that no songs were found, and where to choose a library. Escape still reaches the title.
TEST_P(SongListWithoutSongs, EveryInputIsSafeTheScreenSaysSoAndEscapeStillLeaves) {
  if (GetParam().make_list) build_list();
  enter_song_list();
  type("ab");
  for (int tab = 0; tab < 2; tab++) {
    kwf_add_key(9);
    tick();
  }
  for (int key : std::initializer_list<int>{ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_PGUP, ALLEGRO_KEY_PGDN, ALLEGRO_KEY_LEFT,
                  ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_ENTER, GREEN_FRET, STRUM_UP, STRUM_DOWN, ORANGE_FRET}) {
    press(key);
    EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
    EXPECT_EQ(instance->selected_song, 0);
  }
  kwf_mouse_z -= 3;
  kwf_mouse_y = 300.0f;
  kwf_mouse_button[0] = true;
  tick();
  kwf_mouse_button[0] = false;
  touch_down(200.0f);
  ticks(8);
  touch_up();
  ticks(20);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(svl_song_list_scroll_pos, 0.0);
  EXPECT_EQ(instance->game.song, nullptr);

  render_list();
  EXPECT_EQ(whitest(0, h, 400, 2 * h), 255) << "\"No songs found.\" in the first line";
  EXPECT_EQ(whitest(0, 2 * h, 700, 3 * h), 255) << "where to choose a library folder";

  press(ALLEGRO_KEY_ESCAPE);
  EXPECT_EQ(instance->state, SVL_STATE_TITLE);
}

INSTANTIATE_TEST_SUITE_P(Libraries, SongListWithoutSongs,
                         ::testing::Values(EMPTY_LIBRARY_CASE{"EmptyFolder", true},
                                           EMPTY_LIBRARY_CASE{"NoListAtAll", false}),
                         case_name<EMPTY_LIBRARY_CASE>);

// "q" matches nothing. Enter must not load the entry still stored first. The drawing must not show
// the empty-library note, so the first line stays below pure white.
TEST_F(SongListScreen, FilterMatchingNothingStartsNothing) {
  list_one_playable_song();
  type("xq");
  ASSERT_EQ(instance->song_list->visible_entries, 0);
  press(ALLEGRO_KEY_ENTER);
  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_EQ(instance->game.song, nullptr) << "the unlisted first entry is not loaded";
  render_list();
  EXPECT_LT(whitest(0, h, 400, 2 * h), 255) << "an empty list, not the empty-library note";
}

// A selection past the end of a three-song list is pulled back to the last entry, 2, when Enter is
// handled.
TEST_F(SongListScreen, SelectionBeyondARebuiltLibraryIsPutBackOnTheList) {
  add_numbered_songs(3);
  build_list();
  enter_song_list();
  instance->selected_song = 30;  // the line it had in a larger library
  press(ALLEGRO_KEY_ENTER);
  EXPECT_EQ(instance->selected_song, 2);
}

// --- Drawing ---

TEST_F(SongListScreen, SelectedLineIsWhiteOthersGreyAndLinesAreClippedToTheListArea) {
  for (int i = 0; i < MANY_SONGS; i++)
    add_song(numbered("song", i), numbered("Gypsy Jugglers", i), numbered("Playing Quietly Jazzy Pop", i));
  build_list();
  enter_song_list();
  instance->selected_song = 2;
  render_list();
  for (int line = 0; line < 5; line++) {
    int top = (line + 1) * h;
    if (line == 2)
      EXPECT_EQ(whitest(0, top, 700, top + h), 255) << "the selected line";
    else
      EXPECT_LE(whitest(0, top, 700, top + h), 192) << "line " << line;
  }
  // The last line's descenders reach the score band below the list.
  EXPECT_LT(whitest(0, 540 - h, 960, 540), 120) << "nothing of the list in the score band";

  // Half a line scrolled: the first line lies half in the header band.
  svl_song_list_scroll_pos = h / 2.0;
  render_list();
  int header_end = al_get_text_width(instance->large_font, "Sort By Artist") + 8;
  EXPECT_GE(whitest(0, h, 700, h + h / 2), 180) << "the first line's lower half shows";
  EXPECT_LT(whitest(header_end, 0, 700, h), 120) << "its upper half is cut off at the header";
}

TEST_F(SongListScreen, BestScoreLineShowsOnlyWithAStoredScore) {
  add_song("a", "Abba", "One");  // identifiers differ in their artist and title codes
  add_song("b", "Bee Gees", "Two");
  build_list();
  enter_song_list();
  render_list();
  EXPECT_LT(whitest(0, 540 - h, 400, 540), 120) << "no key: no line";
  al_set_config_value(instance->profiles->profile[0].config, entry(0)->id, "high_score_1_3",
                      std::to_string(svl_obfuscate_value(1234)).c_str());
  render_list();
  EXPECT_EQ(whitest(0, 540 - h, 400, 540), 255);
  instance->selected_song = 1;
  render_list();
  EXPECT_LT(whitest(0, 540 - h, 400, 540), 120) << "the score belongs to the first song only";
}

struct BACKGROUND_CASE {
  const char *name;
  bool no_fail;
  bool autoplay;
  float rgb[3];
};
void PrintTo(const BACKGROUND_CASE &c, std::ostream *out) { *out << c.name; }

class SongListBackground : public SongListScreen, public ::testing::WithParamInterface<BACKGROUND_CASE> {};

// The top-right pixel on the track menu and the bottom-right pixel on the list must show the same
// colour. Red is 0.5 only with neither flag, no-fail raises blue, and autoplay raises green.
// Autoplay also puts a white caption in the bottom 40 rows.
TEST_P(SongListBackground, ShowsTheFlagsAndTheAutoplayCaption) {
  const BACKGROUND_CASE &c = GetParam();
  list_one_playable_song();
  press(ALLEGRO_KEY_ENTER);
  instance->game.no_fail = c.no_fail;
  instance->game.autoplay = c.autoplay;
  render_menu();
  EXPECT_TRUE(shows_colour(950, 5, c.rgb));
  int caption = whitest(0, 540 - 40, 700, 540);
  if (c.autoplay)
    EXPECT_EQ(caption, 255) << "the autoplay caption";
  else
    EXPECT_LT(caption, 120) << "no caption";
  render_list();
  EXPECT_TRUE(shows_colour(950, 530, c.rgb)) << "the list shows the same colour";
}

INSTANTIATE_TEST_SUITE_P(Flags, SongListBackground,
                         ::testing::Values(BACKGROUND_CASE{"Plain", false, false, {0.5f, 0.25f, 0.25f}},
                                           BACKGROUND_CASE{"NoFail", true, false, {0.25f, 0.25f, 0.5f}},
                                           BACKGROUND_CASE{"Autoplay", false, true, {0.25f, 0.5f, 0.25f}},
                                           BACKGROUND_CASE{"NoFailAndAutoplay", true, true, {0.25f, 0.5f, 0.5f}}),
                         case_name<BACKGROUND_CASE>);

// --- The game start, with the game's audio ---

class SongListGameStart : public SongListScreen {
 protected:
  // The sound server is required. The title is initialized here because a game start exits it and
  // a failed start must rebuild it.
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    REQUIRE_SOUND_SERVER();
    start_session(SVL_GAME_FLAGS);  // with joystick and audio
    ASSERT_TRUE(svl_title_initialize(&instance->title, instance, nullptr));
    list_one_playable_song();
  }

  // Song, "Bass", "Hard".
  void choose_bass_on_hard() {
    // Enter on the song, Down to Bass, Enter on it, then Enter on Hard, Bass's only difficulty.
    press(ALLEGRO_KEY_ENTER);
    press(ALLEGRO_KEY_DOWN);
    press(ALLEGRO_KEY_ENTER);
    ASSERT_EQ(instance->state, SVL_STATE_DIFFICULTY_SELECT);
    press(ALLEGRO_KEY_ENTER);
  }
};

// The menu position of Bass becomes chart track 3, and Hard is difficulty 2. The title's main menu
// is freed. Autoplay, set before the menus, is still on when the game starts.
TEST_F(SongListGameStart, DifficultyChosenExitsTheTitleAndStartsTheGame) {
  instance->game.autoplay = 1;
  choose_bass_on_hard();
  ASSERT_EQ(instance->state, SVL_STATE_GAME);
  const SVL_PLAYER &player = instance->game.player[0];
  EXPECT_EQ(player.track, 3) << "the chart track of \"Bass\"";
  EXPECT_EQ(player.difficulty, 2);
  EXPECT_EQ(player.controller, &instance->controller_state);
  EXPECT_STREQ(instance->game.song_id, entry(0)->id);
  EXPECT_NE(instance->game.pause_menu, nullptr);
  EXPECT_EQ(instance->title.menu[SVL_MENU_MAIN], nullptr) << "the title was exited";
  EXPECT_TRUE(instance->game.autoplay) << "the bot plays";
  EXPECT_EQ(svl_song_list_menu, nullptr);
}

// The missing beat_line.png makes the game's start fail. Stdout is captured to find the failure
// line. The screen returns to the list with the title rebuilt, the chart and menus freed, the
// message shown and the input mode back on devices. Enter then opens the track menu again.
TEST_F(SongListGameStart, GameThatCannotStartReturnsToTheListWithTheTitleRebuilt) {
  PICTURE_MISSING_INSTALL install(session->home.path + "/install", "beat_line.png");
  ASSERT_TRUE(install.entered);
  testing::internal::CaptureStdout();
  choose_bass_on_hard();
  std::string output = testing::internal::GetCapturedStdout();
  install.leave();

  EXPECT_EQ(instance->state, SVL_STATE_SONG_SELECT);
  EXPECT_NE(output.find("failed to initialize game\n"), std::string::npos) << output;
  EXPECT_NE(instance->title.menu[SVL_MENU_MAIN], nullptr) << "the title was rebuilt";
  EXPECT_EQ(instance->game.song, nullptr) << "the chart is freed";
  EXPECT_EQ(instance->game.pause_menu, nullptr);
  EXPECT_EQ(svl_song_list_menu, nullptr);
  EXPECT_STREQ(svl_song_list_message, "Cannot start this song");
  EXPECT_EQ(instance->controller_state.input_mode, SVL_INPUT_MODE_DEVICES);
  tick();
  press(ALLEGRO_KEY_ENTER);
  EXPECT_EQ(instance->state, SVL_STATE_TRACK_SELECT) << "the player can pick again";
}

}  // namespace
