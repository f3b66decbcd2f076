// Atlases: placement figures, borders of tiles and sprites, full pages, and repacking after
// the images were reloaded. Pages are memory bitmaps here; the display-loss sequence with
// real textures is in resource_test.cpp.
#include "kwf/atlas.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/kwf_canvas.h"

namespace {

constexpr unsigned RED = 0xFF0000FFu, BLUE = 0x0000FFFFu, CLEAR = 0u;

struct AtlasTest : ::testing::Test {
  ALLEGRO_STATE state;
  // The atlas keeps the address of each element and rewrites it in place. An element's address
  // must not change while the atlas is alive.
  std::vector<ALLEGRO_BITMAP *> images;  // the variables the atlas keeps addresses of
  KWF_ATLAS *atlas = nullptr;

  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888);
    // With 64 slots reserved, push_back in add_image never reallocates while a test adds no more
    // than 64 images. More than that would move every element and leave the atlas holding stale
    // addresses.
    images.reserve(64);  // addresses must stay put
  }
  void TearDown() override {
    // Images go first because a packed image is a sub-bitmap of the atlas page, and it must be
    // destroyed before the page it points into.
    for (ALLEGRO_BITMAP *image : images) al_destroy_bitmap(image);
    kwf_destroy_atlas(atlas);
    al_restore_state(&state);
  }
  // The returned pointer is the variable the atlas rewrites. After packing, *slot is a sub-bitmap
  // of the page in place of the separate image.
  ALLEGRO_BITMAP **add_image(int width, int height, ALLEGRO_COLOR colour) {
    images.push_back(create_filled_bitmap(width, height, colour));
    return &images.back();
  }
};

struct Placement {
  int width, height;
  // Both coordinates are -1 when the atlas should decline the image and leave the variable holding
  // the original bitmap.
  int x, y;  // expected position of the image on the page; -1: stays separate
};

struct PlacementCase {
  const char *label;
  int page_width, page_height;
  std::vector<Placement> images;
};

// The figures follow a cursor that starts at (1, 1), puts each image one pixel in from it and
// moves by size + 2. A 100-wide image lands at x = 2, and the cursor moves to 1 + 102 = 103, so
// the next image starts at 104. After 497 wide the cursor is at 500: 500 + 521 + 2 = 1023 fits a
// 1024 page, but 500 + 522 + 2 = 1024 does not. A new row starts at 1 + 50 + 2 = 53, so the image
// sits at y = 54.
TEST_F(AtlasTest, PlacementFigures) {
  const PlacementCase cases[] = {
      {"first image at (2, 2), the next starts at x = 104", 1024, 1024,
       {{100, 50, 2, 2}, {20, 20, 104, 2}}},
      {"522 wide from x = 500 starts a new row", 1024, 1024, {{497, 50, 2, 2}, {522, 10, 2, 54}}},
      {"521 wide from x = 500 still fits", 1024, 1024, {{497, 50, 2, 2}, {521, 10, 501, 2}}},
      {"a row advances by the tallest image so far, never less", 1024, 1024,
       {{1000, 50, 2, 2}, {1000, 10, 2, 54}, {1000, 10, 2, 106}}},
      {"image as wide as the page never fits and keeps the cursor", 64, 64,
       {{62, 10, -1, -1}, {60, 10, 2, 2}}},
      {"no room below: separate, the cursor stays on the new row", 64, 64,
       {{40, 40, 2, 2}, {40, 20, -1, -1}, {10, 10, 2, 44}}},
      {"too tall for the rest of the current row: separate", 64, 64,
       {{60, 20, 2, 2}, {10, 10, 2, 24}, {10, 45, -1, -1}, {10, 10, 14, 24}}},
  };
  for (const PlacementCase &c : cases) {
    SCOPED_TRACE(c.label);
    atlas = kwf_create_atlas(c.page_width, c.page_height);
    ASSERT_NE(atlas, nullptr);
    int packed = 0;
    for (const Placement &p : c.images) {
      ALLEGRO_BITMAP **slot = add_image(p.width, p.height, al_map_rgb(255, 0, 0));
      ALLEGRO_BITMAP *separate = *slot;
      // Adding reports success even when the image stays separate, so only the variable tells
      // whether it was packed.
      EXPECT_TRUE(kwf_add_bitmap_to_atlas(atlas, slot, KWF_ATLAS_SPRITE));
      if (p.x < 0) {
        // 40x20 fails both ways: 43 + 42 passes the page width, and the new row at y = 43 needs 43
        // + 22 = 65 rows. The cursor stays at (1, 43), so the next image lands at (2, 44).
        EXPECT_EQ(*slot, separate) << p.width << "x" << p.height << " should stay separate";
        continue;
      }
      packed++;
      ASSERT_TRUE(al_is_sub_bitmap(*slot)) << p.width << "x" << p.height;
      EXPECT_EQ(al_get_parent_bitmap(*slot), atlas->page);
      EXPECT_EQ(al_get_bitmap_x(*slot), p.x);
      EXPECT_EQ(al_get_bitmap_y(*slot), p.y);
      EXPECT_EQ(al_get_bitmap_width(*slot), p.width);
      EXPECT_EQ(al_get_bitmap_height(*slot), p.height);
    }
    EXPECT_EQ(atlas->count, packed);
    // Each case tears down its own images and atlas in the same order as TearDown, sub-bitmaps
    // before the page.
    for (ALLEGRO_BITMAP *&image : images) al_destroy_bitmap(image), image = nullptr;
    images.clear();
    kwf_destroy_atlas(atlas);
    // Nulling the member hands TearDown a null atlas, which kwf_destroy_atlas accepts, as the list
    // test shows.
    atlas = nullptr;
  }
}

