// Writes the seed corpora of the framework media fuzz targets: font settings files,
// animation files and music settings files of the shapes the tests use, and tilesets and
// tile maps written by the framework's own savers.
// Usage: media_fuzz_seeds FOLDER (writes FOLDER/font, FOLDER/animation, FOLDER/music,
// FOLDER/tileset, FOLDER/tilemap)
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kwf/kwf.h"
#include "kwf/tilemap.h"
#include "tests/support/animation_fixture.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

using SEEDS = std::vector<std::pair<std::string, std::string>>;

std::string glyph(int index, int x, int y, int w, int h) {
  return "[glyph " + std::to_string(index) + "]\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) +
         "\nwidth=" + std::to_string(w) + "\nheight=" + std::to_string(h) + "\n";
}

SEEDS font_seeds() {
  std::string sheet = "[Settings]\nadjust=1.000000\nscale=1.000000\n";
  for (int c = 0; c < 256; c++) sheet += glyph(c, 1 + (c % 16) * 4, 1 + (c / 16) * 3, 3, 3);
  return {{"sheet", sheet},
          {"plain", "[Settings]\nadjust=0.000000\nscale=2.000000\n" + glyph(32, 0, 0, 4, 10) + glyph(65, 4, 0, 6, 10)},
          {"outside", glyph(65, 60, 40, 10, 10) + glyph(66, -2, 0, 5, 5)},
          {"no-settings", glyph(97, 0, 0, 8, 8)}};
}

SEEDS animation_seeds() {
  std::string png = animation_quad_png();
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

// The bytes a framework saver writes (through a temporary file); empty when it fails.
std::string saved_bytes(const std::function<int(ALLEGRO_FILE *)> &save) {
  ALLEGRO_FILE *file = al_make_temp_file("seedXXXXXX", nullptr);
  if (!file) return {};
  std::string bytes;
  if (save(file) && al_fseek(file, 0, ALLEGRO_SEEK_SET)) {
    char block[4096];
    for (size_t n; (n = al_fread(file, block, sizeof block)) > 0;) bytes.append(block, n);
  }
  al_fclose(file);
  return bytes;
}

// A plain tileset of the quad picture and an empty tile, and one with user values and
// frame lists played in a loop and once.
SEEDS tileset_seeds() {
  KWF_TILESET *plain = kwf_create_tileset(2, 2);
  KWF_TILESET *animated = kwf_create_tileset(16, 8);
  SEEDS seeds;
  if (plain && animated) {
    kwf_add_tile(plain, nullptr);
    KWF_ANIMATION *quad = kwf_create_animation();
    kwf_animation_add_bitmap(quad, animation_quad_bitmap());
    kwf_animation_add_frame(quad, 0, 0, 0, 0, -1, -1, 0, 2, 0);
    kwf_add_tile(plain, quad);
    for (int i = 0; i < 3; i++) kwf_add_tile(animated, nullptr);
    animated->tile[1]->flags = KWF_TILE_ANIMATED | KWF_TILE_HAS_DATA;
    animated->tile[1]->data[3] = -40;
    animated->tile[2]->flags = KWF_TILE_ANIMATED | KWF_TILE_PLAY_ONCE;
    for (KWF_TILE *tile : {animated->tile[1], animated->tile[2]}) {
      const int16_t entries[] = {2, 1, 0, 7};
      for (int i = 0; i < 4; i++) tile->frame_list[i] = entries[i];
      tile->frame_list_total = 4;
    }
    animated->flags = 5;
    seeds = {{"plain", saved_bytes([&](ALLEGRO_FILE *f) { return kwf_save_tileset_f(plain, f); })},
             {"animated", saved_bytes([&](ALLEGRO_FILE *f) { return kwf_save_tileset_f(animated, f); })},
             {"newer", std::string("KWF_TILESET\0\0\0\0\1", 16)}};
  }
  kwf_destroy_tileset(plain);
  kwf_destroy_tileset(animated);
  return seeds;
}

// A one-layer map, and three layers of other sizes: a plane in depth with parallax, a
// solid one and a static grid.
SEEDS tilemap_seeds() {
  KWF_TILEMAP *single = kwf_create_tilemap(3, 2, 1);
  KWF_TILEMAP *layered = kwf_create_tilemap(5, 4, 3);
  SEEDS seeds;
  if (single && layered) {
    single->layer[0]->data[1][2] = 1;
    for (int layer = 0; layer < 3; layer++)
      for (int i = 0; i < 20; i++) layered->layer[layer]->data[i / 5][i % 5] = static_cast<int16_t>((i * 7 + layer) % 4 - 1);
    layered->layer[0]->z = 480;
    layered->layer[0]->speed_x = 0.5f;
    layered->layer[0]->scale = 2;
    layered->layer[1]->flags = KWF_TILEMAP_LAYER_SOLID;
    layered->layer[1]->x = -12.5f;
    layered->layer[2]->flags = KWF_TILEMAP_LAYER_STATIC;
    layered->flags = 3;
    seeds = {{"single", saved_bytes([&](ALLEGRO_FILE *f) { return kwf_save_tilemap_f(single, f); })},
             {"layered", saved_bytes([&](ALLEGRO_FILE *f) { return kwf_save_tilemap_f(layered, f); })}};
  }
  kwf_destroy_tilemap(single);
  kwf_destroy_tilemap(layered);
  return seeds;
}

bool write_seeds(const std::string &folder, const SEEDS &seeds) {
  if (seeds.empty()) {
    std::fprintf(stderr, "media_fuzz_seeds: no seeds for %s\n", folder.c_str());
    return false;
  }
  for (const auto &[name, bytes] : seeds)
    if (bytes.empty() || !write_test_file(folder + "/seed-" + name, bytes)) {
      std::fprintf(stderr, "media_fuzz_seeds: cannot make or write %s/%s\n", folder.c_str(), name.c_str());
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
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::string folder = argv[1];
  bool ok = write_seeds(folder + "/font", font_seeds()) && write_seeds(folder + "/animation", animation_seeds()) &&
            write_seeds(folder + "/music", music_seeds());
  // Tile pictures are saved through the framework, which must be running for it.
  KWF_SESSION session("", KWF_HEADLESS);
  ok = ok && session.started && write_seeds(folder + "/tileset", tileset_seeds()) &&
       write_seeds(folder + "/tilemap", tilemap_seeds());
  return ok ? 0 : 1;
}
