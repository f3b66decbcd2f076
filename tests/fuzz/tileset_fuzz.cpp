// Fuzz target: any bytes as a tileset file, loaded from disk (its pictures become managed
// resources). What loads must save, load again and save the same bytes; its tiles are
// asked for the tile of many ticks and drawn through a small map, as a plane and as a
// solid fixed grid, into a memory bitmap; then it is destroyed.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/tilemap.h"
#include "kwf/view.h"
#include "tests/fuzz/fuzz_memory_file.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int TICKS[] = {0, 1, 7, 1023, 1024, 5000, -3};

// What every run uses: the framework started headless (saving pictures needs it), a
// memory canvas seen through a view, a folder of its own (removed at exit) for the
// tileset file, and a map whose two layers hold the indices -1 to 14.
struct STAGE {
  KWF_SESSION session{"", KWF_HEADLESS};
  TEMP_FOLDER folder;
  KWF_CANVAS canvas{64, 64};
  KWF_TEST_VIEW view{64, 64};
  std::string path = folder.path + "/fuzz.kts";
  KWF_HANDLE<KWF_TILEMAP, kwf_destroy_tilemap> map{kwf_create_tilemap(4, 4, 2)};
};

STAGE *set_up() {
  // The loader names pictures it cannot read on standard output; keep the log readable.
  if (!start_allegro_for_drawing() || !std::freopen("/dev/null", "w", stdout)) return nullptr;
  static STAGE stage;
  if (!stage.session.started || !stage.map) return nullptr;
  for (int layer = 0; layer < 2; layer++)
    for (int i = 0; i < 16; i++) stage.map->layer[layer]->data[i / 4][i % 4] = static_cast<int16_t>(i - 1);
  stage.map->layer[1]->flags = KWF_TILEMAP_LAYER_STATIC | KWF_TILEMAP_LAYER_SOLID;
  kwf_select_view(stage.view.view);
  return &stage;
}

KWF_TILESET *load_unmanaged(ALLEGRO_FILE *file) { return kwf_load_tileset_f(file, nullptr); }

void exercise(const STAGE &stage, const KWF_TILESET *tileset) {
  ALLEGRO_COLOR tint = al_map_rgba(200, 255, 100, 255);
  for (int tick : TICKS) {
    for (int tile = -1; tile <= tileset->tiles; tile++) kwf_get_tile(tileset, tile, tick);
    kwf_render_tilemap(stage.map.get(), tileset, 0, tick, 5, -9, -20, tint);
    kwf_render_tilemap(stage.map.get(), tileset, 1, tick, 0, 0, 0, tint);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static STAGE *stage = set_up();
  if (!stage) return 0;
  if (!write_test_file(stage->path, std::string(reinterpret_cast<const char *>(data), size))) return 0;
  KWF_TILESET *tileset = kwf_load_tileset(stage->path.c_str());
  if (!tileset) return 0;
  check_round_trip(tileset, kwf_save_tileset_f, load_unmanaged, kwf_destroy_tileset);
  exercise(*stage, tileset);
  kwf_destroy_tileset(tileset);
  // Every picture the load recorded went with the tileset.
  if (kwf_resources != 0) fuzz_fault("resource entries left behind");
  return 0;
}