// A 4x2 image, left half red and right half blue, packed at (2, 2) inside (1, 1)-(6, 4).
TEST_F(AtlasTest, TilesRepeatTheirEdgesSpritesKeepAClearBorder) {
  // The 4x2 image sits on the page at x 2..5, y 2..3. Its blue half is at page x 4..5, and the
  // one-pixel border runs from (1, 1) to (6, 4).
  for (int type : {KWF_ATLAS_TILE, KWF_ATLAS_SPRITE}) {
    SCOPED_TRACE(type == KWF_ATLAS_TILE ? "tile" : "sprite");
    atlas = kwf_create_atlas(32, 32);
    ASSERT_NE(atlas, nullptr);
    ALLEGRO_BITMAP **slot = add_image(4, 2, al_map_rgb(255, 0, 0));
    {
      ALLEGRO_STATE target;
      // The target is saved and restored so that drawing into the image leaves the caller's target
      // bitmap as it was.
      al_store_state(&target, ALLEGRO_STATE_TARGET_BITMAP);
      al_set_target_bitmap(*slot);
      for (int y = 0; y < 2; y++)
        for (int x = 2; x < 4; x++) al_put_pixel(x, y, al_map_rgb(0, 0, 255));
      al_restore_state(&target);
    }
    ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, slot, type));
    ALLEGRO_BITMAP *page = atlas->page;
    EXPECT_EQ(pixel_rgba(page, 2, 2), RED);
    EXPECT_EQ(pixel_rgba(page, 5, 3), BLUE);
    bool tile = type == KWF_ATLAS_TILE;
    // A tile's border repeats the nearest edge pixel: (1, 2) copies (2, 2), and the corner (1, 1)
    // copies the image's corner. A sprite's border stays transparent.
    EXPECT_EQ(pixel_rgba(page, 1, 2), tile ? RED : CLEAR) << "left border";
    EXPECT_EQ(pixel_rgba(page, 6, 3), tile ? BLUE : CLEAR) << "right border";
    EXPECT_EQ(pixel_rgba(page, 2, 1), tile ? RED : CLEAR) << "top border";
    EXPECT_EQ(pixel_rgba(page, 5, 4), tile ? BLUE : CLEAR) << "bottom border";
    EXPECT_EQ(pixel_rgba(page, 1, 1), tile ? RED : CLEAR) << "corner";
    EXPECT_EQ(pixel_rgba(page, 7, 2), CLEAR) << "outside the border";
    // Destroying the sub-bitmap here, before kwf_destroy_atlas frees the page, keeps it from
    // outliving its parent. Nulling the slot keeps TearDown from destroying it again.
    al_destroy_bitmap(*slot);  // the packed sub-bitmap goes before its page
    *slot = nullptr;
    kwf_destroy_atlas(atlas);
    atlas = nullptr;
  }
}

TEST_F(AtlasTest, ReservedPlacementCopiesNothing) {
  atlas = kwf_create_atlas(32, 32);
  ASSERT_NE(atlas, nullptr);
  ALLEGRO_BITMAP **slot = add_image(4, 4, al_map_rgb(255, 0, 0));
  // With this type the 4x4 image is still placed and the cursor still moves, from 1 to 1 + 4 + 2 =
  // 7, but the page stays clear under the image.
  ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, slot, 7));
  EXPECT_EQ(al_get_bitmap_x(*slot), 2);
  EXPECT_EQ(pixel_rgba(atlas->page, 3, 3), CLEAR);
  EXPECT_EQ(atlas->x, 7);
}

