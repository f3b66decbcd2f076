// Tilesets and tile maps: tiles with frame lists, layered grids, the "KWF_TILESET" and
// "KWF_TILEMAP" file formats, and drawing layers as projected repeating planes or fixed
// screen grids.
// Depends on Allegro (files, blending, bitmap holding), kwf/animation, kwf/atlas,
// kwf/view (projection), kwf/kwf (virtual display size), kwf/file (float encoding) and
// kwf/binary_file (the file headers).
#include "kwf/tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>   // printf: the two status lines of packing and loading
#include <cstdlib>  // calloc, malloc, free
#include <cstring>
#include <vector>

#include "kwf/binary_file.h"
#include "kwf/file.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/view.h"

namespace {

// 16-byte headers; a reader checks the name and the zero byte after it.
constexpr KWF_FILE_FORMAT TILESET_FORMAT = {"KWF_TILESET", 16, 12};
constexpr KWF_FILE_FORMAT TILEMAP_FORMAT = {"KWF_TILEMAP", 16, 12};
constexpr int CURRENT_VERSION = 0;
// Columns and rows drawn beyond the ones that fit: the partly visible one at each side
// and one for rounding.
constexpr int EXTRA_CELLS = 3;

// The picture written for a tile that has none, so that its record stays readable.
const KWF_ANIMATION NO_PICTURE = {};

using Tile = KWF_HANDLE<KWF_TILE, kwf_destroy_tile>;
using Tileset = KWF_HANDLE<KWF_TILESET, kwf_destroy_tileset>;
using Layer = KWF_HANDLE<KWF_TILEMAP_LAYER, kwf_destroy_tilemap_layer>;
using Tilemap = KWF_HANDLE<KWF_TILEMAP, kwf_destroy_tilemap>;

bool write32(ALLEGRO_FILE *file, int32_t value) { return al_fwrite32le(file, value) == 4; }
bool write16(ALLEGRO_FILE *file, int value) {
  return al_fwrite16le(file, static_cast<int16_t>(value)) == 2;
}

bool valid_size(int size) { return size >= 1 && size <= KWF_TILEMAP_MAX_SIZE; }

const KWF_TILE *tile_at(const KWF_TILESET *tileset, int index) {
  if (!tileset || index < 0 || index >= std::min(tileset->tiles, KWF_TILESET_MAX_TILES)) return nullptr;
  return tileset->tile[index];
}

// Tiles in files.

bool read_tile(ALLEGRO_FILE *file, const char *path, KWF_TILESET *tileset) {
  KWF_ANIMATION *animation = kwf_load_animation_f(file, path);
  if (!animation) {
    std::printf("load animation failed\n");
    return false;
  }
  Tile tile(kwf_create_tile());
  if (!tile) {
    kwf_destroy_animation(animation);
    return false;
  }
  tile->animation = animation;
  tile->flags = al_fread32le(file);
  if (tile->flags & KWF_TILE_HAS_DATA)
    for (int &value : tile->data) value = al_fread32le(file);
  int32_t total = al_fread32le(file);
  if (kwf_file_failed(file) || total < 0 || total > KWF_TILE_MAX_FRAMES) return false;
  for (int i = 0; i < total; i++) tile->frame_list[i] = al_fread16le(file);
  if (kwf_file_failed(file)) return false;
  tile->frame_list_total = static_cast<int16_t>(total);
  tileset->tile[tileset->tiles++] = tile.release();
  return true;
}

// A missing tile is written as one without picture, flags or frames.
bool write_tile(ALLEGRO_FILE *file, const KWF_TILE *tile) {
  static const KWF_TILE no_tile = {};
  if (!tile) tile = &no_tile;
  int total = tile->frame_list_total;
  if (total < 0 || total > KWF_TILE_MAX_FRAMES) return false;
  if (!kwf_save_animation_f(tile->animation ? tile->animation : &NO_PICTURE, file) ||
      !write32(file, tile->flags))
    return false;
  if (tile->flags & KWF_TILE_HAS_DATA)
    for (int value : tile->data)
      if (!write32(file, value)) return false;
  if (!write32(file, total)) return false;
  for (int i = 0; i < total; i++)
    if (!write16(file, tile->frame_list[i])) return false;
  return true;
}

// Layers.

// A layer record with its row table but no rows yet (every row null).
KWF_TILEMAP_LAYER *new_layer(int width, int height) {
  if (!valid_size(width) || !valid_size(height)) return nullptr;
  auto *layer = static_cast<KWF_TILEMAP_LAYER *>(calloc(1, sizeof(KWF_TILEMAP_LAYER)));
  if (!layer) return nullptr;
  layer->data = static_cast<int16_t **>(calloc(height, sizeof(int16_t *)));
  if (!layer->data) {
    free(layer);
    return nullptr;
  }
  layer->width = width;
  layer->height = height;
  layer->scale = 1.0f;
  layer->speed_x = 1.0f;
  layer->speed_y = 1.0f;
  return layer;
}

// One row of little-endian tile indices; null when the file ends inside it.
int16_t *read_row(ALLEGRO_FILE *file, int width) {
  size_t bytes = static_cast<size_t>(width) * 2;
  auto *row = static_cast<int16_t *>(malloc(bytes));
  if (!row) return nullptr;
  if (al_fread(file, row, bytes) != bytes) {
    free(row);
    return nullptr;
  }
  // Each entry is rebuilt from its own two bytes, so the conversion works in place.
  const auto *raw = reinterpret_cast<const unsigned char *>(row);
  for (int i = 0; i < width; i++)
    row[i] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
  return row;
}

KWF_TILEMAP_LAYER *read_layer(ALLEGRO_FILE *file) {
  int width = al_fread16le(file);
  int height = al_fread16le(file);
  if (kwf_file_failed(file)) return nullptr;
  Layer layer(new_layer(width, height));
  if (!layer) return nullptr;
  for (int row = 0; row < height; row++)
    if (!(layer->data[row] = read_row(file, width))) return nullptr;
  for (float *value : {&layer->x, &layer->y, &layer->z, &layer->scale, &layer->speed_x, &layer->speed_y})
    *value = kwf_fread_float(file);
  layer->flags = al_fread32le(file);
  return kwf_file_failed(file) ? nullptr : layer.release();
}

bool fits_the_format(const KWF_TILEMAP_LAYER *layer) {
  if (!layer || !layer->data || !valid_size(layer->width) || !valid_size(layer->height)) return false;
  for (int row = 0; row < layer->height; row++)
    if (!layer->data[row]) return false;
  return true;
}

bool write_layer(ALLEGRO_FILE *file, const KWF_TILEMAP_LAYER *layer) {
  if (!write16(file, layer->width) || !write16(file, layer->height)) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(layer->width) * 2);
  for (int row = 0; row < layer->height; row++) {
    for (int i = 0; i < layer->width; i++) {
      auto value = static_cast<uint16_t>(layer->data[row][i]);
      bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
      bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
    if (al_fwrite(file, bytes.data(), bytes.size()) != bytes.size()) return false;
  }
  for (float value : {layer->x, layer->y, layer->z, layer->scale, layer->speed_x, layer->speed_y})
    if (!kwf_fwrite_float(file, value)) return false;
  return write32(file, layer->flags);
}

// Drawing.

// What every tile of one drawing pass shares.
struct Pass {
  const KWF_TILESET *tileset;
  int tick;
  ALLEGRO_COLOR tint;
  float scale;
  bool draw_empty;  // tile 0 too
};

void draw_cell(const Pass &pass, int index, double x, double y, float z) {
  if (index == 0 && !pass.draw_empty) return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const KWF_TILE *shown = tile_at(pass.tileset, kwf_get_tile(pass.tileset, index, pass.tick));
  if (shown && shown->animation)
    kwf_draw_scaled_animation(shown->animation, pass.tint, pass.tick, static_cast<float>(x),
                              static_cast<float>(y), z, pass.scale, 0);
}

// Holds bitmap drawing for one pass and, on a solid layer, copies instead of blending;
// the destructor puts back the blender and the previous holding.
struct PassState {
  bool was_held;
  ALLEGRO_STATE blender;
  explicit PassState(bool solid) : was_held(al_is_bitmap_drawing_held()) {
    // Sprites queued before the pass are drawn now, with the blender they were meant for.
    if (was_held) al_hold_bitmap_drawing(false);
    al_store_state(&blender, ALLEGRO_STATE_BLENDER);
    if (solid) al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    al_hold_bitmap_drawing(true);
  }
  ~PassState() {
    al_hold_bitmap_drawing(false);
    al_restore_state(&blender);
    if (was_held) al_hold_bitmap_drawing(true);
  }
  PassState(const PassState &) = delete;
  PassState &operator=(const PassState &) = delete;
};

// The columns (or rows) of a plane on one axis: the first, unwrapped counter; where it
// lies in the layer; how many are drawn.
struct Span {
  double first;
  int wrapped;
  int count;
};

// camera × speed − position is how far the plane has scrolled; unit is the projected
// size of one unit at the plane's depth and origin the projected position of 0.
bool plane_span(double scrolled, double unit, double origin, double tile_size, int screen,
                int cells, Span *span) {
  double step = unit * tile_size;  // a tile's size on the screen
  if (!(step > 0.0 && step <= KWF_TILEMAP_MAX_DRAWN_TILE)) return false;
  double first_visible = unit * scrolled / step - origin / step;
  if (!std::isfinite(first_visible)) return false;
  double fitting = std::clamp(std::trunc(screen / step), 0.0, static_cast<double>(std::max(screen, 0)));
  span->first = std::trunc(first_visible) - 1 - (first_visible < 0 ? 1 : 0);
  double wrapped = std::fmod(span->first, cells);  // exact, and smaller than cells
  span->wrapped = static_cast<int>(wrapped < 0 ? wrapped + cells : wrapped);
  span->count = static_cast<int>(fitting) + EXTRA_CELLS;
  return true;
}

void render_plane(const KWF_TILEMAP_LAYER &layer, const Pass &pass, double x, double y, double z) {
  float depth = static_cast<float>(layer.z - z);
  double unit = static_cast<double>(kwf_project_x(1.0f, depth)) - kwf_project_x(0.0f, depth);
  double tile_width = static_cast<double>(pass.scale) * pass.tileset->width;
  double tile_height = static_cast<double>(pass.scale) * pass.tileset->height;
  double scrolled_x = x * layer.speed_x - layer.x, scrolled_y = y * layer.speed_y - layer.y;
  Span columns, rows;
  if (!std::isfinite(depth) ||
      !plane_span(scrolled_x, unit, kwf_project_x(0.0f, depth), tile_width,
                  kwf_virtual_display_width, layer.width, &columns) ||
      !plane_span(scrolled_y, unit, kwf_project_y(0.0f, depth), tile_height,
                  kwf_virtual_display_height, layer.height, &rows))
    return;
  PassState state(layer.flags & KWF_TILEMAP_LAYER_SOLID);
  int row = rows.wrapped;
  for (int i = 0; i < rows.count; i++, row = row + 1 < layer.height ? row + 1 : 0) {
    const int16_t *cells = layer.data[row];
    if (!cells) continue;
    double tile_y = (rows.first + i) * tile_height - scrolled_y;
    int column = columns.wrapped;
    for (int j = 0; j < columns.count; j++, column = column + 1 < layer.width ? column + 1 : 0)
      draw_cell(pass, cells[column], (columns.first + j) * tile_width - scrolled_x, tile_y, depth);
  }
}

void render_grid(const KWF_TILEMAP_LAYER &layer, const Pass &pass) {
  const KWF_TILESET &tileset = *pass.tileset;
  // The screen grid at the unscaled tile size, cut to the layer: nothing outside it is read.
  int64_t grid_columns = kwf_virtual_display_width / tileset.width + int64_t{1};
  int64_t grid_rows = kwf_virtual_display_height / tileset.height + int64_t{1};
  int columns = static_cast<int>(std::min<int64_t>(grid_columns, layer.width));
  int rows = static_cast<int>(std::min<int64_t>(grid_rows, layer.height));
  double tile_width = static_cast<double>(pass.scale) * tileset.width;
  double tile_height = static_cast<double>(pass.scale) * tileset.height;
  if (std::max(std::fabs(tile_width), std::fabs(tile_height)) > KWF_TILEMAP_MAX_DRAWN_TILE) return;
  PassState state(layer.flags & KWF_TILEMAP_LAYER_SOLID);
  for (int row = 0; row < rows; row++) {
    if (!layer.data[row]) continue;
    for (int column = 0; column < columns; column++)
      draw_cell(pass, layer.data[row][column], tile_width * column, tile_height * row, 0.0f);
  }
}

}  // namespace

