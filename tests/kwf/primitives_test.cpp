// Primitive batches: all-or-none appends, the strict capacity limit, and flushing draws
// the batch (probed in a memory bitmap) and empties it.
#include "kwf/primitives.h"

#include <vector>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/kwf_canvas.h"

namespace {

using Cache = KWF_HANDLE<KWF_PRIMITIVES_CACHE, kwf_destroy_primitives_cache>;

// n identical vertices at (1, 2) with colour (1, 2, 3). A test changes the first one's x to find
// where a batch landed.
std::vector<ALLEGRO_VERTEX> vertices(int n) {
  return std::vector<ALLEGRO_VERTEX>(n, ALLEGRO_VERTEX{1, 2, 0, 0, 0, al_map_rgb(1, 2, 3)});
}

// already is the count of vertices cached first, n is the batch size appended next, and
// count_after is the expected count.
struct BatchCase {
  const char *label;
  int already, n, count_after;
};

TEST(PrimitivesTest, BatchesGoInWholeOrNotAtAll) {
  ASSERT_TRUE(start_allegro_for_drawing());
  // With capacity 1024, a batch goes in only if the count stays below capacity. 1021 + 3 = 1024 is
  // refused whole, while 1020 + 3 = 1023 fits. An empty or negative count changes nothing.
  const BatchCase cases[] = {
      {"fits", 0, 6, 6},
      {"3 onto 1021 of 1024 would fill it: dropped whole", 1021, 3, 1021},
      {"3 onto 1020 leaves one slot free", 1020, 3, 1023},
      {"empty batch", 10, 0, 10},
      {"negative count", 10, -3, 10},
  };
  for (const BatchCase &c : cases) {
    SCOPED_TRACE(c.label);
    Cache cache(kwf_create_primitives_cache(1024));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->capacity, 1024);
    std::vector<ALLEGRO_VERTEX> before = vertices(c.already);
    if (c.already) kwf_cache_primitive(cache.get(), before.data(), c.already);
    ASSERT_EQ(cache->count, c.already);
    // The vector is kept at least one long so batch[0] exists even when n is zero or negative.
    std::vector<ALLEGRO_VERTEX> batch = vertices(c.n > 0 ? c.n : 1);
    batch[0].x = 42;
    kwf_cache_primitive(cache.get(), batch.data(), c.n);
    EXPECT_EQ(cache->count, c.count_after);
    // The marked x sitting at index already shows the batch was appended after the earlier
    // vertices.
    if (c.count_after > c.already) {
      EXPECT_EQ(cache->vertex[c.already].x, 42);
    }
  }
}

TEST(PrimitivesTest, SingleVerticesFillEverySlot) {
  ASSERT_TRUE(start_allegro_for_drawing());
  Cache cache(kwf_create_primitives_cache(3));
  ASSERT_NE(cache, nullptr);
  ALLEGRO_COLOR colour = al_map_rgb(10, 20, 30);
  // Single vertices fill all three slots, unlike a batch, which may not reach capacity. A fourth
  // vertex is refused.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(kwf_cache_vertex(cache.get(), i, 2, 3, colour, 4, 5));
  EXPECT_FALSE(kwf_cache_vertex(cache.get(), 9, 9, 9, colour, 9, 9));
  EXPECT_EQ(cache->count, 3);
  // The third call passed i = 2 as x. The checks match the argument order x, y, z, colour, u, v.
  const ALLEGRO_VERTEX &v = cache->vertex[2];
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 3);
  EXPECT_EQ(v.u, 4);
  EXPECT_EQ(v.v, 5);
  EXPECT_EQ(v.color.g, colour.g);
}

TEST(PrimitivesTest, RefusesAnEmptyCapacity) {
  EXPECT_EQ(kwf_create_primitives_cache(0), nullptr);
  kwf_destroy_primitives_cache(nullptr);
}

TEST(PrimitivesTest, FlushDrawsTheTrianglesAndEmptiesTheBatch) {
  ASSERT_TRUE(start_allegro_for_drawing());
  KWF_CANVAS canvas(40, 40);
  Cache cache(kwf_create_primitives_cache(16));
  ASSERT_NE(cache, nullptr);
  ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
  // A rectangle (10, 10)-(30, 20) as two triangles, as the board draws its tails.
  const ALLEGRO_VERTEX quad[6] = {{10, 20, 0, 0, 0, red}, {30, 20, 0, 0, 0, red},
                                  {30, 10, 0, 0, 0, red}, {30, 10, 0, 0, 0, red},
                                  {10, 10, 0, 0, 0, red}, {10, 20, 0, 0, 0, red}};
  kwf_cache_primitive(cache.get(), quad, 6);
  kwf_flush_cached_primitives(cache.get(), nullptr, ALLEGRO_PRIM_TRIANGLE_LIST);
  EXPECT_EQ(cache->count, 0);
  // Points inside the rectangle read opaque red in RGBA order. Points above it and to its right
  // stay untouched at zero.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 12, 12), 0xFF0000FFu);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 28, 18), 0xFF0000FFu);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 20, 5), 0u);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 35, 15), 0u);
  // An empty batch draws nothing more.
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  kwf_flush_cached_primitives(cache.get(), nullptr, ALLEGRO_PRIM_TRIANGLE_LIST);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 12, 12), 0u);
}

}  // namespace
