// The game-state machine: every logic tick and every frame goes to the screen that the
// instance's state names. Screens change state from their own menu callbacks.
#pragma once

struct SVL_INSTANCE;

constexpr int SVL_STATE_TITLE = 0;
constexpr int SVL_STATE_SONG_SELECT = 1;
constexpr int SVL_STATE_TRACK_SELECT = 2;
constexpr int SVL_STATE_DIFFICULTY_SELECT = 3;
constexpr int SVL_STATE_GAME = 4;
constexpr int SVL_STATE_RESULTS = 5;
constexpr int SVL_STATE_AV_SETUP = 6;

// One tick of the current screen's logic; any other state value does nothing.
void svl_state_logic(SVL_INSTANCE *instance);

// One frame of the current screen; any other state value draws nothing.
void svl_state_render(SVL_INSTANCE *instance);
