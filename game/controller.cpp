// The game's guitar controller: creation with its stored or default bindings, the
// per-tick read (devices or touch lanes) and its down bits.
// Depends on kwf/controller.h and the framework's key and touch tables (kwf/kwf.h).
#include "game/controller.h"

#include "kwf/kwf.h"

// Touch lanes: five frets 80 units wide from x 288 to 687, below y 467.
constexpr int TOUCH_LANES_LEFT = 288;
constexpr int TOUCH_LANES_RIGHT = 687;
constexpr int TOUCH_LANES_TOP = 467;
constexpr int TOUCH_LANE_WIDTH = 80;

// Default keys, by binding index.
constexpr int default_guitar_keys[SVL_GUITAR_BINDINGS] = {
    ALLEGRO_KEY_F1,        ALLEGRO_KEY_F2,     ALLEGRO_KEY_F3,
    ALLEGRO_KEY_F4,        ALLEGRO_KEY_F5,     ALLEGRO_KEY_LSHIFT,
    ALLEGRO_KEY_BACKSLASH, ALLEGRO_KEY_ENTER,  ALLEGRO_KEY_BACKSPACE};

static void read_touch_lanes(KWF_CONTROLLER *controller) {
  for (int i = 0; i < controller->binding_count; i++) controller->state[i].down = false;
  for (const KWF_TOUCH &touch : kwf_touch) {
    if (!touch.active) continue;
    int x = static_cast<int>(touch.x);
    int y = static_cast<int>(touch.y);
    if (y <= TOUCH_LANES_TOP || x < TOUCH_LANES_LEFT || x > TOUCH_LANES_RIGHT) continue;
    int fret = (x - TOUCH_LANES_LEFT) / TOUCH_LANE_WIDTH;
    if (fret < controller->binding_count) controller->state[fret].down = true;
  }
}

void svl_set_default_guitar_bindings(KWF_CONTROLLER *controller) {
  if (!controller) return;
  for (int i = 0; i < SVL_GUITAR_BINDINGS && i < controller->binding_count; i++) {
    controller->binding[i].type = KWF_CONTROLLER_BINDING_TYPE_KEY;
    controller->binding[i].button = default_guitar_keys[i];
  }
}

KWF_CONTROLLER *svl_create_guitar(const ALLEGRO_CONFIG *config) {
  KWF_CONTROLLER *controller = kwf_create_controller(SVL_GUITAR_BINDINGS);
  if (!controller) return nullptr;
  if (!kwf_read_controller_config(config, SVL_GUITAR_SECTION, controller))
    svl_set_default_guitar_bindings(controller);
  return controller;
}

void svl_read_controller(SVL_CONTROLLER_HOLDER *controller_state) {
  if (!controller_state || !controller_state->controller) return;
  KWF_CONTROLLER *controller = controller_state->controller;
  if (controller_state->input_mode == SVL_INPUT_MODE_DEVICES)
    kwf_read_controller(controller);
  else if (controller_state->input_mode == SVL_INPUT_MODE_TOUCH)
    read_touch_lanes(controller);
  kwf_update_controller(controller);
}

unsigned svl_get_guitar_down(const SVL_CONTROLLER_HOLDER *controller_state) {
  if (!controller_state || !controller_state->controller) return 0;
  const KWF_CONTROLLER *controller = controller_state->controller;
  unsigned down = 0;
  for (int i = 0; i < SVL_GUITAR_BINDINGS && i < controller->binding_count; i++)
    if (controller->state[i].down) down |= 1u << i;
  return down;
}
