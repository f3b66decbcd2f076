// KWF controllers: reading bound inputs into per-binding states, interactive binding,
// settings storage and display names. Depends on Allegro 5 (events, configuration,
// joystick and keyboard names), the framework's input tables (kwf/kwf.h) and kwf/utf8
// (names cut at a whole character).
#include "kwf/controller.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kwf/kwf.h"
#include "kwf/utf8.h"

// Buffer size for built keys ("Binding 3 Flags"), written values and names. A device name longer
// than 1023 bytes is cut by snprintf when it is written back.
constexpr int CONFIG_TEXT_SIZE = 1024;  // key and value buffers of the settings section

// Module state.
static char kwf_controller_return_name[KWF_CONTROLLER_MAX_NAME];
// Each naming function returns its own static buffer, which its next call overwrites. The two
// buffers let a controller name and a binding name be held side by side.
static char kwf_binding_return_name[KWF_CONTROLLER_MAX_NAME];
// Joysticks already claimed by a configured controller, so that two controllers naming
// the same device model end up on different devices.
static int matched[KWF_MAX_JOYSTICKS];

// The input library as joystick source.
static ALLEGRO_JOYSTICK *library_joystick(int slot) {
  // A slot outside the table gives null. Every name lookup below then returns null for it, and
  // callers show such a binding as absent ("N/A").
  if (slot < 0 || slot >= KWF_MAX_JOYSTICKS) return nullptr;
  return kwf_joystick[slot];
}

// Zero when the joystick subsystem is not installed, so device matching in
// kwf_read_controller_config then finds nothing.
static int library_joystick_count(void) {
  return al_is_joystick_installed() ? al_get_num_joysticks() : 0;
}

static const char *library_joystick_name(int slot) {
  ALLEGRO_JOYSTICK *joystick = library_joystick(slot);
  return joystick ? al_get_joystick_name(joystick) : nullptr;
}

static const char *library_button_name(int slot, int button) {
  ALLEGRO_JOYSTICK *joystick = library_joystick(slot);
  // The button is checked against this device's own button count, not the fixed table size,
  // because a device can report fewer buttons.
  if (!joystick || button < 0 || button >= al_get_joystick_num_buttons(joystick)) return nullptr;
  return al_get_joystick_button_name(joystick, button);
}

static const char *library_stick_name(int slot, int stick) {
  ALLEGRO_JOYSTICK *joystick = library_joystick(slot);
  if (!joystick || stick < 0 || stick >= al_get_joystick_num_sticks(joystick)) return nullptr;
  return al_get_joystick_stick_name(joystick, stick);
}

static const char *library_axis_name(int slot, int stick, int axis) {
  ALLEGRO_JOYSTICK *joystick = library_joystick(slot);
  if (!joystick || stick < 0 || stick >= al_get_joystick_num_sticks(joystick)) return nullptr;
  // The axis is checked against the axis count of that particular stick, since sticks can differ
  // in how many axes they have.
  if (axis < 0 || axis >= al_get_joystick_num_axes(joystick, stick)) return nullptr;
  return al_get_joystick_axis_name(joystick, stick, axis);
}

// The default joystick source: function pointers in the order count, name, button name, stick
// name, axis name.
static const KWF_CONTROLLER_JOYSTICK_DRIVER library_joysticks = {
    library_joystick_count, library_joystick_name, library_button_name,
    library_stick_name, library_axis_name};

// The current source is used only for names and device matching. Readings in
// kwf_read_controller_config always come from kwf_joystick_state, whichever driver is set.
static const KWF_CONTROLLER_JOYSTICK_DRIVER *joysticks = &library_joysticks;

// Internal helpers.
static bool is_joystick_type(int type) {
  return type == KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON ||
         type == KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS;
}

static bool in_range(int value, int limit) { return value >= 0 && value < limit; }

static const ALLEGRO_JOYSTICK_STATE *joystick_state(int slot) {
  return in_range(slot, KWF_MAX_JOYSTICKS) ? &kwf_joystick_state[slot] : nullptr;
}

