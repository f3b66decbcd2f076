// The generated pictures: every file the game loads is there with a fitting size, the
// fret board's lanes lie where the game's depth projection moves the notes, hammer-on
// heads differ from strummed heads by more than colour, and the generators write the
// same bytes on every run.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *COLOURS[] = {"green", "red", "yellow", "blue", "orange"};
constexpr float FRET_X[] = {320, 400, 480, 560, 640};
constexpr float VANISH_X = 480, VANISH_Y = 270, FOCAL = 960;
constexpr float BOARD_X = 200, BOARD_Y = 320;

std::string data_folder() { return std::string(STRUMVALE_BUILD_DIR) + "/data"; }

using BITMAP_PTR = std::unique_ptr<ALLEGRO_BITMAP, void (*)(ALLEGRO_BITMAP *)>;

BITMAP_PTR load_picture(const std::string &name) {
  return BITMAP_PTR(al_load_bitmap((data_folder() + "/" + name).c_str()), al_destroy_bitmap);
}

// Luminance (premultiplied by alpha, as drawn over black) of a pixel.
float luminance(ALLEGRO_BITMAP *bmp, int x, int y) {
  ALLEGRO_COLOR c = al_get_pixel(bmp, x, y);
  return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

class ArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(al_init());
    ASSERT_TRUE(al_init_image_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  }
};

TEST_F(ArtTest, EveryPictureTheGameLoadsIsThereWithAFittingSize) {
  BITMAP_PTR strum = load_picture("note_green_strum.png");
  ASSERT_TRUE(strum);
  int note = al_get_bitmap_width(strum.get());
  std::vector<std::string> note_sized;
  for (const char *c : COLOURS) {
    note_sized.push_back(std::string("note_") + c + "_strum.png");
    note_sized.push_back(std::string("note_") + c + ".png");
    note_sized.push_back(std::string("fret_button_") + c + ".png");
  }
  for (const std::string &name : note_sized) {
    BITMAP_PTR bmp = load_picture(name);
    ASSERT_TRUE(bmp) << name;
    EXPECT_EQ(al_get_bitmap_width(bmp.get()), note) << name;
    EXPECT_EQ(al_get_bitmap_height(bmp.get()), note) << name;
  }
  struct SIZE_RULE {
    const char *name;
    int width, height;  // 0: any, checked against the screen below
  } rules[] = {{"studio.png", 960, 540}, {"beat_line.png", 400, 0},   {"fret_board.png", 0, 0},
               {"fret_buttons.png", 0, 0}, {"fret_button.png", 0, 0}, {"strum_bar.png", 0, 0},
               {"svl_logo.png", 0, 0},     {"platinum_record.png", 32, 32}, {"allegro_icon.png", 0, 0}};
  for (const SIZE_RULE &rule : rules) {
    BITMAP_PTR bmp = load_picture(rule.name);
    ASSERT_TRUE(bmp) << rule.name;
    int w = al_get_bitmap_width(bmp.get()), h = al_get_bitmap_height(bmp.get());
    if (rule.width) {
      EXPECT_EQ(w, rule.width) << rule.name;
    }
    if (rule.height) {
      EXPECT_EQ(h, rule.height) << rule.name;
    }
    EXPECT_LE(w, 960) << rule.name;
    EXPECT_LE(h, 540) << rule.name;
  }
  // The board pictures are drawn flat at (200, 320) and must stay on the screen.
  for (const char *name : {"fret_board.png", "fret_buttons.png"}) {
    BITMAP_PTR bmp = load_picture(name);
    EXPECT_LE(BOARD_X + al_get_bitmap_width(bmp.get()), 960) << name;
    EXPECT_LE(BOARD_Y + al_get_bitmap_height(bmp.get()), 540) << name;
  }
}

// The four silver lane dividers of a row: the most prominent brightness peaks, at
// sub-pixel precision. Empty when fewer than four stand out.
std::vector<float> lane_dividers(ALLEGRO_BITMAP *board, int row, int reach) {
  int w = al_get_bitmap_width(board);
  std::vector<float> lum(w);
  for (int x = 0; x < w; x++) lum[x] = luminance(board, x, row);
  std::vector<std::pair<float, float>> peaks;  // prominence, position
  for (int x = reach; x < w - reach; x++) {
    if (lum[x] < lum[x - 1] || lum[x] <= lum[x + 1]) continue;
    float low = *std::min_element(lum.begin() + (x - reach), lum.begin() + (x + reach + 1));
    // Parabola through the peak and its neighbours for the sub-pixel centre.
    float a = lum[x - 1], b = lum[x], c = lum[x + 1];
    float shift = (a - 2 * b + c) != 0 ? 0.5f * (a - c) / (a - 2 * b + c) : 0;
    peaks.push_back({b - low, x + 0.5f + shift});
  }
  std::sort(peaks.begin(), peaks.end(), [](auto &p, auto &q) { return p.first > q.first; });
  if (peaks.size() < 4 || peaks[3].first < 0.02f) return {};
  std::vector<float> out;
  for (int i = 0; i < 4; i++) out.push_back(peaks[i].second + BOARD_X);
  std::sort(out.begin(), out.end());
  return out;
}

