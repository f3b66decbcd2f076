// Tilesets and tile maps. A tileset is a table of tiles, each an animation with an
// optional tile-animation frame list (tile indices shown in turn) and user values; a tile
// map is a stack of layers, each a grid of 16-bit tile indices with its own position,
// depth, scale and parallax speeds. Both have file formats of their own ("KWF_TILESET",
// "KWF_TILEMAP"). A layer is drawn either as an endlessly repeating plane scrolled by a
// camera and projected through the current view, or as a fixed screen grid.
// Tile index 0 is the empty tile: it is not drawn on normal layers.
// Depends on Allegro (files, blending), kwf/animation (tile pictures, also embedded in
// tileset files), kwf/atlas, kwf/view (the projection) and kwf/file (the float encoding).
#pragma once
#include <allegro5/allegro.h>

#include <cstdint>

#include "kwf/animation.h"
#include "kwf/atlas.h"

constexpr int KWF_TILESET_MAX_TILES = 1024;
constexpr int KWF_TILE_MAX_FRAMES = 1024;    // entries of a tile's frame list
constexpr int KWF_TILE_DATA_SIZE = 16;       // user values of a tile
constexpr int KWF_TILEMAP_MAX_LAYERS = 32;
// A layer's width and height: the file stores them as signed 16-bit numbers.
constexpr int KWF_TILEMAP_MAX_SIZE = 32767;
constexpr int KWF_TILESET_ATLAS_SIZE = 1024;  // pixels on each side of a tileset's atlas
// The largest a tile may appear on the screen, in virtual units: a layer whose tiles
// would appear larger is not drawn. No screen shows more than a sliver of such a tile,
// and drawing into a memory bitmap takes time in proportion to the size drawn.
constexpr double KWF_TILEMAP_MAX_DRAWN_TILE = 16384;

// Tile flags.
constexpr int KWF_TILE_ANIMATED = 1;   // shows the tiles of its frame list in turn
constexpr int KWF_TILE_PLAY_ONCE = 2;  // the frame list plays once, then holds its last entry
constexpr int KWF_TILE_HAS_DATA = 4;   // `data` is stored in the file

// Layer flags.
constexpr int KWF_TILEMAP_LAYER_STATIC = 1;  // drawn as a fixed screen grid
constexpr int KWF_TILEMAP_LAYER_SOLID = 2;   // drawn without blending, tile 0 included

struct KWF_TILE {
  KWF_ANIMATION *animation;                 // the picture (owned; null: nothing drawn)
  int data[KWF_TILE_DATA_SIZE];             // user values
  int flags;                                // KWF_TILE_* bits
  int16_t frame_list[KWF_TILE_MAX_FRAMES];  // tile indices of the tile animation
  int16_t frame_list_total;                 // entries used in frame_list
};

struct KWF_TILESET {
  KWF_ATLAS *atlas;                       // null until kwf_atlas_tileset
  KWF_TILE *tile[KWF_TILESET_MAX_TILES];  // owned
  int tiles;                              // tiles in use
  int width, height;                      // tile size in pixels
  int flags;                              // stored and loaded, not interpreted here
};

struct KWF_TILEMAP_LAYER {
  // `height` rows of `width` tile indices, each row a block of its own; row 0 is the top.
  int16_t **data;
  int width, height;      // grid size in tiles
  float x, y, z;          // layer position; z is its depth for the view projection
  float scale;            // tile scale, 1 at creation
  float speed_x, speed_y; // parallax factors applied to the camera position, 1 at creation
  int flags;              // KWF_TILEMAP_LAYER_* bits
};

struct KWF_TILEMAP {
  KWF_TILEMAP_LAYER *layer[KWF_TILEMAP_MAX_LAYERS];  // owned
  int layers;                                        // layers in use
  int flags;                                         // stored only
};

// Tiles and tilesets.

// A zero-filled tile (no animation, no frame list); null when out of memory. Free it
// with kwf_destroy_tile.
KWF_TILE *kwf_create_tile(void);
// Destroys the tile's animation and the tile; accepts null.
void kwf_destroy_tile(KWF_TILE *tile);

// An empty tileset of tiles width × height pixels, flags 0; null when out of memory.
// Free it with kwf_destroy_tileset.
KWF_TILESET *kwf_create_tileset(int width, int height);
// Destroys every tile, the atlas (if any) and the record; accepts null.
void kwf_destroy_tileset(KWF_TILESET *tileset);
// Appends a new tile that owns `animation` (null: a tile with no picture, such as the
// empty tile 0); 1, or 0 when 1024 tiles are held or memory runs out (the caller then
// still owns the animation).
int kwf_add_tile(KWF_TILESET *tileset, KWF_ANIMATION *animation);
// The tile index to show for `tile` at animation tick `tick`: with KWF_TILE_ANIMATED and
// n frame-list entries, entry tick mod n (never negative), or with KWF_TILE_PLAY_ONCE and
// tick ≥ n the last entry; otherwise `tile` itself, also for an index naming no tile.
// A frame_list_total above 1024 counts as 1024, one of 0 or less as an empty list. The
// result may name no tile; drawing then shows nothing.
int kwf_get_tile(const KWF_TILESET *tileset, int tile, int tick);
// Creates the tileset's 1024 × 1024 atlas and packs every tile's bitmaps into it (tiles
// whose animation shares another's bitmaps are left to the owner). A tile that does not
// fit prints "sprite sheet failed" on standard output and stays separate. 1 on success,
// also when the tileset already has an atlas (nothing more is packed then); 0 when the
// atlas cannot be created.
int kwf_atlas_tileset(KWF_TILESET *tileset);

