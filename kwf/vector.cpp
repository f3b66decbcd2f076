// Vector graphics: wire-frame objects and vector fonts, their files, and drawing them
// through the view's depth projection.
// Depends on Allegro (colours, files, transforms, primitives add-on), kwf/view, kwf/file
// and kwf/binary_file (the file headers).
#include "kwf/vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <allegro5/allegro_primitives.h>

#include "kwf/binary_file.h"
#include "kwf/file.h"
#include "kwf/handle.h"
#include "kwf/view.h"

namespace {

// 16-byte headers; a reader checks the name and the zero byte after it. No version is
// defined: a reader takes any, a writer writes 0.
constexpr KWF_FILE_FORMAT OBJECT_FORMAT = {"KWFV", 16, 5};
constexpr KWF_FILE_FORMAT FONT_FORMAT = {"KWFVF", 16, 6};
constexpr int WRITTEN_VERSION = 0;
constexpr float PIXEL_CENTRE = 0.5f;
// Lines are cut to the visible area widened by this much, so a line's end cap or width
// never shows where it was cut.
constexpr float CLIP_MARGIN = KWF_VECTOR_MAX_THICKNESS / 2 + 2;

using Object = KWF_HANDLE<KWF_VECTOR_OBJECT, kwf_destroy_vector_object>;
using Font = KWF_HANDLE<KWF_VECTOR_FONT, kwf_destroy_vector_font>;

bool write_segment(ALLEGRO_FILE *file, const KWF_VECTOR_SEGMENT *segment) {
  for (float value : {segment->x1, segment->y1, segment->z1, segment->x2, segment->y2, segment->z2})
    if (!kwf_fwrite_float(file, value)) return false;
  unsigned char rgba[4];
  al_unmap_rgba(segment->color, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  return al_fwrite(file, rgba, sizeof rgba) == sizeof rgba &&
         kwf_fwrite_float(file, segment->thickness);
}

// The largest y of the object's segments, or `height` when none is larger.
float tallest(const KWF_VECTOR_OBJECT *object, float height) {
  for (int i = 0; i < object->segments; i++)
    for (float y : {object->segment[i]->y1, object->segment[i]->y2})
      if (y > height) height = y;
  return height;
}

// Where an object is drawn: its origin and per-axis scales.
struct Placement {
  float x, y, z, sx, sy, sz;
};

// What every line of one drawing call shares: the visible part of the target in drawing
// units (widened by CLIP_MARGIN), the thickness factor and the tint (null: each
// segment's own colour).
struct Pen {
  float left, top, right, bottom;
  float thickness;
  const ALLEGRO_COLOR *tint;
};

bool in_front(float z) {
  return kwf_current_view && static_cast<float>(kwf_current_view->virtual_width) + z > 0.0f;
}

// False when nothing can be drawn: no target, no view, or a transform that cannot be
// turned back into drawing units.
bool start_pen(Pen *pen, float thickness, const ALLEGRO_COLOR *tint) {
  if (!al_get_target_bitmap() || !kwf_current_view) return false;
  ALLEGRO_TRANSFORM back;
  al_copy_transform(&back, al_get_current_transform());
  if (!al_check_inverse(&back, 1e-7f)) return false;
  al_invert_transform(&back);
  int clip_x, clip_y, clip_w, clip_h;
  al_get_clipping_rectangle(&clip_x, &clip_y, &clip_w, &clip_h);
  pen->left = pen->top = INFINITY;
  pen->right = pen->bottom = -INFINITY;
  for (int corner = 0; corner < 4; corner++) {
    float x = static_cast<float>(clip_x + (corner & 1 ? clip_w : 0));
    float y = static_cast<float>(clip_y + (corner & 2 ? clip_h : 0));
    al_transform_coordinates(&back, &x, &y);
    pen->left = std::min(pen->left, x - CLIP_MARGIN);
    pen->right = std::max(pen->right, x + CLIP_MARGIN);
    pen->top = std::min(pen->top, y - CLIP_MARGIN);
    pen->bottom = std::max(pen->bottom, y + CLIP_MARGIN);
  }
  pen->thickness = thickness;
  pen->tint = tint;
  return true;
}

// Cuts the line to the pen's area (Liang-Barsky); ends inside it are left exactly as
// they were, and a cut end lies exactly on the area's side, so a long straight line keeps
// its one fixed coordinate however far its ends are. False when no part of the line is
// inside, or when its ends are too far apart for the cut to be placed to a pixel.
// Allegro's line drawing walks every pixel of a line, seen or not, so an uncut line far
// off screen would take ages.
bool clip_line(const Pen &pen, float *x1, float *y1, float *x2, float *y2) {
  const double start_x = *x1, start_y = *y1;
  const double dx = *x2 - start_x, dy = *y2 - start_y;
  const double bound[4] = {pen.left, pen.right, pen.top, pen.bottom};
  const double toward[4] = {-dx, dx, -dy, dy};
  const double room[4] = {start_x - pen.left, pen.right - start_x, start_y - pen.top,
                          pen.bottom - start_y};
  double enter = 0.0, leave = 1.0;
  int enter_side = -1, leave_side = -1;
  for (int side = 0; side < 4; side++) {
    if (toward[side] == 0.0) {
      if (room[side] < 0.0) return false;
      continue;
    }
    double t = room[side] / toward[side];
    if (toward[side] < 0.0 && t > enter) {
      enter = t;
      enter_side = side;
    } else if (toward[side] > 0.0 && t < leave) {
      leave = t;
      leave_side = side;
    }
    if (enter > leave) return false;
  }
  auto cut = [&](double t, int side, float *x, float *y) {
    bool on_x_side = side < 2;
    *x = static_cast<float>(on_x_side ? bound[side] : start_x + t * dx);
    *y = static_cast<float>(on_x_side ? start_y + t * dy : bound[side]);
  };
  if (leave_side >= 0) cut(leave, leave_side, x2, y2);
  if (enter_side >= 0) cut(enter, enter_side, x1, y1);
  // Ends so far apart that doubles cannot place the cut (1e32 apart: an error of
  // billions of pixels) may leave a "cut" end off the area: no pixel of such a line can
  // be placed, so none is drawn.
  for (float x : {*x1, *x2})
    if (x < pen.left - 1.0f || x > pen.right + 1.0f) return false;
  for (float y : {*y1, *y2})
    if (y < pen.top - 1.0f || y > pen.bottom + 1.0f) return false;
  return true;
}

void draw_line(const Pen &pen, const KWF_VECTOR_SEGMENT *segment, float x1, float y1, float z1,
               float x2, float y2, float z2) {
  if (!in_front(z1) || !in_front(z2)) return;
  float screen_x1 = kwf_project_x(x1, z1) + PIXEL_CENTRE;
  float screen_y1 = kwf_project_y(y1, z1) + PIXEL_CENTRE;
  float screen_x2 = kwf_project_x(x2, z2) + PIXEL_CENTRE;
  float screen_y2 = kwf_project_y(y2, z2) + PIXEL_CENTRE;
  for (float value : {screen_x1, screen_y1, screen_x2, screen_y2})
    if (!std::isfinite(value)) return;
  if (!clip_line(pen, &screen_x1, &screen_y1, &screen_x2, &screen_y2)) return;
  float thickness = pen.thickness * segment->thickness;
  thickness = std::isfinite(thickness) ? std::min(thickness, KWF_VECTOR_MAX_THICKNESS) : 0.0f;
  al_draw_line(screen_x1, screen_y1, screen_x2, screen_y2, pen.tint ? *pen.tint : segment->color,
               thickness);
}

// Draws the segments, or with depth non-null each segment's extrusion line.
void draw_object(const KWF_VECTOR_OBJECT *object, const Placement &at, float thickness,
                 const ALLEGRO_COLOR *tint, const float *depth) {
  Pen pen;
  if (!object || !start_pen(&pen, thickness, tint)) return;
  int segments = std::clamp(object->segments, 0, KWF_VECTOR_MAX_SEGMENTS);
  for (int i = 0; i < segments; i++) {
    const KWF_VECTOR_SEGMENT *s = object->segment[i];
    float x1 = at.x + at.sx * s->x1, y1 = at.y + at.sy * s->y1, z1 = at.z + at.sz * s->z1;
    if (depth)
      draw_line(pen, s, x1, y1, z1, x1, y1, z1 + *depth);
    else
      draw_line(pen, s, x1, y1, z1, at.x + at.sx * s->x2, at.y + at.sy * s->y2,
                at.z + at.sz * s->z2);
  }
}

void draw_text(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color, Placement at, float thickness,
               const float *depth, const char *text) {
  if (!font || !text) return;
  for (const char *byte = text; *byte; byte++) {
    const KWF_VECTOR_CHARACTER *character = font->character[static_cast<unsigned char>(*byte)];
    if (!character) continue;
    draw_object(character->object, at, thickness, &color, depth);
    at.x += character->width * at.sx;
  }
}

}  // namespace

// Objects.

KWF_VECTOR_OBJECT *kwf_create_vector_object(void) {
  return static_cast<KWF_VECTOR_OBJECT *>(calloc(1, sizeof(KWF_VECTOR_OBJECT)));
}

void kwf_destroy_vector_object(KWF_VECTOR_OBJECT *object) {
  if (!object) return;
  for (int i = 0; i < std::clamp(object->segments, 0, KWF_VECTOR_MAX_SEGMENTS); i++)
    free(object->segment[i]);
  free(object);
}

int kwf_add_vector_segment(KWF_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2,
                           float y2, float z2, ALLEGRO_COLOR color, float thickness) {
  if (object->segments >= KWF_VECTOR_MAX_SEGMENTS) return 0;
  auto *segment = static_cast<KWF_VECTOR_SEGMENT *>(malloc(sizeof(KWF_VECTOR_SEGMENT)));
  if (!segment) return 0;
  *segment = {x1, y1, z1, x2, y2, z2, color, thickness};
  object->segment[object->segments++] = segment;
  return 1;
}

int kwf_remove_vector_segment(KWF_VECTOR_OBJECT *object, int index) {
  if (index < 0 || index >= object->segments) return 0;
  free(object->segment[index]);
  std::copy(object->segment + index + 1, object->segment + object->segments,
            object->segment + index);
  object->segment[--object->segments] = nullptr;
  return 1;
}

KWF_VECTOR_OBJECT *kwf_load_vector_object_f(ALLEGRO_FILE *file) {
  if (kwf_read_file_header(file, OBJECT_FORMAT) == KWF_NOT_THIS_FORMAT) return nullptr;
  int32_t count = al_fread32le(file);
  if (kwf_file_failed(file) || count < 0 || count > KWF_VECTOR_MAX_SEGMENTS) return nullptr;
  Object object(kwf_create_vector_object());
  if (!object) return nullptr;
  for (int i = 0; i < count; i++) {
    float point[6];
    for (float &value : point) value = kwf_fread_float(file);
    unsigned char rgba[4];
    if (al_fread(file, rgba, sizeof rgba) != sizeof rgba) return nullptr;
    float thickness = kwf_fread_float(file);
    if (kwf_file_failed(file) ||
        !kwf_add_vector_segment(object.get(), point[0], point[1], point[2], point[3], point[4],
                                point[5], al_map_rgba(rgba[0], rgba[1], rgba[2], rgba[3]),
                                thickness))
      return nullptr;
  }
  return object.release();
}

KWF_VECTOR_OBJECT *kwf_load_vector_object(const char *path) {
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_vector_object_f(file.get()) : nullptr;
}

int kwf_save_vector_object_f(const KWF_VECTOR_OBJECT *object, ALLEGRO_FILE *file) {
  if (!kwf_write_file_header(file, OBJECT_FORMAT, WRITTEN_VERSION) ||
      al_fwrite32le(file, object->segments) != 4)
    return 0;
  for (int i = 0; i < object->segments; i++)
    if (!write_segment(file, object->segment[i])) return 0;
  return 1;
}

int kwf_save_vector_object(const KWF_VECTOR_OBJECT *object, const char *path) {
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_vector_object_f(object, file) != 0;
  });
}

