// Framework worlds: the cost of one tick of tile-map collision for a walking object, of
// loading a large collision map, of drawing a full vector object into a memory bitmap,
// of loading a layered tile map and of drawing a screen of tiles into a memory bitmap.
#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "kwf/collision.h"
#include "kwf/kwf.h"
#include "kwf/tile_collision.h"
#include "kwf/tilemap.h"
#include "kwf/vector.h"
#include "kwf/view.h"
#include "tests/support/kwf_canvas.h"

namespace {

constexpr int TILE = 16;

// Rolling hills: every row-6 tile is a floor, every fourth column a rising slope in row 5
// followed by a plateau tile, then a falling slope.
KWF_COLLISION_TILEMAP *hills(int width, int height) {
  KWF_COLLISION_TILEMAP *map = kwf_create_collision_tilemap(width, height, TILE, TILE);
  if (!map) return nullptr;
  map->flags = KWF_COLLISION_TILEMAP_DATA | KWF_COLLISION_TILEMAP_SLOPES;
  signed char rising[TILE], falling[TILE];
  for (int i = 0; i < TILE; i++) {
    rising[i] = static_cast<signed char>(15 - i);
    falling[i] = static_cast<signed char>(i);
  }
  const int slope = KWF_COLLISION_TILE_SOLID_TOP | KWF_COLLISION_TILE_SLOPE;
  for (int row = 6; row < height; row += 8)
    for (int column = 0; column < width; column++) {
      map->tile[row][column].flags = KWF_COLLISION_TILE_SOLID_TOP;
      int value = column * 7 + row;
      kwf_set_collision_tile_data(map, column, row, &value, 1);
      switch (column % 4) {
        case 0:
          map->tile[row - 1][column].flags = slope;
          kwf_set_collision_tile_slope(map, column, row - 1, rising);
          break;
        case 1:
          map->tile[row - 1][column].flags = KWF_COLLISION_TILE_SOLID_TOP;
          break;
        case 2:
          map->tile[row - 1][column].flags = slope;
          kwf_set_collision_tile_slope(map, column, row - 1, falling);
          break;
      }
    }
  return map;
}

// One tick as a platform game runs it: walk sideways, stop at walls, fall, land, stand.
void BM_WalkerTick(benchmark::State &state) {
  KWF_COLLISION_TILEMAP *map = hills(64, 16);
  KWF_COLLISION_OBJECT *walker = kwf_create_collision_object(0, 0, 16, 24, 8, 8, 0);
  if (!map || !walker) {
    state.SkipWithError("cannot build the map");
    return;
  }
  for (auto _ : state) {
    kwf_move_collision_object_x(walker, walker->x + 1.5f);
    if (kwf_check_tilemap_collision_right(walker, map))
      kwf_move_collision_object_x(walker, kwf_get_tilemap_collision_x(walker, map));
    kwf_move_collision_object_y(walker, walker->y + 2);
    if (kwf_check_tilemap_collision_bottom(walker, map))
      kwf_move_collision_object_y(walker, kwf_get_tilemap_collision_y(walker, map));
    kwf_move_collision_object_y(walker, kwf_get_tilemap_walk_position(walker, map, KWF_TILEMAP_WALK));
    benchmark::DoNotOptimize(walker->y);
  }
  kwf_destroy_collision_object(walker);
  kwf_destroy_collision_tilemap(map);
}
BENCHMARK(BM_WalkerTick);

// Saves the map (which it then destroys) into a file called name, and measures loading
// that file again with the format's functions; `tiles` is how many one load reads.
template <typename MAP, typename SAVE>
void measure_loading(benchmark::State &state, const std::string &name, MAP *map, SAVE save,
                     MAP *(*load)(const char *), void (*destroy)(MAP *), int64_t tiles) {
  static TEMP_FOLDER folder;
  std::string path = folder.path + "/" + name;
  bool saved = map && save(map, path.c_str());
  destroy(map);
  if (!saved) {
    state.SkipWithError("cannot save the map");
    return;
  }
  for (auto _ : state) {
    MAP *loaded = load(path.c_str());
    if (!loaded) state.SkipWithError("cannot load the map");
    destroy(loaded);
  }
  state.SetItemsProcessed(state.iterations() * tiles);
}

// Loading a map of side × side tiles with data values and slope tables.
void BM_LoadCollisionTilemap(benchmark::State &state) {
  int side = static_cast<int>(state.range(0));
  measure_loading(state, "map-" + std::to_string(side) + ".ctm", hills(side, side), kwf_save_collision_tilemap,
                  kwf_load_collision_tilemap, kwf_destroy_collision_tilemap, int64_t{side} * side);
}
BENCHMARK(BM_LoadCollisionTilemap)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A ring of 256 spokes, 100 units long and 1 thick, drawn into a 960 × 540 memory
// bitmap, plain and as an extrusion.
void BM_DrawVectorObject(benchmark::State &state) {
  bool extrude = state.range(0) != 0;
  if (!start_allegro_for_drawing()) {
    state.SkipWithError("cannot start Allegro");
    return;
  }
  KWF_VECTOR_OBJECT *star = kwf_create_vector_object();
  {
    KWF_TEST_VIEW screen(960, 540);
    KWF_CANVAS canvas(960, 540);
    kwf_select_view(screen.view);
    for (int i = 0; i < KWF_VECTOR_MAX_SEGMENTS; i++) {
      float angle = static_cast<float>(i) * 0.0245f;
      float x = std::cos(angle), y = std::sin(angle), z = static_cast<float>(i % 50);
      kwf_add_vector_segment(star, 100 * x, 100 * y, z, 200 * x, 200 * y, z,
                             al_map_rgb(i, 255 - i, 128), 1);
    }
    for (auto _ : state) {
      if (extrude)
        kwf_draw_morphed_vector_object_extrusion(star, 480, 270, 0, 1, 1, 1, 100, 1);
      else
        kwf_draw_vector_object(star, 480, 270, 0, 1);
    }
  }
  kwf_destroy_vector_object(star);
}
BENCHMARK(BM_DrawVectorObject)->ArgName("extrude")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A map of four side × side layers, every tile index different along a row.
KWF_TILEMAP *patterned_tilemap(int side) {
  KWF_TILEMAP *map = kwf_create_tilemap(side, side, 4);
  for (int layer = 0; map && layer < map->layers; layer++)
    for (int row = 0; row < side; row++)
      for (int column = 0; column < side; column++)
        map->layer[layer]->data[row][column] = static_cast<int16_t>((column * 3 + row + layer) % 12);
  return map;
}

// Loading a map of four side × side layers.
void BM_LoadTilemap(benchmark::State &state) {
  int side = static_cast<int>(state.range(0));
  measure_loading(state, "map-" + std::to_string(side) + ".ktm", patterned_tilemap(side), kwf_save_tilemap,
                  kwf_load_tilemap, kwf_destroy_tilemap, int64_t{4} * side * side);
}
BENCHMARK(BM_LoadTilemap)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// One layer of 32 × 32 tiles (11 pictures, one of them animated) drawn over a 960 × 540
// memory bitmap: at depth 0 (33 × 20 tiles) and half the focal length away (49 × 29).
void BM_RenderTilemapLayer(benchmark::State &state) {
  if (!start_allegro_for_drawing()) {
    state.SkipWithError("cannot start Allegro");
    return;
  }
  KWF_TILEMAP *map = patterned_tilemap(64);
  KWF_TILESET *tileset = kwf_create_tileset(32, 32);
  {
    KWF_TEST_VIEW screen(960, 540);
    KWF_CANVAS canvas(960, 540);
    kwf_select_view(screen.view);
    kwf_add_tile(tileset, nullptr);
    for (int i = 1; i < 12; i++) {
      KWF_ANIMATION *picture = kwf_create_animation();
      kwf_animation_add_bitmap(picture, create_filled_bitmap(32, 32, al_map_rgb(20 * i, 255 - 20 * i, 90)));
      kwf_animation_add_frame(picture, 0, 0, 0, 0, -1, -1, 0, 1, 0);
      kwf_add_tile(tileset, picture);
    }
    tileset->tile[11]->flags = KWF_TILE_ANIMATED;
    tileset->tile[11]->frame_list[0] = 1;
    tileset->tile[11]->frame_list[1] = 11;
    tileset->tile[11]->frame_list_total = 2;
    map->layer[0]->z = static_cast<float>(state.range(0));
    int tick = 0;
    for (auto _ : state) kwf_render_tilemap(map, tileset, 0, tick++, 37.5f, -12, 0, al_map_rgb(255, 255, 255));
  }
  kwf_destroy_tileset(tileset);
  kwf_destroy_tilemap(map);
}
BENCHMARK(BM_RenderTilemapLayer)->ArgName("depth")->Arg(0)->Arg(480)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
