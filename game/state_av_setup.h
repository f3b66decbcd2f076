// The A/V delay set-up: the first song of the library plays on the board while the
// player raises or lowers the delay (Up/Down keys, or taps and clicks in the upper or
// lower half of the screen) until notes and music line up; Escape keeps it as
// "av_delay" in the settings. Runs on the game record, started by the options menu.
// Depends on the game screen (game/state_game), the board and the framework's input.
#pragma once

struct SVL_INSTANCE;

// One tick: taps, the player's judgement, the delay keys, Escape (which ends the game
// record, stores the delay and sets `done`), and the clock with the music's start at 0.
void svl_state_av_setup_logic(SVL_INSTANCE *instance);

// One frame: the studio, the board, the screen's caption and the delay.
void svl_state_av_setup_render(SVL_INSTANCE *instance);
