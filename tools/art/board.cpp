// Asset generator: the fret board and everything drawn on it. The board pictures are
// painted per pixel in board coordinates (world x across, depth along), so lanes,
// rails and fades follow the game's depth projection exactly.
// Depends on the canvas and palette.
#include "tools/art/board.h"

namespace {

constexpr float LANES_HALF = 200;  // outer lane edges, world units either side of the centre
constexpr float BODY_HALF = 206;   // the board's wood, reaching under the rails
constexpr float RAIL_CENTRE = 202, RAIL_HALF = 5;
constexpr float BOARD_END_ROW = 520;  // screen row of the board's near end
constexpr float FADE_FROM = 1700, FADE_TO = 2650;  // depths over which the far end fades out

struct BOARD_POINT {
  float screen_x, screen_y;
  float scale;    // screen pixels per world unit at this row
  float world_x;  // across the board, 480 in the middle
  float depth;
};

BOARD_POINT board_point(int x, int y) {
  BOARD_POINT p;
  p.screen_x = x + 0.5f + BOARD_X;
  p.screen_y = y + 0.5f + BOARD_Y;
  p.scale = plane_scale_at(p.screen_y);
  p.world_x = VIEW_VANISH_X + (p.screen_x - VIEW_VANISH_X) / p.scale;
  p.depth = VIEW_FOCAL / p.scale - VIEW_FOCAL;
  return p;
}

float far_fade(float depth) { return 1 - smoothstep(FADE_FROM, FADE_TO, depth); }

// Coverage of a world-space stripe |world_x - centre| <= half, anti-aliased in screen pixels.
float stripe(const BOARD_POINT &p, float centre, float half) {
  return clamp01(0.5f - (std::fabs(p.world_x - centre) - half) * p.scale);
}

RGBA wood_at(const BOARD_POINT &p) {
  float nearness = clamp01(1 - p.depth / DEPTH_FAR);
  RGBA c = mix(wood_dark(), wood_light(), nearness * nearness);
  // Grain runs along the board, so it never fights the scrolling beat lines.
  float w = p.world_x;
  float grain = 0.5f + 0.25f * std::sin(w * 0.83f + 2.6f * std::sin(w * 0.071f + p.depth * 0.0021f)) +
                0.25f * std::sin(w * 2.9f + std::sin(p.depth * 0.013f));
  c = shade(c, 0.82f + 0.22f * grain);
  float side = smoothstep(140, BODY_HALF, std::fabs(w - VIEW_VANISH_X));
  c = shade(c, 1 - 0.35f * side);
  return mix(c, night(), 0.75f * smoothstep(700, 2400, p.depth));
}

}  // namespace

CANVAS paint_fret_board() {
  CANVAS cv = make_canvas(BOARD_W, BOARD_H);
  for (int y = 0; y < BOARD_H; y++) {
    for (int x = 0; x < BOARD_W; x++) {
      BOARD_POINT p = board_point(x, y);
      if (p.scale <= 0) continue;
      float edge = std::max((std::fabs(p.world_x - VIEW_VANISH_X) - BODY_HALF) * p.scale, p.screen_y - BOARD_END_ROW);
      float coverage = clamp01(0.5f - edge) * far_fade(p.depth);
      if (coverage <= 0) continue;
      RGBA c = wood_at(p);
      // A wash of each lane's colour around the strike line, fading both ways.
      float wash = std::exp(-(p.depth / 320) * (p.depth / 320));
      for (int f = 0; f < FRET_COUNT; f++) {
        float lane = stripe(p, FRET_X[f], LANE_WIDTH / 2 - 3);
        if (lane > 0) c = mix(c, fret_color(f), 0.22f * wash * lane);
      }
      // Lane dividers: thin silver wires between the lanes.
      for (int k = 1; k < FRET_COUNT; k++) {
        float wire = stripe(p, VIEW_VANISH_X - LANES_HALF + LANE_WIDTH * k, 1.1f);
        if (wire > 0) c = mix(c, chrome(), 0.45f * wire * (1 - 0.5f * smoothstep(900, 2300, p.depth)));
      }
      // Shallow near end: a dark bevel so the board reads as a solid slab.
      c = mix(c, ink(), 0.8f * smoothstep(BOARD_END_ROW - 10, BOARD_END_ROW, p.screen_y));
      blend_pixel(cv, x, y, c, coverage);
    }
  }
  return cv;
}

