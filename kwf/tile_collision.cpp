// Tile-map collision: edge crossing tests against solid tile sides, slope surfaces, and
// the positions that put a collision object back where it must stand.
// Depends on kwf/collision (objects, tile addressing).
#include "kwf/tile_collision.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Start of the tile row or column holding v; rows above 0 start at negative multiples.
double unit_start(double v, int size) { return size * std::floor(v / size); }

// Offset of v inside its tile, 0 to size.
double offset_in(double v, int size) {
  double offset = std::fmod(v, static_cast<double>(size));
  return offset < 0.0 ? offset + size : offset;
}

const KWF_COLLISION_TILE *tile_at(const KWF_COLLISION_TILEMAP *map, double x, double y) {
  return kwf_get_collision_tile(map, static_cast<float>(x), static_cast<float>(y));
}

bool has_slope(const KWF_COLLISION_TILE *tile) {
  return (tile->flags & KWF_COLLISION_TILE_SLOPE) && tile->slope;
}

bool is_sloped(const KWF_COLLISION_TILE *tile, int side) {
  return has_slope(tile) && (tile->flags & side);
}

// The table's height at an offset inside the tile; the index never leaves the table,
// even for an offset that rounded up to the tile size or is not a number.
int surface(const KWF_COLLISION_TILEMAP *map, const KWF_COLLISION_TILE *tile, double offset) {
  int last = std::max(map->tile_width, map->tile_height) - 1;
  int index = offset >= 0.0 ? static_cast<int>(std::min(offset, static_cast<double>(last))) : 0;
  return tile->slope[index];
}

// The middle point of an edge with the object at `position` on the axis the edge faces
// (y for the top and bottom edges, x for the sides).
struct Middle {
  double facing;       // world coordinate on the facing axis
  double across;       // world coordinate on the other axis
  double offset;       // the point's offset from the object's position on the facing axis
  int facing_size;     // tile size on the facing axis
  int across_size;     // tile size on the other axis
  bool vertical;       // the facing axis is y
};

Middle middle_of(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map,
                 const KWF_COLLISION_LIST &edge, bool vertical, float position) {
  const KWF_COLLISION_POINT &point = edge.point[0];
  if (vertical)
    return {position + point.y, object->x + point.x, point.y, map->tile_height,
            map->tile_width, true};
  return {position + point.x, object->y + point.y, point.x, map->tile_width,
          map->tile_height, false};
}

// The tile `shift` units past the middle point on the facing axis.
const KWF_COLLISION_TILE *tile_under(const KWF_COLLISION_TILEMAP *map, const Middle &middle,
                                     double shift) {
  double facing = middle.facing + shift;
  return middle.vertical ? tile_at(map, middle.across, facing) : tile_at(map, facing, middle.across);
}

// The surface coordinate of the sloped tile (solid on `side`) `shift` units past the
// middle point; false when that tile is not one.
bool surface_under(const KWF_COLLISION_TILEMAP *map, const Middle &middle, int side,
                   double shift, double *surface_at) {
  const KWF_COLLISION_TILE *tile = tile_under(map, middle, shift);
  if (!is_sloped(tile, side)) return false;
  *surface_at = unit_start(middle.facing + shift, middle.facing_size) +
                surface(map, tile, offset_in(middle.across, middle.across_size));
  return true;
}

// Whether a point of the edge went into another tile row (vertical) or column in the
// direction of the last move and found the side flag there.
bool edge_hits(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map,
               const KWF_COLLISION_LIST &edge, bool vertical, int side) {
  int size = vertical ? map->tile_height : map->tile_width;
  float old_position = vertical ? object->old_y : object->old_x;
  float position = vertical ? object->y : object->x;
  bool forward = (vertical ? object->dy : object->dx) > 0;
  int count = std::clamp(edge.count, 0, KWF_COLLISION_MAX_POINTS);
  for (int i = 0; i < count; i++) {
    const KWF_COLLISION_POINT &point = edge.point[i];
    float along = vertical ? point.y : point.x;
    double before = std::floor((old_position + along) / static_cast<double>(size));
    double after = std::floor((position + along) / static_cast<double>(size));
    if (forward ? !(after > before) : !(after < before)) continue;
    if (tile_at(map, object->x + point.x, object->y + point.y)->flags & side) return true;
  }
  return false;
}