// Fonts.

KWF_VECTOR_FONT *kwf_create_vector_font(void) {
  return static_cast<KWF_VECTOR_FONT *>(calloc(1, sizeof(KWF_VECTOR_FONT)));
}

void kwf_destroy_vector_font(KWF_VECTOR_FONT *font) {
  if (!font) return;
  for (int code = 0; code < KWF_VECTOR_FONT_CHARACTERS; code++)
    kwf_remove_vector_character(font, code);
  free(font);
}

int kwf_add_vector_character(KWF_VECTOR_FONT *font, int code, KWF_VECTOR_OBJECT *object,
                             float width) {
  if (code < 0 || code >= KWF_VECTOR_FONT_CHARACTERS) return 0;
  KWF_VECTOR_CHARACTER *current = font->character[code];
  if (current && current->object == object) {  // storing the same object again keeps it
    current->width = width;
    return 1;
  }
  auto *character = static_cast<KWF_VECTOR_CHARACTER *>(malloc(sizeof(KWF_VECTOR_CHARACTER)));
  if (!character) return 0;
  character->object = object;
  character->width = width;
  kwf_remove_vector_character(font, code);
  font->character[code] = character;
  return 1;
}

int kwf_remove_vector_character(KWF_VECTOR_FONT *font, int code) {
  if (code < 0 || code >= KWF_VECTOR_FONT_CHARACTERS) return 0;
  KWF_VECTOR_CHARACTER *character = font->character[code];
  if (character) {
    kwf_destroy_vector_object(character->object);
    free(character);
    font->character[code] = nullptr;
  }
  return 1;
}

