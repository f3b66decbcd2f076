// The framework's own fonts: glyph sheets generated from TrueType or bitmap fonts, their
// image-plus-".ini" files, measuring, word-wrapping and drawing in depth.
// Depends on Allegro (font, TrueType and image add-ons, configuration files), kwf/draw
// (depth-aware bitmap drawing), kwf/resource (the font resource handlers) and kwf/utf8
// (line breaks between whole characters).
#include "kwf/font.h"

#include <allegro5/allegro_ttf.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>  // strcasecmp

#include "kwf/config_table.h"
#include "kwf/draw.h"
#include "kwf/handle.h"
#include "kwf/resource.h"
#include "kwf/utf8.h"

namespace {

constexpr int FIRST_SHEET_SIZE = 256;
// A font that needs more than this is refused rather than grown without end.
constexpr int MAX_SHEET_SIZE = 4096;
constexpr int OUTLINE_MARGIN = 4;
constexpr int PLAIN_MARGIN = 1;
// Byte 179 is the superscript three; fonts without it get a half-size "3".
constexpr int SUPERSCRIPT_THREE = 179;
constexpr int SPACE = 32;
// A real settings file is some fifteen kilobytes; far larger ones are not font files.
constexpr int64_t MAX_SETTINGS_SIZE = 1 << 20;
constexpr int BITMAP_FONT_RANGE[] = {32, 126};
constexpr const char *SETTINGS_SECTION = "Settings";
constexpr size_t LONGEST_CHARACTER = 4;  // bytes of the longest UTF-8 character

using FontPtr = KWF_HANDLE<ALLEGRO_FONT, al_destroy_font>;
using KwfFontPtr = KWF_HANDLE<KWF_FONT, kwf_destroy_font>;

bool has_ttf_extension(const char *path) {
  size_t length = std::strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".ttf") == 0;
}

// The settings file beside a font image: the image's path with the extension ".ini".
std::string settings_path(const char *path) {
  KWF_PATH_HANDLE ini(al_create_path(path));
  if (!ini) return {};
  al_set_path_extension(ini.get(), ".ini");
  return al_path_cstr(ini.get(), ALLEGRO_NATIVE_PATH_SEP);
}

std::string glyph_section(int index) { return "glyph " + std::to_string(index); }

void destroy_glyphs(KWF_FONT *font) {
  for (KWF_FONT_GLYPH &glyph : font->glyph) {
    al_destroy_bitmap(glyph.bitmap);
    glyph.bitmap = nullptr;
  }
}

// The glyph's sub-bitmap when its rectangle has a size and lies wholly on the sheet;
// a sub-bitmap reaching outside would draw from memory beyond the sheet.
ALLEGRO_BITMAP *glyph_bitmap(ALLEGRO_BITMAP *sheet, const KWF_FONT_GLYPH &glyph) {
  int64_t right = int64_t(glyph.x) + glyph.width, bottom = int64_t(glyph.y) + glyph.height;
  if (glyph.width <= 0 || glyph.height <= 0 || glyph.x < 0 || glyph.y < 0 ||
      right > al_get_bitmap_width(sheet) || bottom > al_get_bitmap_height(sheet))
    return nullptr;
  return al_create_sub_bitmap(sheet, glyph.x, glyph.y, glyph.width, glyph.height);
}

enum class Layout { DONE, SHEET_TOO_SMALL, FAILED };

