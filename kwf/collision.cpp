// Collision objects and collision tile maps: building and moving probe-point boxes,
// testing two boxes, addressing a wrapping tile grid, and the "KWF_COBJECT" and
// "KWF_CTILEMAP" file formats.
// Depends on Allegro's file routines, kwf/file (the framework float encoding) and
// kwf/binary_file (the file headers).
#include "kwf/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>   // printf: the loader's two failure lines
#include <cstdlib>  // calloc, malloc, free
#include <cstring>

#include "kwf/binary_file.h"
#include "kwf/file.h"
#include "kwf/handle.h"

namespace {

// 16-byte headers; a reader checks the name and the zero byte after it.
constexpr KWF_FILE_FORMAT OBJECT_FORMAT = {"KWF_COBJECT", 16, 12};
constexpr KWF_FILE_FORMAT TILEMAP_FORMAT = {"KWF_CTILEMAP", 16, 13};
constexpr int CURRENT_VERSION = 0;
constexpr float DEFAULT_OBJECT_SIZE = 32.0f;      // what a file of another version gives
constexpr long MIN_TILE_BYTES = 4;                // a tile's flags, the least it takes in a file

using Tilemap = KWF_HANDLE<KWF_COLLISION_TILEMAP, kwf_destroy_collision_tilemap>;
using Object = KWF_HANDLE<KWF_COLLISION_OBJECT, kwf_destroy_collision_object>;

// Fills one edge: its middle, then a point every `spacing` from `start` while below
// start + length, then the far end (start + length − 1). `across` is the edge's fixed
// coordinate. False when the points do not fit the list.
bool fill_edge(KWF_COLLISION_LIST *edge, bool vertical, float start, float length,
               float spacing, float across) {
  // Point 0 is always the edge's middle. The getters read its fixed coordinate as the edge's
  // offset. Spacing 8 over start 0 and length 32 gives 16, then 0, 8, 16, 24, then 31: six points,
  // with the middle listed twice.
  edge->count = 0;
  auto put = [&](float along) {
    edge->point[edge->count++] = vertical ? KWF_COLLISION_POINT{across, along}
                                          : KWF_COLLISION_POINT{along, across};
  };
  put(start + length / 2);
  for (int step = 0;; step++) {
    // Each point is computed from the step count rather than by adding spacing again and again, so
    // rounding does not build up along a long edge.
    float along = start + static_cast<float>(step) * spacing;
    if (!(along < start + length)) break;
    // The loop stops one slot short of the list's end, so the far-end point still has room.
    if (edge->count == KWF_COLLISION_MAX_POINTS - 1) return false;  // the far end needs a slot
    put(along);
  }
  put(start + length - 1);
  return true;
}

bool build_object(KWF_COLLISION_OBJECT *object, float x, float y, float w, float h,
                  float x_spacing, float y_spacing, int flags) {
  // Zero or negative spacing would never move past the edge's end, so it is refused here along
  // with values that are not finite.
  for (float value : {x, y, w, h, x_spacing, y_spacing})
    if (!std::isfinite(value)) return false;
  if (x_spacing <= 0.0f || y_spacing <= 0.0f) return false;
  // Builds into a local copy, so a failure leaves *object unchanged. On success the copy also
  // zeroes the position and motion fields (x, y, old values, dx, dy), because only the edges and
  // flags are filled in.
  KWF_COLLISION_OBJECT built = {};
  // Right and bottom are the last pixels inside the box: x 10 and w 32 give right 41.
  float right = x + w - 1, bottom = y + h - 1;
  if (!fill_edge(&built.top, false, x, w, x_spacing, y) ||
      !fill_edge(&built.bottom, false, x, w, x_spacing, bottom) ||
      !fill_edge(&built.left, true, y, h, y_spacing, x) ||
      !fill_edge(&built.right, true, y, h, y_spacing, right))
    return false;
  built.flags = flags;
  *object = built;
  return true;
}

// Wraps a coordinate into 0 to span (the map repeats endlessly); one that is not finite
// counts as 0.
double wrap(float value, double span) {
  if (!std::isfinite(value)) return 0.0;
  // A negative remainder is moved up into range: span 320 and value -10 give -10, then 310.
  double wrapped = std::fmod(static_cast<double>(value), span);
  if (wrapped < 0.0) wrapped += span;
  return wrapped < span ? wrapped : 0.0;  // a tiny negative remainder can round up to span
}

void clear_tile_data(KWF_COLLISION_TILE *tile) {
  free(tile->data);
  tile->data = nullptr;
  tile->data_count = 0;
}

// Values a tile holds: a `data` set through the record without a count is one value.
int data_count(const KWF_COLLISION_TILE *tile) {
  return tile->data ? std::max(tile->data_count, 1) : 0;
}

int slope_size(const KWF_COLLISION_TILEMAP *map) {
  // A slope array holds this many bytes, both in memory and in the file: 16 for 16 x 8 tiles.
  return std::max(map->tile_width, map->tile_height);
}

// One tile as the map's flags say the file holds it. False when the file ends inside it
// or memory runs out; what was allocated stays with the tile for the map to free.
bool read_tile(ALLEGRO_FILE *file, const KWF_COLLISION_TILEMAP *map, KWF_COLLISION_TILE *tile) {
  if (map->flags & KWF_COLLISION_TILEMAP_DATA) {
    // The count is a signed byte, so 0 and any stored byte from 128 to 255 mean no data. End of
    // file gives -1, which kwf_file_failed catches.
    int count = static_cast<signed char>(al_fgetc(file));
    if (kwf_file_failed(file)) return false;
    if (count > 0) {
      tile->data = static_cast<int *>(malloc(sizeof(int) * count));
      if (!tile->data) return false;
      tile->data_count = count;
      // These reads are not checked one by one. The end-of-file state stays set, so the test after
      // the flags covers them.
      for (int i = 0; i < count; i++) tile->data[i] = al_fread32le(file);
    }
  }
  if (map->flags & KWF_COLLISION_TILEMAP_SLOPES) {
    int present = al_fgetc(file);
    if (kwf_file_failed(file)) return false;
    // Any nonzero presence byte means the slope's bytes follow.
    if (present != 0) {
      size_t size = static_cast<size_t>(slope_size(map));
      tile->slope = static_cast<signed char *>(malloc(size));
      // A buffer read only in part stays on the tile, and the map's destruction frees it.
      if (!tile->slope || al_fread(file, tile->slope, size) != size) return false;
    }
  }
  tile->flags = al_fread32le(file);
  return !kwf_file_failed(file);
}

bool write_tile(ALLEGRO_FILE *file, const KWF_COLLISION_TILEMAP *map,
                const KWF_COLLISION_TILE *tile) {
  bool ok = true;
  if (map->flags & KWF_COLLISION_TILEMAP_DATA) {
    int count = data_count(tile);
    // More values than the file format allows fail the whole save. Counts within the limit are
    // written as a single byte.
    if (count > KWF_COLLISION_TILE_MAX_DATA) return false;
    ok &= al_fputc(file, count) != EOF;
    for (int i = 0; i < count; i++) ok &= al_fwrite32le(file, tile->data[i]) == 4;
  }
  if (map->flags & KWF_COLLISION_TILEMAP_SLOPES) {
    ok &= al_fputc(file, tile->slope ? 1 : 0) != EOF;
    if (tile->slope) {
      size_t size = static_cast<size_t>(slope_size(map));
      ok &= al_fwrite(file, tile->slope, size) == size;
    }
  }
  // The order is data, slope, flags, the same order read_tile expects.
  return ok && al_fwrite32le(file, tile->flags) == 4;
}

// Sizes are stored in 16-bit fields, and a size of zero is refused.
bool fits_file_size(int value) { return value >= 1 && value <= KWF_COLLISION_TILEMAP_MAX_SIZE; }

}  // namespace

