// The framework's own fonts: one glyph sheet holding a picture of each of the 256 byte
// values, drawn with the depth-aware bitmap drawing so that text can stand in the
// projected view like any sprite. Generated from a TrueType or bitmap font, saved as an
// image plus a ".ini" beside it, measured and word-wrapped. Also a loader that turns an
// image of glyphs into an Allegro bitmap font. The font resource types 2 to 4 of the
// resource manager are served from here.
// Depends on Allegro (font, TrueType and image add-ons, configuration files), kwf/draw
// and kwf/resource.
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

constexpr int KWF_FONT_GLYPHS = 256;      // one glyph per byte value
constexpr int KWF_FONT_OUTLINE = 1;       // kwf_generate_font: black one-pixel outline
constexpr int KWF_FONT_ALIGN_RIGHT = 1;   // kwf_draw_text: the text's right end at x
constexpr int KWF_FONT_ALIGN_CENTRE = 2;  // kwf_draw_text: the text centred on x
constexpr int KWF_TEXT_MAX_LINES = 64;    // lines of KWF_TEXT_LINE_DATA
constexpr int KWF_TEXT_LINE_SIZE = 256;   // bytes per line, the terminator included
constexpr int KWF_TEXTF_SIZE = 1024;      // kwf_draw_textf formats at most 1023 bytes

struct KWF_FONT_GLYPH {
  ALLEGRO_BITMAP *bitmap;  // sub-bitmap of the sheet; null for an empty or bad rectangle
  int x, y, width, height; // the glyph's rectangle on the sheet
};

struct KWF_FONT {
  ALLEGRO_BITMAP *bitmap;                  // the glyph sheet (owned)
  KWF_FONT_GLYPH glyph[KWF_FONT_GLYPHS];   // one per byte value
  float adjust;  // pixels taken off each side of a glyph when measuring and placing
  float scale;   // drawing scale of every glyph
};

// Text broken into lines for drawing. A line holds at most 255 bytes: a longer run
// without a break is cut there. Text beyond the 64th line is dropped. A word wider than
// the available width on a line of its own is broken between characters (never inside a
// UTF-8 sequence), at least one character per line.
struct KWF_TEXT_LINE_DATA {
  KWF_FONT *font;                                     // the font used to measure
  char line[KWF_TEXT_MAX_LINES][KWF_TEXT_LINE_SIZE];  // the lines
  int lines;                                          // number of lines
  float indent;                                       // extra x of every line after the first
};

// A new font made from a TrueType file (".ttf", any case) at size pixels, or from a
// bitmap-font image (any other path); flags KWF_FONT_OUTLINE outlines every glyph. Null
// (with "font did not load" or "could not create sub-bitmap" on standard output) on
// failure, also when the glyphs need a sheet larger than 4096 pixels. Free it with
// kwf_destroy_font.
KWF_FONT *kwf_generate_font(const char *path, int size, int flags);
// Loads a font file: the sheet image at path and the ".ini" beside it (path with its
// extension replaced; missing: every rectangle, adjust and scale 0). The sheet's colours
// are taken as stored, alpha already multiplied in, as kwf_save_font writes them. Null
// when the image cannot be loaded or the settings file is larger than 1 MiB; values that
// are not finite numbers count as 0, and a rectangle that does not lie inside the sheet
// gets no bitmap. Free it with kwf_destroy_font.
KWF_FONT *kwf_load_font(const char *path);
// Writes the sheet to path (any format Allegro saves, by extension) and the settings to
// the ".ini" beside it; true when both were written.
bool kwf_save_font(const KWF_FONT *font, const char *path);
// Destroys every glyph sub-bitmap, the sheet and the record; accepts null.
void kwf_destroy_font(KWF_FONT *font);

// An Allegro font of characters 32 to 126 from a glyph image: magenta becomes
// transparent, the yellow borders and transparent pixels stay, any other pixel becomes
// grey and opacity of its red level. Null on failure; free it with al_destroy_font.
ALLEGRO_FONT *kwf_load_bitmap_font(const char *path);

// Width of text in pixels: the sum over its bytes of (glyph width - adjust) x scale,
// plus 2. A null text measures as the empty text.
float kwf_get_text_width(const KWF_FONT *font, const char *text);
// Line height in pixels: (height of the space glyph - 2 x adjust) x scale.
float kwf_get_font_line_height(const KWF_FONT *font);

// Draws text at depth z in the current view, one glyph per byte ("\n" draws nothing).
// flags KWF_FONT_ALIGN_RIGHT / KWF_FONT_ALIGN_CENTRE align on x; a width above 0
// word-wraps instead (alignment then does not apply), later lines indented by indent.
void kwf_draw_text(const KWF_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                   float width, float indent, int flags, const char *text);
// As kwf_draw_text with a printf format; the result is cut at 1023 bytes.
void kwf_draw_textf(const KWF_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                    float width, float indent, int flags, const char *format, ...)
    __attribute__((format(printf, 9, 10)));

// Breaks text into data's lines: width for the first line, width - indent for the
// others; a line breaks at its last space (which is dropped) or after "\n" (which is
// kept). See KWF_TEXT_LINE_DATA for the limits.
void kwf_create_text_line_data(KWF_TEXT_LINE_DATA *data, KWF_FONT *font, float width,
                               float indent, const char *text);
// Draws the lines: line 0 at (x, y), later lines at x + indent, one line height apart.
void kwf_draw_text_lines(const KWF_TEXT_LINE_DATA *data, ALLEGRO_COLOR color, float x, float y,
                         float z);

// Installs the resource manager's font handlers (types 2, 3 and 4). The framework's
// start-up calls it; calling it again changes nothing.
void kwf_register_font_resource_handlers(void);
