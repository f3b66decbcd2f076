// Fuzz target: any bytes as a vector-object file and as a vector-font file. What loads
// must save, load again and save the same bytes, and is drawn every way (plain, morphed,
// tinted, extruded, as text) into a small memory bitmap through a view with depth.
#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>

#include <cstddef>
#include <cstdint>

#include "kwf/kwf.h"
#include "kwf/vector.h"
#include "kwf/view.h"
#include "tests/fuzz/fuzz_memory_file.h"

namespace {

// A 64 × 64 memory bitmap as the target, seen through a view of the same size.
bool start_drawing() {
  if (!al_init() || !al_init_primitives_addon()) return false;
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *target = al_create_bitmap(64, 64);
  if (!target) return false;
  al_set_target_bitmap(target);
  kwf_virtual_display_width = 64;
  kwf_virtual_display_height = 64;
  kwf_default_view = kwf_create_view(0, 0, 64, 64, 32, 32, KWF_KEEP_ASPECT);
  kwf_select_view(kwf_default_view);
  return kwf_default_view != nullptr;
}

void draw_object(const KWF_VECTOR_OBJECT *object) {
  ALLEGRO_COLOR tint = al_map_rgba(10, 200, 30, 255);
  kwf_draw_vector_object(object, 10, 10, 0, 1);
  kwf_draw_morphed_vector_object(object, -5, 20, 100, 2, -1, 3, 0.5f);
  kwf_draw_tinted_vector_object(object, 30, 30, -50, 2, tint);
  kwf_draw_tinted_morphed_vector_object(object, 0, 0, 0, 1e20f, 1e-20f, 1, 1, tint);
  kwf_draw_morphed_vector_object_extrusion(object, 32, 32, 0, 1, 1, 1, 64, 1);
  kwf_draw_tinted_morphed_vector_object_extrusion(object, 32, 32, 10, 1, 1, -1, -80, 3, tint);
}

void draw_text(const KWF_VECTOR_FONT *font) {
  const char text[] = "Az\xE9\x01~";
  ALLEGRO_COLOR color = al_map_rgb(200, 0, 0);
  kwf_get_morphed_vector_text_width(font, 2, text);
  kwf_get_morphed_vector_text_height(font, 2);
  kwf_draw_vector_text(font, color, 0, 10, 0, 1, text);
  kwf_draw_morphed_vector_text(font, color, 0, 40, 200, 0.5f, 2, 1, 1, text);
  kwf_draw_morphed_vector_text_extrusion(font, color, 0, 0, 0, 1, 1, 1, 30, 0, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = start_drawing();
  ALLEGRO_FILE *file = ready ? open_fuzz_input(data, size) : nullptr;
  if (!file) return 0;
  KWF_VECTOR_OBJECT *object = kwf_load_vector_object_f(file);
  al_fseek(file, 0, ALLEGRO_SEEK_SET);
  KWF_VECTOR_FONT *font = kwf_load_vector_font_f(file);
  al_fclose(file);
  if (object) {
    check_round_trip(object, kwf_save_vector_object_f, kwf_load_vector_object_f,
                     kwf_destroy_vector_object);
    draw_object(object);
    kwf_remove_vector_segment(object, object->segments / 2);
  }
  if (font) {
    check_round_trip(font, kwf_save_vector_font_f, kwf_load_vector_font_f, kwf_destroy_vector_font);
    draw_text(font);
  }
  kwf_destroy_vector_object(object);
  kwf_destroy_vector_font(font);
  return 0;
}