KWF_VECTOR_FONT *kwf_load_vector_font_f(ALLEGRO_FILE *file) {
  if (kwf_read_file_header(file, FONT_FORMAT) == KWF_NOT_THIS_FORMAT) return nullptr;
  Font font(kwf_create_vector_font());
  if (!font) return nullptr;
  float height = 0.0f;
  for (int code = 0; code < KWF_VECTOR_FONT_CHARACTERS; code++) {
    int present = al_fgetc(file);
    if (present == EOF) return nullptr;
    if (present == 0) continue;
    Object object(kwf_load_vector_object_f(file));
    if (!object) return nullptr;
    float width = kwf_fread_float(file);
    if (kwf_file_failed(file)) return nullptr;
    height = tallest(object.get(), height);
    if (!kwf_add_vector_character(font.get(), code, object.get(), width)) return nullptr;
    object.release();  // the font owns it now
  }
  font->height = height;
  return font.release();
}

KWF_VECTOR_FONT *kwf_load_vector_font(const char *path) {
  KWF_FILE_HANDLE file(al_fopen(path, "rb"));
  return file ? kwf_load_vector_font_f(file.get()) : nullptr;
}

int kwf_save_vector_font_f(const KWF_VECTOR_FONT *font, ALLEGRO_FILE *file) {
  if (!kwf_write_file_header(file, FONT_FORMAT, WRITTEN_VERSION)) return 0;
  for (const KWF_VECTOR_CHARACTER *character : font->character) {
    if (al_fputc(file, character ? 1 : 0) == EOF) return 0;
    if (character && (!kwf_save_vector_object_f(character->object, file) ||
                      !kwf_fwrite_float(file, character->width)))
      return 0;
  }
  return 1;
}

