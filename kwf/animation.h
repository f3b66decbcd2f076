// Sprite animations: up to 256 bitmaps and up to 1024 frames, each frame naming a bitmap
// with its offset, depth, size, angle, duration in ticks and flips. The frame of a tick
// is drawn with the depth-aware drawing; animations are stored in a file format of their
// own (also embedded in other framework files) and their bitmaps can be packed into an
// atlas.
// Depends on Allegro (bitmaps, files), kwf/draw and kwf/view (drawing at depth),
// kwf/resource (bitmaps loaded as managed resources), kwf/atlas, kwf/file (float
// encoding), kwf/file_utils (embedded images) and kwf/bitmap (squeezing).
#pragma once
#include <allegro5/allegro.h>

#include "kwf/atlas.h"

constexpr int KWF_ANIMATION_MAX_BITMAPS = 256;
constexpr int KWF_ANIMATION_MAX_FRAMES = 1024;
constexpr int KWF_ANIMATION_FRAME_LIST_SIZE = 1024;  // ticks of one pass listed in frame_list

// Animation flags.
constexpr int KWF_ANIMATION_PLAY_ONCE = 1;       // hold the last frame after one pass
constexpr int KWF_ANIMATION_SHARED_BITMAPS = 2;  // bitmaps belong to another animation
// Frame flags and drawing flags (the same values as Allegro's flip flags).
constexpr int KWF_ANIMATION_FLIP_HORIZONTAL = 1;
constexpr int KWF_ANIMATION_FLIP_VERTICAL = 2;

struct KWF_ANIMATION_BITMAPS {
  ALLEGRO_BITMAP *bitmap[KWF_ANIMATION_MAX_BITMAPS];
  int count;
};

struct KWF_ANIMATION_FRAME {
  int bitmap;                  // index into the bitmaps
  float x, y, z;               // offset from the animation's position; z adds depth
  float width, height;         // size the bitmap is drawn at
  float angle;                 // stored and saved; the drawing functions do not use it
  int ticks;                   // how many ticks the frame is shown (0 or less: never)
  int flags;                   // KWF_ANIMATION_FLIP_* bits
};

struct KWF_ANIMATION {
  // The bitmaps; null until the first is added. Owned unless flags has
  // KWF_ANIMATION_SHARED_BITMAPS: share by pointing at another animation's record.
  KWF_ANIMATION_BITMAPS *bitmaps;
  KWF_ANIMATION_FRAME *frame[KWF_ANIMATION_MAX_FRAMES];  // the frames in order (owned)
  int frame_count;
  // For each tick of one pass, the index of the frame shown; only the first 1024 ticks
  // are listed, later ticks of a longer pass are found by walking the frames.
  int frame_list[KWF_ANIMATION_FRAME_LIST_SIZE];
  int frame_list_total;  // ticks in one pass: the sum of the positive frame durations
  int flags;             // KWF_ANIMATION_PLAY_ONCE, KWF_ANIMATION_SHARED_BITMAPS
};

// An empty animation (no bitmaps, no frames, flags 0); null when memory runs out. Free it
// with kwf_destroy_animation.
KWF_ANIMATION *kwf_create_animation(void);
// Destroys the frames, the bitmaps unless shared (managed ones through the resource
// manager) and the animation; accepts null. Atlases that packed its bitmaps forget them.
void kwf_destroy_animation(KWF_ANIMATION *animation);

// Loads an animation file; null when the file cannot be opened, its header is wrong, it
// is truncated, declares more than 256 bitmaps or 1024 frames, or a bitmap cannot be read.
// A version above 1 loads as an empty animation. A loaded animation owns its bitmaps.
KWF_ANIMATION *kwf_load_animation(const char *path);
// As kwf_load_animation, from the open file's position (path names the file for reloading
// its bitmaps as managed resources; may be null). The file stays open.
KWF_ANIMATION *kwf_load_animation_f(ALLEGRO_FILE *file, const char *path);
// Writes the animation (version 1); false when the file cannot be opened, written or
// closed or a bitmap cannot be saved ("failed to save bitmap" on standard output).
bool kwf_save_animation(const KWF_ANIMATION *animation, const char *path);
bool kwf_save_animation_f(const KWF_ANIMATION *animation, ALLEGRO_FILE *file);
// A one-frame animation of the image at path loaded as a managed bitmap: offset 0, the
// image's size, 1 tick. Null when the image cannot be loaded.
KWF_ANIMATION *kwf_load_animation_from_bitmap(const char *path);
// A copy: shared bitmaps stay shared, others are cloned (managed ones through the
// resource manager); frames and flags copied. Null ("failed to clone bitmap" on standard
// output) when a bitmap cannot be cloned. Free it with kwf_destroy_animation.
KWF_ANIMATION *kwf_clone_animation(const KWF_ANIMATION *animation);