// Objects.

KWF_COLLISION_OBJECT *kwf_create_collision_object(float x, float y, float w, float h,
                                                  float x_spacing, float y_spacing,
                                                  int flags) {
  auto *object = static_cast<KWF_COLLISION_OBJECT *>(calloc(1, sizeof(KWF_COLLISION_OBJECT)));
  // When calloc fails the null result is returned without building.
  if (object && !build_object(object, x, y, w, h, x_spacing, y_spacing, flags)) {
    free(object);
    return nullptr;
  }
  return object;
}

bool kwf_recreate_collision_object(KWF_COLLISION_OBJECT *object, float x, float y, float w,
                                   float h, float x_spacing, float y_spacing, int flags) {
  return build_object(object, x, y, w, h, x_spacing, y_spacing, flags);
}

void kwf_destroy_collision_object(KWF_COLLISION_OBJECT *object) { free(object); }

bool kwf_move_collision_object_x(KWF_COLLISION_OBJECT *object, float x) {
  if (!std::isfinite(x)) return false;
  // The sign of dx later decides which side of another object kwf_get_object_collision_x snaps to.
  object->old_x = object->x;
  object->x = x;
  object->dx = x - object->old_x;
  return true;
}

bool kwf_move_collision_object_y(KWF_COLLISION_OBJECT *object, float y) {
  if (!std::isfinite(y)) return false;
  object->old_y = object->y;
  object->y = y;
  object->dy = y - object->old_y;
  return true;
}

