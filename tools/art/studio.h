// Asset generator: the studio background behind the board (960 x 540): a dark stage
// with amplifier stacks, a lighting truss and spotlight beams. Depends on the canvas.
#pragma once
#include "tools/art/canvas.h"

CANVAS paint_studio();
