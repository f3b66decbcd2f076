// Fuzz target: any bytes as an animation file, loaded from disk (its bitmaps become
// managed resources), asked for the frame of many ticks, drawn into a memory bitmap,
// cloned and destroyed.
#include <allegro5/allegro.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kwf/animation.h"
#include "kwf/resource.h"
#include "kwf/view.h"
#include "tests/support/kwf_canvas.h"

namespace {

// What every run uses: a memory canvas seen through a view, and a folder of its own
// (removed at exit) for the animation file.
struct STAGE {
  TEMP_FOLDER folder;
  KWF_CANVAS canvas{128, 128};
  KWF_TEST_VIEW view{128, 128};
  std::string path = folder.path + "/fuzz.ani";
};

STAGE *set_up() {
  if (!start_allegro_for_drawing()) return nullptr;
  static STAGE stage;
  kwf_select_view(stage.view.view);
  return &stage;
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
  static STAGE *stage = set_up();
  if (!stage) return 0;
  std::ofstream(stage->path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  KWF_ANIMATION *animation = kwf_load_animation(stage->path.c_str());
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
