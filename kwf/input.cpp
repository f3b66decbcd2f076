// KWF input state: the key, character, pointer, touch and joystick tables that logic
// polls, and how input events update them.
// Depends on Allegro 5 and the framework's display and view (kwf_set_mouse_xy).
#include "kwf/input.h"

#include <algorithm>

#include "kwf/kwf.h"
#include "kwf/view.h"

bool kwf_key[KWF_MAX_KEYS];
int kwf_key_buffer[KWF_MAX_KEY_BUFFER];
int kwf_key_buffer_keys;
int kwf_real_mouse_x;
int kwf_real_mouse_y;
float kwf_mouse_x;
float kwf_mouse_y;
int kwf_mouse_z;
bool kwf_mouse_button[KWF_MAX_MOUSE_BUTTONS];
bool kwf_mouse_hidden;
bool kwf_mouse_moved;
KWF_TOUCH kwf_touch[KWF_MAX_TOUCHES];
ALLEGRO_JOYSTICK *kwf_joystick[KWF_MAX_JOYSTICKS];
ALLEGRO_JOYSTICK_STATE kwf_joystick_state[KWF_MAX_JOYSTICKS];

namespace {

constexpr int MOUSE_TOUCH_SLOT = 0;
constexpr int NO_CHARACTER = -1;

// Key codes outside 0..226 are dropped here, so an event with an unknown or negative code cannot
// write past the key table.
void set_key(int keycode, bool down) {
  if (keycode >= 0 && keycode < KWF_MAX_KEYS) kwf_key[keycode] = down;
}

// Allegro numbers mouse buttons from 1, so button 1 lands in index 0 and button 16 in index 15;
// button 0 or anything above 16 changes nothing.
void set_mouse_button(unsigned int button, bool down) {
  if (button >= 1 && button <= KWF_MAX_MOUSE_BUTTONS) kwf_mouse_button[button - 1] = down;
}

void store_mouse_position(const ALLEGRO_MOUSE_EVENT &mouse) {
  kwf_real_mouse_x = mouse.x;
  kwf_real_mouse_y = mouse.y;
}

// Only the display-pixel position is written; the virtual x and y are recomputed once per tick
// from these.
void set_touch_position(KWF_TOUCH &touch, float x, float y) {
  touch.real_x = x;
  touch.real_y = y;
}

// Slot id + 1 for a touch id that fits the table, else null (the touch is ignored).
KWF_TOUCH *touch_slot(int id) {
  // The last slot is reserved by the +1 shift, so ids 0..62 are accepted: id 62 maps to slot 63,
  // while id 63 or a negative id gets null.
  if (id < 0 || id >= KWF_MAX_TOUCHES - 1) return nullptr;
  return &kwf_touch[id + 1];
}

void handle_touch(const ALLEGRO_EVENT &event) {
  KWF_TOUCH *touch = touch_slot(event.touch.id);
  if (!touch) return;
  // The position is taken on every touch event, including move, end and cancel, before the type
  // decides the flags.
  set_touch_position(*touch, event.touch.x, event.touch.y);
  switch (event.type) {
    case ALLEGRO_EVENT_TOUCH_BEGIN:
      // A new touch does not clear released; a finished touch stays visible until
      // kwf_clear_touch_data or the consumer resets it.
      touch->active = true;
      touch->primary = event.touch.primary;
      break;
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
      touch->active = false;
      touch->released = true;
      break;
    default:
      break;
  }
}

void handle_mouse(const ALLEGRO_EVENT &event) {
  // The mouse acts as touch slot 0, so menu code can treat a held button like a finger.
  KWF_TOUCH &pointer = kwf_touch[MOUSE_TOUCH_SLOT];
  const ALLEGRO_MOUSE_EVENT &mouse = event.mouse;
  store_mouse_position(mouse);
  switch (event.type) {
    case ALLEGRO_EVENT_MOUSE_AXES:
      kwf_mouse_z = mouse.z;
      // Slot 0 follows the pointer only while a button is held, so it tracks drags; the real mouse
      // position above is updated for every mouse event.
      if (pointer.active) set_touch_position(pointer, mouse.x, mouse.y);
      kwf_mouse_moved = true;
      break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
      kwf_mouse_z = mouse.z;
      // Every button, not just the left one, sets slot 0 active, and any button's release clears
      // it, so the slot follows the last button event.
      pointer.active = true;
      pointer.primary = true;
      set_touch_position(pointer, mouse.x, mouse.y);
      set_mouse_button(mouse.button, true);
      break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
      kwf_mouse_z = mouse.z;
      pointer.active = false;
      pointer.released = true;
      set_touch_position(pointer, mouse.x, mouse.y);
      set_mouse_button(mouse.button, false);
      break;
    case ALLEGRO_EVENT_MOUSE_WARPED:
      if (pointer.active) set_touch_position(pointer, mouse.x, mouse.y);
      break;
    default:
      break;
  }
}

}  // namespace

