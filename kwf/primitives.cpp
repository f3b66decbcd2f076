// A batch of vertices drawn with one primitives call.
// Depends on Allegro's primitives add-on.
#include "kwf/primitives.h"

#include <cstdlib>

KWF_PRIMITIVES_CACHE *kwf_create_primitives_cache(int capacity) {
  if (capacity <= 0) return nullptr;
  auto *cache = static_cast<KWF_PRIMITIVES_CACHE *>(calloc(1, sizeof(KWF_PRIMITIVES_CACHE)));
  if (!cache) return nullptr;
  cache->vertex = static_cast<ALLEGRO_VERTEX *>(calloc(capacity, sizeof(ALLEGRO_VERTEX)));
  if (!cache->vertex) {
    free(cache);
    return nullptr;
  }
  cache->capacity = capacity;
  return cache;
}

void kwf_destroy_primitives_cache(KWF_PRIMITIVES_CACHE *cache) {
  if (!cache) return;
  free(cache->vertex);
  free(cache);
}

void kwf_cache_primitive(KWF_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n) {
  // Half a primitive would draw garbage, so a batch goes in whole or not at all.
  if (!cache || !vertices || n <= 0 || cache->count + n >= cache->capacity) return;
  for (int i = 0; i < n; i++) cache->vertex[cache->count + i] = vertices[i];
  cache->count += n;
}

bool kwf_cache_vertex(KWF_PRIMITIVES_CACHE *cache, float x, float y, float z,
                      ALLEGRO_COLOR colour, float u, float v) {
  if (!cache || cache->count >= cache->capacity) return false;
  cache->vertex[cache->count++] = ALLEGRO_VERTEX{x, y, z, u, v, colour};
  return true;
}

void kwf_flush_cached_primitives(KWF_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture,
                                 int type) {
  if (!cache) return;
  if (cache->count > 0) al_draw_prim(cache->vertex, nullptr, texture, 0, cache->count, type);
  cache->count = 0;
}
