// Asset generator: the studio background. Layers from back to front: wall, floor,
// amplifier stacks, truss with lamps, beams, vignette. Depends on canvas and palette.
#include "tools/art/studio.h"

#include "tools/art/palette.h"

namespace {

// The canvas size matches the studio's 960 x 540, and 480 throughout is its horizontal centre.
constexpr int W = 960, H = 540;
constexpr float FLOOR_ROW = 372;  // where the back wall meets the stage floor

// Writes every pixel at full strength, so it must run before any other layer; everything painted
// later sits on top of it.
void paint_wall_and_floor(CANVAS &cv) {
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      RGBA c;
      if (py < FLOOR_ROW) {
        // Padded acoustic panels: soft vertical ribs, lit from the middle.
        float rib = 0.9f + 0.1f * std::cos(px / 48.0f * 6.2831853f);
        // Light peaks at the centre column and falls across the width: at px 900 the term is e^-1,
        // about 0.37. It also ramps from nothing at the top to full at the floor row.
        float lit = std::exp(-std::pow((px - 480) / 420, 2.0f)) * smoothstep(0, FLOOR_ROW, py);
        c = shade(mix(night(), plum(), 0.85f * lit), rib);
        // The top 160 rows sink toward ink, by up to 60 % at row 0.
        c = mix(c, ink(), 0.6f * (1 - smoothstep(0, 160, py)));
      } else {
        // Stage boards receding to the vanishing point of the board.
        float depth = (py - 270) / (H - 270);
        float world_x = 480 + (px - 480) / depth;
        // Adding 4000 keeps the fmod argument positive for the world x values reached here. The
        // result is 0 at a plank's middle and 1 at its edges, repeating every 90 units; world x
        // 480 gives |70 - 45| / 45, about 0.56.
        float plank = std::fabs(std::fmod(world_x + 4000, 90.0f) - 45) / 45;
        // Only the outer 7 % of each plank darkens, giving thin seams.
        float seam = smoothstep(0.93f, 1.0f, plank);
        c = mix(rgb(44, 30, 40), rgb(22, 15, 24), clamp01((py - FLOOR_ROW) / 160));
        c = mix(c, ink(), 0.6f * seam);
        float reflection = std::exp(-std::pow((px - 480) / 300, 2.0f)) * (1 - smoothstep(FLOOR_ROW, FLOOR_ROW + 120, py));
        c = mix(c, plum(), 0.5f * reflection);
      }
      blend_pixel(cv, x, y, c, 1);
    }
  }
  // A faint line of about 1.2 pixels either side of the floor row, fading toward the sides.
  fill_shape(cv, 0, FLOOR_ROW - 3, W, FLOOR_ROW + 3,
             [](float, float y) { return std::fabs(y - FLOOR_ROW) - 1.2f; },
             [](float x, float) { return with_alpha(rgb(150, 110, 170), 0.5f * std::exp(-std::pow((x - 480) / 380, 2.0f))); });
}

// A speaker cabinet: dark box with grille cloth and round drivers.
void paint_cabinet(CANVAS &cv, float x0, float y0, float w, float h, int drivers_across, int drivers_down) {
  float cx = x0 + w / 2, cy = y0 + h / 2;
  fill_shape(cv, x0, y0, x0 + w, y0 + h, [&](float x, float y) { return sd_round_box(x, y, cx, cy, w / 2, h / 2, 5); },
             [&](float, float y) { return mix(rgb(36, 32, 40), rgb(14, 12, 18), (y - y0) / h); });
  // The grille is inset 7 pixels from the box edge, and the drivers are laid out inside that same
  // inset.
  fill_shape(cv, x0, y0, x0 + w, y0 + h, [&](float x, float y) { return sd_round_box(x, y, cx, cy, w / 2 - 7, h / 2 - 7, 3); },
             [&](float x, float y) {
               float weave = 0.9f + 0.1f * std::sin(x * 2.1f) * std::sin(y * 2.1f);
               return shade(rgb(30, 26, 34), weave);
             });
  float cell_w = (w - 14) / drivers_across, cell_h = (h - 14) / drivers_down;
  // The bottom cabinet, 170 x 126 with 2 x 2 drivers, gets cells of 78 x 56 and radius about 21.3.
  float r = std::min(cell_w, cell_h) * 0.38f;
  for (int i = 0; i < drivers_across; i++)
    for (int j = 0; j < drivers_down; j++) {
      float dx = x0 + 7 + cell_w * (i + 0.5f), dy = y0 + 7 + cell_h * (j + 0.5f);
      fill_shape(cv, dx - r - 2, dy - r - 2, dx + r + 2, dy + r + 2,
                 [&](float x, float y) { return sd_circle(x, y, dx, dy, r); },
                 [&](float x, float y) {
                   float d = std::hypot(x - dx, y - dy) / r;
                   float cone = 0.5f + 0.5f * std::cos(d * 9.0f);
                   // Rings across the cone, with the upper half lighter because dy - y is positive
                   // above the centre.
                   return mix(rgb(10, 8, 14), rgb(48, 42, 56), 0.35f * cone + 0.3f * clamp01((dy - y) / r));
                 });
      fill_shape(cv, dx - r * 0.3f, dy - r * 0.3f, dx + r * 0.3f, dy + r * 0.3f,
                 [&](float x, float y) { return sd_circle(x, y, dx, dy, r * 0.22f); },
                 [](float, float) { return rgb(60, 54, 70); });
    }
}

