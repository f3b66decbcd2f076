// Fuzz target: any bytes as a tile-map file. What loads must save, load again and save
// the same bytes; every layer is then drawn with a small tileset from several camera
// positions (near, far, huge) and ticks into a memory bitmap seen through a view.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>

#include "kwf/handle.h"
#include "kwf/tilemap.h"
#include "kwf/view.h"
#include "tests/fuzz/fuzz_memory_file.h"
#include "tests/support/kwf_canvas.h"

namespace {

struct CAMERA {
  float x, y, z;
};
constexpr CAMERA CAMERAS[] = {{0, 0, 0}, {-37, 1000, 50}, {1e9f, -3e38f, -70}, {2.5f, 0.5f, 900}};

// A memory canvas seen through a view, and a tileset of 8 × 8 tiles: 0 and 1 plain, 2
// animated through 1, 0 and 99 (a tile that does not exist).
struct STAGE {
  KWF_CANVAS canvas{64, 64};
  KWF_TEST_VIEW view{64, 64};
  KWF_HANDLE<KWF_TILESET, kwf_destroy_tileset> tileset{kwf_create_tileset(8, 8)};
};

KWF_ANIMATION *square(ALLEGRO_COLOR colour) {
  KWF_ANIMATION *animation = kwf_create_animation();
  if (!animation || !kwf_animation_add_bitmap(animation, create_filled_bitmap(8, 8, colour))) return animation;
  kwf_animation_add_frame(animation, 0, 0, 0, 0, -1, -1, 0, 1, 0);
  return animation;
}

STAGE *set_up() {
  if (!start_allegro_for_drawing()) return nullptr;
  static STAGE stage;
  KWF_TILESET *tileset = stage.tileset.get();
  if (!tileset || !kwf_add_tile(tileset, square(al_map_rgb(255, 0, 0))) ||
      !kwf_add_tile(tileset, square(al_map_rgb(0, 255, 0))) || !kwf_add_tile(tileset, nullptr))
    return nullptr;
  KWF_TILE *animated = tileset->tile[2];
  animated->flags = KWF_TILE_ANIMATED;
  const int16_t entries[] = {1, 0, 99};
  for (int i = 0; i < 3; i++) animated->frame_list[i] = entries[i];
  animated->frame_list_total = 3;
  kwf_select_view(stage.view.view);
  return &stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static STAGE *stage = set_up();
  ALLEGRO_FILE *file = stage ? open_fuzz_input(data, size) : nullptr;
  if (!file) return 0;
  KWF_TILEMAP *map = kwf_load_tilemap_f(file);
  al_fclose(file);
  if (!map) return 0;
  check_round_trip(map, kwf_save_tilemap_f, kwf_load_tilemap_f, kwf_destroy_tilemap);
  ALLEGRO_COLOR tint = al_map_rgba(255, 255, 255, 128);
  for (int layer = -1; layer <= map->layers; layer++)
    for (const CAMERA &camera : CAMERAS)
      for (int tick : {0, 2, -1})
        kwf_render_tilemap(map, stage->tileset.get(), layer, tick, camera.x, camera.y, camera.z, tint);
  kwf_destroy_tilemap(map);
  return 0;
}
