// Display creation and in-place mode changes on a real X display: the "KWF" settings
// that force or veto modes, saved sizes and positions (unusable ones too), the frame
// renderer's clearing option and the display events of the event handler.
#include <cstring>
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "kwf/view.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int GAME_FLAGS = 335;  // keyboard, mouse, joystick, audio, keep aspect, touch

// Reads the flags Allegro actually gave kwf_display, so checks see what the window really got
// rather than what kwf_flags asked for.
bool display_has(int allegro_flag) { return (al_get_display_flags(kwf_display) & allegro_flag) != 0; }

// Reads the live kwf_config, not the file on disk, and maps a missing key to "(absent)" so tests
// can compare strings without handling a null pointer.
std::string setting(const char *key) {
  const char *value = al_get_config_value(kwf_config, "KWF", key);
  return value ? value : "(absent)";
}

// One row per session start: the settings and flags it begins with, and the state expected once it
// has started.
struct CreationCase {
  const char *label;
  std::string settings;  // "KWF" section lines
  int flags;
  // Each expected boolean is checked twice, against the bit in kwf_flags and, where Allegro has
  // one, against the real display flag.
  bool fullscreen;
  bool keep_aspect;
  bool resizable;
  bool crop;
  int width, height;  // window size; 0: not checked (fullscreen takes the screen)
};

TEST(KwfDisplayTest, CreationFollowsFlagsAndKwfSettings) {
  REQUIRE_TEST_DISPLAY();
  // Short alias that keeps the table rows narrow.
  const int fs = KWF_WANT_FULLSCREEN;
  // Rows expecting 960 by 540 get the size the session requests; a lone display_width falls back
  // to it too. "force_window = True" is not "true", so force_window stays off and force_fullscreen
  // makes the window fullscreen.
  const CreationCase cases[] = {
      {"no settings", "", GAME_FLAGS, false, true, false, false, 960, 540},
      {"width without height is ignored", "display_width = 800\n", GAME_FLAGS, false, true, false, false, 960, 540},
      {"saved size", "display_width = 800\ndisplay_height = 600\n", GAME_FLAGS, false, true, false, false, 800, 600},
      {"force_fullscreen", "force_fullscreen = true\n", GAME_FLAGS, true, true, false, false, 0, 0},
      {"fullscreen flag", "", GAME_FLAGS | fs, true, true, false, false, 0, 0},
      {"force_window beats both", "force_window = true\nforce_fullscreen = true\n", GAME_FLAGS | fs, false, true,
       false, false, 960, 540},
      {"force_window must be exactly true", "force_window = True\nforce_fullscreen = true\n", GAME_FLAGS, true, true,
       false, false, 0, 0},
      {"force_fullscreen with a trailing space is not set", "force_fullscreen = \"true \"\n", GAME_FLAGS, false, true,
       false, false, 960, 540},
      {"force_aspect_ratio false beats the flag", "force_aspect_ratio = false\n", GAME_FLAGS, false, false, false,
       false, 960, 540},
      {"force_aspect_ratio other than true is off", "force_aspect_ratio = 1\n", GAME_FLAGS, false, false, false,
       false, 960, 540},
      {"force_aspect_ratio true without the flag", "force_aspect_ratio = true\n", KWF_WANT_MOUSE, false, true,
       false, false, 960, 540},
      {"force_resizable", "force_resizable = true\n", GAME_FLAGS, false, true, true, false, 960, 540},
      {"crop flag", "", GAME_FLAGS | KWF_CROP_TO_FILL, false, true, false, true, 960, 540},
      {"force_letterbox clears crop", "force_letterbox = true\n", GAME_FLAGS | KWF_CROP_TO_FILL, false, true, false,
       false, 960, 540},
  };
  // The session is loop-local, so each row starts from its own settings text, and its scope ends
  // before the next row begins.
  for (const CreationCase &c : cases) {
    SCOPED_TRACE(c.label);
    // The "[KWF]" header is prepended so each row lists only its keys; an empty row still yields
    // the section header.
    KWF_SESSION session("[KWF]\n" + c.settings, c.flags);
    ASSERT_TRUE(session.started);
    ASSERT_NE(kwf_display, nullptr);
    EXPECT_EQ((kwf_flags & KWF_WANT_FULLSCREEN) != 0, c.fullscreen);
    EXPECT_EQ(display_has(ALLEGRO_FULLSCREEN_WINDOW), c.fullscreen);
    EXPECT_EQ((kwf_flags & KWF_KEEP_ASPECT) != 0, c.keep_aspect);
    EXPECT_EQ((kwf_flags & KWF_WANT_RESIZABLE) != 0, c.resizable);
    EXPECT_EQ(display_has(ALLEGRO_RESIZABLE), c.resizable);
    EXPECT_EQ((kwf_flags & KWF_CROP_TO_FILL) != 0, c.crop);
    // Fullscreen rows leave width at 0 because the window takes the screen's size, which the test
    // cannot know.
    if (c.width) {
      EXPECT_EQ(al_get_display_width(kwf_display), c.width);
      EXPECT_EQ(al_get_display_height(kwf_display), c.height);
    }
    // Even a saved 800 by 600 window leaves the virtual size at 960 by 540.
    EXPECT_EQ(kwf_virtual_display_width, 960) << "the virtual size is the request, not the window";
    EXPECT_EQ(kwf_virtual_display_height, 540);
    ASSERT_NE(kwf_default_view, nullptr);
    // The default view takes the real window's width, not the virtual one.
    EXPECT_EQ(kwf_default_view->width, al_get_display_width(kwf_display));
    // The view's keep-aspect bit mirrors kwf_flags after the settings are applied; for example,
    // force_aspect_ratio = false clears it in both.
    EXPECT_EQ(kwf_default_view->flags & KWF_KEEP_ASPECT, kwf_flags & KWF_KEEP_ASPECT);
  }
}

