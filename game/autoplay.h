// The autoplay bot: a guitar input mode of its own that plays the chart of player
// slot 0 by feeding the guitar's binding states itself, every group strummed on time.
// Used by the headless judge and by recorded-game tests; no drawing, audio or files.
// Depends on the game record (game/state_game) and the guitar (game/controller).
#pragma once

struct SVL_GAME;

// Writes the `down` state of all nine guitar bindings for the coming tick: exactly the
// frets of the group due now with a strum (strum down and up in turn, so back-to-back
// groups each get a fresh strum), the frets of a held sustain until it ends, nothing
// otherwise. Call once per tick right before svl_player_logic. Does nothing unless the
// player's guitar is in SVL_INPUT_MODE_AUTOPLAY.
void svl_autoplay_logic(SVL_GAME *game);
