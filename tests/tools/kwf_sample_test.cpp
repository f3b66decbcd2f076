// kwf-sample end to end: the built program under the test X display and sound server,
// with a private HOME, runs four seconds, says what its music did (playing, fading,
// stopped) and saves its last frame into the build folder, which is then probed for
// the framework-font text, the mirrored sprites and the status lines. Its second page,
// the tile-map world, must leave the walking player where the world's layout and the
// collision rules put it, and its frame shows the layers, the player and the title.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"
#include "tools/kwf_sample/world_map.h"

namespace {

constexpr int WIDTH = 960, HEIGHT = 540;

struct COLOUR {
  int r, g, b;
};
constexpr COLOUR BACKGROUND = {24, 28, 44};
constexpr COLOUR HEADING = {255, 210, 90};
constexpr COLOUR WHITE = {255, 255, 255};
constexpr COLOUR DISTANT_TEXT = {140, 200, 255};
constexpr COLOUR PLECTRUM = {240, 120, 30};
constexpr COLOUR MARK = {255, 230, 0};
constexpr COLOUR PLAYER = {255, 80, 160};
constexpr COLOUR GRASS = {60, 200, 70};
constexpr COLOUR WATER = {40, 110, 220};
constexpr COLOUR HILL = {52, 64, 96};
constexpr COLOUR TITLE = {90, 230, 255};
constexpr COLOUR BANNER = {10, 12, 18};  // the background behind the banner's translucent black

struct BitmapCloser {
  void operator()(ALLEGRO_BITMAP *bitmap) const { al_destroy_bitmap(bitmap); }
};

struct BOX {
  int left, top, right, bottom;  // right and bottom excluded
};

// Pixels of the box within 12 levels of the colour in every channel.
int count_colour(ALLEGRO_BITMAP *shot, BOX box, COLOUR colour) {
  int count = 0;
  for (int y = box.top; y < box.bottom; y++)
    for (int x = box.left; x < box.right; x++) {
      unsigned char r, g, b;
      al_unmap_rgb(al_get_pixel(shot, x, y), &r, &g, &b);
      count += std::abs(r - colour.r) <= 12 && std::abs(g - colour.g) <= 12 && std::abs(b - colour.b) <= 12;
    }
  return count;
}

// Rows of the box holding at least one pixel of the colour.
int rows_with_colour(ALLEGRO_BITMAP *shot, BOX box, COLOUR colour) {
  int rows = 0;
  for (int y = box.top; y < box.bottom; y++) rows += count_colour(shot, {box.left, y, box.right, y + 1}, colour) > 0;
  return rows;
}

std::string screenshot_path() { return std::string(STRUMVALE_BUILD_DIR) + "/kwf_sample_screenshot.png"; }
std::string world_screenshot_path() { return std::string(STRUMVALE_BUILD_DIR) + "/kwf_sample_world_screenshot.png"; }

// Runs the sample and loads the frame it saved (null on failure, with the reason added).
std::unique_ptr<ALLEGRO_BITMAP, BitmapCloser> load_screenshot(const std::string &path) {
  EXPECT_TRUE(al_init() && al_init_image_addon());
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::unique_ptr<ALLEGRO_BITMAP, BitmapCloser> shot(al_load_bitmap(path.c_str()));
  EXPECT_NE(shot, nullptr) << "no screenshot at " << path;
  if (shot) {
    EXPECT_EQ(al_get_bitmap_width(shot.get()), WIDTH);
    EXPECT_EQ(al_get_bitmap_height(shot.get()), HEIGHT);
  }
  return shot;
}

TEST(KwfSample, ShowsItsScenesAndPlaysMusicWithAFade) {
  REQUIRE_TEST_DISPLAY();
  REQUIRE_SOUND_SERVER();
  TEMP_HOME home;
  std::error_code ignored;
  std::filesystem::remove(screenshot_path(), ignored);
  PROGRAM_RUN run = run_program(built_program("kwf-sample"), {"--ticks", "240", "--screenshot", screenshot_path()},
                                120, "", {"HOME=" + home.path});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  // What the music did, in order: queued effects first, then the music's life.
  size_t at = 0;
  for (const char *line : {"effects: 3 queued\n", "music: playing\n", "music: fading\n", "music: stopped\n",
                           "screenshot: "}) {
    size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in order in:\n" << run.out;
    at = found;
  }

  std::unique_ptr<ALLEGRO_BITMAP, BitmapCloser> shot = load_screenshot(screenshot_path());
  ASSERT_NE(shot, nullptr);
  ALLEGRO_BITMAP *s = shot.get();

  EXPECT_EQ(count_colour(s, {470, 470, 490, 490}, BACKGROUND), 400);
  // The three scene headings.
  EXPECT_GT(count_colour(s, {40, 40, 280, 70}, HEADING), 300) << "text heading";
  EXPECT_GT(count_colour(s, {520, 40, 770, 70}, HEADING), 300) << "sprite heading";
  EXPECT_GT(count_colour(s, {40, 400, 300, 430}, HEADING), 300) << "sound heading";
  // The paragraph fills its column and is wrapped before the sprites begin.
  EXPECT_GT(count_colour(s, {40, 80, 440, 312}, WHITE), 3000);
  EXPECT_EQ(count_colour(s, {445, 80, 530, 312}, WHITE), 0);
  // The line in the distance is drawn smaller than the near text.
  int distant_rows = rows_with_colour(s, {150, 330, 540, 370}, DISTANT_TEXT);
  EXPECT_GT(distant_rows, 5);
  EXPECT_LT(distant_rows, rows_with_colour(s, {40, 400, 300, 432}, HEADING));
  // Two plectrums doubled in size, the second mirrored: its mark is on the other side.
  BOX left_half = {530, 90, 585, 220}, right_half = {585, 90, 640, 220};
  BOX mirrored_left = {750, 90, 805, 220}, mirrored_right = {805, 90, 860, 220};
  EXPECT_GT(count_colour(s, {530, 90, 640, 220}, PLECTRUM), 4000);
  EXPECT_GT(count_colour(s, {750, 90, 860, 220}, PLECTRUM), 4000);
  EXPECT_GT(count_colour(s, left_half, MARK), 20);
  EXPECT_EQ(count_colour(s, right_half, MARK), 0);
  EXPECT_EQ(count_colour(s, mirrored_left, MARK), 0);
  EXPECT_GT(count_colour(s, mirrored_right, MARK), 20);
  // The third turns in the distance.
  EXPECT_GT(count_colour(s, {580, 270, 700, 370}, PLECTRUM), 1000);
  // The status lines and the tick counter.
  EXPECT_GT(count_colour(s, {40, 435, 340, 500}, WHITE), 1000);
  EXPECT_GT(count_colour(s, {800, 495, 945, 530}, WHITE), 300);
}

// Where the scripted walk must end: as far right as it walked, and one unit above the
// surface of the first ground tile from the top of that column in the world's layout.
struct WORLD_SPOT {
  float middle_x, bottom;
  char tile;  // the layout character it stands on
};

WORLD_SPOT expected_world_spot() {
  float x = WORLD_START_X + WORLD_WALK_SPEED * WORLD_WALK_TICKS;
  int column = static_cast<int>(std::floor(x / WORLD_TILE)) % WORLD_COLUMNS;
  int inside = static_cast<int>(std::floor(x)) % WORLD_TILE;
  for (int row = 0; row < WORLD_ROWS; row++) {
    char tile = WORLD_LAYOUT[row][column];
    if (world_is_ground(tile))
      return {x, static_cast<float>(row * WORLD_TILE + world_surface_height(tile, inside) - 1), tile};
  }
  return {x, NAN, '.'};
}

TEST(KwfSample, WorldPlayerWalksOverTheHillAndStandsWhereTheCollisionRulesSay) {
  REQUIRE_TEST_DISPLAY();
  TEMP_HOME home;
  std::error_code ignored;
  std::filesystem::remove(world_screenshot_path(), ignored);
  PROGRAM_RUN run = run_program(built_program("kwf-sample"),
                                {"--page", "2", "--ticks", "360", "--screenshot", world_screenshot_path()}, 120, "",
                                {"HOME=" + home.path});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  WORLD_SPOT spot = expected_world_spot();
  ASSERT_EQ(spot.tile, '\\') << "the walk is meant to end part of the way down the hill";
  size_t line = run.out.find("world: player at ");
  ASSERT_NE(line, std::string::npos) << run.out;
  float middle_x = 0, bottom = 0;
  char state[16] = {};
  ASSERT_EQ(std::sscanf(run.out.c_str() + line, "world: player at %f, %f (%15[^)])", &middle_x, &bottom, state), 3)
      << run.out;
  EXPECT_EQ(middle_x, spot.middle_x);
  EXPECT_EQ(bottom, spot.bottom);
  EXPECT_STREQ(state, "standing");

  std::unique_ptr<ALLEGRO_BITMAP, BitmapCloser> shot = load_screenshot(world_screenshot_path());
  ASSERT_NE(shot, nullptr);
  ALLEGRO_BITMAP *s = shot.get();
  // The camera keeps the player in the middle: its box ends one row above the slope's
  // grass, which runs on under its feet.
  int feet = static_cast<int>(spot.bottom);
  EXPECT_GT(count_colour(s, {471, feet - 26, 489, feet + 1}, PLAYER), 400) << "the player";
  EXPECT_EQ(count_colour(s, {471, feet + 1, 489, feet + 3}, PLAYER), 0) << "nothing of it below its bottom edge";
  EXPECT_GT(count_colour(s, {471, feet + 2, 489, feet + 6}, GRASS), 20) << "grass under the player";
  // The plateau it crossed (world x 416 to 607, 140 units left of the camera's middle).
  EXPECT_GT(count_colour(s, {280, 417, 460, 421}, GRASS), 600) << "the hill's top";
  // The pond further right, and the hills in the distance.
  EXPECT_GT(count_colour(s, {632, 456, 752, 478}, WATER), 1500) << "the water";
  EXPECT_GT(count_colour(s, {0, 200, WIDTH, 440}, HILL), 3000) << "the distant hills";
  // The fixed banner darkens the top, and the vector title stands on it.
  EXPECT_GT(count_colour(s, {0, 0, 100, 60}, BANNER), 5000) << "the banner";
  EXPECT_GT(count_colour(s, {300, 0, 660, 64}, TITLE), 500) << "the title";
  // The media scenes are on the other page.
  EXPECT_EQ(count_colour(s, {0, 0, WIDTH, HEIGHT}, HEADING), 0);
}

TEST(KwfSample, RefusesUnknownArguments) {
  for (std::vector<std::string> arguments : {std::vector<std::string>{"--colour", "green"},
                                             std::vector<std::string>{"--page", "3"},
                                             std::vector<std::string>{"--page", "0"}}) {
    PROGRAM_RUN run = run_program(built_program("kwf-sample"), arguments, 30);
    EXPECT_EQ(run.exit_code, 2) << arguments[0] << " " << arguments[1];
    EXPECT_NE(run.out.find("usage: kwf-sample"), std::string::npos) << run.out;
  }
}

}  // namespace
