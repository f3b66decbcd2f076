// Asset generator: the small emblems and the logo (platinum record of the results
// screen, window icon, title logo). Depends on the canvas and palette.
#pragma once
#include "tools/art/canvas.h"

// The platinum record shown once per rating step on the results screen (32 x 32).
CANVAS paint_platinum_record();
// The window icon (64 x 64): a pick with the five fret colours.
CANVAS paint_icon();
// The title logo: the game's name over a pick and strings, on transparency.
// `font` is a large memory font; null gives a logo without lettering.
CANVAS paint_logo(const ALLEGRO_FONT *font);
