// Collision objects and collision tile maps: an object is a box described by four lists
// of probe points (its edges), moved one axis at a time; a map is an endlessly repeating
// grid of tiles with solidity flags, optional integer data and optional slope tables.
// Objects are tested against each other here; the tests of objects against a map are in
// kwf/tile_collision. Both have file formats ("KWF_COBJECT", "KWF_CTILEMAP").
// Coordinates are floats in world units (pixels of the tile grid); y grows downward.
// Depends on Allegro's file routines and kwf/file (the float encoding).
#pragma once
#include <allegro5/allegro.h>

constexpr int KWF_COLLISION_MAX_POINTS = 32;  // probe points in one edge list

// Tile flags.
constexpr int KWF_COLLISION_TILE_SOLID_TOP = 1;     // stops objects moving down
constexpr int KWF_COLLISION_TILE_SOLID_BOTTOM = 2;  // stops objects moving up
constexpr int KWF_COLLISION_TILE_SOLID_LEFT = 4;    // stops objects moving right
constexpr int KWF_COLLISION_TILE_SOLID_RIGHT = 8;   // stops objects moving left
constexpr int KWF_COLLISION_TILE_SLOPE = 16;        // the solid surface follows `slope`

// Map flags: what the map's file holds for every tile.
constexpr int KWF_COLLISION_TILEMAP_DATA = 1;    // a count and that many data values
constexpr int KWF_COLLISION_TILEMAP_SLOPES = 2;  // a presence byte and maybe a slope table

// Limits of a map: the file stores sizes as signed 16-bit numbers and a tile's data
// count as a signed byte; the tile count keeps a map's tile records within a few
// hundred megabytes.
constexpr int KWF_COLLISION_TILEMAP_MAX_SIZE = 32767;         // width, height, tile sizes
constexpr long KWF_COLLISION_TILEMAP_MAX_TILES = 16777216;    // width × height
constexpr int KWF_COLLISION_TILE_MAX_DATA = 127;              // data values of one tile

struct KWF_COLLISION_POINT {
  float x, y;  // relative to the object's position
};

// One edge of an object; point 0 is the middle of the edge.
struct KWF_COLLISION_LIST {
  KWF_COLLISION_POINT point[KWF_COLLISION_MAX_POINTS];
  int count;  // points in use
};

// A moving box. Its extents relative to the position are point 0 of each list: left =
// `left` x, right = `right` x, top = `top` y, bottom = `bottom` y.
struct KWF_COLLISION_OBJECT {
  KWF_COLLISION_LIST top, bottom, left, right;
  float x, y;          // position
  float old_x, old_y;  // position before the last move on that axis
  float dx, dy;        // last move on that axis (new − old)
  int flags;           // the caller's value, kept and saved with the object
};

// One map tile. `data` and `slope` come from malloc and are freed with the map.
struct KWF_COLLISION_TILE {
  int *data;            // the tile's data values, or null
  signed char *slope;   // max(tile_width, tile_height) surface heights, or null: one per
                        // pixel column (floors, ceilings) or row (walls), from the
                        // tile's top or left side
  int flags;            // KWF_COLLISION_TILE_* bits
  int data_count;       // values in `data` when there are several (up to
                        // KWF_COLLISION_TILE_MAX_DATA); below 1, a non-null `data` holds
                        // one value, as when a caller sets `data` alone
};

struct KWF_COLLISION_TILEMAP {
  KWF_COLLISION_TILE **tile;  // `height` rows of `width` tiles; row 0 is the top
  int width, height;          // tiles
  int tile_width, tile_height;  // world units
  int flags;                  // KWF_COLLISION_TILEMAP_* bits
};

// Objects.

// Builds an object at position (0, 0) whose box spans (x, y) to (x + w − 1, y + h − 1)
// relative to its position, with a probe point every x_spacing along the top and bottom
// and every y_spacing along the sides, plus each edge's middle and far end. Null when a
// number is not finite, a spacing is not above 0, an edge would need more than 32 points
// (w / x_spacing or h / y_spacing above 30) or memory runs out. Free with
// kwf_destroy_collision_object.
KWF_COLLISION_OBJECT *kwf_create_collision_object(float x, float y, float w, float h,
                                                  float x_spacing, float y_spacing,
                                                  int flags);
// Rebuilds an existing object by the same rules (position and moves back to 0). False,
// leaving the object unchanged, for arguments the create function refuses.
bool kwf_recreate_collision_object(KWF_COLLISION_OBJECT *object, float x, float y, float w,
                                   float h, float x_spacing, float y_spacing, int flags);
// Frees the object; accepts null.
void kwf_destroy_collision_object(KWF_COLLISION_OBJECT *object);

// Set the position on one axis (or both) and record the move: old = previous, d = new −
// old. False, leaving the object unchanged, when a new coordinate is not finite.
bool kwf_move_collision_object_x(KWF_COLLISION_OBJECT *object, float x);
bool kwf_move_collision_object_y(KWF_COLLISION_OBJECT *object, float y);
bool kwf_move_collision_object_xy(KWF_COLLISION_OBJECT *object, float x, float y);

// Absolute edges: left and right x; the top and bottom forms return y values.
float kwf_get_collision_object_left_x(const KWF_COLLISION_OBJECT *object);
float kwf_get_collision_object_right_x(const KWF_COLLISION_OBJECT *object);
float kwf_get_collision_object_top_x(const KWF_COLLISION_OBJECT *object);
float kwf_get_collision_object_bottom_x(const KWF_COLLISION_OBJECT *object);