// Draws every glyph onto a new sheet of size x size (the current target) and makes its
// sub-bitmap. On SHEET_TOO_SMALL and FAILED nothing of this attempt is left.
Layout lay_out_glyphs(KWF_FONT *font, ALLEGRO_FONT *main_font, ALLEGRO_FONT *half_font,
                      int size, bool outline) {
  int margin = outline ? OUTLINE_MARGIN : PLAIN_MARGIN;
  ALLEGRO_BITMAP *sheet = al_create_bitmap(size, size);
  if (!sheet) return Layout::FAILED;
  font->bitmap = sheet;
  al_set_target_bitmap(sheet);
  ALLEGRO_TRANSFORM identity;
  al_identity_transform(&identity);
  al_use_transform(&identity);
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  ALLEGRO_COLOR black = al_map_rgba(0, 0, 0, 255), white = al_map_rgba(255, 255, 255, 255);

  auto give_up = [font](Layout result) {
    destroy_glyphs(font);
    al_destroy_bitmap(font->bitmap);
    font->bitmap = nullptr;
    return result;
  };
  int line_height = al_get_font_line_height(main_font);
  int x = 1, y = 1;
  for (int c = 0; c < KWF_FONT_GLYPHS; c++) {
    char text[2] = {static_cast<char>(c), '\0'};
    ALLEGRO_FONT *source = main_font;
    if (c == SUPERSCRIPT_THREE && al_get_text_width(main_font, text) == 0) {
      source = half_font;
      text[0] = '3';
    }
    int box_x, box_y, box_w, box_h;
    al_get_text_dimensions(source, text, &box_x, &box_y, &box_w, &box_h);
    // A glyph reaching left of its origin is drawn that much further right.
    int shift = box_x < 0 ? -box_x : 0;
    int w = al_get_text_width(source, text) + margin + shift;
    int h = line_height + margin;
    if (x + shift + w > size) {
      y += h;
      x = 1;
    }
    // Checked on every glyph, so that nothing is ever drawn or cut outside the sheet.
    if (y + h >= size || x + shift + w > size) return give_up(Layout::SHEET_TOO_SMALL);
    float pen = static_cast<float>(x + shift);
    if (outline) {
      al_draw_text(source, black, pen + 1, y, 0, text);
      al_draw_text(source, black, pen + 1, y + 2, 0, text);
      al_draw_text(source, black, pen, y + 1, 0, text);
      al_draw_text(source, black, pen + 2, y + 1, 0, text);
    }
    al_draw_text(source, white, pen + 1, y + 1, 0, text);
    // A glyph without width would get a negative rectangle: it is kept empty instead.
    KWF_FONT_GLYPH &glyph = font->glyph[c];
    glyph = {nullptr, x, y, w - 2 > 0 ? w - 2 : 0, h - 2 > 0 ? h - 2 : 0};
    if (glyph.width > 0 && glyph.height > 0) {
      glyph.bitmap = glyph_bitmap(sheet, glyph);
      if (!glyph.bitmap) {
        std::printf("could not create sub-bitmap\n");
        return give_up(Layout::FAILED);
      }
    }
    x += shift + w;
  }
  return Layout::DONE;
}

FontPtr load_source_font(const char *path, int size) {
  if (has_ttf_extension(path)) return FontPtr(al_load_ttf_font(path, size, 0));
  return FontPtr(kwf_load_bitmap_font(path));
}

int config_int(const ALLEGRO_CONFIG *config, const char *section, const char *key) {
  const char *value = al_get_config_value(config, section, key);
  if (!value) return 0;
  long parsed = std::strtol(value, nullptr, 10);
  return parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : static_cast<int>(parsed);
}

// Anything that is not a finite number counts as absent.
float config_float(const ALLEGRO_CONFIG *config, const char *section, const char *key) {
  const char *value = al_get_config_value(config, section, key);
  if (!value) return 0.0f;
  float parsed = std::strtof(value, nullptr);
  return std::isfinite(parsed) ? parsed : 0.0f;
}

// The settings file: null with *too_large false when it is missing or unreadable.
KWF_CONFIG_HANDLE load_settings(const std::string &path, bool *too_large) {
  *too_large = false;
  if (path.empty()) return nullptr;
  return KWF_CONFIG_HANDLE(kwf_load_config_file(path.c_str(), MAX_SETTINGS_SIZE, too_large));
}

void set_config_number(ALLEGRO_CONFIG *config, const char *section, const char *key,
                       const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  al_set_config_value(config, section, key, text);
}

void set_config_int(ALLEGRO_CONFIG *config, const char *section, const char *key, int value) {
  al_set_config_value(config, section, key, std::to_string(value).c_str());
}

