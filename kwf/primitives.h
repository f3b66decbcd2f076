// A batch of vertices for drawing many primitives in one call.
// Depends on Allegro's primitives add-on.
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>

struct KWF_PRIMITIVES_CACHE {
  int capacity;            // number of vertex slots
  ALLEGRO_VERTEX *vertex;  // the batch
  int count;               // vertices in the batch
};

// A cache of capacity vertex slots; null when capacity is not positive or memory ran out.
// Free it with kwf_destroy_primitives_cache.
KWF_PRIMITIVES_CACHE *kwf_create_primitives_cache(int capacity);
// Frees the cache; accepts null.
void kwf_destroy_primitives_cache(KWF_PRIMITIVES_CACHE *cache);
// Appends n vertices, all or none: only when n > 0 and count + n stays below capacity;
// a batch that does not fit is dropped.
void kwf_cache_primitive(KWF_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n);
// Appends one vertex; false when the cache is full.
bool kwf_cache_vertex(KWF_PRIMITIVES_CACHE *cache, float x, float y, float z,
                      ALLEGRO_COLOR colour, float u, float v);
// Draws the batch as primitives of type (ALLEGRO_PRIM_TRIANGLE_LIST...) with the texture
// or none, then empties it.
void kwf_flush_cached_primitives(KWF_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture,
                                 int type);
