// KWF controllers: abstract game pads made of numbered bindings to keys, joystick
// buttons, joystick axis directions and mouse buttons, with per-tick down, held,
// pressed and released states, interactive binding and storage in a settings section.
// Depends on Allegro 5 (configuration, events, joystick and keyboard names) and on the
// input tables of kwf/input.h.
#pragma once

#include <allegro5/allegro.h>

constexpr int KWF_CONTROLLER_MAX_BINDINGS = 32;
constexpr int KWF_CONTROLLER_MAX_NAME = 256;     // naming results, terminator included

// Binding types.
constexpr int KWF_CONTROLLER_BINDING_TYPE_KEY = 0;
constexpr int KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON = 1;
constexpr int KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS = 2;
constexpr int KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON = 3;

// Binding flags (axis bindings only).
constexpr int KWF_CONTROLLER_BINDING_FLAG_NEGATIVE = 1;        // down when pushed to the - side
constexpr int KWF_CONTROLLER_BINDING_FLAG_POSITIVE = 2;        // down when pushed to the + side
constexpr int KWF_CONTROLLER_BINDING_FLAG_INVERT = 8;          // pos is the negated reading
constexpr int KWF_CONTROLLER_BINDING_FLAG_NO_CALIBRATION = 16; // pos skips min/mid/max scaling

// A raw axis reading beyond this (either side) counts as pushed.
constexpr float KWF_CONTROLLER_AXIS_THRESHOLD = 0.3f;

// One physical input. Ten 32-bit words, in this order.
struct KWF_CONTROLLER_BINDING {
  int type;      // KWF_CONTROLLER_BINDING_TYPE_*
  int sub_type;  // stored and loaded, read by nothing else
  int button;    // key code, joystick button number or mouse button number (1-based)
  int joystick;  // framework joystick slot 0..15 (joystick types)
  int stick;     // stick on the joystick
  int axis;      // axis within the stick
  float min;     // calibration: reading at full negative deflection
  float mid;     // calibration: reading at rest
  float max;     // calibration: reading at full positive deflection
  int flags;     // KWF_CONTROLLER_BINDING_FLAG_* bits
};

// The state of one binding, as of the last read and update.
struct KWF_CONTROLLER_STATE {
  float pos;      // axis position after inversion and calibration (axis bindings only)
  bool was_held;  // held before the last update
  bool down;      // raw input state: written by reading, or by code that feeds the pad
  bool held;      // down as of the last update
  bool pressed;   // went down at the last update
  bool released;  // went up at the last update
};

struct KWF_CONTROLLER {
  KWF_CONTROLLER_BINDING binding[KWF_CONTROLLER_MAX_BINDINGS];
  KWF_CONTROLLER_STATE state[KWF_CONTROLLER_MAX_BINDINGS];
  int binding_count;        // bindings in use, fixed at creation (1..32)
  const char *device_name;  // joystick these bindings belong to, or null; not owned
};

// Where joystick counts and names come from. The default asks the input library about
// the handles in kwf_joystick; another source (a recorded or simulated set of devices)
// can be plugged in. Every name function returns null when it has no name; the
// returned text must stay valid while the device is connected.
struct KWF_CONTROLLER_JOYSTICK_DRIVER {
  int (*count)(void);                                    // connected joysticks
  const char *(*name)(int slot);                         // null: slot holds no joystick
  const char *(*button_name)(int slot, int button);
  const char *(*stick_name)(int slot, int stick);
  const char *(*axis_name)(int slot, int stick, int axis);
};

// Selects the joystick source (null: the input library). A new source means a new set
// of devices, so it also forgets which joysticks configured controllers have claimed.
void kwf_set_controller_joystick_driver(const KWF_CONTROLLER_JOYSTICK_DRIVER *driver);

// A new zero-filled controller with count key bindings of key code 0; null when count
// is outside 1..32 or memory runs out. Free with kwf_destroy_controller.
KWF_CONTROLLER *kwf_create_controller(int count);

// Frees a controller; null is accepted.
void kwf_destroy_controller(KWF_CONTROLLER *controller);

// Samples keys, joystick buttons and axes, and mouse buttons into every binding's down
// (and pos for axes). Inputs out of the tables' range read as up.
void kwf_read_controller(KWF_CONTROLLER *controller);

// Turns down into held, pressed, released and was_held.
void kwf_update_controller(KWF_CONTROLLER *controller);

// Clears was_held, down, held, pressed and released of every used binding; pos stays.
void kwf_clear_controller_state(KWF_CONTROLLER *controller);

// Blocks until the player's next key, mouse button, joystick button or axis push and
// stores it into that binding. False, binding unchanged, when Escape cancels, the
// binding index is out of range or the event queue cannot be created.
bool kwf_bind_controller(KWF_CONTROLLER *controller, int binding);

// Reads "Device Name" and every binding's keys from the section; claims the first free
// joystick of that name for all bindings. False at the first missing key (what was read
// before it stays). device_name then points into config's storage.
bool kwf_read_controller_config(const ALLEGRO_CONFIG *config, const char *section,
                                KWF_CONTROLLER *controller);

// Writes "Device Name" and every used binding's keys into the section.
void kwf_write_controller_config(ALLEGRO_CONFIG *config, const char *section,
                                 KWF_CONTROLLER *controller);

// Display texts for a binding's device ("Keyboard", "Mouse", "<joystick> (<slot>)",
// "N/A") and for the binding itself (key name, button or axis name, "Button <n>",
// blanks become "Unknown"). The result lives in a static buffer overwritten by the next
// call of the same function.
const char *kwf_get_controller_name(const KWF_CONTROLLER *controller, int binding);
const char *kwf_get_controller_binding_name(const KWF_CONTROLLER *controller, int binding);
