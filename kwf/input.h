// KWF input state: the tables the event handler keeps (keys held, typed characters,
// pointer, touch slots, joystick snapshots) and how input events update them. Game logic
// polls these once per tick and clears what it consumed. Depends on Allegro 5.
#pragma once

#include <allegro5/allegro.h>

constexpr int KWF_MAX_KEYS = 227;           // key table, indexed by Allegro key code
constexpr int KWF_MAX_KEY_BUFFER = 256;     // typed characters kept until read
constexpr int KWF_MAX_MOUSE_BUTTONS = 16;
constexpr int KWF_MAX_TOUCHES = 64;         // slot 0 = mouse, slot id + 1 = touch id
constexpr int KWF_MAX_JOYSTICKS = 16;

// kwf_read_key flags.
constexpr int KWF_KEY_LOWER = 1;            // "A".."Z" read as lower case
constexpr int KWF_KEY_UPPER = 2;            // "a".."z" read as upper case (unless LOWER)

// One finger, or the mouse pointer in slot 0 while a button is held.
struct KWF_TOUCH {
  bool active;     // finger or button down
  bool released;   // went up; cleared by kwf_clear_touch_data or by the consumer
  float real_x;    // display pixels
  float real_y;
  float x;         // virtual coordinates, recomputed once per tick
  float y;
  bool primary;    // the platform's primary touch; true for the mouse
};

extern bool kwf_key[KWF_MAX_KEYS];
extern int kwf_key_buffer[KWF_MAX_KEY_BUFFER];
extern int kwf_key_buffer_keys;
extern int kwf_real_mouse_x;
extern int kwf_real_mouse_y;
extern float kwf_mouse_x;
extern float kwf_mouse_y;
extern int kwf_mouse_z;
extern bool kwf_mouse_button[KWF_MAX_MOUSE_BUTTONS];
extern bool kwf_mouse_hidden;
extern bool kwf_mouse_moved;
extern KWF_TOUCH kwf_touch[KWF_MAX_TOUCHES];
extern ALLEGRO_JOYSTICK *kwf_joystick[KWF_MAX_JOYSTICKS];
extern ALLEGRO_JOYSTICK_STATE kwf_joystick_state[KWF_MAX_JOYSTICKS];

// Updates the tables from one keyboard, mouse, touch or joystick event; any other event
// changes nothing. Safe to feed made-up events.
void kwf_handle_input_event(const ALLEGRO_EVENT *event);

// Typed characters, newest first. kwf_add_key is false when 256 are stored already;
// kwf_read_key returns 0 when the buffer is empty.
void kwf_clear_keys(void);
bool kwf_add_key(int code);
int kwf_read_key(int flags);
bool kwf_key_pressed(void);

// Clears active and released in every touch slot, so a finished click is not seen again.
void kwf_clear_touch_data(void);

// The slot holding handle among the connected joysticks, or -1 (also for null).
int kwf_get_joystick_number(ALLEGRO_JOYSTICK *joystick);

// Moves the pointer to the display position of virtual point (x, y) in the current view.
void kwf_set_mouse_xy(float x, float y);
