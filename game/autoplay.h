// The autoplay bot: plays a player's note list by choosing the guitar's down bits for
// each tick, every group strummed on time. It stands in for the guitar in a bot's game
// (game/state_game) and in the headless judge; no drawing, audio, devices or files.
// Depends on the player record and its input snapshot (game/state_game_player).
#pragma once

#include "game/state_game_player.h"

// The down bits (bit b for guitar binding b) the bot plays on the tick judged at `now`,
// given the player's state and the snapshot of the tick before (`previous`): exactly the
// frets of the group due now with a strum (strum down and up in turn, so back-to-back
// groups each get a fresh strum), the frets of a held sustain until it ends, nothing
// otherwise. 0 without a note list.
unsigned svl_autoplay_get_down(const SVL_PLAYER *player, const SVL_SONG_TRACK *track,
                               const SVL_PLAYER_INPUT *previous, int now);
