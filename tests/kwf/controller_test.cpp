// Controllers without devices: states over ticks from the framework's input tables,
// axis thresholds and calibration, settings storage, joystick matching by device name
// against a simulated set of joysticks, and display names.
#include "kwf/controller.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "kwf/kwf.h"

namespace {

using ControllerPtr = KWF_HANDLE<KWF_CONTROLLER, kwf_destroy_controller>;
using ConfigPtr = KWF_HANDLE<ALLEGRO_CONFIG, al_destroy_config>;

// Wraps the new controller so kwf_destroy_controller runs when the handle leaves scope. A count
// that kwf_create_controller refuses, such as 0, leaves the handle holding null.
ControllerPtr make_controller(int count) {
  return ControllerPtr(kwf_create_controller(count));
}

// The handle destroys the settings with al_destroy_config, so every test can return early from an
// assertion without leaking.
ConfigPtr make_config() { return ConfigPtr(al_create_config()); }

// A settings section made of (key, value) lines, as a hand-edited file gives them.
ConfigPtr config_from_lines(const char *section,
                            const std::vector<std::pair<const char *, const char *>> &lines) {
  ConfigPtr config = make_config();
  // Each pair is stored as text, exactly as written, under the one section. That lets a test feed
  // values the writer itself would never produce.
  for (const auto &[key, value] : lines) al_set_config_value(config.get(), section, key, value);
  return config;
}

// A simulated set of joysticks: names per slot, button/stick/axis names by pattern.
struct FAKE_JOYSTICKS {
  // The vector's size is the slot count, empty slots included. For example, {"A", "", "B"} gives
  // three slots, and slot 1 answers null.
  std::vector<std::string> names;  // "" = slot holds no joystick
  // Every button, stick and axis in range shares one of these names, so a test sets a single
  // string to control what the name functions show.
  std::string button_name = "Trigger";
  std::string stick_name = "Pad";
  std::string axis_name = "X";
};
// The driver holds plain function pointers with no context argument, so its functions reach this
// global. SetUp resets it before every test.
FAKE_JOYSTICKS fake;

int fake_count() { return static_cast<int>(fake.names.size()); }
// Null for a negative slot, a slot past the end, or an empty name. Otherwise the pointer stays
// valid only until fake.names is changed.
const char *fake_name(int slot) {
  if (slot < 0 || slot >= fake_count() || fake.names[slot].empty()) return nullptr;
  return fake.names[slot].c_str();
}
const char *fake_button_name(int slot, int button) {
  return fake_name(slot) && button < 8 ? fake.button_name.c_str() : nullptr;
}
const char *fake_stick_name(int slot, int stick) {
  return fake_name(slot) && stick < 2 ? fake.stick_name.c_str() : nullptr;
}
// The stick must be named first, so stick 5 gives null whatever the axis. Stick 1, axis 1 on an
// occupied slot gets fake.axis_name.
const char *fake_axis_name(int slot, int stick, int axis) {
  return fake_stick_name(slot, stick) && axis < 2 ? fake.axis_name.c_str() : nullptr;
}
// Positional initialization: the order must match the driver struct's members (count, name,
// button, stick, axis).
const KWF_CONTROLLER_JOYSTICK_DRIVER fake_driver = {fake_count, fake_name, fake_button_name,
                                                    fake_stick_name, fake_axis_name};

// Every test starts from empty input tables and the simulated joysticks.
class ControllerTest : public ::testing::Test {
 protected:
  // Input tables are globals shared by every test, and fake keeps whatever the last test set.
  // Installing the driver after the reset also starts joystick claims over, as
  // IdenticalJoysticksAreClaimedOneEachInSlotOrder relies on.
  void SetUp() override {
    clear_inputs();
    fake = FAKE_JOYSTICKS{};
    kwf_set_controller_joystick_driver(&fake_driver);
  }
  void TearDown() override {
    clear_inputs();
    // Unhooks the simulated functions so nothing after the fixture calls into fake.
    kwf_set_controller_joystick_driver(nullptr);
  }
  static void clear_inputs() {
    // Zeroing covers both the bool tables and the joystick reading table, so every key, button and
    // axis reads as up or 0.0.
    std::memset(kwf_key, 0, sizeof kwf_key);
    std::memset(kwf_mouse_button, 0, sizeof kwf_mouse_button);
    std::memset(kwf_joystick_state, 0, sizeof kwf_joystick_state);
  }
};

TEST_F(ControllerTest, CreationKeepsCountWithinTheTable) {
  // Zero bindings and one past KWF_CONTROLLER_MAX_BINDINGS are both refused with null. The maximum
  // itself is accepted.
  EXPECT_EQ(kwf_create_controller(0), nullptr);
  EXPECT_EQ(kwf_create_controller(KWF_CONTROLLER_MAX_BINDINGS + 1), nullptr);
  ControllerPtr controller = make_controller(KWF_CONTROLLER_MAX_BINDINGS);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->binding_count, KWF_CONTROLLER_MAX_BINDINGS);
  EXPECT_EQ(controller->device_name, nullptr);
  // The range-for walks the whole binding array, which here equals binding_count. Defaults are a
  // key binding on button 0 with no flags.
  for (const KWF_CONTROLLER_BINDING &binding : controller->binding) {
    EXPECT_EQ(binding.type, KWF_CONTROLLER_BINDING_TYPE_KEY);
    EXPECT_EQ(binding.button, 0);
    EXPECT_EQ(binding.flags, 0);
  }
  // Destroying null must be accepted without effect.
  kwf_destroy_controller(nullptr);
}

