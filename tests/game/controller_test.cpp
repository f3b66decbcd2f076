// The guitar: stored or default bindings at creation, and the per-tick read in each
// input mode.
#include "game/controller.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "kwf/kwf.h"

namespace {

using ControllerPtr = std::unique_ptr<KWF_CONTROLLER, decltype(&kwf_destroy_controller)>;
using ConfigPtr = std::unique_ptr<ALLEGRO_CONFIG, decltype(&al_destroy_config)>;

class GuitarTest : public ::testing::Test {
 protected:
  // Both SetUp and TearDown clear the global key and touch tables, so a key or touch left set by
  // one test cannot reach the next test's read.
  void SetUp() override { clear_inputs(); }
  void TearDown() override { clear_inputs(); }
  static void clear_inputs() {
    std::memset(kwf_key, 0, sizeof kwf_key);
    for (KWF_TOUCH &touch : kwf_touch) touch = KWF_TOUCH{};
  }
};

// The binding table expected from creation when no complete stored section exists, in
// binding-index order; two tests check type and key code against it.
const int default_keys[SVL_GUITAR_BINDINGS] = {47, 48, 49, 50, 51, 215, 70, 67, 63};

TEST_F(GuitarTest, WithoutStoredBindingsTheDefaultKeysAreUsed) {
  ConfigPtr empty(al_create_config(), al_destroy_config);
  // Runs creation twice, once with no config and once with a config that has no guitar section;
  // both must fall back to the same defaults.
  for (const ALLEGRO_CONFIG *config : {static_cast<const ALLEGRO_CONFIG *>(nullptr),
                                       static_cast<const ALLEGRO_CONFIG *>(empty.get())}) {
    ControllerPtr guitar(svl_create_guitar(config), kwf_destroy_controller);
    ASSERT_NE(guitar, nullptr);
    ASSERT_EQ(guitar->binding_count, SVL_GUITAR_BINDINGS);
    for (int i = 0; i < SVL_GUITAR_BINDINGS; i++) {
      EXPECT_EQ(guitar->binding[i].type, KWF_CONTROLLER_BINDING_TYPE_KEY) << i;
      EXPECT_EQ(guitar->binding[i].button, default_keys[i]) << i;
    }
  }
}

TEST_F(GuitarTest, StoredBindingsAreReadFromTheGuitarSection) {
  ControllerPtr stored(kwf_create_controller(SVL_GUITAR_BINDINGS), kwf_destroy_controller);
  // Gives each binding a distinct key code so that a binding landing in the wrong slot would fail
  // the comparison.
  for (int i = 0; i < SVL_GUITAR_BINDINGS; i++) stored->binding[i].button = ALLEGRO_KEY_A + i;
  // One mouse-button binding checks that a type other than key also survives the write and read
  // back.
  stored->binding[SVL_GUITAR_STRUM_DOWN] = {KWF_CONTROLLER_BINDING_TYPE_MOUSE_BUTTON, 0, 1, 0, 0,
                                            0, 0, 0, 0, 0};
  ConfigPtr config(al_create_config(), al_destroy_config);
  kwf_write_controller_config(config.get(), SVL_GUITAR_SECTION, stored.get());
  ControllerPtr guitar(svl_create_guitar(config.get()), kwf_destroy_controller);
  ASSERT_NE(guitar, nullptr);
  // memcmp compares every field of all nine bindings, so each field written to the section must
  // come back unchanged.
  EXPECT_EQ(std::memcmp(guitar->binding, stored->binding,
                        SVL_GUITAR_BINDINGS * sizeof(KWF_CONTROLLER_BINDING)),
            0);
}

// An incomplete section: defaults go over all nine, setting only type and key code.
TEST_F(GuitarTest, IncompleteSectionPutsDefaultsOverAllNine) {
  ControllerPtr stored(kwf_create_controller(SVL_GUITAR_BINDINGS), kwf_destroy_controller);
  for (int i = 0; i < SVL_GUITAR_BINDINGS; i++)
    stored->binding[i] = {KWF_CONTROLLER_BINDING_TYPE_JOYSTICK_AXIS, 0, 0, 2, 0, 1, -1, 0, 1, 2};
  ConfigPtr config(al_create_config(), al_destroy_config);
  kwf_write_controller_config(config.get(), SVL_GUITAR_SECTION, stored.get());
  // Removing one key of binding 3 makes the section incomplete, even though bindings 0 to 2 are
  // still whole.
  al_remove_config_key(config.get(), SVL_GUITAR_SECTION, "Binding 3 Min");
  ControllerPtr guitar(svl_create_guitar(config.get()), kwf_destroy_controller);
  ASSERT_NE(guitar, nullptr);
  for (int i = 0; i < SVL_GUITAR_BINDINGS; i++) {
    EXPECT_EQ(guitar->binding[i].type, KWF_CONTROLLER_BINDING_TYPE_KEY) << i;
    EXPECT_EQ(guitar->binding[i].button, default_keys[i]) << i;
  }
  // Binding 0 keeps the joystick 2 and flags 2 it was stored with, while its type and key code
  // still become the defaults.
  EXPECT_EQ(guitar->binding[0].joystick, 2) << "read before the missing key, kept";
  EXPECT_EQ(guitar->binding[0].flags, 2);
}

TEST_F(GuitarTest, DeviceModeReadsKeysThenUpdates) {
  ControllerPtr guitar(svl_create_guitar(nullptr), kwf_destroy_controller);
  SVL_CONTROLLER_HOLDER holder = {guitar.get(), SVL_INPUT_MODE_DEVICES};
  kwf_key[ALLEGRO_KEY_F2] = true;
  // First tick with the key down: pressed is set, and another fret whose key is up stays unheld.
  svl_read_controller(&holder);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_RED_FRET].pressed);
  EXPECT_FALSE(guitar->state[SVL_GUITAR_GREEN_FRET].held);
  // Second tick with the key still down: pressed clears and held stays true, so pressed marks only
  // the tick on which the key went down.
  svl_read_controller(&holder);
  EXPECT_FALSE(guitar->state[SVL_GUITAR_RED_FRET].pressed);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_RED_FRET].held);
  kwf_key[ALLEGRO_KEY_F2] = false;
  svl_read_controller(&holder);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_RED_FRET].released);
}

