// strumvale-art: draws every picture the game loads into a data folder, plus a
// preview sheet of the game screen for review. Runs at build time without a display:
// all drawing goes into memory bitmaps. Same inputs always give the same files.
// Depends on Allegro (core, image, font, TTF) and the art modules beside it.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/art/board.h"
#include "tools/art/emblems.h"
#include "tools/art/preview.h"
#include "tools/art/studio.h"

namespace {

struct FONTS {
  ALLEGRO_FONT *logo = nullptr;  // large lettering of the logo
  ALLEGRO_FONT *hud = nullptr;   // the game's 20-unit text, for the preview
};

bool save(const std::string &folder, const std::string &name, const CANVAS &cv) {
  std::string path = folder + "/" + name;
  if (save_canvas(cv, path.c_str())) return true;
  std::printf("strumvale-art: could not write %s\n", path.c_str());
  return false;
}

bool write_pictures(const std::string &folder, const FONTS &fonts) {
  bool ok = save(folder, "platinum_record.png", paint_platinum_record());
  ok = save(folder, "allegro_icon.png", paint_icon()) && ok;
  ok = save(folder, "svl_logo.png", paint_logo(fonts.logo)) && ok;
  ok = save(folder, "studio.png", paint_studio()) && ok;
  ok = save(folder, "fret_board.png", paint_fret_board()) && ok;
  ok = save(folder, "fret_buttons.png", paint_fret_buttons()) && ok;
  ok = save(folder, "beat_line.png", paint_beat_line()) && ok;
  ok = save(folder, "fret_button.png", paint_fret_button(-1)) && ok;
  ok = save(folder, "strum_bar.png", paint_strum_bar()) && ok;
  for (int f = 0; f < FRET_COUNT; f++) {
    std::string colour = FRET_NAME[f];
    ok = save(folder, "note_" + colour + "_strum.png", paint_note(f, false)) && ok;
    ok = save(folder, "note_" + colour + ".png", paint_note(f, true)) && ok;
    ok = save(folder, "fret_button_" + colour + ".png", paint_fret_button(f)) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::printf("usage: strumvale-art DATA_FOLDER PREVIEW_PNG FONT_TTF\n");
    return 2;
  }
  if (!al_init() || !al_init_image_addon() || !al_init_font_addon() || !al_init_ttf_addon()) {
    std::printf("strumvale-art: could not start Allegro\n");
    return 1;
  }
  // Memory bitmaps only: the generator runs on build machines without a display.
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  FONTS fonts;
  fonts.logo = al_load_ttf_font(argv[3], -150, 0);
  fonts.hud = al_load_ttf_font(argv[3], 20, 0);
  if (!fonts.logo || !fonts.hud) std::printf("strumvale-art: no font at %s, drawing without text\n", argv[3]);

  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  bool ok = write_pictures(argv[1], fonts);
  CANVAS sheet = paint_preview(fonts.hud);
  if (!save_canvas(sheet, argv[2])) {
    std::printf("strumvale-art: could not write %s\n", argv[2]);
    ok = false;
  }
  if (fonts.logo) al_destroy_font(fonts.logo);
  if (fonts.hud) al_destroy_font(fonts.hud);
  return ok ? 0 : 1;
}