// Reads a tileset file at the file's position (the file stays open); `path` names the
// file so that the tile pictures come back after a display loss (may be null: their
// bitmaps are then not managed). Null for a wrong or short header, a file that ends
// early, more than 1024 tiles or frame-list entries (or fewer than 0), or no memory; a
// tile whose animation cannot be read prints "load animation failed" on standard output
// and gives null. A version byte other than 0 gives an empty tileset (no tiles, size 0).
// Free the result with kwf_destroy_tileset.
KWF_TILESET *kwf_load_tileset_f(ALLEGRO_FILE *file, const char *path);
// As the _f form on the file at path, opened "rb"; null also when it cannot be opened.
KWF_TILESET *kwf_load_tileset(const char *path);
// Writes the tileset (version 0); a tile without an animation is written with an empty
// one. 1, or 0 when a write failed or the record does not fit the format (more than 1024
// tiles, a frame_list_total above 1024 or below 0).
int kwf_save_tileset_f(const KWF_TILESET *tileset, ALLEGRO_FILE *file);
// As the _f form into a new file at path, opened "wb"; 0 also when it cannot be opened
// or closed.
int kwf_save_tileset(const KWF_TILESET *tileset, const char *path);

// Tile maps.

// A layer of width × height tiles, all 0; position and depth 0, scale and speeds 1,
// flags 0. Null when a size is not 1 to KWF_TILEMAP_MAX_SIZE or memory runs out. Free it
// with kwf_destroy_tilemap_layer.
KWF_TILEMAP_LAYER *kwf_create_tilemap_layer(int width, int height);
// Frees the rows and the layer; accepts null.
void kwf_destroy_tilemap_layer(KWF_TILEMAP_LAYER *layer);
// A map of `layers` equal layers as above, flags 0. Null when a size is refused, layers
// is not 0 to 32 or memory runs out. Free it with kwf_destroy_tilemap.
KWF_TILEMAP *kwf_create_tilemap(int width, int height, int layers);
// Destroys the layers and the record; accepts null.
void kwf_destroy_tilemap(KWF_TILEMAP *map);

// Reads a tile-map file at the file's position (the file stays open). Null for a wrong
// or short header, a version byte other than 0 (a newer map cannot be read, and an empty
// one saved back would lose it), more than 32 layers (or fewer than 0), a layer size not
// 1 to 32767, a file that ends early or no memory. Memory is taken only as the file's
// rows are read, so a short file claiming a huge layer fails cheaply. Free the result
// with kwf_destroy_tilemap.
KWF_TILEMAP *kwf_load_tilemap_f(ALLEGRO_FILE *file);
// As the _f form on the file at path, opened "rb"; null also when it cannot be opened.
KWF_TILEMAP *kwf_load_tilemap(const char *path);
// Writes the map (version 0): 1, or 0 when a write failed or the record does not fit the
// format (more than 32 layers, a missing layer, a layer size not 1 to 32767).
int kwf_save_tilemap_f(const KWF_TILEMAP *map, ALLEGRO_FILE *file);
// As the _f form into a new file at path, opened "wb"; 0 also when it cannot be opened
// or closed.
int kwf_save_tilemap(const KWF_TILEMAP *map, const char *path);

// Drawing.

// Draws layer `layer` of the map with the camera at (x, y, z), every tile tinted `tint`
// and animated at `tick`, onto the target bitmap through the current view.
// A normal layer is a plane at depth layer z − z that repeats endlessly in both
// directions; the camera position times the layer's speeds scrolls it. Tile 0 is skipped
// unless the layer is solid. At most as many columns (rows) as the virtual display is
// wide (high), plus three, are drawn, so tiles that appear under one unit in size leave
// the rest of the plane bare rather than taking unbounded time.
// A static layer is a fixed grid from the screen's top left at depth 0, every tile
// drawn, over as many columns and rows as fit the virtual display at the unscaled tile
// size; a layer smaller than that grid is drawn where it has tiles and the rest is left
// bare (it does not repeat).
// A solid layer replaces what lies under its tiles (no blending). Nothing is drawn for a
// layer index out of range, a tileset without a positive tile size, a plane at or behind
// the viewer, tiles that would appear larger than KWF_TILEMAP_MAX_DRAWN_TILE, or a
// camera, layer position, scale or speed that is not a finite number.
// Tile indices that name no tile (negative, beyond the tileset, or a frame-list entry
// doing so) draw nothing. The blender and bitmap holding are as before afterwards.
void kwf_render_tilemap(const KWF_TILEMAP *map, const KWF_TILESET *tileset, int layer, int tick,
                        float x, float y, float z, ALLEGRO_COLOR tint);
