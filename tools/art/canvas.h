// Asset generator: a floating-point RGBA painting surface with anti-aliased shape
// fills, soft glows and text masks. Depends on Allegro (memory bitmaps, TTF text,
// PNG saving); everything else is plain arithmetic so the output is reproducible.
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <algorithm>
#include <cmath>
#include <vector>

// A straight (not premultiplied) colour, channels 0..1.
struct RGBA {
  float r, g, b, a;
};

// A picture being painted; pixels are premultiplied, row by row from the top.
struct CANVAS {
  int width = 0;
  int height = 0;
  std::vector<RGBA> pixel;
};

// A coverage mask (0..1 per pixel), same layout as a canvas.
struct MASK {
  int width = 0;
  int height = 0;
  std::vector<float> value;
};

CANVAS make_canvas(int width, int height);
MASK make_mask(int width, int height);

// Colour from 0..255 channels and a 0..1 alpha.
RGBA rgb(int r, int g, int b, float a = 1.0f);
// Linear mix of two colours; t = 0 gives a, t = 1 gives b.
RGBA mix(RGBA a, RGBA b, float t);
// Colour with its rgb scaled by k (alpha kept).
RGBA shade(RGBA c, float k);
RGBA with_alpha(RGBA c, float a);

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float v) {
  float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Composites colour c over pixel (x, y) with the given coverage (source over).
inline void blend_pixel(CANVAS &cv, int x, int y, RGBA c, float coverage) {
  if (x < 0 || y < 0 || x >= cv.width || y >= cv.height) return;
  float a = clamp01(c.a * coverage);
  if (a <= 0) return;
  RGBA &d = cv.pixel[(size_t)y * cv.width + x];
  d.r = c.r * a + d.r * (1 - a);
  d.g = c.g * a + d.g * (1 - a);
  d.b = c.b * a + d.b * (1 - a);
  d.a = a + d.a * (1 - a);
}

// Adds light: colour c times coverage is added to the pixel (for glows and beams).
inline void add_pixel(CANVAS &cv, int x, int y, RGBA c, float coverage) {
  if (x < 0 || y < 0 || x >= cv.width || y >= cv.height) return;
  float a = clamp01(c.a * coverage);
  RGBA &d = cv.pixel[(size_t)y * cv.width + x];
  d.r = std::min(1.0f, d.r + c.r * a);
  d.g = std::min(1.0f, d.g + c.g * a);
  d.b = std::min(1.0f, d.b + c.b * a);
  d.a = std::min(1.0f, d.a + a);
}

// Fills the shape whose signed distance (pixels, negative inside) is dist(x, y),
// coloured by paint(x, y), within the bounding box; edges are anti-aliased.
template <class Distance, class Paint>
void fill_shape(CANVAS &cv, float x0, float y0, float x1, float y1, Distance dist, Paint paint) {
  int ix0 = std::max(0, (int)std::floor(x0) - 1), iy0 = std::max(0, (int)std::floor(y0) - 1);
  int ix1 = std::min(cv.width - 1, (int)std::ceil(x1) + 1);
  int iy1 = std::min(cv.height - 1, (int)std::ceil(y1) + 1);
  for (int y = iy0; y <= iy1; y++) {
    for (int x = ix0; x <= ix1; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float coverage = clamp01(0.5f - dist(px, py));
      if (coverage > 0) blend_pixel(cv, x, y, paint(px, py), coverage);
    }
  }
}

// Signed distances (negative inside).
float sd_circle(float px, float py, float cx, float cy, float r);
// An axis-aligned ellipse; approximate away from the edge, exact enough for edges.
float sd_ellipse(float px, float py, float cx, float cy, float rx, float ry);
// A box centred at (cx, cy) with half sizes hx, hy and corner radius r.
float sd_round_box(float px, float py, float cx, float cy, float hx, float hy, float r);
// A segment from (ax, ay) to (bx, by) thickened to half width r.
float sd_capsule(float px, float py, float ax, float ay, float bx, float by, float r);
// A convex polygon given counter-clockwise or clockwise (n points, xy pairs).
float sd_convex(float px, float py, const float *xy, int n);

// Paints a mask into the canvas in colour c (optionally additive).
void paint_mask(CANVAS &cv, const MASK &mask, int dx, int dy, RGBA c, bool additive = false);
// Blurs a mask in place (three box passes, close to a Gaussian of about radius r).
void blur_mask(MASK &mask, int radius);
// The alpha of a canvas as a mask.
MASK canvas_alpha(const CANVAS &cv);
// Draws text with an Allegro font into a mask (coverage from the font's anti-aliasing);
// align is an ALLEGRO_ALIGN_* flag. The font must have been loaded as a memory font.
void text_mask(MASK &mask, const ALLEGRO_FONT *font, float x, float y, int align, const char *text);

// Draws one canvas over another with its top-left at (dx, dy), scaled by opacity.
void composite(CANVAS &dst, const CANVAS &src, int dx, int dy, float opacity = 1.0f);

// Converts to an Allegro memory bitmap (straight alpha); null on failure, caller destroys.
ALLEGRO_BITMAP *canvas_to_bitmap(const CANVAS &cv);
// Saves as PNG; false on failure.
bool save_canvas(const CANVAS &cv, const char *path);

// Draws src scaled and rotated (radians) about its pivot, which lands on (x, y); the
// picture's colours are multiplied by tint, as Allegro's tinted drawing does.
void draw_transformed(CANVAS &dst, const CANVAS &src, float pivot_x, float pivot_y, float x, float y,
                      float scale_x, float scale_y, float angle, RGBA tint);
