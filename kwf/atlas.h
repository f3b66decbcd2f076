// Texture atlases: many small bitmaps packed into one page, left to right in rows, each
// inside a one-pixel border. An atlas remembers which caller variable holds each packed
// image so that it can repack everything after the resources were reloaded.
// Depends on Allegro bitmaps (sub-bitmaps, blending, transforms).
#pragma once
#include <allegro5/allegro.h>

constexpr int KWF_MAX_ATLASES = 32;
constexpr int KWF_MAX_ATLAS_ENTRIES = 1024;

// Placement types; any other value reserves the space and copies nothing.
constexpr int KWF_ATLAS_TILE = 0;    // edge pixels repeated into the border (no seams)
constexpr int KWF_ATLAS_SPRITE = 1;  // transparent border

struct KWF_ATLAS {
  ALLEGRO_BITMAP *page;                           // the atlas texture
  int x, y;                                       // placement cursor, starting at (1, 1)
  int width, height;                              // page size, kept for rebuilding
  int row_height;                                 // largest image height + 2 so far
  ALLEGRO_BITMAP **slot[KWF_MAX_ATLAS_ENTRIES];   // variables holding the packed images
  int type[KWF_MAX_ATLAS_ENTRIES];                // placement type of each entry
  int count;                                      // number of entries
};

// Every live atlas, in creation order.
extern KWF_ATLAS *kwf_atlas[KWF_MAX_ATLASES];
extern int kwf_atlases;

// Creates an atlas with a cleared page of the given size; null when the page cannot be
// created or 32 atlases exist. Free it with kwf_destroy_atlas.
KWF_ATLAS *kwf_create_atlas(int width, int height);
// Destroys the page, frees the record and removes it from the list; accepts null.
void kwf_destroy_atlas(KWF_ATLAS *atlas);
// Packs the image held in *slot: on success the separate bitmap is destroyed and *slot
// holds the sub-bitmap. False only when slot or *slot is null; an image that does not
// fit stays separate (true, not recorded).
bool kwf_add_bitmap_to_atlas(KWF_ATLAS *atlas, ALLEGRO_BITMAP **slot, int type);
// Copies the image held in *slot onto the page; the new sub-bitmap (freed by the caller
// before the atlas), or null when it does not fit. *slot is not changed.
ALLEGRO_BITMAP *kwf_put_bitmap_on_atlas(KWF_ATLAS *atlas, ALLEGRO_BITMAP **slot, int type);
// Destroys every page; packed images refer to released memory until kwf_rebuild_atlases.
void kwf_unload_atlases(void);
// Re-creates every page and repacks the images the variables now hold; false when a page
// cannot be created (later atlases are then not rebuilt).
bool kwf_rebuild_atlases(void);
