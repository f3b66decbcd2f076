// Asset generator: painting surface, signed distances, masks and PNG output.
// Depends on Allegro's core (memory bitmaps, locking), font and image add-ons.
#include "tools/art/canvas.h"

#include <allegro5/allegro_image.h>

#include <memory>

// Every pixel starts as transparent black, which is zero in premultiplied form as well. The pixel
// count is computed in size_t, so large sizes are not multiplied as int.
CANVAS make_canvas(int width, int height) {
  CANVAS cv;
  cv.width = width;
  cv.height = height;
  cv.pixel.assign((size_t)width * height, RGBA{0, 0, 0, 0});
  return cv;
}

MASK make_mask(int width, int height) {
  MASK m;
  m.width = width;
  m.height = height;
  m.value.assign((size_t)width * height, 0.0f);
  return m;
}

// Only the colour channels are divided by 255, so rgb(255, 128, 0) gives roughly (1, 0.502, 0)
// with alpha 1.
RGBA rgb(int r, int g, int b, float a) { return RGBA{r / 255.0f, g / 255.0f, b / 255.0f, a}; }

RGBA mix(RGBA a, RGBA b, float t) {
  return RGBA{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
              a.a + (b.a - a.a) * t};
}

// Each channel is clamped after scaling, so k > 1 brightens only until a channel reaches 1.
RGBA shade(RGBA c, float k) { return RGBA{clamp01(c.r * k), clamp01(c.g * k), clamp01(c.b * k), c.a}; }

RGBA with_alpha(RGBA c, float a) { return RGBA{c.r, c.g, c.b, a}; }

float sd_circle(float px, float py, float cx, float cy, float r) {
  return std::hypot(px - cx, py - cy) - r;
}

float sd_ellipse(float px, float py, float cx, float cy, float rx, float ry) {
  float nx = (px - cx) / rx, ny = (py - cy) / ry;
  float k = std::hypot(nx, ny);
  // At the exact centre k is zero and the gradient below would divide by zero, so the centre
  // returns the smaller radius as its depth.
  if (k == 0) return -std::min(rx, ry);
  // Distance in normalised space divided by the gradient length gives pixels near the edge.
  float gx = nx / (rx * k), gy = ny / (ry * k);
  // Example: rx = 10, ry = 5, point (cx + 20, cy) gives nx = 2, k = 2, gx = 0.1, gy = 0, so the
  // result is (2 - 1) / 0.1 = 10, the true distance.
  return (k - 1) / std::hypot(gx, gy);
}

float sd_round_box(float px, float py, float cx, float cy, float hx, float hy, float r) {
  // Shrinking the half sizes by r and subtracting r again at the end rounds the corners. Example:
  // hx = hy = 31, r = 12 at the centre gives q = -19 on both axes, then -19 - 12 = -31.
  float qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

float sd_capsule(float px, float py, float ax, float ay, float bx, float by, float r) {
  float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  float len2 = bax * bax + bay * bay;
  // h is the projection of the point onto the segment, clamped to its ends. A zero-length segment
  // measures from a alone.
  float h = len2 > 0 ? clamp01((pax * bax + pay * bay) / len2) : 0;
  return std::hypot(pax - bax * h, pay - bay * h) - r;
}

float sd_convex(float px, float py, const float *xy, int n) {
  // Inside: the largest signed distance to the edge lines (exact for a convex shape).
  // Outside: the distance to the nearest edge, so rounded versions round their corners.
  float area = 0;
  // The shoelace sum gives the winding. orient flips the edge normals so they point outward for
  // either winding.
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
  }
  float orient = area > 0 ? 1.0f : -1.0f;
  float inside = -1e9f, nearest = 1e9f;
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    float ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
    float len = std::hypot(ex, ey);
    // Repeated points make zero-length edges, which have no normal and are skipped.
    if (len == 0) continue;
    float nx = ey / len * orient, ny = -ex / len * orient;
    inside = std::max(inside, (px - xy[2 * i]) * nx + (py - xy[2 * i + 1]) * ny);
    nearest = std::min(nearest, sd_capsule(px, py, xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1], 0));
  }
  // A non-positive maximum means the point is on the inner side of every edge line.
  return inside <= 0 ? inside : nearest;
}

// The mask's top-left lands at (dx, dy). Pixels outside the canvas are dropped by the bounds
// checks in blend_pixel and add_pixel.
void paint_mask(CANVAS &cv, const MASK &mask, int dx, int dy, RGBA c, bool additive) {
  for (int y = 0; y < mask.height; y++) {
    for (int x = 0; x < mask.width; x++) {
      float v = mask.value[(size_t)y * mask.width + x];
      if (v <= 0) continue;
      if (additive)
        add_pixel(cv, x + dx, y + dy, c, v);
      else
        blend_pixel(cv, x + dx, y + dy, c, v);
    }
  }
}