// A stored size no window can have made every start fail until the file was edited by
// hand; the requested size is tried next, and the stored one is left for the player.
struct UnusableSizeCase {
  const char *label;
  // Kept as text so the exact strings, negative ones included, go into the settings file and can
  // be compared after start.
  const char *width;
  const char *height;
};

TEST(KwfDisplayTest, UnusableStoredSizeFallsBackToTheRequestedSize) {
  REQUIRE_TEST_DISPLAY();
  const UnusableSizeCase cases[] = {
      {"zero width", "0", "540"},
      {"negative size", "-5", "-5"},
      {"zero size", "0", "0"},
  };
  for (const UnusableSizeCase &c : cases) {
    SCOPED_TRACE(c.label);
    // Both keys are present, so unlike the lone-width row the stored size is read and only then
    // rejected.
    KWF_SESSION session(std::string("[KWF]\ndisplay_width = ") + c.width + "\ndisplay_height = " + c.height + "\n",
                        GAME_FLAGS);
    ASSERT_TRUE(session.started);
    ASSERT_NE(kwf_display, nullptr);
    EXPECT_EQ(al_get_display_width(kwf_display), 960);
    EXPECT_EQ(al_get_display_height(kwf_display), 540);
    // Falling back to the requested size keeps the window out of fullscreen.
    EXPECT_FALSE(kwf_flags & KWF_WANT_FULLSCREEN);
    // The bad value stays in the config unchanged; for example, "-5" still reads "-5".
    EXPECT_EQ(setting("display_width"), c.width);
  }
}