// A mode other than devices and touch only updates: the caller feeds down itself (the
// keys table is ignored).
TEST_F(GuitarTest, FeedingModeOnlyUpdates) {
  ControllerPtr guitar(svl_create_guitar(nullptr), kwf_destroy_controller);
  SVL_CONTROLLER_HOLDER holder = {guitar.get(), 2};
  // A key that the default binding maps to the green fret is set, yet the green fret stays unheld,
  // so this mode ignores the key table.
  kwf_key[ALLEGRO_KEY_F1] = true;
  // The caller sets down on the state directly; the read only turns that into pressed and
  // released.
  guitar->state[SVL_GUITAR_STRUM_UP].down = true;
  svl_read_controller(&holder);
  EXPECT_FALSE(guitar->state[SVL_GUITAR_GREEN_FRET].held);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_STRUM_UP].pressed);
  guitar->state[SVL_GUITAR_STRUM_UP].down = false;
  svl_read_controller(&holder);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_STRUM_UP].released);
}

// Touch lanes: 80 units wide from x 288 to 687, only below y 467.
TEST_F(GuitarTest, TouchModeMapsActiveTouchesToFretLanes) {
  struct ROW {
    bool active;
    float x, y;
    int fret;  // -1: no fret
  };
  // The lane index is (x − 288) / 80, so x 530 gives 242 / 80 = 3, and 367.9 against 368 tests the
  // lane edge; the y 467.9 touch, the touches outside the x range and the inactive touch select no
  // fret.
  const ROW rows[] = {
      {true, 288.0f, 500.0f, 0},  {true, 367.9f, 500.0f, 0}, {true, 368.0f, 500.0f, 1},
      {true, 530.0f, 468.0f, 3},  {true, 687.9f, 539.0f, 4}, {true, 688.0f, 500.0f, -1},
      {true, 287.9f, 500.0f, -1}, {true, 400.0f, 467.9f, -1}, {false, 400.0f, 500.0f, -1},
  };
  for (const ROW &row : rows) {
    ControllerPtr guitar(svl_create_guitar(nullptr), kwf_destroy_controller);
    SVL_CONTROLLER_HOLDER holder = {guitar.get(), SVL_INPUT_MODE_TOUCH};
    guitar->state[SVL_GUITAR_MENU].down = true;  // cleared: touch sets only the lanes
    // Any touch slot counts; slot 5 is used here.
    kwf_touch[5] = KWF_TOUCH{row.active, false, 0, 0, row.x, row.y, true};
    svl_read_controller(&holder);
    for (int b = 0; b < SVL_GUITAR_BINDINGS; b++)
      EXPECT_EQ(guitar->state[b].pressed, b == row.fret)
          << "touch at " << row.x << "," << row.y << " binding " << b;
  }
  // Two fingers hold two frets at once.
  ControllerPtr guitar(svl_create_guitar(nullptr), kwf_destroy_controller);
  SVL_CONTROLLER_HOLDER holder = {guitar.get(), SVL_INPUT_MODE_TOUCH};
  kwf_touch[1] = KWF_TOUCH{true, false, 0, 0, 300.0f, 500.0f, true};
  // The two touches differ in their last field, yet both frets hold, so the lane choice does not
  // depend on it; x 300 falls in lane 0 and x 650 falls in lane 4.
  kwf_touch[2] = KWF_TOUCH{true, false, 0, 0, 650.0f, 500.0f, false};
  svl_read_controller(&holder);
  // Held is already true after this single read, while in device mode it became true only on the
  // second.
  EXPECT_TRUE(guitar->state[SVL_GUITAR_GREEN_FRET].held);
  EXPECT_TRUE(guitar->state[SVL_GUITAR_ORANGE_FRET].held);
}

}  // namespace
