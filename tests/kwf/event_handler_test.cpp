// The built-in event handler fed with made-up Allegro events: keys, typed characters,
// mouse, touch, joystick, timer ticks, halt and resume, menu clicks.
#include <cstring>
#include <string>

#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "kwf/menu.h"
#include "kwf/resource.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

// Zeroes the whole event, so any field the handler reads but a test does not set is zero rather
// than stack garbage. Every send_* helper starts from this.
ALLEGRO_EVENT make_event(ALLEGRO_EVENT_TYPE type) {
  ALLEGRO_EVENT event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

// Hands the event straight to kwf_event_handler without going through the queue. Its effects are
// therefore visible to the very next expectation.
void send(ALLEGRO_EVENT event) { kwf_event_handler(&event); }

// For KEY_DOWN, KEY_UP and KEY_CHAR alike. unichar defaults to 0 and repeat to false, so plain
// presses need only the code.
void send_key(ALLEGRO_EVENT_TYPE type, int keycode, int unichar = 0, bool repeat = false) {
  ALLEGRO_EVENT event = make_event(type);
  event.keyboard.keycode = keycode;
  event.keyboard.unichar = unichar;
  event.keyboard.repeat = repeat;
  send(event);
}

// z is the wheel position and button is Allegro's 1-based button number. Axis events leave button
// at 0.
void send_mouse(ALLEGRO_EVENT_TYPE type, int x, int y, int z = 0, unsigned int button = 0) {
  ALLEGRO_EVENT event = make_event(type);
  event.mouse.x = x;
  event.mouse.y = y;
  event.mouse.z = z;
  event.mouse.button = button;
  send(event);
}

void send_touch(ALLEGRO_EVENT_TYPE type, int id, float x, float y, bool primary = false) {
  ALLEGRO_EVENT event = make_event(type);
  event.touch.id = id;
  event.touch.x = x;
  event.touch.y = y;
  event.touch.primary = primary;
  send(event);
}

// Each test starts from empty input tables and leaves them empty.
struct EventHandlerTest : ::testing::Test {
  // Every test runs against a session started with an empty string and KWF_HEADLESS. SetUp stops a
  // test at once if it did not start, so no expectation reads half-initialised globals.
  KWF_SESSION session{"", KWF_HEADLESS};
  void SetUp() override { ASSERT_TRUE(session.started); }
};

TEST_F(EventHandlerTest, KeysAndTypedCharacters) {
  send_key(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_ESCAPE);
  EXPECT_TRUE(kwf_key[ALLEGRO_KEY_ESCAPE]);
  // Stands in for the game logic clearing a press. This is what makes the next, non-repeat
  // character event a real check that it does not press the key again.
  kwf_key[ALLEGRO_KEY_ESCAPE] = false;  // logic consumed the press

  send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ESCAPE, 27, false);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]) << "the first character does not press again";
  send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ESCAPE, 27, true);
  EXPECT_TRUE(kwf_key[ALLEGRO_KEY_ESCAPE]) << "auto-repeat presses again after consumption";
  send_key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_ESCAPE);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]);

  // Both KEY_CHAR events carried unichar 27 and both were buffered, whatever their repeat flag.
  // kwf_clear_keys empties the buffer so the next block counts from zero.
  EXPECT_EQ(kwf_key_buffer_keys, 2) << "both characters were typed";
  kwf_clear_keys();

  // Two characters within one tick read newest first; -1 is no character at all.
  send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_H, 'h');
  // A unichar of -1 adds nothing to the buffer. The reads therefore give 'I', then 'h', then 0
  // once the buffer is empty.
  send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_LSHIFT, -1);
  send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_I, 'I');
  EXPECT_EQ(kwf_read_key(0), 'I');
  EXPECT_EQ(kwf_read_key(0), 'h');
  EXPECT_EQ(kwf_read_key(0), 0);

  // Codes outside the table are ignored rather than written past it.
  bool before[KWF_MAX_KEYS];
  // Snapshots the whole key table. KWF_MAX_KEYS is one past the last index and -3 is negative;
  // memcmp then shows that neither code changed any entry.
  std::memcpy(before, kwf_key, sizeof before);
  send_key(ALLEGRO_EVENT_KEY_DOWN, KWF_MAX_KEYS);
  send_key(ALLEGRO_EVENT_KEY_DOWN, -3);
  EXPECT_EQ(std::memcmp(before, kwf_key, sizeof before), 0);
}

