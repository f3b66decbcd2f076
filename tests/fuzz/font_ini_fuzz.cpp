// Fuzz target: any bytes as the ".ini" beside a framework font's glyph sheet (a small
// real image); the font is loaded, measured, word-wrapped and drawn into a memory bitmap.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "kwf/font.h"
#include "kwf/view.h"
#include "tests/support/kwf_canvas.h"

namespace {

// What every run uses: a memory canvas seen through a view, and the sheet "font.png"
// in a folder of its own (removed at exit).
struct STAGE {
  TEMP_FOLDER folder;
  KWF_CANVAS canvas{128, 128};
  KWF_TEST_VIEW view{128, 128};
  std::string font_path = folder.path + "/font.png";
  std::string settings_path = folder.path + "/font.ini";
};

STAGE *set_up() {
  if (!start_allegro_for_drawing()) return nullptr;
  static STAGE stage;
  ALLEGRO_BITMAP *sheet = create_filled_bitmap(64, 48, al_map_rgb(255, 255, 255));
  bool saved = sheet && al_save_bitmap(stage.font_path.c_str(), sheet);
  al_destroy_bitmap(sheet);
  kwf_select_view(stage.view.view);
  return saved ? &stage : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static STAGE *stage = set_up();
  if (!stage) return 0;
  std::ofstream(stage->settings_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  KWF_FONT *font = kwf_load_font(stage->font_path.c_str());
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