// Whether the bottom middle point passed the surface of a sloped floor in the row it was
// in before the move (on or above it then, below it now); the surface's y when it did.
bool passed_floor_surface(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map,
                          double *surface_at) {
  Middle before = middle_of(object, map, object->bottom, true, object->old_y);
  Middle now = middle_of(object, map, object->bottom, true, object->y);
  double surface_y;
  if (!surface_under(map, before, KWF_COLLISION_TILE_SOLID_TOP, 0.0, &surface_y)) return false;
  if (!(before.facing <= surface_y && now.facing > surface_y)) return false;
  *surface_at = surface_y;
  return true;
}

// The position that puts an edge on the tile under its middle point when that tile is
// solid on `side`: the slope surface, or the plain tile's unit at `plain_offset` from its
// start; `unchanged` otherwise.
float find_edge(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map,
                const KWF_COLLISION_LIST &edge, bool vertical, int side, int plain_offset) {
  float position = vertical ? object->y : object->x;
  Middle middle = middle_of(object, map, edge, vertical, position);
  if (!(tile_under(map, middle, 0.0)->flags & side)) return position;
  double edge_at;
  if (!surface_under(map, middle, side, 0.0, &edge_at))
    edge_at = unit_start(middle.facing, middle.facing_size) + plain_offset;
  return static_cast<float>(edge_at - middle.offset);
}

// The position that puts the `first` edge on the surface of the sloped tile (solid on
// `first_side`) under its middle point, else the `second` edge likewise, else the current one.
float onto_surface(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map,
                   bool vertical, const KWF_COLLISION_LIST &first, int first_side,
                   const KWF_COLLISION_LIST &second, int second_side) {
  float position = vertical ? object->y : object->x;
  for (auto [edge, side] : {std::pair{&first, first_side}, std::pair{&second, second_side}}) {
    Middle middle = middle_of(object, map, *edge, vertical, position);
    double surface_at;
    if (surface_under(map, middle, side, 0.0, &surface_at))
      return static_cast<float>(surface_at - middle.offset);
  }
  return position;
}

}  // namespace

bool kwf_check_tilemap_collision_top(const KWF_COLLISION_OBJECT *object,
                                     const KWF_COLLISION_TILEMAP *map) {
  return object->dy < 0 && edge_hits(object, map, object->top, true, KWF_COLLISION_TILE_SOLID_BOTTOM);
}

bool kwf_check_tilemap_collision_bottom(const KWF_COLLISION_OBJECT *object,
                                        const KWF_COLLISION_TILEMAP *map) {
  if (!(object->dy > 0)) return false;
  double surface_y;
  return edge_hits(object, map, object->bottom, true, KWF_COLLISION_TILE_SOLID_TOP) ||
         passed_floor_surface(object, map, &surface_y);
}

bool kwf_check_tilemap_collision_left(const KWF_COLLISION_OBJECT *object,
                                      const KWF_COLLISION_TILEMAP *map) {
  return object->dx < 0 && edge_hits(object, map, object->left, false, KWF_COLLISION_TILE_SOLID_RIGHT);
}

bool kwf_check_tilemap_collision_right(const KWF_COLLISION_OBJECT *object,
                                       const KWF_COLLISION_TILEMAP *map) {
  return object->dx > 0 && edge_hits(object, map, object->right, false, KWF_COLLISION_TILE_SOLID_LEFT);
}

bool kwf_check_tilemap_collision(const KWF_COLLISION_OBJECT *object,
                                 const KWF_COLLISION_TILEMAP *map) {
  return kwf_check_tilemap_collision_top(object, map) ||
         kwf_check_tilemap_collision_bottom(object, map) ||
         kwf_check_tilemap_collision_left(object, map) ||
         kwf_check_tilemap_collision_right(object, map);
}

bool kwf_check_tilemap_collision_slope(const KWF_COLLISION_OBJECT *object,
                                       const KWF_COLLISION_TILEMAP *map) {
  auto in_slope = [&](const KWF_COLLISION_LIST &edge, bool vertical, int side) {
    Middle middle = middle_of(object, map, edge, vertical, vertical ? object->y : object->x);
    return is_sloped(tile_under(map, middle, 0.0), side);
  };
  return (object->dy < 0 && in_slope(object->top, true, KWF_COLLISION_TILE_SOLID_BOTTOM)) ||
         in_slope(object->bottom, true, KWF_COLLISION_TILE_SOLID_TOP) ||
         in_slope(object->left, false, KWF_COLLISION_TILE_SOLID_RIGHT) ||
         in_slope(object->right, false, KWF_COLLISION_TILE_SOLID_LEFT);
}