// Appends a bitmap, which the animation then owns (unless shared); false when it is null
// or 256 are held.
bool kwf_animation_add_bitmap(KWF_ANIMATION *animation, ALLEGRO_BITMAP *bitmap);
// Destroys bitmap index (managed ones through the resource manager, also when shared)
// and moves the later ones down; nothing for an index out of range. Frames keep their
// bitmap numbers.
void kwf_animation_delete_bitmap(KWF_ANIMATION *animation, int index);
// Appends a frame (a negative width or height takes the bitmap's own) and rebuilds the
// frame list; false when 1024 frames are held or memory runs out.
bool kwf_animation_add_frame(KWF_ANIMATION *animation, int bitmap, float x, float y, float z,
                             float width, float height, float angle, int ticks, int flags);
// Removes frame index and rebuilds the frame list; false for an index out of range.
bool kwf_animation_delete_frame(KWF_ANIMATION *animation, int index);
// Rebuilds frame_list and frame_list_total from the frames.
void kwf_animation_build_frame_list(KWF_ANIMATION *animation);

// Packs every bitmap into the atlas (by the address of its slot); true when all of them
// now lie on the atlas page. Destroying the animation later makes the atlas forget them.
bool kwf_add_animation_to_atlas(KWF_ATLAS *atlas, KWF_ANIMATION *animation, int type);

// The frame shown at tick: tick modulo the pass length, or the last frame after the pass
// with KWF_ANIMATION_PLAY_ONCE. Null when no frame has a positive duration. The pointer
// lives until the frame is deleted.
KWF_ANIMATION_FRAME *kwf_animation_get_frame(const KWF_ANIMATION *animation, int tick);
// The bitmap of that frame; null when there is none or its index names no bitmap. It
// belongs to the animation (or the one sharing its bitmaps).
ALLEGRO_BITMAP *kwf_animation_get_bitmap(const KWF_ANIMATION *animation, int tick);

// Drawing the frame of tick in the current view, tinted with color; flags
// KWF_ANIMATION_FLIP_* mirror the animation around its first frame's box (a frame's own
// flip bits toggle its picture). Nothing is drawn when the tick shows no bitmap.
// At (x + frame x, y + frame y, z + frame z), size (frame width, frame height).
void kwf_draw_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick, float x,
                        float y, float z, int flags);
// As kwf_draw_animation with offsets and size multiplied by scale.
void kwf_draw_scaled_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick,
                               float x, float y, float z, float scale, int flags);
// Rotated by angle (radians) around pivot (cx, cy) placed at (x, y), at the frame's size.
void kwf_draw_rotated_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color, int tick,
                                float cx, float cy, float x, float y, float z, float angle,
                                int flags);
// As kwf_draw_rotated_animation, drawn at scale instead of the frame's size.
void kwf_draw_rotated_scaled_animation(const KWF_ANIMATION *animation, ALLEGRO_COLOR color,
                                       int tick, float cx, float cy, float x, float y, float z,
                                       float angle, float scale, int flags);
// A region (in frame units) of the frame, tinted, rotated around pivot (cx, cy) at the
// projected (x, y) at depth z and scaled by the projected unit times scale. Frame flips,
// frame depth and flags are not applied.
void kwf_draw_scaled_rotated_animation_region(const KWF_ANIMATION *animation, float region_x,
                                              float region_y, float region_width,
                                              float region_height, ALLEGRO_COLOR tint, int tick,
                                              float cx, float cy, float x, float y, float z,
                                              float scale, float angle, int flags);