// Tiles and tilesets.

KWF_TILE *kwf_create_tile(void) { return static_cast<KWF_TILE *>(calloc(1, sizeof(KWF_TILE))); }

void kwf_destroy_tile(KWF_TILE *tile) {
  if (!tile) return;
  kwf_destroy_animation(tile->animation);
  free(tile);
}

KWF_TILESET *kwf_create_tileset(int width, int height) {
  auto *tileset = static_cast<KWF_TILESET *>(calloc(1, sizeof(KWF_TILESET)));
  if (!tileset) return nullptr;
  tileset->width = width;
  tileset->height = height;
  return tileset;
}

void kwf_destroy_tileset(KWF_TILESET *tileset) {
  if (!tileset) return;
  // The tiles first: their bitmaps may be parts of the atlas page.
  for (int i = 0; i < std::clamp(tileset->tiles, 0, KWF_TILESET_MAX_TILES); i++)
    kwf_destroy_tile(tileset->tile[i]);
  kwf_destroy_atlas(tileset->atlas);
  free(tileset);
}

int kwf_add_tile(KWF_TILESET *tileset, KWF_ANIMATION *animation) {
  if (!tileset || tileset->tiles < 0 || tileset->tiles >= KWF_TILESET_MAX_TILES) return 0;
  KWF_TILE *tile = kwf_create_tile();
  if (!tile) return 0;
  tile->animation = animation;
  tileset->tile[tileset->tiles++] = tile;
  return 1;
}