// The raw reading of an axis binding; false when the binding points outside the tables.
static bool read_axis(const KWF_CONTROLLER_BINDING &binding, float *raw) {
  const ALLEGRO_JOYSTICK_STATE *state = joystick_state(binding.joystick);
  // Stick and axis are checked before indexing, because values loaded from settings can hold any
  // integer.
  if (!state || !in_range(binding.stick, _AL_MAX_JOYSTICK_STICKS) ||
      !in_range(binding.axis, _AL_MAX_JOYSTICK_AXES))
    return false;
  *raw = state->stick[binding.stick].axis[binding.axis];
  return true;
}

// Scales one side of the axis by its calibrated span; a side without a span (never
// calibrated) is left unscaled rather than turned into an infinity.
static float scale_side(float offset, float span) {
  // The spans passed in are negative (min - mid on the low side, mid - max on the high side).
  // Taking the magnitude keeps the sign of the offset.
  span = std::fabs(span);
  return span > 0.0f ? offset * (1.0f / span) : offset;
}

static float axis_position(const KWF_CONTROLLER_BINDING &binding, float raw) {
  float pos = (binding.flags & KWF_CONTROLLER_BINDING_FLAG_INVERT) ? -raw : raw;
  if (binding.flags & KWF_CONTROLLER_BINDING_FLAG_NO_CALIBRATION) return pos;
  // Example: min -0.8, mid 0.1, max 0.9. A raw -0.3 gives offset -0.4 over span 0.9, about -0.444.
  // A raw 0.5 gives offset 0.4 over span 0.8, so 0.5.
  float offset = pos - binding.mid;
  return offset < 0.0f ? scale_side(offset, binding.min - binding.mid)
                       : scale_side(offset, binding.mid - binding.max);
}

static bool axis_down(const KWF_CONTROLLER_BINDING &binding, float raw) {
  // Down is judged on the raw reading, before inversion and calibration, so INVERT never changes
  // which direction counts as down. With both direction flags set, either side past the threshold
  // counts.
  return ((binding.flags & KWF_CONTROLLER_BINDING_FLAG_NEGATIVE) &&
          raw < -KWF_CONTROLLER_AXIS_THRESHOLD) ||
         ((binding.flags & KWF_CONTROLLER_BINDING_FLAG_POSITIVE) &&
          raw > KWF_CONTROLLER_AXIS_THRESHOLD);
}

// Copies text into a naming buffer, cut at a whole UTF-8 character when too long.
static const char *store_name(char *buffer, const char *text) {
  return kwf_utf8_copy(buffer, KWF_CONTROLLER_MAX_NAME, text);
}

// A binding name the player could not read on screen is shown as "Unknown".
static const char *store_binding_name(char *buffer, const char *text) {
  // blank starts true, so empty text also counts as blank. The loop stops at the first character
  // that is not white space.
  bool blank = true;
  for (const char *c = text; *c && blank; c++)
    blank = std::isspace(static_cast<unsigned char>(*c)) != 0;
  return store_name(buffer, blank ? "Unknown" : text);
}

static const char *or_unknown_marks(const char *name) { return name ? name : "???"; }

static const char *key_name(int keycode) {
  // Gives "" for an out-of-range code or a missing keyboard; store_binding_name then shows that as
  // "Unknown".
  if (!in_range(keycode, ALLEGRO_KEY_MAX) || !al_is_keyboard_installed()) return "";
  const char *name = al_keycode_to_name(keycode);
  return name ? name : "";
}

