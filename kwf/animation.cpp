// Sprite animations: bitmaps and timed frames, the frame of a tick, drawing with flips,
// rotation and scaling at depth, the animation file format and atlas packing.
// Depends on Allegro (bitmaps, files), kwf/draw and kwf/view (drawing at depth),
// kwf/resource (managed bitmaps), kwf/atlas, kwf/file (float encoding), kwf/file_utils
// (embedded images), kwf/bitmap (squeezing into the display's texture limit) and
// kwf/binary_file (the file header).
#include "kwf/animation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kwf/binary_file.h"
#include "kwf/bitmap.h"
#include "kwf/draw.h"
#include "kwf/file.h"
#include "kwf/file_utils.h"
#include "kwf/handle.h"
#include "kwf/resource.h"
#include "kwf/view.h"

namespace {

// A 12-byte header: the name and six zeros, all checked, then the version byte.
constexpr KWF_FILE_FORMAT ani_header = {"DEDAD", 12, 11};
// Version 0 files hold each bitmap as plain PNG data; read_bitmap passes this to the resource
// loader and, failing that, loads the bytes with al_load_bitmap_f and the ".png" type.
constexpr int RAW_PNG_VERSION = 0;
// The version kwf_save_animation_f writes, and the newest whose body kwf_load_animation_f reads.
constexpr int CURRENT_VERSION = 1;
constexpr int LAST_READ_VERSION = 127;  // above: not an animation; 2 to 127: a newer one

// Holds null for good: atlas records of slots that went away point here, so a rebuild
// finds nothing to pack instead of writing into freed memory.
ALLEGRO_BITMAP *released_slot = nullptr;

using AnimationPtr = KWF_HANDLE<KWF_ANIMATION, kwf_destroy_animation>;

// Atlases and the resource manager keep the addresses of bitmap slots: when a bitmap
// moves to another slot or its slot goes away, their records follow.
void retarget_slot(ALLEGRO_BITMAP **from, ALLEGRO_BITMAP **to) {
  // Every record in every atlas is checked, so a slot recorded more than once follows in each
  // place.
  for (int i = 0; i < kwf_atlases; i++)
    for (int j = 0; j < kwf_atlas[i]->count; j++)
      if (kwf_atlas[i]->slot[j] == from) kwf_atlas[i]->slot[j] = to;
  // A released bitmap moves only the atlas records; resource records stay on the slot that
  // destroy_slot goes on to clear.
  if (to == &released_slot) return;
  for (int i = 0; i < kwf_resources; i++)
    if (kwf_resource[i]->slot == reinterpret_cast<void **>(from))
      kwf_resource[i]->slot = reinterpret_cast<void **>(to);
}

// Destroys the bitmap in the slot (through the resource manager when it is managed).
void destroy_slot(ALLEGRO_BITMAP **slot) {
  // Atlas records are moved away before the slot is nulled, so a later rebuild of the atlas finds
  // nothing to pack for this slot.
  retarget_slot(slot, &released_slot);
  // A null slot is skipped; a bitmap the resource manager does not take back is destroyed here.
  if (*slot && !kwf_destroy_resource(*slot)) al_destroy_bitmap(*slot);
  *slot = nullptr;
}

// Creates the bitmap table on first need; calloc leaves its count at 0 and every slot null.
// Calling it again keeps the existing table; false only when allocation fails.
bool ensure_bitmaps(KWF_ANIMATION *animation) {
  if (!animation->bitmaps)
    animation->bitmaps = static_cast<KWF_ANIMATION_BITMAPS *>(std::calloc(1, sizeof(KWF_ANIMATION_BITMAPS)));
  return animation->bitmaps != nullptr;
}

// Null for an animation without a table and for any index outside 0..count-1, so a frame naming a
// bitmap that is not there draws nothing.
ALLEGRO_BITMAP *bitmap_at(const KWF_ANIMATION *animation, int index) {
  const KWF_ANIMATION_BITMAPS *bitmaps = animation->bitmaps;
  if (!bitmaps || index < 0 || index >= bitmaps->count) return nullptr;
  return bitmaps->bitmap[index];
}

// One bitmap of an animation file into slot: through the resource manager (so it comes
// back after the display is lost), else as a memory bitmap squeezed into a display one.
bool read_bitmap(ALLEGRO_FILE *file, const char *path, int version, ALLEGRO_BITMAP **slot) {
  int raw_png = version == RAW_PNG_VERSION;
  // Kept so the fallback loaders can read this bitmap's bytes again from their start after the
  // resource loader has failed.
  int64_t start = al_ftell(file);
  if (kwf_load_resource_f(reinterpret_cast<void **>(slot), KWF_RESOURCE_TYPE_BITMAP, file, path,
                          raw_png, 0))
    return true;
  if (start < 0 || !al_fseek(file, start, ALLEGRO_SEEK_SET)) return false;
  ALLEGRO_STATE state;
  // The new-bitmap flags are saved and restored around the load, so the caller's settings are left
  // as they were.
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *memory = raw_png ? al_load_bitmap_f(file, ".png") : kwf_load_bitmap_f(file);
  al_restore_state(&state);
  if (!memory) return false;
  *slot = kwf_squeeze_bitmap(memory, nullptr, nullptr);
  al_destroy_bitmap(memory);
  return *slot != nullptr;
}

// Reads one frame in the order write_frame writes it, little-endian: a 16-bit bitmap index, six
// floats, then 32-bit ticks and flags. The caller keeps frame_count below the array's size.
bool read_frame(ALLEGRO_FILE *file, KWF_ANIMATION *animation) {
  KWF_ANIMATION_FRAME frame;
  // al_fread16le gives a signed value, so 0xFFFF comes back as -1, which bitmap_at rejects.
  frame.bitmap = al_fread16le(file);
  frame.x = kwf_fread_float(file);
  frame.y = kwf_fread_float(file);
  frame.z = kwf_fread_float(file);
  frame.width = kwf_fread_float(file);
  frame.height = kwf_fread_float(file);
  frame.angle = kwf_fread_float(file);
  frame.ticks = al_fread32le(file);
  frame.flags = al_fread32le(file);
  // One check after all reads: a frame cut short by the file's end is dropped before anything is
  // allocated.
  if (kwf_file_failed(file)) return false;
  auto *copy = static_cast<KWF_ANIMATION_FRAME *>(std::malloc(sizeof frame));
  if (!copy) return false;
  *copy = frame;
  animation->frame[animation->frame_count++] = copy;
  return true;
}

bool write_frame(ALLEGRO_FILE *file, const KWF_ANIMATION_FRAME &frame) {
  // Once a write fails, ok stays false and the short-circuits skip all later writes.
  bool ok = al_fwrite16le(file, static_cast<int16_t>(frame.bitmap)) == 2;
  for (float value : {frame.x, frame.y, frame.z, frame.width, frame.height, frame.angle})
    ok = ok && kwf_fwrite_float(file, value);
  return ok && al_fwrite32le(file, frame.ticks) == 4 && al_fwrite32le(file, frame.flags) == 4;
}

// The frame index at a position within one pass, for positions beyond the listed ticks.
int walk_frames(const KWF_ANIMATION *animation, int64_t position) {
  // Skipping frames of zero or negative ticks, e.g. ticks 3, 0, 5 and position 4: frame 0 takes 3
  // (position 1 left), frame 1 is skipped, and 1 < 5 picks frame 2.
  for (int i = 0; i < animation->frame_count; i++) {
    int ticks = animation->frame[i]->ticks;
    if (ticks <= 0) continue;
    if (position < ticks) return i;
    position -= ticks;
  }
  // A position past the sum of all ticks gives the last frame.
  return animation->frame_count - 1;
}

// Which flips a frame is drawn with, and how far it moves so that frames mirror around
// the first frame's box.
int handle_vh_flip(const KWF_ANIMATION_FRAME &first, const KWF_ANIMATION_FRAME &frame,
                   int flags, float *dx, float *dy) {
  int draw_flags = 0;
  *dx = *dy = 0.0f;
  // A flip is drawn only when the frame's own flag and the requested one differ, so a frame stored
  // flipped and asked flipped draws unflipped.
  if ((frame.flags & KWF_ANIMATION_FLIP_HORIZONTAL) != (flags & KWF_ANIMATION_FLIP_HORIZONTAL)) {
    // E.g. first frame x 0 width 10, this frame x 2 width 4: dx = -(6 - 10) - 2 = 2, so the frame
    // moves from 2..6 to 4..8, its mirror within 0..10.
    draw_flags |= ALLEGRO_FLIP_HORIZONTAL;
    *dx = -((frame.x + frame.width) - (first.x + first.width)) - (frame.x - first.x);
  }
  if ((frame.flags & KWF_ANIMATION_FLIP_VERTICAL) != (flags & KWF_ANIMATION_FLIP_VERTICAL)) {
    // The same mirroring along y, against the first frame's y and height.
    draw_flags |= ALLEGRO_FLIP_VERTICAL;
    *dy = -((frame.y + frame.height) - (first.y + first.height)) - (frame.y - first.y);
  }
  return draw_flags;
}

// What one drawing call needs: the frame, its bitmap, the flips and their offsets.
struct FrameToDraw {
  const KWF_ANIMATION_FRAME *frame = nullptr;
  ALLEGRO_BITMAP *bitmap = nullptr;
  int draw_flags = 0;
  float dx = 0.0f, dy = 0.0f;
};

// False when the tick has no frame or the frame's bitmap index names no bitmap. Flips are measured
// against frame 0, which exists whenever a frame was found.
bool prepare(const KWF_ANIMATION *animation, int tick, int flags, FrameToDraw *out) {
  out->frame = kwf_animation_get_frame(animation, tick);
  if (!out->frame) return false;
  out->bitmap = bitmap_at(animation, out->frame->bitmap);
  if (!out->bitmap) return false;
  out->draw_flags = handle_vh_flip(*animation->frame[0], *out->frame, flags, &out->dx, &out->dy);
  return true;
}

// The frame's size over its bitmap's, per axis; false when either is zero (the pivot
// divides by them).
bool frame_scales(const FrameToDraw &draw, float *sx, float *sy) {
  // A bitmap of zero size is refused before the division below.
  float bw = static_cast<float>(al_get_bitmap_width(draw.bitmap));
  float bh = static_cast<float>(al_get_bitmap_height(draw.bitmap));
  if (bw <= 0.0f || bh <= 0.0f) return false;
  *sx = draw.frame->width / bw;
  *sy = draw.frame->height / bh;
  // A frame of zero width or height also gives false, since the pivot is divided by these scales.
  return *sx != 0.0f && *sy != 0.0f;
}

// Shared by the two rotated draws: a null scale draws the frame at its own per-axis scale (frame
// size over bitmap size), a given one replaces both axes with that value.
void draw_rotated(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick, float cx,
                  float cy, float x, float y, float z, float angle, const float *scale,
                  int flags) {
  FrameToDraw draw;
  float sx, sy;
  if (!prepare(animation, tick, flags, &draw) || !frame_scales(draw, &sx, &sy)) return;
  const KWF_ANIMATION_FRAME &frame = *draw.frame;
  // The pivot cx, cy is given in frame units and divided by the scale into bitmap pixels, e.g. a
  // 32-pixel bitmap in a 64-wide frame has sx 2, so cx 16 becomes 8 - frame.x.
  kwf_draw_scaled_rotated_bitmap(draw.bitmap, color, cx / sx - frame.x, cy / sy - frame.y,
                                 x + draw.dx, y + draw.dy, z + frame.z, angle,
                                 scale ? *scale : sx, scale ? *scale : sy, draw.draw_flags);
}

}  // namespace