float glyph_width(const KWF_FONT *font, unsigned char c) {
  ALLEGRO_BITMAP *bitmap = font->glyph[c].bitmap;
  return bitmap ? static_cast<float>(al_get_bitmap_width(bitmap)) : 0.0f;
}

// Bytes of the UTF-8 character starting at text, so that a break never falls inside a
// character; a byte that starts no well-formed character stands alone.
int character_length(const char *text) {
  size_t length = kwf_utf8_sequence_length({text, strnlen(text, LONGEST_CHARACTER)});
  return length > 0 ? static_cast<int>(length) : 1;
}

// Reads one line of text from *position into line; the position ends where the next line
// starts.
void break_line(const KWF_FONT *font, float available, const char *text, size_t *position,
                char *line) {
  constexpr int capacity = KWF_TEXT_LINE_SIZE - 1;
  size_t pos = *position;
  int length = 0;
  int last_space = -1;      // index of the line's last space
  size_t after_space = 0;   // text position just after it
  line[0] = '\0';
  while (text[pos]) {
    if (text[pos] == '\n') {
      if (length < capacity) line[length++] = '\n';
      line[length] = '\0';
      pos++;
      break;
    }
    int n = character_length(text + pos);
    if (length + n > capacity) break;  // a full line ends here; the text goes on below
    std::memcpy(line + length, text + pos, n);
    length += n;
    line[length] = '\0';
    if (text[pos] == ' ') {
      last_space = length - 1;
      after_space = pos + 1;
    }
    pos += n;
    if (kwf_get_text_width(font, line) <= available) continue;
    if (last_space >= 0) {
      line[last_space] = '\0';
      pos = after_space;
    } else if (length > n) {
      // A word wider than the line with no space before it: break it here.
      line[length - n] = '\0';
      pos -= n;
    }
    break;
  }
  *position = pos;
}

void *load_bitmap_font_resource(ALLEGRO_FILE *file, const char *path, int option, int flags,
                                int offset) {
  if (file || offset || !path) return nullptr;
  return option ? kwf_load_bitmap_font(path) : al_load_bitmap_font_flags(path, flags);
}

void destroy_allegro_font(void *font) { al_destroy_font(static_cast<ALLEGRO_FONT *>(font)); }

void *generate_font_resource(ALLEGRO_FILE *file, const char *path, int option, int flags,
                             int offset) {
  if (file || offset || !path) return nullptr;
  return kwf_generate_font(path, option, flags);
}

void *load_font_resource(ALLEGRO_FILE *file, const char *path, int, int, int offset) {
  if (file || offset || !path) return nullptr;
  return kwf_load_font(path);
}

void destroy_font_resource(void *font) { kwf_destroy_font(static_cast<KWF_FONT *>(font)); }

}  // namespace

KWF_FONT *kwf_generate_font(const char *path, int size, int flags) {
  if (!path) return nullptr;
  bool outline = flags & KWF_FONT_OUTLINE;
  KwfFontPtr font(static_cast<KWF_FONT *>(std::calloc(1, sizeof(KWF_FONT))));
  if (!font) return nullptr;
  FontPtr main_font = load_source_font(path, size);
  FontPtr half_font = load_source_font(path, size / 2);
  if (!main_font || !half_font) {
    std::printf("font did not load\n");
    return nullptr;
  }

  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM);
  Layout result = Layout::SHEET_TOO_SMALL;
  for (int sheet = FIRST_SHEET_SIZE; sheet <= MAX_SHEET_SIZE && result == Layout::SHEET_TOO_SMALL;
       sheet *= 2)
    result = lay_out_glyphs(font.get(), main_font.get(), half_font.get(), sheet, outline);
  al_restore_state(&state);
  if (result != Layout::DONE) {
    if (result == Layout::SHEET_TOO_SMALL) std::printf("font did not load\n");
    return nullptr;
  }
  font->scale = 1.0f;
  font->adjust = outline ? 1.0f : 0.0f;
  return font.release();
}