int kwf_get_tile(const KWF_TILESET *tileset, int tile, int tick) {
  const KWF_TILE *record = tile_at(tileset, tile);
  if (!record || !(record->flags & KWF_TILE_ANIMATED)) return tile;
  int n = std::min<int>(record->frame_list_total, KWF_TILE_MAX_FRAMES);
  if (n <= 0) return tile;
  if ((record->flags & KWF_TILE_PLAY_ONCE) && tick >= n) return record->frame_list[n - 1];
  return record->frame_list[(tick % n + n) % n];
}

int kwf_atlas_tileset(KWF_TILESET *tileset) {
  if (!tileset) return 0;
  // Packing again would draw bitmaps that already lie on the page onto that same page.
  if (tileset->atlas) return 1;
  tileset->atlas = kwf_create_atlas(KWF_TILESET_ATLAS_SIZE, KWF_TILESET_ATLAS_SIZE);
  if (!tileset->atlas) return 0;
  for (int i = 0; i < std::clamp(tileset->tiles, 0, KWF_TILESET_MAX_TILES); i++) {
    KWF_TILE *tile = tileset->tile[i];
    if (!tile || !tile->animation || (tile->animation->flags & KWF_ANIMATION_SHARED_BITMAPS)) continue;
    if (!kwf_add_animation_to_atlas(tileset->atlas, tile->animation, KWF_ATLAS_TILE))
      std::printf("sprite sheet failed\n");
  }
  return 1;
}