void paint_amp_stack(CANVAS &cv, float x0) {
  // The bottom cabinet spans rows 250 to 376, just past the floor row. The upper cabinet is 8
  // pixels narrower and centred on it.
  paint_cabinet(cv, x0, 250, 170, 126, 2, 2);
  paint_cabinet(cv, x0 + 4, 126, 162, 120, 2, 2);
  // Amplifier head with a row of knobs and a warm pilot light.
  fill_shape(cv, x0, 84, x0 + 170, 124, [&](float x, float y) { return sd_round_box(x, y, x0 + 85, 104, 85, 19, 4); },
             [](float, float y) { return mix(rgb(40, 34, 44), rgb(18, 14, 22), (y - 84) / 40); });
  fill_shape(cv, x0 + 8, 92, x0 + 162, 116, [&](float x, float y) { return sd_round_box(x, y, x0 + 85, 104, 76, 10, 2); },
             [](float, float) { return rgb(180, 160, 120); });
  // Seven knobs 18 apart, from x0 + 28 to x0 + 136, leaving room for the pilot light at x0 + 155.
  for (int k = 0; k < 7; k++) {
    float kx = x0 + 28 + k * 18;
    fill_shape(cv, kx - 6, 98, kx + 6, 110, [&](float x, float y) { return sd_circle(x, y, kx, 104, 4.2f); },
               [](float, float y) { return mix(rgb(60, 56, 62), rgb(20, 18, 24), (y - 100) / 8); });
  }
  fill_shape(cv, x0 + 150, 98, x0 + 160, 110, [&](float x, float y) { return sd_circle(x, y, x0 + 155, 104, 3); },
             [](float, float) { return rgb(255, 90, 40); });
}

void paint_truss_and_beams(CANVAS &cv) {
  // Spotlight beams from the truss, added as light and softened.
  constexpr float LAMPS[] = {120, 300, 480, 660, 840};
  constexpr RGBA BEAM_TINT[] = {{1.0f, 0.55f, 0.85f, 1}, {0.6f, 0.7f, 1.0f, 1}, {1.0f, 0.92f, 0.78f, 1},
                                {0.6f, 0.7f, 1.0f, 1}, {1.0f, 0.55f, 0.85f, 1}};
  for (int i = 0; i < 5; i++) {
    // Each beam runs from its lamp down to row 470, pulled 45 % toward the centre: the lamp at 120
    // aims at 282.
    float lx = LAMPS[i], ly = 34, tx = 480 + (lx - 480) * 0.55f, ty = 470;
    MASK beam = make_mask(W, H);
    float spread = i == 2 ? 130 : 95;
    float poly[8] = {lx - 8, ly, lx + 8, ly, tx + spread, ty, tx - spread, ty};
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // Coverage is clamped to 0..1. Along the beam it fades toward ty + 40 and is capped at
        // 0.9.
        float v = clamp01(0.5f - sd_convex(x + 0.5f, y + 0.5f, poly, 4));
        if (v > 0) beam.value[(size_t)y * W + x] = v * (1 - smoothstep(ly, ty + 40, y + 0.5f)) * 0.9f;
      }
    // Each beam has its own mask, so it is blurred on its own before being painted.
    blur_mask(beam, 22);
    paint_mask(cv, beam, 0, 0, with_alpha(BEAM_TINT[i], 0.16f), true);
  }
  fill_shape(cv, 0, 14, W, 34, [](float, float y) { return std::fabs(y - 22) - 6; },
             [](float, float y) { return mix(rgb(90, 90, 104), rgb(20, 20, 28), (y - 16) / 12); });
  // 40 struts of 24 pixels cover the full 960 width.
  for (int k = 0; k < 40; k++) {
    float x0 = k * 24.0f;
    fill_shape(cv, x0, 14, x0 + 24, 30, [&](float x, float y) { return sd_capsule(x, y, x0, 16, x0 + 24, 28, 1.2f); },
               [](float, float) { return rgb(120, 120, 136); });
  }
  for (int i = 0; i < 5; i++) {
    float lx = LAMPS[i];
    fill_shape(cv, lx - 16, 22, lx + 16, 48, [&](float x, float y) { return sd_round_box(x, y, lx, 34, 13, 11, 4); },
               [](float, float y) { return mix(rgb(70, 70, 80), rgb(16, 16, 22), (y - 24) / 22); });
    // The truss and lamps are drawn after the beams so they sit on top of them. The glow loop
    // touches only lamp x ± 40, which stays inside the mask for every lamp position.
    MASK glow = make_mask(W, 120);
    for (int y = 0; y < 120; y++)
      for (int x = (int)lx - 40; x < (int)lx + 40; x++)
        glow.value[(size_t)y * W + x] = clamp01(0.5f - sd_ellipse(x + 0.5f, y + 0.5f, lx, 45, 10, 4));
    blur_mask(glow, 10);
    paint_mask(cv, glow, 0, 0, spot(), true);
    fill_shape(cv, lx - 12, 40, lx + 12, 50, [&](float x, float y) { return sd_ellipse(x, y, lx, 45, 9, 3.5f); },
               [](float, float) { return spot(); });
  }
}

}  // namespace

CANVAS paint_studio() {
  CANVAS cv = make_canvas(W, H);
  paint_wall_and_floor(cv);
  // The two stacks mirror each other, each 22 pixels from its side: 22 and 768.
  paint_amp_stack(cv, 22);
  paint_amp_stack(cv, W - 22 - 170);
  paint_truss_and_beams(cv);
  // Vignette toward the corners keeps the eye on the board.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // The vignette ellipse is centred at (480, 300). Darkening starts at a normalised distance
      // of 0.55; the corner (0, 0) lies at about 1.17, which is nearly the full 70 %.
      float dx = (x + 0.5f - 480) / 560, dy = (y + 0.5f - 300) / 380;
      blend_pixel(cv, x, y, ink(), 0.7f * smoothstep(0.55f, 1.25f, std::hypot(dx, dy)));
    }
  return cv;
}
