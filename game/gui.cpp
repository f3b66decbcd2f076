// The game's menu logic: maps the keys and the guitar onto the framework menu's
// navigation and activation, and recolours menus by selection; the way back and
// shadowed text.
#include "game/gui.h"

#include <allegro5/allegro_font.h>

#include "game/controller.h"
#include "game/text_entry.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"

namespace {

const ALLEGRO_COLOR TEXT_SHADOW = {0.0f, 0.0f, 0.0f, 0.5f};

}  // namespace

bool svl_is_binding_pressed(const SVL_CONTROLLER_HOLDER *controller_state, int binding) {
  const KWF_CONTROLLER *guitar = controller_state ? controller_state->controller : nullptr;
  return guitar && binding >= 0 && binding < guitar->binding_count && guitar->state[binding].pressed;
}

bool svl_take_back(const SVL_CONTROLLER_HOLDER *controller_state, int binding) {
  if (!kwf_key[ALLEGRO_KEY_ESCAPE] && !kwf_key[ALLEGRO_KEY_BACK] && !svl_is_binding_pressed(controller_state, binding))
    return false;
  svl_clear_back_keys();
  return true;
}

void svl_clear_back_keys(void) {
  kwf_key[ALLEGRO_KEY_ESCAPE] = false;
  kwf_key[ALLEGRO_KEY_BACK] = false;
}

void svl_draw_shadowed_text(ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags, const char *text,
                            float shadow_offset) {
  if (!font || !text) return;
  al_draw_text(font, TEXT_SHADOW, x + shadow_offset, y + shadow_offset, flags, text);
  al_draw_text(font, color, x, y, flags, text);
}

void svl_navigate_menu(KWF_GUI *menu, const SVL_CONTROLLER_HOLDER *controller_state, void *data) {
  if (kwf_key[ALLEGRO_KEY_ENTER] || svl_is_binding_pressed(controller_state, SVL_GUITAR_GREEN_FRET)) {
    kwf_activate_selected_gui_element(menu, data);
    kwf_key[ALLEGRO_KEY_ENTER] = false;
  } else if (kwf_key[ALLEGRO_KEY_UP] || svl_is_binding_pressed(controller_state, SVL_GUITAR_STRUM_UP)) {
    kwf_select_previous_gui_element(menu);
    kwf_key[ALLEGRO_KEY_UP] = false;
  } else if (kwf_key[ALLEGRO_KEY_DOWN] || svl_is_binding_pressed(controller_state, SVL_GUITAR_STRUM_DOWN)) {
    kwf_select_next_gui_element(menu);
    kwf_key[ALLEGRO_KEY_DOWN] = false;
  }
}

void svl_title_menu_logic(KWF_GUI *menu, SVL_CONTROLLER_HOLDER *controller_state, int blocked,
                          bool escape_enabled, void *data) {
  kwf_process_gui(menu, data);
  if (controller_state && controller_state->input_mode != SVL_INPUT_MODE_TOUCH)
    svl_read_controller(controller_state);
  if (blocked || !menu) return;

  // While a name is typed the keys belong to the text.
  if (!svl_process_text_entry()) svl_navigate_menu(menu, controller_state, data);

  // Escape also works during text entry, so it cancels a new name. The keys are used up
  // even where it leads nowhere (the pause menu).
  if (svl_take_back(controller_state, SVL_GUITAR_RED_FRET) && escape_enabled) {
    // The last selectable line is always the way out: "Quit", "Back", "Cancel", "No".
    menu->selected = 0;
    kwf_select_previous_gui_element(menu);
    kwf_activate_selected_gui_element(menu, data);
  }
}

void svl_update_gui_colors(KWF_GUI *menu, ALLEGRO_COLOR static_color, ALLEGRO_COLOR selected_color,
                           ALLEGRO_COLOR other_color) {
  if (!menu) return;
  for (int i = 0; i < menu->element_count; i++) {
    KWF_GUI_ELEMENT *element = &menu->element[i];
    if (element->flags & KWF_GUI_STATIC)
      element->color = static_color;
    else
      element->color = i == menu->selected ? selected_color : other_color;
  }
}

void svl_set_pointer_visible(bool visible) {
  if (!kwf_display) return;
  if (visible)
    al_show_mouse_cursor(kwf_display);
  else
    al_hide_mouse_cursor(kwf_display);
}