void kwf_handle_input_event(const ALLEGRO_EVENT *event) {
  if (!event) return;
  switch (event->type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP: {
      // The full joystick state is copied again on each event; a stick that is not in the table
      // gets -1 and is ignored.
      int slot = kwf_get_joystick_number(event->joystick.id);
      if (slot >= 0) al_get_joystick_state(kwf_joystick[slot], &kwf_joystick_state[slot]);
      break;
    }
    case ALLEGRO_EVENT_KEY_DOWN:
      set_key(event->keyboard.keycode, true);
      break;
    case ALLEGRO_EVENT_KEY_CHAR:
      // The character is buffered separately from the key table, so text entry and held-key
      // polling do not interfere.
      if (event->keyboard.unichar != NO_CHARACTER) kwf_add_key(event->keyboard.unichar);
      // Auto-repeat presses the key again, even after logic consumed the first press.
      if (event->keyboard.repeat) set_key(event->keyboard.keycode, true);
      break;
    case ALLEGRO_EVENT_KEY_UP:
      set_key(event->keyboard.keycode, false);
      break;
    case ALLEGRO_EVENT_MOUSE_AXES:
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
    case ALLEGRO_EVENT_MOUSE_WARPED:
      handle_mouse(*event);
      break;
    case ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY:
      kwf_mouse_hidden = false;
      break;
    case ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY:
      kwf_mouse_hidden = true;
      break;
    case ALLEGRO_EVENT_TOUCH_BEGIN:
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_MOVE:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
      handle_touch(*event);
      break;
    default:
      break;
  }
}

// Only the count is reset; stale codes stay in the array but can no longer be read.
void kwf_clear_keys(void) { kwf_key_buffer_keys = 0; }

bool kwf_add_key(int code) {
  if (kwf_key_buffer_keys >= KWF_MAX_KEY_BUFFER) return false;
  kwf_key_buffer[kwf_key_buffer_keys++] = code;
  return true;
}

int kwf_read_key(int flags) {
  if (kwf_key_buffer_keys <= 0) return 0;
  // The buffer is read as a stack: the newest character comes out first, and the count drops by
  // one.
  int code = kwf_key_buffer[--kwf_key_buffer_keys];
  // LOWER is tested first, so with both flags set letters come out in lower case; only ASCII
  // letters are converted.
  if (flags & KWF_KEY_LOWER) {
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  } else if (flags & KWF_KEY_UPPER) {
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  }
  return code;
}

bool kwf_key_pressed(void) { return kwf_key_buffer_keys > 0; }

void kwf_clear_touch_data(void) {
  for (KWF_TOUCH &touch : kwf_touch) {
    touch.active = false;
    touch.released = false;
  }
}

int kwf_get_joystick_number(ALLEGRO_JOYSTICK *joystick) {
  if (!joystick || !al_is_joystick_installed()) return -1;
  // The search covers only the slots filled at start-up, bounded by both the connected count and
  // the table size.
  int count = std::min(al_get_num_joysticks(), KWF_MAX_JOYSTICKS);
  for (int i = 0; i < count; i++) {
    if (kwf_joystick[i] == joystick) return i;
  }
  return -1;
}

void kwf_set_mouse_xy(float x, float y) {
  if (!kwf_display || !al_is_mouse_installed()) return;
  // Virtual coordinates are mapped through the current view's transform to display pixels, then
  // truncated to whole pixels for Allegro.
  al_transform_coordinates(&kwf_current_transform, &x, &y);
  al_set_mouse_xy(kwf_display, static_cast<int>(x), static_cast<int>(y));
}