bool kwf_move_collision_object_xy(KWF_COLLISION_OBJECT *object, float x, float y) {
  // Both values are checked before either move, so a bad y cannot leave x moved alone.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  kwf_move_collision_object_x(object, x);
  kwf_move_collision_object_y(object, y);
  return true;
}

float kwf_get_collision_object_left_x(const KWF_COLLISION_OBJECT *object) {
  return object->x + object->left.point[0].x;
}

float kwf_get_collision_object_right_x(const KWF_COLLISION_OBJECT *object) {
  return object->x + object->right.point[0].x;
}

float kwf_get_collision_object_top_x(const KWF_COLLISION_OBJECT *object) {
  // Gives a y coordinate: the object's y plus the top edge's offset.
  return object->y + object->top.point[0].y;
}

float kwf_get_collision_object_bottom_x(const KWF_COLLISION_OBJECT *object) {
  return object->y + object->bottom.point[0].y;
}

bool kwf_check_object_collision(const KWF_COLLISION_OBJECT *a, const KWF_COLLISION_OBJECT *b) {
  // The bounds are inclusive, so touching boxes count as colliding. A spans top 0 to bottom 31: b
  // with top 31 collides, b with top 32 does not.
  return kwf_get_collision_object_bottom_x(b) >= kwf_get_collision_object_top_x(a) &&
         kwf_get_collision_object_bottom_x(a) >= kwf_get_collision_object_top_x(b) &&
         kwf_get_collision_object_right_x(b) >= kwf_get_collision_object_left_x(a) &&
         kwf_get_collision_object_right_x(a) >= kwf_get_collision_object_left_x(b);
}

float kwf_get_object_left_x(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other) {
  // Gives the x that puts the object's right edge one pixel left of the other's left edge: other
  // left 100 and right offset 31 give 68, so the right edge sits at 99.
  return kwf_get_collision_object_left_x(other) - object->right.point[0].x - 1;
}

float kwf_get_object_right_x(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other) {
  // Puts the object's left edge one pixel past the other's right edge: other right 131 and left
  // offset 0 give 132.
  return kwf_get_collision_object_right_x(other) - object->left.point[0].x + 1;
}

float kwf_get_object_top_y(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other) {
  return kwf_get_collision_object_top_x(other) - object->bottom.point[0].y - 1;
}

float kwf_get_object_bottom_y(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_OBJECT *other) {
  return kwf_get_collision_object_bottom_x(other) - object->top.point[0].y + 1;
}