// Zeroed: no frames, no bitmap table, no flags and frame_list_total 0, so kwf_animation_get_frame
// gives null until frames are added.
KWF_ANIMATION *kwf_create_animation(void) {
  return static_cast<KWF_ANIMATION *>(std::calloc(1, sizeof(KWF_ANIMATION)));
}

// Accepts null. A table marked shared is left alone, since another animation (such as a clone's
// source) holds it.
void kwf_destroy_animation(KWF_ANIMATION *animation) {
  if (!animation) return;
  for (int i = 0; i < animation->frame_count; i++) std::free(animation->frame[i]);
  KWF_ANIMATION_BITMAPS *bitmaps = animation->bitmaps;
  if (bitmaps && !(animation->flags & KWF_ANIMATION_SHARED_BITMAPS)) {
    // Each bitmap goes through destroy_slot, so atlas records of these slots are moved off them
    // first.
    for (int i = 0; i < bitmaps->count; i++) destroy_slot(&bitmaps->bitmap[i]);
    std::free(bitmaps);
  }
  std::free(animation);
}

KWF_ANIMATION *kwf_load_animation(const char *path) {
  if (!path) return nullptr;
  // The handle closes the file when this function returns, whatever the loader did.
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_animation_f(file.get(), path) : nullptr;
}

