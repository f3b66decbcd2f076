// End to end: the whole road of a player through the real game under a private X
// display with the test sound server and a private HOME, every input a real key press
// sent through the X server: from the title to a song and its results and out again
// through "Exit to OS?", the same road with a profile typed in, and a fret re-bound to
// a new key that then plays it. Each step waits for the screen it leads to, as the
// game's test events name it; each screen's picture is kept in the build folder and
// read back (OCR and pixel probes); the profile and settings files show what the road
// wrote.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/game_run.h"
#include "tests/support/private_x_display.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"
#include "tests/support/test_song.h"
#include "tests/support/x11_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double WINDOW_TIMEOUT = 30.0;

struct FrontEndTest : ::testing::Test {
  TEMP_HOME home;
  std::string library = home.path + "/My Songs";
  PROGRAM_RUN game{};
  unsigned long window = 0;

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    // A display of its own, so that other tests' windows and key presses never mix in.
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    ASSERT_TRUE(al_init_image_addon());
    // Forty seconds of song: long enough to pause and quit in, never over by itself.
    ASSERT_TRUE(write_test_song(library + "/Test Band - Test Song", test_song_notes_every_beat(60), 40.0));
  }

  // Starts the game and waits for its first screen: `state` ("title", or "game" for a
  // direct play).
  void start(const std::vector<std::string> &args, const std::string &state) {
    game = start_game(home.path, args);
    X11_WINDOW_INFO info = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
    ASSERT_NE(info.id, 0u) << read_test_file(game.err_path);
    window = info.id;
    ASSERT_TRUE(wait_for_state(game, state)) << read_test_file(game.out_path);
    ASSERT_TRUE(run_xdotool("windowfocus --sync " + std::to_string(window)));
  }

  // A key held long enough for the game's tick to see it, as a finger holds it.
  void press(const std::string &key, int times = 1) {
    for (int i = 0; i < times; i++) {
      ASSERT_TRUE(run_xdotool("keydown " + key + " sleep 0.1 keyup " + key));
      std::this_thread::sleep_for(150ms);
    }
  }
  // A key that leads to another screen or title menu: waits until the game shows it.
  void press_for_state(const std::string &key, const std::string &state) {
    press(key);
    ASSERT_TRUE(wait_for_state(game, state)) << key << " did not lead to " << state << "\n"
                                             << read_test_file(game.out_path);
  }
  void press_for_menu(const std::string &key, const std::string &menu) {
    press(key);
    ASSERT_TRUE(wait_for_menu(game, menu)) << key << " did not lead to the " << menu << " menu\n"
                                           << read_test_file(game.out_path);
  }
  // A key whose effect shows on the same screen: waits until the picture changes.
  void press_for_change(const std::string &key) {
    std::string before = grab_x11_window_bytes(window);
    press(key);
    ASSERT_TRUE(wait_for_window_change(window, before)) << key << " changed nothing on the screen";
  }
  // Characters typed one at a time: the game takes one typed character a tick.
  void type(const std::string &text) { ASSERT_TRUE(run_xdotool("type --delay 150 '" + text + "'")); }

  // Saves the window's picture as `name` and returns the text it shows. A screen that
  // took keys without changing screen is shot once its picture holds still; a song
  // never holds still, so it is shot at once.
  std::string shot(const std::string &name, bool still = true) {
    if (still) {
      EXPECT_TRUE(wait_for_still_window(window)) << name << ": the picture never held still";
    }
    std::string path = screenshot_path(name);
    EXPECT_TRUE(save_x11_window_png(window, path)) << name;
    return screen_text(path);
  }
  // The text the window shows in a rectangle, read by OCR from a picture of just that part
  // kept as `name`: the reader takes a busy screen's shapes for letters.
  std::string text_in(const std::string &name, int x, int y, int width, int height) {
    KWF_BITMAP_HANDLE picture(capture_x11_window(window));
    if (!picture) return "";
    KWF_BITMAP_HANDLE part(al_create_sub_bitmap(picture.get(), x, y, width, height));
    std::string path = screenshot_path(name);
    EXPECT_TRUE(part && al_save_bitmap(path.c_str(), part.get())) << name;
    return screen_text(path);
  }
  // The colour at a point of the window, 0xRRGGBB.
  unsigned pixel(int x, int y) {
    ALLEGRO_BITMAP *picture = capture_x11_window(window);
    if (!picture) return 0;
    unsigned char r, g, b;
    al_unmap_rgb(al_get_pixel(picture, x, y), &r, &g, &b);
    al_destroy_bitmap(picture);
    return (unsigned(r) << 16) | (unsigned(g) << 8) | b;
  }

  void exit_through_the_menu() {
    press_for_menu("Escape", "exit");
    EXPECT_NE(shot("front-end-exit.png").find("Exit to OS?"), std::string::npos);
    press("Return");  // "Yes"
    finish_program(game, 30);
    EXPECT_FALSE(game.timed_out) << "\"Yes\" did not end the game";
    EXPECT_EQ(game.exit_code, 0) << game.out << game.err;
  }

  // Song list to results and back: filter, track, no-fail, difficulty, play, pause, "Quit".
  std::string play_and_quit(const std::string &prefix) {
    type("xtest");  // the first key only opens the filter
    EXPECT_NE(shot(prefix + "-song-list.png").find("Test Band - Test Song"), std::string::npos);
    press_for_state("Return", "track-select");
    EXPECT_NE(shot(prefix + "-tracks.png").find("notes"), std::string::npos) << "the chart's track name";
    press_for_change("F5");  // the orange fret: no-fail, shown by the background
    shot(prefix + "-tracks-no-fail.png");
    EXPECT_EQ(pixel(950, 530), 0x404080u);
    press_for_state("Return", "difficulty-select");
    EXPECT_NE(shot(prefix + "-difficulties.png").find("Expert"), std::string::npos);
    press_for_state("Return", "game");
    shot(prefix + "-game.png", false);
    std::string heads_up = text_in(prefix + "-game-heads-up.png", 0, 0, 320, 80);
    EXPECT_NE(heads_up.find("Streak"), std::string::npos) << heads_up;
    press_for_state("Escape", "pause");
    EXPECT_NE(shot(prefix + "-pause.png").find("Resume"), std::string::npos);
    press("Down");
    press_for_state("Return", "results");  // "Quit"
    std::string results = shot(prefix + "-results.png");
    press_for_state("Escape", "song-select");  // back to the list
    return results;
  }
};