// The board picture is the board seen through the game's depth projection: at the row
// where notes cross the strike line and at a row near the far end, each lane's centre
// lies within 2 pixels of the fret's projected x.
TEST_F(ArtTest, BoardLanesFollowTheProjectedFrets) {
  BITMAP_PTR board = load_picture("fret_board.png");
  BITMAP_PTR note = load_picture("note_green_strum.png");
  ASSERT_TRUE(board && note);
  // Notes are placed by their pivot (h, 1.25h - 2) at y = 1.25h - 2 + 420 (lift aside).
  float h = (float)(al_get_bitmap_width(note.get()) / 2);
  float note_row = 1.25f * h - 2 + 420;
  struct ROW_CASE {
    float depth;
    int reach;  // pixels either side a divider must outshine
  } cases[] = {{0, 8}, {600, 6}, {1800, 4}};
  for (const ROW_CASE &rc : cases) {
    float scale = FOCAL / (FOCAL + rc.depth);
    float y = VANISH_Y + (note_row - VANISH_Y) * scale;
    std::vector<float> d = lane_dividers(board.get(), (int)std::floor(y - BOARD_Y), rc.reach);
    ASSERT_EQ(d.size(), 4u) << "depth " << rc.depth;
    float centre[5] = {d[0] - (d[1] - d[0]) / 2, (d[0] + d[1]) / 2, (d[1] + d[2]) / 2, (d[2] + d[3]) / 2,
                       d[3] + (d[3] - d[2]) / 2};
    for (int f = 0; f < 5; f++) {
      float projected = VANISH_X + (FRET_X[f] - VANISH_X) * scale;
      EXPECT_NEAR(centre[f], projected, 2.0f) << "fret " << f << " at depth " << rc.depth;
    }
  }
}

// Hammer-on heads carry a bright core where strummed heads have a dark cap, so they
// differ in lightness, not only in hue; all heads share one outline.
TEST_F(ArtTest, HammerOnHeadsDifferFromStrummedHeadsBeyondColour) {
  BITMAP_PTR first = load_picture("note_green_strum.png");
  ASSERT_TRUE(first);
  int size = al_get_bitmap_width(first.get());
  int cx = size / 2, cy = (int)(1.25f * (size / 2) - 2) - 1;
  for (const char *c : COLOURS) {
    BITMAP_PTR strum = load_picture(std::string("note_") + c + "_strum.png");
    BITMAP_PTR hammer = load_picture(std::string("note_") + c + ".png");
    ASSERT_TRUE(strum && hammer) << c;
    EXPECT_LT(luminance(strum.get(), cx, cy), 0.3f) << c;
    EXPECT_GT(luminance(hammer.get(), cx, cy), 0.8f) << c;
    int differing = 0, outline_mismatch = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        differing += std::fabs(luminance(strum.get(), x, y) - luminance(hammer.get(), x, y)) > 0.25f;
        bool inside = al_get_pixel(strum.get(), x, y).a > 0.5f;
        outline_mismatch += inside != (al_get_pixel(first.get(), x, y).a > 0.5f);
      }
    EXPECT_GT(differing, size * size / 40) << c;
    EXPECT_EQ(outline_mismatch, 0) << c;
  }
}

// Every file of a folder tree, as relative path -> bytes.
std::vector<std::pair<std::string, std::string>> folder_files(const std::string &root) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto &entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      out.push_back({fs::relative(entry.path(), root).string(), read_test_file(entry.path().string())});
  std::sort(out.begin(), out.end());
  return out;
}

// Both generators, run twice into two folders, write byte-identical trees: pictures,
// charts and Ogg Vorbis stems alike.
TEST_F(ArtTest, GeneratorsWriteTheSameBytesOnEveryRun) {
  TEMP_HOME home;
  std::string font = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
  std::vector<PROGRAM_RUN> runs;
  for (const char *run : {"a", "b"}) {
    std::string folder = home.path + "/" + run;
    fs::create_directories(folder + "/art");
    runs.push_back(start_program(built_program("strumvale-art"), {folder + "/art", folder + "/preview.png", font}));
    runs.push_back(start_program(built_program("strumvale-demo-songs"), {folder + "/songs"}));
  }
  for (PROGRAM_RUN &run : runs) {
    finish_program(run, 240);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  }
  auto a = folder_files(home.path + "/a"), b = folder_files(home.path + "/b");
  ASSERT_EQ(a.size(), b.size());
  size_t oggs = 0;
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].first, b[i].first);
    EXPECT_FALSE(a[i].second.empty()) << a[i].first;
    EXPECT_TRUE(a[i].second == b[i].second) << a[i].first << " differs between runs";
    oggs += a[i].first.size() > 4 && a[i].first.substr(a[i].first.size() - 4) == ".ogg";
  }
  EXPECT_GE(oggs, 12u);
}

}  // namespace
