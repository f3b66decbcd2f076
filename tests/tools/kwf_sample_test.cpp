// kwf-sample end to end: the built program under the test X display and sound server,
// with a private HOME, runs four seconds, says what its music did (playing, fading,
// stopped) and saves its last frame into the build folder, which is then probed for
// the framework-font text, the mirrored sprites and the status lines.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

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

  ASSERT_TRUE(al_init() && al_init_image_addon());
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::unique_ptr<ALLEGRO_BITMAP, BitmapCloser> shot(al_load_bitmap(screenshot_path().c_str()));
  ASSERT_NE(shot, nullptr) << "no screenshot at " << screenshot_path();
  ASSERT_EQ(al_get_bitmap_width(shot.get()), WIDTH);
  ASSERT_EQ(al_get_bitmap_height(shot.get()), HEIGHT);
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

TEST(KwfSample, RefusesUnknownArguments) {
  PROGRAM_RUN run = run_program(built_program("kwf-sample"), {"--colour", "green"}, 30);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.out.find("usage: kwf-sample"), std::string::npos) << run.out;
}

}  // namespace