KWF_ANIMATION *kwf_load_animation_f(ALLEGRO_FILE *file, const char *path) {
  if (!file) return nullptr;
  int version = kwf_read_file_header(file, ani_header);
  // A file of another format, or a version above 127, gives null.
  if (version == KWF_NOT_THIS_FORMAT || version > LAST_READ_VERSION) return nullptr;
  // The handle destroys the partly read animation on every early null return below, freeing what
  // was loaded so far.
  AnimationPtr animation(kwf_create_animation());
  // A version from 2 to 127 gives an empty animation and leaves the body unread.
  if (!animation || version > CURRENT_VERSION) return animation.release();

  // Counts are stored as 16 bits and read back signed, so negative ones are refused like ones
  // above the maximum.
  int bitmap_count = al_fread16le(file);
  if (al_feof(file) || bitmap_count < 0 || bitmap_count > KWF_ANIMATION_MAX_BITMAPS) return nullptr;
  if (bitmap_count > 0 && !ensure_bitmaps(animation.get())) return nullptr;
  for (int i = 0; i < bitmap_count; i++) {
    if (!read_bitmap(file, path, version, &animation->bitmaps->bitmap[i])) return nullptr;
    // The count grows one bitmap at a time, so a failure further on frees only the bitmaps already
    // read.
    animation->bitmaps->count = i + 1;
  }
  int frame_count = al_fread16le(file);
  if (al_feof(file) || frame_count < 0 || frame_count > KWF_ANIMATION_MAX_FRAMES) return nullptr;
  for (int i = 0; i < frame_count; i++)
    if (!read_frame(file, animation.get())) return nullptr;
  int flags = al_fread32le(file);
  if (kwf_file_failed(file)) return nullptr;
  // What was read is this animation's own, whatever the file says about sharing.
  animation->flags = flags & ~KWF_ANIMATION_SHARED_BITMAPS;
  // The tick-to-frame list is not stored in the file; it is built once all frames are read.
  kwf_animation_build_frame_list(animation.get());
  return animation.release();
}