// True when the two boxes overlap; edges are inclusive, so boxes sharing a row touch.
bool kwf_check_object_collision(const KWF_COLLISION_OBJECT *a, const KWF_COLLISION_OBJECT *b);

// Positions that put the object just beside the other one: its right edge one unit left
// of the other's left edge, its left edge one unit right of the other's right edge, its
// bottom one unit above the other's top, its top one unit below the other's bottom.
float kwf_get_object_left_x(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);
float kwf_get_object_right_x(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);
float kwf_get_object_top_y(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);
float kwf_get_object_bottom_y(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);
// The side the object came from by its last move: the right position when dx < 0, the
// left one when dx > 0, else the current x; the y form likewise with dy (bottom when
// moving up, top when moving down).
float kwf_get_object_collision_x(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);
float kwf_get_object_collision_y(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other);

// Reads a "KWF_COBJECT" file at the file's position (the file stays open) and builds the
// saved box with the given spacings. A file of another version gives the default 32 × 32
// object at (0, 0) with spacing 32. Null for a short or wrong header, a file that ends
// before the flags, a saved box the create function refuses, or no memory. Free with
// kwf_destroy_collision_object.
KWF_COLLISION_OBJECT *kwf_load_collision_object_f(ALLEGRO_FILE *file, float x_spacing,
                                                  float y_spacing);
// As the _f form on the file at path; null also when it cannot be opened.
KWF_COLLISION_OBJECT *kwf_load_collision_object(const char *path, float x_spacing,
                                                float y_spacing);
// Writes the object's box (from the lists' points 0) and flags; false when a write failed.
bool kwf_save_collision_object_f(const KWF_COLLISION_OBJECT *object, ALLEGRO_FILE *file);
// As the _f form into a new file at path; false also when it cannot be created or closed.
bool kwf_save_collision_object(const KWF_COLLISION_OBJECT *object, const char *path);

// Tile maps.

// A map of width × height tiles of tile_width × tile_height units, every tile and the
// map flags 0. Null when a size is not from 1 to KWF_COLLISION_TILEMAP_MAX_SIZE, the map
// would have more than KWF_COLLISION_TILEMAP_MAX_TILES tiles, or memory runs out. Free
// with kwf_destroy_collision_tilemap.
KWF_COLLISION_TILEMAP *kwf_create_collision_tilemap(int width, int height, int tile_width,
                                                    int tile_height);
// Frees every tile's data and slope table, the rows and the map; accepts null.
void kwf_destroy_collision_tilemap(KWF_COLLISION_TILEMAP *map);

// Column and row of the tile at a world coordinate. The map repeats endlessly: the
// coordinate is first wrapped into the map; one that is not finite counts as 0.
int kwf_get_collision_tile_x(const KWF_COLLISION_TILEMAP *map, float x);
int kwf_get_collision_tile_y(const KWF_COLLISION_TILEMAP *map, float y);
// The tile at a world position (wrapped as above); valid until the map is destroyed.
KWF_COLLISION_TILE *kwf_get_collision_tile(const KWF_COLLISION_TILEMAP *map, float x, float y);

// The flags of the tile at (x, y) masked with mask.
int kwf_get_collision_tilemap_flag(const KWF_COLLISION_TILEMAP *map, float x, float y, int mask);
// True when the tile at (x, y) has any of the required bits and none of the excluded ones.
bool kwf_check_collision_tilemap_flag(const KWF_COLLISION_TILEMAP *map, float x, float y,
                                      int required, int excluded);
// Data value `index` of the tile at (x, y); 0 when the tile has no value there.
int kwf_get_collision_tilemap_data(const KWF_COLLISION_TILEMAP *map, float x, float y, int index);

// Replace the data values or the slope table (max(tile_width, tile_height) heights) of the
// tile at column, row with copies; a null or empty source removes them. False, leaving
// the tile unchanged, when column or row lies outside the map, count is above
// KWF_COLLISION_TILE_MAX_DATA or memory runs out.
bool kwf_set_collision_tile_data(KWF_COLLISION_TILEMAP *map, int column, int row,
                                 const int *values, int count);
bool kwf_set_collision_tile_slope(KWF_COLLISION_TILEMAP *map, int column, int row,
                                  const signed char *heights);

// Reads a "KWF_CTILEMAP" file at the file's position (the file stays open). A short
// header prints "read failed" and a wrong one "collision header fail" with its text on
// standard output. Null for a wrong header, another version, sizes the create function
// refuses, a file that ends inside the tiles or no memory. Free with
// kwf_destroy_collision_tilemap.
KWF_COLLISION_TILEMAP *kwf_load_collision_tilemap_f(ALLEGRO_FILE *file);
// As the _f form on the file at path; null also when it cannot be opened.
KWF_COLLISION_TILEMAP *kwf_load_collision_tilemap(const char *path);
// Writes the map; with KWF_COLLISION_TILEMAP_DATA every tile's data values (as many as
// kwf_get_collision_tilemap_data reads), with KWF_COLLISION_TILEMAP_SLOPES every tile's
// slope table. False when a size or a data
// count does not fit the file's fields or a write failed.
bool kwf_save_collision_tilemap_f(const KWF_COLLISION_TILEMAP *map, ALLEGRO_FILE *file);
// As the _f form into a new file at path; false also when it cannot be created or closed.
bool kwf_save_collision_tilemap(const KWF_COLLISION_TILEMAP *map, const char *path);
