// Fuzz target: any bytes as an animation file, loaded from disk (its bitmaps become
// managed resources), asked for the frame of many ticks, drawn into a memory bitmap,
// cloned and destroyed.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kwf/animation.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/view.h"

namespace {

std::string folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Allegro and a memory canvas seen through a view; the animation's path, or empty.
std::string set_up() {
  if (!al_init() || !al_init_image_addon()) return {};
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  std::string pattern = (std::filesystem::temp_directory_path() / "animation-fuzz.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  folder = pattern;
  std::atexit(remove_folder);
  ALLEGRO_BITMAP *canvas = al_create_bitmap(128, 128);
  if (!canvas) return {};
  al_set_target_bitmap(canvas);
  kwf_virtual_display_width = 128;
  kwf_virtual_display_height = 128;
  kwf_default_view = kwf_create_view(0, 0, 128, 128, 64, 64, 0);
  if (!kwf_default_view) return {};
  kwf_select_view(kwf_default_view);
  return folder + "/fuzz.ani";
}

void exercise(const KWF_ANIMATION *animation) {
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  for (int tick : {0, 1, 5, 1023, 1024, 5000, -3}) {
    kwf_animation_get_bitmap(animation, tick);
    kwf_draw_animation(animation, white, tick, 10, 10, 0, 3);
    kwf_draw_scaled_animation(animation, white, tick, 10, 10, 50, 0.5f, 1);
    kwf_draw_rotated_animation(animation, white, tick, 4, 4, 60, 60, 0, 0.7f, 2);
    kwf_draw_scaled_rotated_animation_region(animation, 0, 0, 8, 8, white, tick, 1, 1, 30, 30, 0, 1, 0.3f, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = set_up();
  if (path.empty()) return 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  KWF_ANIMATION *animation = kwf_load_animation(path.c_str());
  if (!animation) return 0;
  exercise(animation);
  KWF_ANIMATION *copy = kwf_clone_animation(animation);
  if (copy) exercise(copy);
  kwf_destroy_animation(copy);
  kwf_destroy_animation(animation);
  // Every bitmap the load recorded went with the animations.
  if (kwf_resources != 0) std::abort();
  return 0;
}