bool kwf_save_animation(const KWF_ANIMATION *animation, const char *path) {
  if (!animation) return false;
  // kwf_save_animation_f does the writing, through the callback handed to kwf_save_binary_file.
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_animation_f(animation, file);
  });
}

// Writes the layout kwf_load_animation_f reads at CURRENT_VERSION: header, bitmap count, bitmaps,
// frame count, frames, flags.
bool kwf_save_animation_f(const KWF_ANIMATION *animation, ALLEGRO_FILE *file) {
  if (!animation || !file) return false;
  int bitmap_count = animation->bitmaps ? animation->bitmaps->count : 0;
  if (!kwf_write_file_header(file, ani_header, CURRENT_VERSION) ||
      al_fwrite16le(file, static_cast<int16_t>(bitmap_count)) != 2)
    return false;
  for (int i = 0; i < bitmap_count; i++) {
    if (!kwf_save_bitmap_f(file, animation->bitmaps->bitmap[i])) {
      std::printf("failed to save bitmap\n");
      return false;
    }
  }
  if (al_fwrite16le(file, static_cast<int16_t>(animation->frame_count)) != 2) return false;
  for (int i = 0; i < animation->frame_count; i++)
    if (!write_frame(file, *animation->frame[i])) return false;
  // The flags go out as they are, the shared bit included; loading clears that bit.
  return al_fwrite32le(file, animation->flags) == 4 && !al_ferror(file);
}