CANVAS paint_fret_buttons() {
  CANVAS cv = make_canvas(BOARD_W, BOARD_H);
  // Seats under the five buttons: soft dark ellipses so the buttons sit in the board.
  MASK seats = make_mask(BOARD_W, BOARD_H);
  for (int f = 0; f < FRET_COUNT; f++) {
    float cx = FRET_X[f] - BOARD_X, cy = NOTE_ROW_Y + FRET_LIFT[f] + 6 - BOARD_Y;
    for (int y = 0; y < BOARD_H; y++)
      for (int x = 0; x < BOARD_W; x++) {
        float v = clamp01(0.5f - sd_ellipse(x + 0.5f, y + 0.5f, cx, cy, 33, 17));
        float &m = seats.value[(size_t)y * BOARD_W + x];
        m = std::max(m, v);
      }
  }
  blur_mask(seats, 8);
  paint_mask(cv, seats, 0, 0, with_alpha(ink(), 0.75f));
  // Chrome rails along both edges, over the ends of the beat lines.
  for (int y = 0; y < BOARD_H; y++) {
    for (int x = 0; x < BOARD_W; x++) {
      BOARD_POINT p = board_point(x, y);
      if (p.scale <= 0 || p.screen_y > BOARD_END_ROW + 1) continue;
      for (int side = -1; side <= 1; side += 2) {
        float centre = VIEW_VANISH_X + side * RAIL_CENTRE;
        float rail = stripe(p, centre, RAIL_HALF) * far_fade(p.depth);
        if (rail <= 0) continue;
        float across = (p.world_x - centre) / RAIL_HALF;  // -1..1 over the rail
        float light = 0.55f + 0.45f * std::cos(across * 1.4f - 0.5f * side);
        RGBA c = mix(night(), chrome(), light * (1 - 0.6f * smoothstep(600, 2400, p.depth)));
        blend_pixel(cv, x, y, c, rail);
      }
    }
  }
  return cv;
}

CANVAS paint_beat_line() {
  CANVAS cv = make_canvas(BEAT_LINE_W, BEAT_LINE_H);
  float row = BEAT_LINE_ROW;
  MASK glow = make_mask(BEAT_LINE_W, BEAT_LINE_H);
  for (int y = 0; y < BEAT_LINE_H; y++)
    for (int x = 0; x < BEAT_LINE_W; x++)
      glow.value[(size_t)y * BEAT_LINE_W + x] = clamp01(0.5f - (std::fabs(y + 0.5f - row) - 2.5f));
  blur_mask(glow, 8);
  for (int y = 0; y < BEAT_LINE_H; y++)
    for (int x = 0; x < BEAT_LINE_W; x++) {
      float ends = smoothstep(0, 26, x + 0.5f) * smoothstep(0, 26, BEAT_LINE_W - x - 0.5f);
      float core = clamp01(0.5f - (std::fabs(y + 0.5f - row) - 1.6f));
      float halo = 0.55f * glow.value[(size_t)y * BEAT_LINE_W + x];
      blend_pixel(cv, x, y, rgb(255, 226, 180), halo * ends);
      blend_pixel(cv, x, y, rgb(255, 250, 238), 0.9f * core * ends);
    }
  return cv;
}

namespace {

// A squat cylinder seen from the player: top face ellipse and a side wall below it.
constexpr float GEM_RX = 27, GEM_RY = 14.5f;

float gem_top(float x, float y, float lift) { return sd_ellipse(x, y, NOTE_HALF, NOTE_PIVOT_Y - lift, GEM_RX, GEM_RY); }

void paint_gem_body(CANVAS &cv, RGBA colour, float wall) {
  float cx = NOTE_HALF, cy = NOTE_PIVOT_Y;
  // Side wall: the union of the top ellipse swept down by the wall height.
  auto side = [&](float x, float y) {
    float band = std::max(std::fabs(x - cx) - GEM_RX, std::fabs(y - (cy - 1 + wall / 2)) - wall / 2);
    return std::min(std::min(gem_top(x, y, 1), gem_top(x, y, 1 - wall)), band);
  };
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, side, [&](float x, float) {
    float across = (x - cx) / GEM_RX;
    return mix(shade(colour, 0.35f), shade(colour, 0.75f), clamp01(1 - across * across));
  });
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, [&](float x, float y) { return gem_top(x, y, 1); },
             [&](float x, float y) {
               float d = std::hypot((x - cx + 8) / GEM_RX, (y - cy + 6) / GEM_RY);
               return mix(mix(colour, white(), 0.35f), shade(colour, 0.8f), clamp01(d / 1.6f));
             });
}

// Ring of the top face between two fractions of its radii.
float top_ring(float x, float y, float lift, float inner, float outer) {
  float cx = NOTE_HALF, cy = NOTE_PIVOT_Y - lift;
  return std::max(sd_ellipse(x, y, cx, cy, GEM_RX * outer, GEM_RY * outer),
                  -sd_ellipse(x, y, cx, cy, GEM_RX * inner, GEM_RY * inner));
}

}  // namespace

