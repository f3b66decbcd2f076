// The fret board of player slot 0, drawn in depth once per frame: the board picture,
// the strike line, beat lines and note heads coming out of the distance with a fade at
// the far end, the arched row of fret buttons lit while their fret is down, and the
// sustain tails (white while held, the fret's colour from where a sustain was dropped).
// Depends on the game record (game/state_game), the framework's depth drawing
// (kwf/draw, kwf/view) and its primitive batch (kwf/primitives).
#pragma once

struct SVL_GAME;

// Farthest board depth a sustain tail reaches, and the tails drawn a frame at most (the
// batch holds 1024 vertices, six a tail).
constexpr float SVL_BOARD_TAIL_FAR = 2048.0f;
constexpr int SVL_BOARD_MAX_TAILS = 170;

// Draws the board for the game's current position into the current target through the
// current view. Missing textures are skipped; a game without a chart draws the board
// picture and the buttons only.
void svl_player_render_board(SVL_GAME *game);