// Makes a one-frame animation of a whole image: frame at the origin, the bitmap's size, one tick.
KWF_ANIMATION *kwf_load_animation_from_bitmap(const char *path) {
  AnimationPtr animation(kwf_create_animation());
  if (!animation || !ensure_bitmaps(animation.get())) return nullptr;
  ALLEGRO_BITMAP **slot = &animation->bitmaps->bitmap[0];
  // Loaded into the table's own slot, so the resource manager keeps that slot's address.
  if (!kwf_load_resource(reinterpret_cast<void **>(slot), KWF_RESOURCE_TYPE_BITMAP, path, 0, 0, 0))
    return nullptr;
  // Counted only after the load succeeded, so a failure here leaves nothing for the destroy to
  // free.
  animation->bitmaps->count = 1;
  if (!kwf_animation_add_frame(animation.get(), 0, 0, 0, 0, al_get_bitmap_width(*slot),
                               al_get_bitmap_height(*slot), 0, 1, 0))
    return nullptr;
  return animation.release();
}

KWF_ANIMATION *kwf_clone_animation(const KWF_ANIMATION *animation) {
  if (!animation) return nullptr;
  AnimationPtr copy(kwf_create_animation());
  if (!copy) return nullptr;
  copy->flags = animation->flags;
  const KWF_ANIMATION_BITMAPS *bitmaps = animation->bitmaps;
  // A shared table is pointed to, not copied, and the copy keeps the shared flag, so destroying it
  // leaves the table alone.
  if (animation->flags & KWF_ANIMATION_SHARED_BITMAPS) {
    copy->bitmaps = animation->bitmaps;
  } else if (bitmaps) {
    if (!ensure_bitmaps(copy.get())) return nullptr;
    for (int i = 0; i < bitmaps->count; i++) {
      ALLEGRO_BITMAP *original = bitmaps->bitmap[i];
      ALLEGRO_BITMAP **slot = &copy->bitmaps->bitmap[i];
      // Counted before the null check, so empty slots keep their index in the copy and a failed
      // clone leaves a null slot that destroy_slot skips.
      copy->bitmaps->count = i + 1;
      if (!original) continue;
      // Managed bitmaps are loaded again as resources of their own; others are copied.
      if (!kwf_clone_resource(reinterpret_cast<void **>(slot), original)) *slot = al_clone_bitmap(original);
      if (!*slot) {
        std::printf("failed to clone bitmap\n");
        return nullptr;
      }
    }
  }
  // Frames are copied one by one into new allocations, so the two animations can be edited apart.
  for (int i = 0; i < animation->frame_count; i++) {
    auto *frame = static_cast<KWF_ANIMATION_FRAME *>(std::malloc(sizeof(KWF_ANIMATION_FRAME)));
    if (!frame) return nullptr;
    *frame = *animation->frame[i];
    copy->frame[copy->frame_count++] = frame;
  }
  // The copy's tick list is built afresh from its own frames.
  kwf_animation_build_frame_list(copy.get());
  return copy.release();
}

// The bitmap is stored as given and is destroyed with the animation unless its table is shared;
// false when the table is full or cannot be created.
bool kwf_animation_add_bitmap(KWF_ANIMATION *animation, ALLEGRO_BITMAP *bitmap) {
  if (!animation || !bitmap || !ensure_bitmaps(animation)) return false;
  KWF_ANIMATION_BITMAPS *bitmaps = animation->bitmaps;
  if (bitmaps->count >= KWF_ANIMATION_MAX_BITMAPS) return false;
  bitmaps->bitmap[bitmaps->count++] = bitmap;
  return true;
}