// A key held over several ticks: pressed once, held throughout, released once.
TEST_F(ControllerTest, KeyHeldAcrossTicksGivesOnePressAndOneRelease) {
  ControllerPtr controller = make_controller(2);
  controller->binding[0].button = ALLEGRO_KEY_F2;
  // Binding 1 guards against one binding's reading leaking into another's state.
  controller->binding[1].button = ALLEGRO_KEY_F3;  // never touched: stays all clear
  struct TICK {
    bool key;
    bool pressed, held, released, was_held;
  };
  // Columns: key down, pressed, held, released, was_held. Trace: tick 1 goes down giving pressed
  // and held; tick 2 is still down, so pressed drops and was_held (last tick's held) is set. Tick
  // 4 goes up giving released with was_held true. Tick 5 is all clear, and ticks 6–7 repeat the
  // cycle once.
  const TICK ticks[] = {
      {false, false, false, false, false}, {true, true, true, false, false},
      {true, false, true, false, true},    {true, false, true, false, true},
      {false, false, false, true, true},   {false, false, false, false, false},
      {true, true, true, false, false},    {false, false, false, true, true},
  };
  int tick = 0;
  for (const TICK &expected : ticks) {
    kwf_key[ALLEGRO_KEY_F2] = expected.key;
    // Read copies the table into down, then update derives the edge flags from it; tests always
    // call them in this order.
    kwf_read_controller(controller.get());
    kwf_update_controller(controller.get());
    const KWF_CONTROLLER_STATE &state = controller->state[0];
    EXPECT_EQ(state.down, expected.key) << "tick " << tick;
    EXPECT_EQ(state.pressed, expected.pressed) << "tick " << tick;
    EXPECT_EQ(state.held, expected.held) << "tick " << tick;
    EXPECT_EQ(state.released, expected.released) << "tick " << tick;
    EXPECT_EQ(state.was_held, expected.was_held) << "tick " << tick;
    const KWF_CONTROLLER_STATE &idle = controller->state[1];
    EXPECT_FALSE(idle.down || idle.held || idle.pressed || idle.released) << "tick " << tick;
    tick++;
  }
}

TEST_F(ControllerTest, ClearingStatesKeepsAxisPosition) {
  ControllerPtr controller = make_controller(1);
  // Sets pos to 0.5 and all five flags true, so a clear that misses any flag fails.
  controller->state[0] = {0.5f, true, true, true, true, true};
  kwf_clear_controller_state(controller.get());
  const KWF_CONTROLLER_STATE &state = controller->state[0];
  EXPECT_FLOAT_EQ(state.pos, 0.5f);
  EXPECT_FALSE(state.was_held || state.down || state.held || state.pressed || state.released);
}