float kwf_get_tilemap_collision_x(const KWF_COLLISION_OBJECT *object,
                                  const KWF_COLLISION_TILEMAP *map) {
  if (object->old_x > object->x) {
    Middle left = middle_of(object, map, object->left, false, object->x);
    return static_cast<float>(unit_start(left.facing, map->tile_width) + map->tile_width -
                              left.offset);
  }
  if (object->old_x < object->x) {
    Middle right = middle_of(object, map, object->right, false, object->x);
    return static_cast<float>(unit_start(right.facing, map->tile_width) - 1 - right.offset);
  }
  return object->x;
}

float kwf_get_tilemap_collision_y(const KWF_COLLISION_OBJECT *object,
                                  const KWF_COLLISION_TILEMAP *map) {
  if (object->old_y > object->y) {
    Middle top = middle_of(object, map, object->top, true, object->y);
    return static_cast<float>(unit_start(top.facing, map->tile_height) + map->tile_height -
                              top.offset);
  }
  if (object->old_y < object->y) {
    Middle bottom = middle_of(object, map, object->bottom, true, object->y);
    double surface_y;
    if (passed_floor_surface(object, map, &surface_y))
      return static_cast<float>(surface_y - 1 - bottom.offset);
    Middle before = middle_of(object, map, object->bottom, true, object->old_y);
    if (!has_slope(tile_under(map, bottom, 0.0)) && !has_slope(tile_under(map, before, 0.0)))
      return static_cast<float>(unit_start(bottom.facing, map->tile_height) - 1 - bottom.offset);
    return kwf_get_tilemap_walk_position(object, map, KWF_TILEMAP_WALK);
  }
  return object->y;
}

float kwf_get_tilemap_slope_y(const KWF_COLLISION_OBJECT *object,
                              const KWF_COLLISION_TILEMAP *map) {
  return onto_surface(object, map, true, object->top, KWF_COLLISION_TILE_SOLID_BOTTOM,
                      object->bottom, KWF_COLLISION_TILE_SOLID_TOP);
}

float kwf_get_tilemap_slope_x(const KWF_COLLISION_OBJECT *object,
                              const KWF_COLLISION_TILEMAP *map) {
  return onto_surface(object, map, false, object->left, KWF_COLLISION_TILE_SOLID_RIGHT,
                      object->right, KWF_COLLISION_TILE_SOLID_LEFT);
}

float kwf_get_tilemap_walk_position(const KWF_COLLISION_OBJECT *object,
                                    const KWF_COLLISION_TILEMAP *map, int flags) {
  if (!(flags & KWF_TILEMAP_WALK)) return 0.0f;
  Middle bottom = middle_of(object, map, object->bottom, true, object->y);
  int row = map->tile_height;
  // A slope in the point's tile, the row below (walking down onto it) or the row above
  // (walking up into it).
  for (double shift : {0.0, static_cast<double>(row), -static_cast<double>(row)}) {
    double surface_y;
    if (surface_under(map, bottom, KWF_COLLISION_TILE_SOLID_TOP, shift, &surface_y))
      return static_cast<float>(surface_y - 1 - bottom.offset);
  }
  if (tile_under(map, bottom, 0.0)->flags & KWF_COLLISION_TILE_SOLID_TOP)
    return static_cast<float>(unit_start(bottom.facing, row) - 1 - bottom.offset);
  if (!(tile_under(map, bottom, row)->flags & KWF_COLLISION_TILE_SOLID_TOP)) return object->y;
  return static_cast<float>(unit_start(bottom.facing + row, row) - 1 - bottom.offset);
}

float kwf_find_edge_bottom(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map) {
  return find_edge(object, map, object->bottom, true, KWF_COLLISION_TILE_SOLID_TOP, 0);
}

float kwf_find_edge_top(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map) {
  return find_edge(object, map, object->top, true, KWF_COLLISION_TILE_SOLID_BOTTOM,
                   map->tile_height - 1);
}

float kwf_find_edge_left(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map) {
  return find_edge(object, map, object->left, false, KWF_COLLISION_TILE_SOLID_RIGHT,
                   map->tile_width - 1);
}

float kwf_find_edge_right(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map) {
  return find_edge(object, map, object->right, false, KWF_COLLISION_TILE_SOLID_LEFT, 0);
}
