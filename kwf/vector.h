// Vector graphics: wire-frame objects of up to 256 coloured 3-D line segments, and
// vector fonts that map each byte value to an object and an advance width. Objects are
// drawn through the current view's depth projection, optionally scaled per axis
// ("morphed"), in one colour ("tinted"), or as extrusions (each segment's first point
// joined to the same point pushed deeper). Both have file formats of their own.
// Depends on Allegro (colours, files, the primitives add-on for lines), kwf/view (the
// projection) and kwf/file (the float encoding).
#pragma once
#include <allegro5/allegro.h>

constexpr int KWF_VECTOR_MAX_SEGMENTS = 256;      // segments in one object
constexpr int KWF_VECTOR_FONT_CHARACTERS = 256;   // one per byte value
// Widest line drawn, in virtual units: a thicker request (or one that is not a finite
// number, drawn as a hairline) is clamped, which keeps every line's drawing bounded.
constexpr float KWF_VECTOR_MAX_THICKNESS = 1024.0f;

struct KWF_VECTOR_SEGMENT {
  float x1, y1, z1;     // first point
  float x2, y2, z2;     // second point
  ALLEGRO_COLOR color;
  float thickness;      // line thickness factor
};

struct KWF_VECTOR_OBJECT {
  KWF_VECTOR_SEGMENT *segment[KWF_VECTOR_MAX_SEGMENTS];  // owned
  int segments;                                          // in use, drawn in this order
};

struct KWF_VECTOR_CHARACTER {
  KWF_VECTOR_OBJECT *object;  // owned
  float width;                // horizontal advance
};

struct KWF_VECTOR_FONT {
  KWF_VECTOR_CHARACTER *character[KWF_VECTOR_FONT_CHARACTERS];  // null: byte value absent
  float height;
};

// Objects.

// An object with no segments; null when out of memory. Free with kwf_destroy_vector_object.
KWF_VECTOR_OBJECT *kwf_create_vector_object(void);
// Frees the segments and the object; accepts null.
void kwf_destroy_vector_object(KWF_VECTOR_OBJECT *object);
// Appends a segment; 1, or 0 (object unchanged) when it holds 256 already or memory runs out.
int kwf_add_vector_segment(KWF_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2,
                           float y2, float z2, ALLEGRO_COLOR color, float thickness);
// Frees segment `index` and moves the later ones down; 0 when there is no such segment.
int kwf_remove_vector_segment(KWF_VECTOR_OBJECT *object, int index);

// Reads a vector-object file at the file's position (the file stays open). Null for a
// short or wrong header, more than 256 or fewer than 0 segments, a file that ends inside
// a segment, or no memory. Free with kwf_destroy_vector_object.
KWF_VECTOR_OBJECT *kwf_load_vector_object_f(ALLEGRO_FILE *file);
// As the _f form on the file at path; null also when it cannot be opened.
KWF_VECTOR_OBJECT *kwf_load_vector_object(const char *path);
// Writes the object; 1, or 0 when a write failed.
int kwf_save_vector_object_f(const KWF_VECTOR_OBJECT *object, ALLEGRO_FILE *file);
// As the _f form into a new file at path; 0 also when it cannot be created or closed.
int kwf_save_vector_object(const KWF_VECTOR_OBJECT *object, const char *path);

// Fonts.

// A font with no characters and height 0; null when out of memory. Free with
// kwf_destroy_vector_font.
KWF_VECTOR_FONT *kwf_create_vector_font(void);
// Frees every character with its object, and the font; accepts null.
void kwf_destroy_vector_font(KWF_VECTOR_FONT *font);
// Makes `object` the character of byte value `code` (0 to 255), replacing and freeing
// one that was there; the font owns the object from then on. 0 when code is out of
// range or memory runs out: the caller still owns the object then.
int kwf_add_vector_character(KWF_VECTOR_FONT *font, int code, KWF_VECTOR_OBJECT *object,
                             float width);
// Frees the character of `code` with its object and marks the code absent; 1, or 0
// when code is out of range. An absent code has nothing to free.
int kwf_remove_vector_character(KWF_VECTOR_FONT *font, int code);

// Reads a vector-font file (the file stays open). The height becomes the largest y of
// any segment of any character, or 0 when that is not above 0. Null for a short or wrong
// header, a file that ends early, a character whose object cannot be read, or no memory.
// Free with kwf_destroy_vector_font.
KWF_VECTOR_FONT *kwf_load_vector_font_f(ALLEGRO_FILE *file);
// As the _f form on the file at path; null also when it cannot be opened.
KWF_VECTOR_FONT *kwf_load_vector_font(const char *path);
// Writes the font; 1, or 0 when a write failed.
int kwf_save_vector_font_f(const KWF_VECTOR_FONT *font, ALLEGRO_FILE *file);
// As the _f form into a new file at path; 0 also when it cannot be created or closed.
int kwf_save_vector_font(const KWF_VECTOR_FONT *font, const char *path);

// Text metrics: the sum of the widths (times sx) of the text's bytes that have a
// character; the height (times sy).
float kwf_get_vector_text_width(const KWF_VECTOR_FONT *font, const char *text);
float kwf_get_morphed_vector_text_width(const KWF_VECTOR_FONT *font, float sx, const char *text);
float kwf_get_vector_text_height(const KWF_VECTOR_FONT *font);
float kwf_get_morphed_vector_text_height(const KWF_VECTOR_FONT *font, float sy);

// Drawing onto the target bitmap through the current view. Each segment point
// (xk, yk, zk) lands at the projection of (x + sx·xk, y + sy·yk) at depth z + sz·zk; the
// line is drawn half a unit in, with thickness = thickness × the segment's thickness,
// in the segment's colour or the tint. A segment with an end at or behind the viewer,
// or not a finite number, is not drawn; nothing is drawn without a current view.
void kwf_draw_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                            float thickness);
void kwf_draw_morphed_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                                    float sx, float sy, float sz, float thickness);
void kwf_draw_tinted_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y, float z,
                                   float thickness, ALLEGRO_COLOR color);
void kwf_draw_tinted_morphed_vector_object(const KWF_VECTOR_OBJECT *object, float x, float y,
                                           float z, float sx, float sy, float sz,
                                           float thickness, ALLEGRO_COLOR color);
// Extrusion: for each segment one line from its first point to the same point `depth`
// deeper; the second point is not used.
void kwf_draw_morphed_vector_object_extrusion(const KWF_VECTOR_OBJECT *object, float x,
                                              float y, float z, float sx, float sy, float sz,
                                              float depth, float thickness);
void kwf_draw_tinted_morphed_vector_object_extrusion(const KWF_VECTOR_OBJECT *object, float x,
                                                     float y, float z, float sx, float sy,
                                                     float sz, float depth, float thickness,
                                                     ALLEGRO_COLOR color);
// Text: each byte with a character is drawn tinted at the current x, which then advances
// by its width (times sx); bytes without one draw nothing and do not advance.
void kwf_draw_vector_text(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y,
                          float z, float thickness, const char *text);
void kwf_draw_morphed_vector_text(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x,
                                  float y, float z, float sx, float sy, float sz,
                                  float thickness, const char *text);
void kwf_draw_morphed_vector_text_extrusion(const KWF_VECTOR_FONT *font, ALLEGRO_COLOR color,
                                            float x, float y, float z, float sx, float sy,
                                            float sz, float depth, float thickness,
                                            const char *text);