// Each kind of input reads from its table; bindings pointing outside the tables (as a
// damaged settings file can make them) read as up instead of reading past the end.
TEST_F(ControllerTest, EveryInputTypeReadsItsTableAndOutOfRangeReadsUp) {
  // Mouse bindings count from 1, so table entry 0 is button 1 and the last entry is button
  // KWF_MAX_MOUSE_BUTTONS.
  kwf_key[ALLEGRO_KEY_F4] = true;
  kwf_joystick_state[3].button[7] = 1;
  kwf_mouse_button[0] = true;  // mouse button 1
  kwf_mouse_button[KWF_MAX_MOUSE_BUTTONS - 1] = true;
  struct ROW {
    const char *what;
    KWF_CONTROLLER_BINDING binding;
    bool down;
  };
  // Binding fields in order: type, sub_type, button, joystick, stick, axis, min, mid, max, flags.
  // Types used: 0 key, 1 joystick button, 2 axis, 3 mouse. Mouse button 0 reads up because
  // numbering starts at 1.
  const ROW rows[] = {
      {"key held", {0, 0, ALLEGRO_KEY_F4, 0, 0, 0, 0, 0, 0, 0}, true},
      {"key up", {0, 0, ALLEGRO_KEY_F5, 0, 0, 0, 0, 0, 0, 0}, false},
      {"key code past the table", {0, 0, KWF_MAX_KEYS, 0, 0, 0, 0, 0, 0, 0}, false},
      {"negative key code", {0, 0, -1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"joystick button held", {1, 0, 7, 3, 0, 0, 0, 0, 0, 0}, true},
      {"joystick button up", {1, 0, 6, 3, 0, 0, 0, 0, 0, 0}, false},
      {"joystick slot past the table", {1, 0, 7, 16, 0, 0, 0, 0, 0, 0}, false},
      {"joystick button past the table", {1, 0, 32, 3, 0, 0, 0, 0, 0, 0}, false},
      {"axis stick past the table", {2, 0, 0, 3, 16, 0, 0, 0, 0, 2}, false},
      {"axis past the table", {2, 0, 0, 3, 0, 3, 0, 0, 0, 2}, false},
      {"mouse button 1", {3, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
      {"last mouse button", {3, 0, KWF_MAX_MOUSE_BUTTONS, 0, 0, 0, 0, 0, 0, 0}, true},
      {"mouse button 2 up", {3, 0, 2, 0, 0, 0, 0, 0, 0, 0}, false},
      {"mouse button 0", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"mouse button past the table",
       {3, 0, KWF_MAX_MOUSE_BUTTONS + 1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const ROW &row : rows) {
    ControllerPtr controller = make_controller(1);
    controller->binding[0] = row.binding;
    // Seeded to the opposite value, so a read that skipped the binding cannot pass by leaving
    // state as it was.
    controller->state[0].down = !row.down;
    kwf_read_controller(controller.get());
    EXPECT_EQ(controller->state[0].down, row.down) << row.what;
  }
}

TEST_F(ControllerTest, UnknownTypeKeepsItsFedState) {
  ControllerPtr controller = make_controller(1);
  // Type 7 matches no input kind, so read leaves down exactly as it was set.
  controller->binding[0].type = 7;
  controller->state[0].down = true;
  kwf_read_controller(controller.get());
  EXPECT_TRUE(controller->state[0].down);
}

// Thresholds apply to the raw reading; inversion and calibration change only pos.
TEST_F(ControllerTest, AxisThresholdsAndCalibration) {
  constexpr int NEG = KWF_CONTROLLER_BINDING_FLAG_NEGATIVE;
  constexpr int POS = KWF_CONTROLLER_BINDING_FLAG_POSITIVE;
  constexpr int INV = KWF_CONTROLLER_BINDING_FLAG_INVERT;
  constexpr int RAW = KWF_CONTROLLER_BINDING_FLAG_NO_CALIBRATION;
  struct ROW {
    int flags;
    float min, mid, max;
    float raw;
    bool down;
    float pos;
  };
  // Calibration trace with min -0.8, mid 0.1, max 0.9. Above mid, raw 0.5 gives
  // (0.5-0.1)/(0.9-0.1) = 0.5. Below mid, raw -0.35 gives (-0.35-0.1)/(0.1+0.8) = -0.5. In both
  // cases down follows the raw reading, not pos. Inverted row: -0.25 negated is 0.25, and 0.25/0.5
  // gives 0.5.
  const ROW rows[] = {
      // Thresholds: beyond 0.3 on the bound side only, exactly 0.3 is not down.
      {NEG | RAW, 0, 0, 0, -0.31f, true, -0.31f},
      {NEG | RAW, 0, 0, 0, -0.3f, false, -0.3f},
      {NEG | RAW, 0, 0, 0, 0.9f, false, 0.9f},
      {POS | RAW, 0, 0, 0, 0.31f, true, 0.31f},
      {POS | RAW, 0, 0, 0, 0.3f, false, 0.3f},
      {POS | RAW, 0, 0, 0, -0.9f, false, -0.9f},
      {NEG | POS | RAW, 0, 0, 0, -0.5f, true, -0.5f},
      {NEG | POS | RAW, 0, 0, 0, 0.5f, true, 0.5f},
      {RAW, 0, 0, 0, 1.0f, false, 1.0f},
      // Inversion flips pos but not the side that counts as down.
      {NEG | INV | RAW, 0, 0, 0, -0.5f, true, 0.5f},
      {POS | INV | RAW, 0, 0, 0, -0.5f, false, 0.5f},
      // Calibration: mid gives 0, min gives -1, max gives +1, halfway gives +-0.5.
      {POS, -0.8f, 0.1f, 0.9f, 0.1f, false, 0.0f},
      {POS, -0.8f, 0.1f, 0.9f, -0.8f, false, -1.0f},
      {POS, -0.8f, 0.1f, 0.9f, 0.9f, true, 1.0f},
      {POS, -0.8f, 0.1f, 0.9f, 0.5f, true, 0.5f},
      {POS, -0.8f, 0.1f, 0.9f, -0.35f, false, -0.5f},
      // Inverted and calibrated: the negated reading is scaled.
      {NEG | INV, -1.0f, 0.0f, 0.5f, -0.25f, false, 0.5f},
      // Never calibrated (zero spans): the position stays unscaled and finite.
      {POS, 0, 0, 0, 0.7f, true, 0.7f},
      {NEG, 0, 0, 0, -0.7f, true, -0.7f},
  };
  int row_number = 0;
  for (const ROW &row : rows) {
    ControllerPtr controller = make_controller(1);
    // An axis binding on slot 2, stick 1, axis 2, carrying the row's calibration and flags.
    controller->binding[0] = {2, 0, 0, 2, 1, 2, row.min, row.mid, row.max, row.flags};
    kwf_joystick_state[2].stick[1].axis[2] = row.raw;
    kwf_read_controller(controller.get());
    EXPECT_EQ(controller->state[0].down, row.down) << "row " << row_number;
    // Tolerance absorbs rounding in the float division that calibration performs.
    EXPECT_NEAR(controller->state[0].pos, row.pos, 1e-5) << "row " << row_number;
    row_number++;
  }
}

TEST_F(ControllerTest, WrittenSettingsReadBackIdentically) {
  ControllerPtr written = make_controller(4);
  written->binding[0] = {0, 0, ALLEGRO_KEY_F1, 0, 0, 0, 0, 0, 0, 0};
  written->binding[1] = {1, 5, 9, 1, 2, 0, 0, 0, 0, 0};
  // Every value is exact in binary (-0.75, 0.125, 0.5), so printing and parsing returns the same
  // bits and the byte comparison below can succeed. Flags 1|8 store as "9".
  written->binding[2] = {2, 0, 0, 1, 1, 2, -0.75f, 0.125f, 0.5f, 1 | 8};
  written->binding[3] = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  ConfigPtr config = make_config();
  // device_name is null here, and the writer stores it as an empty value.
  kwf_write_controller_config(config.get(), "Pad", written.get());

  // Values are plain decimal text; calibration only for the axis binding.
  EXPECT_STREQ(al_get_config_value(config.get(), "Pad", "Device Name"), "");
  EXPECT_STREQ(al_get_config_value(config.get(), "Pad", "Binding 0 Button"), "47");
  EXPECT_STREQ(al_get_config_value(config.get(), "Pad", "Binding 1 SubType"), "5");
  // Floats use six decimal places.
  EXPECT_STREQ(al_get_config_value(config.get(), "Pad", "Binding 2 Min"), "-0.750000");
  EXPECT_STREQ(al_get_config_value(config.get(), "Pad", "Binding 2 Flags"), "9");
  // Calibration keys exist only for axis bindings. Nothing is written past binding_count.
  EXPECT_EQ(al_get_config_value(config.get(), "Pad", "Binding 0 Min"), nullptr);
  EXPECT_EQ(al_get_config_value(config.get(), "Pad", "Binding 4 Type"), nullptr);

  ControllerPtr read = make_controller(4);
  ASSERT_TRUE(kwf_read_controller_config(config.get(), "Pad", read.get()));
  EXPECT_EQ(std::memcmp(read->binding, written->binding, 4 * sizeof(KWF_CONTROLLER_BINDING)), 0);
  // A null device name comes back as an empty string, not null.
  EXPECT_STREQ(read->device_name, "");
}

// The read stops at the first missing key; what came before it stays read.
TEST_F(ControllerTest, MissingKeyMidwayStopsTheReadAfterWhatCameBefore) {
  ControllerPtr source = make_controller(5);
  // Buttons 10 to 14 mark each binding, so the test can see exactly which ones the read filled.
  for (int i = 0; i < 5; i++) source->binding[i] = {1, 0, i + 10, 0, 0, 0, 0, 0, 0, 0};
  source->binding[3] = {2, 0, 0, 0, 1, 1, -1.0f, 0.0f, 1.0f, 2};
  ConfigPtr config = make_config();
  kwf_write_controller_config(config.get(), "Guitar", source.get());
  // Removing Min leaves binding 3 part-written, with the keys read before Min still present.
  al_remove_config_key(config.get(), "Guitar", "Binding 3 Min");

  ControllerPtr read = make_controller(5);
  // 99 marks bindings the read never reached.
  for (int i = 0; i < 5; i++) read->binding[i].button = 99;
  EXPECT_FALSE(kwf_read_controller_config(config.get(), "Guitar", read.get()));
  for (int i = 0; i < 3; i++) EXPECT_EQ(read->binding[i].button, i + 10) << "binding " << i;
  // Binding 3's type and flags were read before the missing Min, and Min keeps the new
  // controller's 0.
  EXPECT_EQ(read->binding[3].type, 2);
  EXPECT_EQ(read->binding[3].flags, 2);
  EXPECT_FLOAT_EQ(read->binding[3].min, 0.0f);
  EXPECT_EQ(read->binding[4].button, 99);
  // Binding 4 keeps creation defaults apart from the marker, showing the read stopped entirely.
  EXPECT_EQ(read->binding[4].type, 0);

  ControllerPtr nothing = make_controller(1);
  EXPECT_FALSE(kwf_read_controller_config(config.get(), "No Such Section", nothing.get()));
  EXPECT_FALSE(kwf_read_controller_config(nullptr, "Guitar", nothing.get()));
}

// Hand-edited values: parsed like ordinary decimal numbers, never undefined.
TEST_F(ControllerTest, NonNumericSettingsParseAsDecimalPrefixes) {
  // Decimal-prefix parsing: "two" and "" give 0, "12abc" gives 12, and leading spaces are skipped.
  // Overflow clamps to INT32_MAX and INT32_MIN, and "0x10" stops at the x, giving 0. For floats,
  // "left" and "nan" give 0 and "0.5junk" gives 0.5.
  ConfigPtr config = config_from_lines(
      "Pad", {{"Device Name", ""},
              {"Binding 0 Type", "two"},
              {"Binding 0 SubType", "12abc"},
              {"Binding 0 Joystick", "  -3"},
              {"Binding 0 Button", "99999999999999"},
              {"Binding 0 Stick", "-99999999999999"},
              {"Binding 0 Axis", ""},
              {"Binding 0 Flags", "0x10"},
              {"Binding 1 Type", "2"},
              {"Binding 1 SubType", "0"},
              {"Binding 1 Joystick", "0"},
              {"Binding 1 Button", "0"},
              {"Binding 1 Stick", "0"},
              {"Binding 1 Axis", "0"},
              {"Binding 1 Flags", "2"},
              {"Binding 1 Min", "left"},
              {"Binding 1 Mid", "nan"},
              {"Binding 1 Max", "0.5junk"}});
  ASSERT_NE(config, nullptr);
  ControllerPtr controller = make_controller(2);
  // Succeeds because every key is present, however odd its value.
  ASSERT_TRUE(kwf_read_controller_config(config.get(), "Pad", controller.get()));
  const KWF_CONTROLLER_BINDING &b = controller->binding[0];
  EXPECT_EQ(b.type, 0);
  EXPECT_EQ(b.sub_type, 12);
  EXPECT_EQ(b.joystick, -3);
  EXPECT_EQ(b.button, INT32_MAX);
  EXPECT_EQ(b.stick, INT32_MIN);
  EXPECT_EQ(b.axis, 0);
  EXPECT_EQ(b.flags, 0);
  EXPECT_FLOAT_EQ(controller->binding[1].min, 0.0f);
  EXPECT_FLOAT_EQ(controller->binding[1].mid, 0.0f);  // not a number: treated as absent
  EXPECT_FLOAT_EQ(controller->binding[1].max, 0.5f);

  // Such bindings read and name safely.
  kwf_read_controller(controller.get());
  // Binding 0 is a key binding whose button clamped to INT32_MAX, outside the key table, so it
  // reads up and is named "Unknown".
  EXPECT_FALSE(controller->state[0].down);
  EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), 0), "Unknown");
}

// Two identical joysticks: two controllers configured for that model take one each,
// lower slot first; a third finds none free and keeps its stored slots.
TEST_F(ControllerTest, IdenticalJoysticksAreClaimedOneEachInSlotOrder) {
  // Slot 2 is empty, so the two matching joysticks sit in slots 1 and 3.
  fake.names = {"Other Pad", "Fret Guitar", "", "Fret Guitar"};
  ControllerPtr stored = make_controller(2);
  // Both bindings store slot 9, including the key binding, so the test can see that every
  // binding's joystick field follows the match.
  stored->binding[0] = {1, 0, 3, 9, 0, 0, 0, 0, 0, 0};
  stored->binding[1] = {0, 0, ALLEGRO_KEY_A, 9, 0, 0, 0, 0, 0, 0};
  stored->device_name = "Fret Guitar";
  ConfigPtr config = make_config();
  kwf_write_controller_config(config.get(), "Player", stored.get());

  // The third read finds both matches claimed and keeps the stored 9. Each loop controller is
  // destroyed at the end of its iteration, yet the next read still skips its slot, so claims
  // outlive the controller.
  const int expected_slot[] = {1, 3, 9};
  for (int expected : expected_slot) {
    ControllerPtr controller = make_controller(2);
    ASSERT_TRUE(kwf_read_controller_config(config.get(), "Player", controller.get()));
    EXPECT_STREQ(controller->device_name, "Fret Guitar");
    // Every binding moves with the device, whatever its type.
    EXPECT_EQ(controller->binding[0].joystick, expected);
    EXPECT_EQ(controller->binding[1].joystick, expected);
  }

  // A new set of devices starts the claims over.
  kwf_set_controller_joystick_driver(&fake_driver);
  // After the driver is reinstalled, the lower matching slot is free again.
  ControllerPtr again = make_controller(2);
  ASSERT_TRUE(kwf_read_controller_config(config.get(), "Player", again.get()));
  EXPECT_EQ(again->binding[0].joystick, 1);
}

// A section naming a joystick that is not connected still loads; its bindings keep
// their stored slot, read as up and are shown as "N/A".
TEST_F(ControllerTest, DisconnectedJoystickLoadsAsNotAvailable) {
  // The only joystick has another name, and stored slot 4 is past the single slot.
  fake.names = {"Keyboard Adapter"};
  ControllerPtr stored = make_controller(2);
  stored->binding[0] = {1, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  stored->binding[1] = {2, 0, 0, 4, 0, 1, -1, 0, 1, 2};
  stored->device_name = "Unplugged Guitar";
  ConfigPtr config = make_config();
  kwf_write_controller_config(config.get(), "Guitar", stored.get());

  ControllerPtr controller = make_controller(2);
  ASSERT_TRUE(kwf_read_controller_config(config.get(), "Guitar", controller.get()));
  // No match, so the stored slot stays; the fake reports slot 4 as having no joystick.
  EXPECT_EQ(controller->binding[0].joystick, 4);
  kwf_read_controller(controller.get());
  kwf_update_controller(controller.get());
  EXPECT_FALSE(controller->state[0].held);
  EXPECT_FALSE(controller->state[1].held);
  for (int i = 0; i < 2; i++) {
    // Both the joystick button binding and the axis binding are shown as "N/A".
    EXPECT_STREQ(kwf_get_controller_name(controller.get(), i), "N/A");
    EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), i), "N/A");
  }
}

