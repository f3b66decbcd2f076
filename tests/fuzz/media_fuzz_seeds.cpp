// Writes the seed corpora of the framework media fuzz targets: font settings files,
// animation files and music settings files of the shapes the tests use.
// Usage: media_fuzz_seeds FOLDER (writes FOLDER/font, FOLDER/animation, FOLDER/music)
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/animation_fixture.h"
#include "tests/support/temp_home.h"

namespace {

using SEEDS = std::vector<std::pair<std::string, std::string>>;

// One settings section per glyph, e.g. glyph(65, 4, 0, 6, 10) gives "[glyph 65]" with x=4, y=0,
// width=6 and height=10.
std::string glyph(int index, int x, int y, int w, int h) {
  return "[glyph " + std::to_string(index) + "]\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) +
         "\nwidth=" + std::to_string(w) + "\nheight=" + std::to_string(h) + "\n";
}

SEEDS font_seeds() {
  std::string sheet = "[Settings]\nadjust=1.000000\nscale=1.000000\n";
  // All 256 codes as 3 × 3 cells, 16 to a row: c = 17 lands at x = 1 + 1 × 4 = 5 and y = 1 + 1 × 3
  // = 4.
  for (int c = 0; c < 256; c++) sheet += glyph(c, 1 + (c % 16) * 4, 1 + (c / 16) * 3, 3, 3);
  // The "outside" seed has no Settings section and gives glyph 66 a negative x.
  return {{"sheet", sheet},
          {"plain", "[Settings]\nadjust=0.000000\nscale=2.000000\n" + glyph(32, 0, 0, 4, 10) + glyph(65, 4, 0, 6, 10)},
          {"outside", glyph(65, 60, 40, 10, 10) + glyph(66, -2, 0, 5, 5)},
          {"no-settings", glyph(97, 0, 0, 8, 8)}};
}

SEEDS animation_seeds() {
  std::string png = animation_quad_png();
  // A frame count of 2 followed by two frames, shared by the v1 seeds and the no-bitmaps seed.
  std::string two_frames = animation_le16(2) + animation_frame(0, 2) + animation_frame(1, 3);
  return {
      {"v1", animation_header(1) + animation_le16(1) + animation_embedded(png) + two_frames + animation_le32(0)},
      {"v1-once", animation_header(1) + animation_le16(2) + animation_embedded(png) + animation_embedded(png) +
                      two_frames + animation_le32(1)},
      {"v0", animation_header(0) + animation_le16(1) + png + animation_le16(1) + animation_frame(0, 1) +
                 animation_le32(0)},
      {"v2", animation_header(2)},
      {"no-bitmaps", animation_header(1) + animation_le16(0) + two_frames + animation_le32(0)},
  };
}

SEEDS music_seeds() {
  return {{"loop", "[loop]\nstart = 0.1\nend = 0.3\n"},
          {"disabled", "[loop]\ndisabled = true\n"},
          {"gain", "[settings]\ngain = 2.5\n"},
          {"all", "[loop]\nstart=0.05\nend=0.45\ndisabled=false\n[settings]\ngain=25\n"}};
}

// Stops at the first seed that cannot be written, naming both its folder and its name.
bool write_seeds(const std::string &folder, const SEEDS &seeds) {
  for (const auto &[name, bytes] : seeds)
    if (!write_test_file(folder + "/seed-" + name, bytes)) {
      std::fprintf(stderr, "media_fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
      return false;
    }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: media_fuzz_seeds FOLDER\n");
    return 2;
  }
  if (!al_init() || !al_init_image_addon()) return 1;
  // Memory bitmaps, so the PNG made for the animation seeds needs no display.
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::string folder = argv[1];
  // Each set goes into its own subfolder, and a failure in one set skips the sets after it.
  bool ok = write_seeds(folder + "/font", font_seeds()) && write_seeds(folder + "/animation", animation_seeds()) &&
            write_seeds(folder + "/music", music_seeds());
  return ok ? 0 : 1;
}