// Pushes one character more than the buffer holds. The count stays at the cap, and the newest
// readable character is the last one accepted, so the extra one was dropped rather than
// overwriting. With a capacity of 256, (256 - 1) % 26 = 21, which is 'v'.
TEST_F(EventHandlerTest, CharacterBufferDropsThe257th) {
  for (int i = 0; i < KWF_MAX_KEY_BUFFER + 1; i++) send_key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_A, 'a' + i % 26);
  EXPECT_EQ(kwf_key_buffer_keys, KWF_MAX_KEY_BUFFER);
  EXPECT_EQ(kwf_read_key(0), 'a' + (KWF_MAX_KEY_BUFFER - 1) % 26);
}

TEST_F(EventHandlerTest, MousePointerFollowsTouchSlotZeroOnlyWhileHeld) {
  KWF_TOUCH &pointer = kwf_touch[0];
  // An axis event updates the real position, the wheel and the moved flag. Slot 0 stays at 0
  // because no button is held.
  send_mouse(ALLEGRO_EVENT_MOUSE_AXES, 100, 50, 3);
  EXPECT_EQ(kwf_real_mouse_x, 100);
  EXPECT_EQ(kwf_real_mouse_y, 50);
  EXPECT_EQ(kwf_mouse_z, 3);
  EXPECT_TRUE(kwf_mouse_moved);
  EXPECT_EQ(pointer.real_x, 0) << "no button held: slot 0 does not follow";

  // Button 1 maps to kwf_mouse_button[0]. The press also activates slot 0 as the primary pointer
  // at the press position and takes the wheel value 4 from the button event.
  send_mouse(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 120, 60, 4, 1);
  EXPECT_TRUE(pointer.active);
  EXPECT_TRUE(pointer.primary);
  EXPECT_EQ(pointer.real_x, 120);
  EXPECT_EQ(pointer.real_y, 60);
  EXPECT_TRUE(kwf_mouse_button[0]);
  EXPECT_EQ(kwf_mouse_z, 4);

  send_mouse(ALLEGRO_EVENT_MOUSE_AXES, 130, 70, 4);
  EXPECT_EQ(pointer.real_x, 130) << "held: slot 0 follows";

  // The release ends slot 0 and sets released. It also records the release position (140, 80) and
  // the new wheel value.
  send_mouse(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 140, 80, 5, 1);
  EXPECT_FALSE(pointer.active);
  EXPECT_TRUE(pointer.released);
  EXPECT_EQ(pointer.real_x, 140);
  EXPECT_FALSE(kwf_mouse_button[0]);
  EXPECT_EQ(kwf_real_mouse_x, 140);
  EXPECT_EQ(kwf_mouse_z, 5);

  // Motion after the release no longer moves slot 0. The released flag survives until
  // kwf_clear_touch_data clears it.
  send_mouse(ALLEGRO_EVENT_MOUSE_AXES, 150, 90, 5);
  EXPECT_TRUE(pointer.released) << "a release stays until someone clears it";
  EXPECT_EQ(pointer.real_x, 140);
  kwf_clear_touch_data();
  EXPECT_FALSE(pointer.released);

  // A warp moves the pointer but is not a movement, and leaves the wheel alone.
  kwf_mouse_moved = false;
  // kwf_mouse_moved was reset just above, so this shows the warp did not set it. The z of 99 is
  // ignored, and the wheel keeps 5.
  send_mouse(ALLEGRO_EVENT_MOUSE_WARPED, 10, 20, 99);
  EXPECT_EQ(kwf_real_mouse_x, 10);
  EXPECT_EQ(kwf_real_mouse_y, 20);
  EXPECT_EQ(kwf_mouse_z, 5);
  EXPECT_FALSE(kwf_mouse_moved);

  send(make_event(ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY));
  EXPECT_TRUE(kwf_mouse_hidden);
  send(make_event(ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY));
  EXPECT_FALSE(kwf_mouse_hidden);
}

// Buttons 1 to 16 map to entries 0 to 15. Buttons 0, 17 and 1000 change nothing.
TEST_F(EventHandlerTest, MouseButtonsMapToTheirEntriesAndOddNumbersAreIgnored) {
  struct Case {
    unsigned int button;
    int entry;  // -1: no entry changes
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {16, 15}, {0, -1}, {17, -1}, {1000, -1}};
  for (const Case &c : cases) {
    bool before[KWF_MAX_MOUSE_BUTTONS];
    std::memcpy(before, kwf_mouse_button, sizeof before);
    send_mouse(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, 1, 1, 0, c.button);
    // Out-of-range buttons get no release event, because their press changed nothing that needs
    // undoing.
    if (c.entry < 0) {
      EXPECT_EQ(std::memcmp(before, kwf_mouse_button, sizeof before), 0) << "button " << c.button;
      continue;
    }
    EXPECT_TRUE(kwf_mouse_button[c.entry]) << "button " << c.button;
    // Releasing the same button clears its entry, so the next case again starts with every button
    // up.
    send_mouse(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 1, 1, 0, c.button);
    EXPECT_FALSE(kwf_mouse_button[c.entry]) << "button " << c.button;
  }
}