// Writing back a controller whose device name points into the same settings value.
TEST_F(ControllerTest, RewritingTheSectionItsDeviceNameCameFromKeepsTheName) {
  fake.names = {"Fret Guitar"};
  ControllerPtr stored = make_controller(1);
  stored->binding[0] = {1, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  stored->device_name = "Fret Guitar";
  ConfigPtr config = make_config();
  kwf_write_controller_config(config.get(), "Guitar", stored.get());
  ControllerPtr controller = make_controller(1);
  ASSERT_TRUE(kwf_read_controller_config(config.get(), "Guitar", controller.get()));
  // Repeated rounds mean a write that replaced the string it was copying from would show up as a
  // changed name, either in the controller or in the stored value.
  for (int round = 0; round < 3; round++)
    kwf_write_controller_config(config.get(), "Guitar", controller.get());
  EXPECT_STREQ(controller->device_name, "Fret Guitar");
  EXPECT_STREQ(al_get_config_value(config.get(), "Guitar", "Device Name"), "Fret Guitar");
}

TEST_F(ControllerTest, NamesByBindingType) {
  // Slot 0 holds the named joystick and slot 1 is an empty slot.
  fake.names = {"Fret Guitar", ""};
  fake.button_name = "B3";
  fake.stick_name = "Whammy";
  fake.axis_name = "Y";
  struct ROW {
    KWF_CONTROLLER_BINDING binding;
    const char *controller_name;
    const char *binding_name;
  };
  const ROW rows[] = {
      {{1, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "Fret Guitar (0)", "B3"},
      {{1, 0, 20, 0, 0, 0, 0, 0, 0, 0}, "Fret Guitar (0)", "???"},
      {{1, 0, 3, 1, 0, 0, 0, 0, 0, 0}, "N/A", "N/A"},
      {{1, 0, 3, 16, 0, 0, 0, 0, 0, 0}, "N/A", "N/A"},
      {{2, 0, 0, 0, 1, 1, 0, 0, 0, 1}, "Fret Guitar (0)", "Whammy Y-"},
      {{2, 0, 0, 0, 1, 1, 0, 0, 0, 2}, "Fret Guitar (0)", "Whammy Y+"},
      {{2, 0, 0, 0, 1, 1, 0, 0, 0, 2 | 8}, "Fret Guitar (0)", "Whammy Y+(I)"},
      {{2, 0, 0, 0, 1, 1, 0, 0, 0, 1 | 8 | 16}, "Fret Guitar (0)", "Whammy Y-(I)"},
      {{2, 0, 0, 0, 5, 1, 0, 0, 0, 1}, "Fret Guitar (0)", "??? ??" "?-"},
      {{2, 0, 0, 0, 1, 4, 0, 0, 0, 2}, "Fret Guitar (0)", "Whammy ??" "?+"},
      {{2, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "N/A", "N/A"},
      {{3, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "Mouse", "Button 2"},
      {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "Unknown"},
      {{0, 0, KWF_MAX_KEYS + 40, 0, 0, 0, 0, 0, 0, 0}, "Keyboard", "Unknown"},
  };
  for (const ROW &row : rows) {
    ControllerPtr controller = make_controller(1);
    controller->binding[0] = row.binding;
    EXPECT_STREQ(kwf_get_controller_name(controller.get(), 0), row.controller_name)
        << row.binding_name;
    EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), 0), row.binding_name)
        << row.controller_name;
  }
  ControllerPtr controller = make_controller(1);
  // Index 1 is past a one-binding controller: the controller name is empty, and a negative index
  // gives "Unknown" for the binding name.
  EXPECT_STREQ(kwf_get_controller_name(controller.get(), 1), "");
  EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), -1), "Unknown");
}

TEST_F(ControllerTest, BlankNamesBecomeUnknownAndLongNamesAreCutAtACharacter) {
  // A 300-byte device name of two-byte characters, cut at a character boundary.
  std::string long_name;
  // 150 repeats of one two-byte character make 300 bytes, longer than the name buffer.
  for (int i = 0; i < 150; i++) long_name += "\xC3\xA9";
  fake.names = {long_name};
  ControllerPtr controller = make_controller(1);
  controller->binding[0] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string name = kwf_get_controller_name(controller.get(), 0);
  EXPECT_LT(name.size(), static_cast<size_t>(KWF_CONTROLLER_MAX_NAME));
  // An even length means the cut fell between whole characters. The first four bytes confirm the
  // start is intact.
  EXPECT_EQ(name.size() % 2, 0u) << "a character was split";
  EXPECT_EQ(name.substr(0, 4), "\xC3\xA9\xC3\xA9");

  // Empty and whitespace-only button names from the driver are both shown as "Unknown".
  for (const char *blank : {"", " ", " \t  "}) {
    fake.button_name = blank;
    EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), 0), "Unknown")
        << "\"" << blank << "\"";
  }
}

}  // namespace