float kwf_get_object_collision_x(const KWF_COLLISION_OBJECT *object,
                                 const KWF_COLLISION_OBJECT *other) {
  // Moving left puts the object to the other's right, and moving right puts it to the other's
  // left. With no motion the x stays as it is.
  if (object->dx < 0) return kwf_get_object_right_x(object, other);
  if (object->dx > 0) return kwf_get_object_left_x(object, other);
  return object->x;
}

float kwf_get_object_collision_y(const KWF_COLLISION_OBJECT *object,
                                 const KWF_COLLISION_OBJECT *other) {
  // Moving up puts the object below the other, and moving down puts it on top. With no motion the
  // y stays as it is.
  if (object->dy < 0) return kwf_get_object_bottom_y(object, other);
  if (object->dy > 0) return kwf_get_object_top_y(object, other);
  return object->y;
}

KWF_COLLISION_OBJECT *kwf_load_collision_object_f(ALLEGRO_FILE *file, float x_spacing,
                                                  float y_spacing) {
  int version = kwf_read_file_header(file, OBJECT_FORMAT);
  if (version == KWF_NOT_THIS_FORMAT) return nullptr;
  // The default box is made first, so a file of another version returns a 32 x 32 box with spacing
  // 32 and ignores the caller's spacing.
  Object object(kwf_create_collision_object(0, 0, DEFAULT_OBJECT_SIZE, DEFAULT_OBJECT_SIZE,
                                            DEFAULT_OBJECT_SIZE, DEFAULT_OBJECT_SIZE, 0));
  if (!object || version != CURRENT_VERSION) return object.release();
  float left = kwf_fread_float(file);
  float top = kwf_fread_float(file);
  float x_extent = kwf_fread_float(file);
  float y_extent = kwf_fread_float(file);
  int flags = al_fread32le(file);
  // The file stores right minus left, so adding 1 restores the size: left 0 and right 31 give 31,
  // then 32. On a failed read the handle frees the object.
  if (kwf_file_failed(file) || !kwf_recreate_collision_object(object.get(), left, top, x_extent + 1,
                                                       y_extent + 1, x_spacing, y_spacing, flags))
    return nullptr;
  return object.release();
}

KWF_COLLISION_OBJECT *kwf_load_collision_object(const char *path, float x_spacing,
                                                float y_spacing) {
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_collision_object_f(file.get(), x_spacing, y_spacing) : nullptr;
}

bool kwf_save_collision_object_f(const KWF_COLLISION_OBJECT *object, ALLEGRO_FILE *file) {
  // Only the edge offsets and flags are saved. Position and motion are not saved, and the spacing
  // comes from the caller at load time.
  float left = object->left.point[0].x, top = object->top.point[0].y;
  bool ok = kwf_write_file_header(file, OBJECT_FORMAT, CURRENT_VERSION);
  ok = ok && kwf_fwrite_float(file, left) && kwf_fwrite_float(file, top) &&
       kwf_fwrite_float(file, object->right.point[0].x - left) &&
       kwf_fwrite_float(file, object->bottom.point[0].y - top);
  return ok && al_fwrite32le(file, object->flags) == 4;
}

bool kwf_save_collision_object(const KWF_COLLISION_OBJECT *object, const char *path) {
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_collision_object_f(object, file);
  });
}

// Tile maps.

KWF_COLLISION_TILEMAP *kwf_create_collision_tilemap(int width, int height, int tile_width,
                                                    int tile_height) {
  // The product is computed in long so a huge width times height cannot overflow before the limit
  // is checked.
  if (!fits_file_size(width) || !fits_file_size(height) || !fits_file_size(tile_width) ||
      !fits_file_size(tile_height) ||
      static_cast<long>(width) * height > KWF_COLLISION_TILEMAP_MAX_TILES)
    return nullptr;
  Tilemap map(static_cast<KWF_COLLISION_TILEMAP *>(calloc(1, sizeof(KWF_COLLISION_TILEMAP))));
  if (!map) return nullptr;
  // calloc zeroes the rows, so every tile starts with no data, no slope and flags 0.
  map->tile = static_cast<KWF_COLLISION_TILE **>(calloc(height, sizeof(KWF_COLLISION_TILE *)));
  if (!map->tile) return nullptr;
  // The width is still 0 at this point, so on failure the destruction frees only the row arrays.
  // Rows not yet allocated are null and are skipped.
  map->height = height;  // the rows made so far are freed with the map
  for (int row = 0; row < height; row++) {
    map->tile[row] = static_cast<KWF_COLLISION_TILE *>(calloc(width, sizeof(KWF_COLLISION_TILE)));
    if (!map->tile[row]) return nullptr;
  }
  map->width = width;
  map->tile_width = tile_width;
  map->tile_height = tile_height;
  return map.release();
}