KWF_TILESET *kwf_load_tileset_f(ALLEGRO_FILE *file, const char *path) {
  if (!file) return nullptr;
  int version = kwf_read_file_header(file, TILESET_FORMAT);
  if (version < 0) return nullptr;
  Tileset tileset(kwf_create_tileset(0, 0));
  if (!tileset || version != CURRENT_VERSION) return tileset.release();
  int count = al_fread16le(file);
  if (kwf_file_failed(file) || count < 0 || count > KWF_TILESET_MAX_TILES) return nullptr;
  for (int i = 0; i < count; i++)
    if (!read_tile(file, path, tileset.get())) return nullptr;
  tileset->width = al_fread32le(file);
  tileset->height = al_fread32le(file);
  tileset->flags = al_fread32le(file);
  return kwf_file_failed(file) ? nullptr : tileset.release();
}

KWF_TILESET *kwf_load_tileset(const char *path) {
  if (!path) return nullptr;
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_tileset_f(file.get(), path) : nullptr;
}

int kwf_save_tileset_f(const KWF_TILESET *tileset, ALLEGRO_FILE *file) {
  if (!tileset || !file || tileset->tiles < 0 || tileset->tiles > KWF_TILESET_MAX_TILES) return 0;
  if (!kwf_write_file_header(file, TILESET_FORMAT, CURRENT_VERSION) || !write16(file, tileset->tiles))
    return 0;
  for (int i = 0; i < tileset->tiles; i++)
    if (!write_tile(file, tileset->tile[i])) return 0;
  return write32(file, tileset->width) && write32(file, tileset->height) &&
         write32(file, tileset->flags) && !al_ferror(file);
}

int kwf_save_tileset(const KWF_TILESET *tileset, const char *path) {
  if (!tileset) return 0;
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_tileset_f(tileset, file) != 0;
  });
}

// Tile maps.

