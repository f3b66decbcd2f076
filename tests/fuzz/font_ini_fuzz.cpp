// Fuzz target: any bytes as the ".ini" beside a framework font's glyph sheet (a small
// real image); the font is loaded, measured, word-wrapped and drawn into a memory bitmap.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kwf/font.h"
#include "kwf/kwf.h"
#include "kwf/view.h"

namespace {

std::string folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Allegro, a memory canvas seen through a view, and the sheet "font.png"; the path of
// the font, or empty on failure.
std::string set_up() {
  if (!al_init() || !al_init_image_addon()) return {};
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::string pattern = (std::filesystem::temp_directory_path() / "font-fuzz.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  folder = pattern;
  std::atexit(remove_folder);
  ALLEGRO_BITMAP *sheet = al_create_bitmap(64, 48);
  ALLEGRO_BITMAP *canvas = al_create_bitmap(128, 128);
  if (!sheet || !canvas) return {};
  al_set_target_bitmap(sheet);
  al_clear_to_color(al_map_rgb(255, 255, 255));
  std::string path = folder + "/font.png";
  if (!al_save_bitmap(path.c_str(), sheet)) return {};
  al_destroy_bitmap(sheet);
  al_set_target_bitmap(canvas);
  kwf_virtual_display_width = 128;
  kwf_virtual_display_height = 128;
  kwf_default_view = kwf_create_view(0, 0, 128, 128, 64, 64, 0);
  if (!kwf_default_view) return {};
  kwf_select_view(kwf_default_view);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = set_up();
  if (path.empty()) return 0;
  std::ofstream(folder + "/font.ini", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  KWF_FONT *font = kwf_load_font(path.c_str());
  if (!font) return 0;
  const char *text = "Sphinx of black quartz, judge my vow.\nPack my box\xC3\xA9 with five dozen jugs";
  kwf_get_text_width(font, text);
  kwf_get_font_line_height(font);
  auto lines = std::make_unique<KWF_TEXT_LINE_DATA>();
  kwf_create_text_line_data(lines.get(), font, 60, 8, text);
  kwf_draw_text_lines(lines.get(), al_map_rgb(255, 255, 255), 2, 2, 0);
  kwf_draw_text(font, al_map_rgb(255, 255, 255), 64, 64, 100, 0, 0, KWF_FONT_ALIGN_CENTRE, text);
  kwf_destroy_font(font);
  return 0;
}
