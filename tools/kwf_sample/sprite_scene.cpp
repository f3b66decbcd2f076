// Sprite scene: an eight-frame animation drawn by code (a plectrum with a spinning
// stripe), packed into an atlas, and drawn doubled, doubled and mirrored, and turning
// in depth.
#include <cmath>

#include <allegro5/allegro_primitives.h>

#include "kwf/animation.h"
#include "kwf/atlas.h"
#include "tools/kwf_sample/sample.h"

namespace {

constexpr int FRAMES = 8;
constexpr int FRAME_TICKS = 6;
constexpr int FRAME_SIZE = 64;
constexpr int ATLAS_SIZE = 256;
constexpr float LEFT = 520, TOP = 40;

KWF_ANIMATION *sprite;
KWF_ATLAS *atlas;

// Frame i: an orange plectrum with a yellow mark and a white stripe turned by i eighths
// of a half turn.
ALLEGRO_BITMAP *draw_frame(int i) {
  ALLEGRO_BITMAP *bitmap = al_create_bitmap(FRAME_SIZE, FRAME_SIZE);
  if (!bitmap) return nullptr;
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM);
  al_set_target_bitmap(bitmap);
  ALLEGRO_TRANSFORM identity;
  al_identity_transform(&identity);
  al_use_transform(&identity);
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  float c = FRAME_SIZE / 2.0f;
  al_draw_filled_circle(c, c - 6, 22, al_map_rgb(240, 120, 30));
  al_draw_filled_triangle(c - 21, c - 4, c + 21, c - 4, c, c + 28, al_map_rgb(240, 120, 30));
  // A mark on one side only, so that the mirrored copy shows it on the other.
  al_draw_filled_circle(c - 12, c + 8, 4, al_map_rgb(255, 230, 0));
  float angle = static_cast<float>(i * M_PI / FRAMES);
  float dx = 18 * std::cos(angle), dy = 18 * std::sin(angle);
  al_draw_line(c - dx, c - 4 - dy, c + dx, c - 4 + dy, al_map_rgb(255, 255, 255), 6);
  al_restore_state(&state);
  return bitmap;
}

bool start(SAMPLE *) {
  sprite = kwf_create_animation();
  if (!sprite) return false;
  for (int i = 0; i < FRAMES; i++) {
    ALLEGRO_BITMAP *frame = draw_frame(i);
    if (!frame || !kwf_animation_add_bitmap(sprite, frame)) {
      al_destroy_bitmap(frame);
      kwf_destroy_animation(sprite);
      return false;
    }
    kwf_animation_add_frame(sprite, i, 0, 0, 0, -1, -1, 0, FRAME_TICKS, 0);
  }
  // One texture for all frames; if the atlas cannot be made the frames stay separate.
  atlas = kwf_create_atlas(ATLAS_SIZE, ATLAS_SIZE);
  if (atlas) kwf_add_animation_to_atlas(atlas, sprite, KWF_ATLAS_SPRITE);
  return true;
}

void logic(SAMPLE *) {}

void render(const SAMPLE *sample) {
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  draw_heading(sample, LEFT, TOP, "Sprite animation");
  kwf_draw_scaled_animation(sprite, white, sample->tick, LEFT, TOP + 50, 0, 2, 0);
  kwf_draw_scaled_animation(sprite, white, sample->tick, LEFT + 220, TOP + 50, 0, 2,
                            KWF_ANIMATION_FLIP_HORIZONTAL);
  kwf_draw_rotated_scaled_animation(sprite, white, sample->tick, FRAME_SIZE / 2.0f, FRAME_SIZE / 2.0f,
                                    LEFT + 170, TOP + 300, 300, sample->tick * 0.05f, 2, 0);
}

void finish(SAMPLE *) {
  kwf_destroy_animation(sprite);
  kwf_destroy_atlas(atlas);
}

}  // namespace

const SAMPLE_SCENE sprite_scene = {"sprite", start, logic, render, finish};