static void box_pass(std::vector<float> &v, int count, int stride, int offset, int radius,
                     std::vector<float> &line) {
  // The line is copied first, so the sliding window reads original values while results are
  // written back in place.
  line.resize(count);
  for (int i = 0; i < count; i++) line[i] = v[offset + (size_t)i * stride];
  float window = 0;
  int span = 2 * radius + 1;
  // Samples beyond the ends count as zero but the sum is still divided by the full span. With
  // radius 1 the first output is (line[0] + line[1]) / 3, so edges fade.
  for (int i = -radius; i <= radius; i++) window += (i >= 0 && i < count) ? line[i] : 0;
  for (int i = 0; i < count; i++) {
    v[offset + (size_t)i * stride] = window / span;
    int out = i - radius, in = i + radius + 1;
    if (out >= 0) window -= line[out];
    if (in < count) window += line[in];
  }
}

void blur_mask(MASK &mask, int radius) {
  if (radius <= 0) return;
  // Each box has half the requested radius, at least 1. Example: radius 6 gives r = 3, a 7-pixel
  // box, applied three times horizontally then vertically.
  int r = std::max(1, radius / 2);
  std::vector<float> line;
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < mask.height; y++) box_pass(mask.value, mask.width, 1, y * mask.width, r, line);
    for (int x = 0; x < mask.width; x++) box_pass(mask.value, mask.height, mask.width, x, r, line);
  }
}

MASK canvas_alpha(const CANVAS &cv) {
  MASK m = make_mask(cv.width, cv.height);
  // This relies on masks and canvases sharing the same row-major indexing.
  for (size_t i = 0; i < cv.pixel.size(); i++) m.value[i] = cv.pixel[i].a;
  return m;
}

void text_mask(MASK &mask, const ALLEGRO_FONT *font, float x, float y, int align, const char *text) {
  std::unique_ptr<ALLEGRO_BITMAP, void (*)(ALLEGRO_BITMAP *)> layer(
      al_create_bitmap(mask.width, mask.height), al_destroy_bitmap);
  if (!layer) return;
  ALLEGRO_STATE state;
  // Target and blender are saved and restored before the lock, so the caller's drawing state comes
  // back unchanged.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
  al_set_target_bitmap(layer.get());
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  // This is premultiplied over, so the alpha byte read below holds the font's anti-aliased
  // coverage.
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
  al_draw_text(font, al_map_rgb(255, 255, 255), x, y, align, text);
  al_restore_state(&state);
  ALLEGRO_LOCKED_REGION *lr =
      al_lock_bitmap(layer.get(), ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  // If creation or locking fails, the mask is left untouched and unique_ptr still frees the layer.
  if (!lr) return;
  for (int row = 0; row < mask.height; row++) {
    const unsigned char *src = (const unsigned char *)lr->data + (ptrdiff_t)row * lr->pitch;
    for (int col = 0; col < mask.width; col++) {
      float &v = mask.value[(size_t)row * mask.width + col];
      // In ABGR_8888_LE the fourth byte in memory is alpha. Taking the max lets repeated calls add
      // text to the same mask.
      v = std::max(v, src[col * 4 + 3] / 255.0f);
    }
  }
  al_unlock_bitmap(layer.get());
}

void composite(CANVAS &dst, const CANVAS &src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.height; y++) {
    for (int x = 0; x < src.width; x++) {
      const RGBA &s = src.pixel[(size_t)y * src.width + x];
      if (s.a <= 0) continue;
      // Un-premultiply so blend_pixel can weigh the colour by its coverage.
      blend_pixel(dst, x + dx, y + dy, RGBA{s.r / s.a, s.g / s.a, s.b / s.a, s.a}, opacity);
    }
  }
}

// Values are clamped and rounded to nearest, so 0.5 becomes 128.
static unsigned char to_byte(float v) { return (unsigned char)(clamp01(v) * 255.0f + 0.5f); }