void kwf_destroy_collision_tilemap(KWF_COLLISION_TILEMAP *map) {
  if (!map) return;
  // A map whose tile array was never allocated is freed without walking any rows.
  for (int row = 0; map->tile && row < map->height; row++) {
    if (!map->tile[row]) continue;
    for (int column = 0; column < map->width; column++) {
      free(map->tile[row][column].data);
      free(map->tile[row][column].slope);
    }
    free(map->tile[row]);
  }
  free(map->tile);
  free(map);
}

int kwf_get_collision_tile_x(const KWF_COLLISION_TILEMAP *map, float x) {
  double span = static_cast<double>(map->width) * map->tile_width;
  // Column 9 for x -10 on a map 10 tiles of 32 wide: wrapped to 310, then divided by 32.
  return static_cast<int>(wrap(x, span)) / map->tile_width;
}

int kwf_get_collision_tile_y(const KWF_COLLISION_TILEMAP *map, float y) {
  double span = static_cast<double>(map->height) * map->tile_height;
  return static_cast<int>(wrap(y, span)) / map->tile_height;
}

KWF_COLLISION_TILE *kwf_get_collision_tile(const KWF_COLLISION_TILEMAP *map, float x, float y) {
  // Wrapping keeps both indices inside the grid, so no range check is needed.
  return &map->tile[kwf_get_collision_tile_y(map, y)][kwf_get_collision_tile_x(map, x)];
}

int kwf_get_collision_tilemap_flag(const KWF_COLLISION_TILEMAP *map, float x, float y, int mask) {
  return kwf_get_collision_tile(map, x, y)->flags & mask;
}

bool kwf_check_collision_tilemap_flag(const KWF_COLLISION_TILEMAP *map, float x, float y,
                                      int required, int excluded) {
  int flags = kwf_get_collision_tile(map, x, y)->flags;
  // Any single required bit is enough, not all of them: required 3 with flags 1 gives true unless
  // an excluded bit is set.
  return (flags & required) && !(flags & excluded);
}

int kwf_get_collision_tilemap_data(const KWF_COLLISION_TILEMAP *map, float x, float y, int index) {
  const KWF_COLLISION_TILE *tile = kwf_get_collision_tile(map, x, y);
  // An index out of range returns 0, which looks the same as a stored 0.
  if (index < 0 || index >= data_count(tile)) return 0;
  return tile->data[index];
}

bool kwf_set_collision_tile_data(KWF_COLLISION_TILEMAP *map, int column, int row,
                                 const int *values, int count) {
  if (column < 0 || column >= map->width || row < 0 || row >= map->height ||
      count > KWF_COLLISION_TILE_MAX_DATA)
    return false;
  KWF_COLLISION_TILE *tile = &map->tile[row][column];
  // A null array or a count of zero or less removes the tile's data and counts as success.
  if (!values || count <= 0) {
    clear_tile_data(tile);
    return true;
  }
  // The copy is made before the old data is freed, so a failed allocation leaves the tile as it
  // was.
  int *copy = static_cast<int *>(malloc(sizeof(int) * count));
  if (!copy) return false;
  memcpy(copy, values, sizeof(int) * count);
  clear_tile_data(tile);
  tile->data = copy;
  tile->data_count = count;
  return true;
}