TEST(KwfDisplayTest, ExitStoresTheWindowPositionAndCreationPlacesTheWindowThere) {
  REQUIRE_TEST_DISPLAY();
  // save_window_pos = true is set alongside the stored position, which creation then uses to place
  // the window.
  KWF_SESSION session("[KWF]\nsave_window_pos = true\nwindow_pos_x = 40\nwindow_pos_y = 30\n", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  // Starting at -1 makes a query that writes nothing show up as a mismatch.
  int x = -1, y = -1;
  al_get_window_position(kwf_display, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(setting("display_width"), "(absent)") << "creating a display does not store its size";

  // Moving the window makes exit write the current position instead of echoing the stored 40 and
  // 30.
  al_set_window_position(kwf_display, 70, 50);
  kwf_exit();
  EXPECT_TRUE(kwf_quit);
  // Reloads from disk rather than kwf_config, so the check proves kwf_exit actually wrote the
  // file.
  ALLEGRO_CONFIG *saved = al_load_config_file(session.settings_file.c_str());
  ASSERT_NE(saved, nullptr);
  // The file is compared with the position the window reports after exit, and x is separately
  // checked against the 70 it was moved to.
  al_get_window_position(kwf_display, &x, &y);
  EXPECT_EQ(al_get_config_value(saved, "KWF", "window_pos_x"), std::to_string(x));
  EXPECT_EQ(al_get_config_value(saved, "KWF", "window_pos_y"), std::to_string(y));
  EXPECT_EQ(x, 70);
  al_destroy_config(saved);
}

TEST(KwfDisplayTest, FreshStartWritesWindowPositionOnExit) {
  REQUIRE_TEST_DISPLAY();
  // An empty settings text gives no KWF section at all.
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  kwf_exit();
  ALLEGRO_CONFIG *saved = al_load_config_file(session.settings_file.c_str());
  ASSERT_NE(saved, nullptr) << "exit writes settings.ini even when none existed";
  // Only the presence of the keys is checked; a fresh window's position is not predictable.
  EXPECT_NE(al_get_config_value(saved, "KWF", "window_pos_x"), nullptr);
  EXPECT_NE(al_get_config_value(saved, "KWF", "window_pos_y"), nullptr);
  al_destroy_config(saved);
}

TEST(KwfDisplayTest, ChangingResizabilityInPlaceNeedsANewDisplay) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  // The display pointer and flags are kept to prove a refused change leaves both untouched.
  ALLEGRO_DISPLAY *display = kwf_display;
  int flags_before = kwf_flags;

  // Resizability cannot be changed in place, so the call reports KWF_GFX_NEEDS_NEW_DISPLAY instead
  // of resizing to 800 by 600.
  EXPECT_EQ(kwf_set_gfx_mode(800, 600, kwf_flags | KWF_WANT_RESIZABLE), KWF_GFX_NEEDS_NEW_DISPLAY);
  // The flags passed below no longer ask for resizing; only the config value does.
  al_set_config_value(kwf_config, "KWF", "force_resizable", "true");
  EXPECT_EQ(kwf_set_gfx_mode(800, 600, kwf_flags), KWF_GFX_NEEDS_NEW_DISPLAY) << "force_resizable counts too";

  // A refused call changes nothing: same display, same flags, same 960 by 540 size, and no stored
  // size.
  EXPECT_EQ(kwf_display, display);
  EXPECT_EQ(kwf_flags, flags_before);
  EXPECT_EQ(al_get_display_width(kwf_display), 960);
  EXPECT_EQ(al_get_display_height(kwf_display), 540);
  EXPECT_EQ(setting("display_width"), "(absent)");
}

TEST(KwfDisplayTest, InPlaceChangesResizeWindowsAndStoreTheMode) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  ALLEGRO_DISPLAY *display = kwf_display;

  // KWF_GFX_DONE means the existing window was resized, and the new mode is written to the config.
  ASSERT_EQ(kwf_set_gfx_mode(800, 600, kwf_flags), KWF_GFX_DONE);
  EXPECT_EQ(al_get_display_width(kwf_display), 800);
  EXPECT_EQ(al_get_display_height(kwf_display), 600);
  EXPECT_EQ(setting("display_width"), "800");
  EXPECT_EQ(setting("display_height"), "600");
  // A windowed mode stores force_fullscreen = "false" explicitly rather than leaving the key out.
  EXPECT_EQ(setting("force_fullscreen"), "false");
  EXPECT_EQ(kwf_default_view->width, 800) << "the default view follows the window";

  ASSERT_EQ(kwf_set_gfx_mode(960, 540, kwf_flags | KWF_WANT_FULLSCREEN), KWF_GFX_DONE);
  EXPECT_TRUE(kwf_flags & KWF_WANT_FULLSCREEN);
  EXPECT_TRUE(display_has(ALLEGRO_FULLSCREEN_WINDOW));
  EXPECT_EQ(setting("force_fullscreen"), "true");

  // Masking the bit off asks for a window again, at a size different from the one before
  // fullscreen.
  ASSERT_EQ(kwf_set_gfx_mode(640, 360, kwf_flags & ~KWF_WANT_FULLSCREEN), KWF_GFX_DONE);
  EXPECT_FALSE(kwf_flags & KWF_WANT_FULLSCREEN);
  EXPECT_FALSE(display_has(ALLEGRO_FULLSCREEN_WINDOW));
  EXPECT_EQ(al_get_display_width(kwf_display), 640) << "leaving fullscreen resizes to the request";
  EXPECT_EQ(al_get_display_height(kwf_display), 360);
  EXPECT_EQ(setting("force_fullscreen"), "false");
  EXPECT_EQ(setting("display_width"), "640");
  EXPECT_EQ(kwf_display, display) << "all of it happened in place";
}

// Paints the whole back buffer red, then draws one frame.
void render_over_red() {
  // Resetting the clipping first lets the red clear cover the bars as well as the picture.
  al_reset_clipping_rectangle();
  al_clear_to_color(al_map_rgb(255, 0, 0));
  kwf_render(false);
}

// Only the red channel is returned: 255 means the red fill survived, and 0 means something drew
// over it.
unsigned char red_at(int x, int y) {
  unsigned char r, g, b;
  al_unmap_rgb(al_get_pixel(al_get_backbuffer(kwf_display), x, y), &r, &g, &b);
  return r;
}