KWF_TILEMAP_LAYER *kwf_create_tilemap_layer(int width, int height) {
  Layer layer(new_layer(width, height));
  if (!layer) return nullptr;
  for (int row = 0; row < height; row++)
    if (!(layer->data[row] = static_cast<int16_t *>(calloc(width, sizeof(int16_t))))) return nullptr;
  return layer.release();
}

void kwf_destroy_tilemap_layer(KWF_TILEMAP_LAYER *layer) {
  if (!layer) return;
  if (layer->data)
    for (int row = 0; row < layer->height; row++) free(layer->data[row]);
  free(layer->data);
  free(layer);
}

KWF_TILEMAP *kwf_create_tilemap(int width, int height, int layers) {
  if (!valid_size(width) || !valid_size(height) || layers < 0 || layers > KWF_TILEMAP_MAX_LAYERS)
    return nullptr;
  Tilemap map(static_cast<KWF_TILEMAP *>(calloc(1, sizeof(KWF_TILEMAP))));
  if (!map) return nullptr;
  for (; map->layers < layers; map->layers++)
    if (!(map->layer[map->layers] = kwf_create_tilemap_layer(width, height))) return nullptr;
  return map.release();
}

void kwf_destroy_tilemap(KWF_TILEMAP *map) {
  if (!map) return;
  for (int i = 0; i < std::clamp(map->layers, 0, KWF_TILEMAP_MAX_LAYERS); i++)
    kwf_destroy_tilemap_layer(map->layer[i]);
  free(map);
}

KWF_TILEMAP *kwf_load_tilemap_f(ALLEGRO_FILE *file) {
  if (!file || kwf_read_file_header(file, TILEMAP_FORMAT) != CURRENT_VERSION) return nullptr;
  int count = al_fread16le(file);
  if (kwf_file_failed(file) || count < 0 || count > KWF_TILEMAP_MAX_LAYERS) return nullptr;
  Tilemap map(static_cast<KWF_TILEMAP *>(calloc(1, sizeof(KWF_TILEMAP))));
  if (!map) return nullptr;
  for (; map->layers < count; map->layers++)
    if (!(map->layer[map->layers] = read_layer(file))) return nullptr;
  map->flags = al_fread32le(file);
  return kwf_file_failed(file) ? nullptr : map.release();
}

KWF_TILEMAP *kwf_load_tilemap(const char *path) {
  if (!path) return nullptr;
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_tilemap_f(file.get()) : nullptr;
}

int kwf_save_tilemap_f(const KWF_TILEMAP *map, ALLEGRO_FILE *file) {
  if (!map || !file || map->layers < 0 || map->layers > KWF_TILEMAP_MAX_LAYERS) return 0;
  // Checked before the first byte, so a refused map leaves no half-written file behind.
  for (int i = 0; i < map->layers; i++)
    if (!fits_the_format(map->layer[i])) return 0;
  if (!kwf_write_file_header(file, TILEMAP_FORMAT, CURRENT_VERSION) || !write16(file, map->layers))
    return 0;
  for (int i = 0; i < map->layers; i++)
    if (!write_layer(file, map->layer[i])) return 0;
  return write32(file, map->flags) && !al_ferror(file);
}

int kwf_save_tilemap(const KWF_TILEMAP *map, const char *path) {
  if (!map) return 0;
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_tilemap_f(map, file) != 0;
  });
}

// Drawing.

void kwf_render_tilemap(const KWF_TILEMAP *map, const KWF_TILESET *tileset, int layer, int tick,
                        float x, float y, float z, ALLEGRO_COLOR tint) {
  if (!map || !tileset || layer < 0 || layer >= std::min(map->layers, KWF_TILEMAP_MAX_LAYERS)) return;
  const KWF_TILEMAP_LAYER *drawn = map->layer[layer];
  if (!drawn || !drawn->data || drawn->width <= 0 || drawn->height <= 0) return;
  if (tileset->width <= 0 || tileset->height <= 0) return;
  for (float value : {x, y, z, drawn->x, drawn->y, drawn->z, drawn->scale, drawn->speed_x, drawn->speed_y})
    if (!std::isfinite(value)) return;
  bool is_static = drawn->flags & KWF_TILEMAP_LAYER_STATIC;
  Pass pass = {tileset, tick, tint, drawn->scale,
               is_static || (drawn->flags & KWF_TILEMAP_LAYER_SOLID) != 0};
  if (is_static)
    render_grid(*drawn, pass);
  else
    render_plane(*drawn, pass, x, y, z);
}