// Touch id n lands in slot n + 1, leaving slot 0 to the mouse. For example, id 4 lands in slot 5.
TEST_F(EventHandlerTest, TouchesUseSlotIdPlusOne) {
  send_touch(ALLEGRO_EVENT_TOUCH_BEGIN, 0, 10, 20, true);
  send_touch(ALLEGRO_EVENT_TOUCH_BEGIN, 4, 30, 40, false);
  EXPECT_TRUE(kwf_touch[1].active);
  EXPECT_TRUE(kwf_touch[1].primary);
  EXPECT_EQ(kwf_touch[1].real_x, 10);
  EXPECT_TRUE(kwf_touch[5].active);
  EXPECT_FALSE(kwf_touch[5].primary);
  EXPECT_FALSE(kwf_touch[0].active) << "slot 0 belongs to the mouse";

  // A move updates the position of an active touch and leaves it active.
  send_touch(ALLEGRO_EVENT_TOUCH_MOVE, 4, 35, 45);
  EXPECT_EQ(kwf_touch[5].real_x, 35);
  EXPECT_EQ(kwf_touch[5].real_y, 45);
  EXPECT_TRUE(kwf_touch[5].active);

  // END and CANCEL end a touch the same way: inactive, released, and holding the final position.
  send_touch(ALLEGRO_EVENT_TOUCH_END, 0, 11, 21);
  send_touch(ALLEGRO_EVENT_TOUCH_CANCEL, 4, 36, 46);
  for (int slot : {1, 5}) {
    EXPECT_FALSE(kwf_touch[slot].active) << slot;
    EXPECT_TRUE(kwf_touch[slot].released) << slot;
  }
  EXPECT_EQ(kwf_touch[1].real_x, 11);
  EXPECT_EQ(kwf_touch[5].real_x, 36);

  // The last slot takes id 62; larger or negative ids have no slot.
  send_touch(ALLEGRO_EVENT_TOUCH_BEGIN, 62, 1, 2);
  EXPECT_TRUE(kwf_touch[KWF_MAX_TOUCHES - 1].active);
  // Snapshot, then ids 63, 64, 100000 and -1. Each would fall outside the table, and memcmp shows
  // every slot is left byte-identical.
  KWF_TOUCH before[KWF_MAX_TOUCHES];
  std::memcpy(before, kwf_touch, sizeof before);
  for (int id : {63, 64, 100000, -1}) send_touch(ALLEGRO_EVENT_TOUCH_BEGIN, id, 5, 5);
  EXPECT_EQ(std::memcmp(before, kwf_touch, sizeof before), 0);
}

// A pointer to a local int stands for a joystick that was never reported, and a null id is tried
// too. Neither event changes the state table, and kwf_get_joystick_number gives -1 for both.
TEST_F(EventHandlerTest, JoystickEventsFromUnknownSticksAreIgnored) {
  ALLEGRO_JOYSTICK_STATE before[KWF_MAX_JOYSTICKS];
  std::memcpy(before, kwf_joystick_state, sizeof before);
  ALLEGRO_EVENT event = make_event(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN);
  int not_a_stick = 0;
  event.joystick.id = reinterpret_cast<ALLEGRO_JOYSTICK *>(&not_a_stick);
  event.joystick.button = 3;
  send(event);
  event.type = ALLEGRO_EVENT_JOYSTICK_AXIS;
  event.joystick.id = nullptr;
  send(event);
  EXPECT_EQ(std::memcmp(before, kwf_joystick_state, sizeof before), 0);
  EXPECT_EQ(kwf_get_joystick_number(nullptr), -1);
  EXPECT_EQ(kwf_get_joystick_number(reinterpret_cast<ALLEGRO_JOYSTICK *>(&not_a_stick)), -1);
}

// Each TIMER event calls kwf_logic_proc once with kwf_user_data and sets kwf_need_redraw. The
// lambda cannot capture, so the counter travels through kwf_user_data. Both hooks are reset so no
// later test calls into this stack variable.
TEST_F(EventHandlerTest, EachTimerEventRunsOneLogicTick) {
  int ticks = 0;
  kwf_user_data = &ticks;
  kwf_logic_proc = [](void *data) { ++*static_cast<int *>(data); };
  for (int i = 0; i < 3; i++) send(make_event(ALLEGRO_EVENT_TIMER));
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(kwf_need_redraw);
  kwf_logic_proc = nullptr;
  kwf_user_data = nullptr;
}