// The bitmap's kind follows the caller's new-bitmap flags.
ALLEGRO_BITMAP *canvas_to_bitmap(const CANVAS &cv) {
  ALLEGRO_BITMAP *bmp = al_create_bitmap(cv.width, cv.height);
  if (!bmp) return nullptr;
  ALLEGRO_LOCKED_REGION *lr = al_lock_bitmap(bmp, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
  if (!lr) {
    al_destroy_bitmap(bmp);
    return nullptr;
  }
  for (int y = 0; y < cv.height; y++) {
    unsigned char *dst = (unsigned char *)lr->data + (ptrdiff_t)y * lr->pitch;
    for (int x = 0; x < cv.width; x++) {
      const RGBA &p = cv.pixel[(size_t)y * cv.width + x];
      float a = clamp01(p.a);
      // Colour is un-premultiplied for the straight-alpha bitmap. Fully transparent pixels are
      // written as black.
      float k = a > 0 ? 1.0f / a : 0.0f;
      dst[x * 4 + 0] = to_byte(p.r * k);
      dst[x * 4 + 1] = to_byte(p.g * k);
      dst[x * 4 + 2] = to_byte(p.b * k);
      dst[x * 4 + 3] = to_byte(a);
    }
  }
  al_unlock_bitmap(bmp);
  return bmp;
}

bool save_canvas(const CANVAS &cv, const char *path) {
  ALLEGRO_BITMAP *bmp = canvas_to_bitmap(cv);
  if (!bmp) return false;
  // Allegro chooses the file format from the path's extension.
  bool ok = al_save_bitmap(path, bmp);
  al_destroy_bitmap(bmp);
  return ok;
}

static RGBA sample_bilinear(const CANVAS &src, float u, float v) {
  // The half-pixel shift puts u = x + 0.5 exactly on texel x. Example: u = 1.5 gives x0 = 1, fx =
  // 0, so only pixel 1 is sampled.
  u -= 0.5f;
  v -= 0.5f;
  int x0 = (int)std::floor(u), y0 = (int)std::floor(v);
  float fx = u - x0, fy = v - y0;
  RGBA out{0, 0, 0, 0};
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 2; i++) {
      int x = x0 + i, y = y0 + j;
      // Texels outside the picture count as transparent, so the drawn edges are anti-aliased.
      if (x < 0 || y < 0 || x >= src.width || y >= src.height) continue;
      float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
      const RGBA &p = src.pixel[(size_t)y * src.width + x];
      out.r += p.r * w;
      out.g += p.g * w;
      out.b += p.b * w;
      out.a += p.a * w;
    }
  return out;
}

void draw_transformed(CANVAS &dst, const CANVAS &src, float pivot_x, float pivot_y, float x, float y,
                      float scale_x, float scale_y, float angle, RGBA tint) {
  // Zero or negative scales would divide by zero or mirror in the inverse mapping below, so
  // nothing is drawn.
  if (scale_x <= 0 || scale_y <= 0) return;
  float c = std::cos(angle), s = std::sin(angle);
  // Bounding box of the transformed picture.
  float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
  for (int k = 0; k < 4; k++) {
    float u = ((k & 1) ? src.width : 0) - pivot_x, v = ((k & 2) ? src.height : 0) - pivot_y;
    float px = x + (u * scale_x) * c - (v * scale_y) * s, py = y + (u * scale_x) * s + (v * scale_y) * c;
    minx = std::min(minx, px), maxx = std::max(maxx, px), miny = std::min(miny, py), maxy = std::max(maxy, py);
  }
  // The forward-mapped corners bound the work, clipped to the destination.
  int x0 = std::max(0, (int)std::floor(minx)), x1 = std::min(dst.width - 1, (int)std::ceil(maxx));
  int y0 = std::max(0, (int)std::floor(miny)), y1 = std::min(dst.height - 1, (int)std::ceil(maxy));
  for (int py = y0; py <= y1; py++)
    for (int px = x0; px <= x1; px++) {
      float dx = px + 0.5f - x, dy = py + 0.5f - y;
      // Each destination pixel centre is mapped back through the inverse rotation and scale into
      // picture space.
      float u = (dx * c + dy * s) / scale_x + pivot_x, v = (-dx * s + dy * c) / scale_y + pivot_y;
      RGBA p = sample_bilinear(src, u, v);
      p = RGBA{p.r * tint.r, p.g * tint.g, p.b * tint.b, p.a * tint.a};
      // Samples that are zero in every channel add nothing and are skipped.
      if (p.a <= 0 && p.r <= 0 && p.g <= 0 && p.b <= 0) continue;
      RGBA &d = dst.pixel[(size_t)py * dst.width + px];
      // Premultiplied source over: the tinted sample plus the destination weighted by the sample's
      // transparency.
      d = RGBA{p.r + d.r * (1 - p.a), p.g + d.g * (1 - p.a), p.b + d.b * (1 - p.a), p.a + d.a * (1 - p.a)};
    }
}
