// End to end: the whole road of a player through the real game under a private X
// display with the test sound server and a private HOME, every input a real key press
// sent through the X server: from the title to a song and its results and out again
// through "Exit to OS?", the same road with a profile typed in, and a fret re-bound to
// a new key that then plays it. Each screen's picture is kept in the build folder and
// read back (OCR and pixel probes); the profile and settings files show what the road
// wrote.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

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

  void start(const std::vector<std::string> &args) {
    game = start_game(home.path, args);
    X11_WINDOW_INFO info = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
    ASSERT_NE(info.id, 0u) << read_test_file(game.err_path);
    window = info.id;
    wait_until_settled(game.pid);
    ASSERT_TRUE(run_xdotool("windowfocus --sync " + std::to_string(window)));
  }

  // A key held long enough for the game's tick to see it, as a finger holds it.
  void press(const std::string &key, int times = 1) {
    for (int i = 0; i < times; i++) {
      ASSERT_TRUE(run_xdotool("keydown " + key + " sleep 0.1 keyup " + key));
      std::this_thread::sleep_for(150ms);
    }
  }
  // Characters typed one at a time: the game takes one typed character a tick.
  void type(const std::string &text) {
    ASSERT_TRUE(run_xdotool("type --delay 150 '" + text + "'"));
    std::this_thread::sleep_for(200ms);
  }

  // Saves the window's picture as `name` and returns the text it shows. A menu is shot
  // once the game idles; a song never idles, so it is shot at once.
  std::string shot(const std::string &name, bool settle = true) {
    if (settle) wait_until_settled(game.pid);
    std::this_thread::sleep_for(300ms);
    std::string path = screenshot_path(name);
    EXPECT_TRUE(save_x11_window_png(window, path)) << name;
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
    press("Escape");  // "Exit to OS?"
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
    press("Return");
    EXPECT_NE(shot(prefix + "-tracks.png").find("notes"), std::string::npos) << "the chart's track name";
    press("F5");  // the orange fret: no-fail, shown by the background
    shot(prefix + "-tracks-no-fail.png");
    EXPECT_EQ(pixel(950, 530), 0x404080u);
    press("Return");
    EXPECT_NE(shot(prefix + "-difficulties.png").find("Expert"), std::string::npos);
    press("Return");
    std::this_thread::sleep_for(6s);  // the count-in and a few notes
    std::string playing = shot(prefix + "-game.png", false);
    EXPECT_NE(playing.find("Streak"), std::string::npos) << playing;
    press("Escape");
    EXPECT_NE(shot(prefix + "-pause.png").find("Resume"), std::string::npos);
    press("Down");
    press("Return");  // "Quit"
    std::string results = shot(prefix + "-results.png");
    press("Escape");  // back to the list
    return results;
  }
};

TEST_F(FrontEndTest, TitleToResultsAndOutThroughExitToOS) {
  start({library});
  std::string title = shot("front-end-title.png");
  for (const char *line : {"Play", "Options", "Quit"}) EXPECT_NE(title.find(line), std::string::npos) << title;
  EXPECT_EQ(pixel(950, 530), 0x804040u) << "the title's background";
  press("Return");  // "Play"
  EXPECT_NE(shot("front-end-profiles.png").find("Guest"), std::string::npos);
  press("Return");  // "Guest"
  std::string results = play_and_quit("front-end");
  EXPECT_NE(results.find("Results for Guest"), std::string::npos) << results;
  EXPECT_NE(shot("front-end-back-to-list.png").find("Sort By"), std::string::npos) << "back on the song list";
  press("Escape");  // the title's profiles menu
  press("Escape");  // the main menu
  exit_through_the_menu();

  std::string profile = read_test_file(find_user_file(home.path, "profile0.dat"));
  EXPECT_NE(profile.find("Name=Guest"), std::string::npos) << profile;
  EXPECT_NE(profile.find("accuracy_1_3="), std::string::npos) << "the quit game's figures are kept\n" << profile;
  std::string settings = find_user_file(home.path, "settings.ini");
  EXPECT_EQ(config_value(settings, "Strumvale", "Library Path"), library);
}

TEST_F(FrontEndTest, ANewProfileTypedInPlaysAndKeepsItsScores) {
  start({library});
  press("Return");  // "Play"
  press("Down");    // "New Profile"
  press("Return");
  type("Zed");
  EXPECT_NE(shot("front-end-new-profile.png").find("Zed"), std::string::npos) << "the name shows as it is typed";
  press("Return");  // the typed Enter confirms
  std::string profiles = shot("front-end-profiles-with-zed.png");
  EXPECT_NE(profiles.find("Zed"), std::string::npos) << profiles;
  press("Down");
  press("Return");  // "Zed"
  std::string results = play_and_quit("new-profile");
  EXPECT_NE(results.find("Results for Zed"), std::string::npos) << results;
  EXPECT_TRUE(close_game_window(game, window));
  EXPECT_EQ(game.exit_code, 0);

  std::string zed = read_test_file(find_user_file(home.path, "profile1.dat"));
  EXPECT_NE(zed.find("Name=Zed"), std::string::npos) << zed;
  EXPECT_NE(zed.find("accuracy_1_3="), std::string::npos) << zed;
}

TEST_F(FrontEndTest, AReBoundFretIsPlayedWithItsNewKey) {
  start({library});
  press("Down");    // "Options"
  press("Return");
  EXPECT_NE(shot("front-end-options.png").find("Select Library Folder"), std::string::npos);
  press("Return");  // "Controllers"
  press("Down", 3);
  press("Return");  // "Blue Fret": the capture waits for the new input
  std::this_thread::sleep_for(500ms);
  press("b");
  std::string controllers = shot("front-end-controllers.png");
  // The X server names the key in lower case.
  EXPECT_NE(controllers.find("Blue Fret (Keyboard - b)"), std::string::npos) << controllers;
  press("Escape");  // options
  press("Escape");  // main
  exit_through_the_menu();
  std::string settings = find_user_file(home.path, "settings.ini");
  EXPECT_EQ(config_value(settings, "SVL Guitar", "Binding 3 Button"), std::to_string(ALLEGRO_KEY_B));

  // The next start plays the blue fret with B: its button lights while B is held.
  start({"--play", library + "/Test Band - Test Song", "--no-fail"});
  std::this_thread::sleep_for(2s);
  unsigned dark = pixel(560, 454);
  ASSERT_TRUE(run_xdotool("keydown b"));
  std::this_thread::sleep_for(300ms);
  unsigned lit = pixel(560, 454);
  ASSERT_TRUE(run_xdotool("keyup b"));
  shot("front-end-rebound-fret.png");
  auto brightness = [](unsigned rgb) { return (rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); };
  EXPECT_GT(brightness(lit), brightness(dark) + 60) << std::hex << dark << " " << lit;
  EXPECT_TRUE(close_game_window(game, window));
}

}  // namespace
