// The game's guitar: one nine-binding controller (five frets, strum down, strum up,
// strum fast, menu) kept in the settings section "SVL Guitar", with keyboard defaults,
// and the once-per-tick read every screen calls. Depends on kwf/controller.h and the
// framework's input tables (kwf/kwf.h).
#pragma once

#include <allegro5/allegro.h>

#include "game/settings.h"  // SVL_GUITAR_SECTION
#include "kwf/controller.h"

constexpr int SVL_GUITAR_BINDINGS = 9;

// Binding indices of the guitar.
constexpr int SVL_GUITAR_GREEN_FRET = 0;
constexpr int SVL_GUITAR_RED_FRET = 1;
constexpr int SVL_GUITAR_YELLOW_FRET = 2;
constexpr int SVL_GUITAR_BLUE_FRET = 3;
constexpr int SVL_GUITAR_ORANGE_FRET = 4;
constexpr int SVL_GUITAR_STRUM_DOWN = 5;
constexpr int SVL_GUITAR_STRUM_UP = 6;
constexpr int SVL_GUITAR_STRUM_FAST = 7;
constexpr int SVL_GUITAR_MENU = 8;
constexpr int SVL_GUITAR_FRETS = 5;  // lanes of the chart and the board, green to orange

// input_mode values.
constexpr int SVL_INPUT_MODE_DEVICES = 0;  // read the bound devices (the game's mode)
constexpr int SVL_INPUT_MODE_TOUCH = 1;    // frets from touch lanes at the bottom of the screen

struct SVL_CONTROLLER_HOLDER {
  KWF_CONTROLLER *controller;  // the guitar
  int input_mode;              // SVL_INPUT_MODE_*
};

// Creates the guitar and reads its bindings from SVL_GUITAR_SECTION of config (config
// may be null); when the section is missing or incomplete the default keys are put over
// all nine. Null when memory runs out. Free with kwf_destroy_controller.
KWF_CONTROLLER *svl_create_guitar(const ALLEGRO_CONFIG *config);

// Puts the default keys (F1..F5, Left Shift, Backslash, Enter, Backspace) over the nine
// bindings: only type and key code change.
void svl_set_default_guitar_bindings(KWF_CONTROLLER *controller);

// The one call per logic tick: reads the guitar according to input_mode and updates
// its states. In any other mode it only updates them from their `down`. Does nothing
// without a controller.
void svl_read_controller(SVL_CONTROLLER_HOLDER *controller_state);

// The guitar's bindings that are down as of the last read: bit b for binding b (the
// SVL_GUITAR_* numbers), what the judgement's input snapshot is made from. 0 without a
// controller.
unsigned svl_get_guitar_down(const SVL_CONTROLLER_HOLDER *controller_state);