CANVAS paint_note(int fret, bool hammer_on) {
  CANVAS cv = make_canvas(NOTE_SIZE, NOTE_SIZE);
  RGBA colour = fret_bright(fret);
  float cx = NOTE_HALF, cy = NOTE_PIVOT_Y - 1;
  if (hammer_on) {
    // Hammer-ons glow: a halo around a flatter gem with a white-hot star in the middle.
    MASK halo = make_mask(NOTE_SIZE, NOTE_SIZE);
    for (int y = 0; y < NOTE_SIZE; y++)
      for (int x = 0; x < NOTE_SIZE; x++)
        halo.value[(size_t)y * NOTE_SIZE + x] = clamp01(0.5f - gem_top(x + 0.5f, y + 0.5f, -1));
    blur_mask(halo, 9);
    paint_mask(cv, halo, 0, 0, with_alpha(mix(colour, white(), 0.3f), 0.9f));
    paint_gem_body(cv, colour, 4);
    fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, [&](float x, float y) { return top_ring(x, y, 1, 0.74f, 0.9f); },
               [](float, float) { return white(); });
    // Four-pointed star, squashed like the face it lies on.
    auto star = [&](float x, float y) {
      float u = (x - cx) / 1.0f, v = (y - cy) / (GEM_RY / GEM_RX);
      float r = std::hypot(u, v), a = std::atan2(v, u);
      float spikes = 6.5f + 10.0f * std::pow(std::fabs(std::cos(2 * a)), 6.0f);
      return (r - spikes) * (GEM_RY / GEM_RX + 0.45f);
    };
    MASK core = make_mask(NOTE_SIZE, NOTE_SIZE);
    for (int y = 0; y < NOTE_SIZE; y++)
      for (int x = 0; x < NOTE_SIZE; x++) core.value[(size_t)y * NOTE_SIZE + x] = clamp01(0.5f - star(x + 0.5f, y + 0.5f));
    MASK core_glow = core;
    blur_mask(core_glow, 5);
    paint_mask(cv, core_glow, 0, 0, with_alpha(white(), 0.8f), true);
    paint_mask(cv, core, 0, 0, white());
  } else {
    paint_gem_body(cv, colour, 8);
    fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, [&](float x, float y) { return top_ring(x, y, 1, 0.62f, 0.8f); },
               [](float, float y) { return mix(white(), rgb(200, 205, 220), clamp01((y - 26) / 20)); });
    // Dark cap in the middle with a small highlight: the mark of a note to strum.
    fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, [&](float x, float y) { return top_ring(x, y, 1, 0, 0.44f); },
               [&](float, float y) { return mix(ink(), shade(colour, 0.35f), clamp01((y - cy + 6) / 12)); });
    fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE,
               [&](float x, float y) { return sd_ellipse(x, y, cx - 3.5f, cy - 2.5f, 3.2f, 1.6f); },
               [](float, float) { return with_alpha(white(), 0.7f); });
  }
  return cv;
}

CANVAS paint_fret_button(int fret) {
  CANVAS cv = make_canvas(NOTE_SIZE, NOTE_SIZE);
  RGBA colour = fret >= 0 ? fret_bright(fret) : rgb(235, 235, 240);
  float cx = NOTE_HALF, cy = NOTE_PIVOT_Y;
  constexpr float RX = 29, RY = 15.5f, WALL = 7;
  auto top = [&](float x, float y, float lift) { return sd_ellipse(x, y, cx, cy - lift, RX, RY); };
  // Base cylinder wall.
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE,
             [&](float x, float y) {
               float band = std::max(std::fabs(x - cx) - RX, std::fabs(y - (cy + WALL / 2)) - WALL / 2);
               return std::min(std::min(top(x, y, 0), top(x, y, -WALL)), band);
             },
             [&](float x, float) {
               float across = (x - cx) / RX;
               return mix(rgb(40, 40, 52), rgb(120, 124, 140), clamp01(1 - across * across));
             });
  // Chrome rim, then the coloured ring, then the recessed centre.
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE, [&](float x, float y) { return top(x, y, 0); },
             [&](float, float y) { return mix(white(), chrome(), clamp01((y - cy + RY) / (2 * RY))); });
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE,
             [&](float x, float y) { return sd_ellipse(x, y, cx, cy, RX - 2.5f, RY - 1.8f); },
             [&](float x, float y) {
               float d = std::hypot((x - cx + 10) / RX, (y - cy + 8) / RY);
               return mix(mix(colour, white(), 0.3f), shade(colour, 0.7f), clamp01(d / 1.7f));
             });
  fill_shape(cv, 0, 0, NOTE_SIZE, NOTE_SIZE,
             [&](float x, float y) { return sd_ellipse(x, y, cx, cy + 1, RX * 0.58f, RY * 0.56f); },
             [&](float, float y) { return mix(shade(colour, 0.25f), mix(colour, white(), 0.5f), clamp01((y - cy + 6) / 14)); });
  return cv;
}

CANVAS paint_strum_bar() {
  constexpr int W = 256, H = 40;
  CANVAS cv = make_canvas(W, H);
  fill_shape(cv, 0, 0, W, H, [](float x, float y) { return sd_round_box(x, y, W / 2.0f, H / 2.0f, W / 2.0f - 2, H / 2.0f - 4, 14); },
             [](float x, float y) {
               float v = (y - 4) / (H - 8);
               RGBA c = mix(white(), rgb(90, 94, 110), clamp01(v * 1.2f));
               float grooves = 0.92f + 0.08f * std::sin(x * 0.6f);
               return shade(c, grooves);
             });
  fill_shape(cv, 0, 0, W, H, [](float x, float y) { return sd_capsule(x, y, 24, 13, W - 24, 13, 1.5f); },
             [](float, float) { return with_alpha(white(), 0.8f); });
  return cv;
}