// Later bitmaps shift down one place; frames keep their bitmap index numbers as they were.
void kwf_animation_delete_bitmap(KWF_ANIMATION *animation, int index) {
  if (!animation || !animation->bitmaps) return;
  KWF_ANIMATION_BITMAPS *bitmaps = animation->bitmaps;
  if (index < 0 || index >= bitmaps->count) return;
  destroy_slot(&bitmaps->bitmap[index]);
  for (int i = index + 1; i < bitmaps->count; i++) {
    // Records are moved before the pointer, so atlases and the resource manager follow each bitmap
    // to its new slot.
    retarget_slot(&bitmaps->bitmap[i], &bitmaps->bitmap[i - 1]);
    bitmaps->bitmap[i - 1] = bitmaps->bitmap[i];
  }
  bitmaps->bitmap[--bitmaps->count] = nullptr;
}

// A negative width or height takes the bitmap's size, or 0 when the index names no bitmap. The
// tick list is rebuilt after the frame is added.
bool kwf_animation_add_frame(KWF_ANIMATION *animation, int bitmap, float x, float y, float z,
                             float width, float height, float angle, int ticks, int flags) {
  if (!animation || animation->frame_count >= KWF_ANIMATION_MAX_FRAMES) return false;
  auto *frame = static_cast<KWF_ANIMATION_FRAME *>(std::malloc(sizeof(KWF_ANIMATION_FRAME)));
  if (!frame) return false;
  ALLEGRO_BITMAP *image = bitmap_at(animation, bitmap);
  if (width < 0.0f) width = image ? static_cast<float>(al_get_bitmap_width(image)) : 0.0f;
  if (height < 0.0f) height = image ? static_cast<float>(al_get_bitmap_height(image)) : 0.0f;
  *frame = {bitmap, x, y, z, width, height, angle, ticks, flags};
  animation->frame[animation->frame_count++] = frame;
  kwf_animation_build_frame_list(animation);
  return true;
}

// Later frames shift down one place and the tick list is rebuilt; false for an index out of range.
bool kwf_animation_delete_frame(KWF_ANIMATION *animation, int index) {
  if (!animation || index < 0 || index >= animation->frame_count) return false;
  std::free(animation->frame[index]);
  for (int i = index + 1; i < animation->frame_count; i++) animation->frame[i - 1] = animation->frame[i];
  animation->frame[--animation->frame_count] = nullptr;
  kwf_animation_build_frame_list(animation);
  return true;
}

// Fills frame_list with one frame index per tick of a pass, e.g. ticks 2 and 3 give 0, 0, 1, 1, 1
// and total 5. Frames of zero or negative ticks get no entries; ticks beyond the list's size are
// left to walk_frames, and the total is capped at INT_MAX.
void kwf_animation_build_frame_list(KWF_ANIMATION *animation) {
  if (!animation) return;
  int64_t total = 0;
  for (int i = 0; i < animation->frame_count; i++) {
    int ticks = animation->frame[i]->ticks;
    for (int t = 0; t < ticks && total + t < KWF_ANIMATION_FRAME_LIST_SIZE; t++)
      animation->frame_list[total + t] = i;
    if (ticks > 0) total = std::min<int64_t>(total + ticks, INT_MAX);
  }
  animation->frame_list_total = static_cast<int>(total);
}

// Slot addresses are passed, so the atlas can put its sub-bitmap in the slot; true only when every
// bitmap was added and now lies on the atlas page.
bool kwf_add_animation_to_atlas(KWF_ATLAS *atlas, KWF_ANIMATION *animation, int type) {
  if (!atlas || !animation) return false;
  bool all = true;
  int count = animation->bitmaps ? animation->bitmaps->count : 0;
  for (int i = 0; i < count; i++) {
    ALLEGRO_BITMAP **slot = &animation->bitmaps->bitmap[i];
    if (!kwf_add_bitmap_to_atlas(atlas, slot, type) || al_get_parent_bitmap(*slot) != atlas->page)
      all = false;
  }
  return all;
}