// Events come from a user source registered on kwf_queue. kwf_process_events(false) delivers each
// queued event to the installed handler. kwf_process_events(true) empties the queue without
// delivering any.
TEST_F(EventHandlerTest, ReplacementHandlerTakesEveryQueuedEvent) {
  ALLEGRO_EVENT_SOURCE source;
  al_init_user_event_source(&source);
  al_register_event_source(kwf_queue, &source);
  auto emit = [&](int n) {
    for (int i = 0; i < n; i++) {
      ALLEGRO_EVENT event = make_event(ALLEGRO_GET_EVENT_TYPE('k', 'w', 'f', 't'));
      event.user.data1 = i;
      al_emit_user_event(&source, &event, nullptr);
    }
  };
  // Static because the handler is a non-capturing lambda. It is reset to 0 explicitly each time
  // the test runs.
  static int seen;
  seen = 0;
  kwf_set_event_handler([](ALLEGRO_EVENT *, void *) { seen++; });
  emit(3);
  kwf_process_events(false);
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(al_is_event_queue_empty(kwf_queue));

  emit(2);
  kwf_process_events(true);
  EXPECT_EQ(seen, 3) << "discarded events reach no handler";
  EXPECT_TRUE(al_is_event_queue_empty(kwf_queue));
  // Restores the default handler, then unregisters the source before destroying it, so the queue
  // keeps no reference to a dead source.
  kwf_set_event_handler(nullptr);
  al_unregister_event_source(kwf_queue, &source);
  al_destroy_user_event_source(&source);
}

TEST_F(EventHandlerTest, HaltReleasesGraphicsAndSavesSettingsUntilResume) {
  // A managed bitmap must be gone while halted and back afterwards.
  std::string image_path = session.home.path + "/pixel.png";
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *source = al_create_bitmap(2, 2);
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(al_save_bitmap(image_path.c_str(), source));
  al_destroy_bitmap(source);
  ALLEGRO_BITMAP *managed = nullptr;
  // The address of `managed` is handed over. That is how the halt can set this very variable to
  // null and the resume can refill it, as the expectations below check.
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&managed), KWF_RESOURCE_TYPE_BITMAP,
                              image_path.c_str(), 0, 0, 0),
            nullptr);

  // The value is set only in memory. Finding it in the file on disk after the halt shows the halt
  // saved the settings.
  al_set_config_value(kwf_config, "Strumvale", "av_delay", "21");
  // The timer is started first so that the halt stopping it can be observed.
  al_start_timer(kwf_timer);
  send(make_event(ALLEGRO_EVENT_DISPLAY_HALT_DRAWING));
  EXPECT_EQ(kwf_halted, 1);
  EXPECT_FALSE(al_get_timer_started(kwf_timer));
  EXPECT_EQ(managed, nullptr);
  ALLEGRO_CONFIG *saved = al_load_config_file(kwf_config_filename);
  ASSERT_NE(saved, nullptr) << "settings are saved when the platform halts drawing";
  EXPECT_STREQ(al_get_config_value(saved, "Strumvale", "av_delay"), "21");
  al_destroy_config(saved);

  // Resuming restarts the timer and reloads the bitmap into `managed` at its original 2 x 2 size.
  send(make_event(ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING));
  EXPECT_EQ(kwf_halted, 0);
  EXPECT_TRUE(al_get_timer_started(kwf_timer));
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(al_get_bitmap_width(managed), 2);

  // Display found again: everything is loaded afresh into the same variable.
  send(make_event(ALLEGRO_EVENT_DISPLAY_FOUND));
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(al_get_bitmap_width(managed), 2);
  // Stops the timer and frees the resource so later tests start without them.
  al_stop_timer(kwf_timer);
  EXPECT_TRUE(kwf_destroy_resource(managed));
}

// kwf_add_menu_item returns a positive id, which the click event carries in user.data1. The
// callback receives that id and whatever kwf_user_data holds at click time.
TEST_F(EventHandlerTest, MenuClickRunsTheItemCallbackWithUserData) {
  ALLEGRO_MENU *menu = al_create_menu();
  ASSERT_NE(menu, nullptr);
  static int clicked_id;
  static void *clicked_data;
  clicked_id = 0;
  clicked_data = nullptr;
  int id = kwf_add_menu_item(menu, "Item", 0, nullptr,
                             [](int item, void *data) {
                               clicked_id = item;
                               clicked_data = data;
                               return 1;
                             },
                             nullptr);
  ASSERT_GT(id, 0);
  int marker = 0;
  kwf_user_data = &marker;
  ALLEGRO_EVENT event = make_event(ALLEGRO_EVENT_MENU_CLICK);
  event.user.data1 = id;
  send(event);
  EXPECT_EQ(clicked_id, id);
  EXPECT_EQ(clicked_data, &marker);
  kwf_user_data = nullptr;
  // Menus are reset before the Allegro menu is destroyed.
  kwf_reset_menus();
  al_destroy_menu(menu);
}

}  // namespace