TEST(KwfDisplayTest, OptionSlotZeroClearsTheLetterboxBarsEveryFrame) {
  REQUIRE_TEST_DISPLAY();
  // A wide window: bars left and right of the 16:9 picture.
  KWF_SESSION session("[KWF]\ndisplay_width = 1200\ndisplay_height = 540\n", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  // Static so that a captureless lambda, which converts to a plain function pointer, can count
  // calls.
  static int frames;
  // Reset on every run because a static keeps its value between runs.
  frames = 0;
  kwf_render_proc = [](void *) { frames++; };
  render_over_red();
  // The 16:9 picture at height 540 is 960 wide, leaving 240 pixels of bars at the sides; x = 10
  // and x = 1190 at mid-height y = 270 fall in them.
  EXPECT_EQ(red_at(10, 270), 255) << "without the option the bars are left alone";
  EXPECT_EQ(frames, 1);

  kwf_set_option(0, 1);
  render_over_red();
  EXPECT_EQ(red_at(10, 270), 0) << "bar cleared";
  EXPECT_EQ(red_at(1190, 270), 0) << "bar cleared";
  // With the option on, the render proc is still called once per frame.
  EXPECT_EQ(frames, 2);
  // Cleared so later tests do not call into this test's lambda.
  kwf_render_proc = nullptr;
}

TEST(KwfDisplayTest, NothingIsDrawnWhileDrawingIsHalted) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  static int frames;
  frames = 0;
  kwf_render_proc = [](void *) { frames++; };
  ALLEGRO_EVENT event;
  // Zeroed so fields the handler may read but the test does not set have defined values.
  std::memset(&event, 0, sizeof event);
  // The source must be kwf_display, or the event counts for another display.
  event.display.source = kwf_display;

  event.type = ALLEGRO_EVENT_DISPLAY_HALT_DRAWING;
  kwf_event_handler(&event);
  // Set after the halt, so the next check shows rendering consumes the request without drawing.
  kwf_need_redraw = true;
  kwf_render(true);
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(kwf_need_redraw);

  event.type = ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING;
  kwf_event_handler(&event);
  kwf_render(true);
  EXPECT_EQ(frames, 1);
  al_stop_timer(kwf_timer);
  kwf_render_proc = nullptr;
}

TEST(KwfDisplayTest, DisplayEventsOnlyCountForTheFrameworksDisplay) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  ALLEGRO_EVENT event;
  std::memset(&event, 0, sizeof event);
  // Its address only gives a source pointer that is not equal to kwf_display.
  int other_display = 0;

  event.type = ALLEGRO_EVENT_DISPLAY_CLOSE;
  event.display.source = reinterpret_cast<ALLEGRO_DISPLAY *>(&other_display);
  kwf_event_handler(&event);
  EXPECT_FALSE(kwf_quit) << "another display's close is ignored";
  event.display.source = kwf_display;
  kwf_event_handler(&event);
  EXPECT_TRUE(kwf_quit);
  // Closing the framework's display writes the settings file, as kwf_exit does.
  EXPECT_NE(read_test_file(session.settings_file).find("window_pos_x"), std::string::npos);

  // A resize event stores the window's current size, here still 960 by 540.
  event.type = ALLEGRO_EVENT_DISPLAY_RESIZE;
  kwf_event_handler(&event);
  EXPECT_EQ(setting("display_width"), "960");
  EXPECT_EQ(setting("display_height"), "540");
}

TEST(KwfDisplayTest, TicksMapThePointerIntoVirtualCoordinates) {
  REQUIRE_TEST_DISPLAY();
  // 1920 by 1080 doubles every virtual unit; the pointer at (200, 100) is virtual (100, 50).
  KWF_SESSION session("[KWF]\ndisplay_width = 1920\ndisplay_height = 1080\n", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  ALLEGRO_EVENT event;
  std::memset(&event, 0, sizeof event);
  // A button press records the pointer, but the mapping into virtual coordinates waits for a timer
  // tick.
  event.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
  event.mouse.x = 200;
  event.mouse.y = 100;
  event.mouse.button = 1;
  kwf_event_handler(&event);
  EXPECT_EQ(kwf_mouse_x, 0) << "not before the tick";
  // On the tick, the 1920 by 1080 window halves each coordinate: 200 / 2 = 100 and 100 / 2 = 50.
  event.type = ALLEGRO_EVENT_TIMER;
  kwf_event_handler(&event);
  EXPECT_FLOAT_EQ(kwf_mouse_x, 100);
  EXPECT_FLOAT_EQ(kwf_mouse_y, 50);
  // Touch slot 0 receives the same mapped position as the mouse.
  EXPECT_FLOAT_EQ(kwf_touch[0].x, 100);
  EXPECT_FLOAT_EQ(kwf_touch[0].y, 50);
}

}  // namespace
