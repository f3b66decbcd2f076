// Interactive binding and reading with real input: a framework window on a private X
// server, key presses and clicks sent through the X server with xdotool while the
// controller waits for them.
#include "kwf/controller.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "tests/support/kwf_session.h"
#include "tests/support/private_x_display.h"

// Last: the X headers behind it define macros (None, Bool) that clash with the above.
#include <allegro5/allegro_x.h>

namespace {

using namespace std::chrono_literals;

constexpr int SEND_ATTEMPTS = 40;  // at 250 ms apart: ten seconds before giving up

// Binds while another thread keeps sending the input until the binding returns (input
// sent before the binding's queue exists is lost). If the input never takes, Escape is
// sent so the test ends with a failure instead of waiting forever.
bool bind_with_input(KWF_CONTROLLER *controller, int binding, const std::string &input) {
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    for (int i = 0; i < SEND_ATTEMPTS && !returned; i++) {
      run_xdotool(input);
      std::this_thread::sleep_for(250ms);
    }
    for (int i = 0; i < SEND_ATTEMPTS && !returned; i++) {
      run_xdotool("key Escape");
      std::this_thread::sleep_for(250ms);
    }
  });
  bool bound = kwf_bind_controller(controller, binding);
  returned = true;
  sender.join();
  // Let repeats still in flight reach the framework's queue, not the next binding.
  std::this_thread::sleep_for(300ms);
  kwf_process_events(true);
  return bound;
}

// Handles the framework's events until the condition holds or two seconds pass.
template <typename CONDITION>
bool process_events_until(CONDITION condition) {
  for (int i = 0; i < 100; i++) {
    kwf_process_events(false);
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(ControllerBindTest, RealKeysAndClicksBindReadAndEscapeCancels) {
  // A private server keeps other tests' windows and key presses out of the way; it has
  // to be chosen before Allegro opens its X connection.
  if (!al_is_system_installed()) {
    ASSERT_TRUE(use_private_x_display());
  }
  ASSERT_TRUE(have_test_display());
  KWF_SESSION session("", KWF_WANT_KEYBOARD | KWF_WANT_MOUSE);
  ASSERT_TRUE(session.started);
  ASSERT_NE(kwf_display, nullptr);
  std::string window = std::to_string(al_get_x_window_id(kwf_display));
  ASSERT_TRUE(run_xdotool("windowfocus --sync " + window));
  ASSERT_TRUE(run_xdotool("mousemove --window " + window + " 200 150"));

  KWF_HANDLE<KWF_CONTROLLER, kwf_destroy_controller> controller(kwf_create_controller(3));
  ASSERT_NE(controller, nullptr);
  for (KWF_CONTROLLER_BINDING &binding : controller->binding) binding.sub_type = 7;

  struct STEP {
    int binding;
    const char *input;
    bool bound;
    int type;
    int button;
    const char *controller_name;
    const char *binding_name;
  };
  const STEP steps[] = {
      {0, "key F3", true, KWF_CONTROLLER_BINDING_TYPE_KEY, ALLEGRO_KEY_F3, "Keyboard", "F3"},
      {1, "key shift", true, KWF_CONTROLLER_BINDING_TYPE_KEY, ALLEGRO_KEY_LSHIFT, "Keyboard",
       nullptr},
      {2, "click 1", true, KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON, 1, "Mouse", "Button 1"},
      // Escape cancels and leaves the binding as it was (still F3).
      {0, "key Escape", false, KWF_CONTROLLER_BINDING_TYPE_KEY, ALLEGRO_KEY_F3, "Keyboard",
       "F3"},
  };
  for (const STEP &step : steps) {
    EXPECT_EQ(bind_with_input(controller.get(), step.binding, step.input), step.bound)
        << step.input;
    const KWF_CONTROLLER_BINDING &binding = controller->binding[step.binding];
    EXPECT_EQ(binding.type, step.type) << step.input;
    EXPECT_EQ(binding.button, step.button) << step.input;
    EXPECT_EQ(binding.sub_type, 7) << step.input << ": only the bound fields change";
    EXPECT_STREQ(kwf_get_controller_name(controller.get(), step.binding), step.controller_name);
    // Platforms name some keys their own way (X calls Left Shift "Shift_L").
    const char *binding_name =
        step.binding_name ? step.binding_name : al_keycode_to_name(step.button);
    EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), step.binding), binding_name);
  }
  EXPECT_EQ(controller->device_name, nullptr) << "no joystick was bound";
  EXPECT_FALSE(kwf_bind_controller(controller.get(), 3)) << "binding index out of range";

  // The bound key and mouse button drive the controller through the framework's tables.
  struct HOLD {
    const char *press;
    const char *release;
    int binding;
    bool *table_entry;
  };
  const HOLD holds[] = {
      {"keydown F3", "keyup F3", 0, &kwf_key[ALLEGRO_KEY_F3]},
      {"mousedown 1", "mouseup 1", 2, &kwf_mouse_button[0]},
  };
  for (const HOLD &hold : holds) {
    ASSERT_TRUE(run_xdotool(hold.press));
    ASSERT_TRUE(process_events_until([&] { return *hold.table_entry; })) << hold.press;
    kwf_read_controller(controller.get());
    kwf_update_controller(controller.get());
    EXPECT_TRUE(controller->state[hold.binding].pressed) << hold.press;
    ASSERT_TRUE(run_xdotool(hold.release));
    ASSERT_TRUE(process_events_until([&] { return !*hold.table_entry; })) << hold.release;
    kwf_read_controller(controller.get());
    kwf_update_controller(controller.get());
    EXPECT_TRUE(controller->state[hold.binding].released) << hold.release;
  }

  // Key names come from the input library.
  for (int key : {ALLEGRO_KEY_F1, ALLEGRO_KEY_LSHIFT, ALLEGRO_KEY_ENTER, ALLEGRO_KEY_BACKSLASH}) {
    controller->binding[0] = KWF_CONTROLLER_BINDING{};
    controller->binding[0].button = key;
    EXPECT_STREQ(kwf_get_controller_binding_name(controller.get(), 0), al_keycode_to_name(key));
    EXPECT_STRNE(kwf_get_controller_binding_name(controller.get(), 0), "Unknown");
  }
}

}  // namespace