TEST_F(AtlasTest, NullVariableIsRefused) {
  atlas = kwf_create_atlas(32, 32);
  ASSERT_NE(atlas, nullptr);
  ALLEGRO_BITMAP *empty = nullptr;
  EXPECT_FALSE(kwf_add_bitmap_to_atlas(atlas, nullptr, KWF_ATLAS_SPRITE));
  // A null address and a variable holding null are both refused without counting an image or
  // moving the cursor from its start at 1.
  EXPECT_FALSE(kwf_add_bitmap_to_atlas(atlas, &empty, KWF_ATLAS_SPRITE));
  EXPECT_EQ(atlas->count, 0);
  EXPECT_EQ(atlas->x, 1);
}

TEST_F(AtlasTest, RebuildRepacksWhatTheVariablesHoldNow) {
  atlas = kwf_create_atlas(64, 64);
  ASSERT_NE(atlas, nullptr);
  ALLEGRO_BITMAP **first = add_image(10, 10, al_map_rgb(255, 0, 0));
  ALLEGRO_BITMAP **second = add_image(6, 6, al_map_rgb(255, 0, 0));
  ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, first, KWF_ATLAS_SPRITE));
  ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, second, KWF_ATLAS_SPRITE));
  ASSERT_EQ(atlas->count, 2);

  // What the resource manager does on display loss: pages go, then the images, and fresh
  // separate images (here blue) arrive in the same variables.
  kwf_unload_atlases();
  // After unloading, the atlas survives without a page, and the variables still hold sub-bitmaps
  // of the freed page until they are destroyed.
  EXPECT_EQ(atlas->page, nullptr);
  al_destroy_bitmap(*first);
  al_destroy_bitmap(*second);
  *first = create_filled_bitmap(10, 10, al_map_rgb(0, 0, 255));
  *second = nullptr;  // its reload failed

  // The rebuild packs whatever the recorded variables now hold: the new blue 10x10 lands at (2, 2)
  // and covers (5, 5).
  ASSERT_TRUE(kwf_rebuild_atlases());
  ASSERT_NE(atlas->page, nullptr);
  ASSERT_TRUE(al_is_sub_bitmap(*first));
  EXPECT_EQ(al_get_parent_bitmap(*first), atlas->page);
  EXPECT_EQ(al_get_bitmap_x(*first), 2);
  EXPECT_EQ(pixel_rgba(atlas->page, 5, 5), BLUE);
  EXPECT_EQ(*second, nullptr);
  // Only the 10-wide image advanced the cursor: 1 + 10 + 2 = 13. The null variable is skipped and
  // stays null.
  EXPECT_EQ(atlas->x, 13);  // the failed image took no space
}

TEST_F(AtlasTest, AtlasListFollowsCreationAndDestruction) {
  int before = kwf_atlases;
  KWF_ATLAS *a = kwf_create_atlas(16, 16), *b = kwf_create_atlas(16, 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(kwf_atlases, before + 2);
  kwf_destroy_atlas(a);
  EXPECT_EQ(kwf_atlases, before + 1);
  // Destroying a shifts the entries after it down, so b moves into the slot a had.
  EXPECT_EQ(kwf_atlas[before], b);
  kwf_destroy_atlas(b);
  EXPECT_EQ(kwf_atlases, before);
  kwf_destroy_atlas(nullptr);
  // A zero width is refused, and destroying null is a no-op.
  EXPECT_EQ(kwf_create_atlas(0, 16), nullptr);
}

TEST_F(AtlasTest, NoMoreThan32Atlases) {
  std::vector<KWF_ATLAS *> made;
  // The loop counts atlases that already exist, so it creates only as many as are needed to reach
  // the limit.
  while (kwf_atlases < KWF_MAX_ATLASES) {
    KWF_ATLAS *next = kwf_create_atlas(4, 4);
    ASSERT_NE(next, nullptr);
    made.push_back(next);
  }
  EXPECT_EQ(kwf_create_atlas(4, 4), nullptr);
  EXPECT_EQ(kwf_atlases, KWF_MAX_ATLASES);
  for (KWF_ATLAS *each : made) kwf_destroy_atlas(each);
}

}  // namespace
