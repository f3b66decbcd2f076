// Asset generator: platinum record, window icon and title logo.
// Depends on the canvas (shapes, masks, text) and the palette.
#include "tools/art/emblems.h"

#include "tools/art/palette.h"

constexpr float PI = 3.14159265f;

CANVAS paint_platinum_record() {
  constexpr float C = 16, R = 15.2f;
  CANVAS cv = make_canvas(32, 32);
  // Grooved disc: silver rings, darker toward the label, with two crossed sheens.
  fill_shape(cv, 0, 0, 32, 32, [&](float x, float y) { return sd_circle(x, y, C, C, R); },
             [&](float x, float y) {
               float dx = x - C, dy = y - C;
               float r = std::hypot(dx, dy), ang = std::atan2(dy, dx);
               float groove = 0.86f + 0.14f * std::sin(r * 3.1f);
               float sheen = std::pow(std::fabs(std::cos(ang - 0.75f)), 10.0f);
               RGBA base = mix(rgb(120, 126, 146), rgb(236, 240, 250), clamp01(r / R));
               return mix(shade(base, groove), white(), 0.65f * sheen);
             });
  // Rim and label.
  fill_shape(cv, 0, 0, 32, 32,
             [&](float x, float y) { return std::fabs(sd_circle(x, y, C, C, R - 0.4f)) - 0.5f; },
             [&](float, float) { return rgb(90, 96, 120); });
  fill_shape(cv, 9, 9, 23, 23, [&](float x, float y) { return sd_circle(x, y, C, C, 5.2f); },
             [&](float x, float y) { return mix(rgb(170, 220, 255), rgb(90, 140, 230), clamp01((y - 11) / 10 + (x - C) / 40)); });
  fill_shape(cv, 14, 14, 18, 18, [&](float x, float y) { return sd_circle(x, y, C, C, 1.2f); },
             [&](float, float) { return ink(); });
  return cv;
}

// A plectrum outline: a well-rounded triangle, broad at the top, point at the bottom.
static float sd_pick(float x, float y, float cx, float cy, float size) {
  float round = size * 0.26f;
  float tri[6] = {cx - size * 0.42f, cy - size * 0.36f, cx + size * 0.42f, cy - size * 0.36f,
                  cx, cy + size * 0.42f};
  return sd_convex(x, y, tri, 3) - round;
}

CANVAS paint_icon() {
  CANVAS cv = make_canvas(64, 64);
  fill_shape(cv, 0, 0, 64, 64, [](float x, float y) { return sd_round_box(x, y, 32, 32, 31, 31, 12); },
             [](float, float y) { return mix(plum(), ink(), y / 64); });
  // Pick with a glow.
  CANVAS pick = make_canvas(64, 64);
  fill_shape(pick, 0, 0, 64, 64, [](float x, float y) { return sd_pick(x, y, 32, 30, 40); },
             [](float x, float y) { return mix(gold(), ember(), clamp01((y - 10) / 44 + (x - 32) / 120)); });
  MASK glow = canvas_alpha(pick);
  blur_mask(glow, 6);
  paint_mask(cv, glow, 0, 0, with_alpha(gold(), 0.5f), true);
  composite(cv, pick, 0, 0);
  // Five fret dots across the pick.
  for (int f = 0; f < FRET_COUNT; f++) {
    float cx = 17 + 7.5f * f, cy = 28 + std::fabs(f - 2.0f) * -1.2f + 2.4f;
    fill_shape(cv, cx - 5, cy - 5, cx + 5, cy + 5, [&](float x, float y) { return sd_circle(x, y, cx, cy, 3.4f); },
               [&](float, float) { return ink(); });
    fill_shape(cv, cx - 5, cy - 5, cx + 5, cy + 5, [&](float x, float y) { return sd_circle(x, y, cx, cy, 2.5f); },
               [&](float, float y) { return mix(white(), fret_bright(f), clamp01((y - cy + 2.5f) / 3)); });
  }
  return cv;
}

CANVAS paint_logo(const ALLEGRO_FONT *font) {
  constexpr int W = 760, H = 280;
  CANVAS cv = make_canvas(W, H);
  // A large pick behind the lettering, tilted by shearing the sample point.
  CANVAS pick = make_canvas(W, H);
  fill_shape(pick, 220, 0, 540, H, [](float x, float y) { return sd_pick(x + (y - 140) * 0.12f, y, 380, 122, 170); },
             [](float, float y) { return mix(plum(), night(), y / H); });
  composite(cv, pick, 0, 0, 0.9f);
  // Five strings across the logo, each with its fret colour fading out at both ends.
  for (int f = 0; f < FRET_COUNT; f++) {
    float y0 = 196 + 9 * f;
    fill_shape(cv, 20, y0 - 14, W - 20, y0 + 4,
               [&](float x, float y) { return sd_capsule(x, y, 30, y0, W - 30, y0 - 10, 1.3f); },
               [&](float x, float) {
                 float edge = std::min(x - 30, W - 30 - x) / 120;
                 return with_alpha(fret_bright(f), clamp01(edge));
               });
  }
  if (font) {
    MASK letters = make_mask(W, H);
    text_mask(letters, font, W / 2.0f, 40, ALLEGRO_ALIGN_CENTRE, "Strumvale");
    MASK glow = letters;
    blur_mask(glow, 18);
    paint_mask(cv, glow, 0, 0, with_alpha(ember(), 0.9f));
    // A dark outline from a slightly blurred copy, then the gradient letters.
    MASK outline = letters;
    blur_mask(outline, 4);
    for (float &v : outline.value) v = clamp01(v * 3.0f);
    paint_mask(cv, outline, 0, 4, ink());
    for (int y = 0; y < H; y++) {
      RGBA c = mix(rgb(255, 240, 190), mix(gold(), ember(), 0.6f), clamp01((y - 60) / 110.0f));
      for (int x = 0; x < W; x++) blend_pixel(cv, x, y, c, letters.value[(size_t)y * W + x]);
    }
  }
  return cv;
}