KWF_FONT *kwf_load_font(const char *path) {
  if (!path) return nullptr;
  bool too_large = false;
  KWF_CONFIG_HANDLE config = load_settings(settings_path(path), &too_large);
  if (too_large) return nullptr;
  KwfFontPtr font(static_cast<KWF_FONT *>(std::calloc(1, sizeof(KWF_FONT))));
  if (!font) return nullptr;
  // The sheet holds colours as drawn (alpha already multiplied in): load them unchanged.
  font->bitmap = al_load_bitmap_flags(path, ALLEGRO_NO_PREMULTIPLIED_ALPHA);
  if (!font->bitmap) return nullptr;
  if (!config) return font.release();
  font->adjust = config_float(config.get(), SETTINGS_SECTION, "adjust");
  font->scale = config_float(config.get(), SETTINGS_SECTION, "scale");
  for (int c = 0; c < KWF_FONT_GLYPHS; c++) {
    std::string section = glyph_section(c);
    KWF_FONT_GLYPH &glyph = font->glyph[c];
    glyph.x = config_int(config.get(), section.c_str(), "x");
    glyph.y = config_int(config.get(), section.c_str(), "y");
    glyph.width = config_int(config.get(), section.c_str(), "width");
    glyph.height = config_int(config.get(), section.c_str(), "height");
    glyph.bitmap = glyph_bitmap(font->bitmap, glyph);
  }
  return font.release();
}

bool kwf_save_font(const KWF_FONT *font, const char *path) {
  if (!font || !font->bitmap || !path) return false;
  std::string ini = settings_path(path);
  // A settings file beside a missing image would describe nothing.
  if (ini.empty() || !al_save_bitmap(path, font->bitmap)) return false;
  KWF_CONFIG_HANDLE config(al_create_config());
  if (!config) return false;
  set_config_number(config.get(), SETTINGS_SECTION, "adjust", "%f", font->adjust);
  set_config_number(config.get(), SETTINGS_SECTION, "scale", "%f", font->scale);
  for (int c = 0; c < KWF_FONT_GLYPHS; c++) {
    std::string section = glyph_section(c);
    const KWF_FONT_GLYPH &glyph = font->glyph[c];
    set_config_int(config.get(), section.c_str(), "x", glyph.x);
    set_config_int(config.get(), section.c_str(), "y", glyph.y);
    set_config_int(config.get(), section.c_str(), "width", glyph.width);
    set_config_int(config.get(), section.c_str(), "height", glyph.height);
  }
  return al_save_config_file(ini.c_str(), config.get());
}

void kwf_destroy_font(KWF_FONT *font) {
  if (!font) return;
  destroy_glyphs(font);
  al_destroy_bitmap(font->bitmap);
  std::free(font);
}

ALLEGRO_FONT *kwf_load_bitmap_font(const char *path) {
  if (!path) return nullptr;
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  // The rules below read the colours as the file holds them.
  ALLEGRO_BITMAP *image = al_load_bitmap_flags(path, ALLEGRO_NO_PREMULTIPLIED_ALPHA);
  al_restore_state(&state);
  if (!image) return nullptr;

  ALLEGRO_LOCKED_REGION *region = al_lock_bitmap(image, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READWRITE);
  if (!region) {
    al_destroy_bitmap(image);
    return nullptr;
  }
  int width = al_get_bitmap_width(image), height = al_get_bitmap_height(image);
  for (int y = 0; y < height; y++) {
    auto *row = static_cast<unsigned char *>(region->data) + static_cast<ptrdiff_t>(y) * region->pitch;
    for (int x = 0; x < width; x++) {
      unsigned char *pixel = row + 4 * x;  // r, g, b, a in memory order
      unsigned char r = pixel[0], g = pixel[1], b = pixel[2], a = pixel[3];
      if (r == 255 && g == 0 && b == 255) {
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
      } else if (!(r == 255 && g == 255 && b == 0) && a != 0) {
        // The glyph's grey level becomes its coverage.
        pixel[1] = pixel[2] = pixel[3] = r;
      }
    }
  }
  al_unlock_bitmap(image);
  ALLEGRO_FONT *font = al_grab_font_from_bitmap(image, 1, BITMAP_FONT_RANGE);
  al_destroy_bitmap(image);
  return font;
}

