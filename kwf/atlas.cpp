// Texture atlases: single-pass row packing with a one-pixel border per image, and the
// repacking of every atlas after the resources were reloaded.
// Depends on Allegro bitmaps (sub-bitmaps, blending, transforms, state).
#include "kwf/atlas.h"

#include <cstdlib>

KWF_ATLAS *kwf_atlas[KWF_MAX_ATLASES];
int kwf_atlases = 0;

namespace {

// Linear filtering over a page the manager rebuilds itself after display loss.
ALLEGRO_BITMAP *create_page(int width, int height) {
  int old_flags = al_get_new_bitmap_flags();
  al_set_new_bitmap_flags(old_flags | ALLEGRO_NO_PRESERVE_TEXTURE | ALLEGRO_MIN_LINEAR |
                          ALLEGRO_MAG_LINEAR);
  ALLEGRO_BITMAP *page = al_create_bitmap(width, height);
  al_set_new_bitmap_flags(old_flags);
  if (!page) return nullptr;
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
  al_set_target_bitmap(page);
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  al_restore_state(&state);
  return page;
}

void reset_cursor(KWF_ATLAS *atlas) {
  atlas->x = 1;
  atlas->y = 1;
  atlas->row_height = 0;
}

// Places the image held in *slot and swaps it for its sub-bitmap; false when it did not fit.
bool pack(KWF_ATLAS *atlas, ALLEGRO_BITMAP **slot, int type) {
  ALLEGRO_BITMAP *sub = kwf_put_bitmap_on_atlas(atlas, slot, type);
  if (!sub) return false;
  al_destroy_bitmap(*slot);
  *slot = sub;
  return true;
}

}  // namespace

KWF_ATLAS *kwf_create_atlas(int width, int height) {
  if (kwf_atlases >= KWF_MAX_ATLASES || width <= 0 || height <= 0) return nullptr;
  auto *atlas = static_cast<KWF_ATLAS *>(calloc(1, sizeof(KWF_ATLAS)));
  if (!atlas) return nullptr;
  atlas->page = create_page(width, height);
  if (!atlas->page) {
    free(atlas);
    return nullptr;
  }
  atlas->width = width;
  atlas->height = height;
  reset_cursor(atlas);
  kwf_atlas[kwf_atlases++] = atlas;
  return atlas;
}

void kwf_destroy_atlas(KWF_ATLAS *atlas) {
  if (!atlas) return;
  for (int i = 0; i < kwf_atlases; i++) {
    if (kwf_atlas[i] != atlas) continue;
    for (int j = i + 1; j < kwf_atlases; j++) kwf_atlas[j - 1] = kwf_atlas[j];
    kwf_atlas[--kwf_atlases] = nullptr;
    break;
  }
  if (atlas->page) al_destroy_bitmap(atlas->page);
  free(atlas);
}

ALLEGRO_BITMAP *kwf_put_bitmap_on_atlas(KWF_ATLAS *atlas, ALLEGRO_BITMAP **slot, int type) {
  if (!atlas || !atlas->page || !slot || !*slot) return nullptr;
  ALLEGRO_BITMAP *image = *slot;
  int bw = al_get_bitmap_width(image), bh = al_get_bitmap_height(image);
  int page_width = atlas->width, page_height = atlas->height;
  if (atlas->y >= page_height) return nullptr;
  // Wider or taller than an empty page row: it can never fit, so keep the cursor.
  if (1 + bw + 2 >= page_width || 1 + bh + 2 >= page_height) return nullptr;
  if (atlas->x + bw + 2 >= page_width) {
    atlas->x = 1;
    atlas->y += atlas->row_height;
  }
  // Also on the current row: an image must not run off the bottom of the page.
  if (atlas->y + bh + 2 >= page_height) return nullptr;

  ALLEGRO_STATE state;
  al_store_state(&state,
                 ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER | ALLEGRO_STATE_TRANSFORM);
  al_set_target_bitmap(atlas->page);
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
  ALLEGRO_TRANSFORM identity;
  al_identity_transform(&identity);
  al_use_transform(&identity);
  float x = static_cast<float>(atlas->x), y = static_cast<float>(atlas->y);
  if (type == KWF_ATLAS_TILE) {
    // The shifted copies leave the edge pixels repeated in the border around the image.
    const float shifts[8][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {1, 2}, {0, 1}, {2, 1}};
    for (const auto &shift : shifts) al_draw_bitmap(image, x + shift[0], y + shift[1], 0);
  }
  if (type == KWF_ATLAS_TILE || type == KWF_ATLAS_SPRITE) al_draw_bitmap(image, x + 1, y + 1, 0);
  ALLEGRO_BITMAP *sub = al_create_sub_bitmap(atlas->page, atlas->x + 1, atlas->y + 1, bw, bh);
  al_restore_state(&state);
  if (!sub) return nullptr;
  atlas->x += bw + 2;
  if (bh + 1 >= atlas->row_height) atlas->row_height = bh + 2;
  return sub;
}

bool kwf_add_bitmap_to_atlas(KWF_ATLAS *atlas, ALLEGRO_BITMAP **slot, int type) {
  if (!slot || !*slot) return false;
  // Beyond the entry table the image could not be repacked after a reload: keep it apart.
  if (!atlas || atlas->count >= KWF_MAX_ATLAS_ENTRIES) return true;
  if (pack(atlas, slot, type)) {
    atlas->slot[atlas->count] = slot;
    atlas->type[atlas->count] = type;
    atlas->count++;
  }
  return true;
}

void kwf_unload_atlases(void) {
  for (int i = 0; i < kwf_atlases; i++) {
    if (kwf_atlas[i]->page) al_destroy_bitmap(kwf_atlas[i]->page);
    kwf_atlas[i]->page = nullptr;
  }
}

bool kwf_rebuild_atlases(void) {
  for (int i = 0; i < kwf_atlases; i++) {
    KWF_ATLAS *atlas = kwf_atlas[i];
    ALLEGRO_BITMAP *page = create_page(atlas->width, atlas->height);
    if (!page) return false;
    // A page nobody unloaded (the display was re-created) would otherwise be lost.
    if (atlas->page) al_destroy_bitmap(atlas->page);
    atlas->page = page;
    reset_cursor(atlas);
    for (int j = 0; j < atlas->count; j++) {
      // An entry whose image failed to reload (null) or no longer fits stays as it is.
      if (*atlas->slot[j]) pack(atlas, atlas->slot[j], atlas->type[j]);
    }
  }
  return true;
}