// The tick wraps into one pass, negative ones too: tick -1 with total 5 gives ((-1 % 5) + 5) % 5 =
// 4. With PLAY_ONCE, ticks at or past the total hold the last tick.
KWF_ANIMATION_FRAME *kwf_animation_get_frame(const KWF_ANIMATION *animation, int tick) {
  if (!animation || animation->frame_count <= 0 || animation->frame_list_total <= 0) return nullptr;
  int64_t total = animation->frame_list_total;
  int64_t position = (animation->flags & KWF_ANIMATION_PLAY_ONCE) && tick >= total
                         ? total - 1
                         : ((tick % total) + total) % total;
  int index = position < KWF_ANIMATION_FRAME_LIST_SIZE ? animation->frame_list[position]
                                                       : walk_frames(animation, position);
  // Frames changed without a rebuild may leave the list pointing past them.
  return index >= 0 && index < animation->frame_count ? animation->frame[index] : nullptr;
}

ALLEGRO_BITMAP *kwf_animation_get_bitmap(const KWF_ANIMATION *animation, int tick) {
  const KWF_ANIMATION_FRAME *frame = kwf_animation_get_frame(animation, tick);
  return frame ? bitmap_at(animation, frame->bitmap) : nullptr;
}

void kwf_draw_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick, float x,
                        float y, float z, int flags) {
  kwf_draw_scaled_animation(animation, color, tick, x, y, z, 1.0f, flags);
}

// The scale multiplies the frame's offset (flip shift included) and its size; the frame's depth is
// added unscaled.
void kwf_draw_scaled_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick,
                               float x, float y, float z, float scale, int flags) {
  FrameToDraw draw;
  if (!prepare(animation, tick, flags, &draw)) return;
  const KWF_ANIMATION_FRAME &frame = *draw.frame;
  kwf_draw_scaled_bitmap(draw.bitmap, color, x + scale * (frame.x + draw.dx),
                         y + scale * (frame.y + draw.dy), z + frame.z, scale * frame.width,
                         scale * frame.height, draw.draw_flags);
}

// Drawn at the frame's own scale, rotated by angle around the pivot.
void kwf_draw_rotated_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick,
                                float cx, float cy, float x, float y, float z, float angle,
                                int flags) {
  draw_rotated(animation, color, tick, cx, cy, x, y, z, angle, nullptr, flags);
}

// Drawn at one scale on both axes in place of the frame's own.
void kwf_draw_rotated_scaled_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color,
                                       int tick, float cx, float cy, float x, float y, float z,
                                       float angle, float scale, int flags) {
  draw_rotated(animation, color, tick, cx, cy, x, y, z, angle, &scale, flags);
}

// The region and the pivot are in frame units and are divided by the frame's scale into bitmap
// pixels. The frame is looked up with no requested flips, and the draw is made with no flip flags.
void kwf_draw_scaled_rotated_animation_region(const KWF_ANIMATION *animation, float region_x,
                                              float region_y, float region_width,
                                              float region_height, ALLEGRO_COLOR tint, int tick,
                                              float cx, float cy, float x, float y, float z,
                                              float scale, float angle, int) {
  FrameToDraw draw;
  float sx, sy;
  if (!prepare(animation, tick, 0, &draw) || !frame_scales(draw, &sx, &sy)) return;
  // Nothing is drawn without a current view, or at a depth where the view's virtual width plus z
  // is not positive.
  if (!kwf_current_view || static_cast<float>(kwf_current_view->virtual_width) + z <= 0.0f) return;
  // The size of one unit at depth z on screen, which multiplies the scale so the frame shrinks or
  // grows with depth.
  float unit = kwf_project_x(1.0f, z) - kwf_project_x(0.0f, z);
  const KWF_ANIMATION_FRAME &frame = *draw.frame;
  al_draw_tinted_scaled_rotated_bitmap_region(
      draw.bitmap, region_x / sx, region_y / sy, region_width / sx, region_height / sy, tint,
      cx / sx - frame.x, cy / sy - frame.y, kwf_project_x(x, z), kwf_project_y(y, z),
      unit * scale * sx, unit * scale * sy, angle, 0);
}
