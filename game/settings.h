// The game's fixed facts about its surroundings: the virtual screen it draws in, the
// framework flags it starts with, and the sections of "settings.ini" it reads and writes.
// Depends on the framework's flag bits (kwf/kwf.h).
#pragma once

#include "kwf/kwf.h"

// Every screen is laid out in these units; the framework scales them to the window.
constexpr int SVL_VIRTUAL_WIDTH = 960;
constexpr int SVL_VIRTUAL_HEIGHT = 540;

// Keyboard, mouse, joystick, audio, keep-aspect and touch.
constexpr int SVL_GAME_FLAGS = KWF_WANT_KEYBOARD | KWF_WANT_MOUSE | KWF_WANT_JOYSTICK | KWF_WANT_AUDIO |
                               KWF_KEEP_ASPECT | KWF_WANT_TOUCH;
static_assert(SVL_GAME_FLAGS == 335);

// Sections of the settings: the game's own keys ("Library Path", "av_delay", the score
// server), the framework's display keys that the fullscreen toggle rewrites, and the
// guitar's bindings.
constexpr const char *SVL_SETTINGS_SECTION = "Strumvale";
constexpr const char *SVL_FRAMEWORK_SECTION = "KWF";
constexpr const char *SVL_GUITAR_SECTION = "SVL Guitar";

// The A/V delay in ticks, read at start-up and stored by the delay set-up.
constexpr const char *SVL_AV_DELAY_KEY = "av_delay";