// Decimal parsing as atoi does it, but without undefined behaviour on overflow.
static int parse_int(const char *text) {
  // Text that is not a number gives 0. strtol saturates at LONG_MAX/LONG_MIN, and the clamps then
  // bring that into int range where long is wider.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// A calibration value that is not a finite number counts as never calibrated.
static float parse_float(const char *text) {
  // strtof accepts "inf" and "nan". Mapping them to 0 means all-zero calibration yields zero
  // spans, and scale_side then leaves the position unscaled.
  float value = std::strtof(text, nullptr);
  return std::isfinite(value) ? value : 0.0f;
}

static const char *binding_value(const ALLEGRO_CONFIG *config, const char *section, int index,
                                 const char *field) {
  // Keys are "Binding <index> <field>", for example "Binding 2 Axis".
  char key[CONFIG_TEXT_SIZE];
  std::snprintf(key, sizeof key, "Binding %d %s", index, field);
  return al_get_config_value(config, section, key);
}

static void set_binding_value(ALLEGRO_CONFIG *config, const char *section, int index,
                              const char *field, const char *value) {
  char key[CONFIG_TEXT_SIZE];
  std::snprintf(key, sizeof key, "Binding %d %s", index, field);
  al_set_config_value(config, section, key, value);
}

// The device name follows the controller only when every binding is on binding 0's joystick.
static void take_device_name(KWF_CONTROLLER *controller) {
  // binding[0] always exists, because kwf_create_controller refuses counts below 1.
  const KWF_CONTROLLER_BINDING &first = controller->binding[0];
  if (!is_joystick_type(first.type)) return;
  // Any non-joystick binding, or one on another slot, leaves device_name as it was.
  for (int i = 1; i < controller->binding_count; i++) {
    const KWF_CONTROLLER_BINDING &other = controller->binding[i];
    if (!is_joystick_type(other.type) || other.joystick != first.joystick) return;
  }
  // The controller keeps the pointer the driver returned, not a copy.
  const char *name = joysticks->name(first.joystick);
  if (name) controller->device_name = name;
}

// Makes kwf_joystick and its snapshots current before binding starts.
static void refresh_joysticks(void) {
  // Only the first KWF_MAX_JOYSTICKS devices are refreshed. These snapshots are what
  // bind_from_event compares axis events against.
  int count = al_get_num_joysticks();
  for (int i = 0; i < count && i < KWF_MAX_JOYSTICKS; i++) {
    kwf_joystick[i] = al_get_joystick(i);
    if (kwf_joystick[i]) al_get_joystick_state(kwf_joystick[i], &kwf_joystick_state[i]);
  }
}

// Applies one event to the binding. Returns 1 when bound, -1 when cancelled, 0 to keep
// waiting.
static int bind_from_event(const ALLEGRO_EVENT &event, KWF_CONTROLLER_BINDING *binding) {
  switch (event.type) {
    case ALLEGRO_EVENT_KEY_DOWN:
      // Escape cancels binding, so the Escape key itself can never be bound.
      if (event.keyboard.keycode == ALLEGRO_KEY_ESCAPE) return -1;
      binding->type = KWF_CONTROLLER_BINDING_TYPE_KEY;
      binding->button = event.keyboard.keycode;
      return 1;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
      binding->type = KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON;
      binding->button = static_cast<int>(event.mouse.button);
      return 1;
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN: {
      // A button on a device that has no slot in the table keeps the wait going instead of
      // binding.
      int slot = kwf_get_joystick_number(event.joystick.id);
      if (slot < 0) return 0;
      binding->type = KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON;
      binding->joystick = slot;
      binding->stick = event.joystick.stick;
      binding->button = event.joystick.button;
      return 1;
    }
    case ALLEGRO_EVENT_JOYSTICK_AXIS: {
      int slot = kwf_get_joystick_number(event.joystick.id);
      int stick = event.joystick.stick;
      int axis = event.joystick.axis;
      if (slot < 0 || !in_range(stick, _AL_MAX_JOYSTICK_STICKS) ||
          !in_range(axis, _AL_MAX_JOYSTICK_AXES))
        return 0;
      // An axis already resting beyond a threshold must not bind by just lying there.
      float v = event.joystick.pos;
      // s is the stored state taken before waiting. An event binds only when the axis goes past a
      // threshold from inside it. An axis already past the positive threshold that reports a
      // higher value keeps waiting.
      float s = kwf_joystick_state[slot].stick[stick].axis[axis];
      int flags;
      if (v < -KWF_CONTROLLER_AXIS_THRESHOLD && s >= -KWF_CONTROLLER_AXIS_THRESHOLD)
        flags = KWF_CONTROLLER_BINDING_FLAG_NEGATIVE;
      else if (v > KWF_CONTROLLER_AXIS_THRESHOLD && s <= KWF_CONTROLLER_AXIS_THRESHOLD)
        flags = KWF_CONTROLLER_BINDING_FLAG_POSITIVE;
      else
        return 0;
      binding->type = KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS;
      binding->joystick = slot;
      binding->stick = stick;
      binding->axis = axis;
      // Flags are replaced whole, which clears INVERT and NO_CALIBRATION. min, mid and max keep
      // their old values.
      binding->flags = flags;
      return 1;
    }
    default:
      return 0;
  }
}

// Joystick source.
void kwf_set_controller_joystick_driver(const KWF_CONTROLLER_JOYSTICK_DRIVER *driver) {
  // Null restores the input library. Claims are cleared because slot numbers from one source mean
  // nothing to another.
  joysticks = driver ? driver : &library_joysticks;
  std::memset(matched, 0, sizeof matched);
}

// Creation.
KWF_CONTROLLER *kwf_create_controller(int count) {
  // The count is bounded by the fixed size of the binding and state arrays.
  if (count < 1 || count > KWF_CONTROLLER_MAX_BINDINGS) return nullptr;
  // calloc leaves every field zero, including every binding's type and flags and a null
  // device_name.
  auto *controller = static_cast<KWF_CONTROLLER *>(std::calloc(1, sizeof(KWF_CONTROLLER)));
  if (controller) controller->binding_count = count;
  return controller;
}

void kwf_destroy_controller(KWF_CONTROLLER *controller) { std::free(controller); }

// Reading and updating.
void kwf_read_controller(KWF_CONTROLLER *controller) {
  if (!controller) return;
  for (int i = 0; i < controller->binding_count; i++) {
    const KWF_CONTROLLER_BINDING &binding = controller->binding[i];
    KWF_CONTROLLER_STATE &state = controller->state[i];
    switch (binding.type) {
      case KWF_CONTROLLER_BINDING_TYPE_KEY:
        // A key code outside kwf_key reads as not down rather than indexing past the table.
        state.down = in_range(binding.button, KWF_MAX_KEYS) && kwf_key[binding.button];
        break;
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON: {
        const ALLEGRO_JOYSTICK_STATE *device = joystick_state(binding.joystick);
        state.down = device && in_range(binding.button, _AL_MAX_JOYSTICK_BUTTONS) &&
                     device->button[binding.button] != 0;
        break;
      }
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS: {
        float raw = 0.0f;
        // A binding pointing outside the tables reads as not down, and its pos keeps its previous
        // value.
        if (!read_axis(binding, &raw)) {
          state.down = false;
          break;
        }
        state.pos = axis_position(binding, raw);
        state.down = axis_down(binding, raw);
        break;
      }
      case KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON:
        // Mouse buttons are numbered from 1, the table from 0.
        state.down = binding.button >= 1 && binding.button <= KWF_MAX_MOUSE_BUTTONS &&
                     kwf_mouse_button[binding.button - 1];
        break;
      default:
        break;
    }
  }
}

// Call after kwf_read_controller each frame. For down over four frames of false, true, true,
// false, pressed goes F, T, F, F and released is set on the fourth. released is cleared only on a
// press edge.
void kwf_update_controller(KWF_CONTROLLER *controller) {
  if (!controller) return;
  for (int i = 0; i < controller->binding_count; i++) {
    KWF_CONTROLLER_STATE &state = controller->state[i];
    bool old = state.held;
    state.was_held = old;
    if (state.down) {
      state.held = true;
      if (!old) {
        state.pressed = true;
        state.released = false;
      } else {
        state.pressed = false;
      }
    } else {
      state.pressed = false;
      state.held = false;
      state.released = old;
    }
  }
}

// pos is not cleared. An axis binding keeps its last position until the next read.
void kwf_clear_controller_state(KWF_CONTROLLER *controller) {
  if (!controller) return;
  for (int i = 0; i < controller->binding_count; i++) {
    KWF_CONTROLLER_STATE &state = controller->state[i];
    state.was_held = state.down = state.held = state.pressed = state.released = false;
  }
}

// Interactive binding.
bool kwf_bind_controller(KWF_CONTROLLER *controller, int binding) {
  if (!controller || !in_range(binding, controller->binding_count)) return false;
  ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
  if (!queue) return false;
  // Only sources the framework asked for and that are installed are listened to.
  if ((kwf_flags & KWF_WANT_KEYBOARD) && al_is_keyboard_installed())
    al_register_event_source(queue, al_get_keyboard_event_source());
  if ((kwf_flags & KWF_WANT_MOUSE) && al_is_mouse_installed())
    al_register_event_source(queue, al_get_mouse_event_source());
  if ((kwf_flags & KWF_WANT_JOYSTICK) && al_is_joystick_installed()) {
    al_register_event_source(queue, al_get_joystick_event_source());
    // Joysticks are refreshed after registering, so the resting state used by bind_from_event is
    // taken just before the wait.
    refresh_joysticks();
  }

  int result = 0;
  // Blocks until a binding is made or Escape is pressed; any other event is ignored.
  while (result == 0) {
    ALLEGRO_EVENT event;
    al_wait_for_event(queue, &event);
    result = bind_from_event(event, &controller->binding[binding]);
  }
  // The device name is taken only on success. A cancelled binding leaves the controller unchanged.
  if (result > 0) take_device_name(controller);
  al_destroy_event_queue(queue);
  return result > 0;
}

// Settings storage.
bool kwf_read_controller_config(const ALLEGRO_CONFIG *config, const char *section,
                                KWF_CONTROLLER *controller) {
  if (!config || !controller) return false;
  // device_name points into the configuration's own storage, so it stays valid only while that
  // value is not replaced. kwf_write_controller_config depends on this.
  controller->device_name = al_get_config_value(config, section, "Device Name");
  for (int i = 0; i < controller->binding_count; i++) {
    KWF_CONTROLLER_BINDING &binding = controller->binding[i];
    struct {
      const char *field;
      int *target;
    } integers[] = {{"Type", &binding.type},     {"SubType", &binding.sub_type},
                    {"Joystick", &binding.joystick}, {"Button", &binding.button},
                    {"Stick", &binding.stick},   {"Axis", &binding.axis},
                    {"Flags", &binding.flags}};
    for (const auto &entry : integers) {
      const char *value = binding_value(config, section, i, entry.field);
      // Any missing field fails the whole read. Bindings before this one, and fields already
      // parsed, keep their new values.
      if (!value) return false;
      *entry.target = parse_int(value);
    }
    // Non-axis bindings have no calibration keys, and their min, mid and max are left untouched.
    if (binding.type != KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS) continue;
    struct {
      const char *field;
      float *target;
    } calibration[] = {{"Min", &binding.min}, {"Mid", &binding.mid}, {"Max", &binding.max}};
    for (const auto &entry : calibration) {
      const char *value = binding_value(config, section, i, entry.field);
      if (!value) return false;
      *entry.target = parse_float(value);
    }
  }

  // The first unclaimed slot whose name matches is claimed, and every binding moves to it. With
  // two devices of the same name in slots 0 and 2, the first controller read gets 0 and the next
  // gets 2. With no match, the stored joystick numbers stay.
  if (controller->device_name) {
    int count = joysticks->count();
    for (int slot = 0; slot < count && slot < KWF_MAX_JOYSTICKS; slot++) {
      const char *name = joysticks->name(slot);
      if (matched[slot] || !name || std::strcmp(name, controller->device_name) != 0) continue;
      matched[slot] = 1;
      for (int i = 0; i < controller->binding_count; i++) controller->binding[i].joystick = slot;
      break;
    }
  }
  return true;
}

void kwf_write_controller_config(ALLEGRO_CONFIG *config, const char *section,
                                 KWF_CONTROLLER *controller) {
  if (!config || !controller) return;
  // device_name may point at this very value; copy it before the value is replaced,
  // and point it at the new storage afterwards.
  bool aliased = controller->device_name &&
                 controller->device_name == al_get_config_value(config, section, "Device Name");
  // The name is copied first because setting the value may replace the storage device_name points
  // into.
  char device_name[CONFIG_TEXT_SIZE];
  std::snprintf(device_name, sizeof device_name, "%s",
                controller->device_name ? controller->device_name : "");
  al_set_config_value(config, section, "Device Name", device_name);
  // Re-pointing keeps the controller's name valid after the old storage is replaced.
  if (aliased) controller->device_name = al_get_config_value(config, section, "Device Name");

  char value[CONFIG_TEXT_SIZE];
  for (int i = 0; i < controller->binding_count; i++) {
    const KWF_CONTROLLER_BINDING &binding = controller->binding[i];
    const struct {
      const char *field;
      int value;
    } integers[] = {{"Type", binding.type},     {"SubType", binding.sub_type},
                    {"Joystick", binding.joystick}, {"Button", binding.button},
                    {"Stick", binding.stick},   {"Axis", binding.axis},
                    {"Flags", binding.flags}};
    for (const auto &entry : integers) {
      std::snprintf(value, sizeof value, "%d", entry.value);
      set_binding_value(config, section, i, entry.field, value);
    }
    // Only axis bindings get Min, Mid and Max keys, matching what kwf_read_controller_config
    // demands.
    if (binding.type != KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS) continue;
    const struct {
      const char *field;
      float value;
    } calibration[] = {{"Min", binding.min}, {"Mid", binding.mid}, {"Max", binding.max}};
    for (const auto &entry : calibration) {
      // "%f" writes six decimals (0.5 becomes "0.500000"), so very small calibration values are
      // rounded.
      std::snprintf(value, sizeof value, "%f", static_cast<double>(entry.value));
      set_binding_value(config, section, i, entry.field, value);
    }
  }
}

// Names.
const char *kwf_get_controller_name(const KWF_CONTROLLER *controller, int binding) {
  // A null controller, an index out of range or an unknown type gives an empty name. store_name,
  // unlike store_binding_name, does not turn that into "Unknown".
  char text[CONFIG_TEXT_SIZE] = "";
  if (controller && in_range(binding, controller->binding_count)) {
    const KWF_CONTROLLER_BINDING &b = controller->binding[binding];
    switch (b.type) {
      case KWF_CONTROLLER_BINDING_TYPE_KEY:
        std::snprintf(text, sizeof text, "Keyboard");
        break;
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON:
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS: {
        const char *name = joysticks->name(b.joystick);
        if (name)
          std::snprintf(text, sizeof text, "%s (%d)", name, b.joystick);
        else
          std::snprintf(text, sizeof text, "N/A");
        break;
      }
      case KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON:
        std::snprintf(text, sizeof text, "Mouse");
        break;
      default:
        break;
    }
  }
  // The result is valid until the next call of this function.
  return store_name(kwf_controller_return_name, text);
}

const char *kwf_get_controller_binding_name(const KWF_CONTROLLER *controller, int binding) {
  char text[CONFIG_TEXT_SIZE] = "";
  if (controller && in_range(binding, controller->binding_count)) {
    const KWF_CONTROLLER_BINDING &b = controller->binding[binding];
    switch (b.type) {
      case KWF_CONTROLLER_BINDING_TYPE_KEY:
        std::snprintf(text, sizeof text, "%s", key_name(b.button));
        break;
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_BUTTON:
        // "N/A" when the driver has no device in that slot.
        if (!joysticks->name(b.joystick))
          std::snprintf(text, sizeof text, "N/A");
        else
          std::snprintf(text, sizeof text, "%s",
                        or_unknown_marks(joysticks->button_name(b.joystick, b.button)));
        break;
      case KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS:
        if (!joysticks->name(b.joystick))
          std::snprintf(text, sizeof text, "N/A");
        else
          std::snprintf(text, sizeof text, "%s %s%s%s",
                        or_unknown_marks(joysticks->stick_name(b.joystick, b.stick)),
                        or_unknown_marks(joysticks->axis_name(b.joystick, b.stick, b.axis)),
                        (b.flags & KWF_CONTROLLER_BINDING_FLAG_NEGATIVE) ? "-" : "+",
                        (b.flags & KWF_CONTROLLER_BINDING_FLAG_INVERT) ? "(I)" : "");
        break;
      case KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON:
        // The raw button number, counted from 1 as Allegro does.
        std::snprintf(text, sizeof text, "Button %d", b.button);
        break;
      default:
        break;
    }
  }
  // A blank result, such as an unnamed key or an unknown type, is shown as "Unknown".
  return store_binding_name(kwf_binding_return_name, text);
}