bool kwf_set_collision_tile_slope(KWF_COLLISION_TILEMAP *map, int column, int row,
                                  const signed char *heights) {
  if (column < 0 || column >= map->width || row < 0 || row >= map->height) return false;
  KWF_COLLISION_TILE *tile = &map->tile[row][column];
  signed char *copy = nullptr;
  // Null removes the slope. Otherwise heights must hold slope_size bytes.
  if (heights) {
    size_t size = static_cast<size_t>(slope_size(map));
    copy = static_cast<signed char *>(malloc(size));
    if (!copy) return false;
    memcpy(copy, heights, size);
  }
  free(tile->slope);
  tile->slope = copy;
  return true;
}

KWF_COLLISION_TILEMAP *kwf_load_collision_tilemap_f(ALLEGRO_FILE *file) {
  // One byte more than the longest header, so the zero after it ends the printed text.
  char header[KWF_MAX_FILE_HEADER + 1] = {};  // the zero after it ends the printed text
  bool whole = false;
  int version = kwf_read_file_header_bytes(file, TILEMAP_FORMAT, header, &whole);
  // A cut-off header is still judged with zero padding. Its padded version byte reads 0, the width
  // reads below then fail, and kwf_file_failed returns null.
  if (!whole) printf("read failed\n");
  if (version == KWF_NOT_THIS_FORMAT) {
    printf("collision header fail %s\n", header);
    return nullptr;
  }
  // Unlike the object loader, any other version is refused outright.
  if (version != CURRENT_VERSION) return nullptr;
  int width = al_fread16le(file);
  int height = al_fread16le(file);
  int tile_width = al_fread16le(file);
  int tile_height = al_fread16le(file);
  int flags = al_fread32le(file);
  if (kwf_file_failed(file)) return nullptr;
  // Refuse a file too short for the tiles it declares before building a huge map.
  int64_t size = al_fsize(file), position = al_ftell(file);
  // Each tile takes at least 4 bytes, so a 100 x 100 map needs 40000 bytes left in the file. A
  // size or position of -1, from a stream with no known size, skips the test.
  if (size >= 0 && position >= 0 && width > 0 && height > 0 &&
      (size - position) / MIN_TILE_BYTES < static_cast<int64_t>(width) * height)
    return nullptr;
  // Dimensions of zero or beyond the limits make the creation fail, and the function then returns
  // null.
  Tilemap map(kwf_create_collision_tilemap(width, height, tile_width, tile_height));
  if (!map) return nullptr;
  // Set before the tiles are read, because read_tile decides which fields to read from these
  // flags.
  map->flags = flags;
  for (int row = 0; row < height; row++)
    for (int column = 0; column < width; column++)
      if (!read_tile(file, map.get(), &map->tile[row][column])) return nullptr;
  return map.release();
}

KWF_COLLISION_TILEMAP *kwf_load_collision_tilemap(const char *path) {
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_collision_tilemap_f(file.get()) : nullptr;
}

bool kwf_save_collision_tilemap_f(const KWF_COLLISION_TILEMAP *map, ALLEGRO_FILE *file) {
  // Sizes that could not be read back through the 16-bit fields are refused before anything is
  // written.
  if (!fits_file_size(map->width) || !fits_file_size(map->height) ||
      !fits_file_size(map->tile_width) || !fits_file_size(map->tile_height))
    return false;
  bool ok = kwf_write_file_header(file, TILEMAP_FORMAT, CURRENT_VERSION);
  for (int size : {map->width, map->height, map->tile_width, map->tile_height})
    ok = ok && al_fwrite16le(file, static_cast<int16_t>(size)) == 2;
  ok = ok && al_fwrite32le(file, map->flags) == 4;
  // Writing stops at the first failure.
  for (int row = 0; ok && row < map->height; row++)
    for (int column = 0; ok && column < map->width; column++)
      ok = write_tile(file, map, &map->tile[row][column]);
  return ok;
}

bool kwf_save_collision_tilemap(const KWF_COLLISION_TILEMAP *map, const char *path) {
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_collision_tilemap_f(map, file);
  });
}