float kwf_get_text_width(const KWF_FONT *font, const char *text) {
  float width = 2.0f;
  if (!font || !text) return width;
  for (const char *c = text; *c; c++)
    width += (glyph_width(font, static_cast<unsigned char>(*c)) - font->adjust) * font->scale;
  return width;
}

float kwf_get_font_line_height(const KWF_FONT *font) {
  if (!font || !font->glyph[SPACE].bitmap) return 0.0f;
  float height = static_cast<float>(al_get_bitmap_height(font->glyph[SPACE].bitmap));
  return (height - 2.0f * font->adjust) * font->scale;
}

void kwf_draw_text(const KWF_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                   float width, float indent, int flags, const char *text) {
  if (!font || !text || !text[0]) return;
  if (width > 0.0f) {
    auto data = std::make_unique<KWF_TEXT_LINE_DATA>();
    kwf_create_text_line_data(data.get(), const_cast<KWF_FONT *>(font), width, indent, text);
    kwf_draw_text_lines(data.get(), color, x, y, z);
    return;
  }
  bool was_held = al_is_bitmap_drawing_held();
  if (!was_held) al_hold_bitmap_drawing(true);
  float offset = font->adjust * font->scale;
  float pen = x - offset;
  if (flags & KWF_FONT_ALIGN_RIGHT)
    pen -= kwf_get_text_width(font, text);
  else if (flags & KWF_FONT_ALIGN_CENTRE)
    pen -= kwf_get_text_width(font, text) / 2.0f;
  for (const char *c = text; *c; c++) {
    if (*c == '\n') continue;
    ALLEGRO_BITMAP *glyph = font->glyph[static_cast<unsigned char>(*c)].bitmap;
    float w = glyph_width(font, static_cast<unsigned char>(*c)) * font->scale;
    if (glyph) {
      float h = static_cast<float>(al_get_bitmap_height(glyph)) * font->scale;
      kwf_draw_scaled_bitmap(glyph, color, pen, y - offset, z, w, h, 0);
    }
    pen += w - offset;
  }
  if (!was_held) al_hold_bitmap_drawing(false);
}

void kwf_draw_textf(const KWF_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                    float width, float indent, int flags, const char *format, ...) {
  if (!format) return;
  char text[KWF_TEXTF_SIZE];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  kwf_draw_text(font, color, x, y, z, width, indent, flags, text);
}

void kwf_create_text_line_data(KWF_TEXT_LINE_DATA *data, KWF_FONT *font, float width,
                               float indent, const char *text) {
  if (!data) return;
  data->font = font;
  data->indent = indent;
  data->lines = 0;
  if (!text) return;
  size_t position = 0;
  while (text[position] && data->lines < KWF_TEXT_MAX_LINES) {
    float available = data->lines == 0 ? width : width - indent;
    break_line(font, available, text, &position, data->line[data->lines]);
    data->lines++;
  }
}

void kwf_draw_text_lines(const KWF_TEXT_LINE_DATA *data, ALLEGRO_COLOR color, float x, float y,
                         float z) {
  if (!data || !data->font) return;
  int lines = data->lines < KWF_TEXT_MAX_LINES ? data->lines : KWF_TEXT_MAX_LINES;
  float line_height = kwf_get_font_line_height(data->font);
  for (int i = 0; i < lines; i++)
    kwf_draw_text(data->font, color, i == 0 ? x : x + data->indent, y + line_height * i, z, 0.0f,
                  0.0f, 0, data->line[i]);
}

void kwf_register_font_resource_handlers(void) {
  kwf_register_resource_handler(KWF_RESOURCE_TYPE_BITMAP_FONT, load_bitmap_font_resource,
                                destroy_allegro_font);
  kwf_register_resource_handler(KWF_RESOURCE_TYPE_GENERATED_FONT, generate_font_resource,
                                destroy_font_resource);
  kwf_register_resource_handler(KWF_RESOURCE_TYPE_FONT_FILE, load_font_resource,
                                destroy_font_resource);
}