TEST_F(FrontEndTest, TitleToResultsAndOutThroughExitToOS) {
  start({library}, "title");
  ASSERT_TRUE(wait_for_menu(game, "main"));
  std::string title = shot("front-end-title.png");
  for (const char *line : {"Play", "Options", "Quit"}) EXPECT_NE(title.find(line), std::string::npos) << title;
  EXPECT_EQ(pixel(950, 530), 0x804040u) << "the title's background";
  press_for_menu("Return", "profiles");  // "Play"
  EXPECT_NE(shot("front-end-profiles.png").find("Guest"), std::string::npos);
  press_for_state("Return", "song-select");  // "Guest"
  std::string results = play_and_quit("front-end");
  EXPECT_NE(results.find("Results for Guest"), std::string::npos) << results;
  EXPECT_NE(shot("front-end-back-to-list.png").find("Sort By"), std::string::npos) << "back on the song list";
  press_for_state("Escape", "title");
  ASSERT_TRUE(wait_for_menu(game, "profiles")) << "the title comes back on its profiles menu";
  press_for_menu("Escape", "main");
  exit_through_the_menu();

  std::string profile = read_test_file(find_user_file(home.path, "profile0.dat"));
  EXPECT_NE(profile.find("Name=Guest"), std::string::npos) << profile;
  EXPECT_NE(profile.find("accuracy_1_3="), std::string::npos) << "the quit game's figures are kept\n" << profile;
  std::string settings = find_user_file(home.path, "settings.ini");
  EXPECT_EQ(config_value(settings, "Strumvale", "Library Path"), library);
}

TEST_F(FrontEndTest, ANewProfileTypedInPlaysAndKeepsItsScores) {
  start({library}, "title");
  press_for_menu("Return", "profiles");  // "Play"
  press("Down");                          // "New Profile"
  press_for_menu("Return", "new-profile");
  type("Zed");
  EXPECT_NE(shot("front-end-new-profile.png").find("Zed"), std::string::npos) << "the name shows as it is typed";
  press_for_menu("Return", "profiles");  // the typed Enter confirms
  std::string profiles = shot("front-end-profiles-with-zed.png");
  EXPECT_NE(profiles.find("Zed"), std::string::npos) << profiles;
  press("Down");
  press_for_state("Return", "song-select");  // "Zed"
  std::string results = play_and_quit("new-profile");
  EXPECT_NE(results.find("Results for Zed"), std::string::npos) << results;
  EXPECT_TRUE(close_game_window(game, window));
  EXPECT_EQ(game.exit_code, 0);

  std::string zed = read_test_file(find_user_file(home.path, "profile1.dat"));
  EXPECT_NE(zed.find("Name=Zed"), std::string::npos) << zed;
  EXPECT_NE(zed.find("accuracy_1_3="), std::string::npos) << zed;
}

TEST_F(FrontEndTest, AReBoundFretIsPlayedWithItsNewKey) {
  start({library}, "title");
  press("Down");  // "Options"
  press_for_menu("Return", "options");
  EXPECT_NE(shot("front-end-options.png").find("Select Library Folder"), std::string::npos);
  press_for_menu("Return", "controllers");
  press("Down", 3);
  press_for_change("Return");  // "Blue Fret": the prompt shows while the capture waits for the new input
  press("b");
  std::string controllers = shot("front-end-controllers.png");
  // The X server names the key in lower case.
  EXPECT_NE(controllers.find("Blue Fret (Keyboard - b)"), std::string::npos) << controllers;
  press_for_menu("Escape", "options");
  press_for_menu("Escape", "main");
  exit_through_the_menu();
  std::string settings = find_user_file(home.path, "settings.ini");
  EXPECT_EQ(config_value(settings, "SVL Guitar", "Binding 3 Button"), std::to_string(ALLEGRO_KEY_B));

  // The next start plays the blue fret with B: its button lights while B is held.
  start({"--play", library + "/Test Band - Test Song", "--no-fail"}, "game");
  unsigned dark = pixel(560, 454);
  ASSERT_TRUE(run_xdotool("keydown b"));
  std::this_thread::sleep_for(300ms);
  unsigned lit = pixel(560, 454);
  ASSERT_TRUE(run_xdotool("keyup b"));
  shot("front-end-rebound-fret.png", false);
  auto brightness = [](unsigned rgb) { return (rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); };
  EXPECT_GT(brightness(lit), brightness(dark) + 60) << std::hex << dark << " " << lit;
  EXPECT_TRUE(close_game_window(game, window));
}

}  // namespace
