// Asset generator: a review sheet of the game screen composed from the generated
// pictures the way the game places them (board, beat lines, buttons, sustain tails,
// notes, heads-up text), with a strip of every note and button picture below.
// Depends on the board, studio and canvas modules.
#pragma once
#include "tools/art/canvas.h"

// `font` is the game's 20-unit font as a memory font, or null for a sheet without text.
CANVAS paint_preview(const ALLEGRO_FONT *font);
