// Fuzz target: any bytes as a collision object file and as a collision tile-map file.
// A map that loads must save, load again and save the same bytes; it is then walked over
// by an object that moves, falls, jumps and is put back by every test and correction,
// across the map's edges and by huge amounts.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kwf/collision.h"
#include "kwf/tile_collision.h"
#include "tests/fuzz/fuzz_memory_file.h"

namespace {

// Moves of every size a game could make, and some no game should.
constexpr float MOVES[] = {1, -1, 3.5f, -7, 15, -16, 17, -40, 1000, -1e30f, 3e38f};

void exercise(KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map) {
  for (float move : MOVES) {
    kwf_move_collision_object_x(object, object->x + move);
    if (kwf_check_tilemap_collision_left(object, map) || kwf_check_tilemap_collision_right(object, map))
      kwf_move_collision_object_x(object, kwf_get_tilemap_collision_x(object, map));
    kwf_move_collision_object_y(object, object->y - move);
    if (kwf_check_tilemap_collision_top(object, map) || kwf_check_tilemap_collision_bottom(object, map))
      kwf_move_collision_object_y(object, kwf_get_tilemap_collision_y(object, map));
    kwf_move_collision_object_y(object, kwf_get_tilemap_walk_position(object, map, KWF_TILEMAP_WALK));
    kwf_check_tilemap_collision(object, map);
    kwf_check_tilemap_collision_slope(object, map);
    kwf_get_tilemap_slope_x(object, map);
    kwf_get_tilemap_slope_y(object, map);
    kwf_find_edge_bottom(object, map);
    kwf_find_edge_top(object, map);
    kwf_find_edge_left(object, map);
    kwf_find_edge_right(object, map);
    kwf_get_collision_tilemap_data(map, object->x, object->y, static_cast<int>(move));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The tile-map loader names bad headers on standard output; keep the run's log readable.
  static const bool ready = al_init() && std::freopen("/dev/null", "w", stdout);
  ALLEGRO_FILE *file = ready ? open_fuzz_input(data, size) : nullptr;
  if (!file) return 0;
  KWF_COLLISION_OBJECT *object = kwf_load_collision_object_f(file, 4, 4);
  al_fseek(file, 0, ALLEGRO_SEEK_SET);
  KWF_COLLISION_TILEMAP *map = kwf_load_collision_tilemap_f(file);
  al_fclose(file);
  std::string ignored;
  if (object)
    save_to_memory([&](ALLEGRO_FILE *out) { return kwf_save_collision_object_f(object, out); }, &ignored);
  if (map) {
    check_round_trip(map, kwf_save_collision_tilemap_f, kwf_load_collision_tilemap_f,
                     kwf_destroy_collision_tilemap);
    KWF_COLLISION_OBJECT *walker = object ? object : kwf_create_collision_object(0, 0, 16, 16, 8, 8, 0);
    if (walker) exercise(walker, map);
    if (walker != object) kwf_destroy_collision_object(walker);
  }
  kwf_destroy_collision_tilemap(map);
  kwf_destroy_collision_object(object);
  return 0;
}