int kwf_save_vector_font(const KWF_VECTOR_FONT *font, const char *path) {
  return kwf_save_binary_file(path, [&](ALLEGRO_FILE *file) {
    return kwf_save_vector_font_f(font, file) != 0;
  });
}

float kwf_get_vector_text_width(const KWF_VECTOR_FONT *font, const char *text) {
  return kwf_get_morphed_vector_text_width(font, 1.0f, text);
}

float kwf_get_morphed_vector_text_width(const KWF_VECTOR_FONT *font, float sx, const char *text) {
  float width = 0.0f;
  for (const char *byte = text; byte && *byte; byte++) {
    const KWF_VECTOR_CHARACTER *character = font->character[static_cast<unsigned char>(*byte)];
    if (character) width += sx * character->width;
  }
  return width;
}

float kwf_get_vector_text_height(const KWF_VECTOR_FONT *font) { return font->height; }

float kwf_get_morphed_vector_text_height(const KWF_VECTOR_FONT *font, float sy) {
  return sy * font->height;
}

// Drawing.

void kwf_draw_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                            float thickness) {
  draw_object(object, {x, y, z, 1, 1, 1}, thickness, nullptr, nullptr);
}

void kwf_draw_morphed_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                                    float sx, float sy, float sz, float thickness) {
  draw_object(object, {x, y, z, sx, sy, sz}, thickness, nullptr, nullptr);
}

void kwf_draw_tinted_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                                   float thickness, ALLEGRO_COLOR color) {
  draw_object(object, {x, y, z, 1, 1, 1}, thickness, &color, nullptr);
}

void kwf_draw_tinted_morphed_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y,
                                           float z, float sx, float sy, float sz,
                                           float thickness, ALLEGRO_COLOR color) {
  draw_object(object, {x, y, z, sx, sy, sz}, thickness, &color, nullptr);
}

void kwf_draw_morphed_vector_object_extrusion(const KWF_VECTOR_OBJECT *object, float x,
                                              float y, float z, float sx, float sy, float sz,
                                              float depth, float thickness) {
  draw_object(object, {x, y, z, sx, sy, sz}, thickness, nullptr, &depth);
}

void kwf_draw_tinted_morphed_vector_object_extrusion(const KWF_VECTOR_OBJECT *object, float x,
                                                     float y, float z, float sx, float sy,
                                                     float sz, float depth, float thickness,
                                                     ALLEGRO_COLOR color) {
  draw_object(object, {x, y, z, sx, sy, sz}, thickness, &color, &depth);
}

void kwf_draw_vector_text(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y,
                          float z, float thickness, const char *text) {
  draw_text(font, color, {x, y, z, 1, 1, 1}, thickness, nullptr, text);
}

void kwf_draw_morphed_vector_text(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x,
                                  float y, float z, float sx, float sy, float sz,
                                  float thickness, const char *text) {
  draw_text(font, color, {x, y, z, sx, sy, sz}, thickness, nullptr, text);
}

void kwf_draw_morphed_vector_text_extrusion(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color,
                                            float x, float y, float z, float sx, float sy,
                                            float sz, float depth, float thickness,
                                            const char *text) {
  draw_text(font, color, {x, y, z, sx, sy, sz}, thickness, &depth, text);
}
