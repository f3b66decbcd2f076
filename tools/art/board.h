// Asset generator: the board's geometry and its textures (fret board, button row
// overlay, beat line, note heads, fret buttons, strum bar). The geometry mirrors how
// the game places them: the default view's depth projection (vanishing point
// (480, 270), focal length 960), frets at x 320..640, notes and buttons rotated about
// the pivot (h, 1.25h - 2) placed at (fret x, 1.25h - 2 + 420 + lift).
// Depends on the canvas and palette.
#pragma once
#include "tools/art/canvas.h"
#include "tools/art/palette.h"

constexpr float VIEW_VANISH_X = 480, VIEW_VANISH_Y = 270, VIEW_FOCAL = 960;
constexpr float FRET_X[FRET_COUNT] = {320, 400, 480, 560, 640};
constexpr float FRET_LIFT[FRET_COUNT] = {-1, -3, -4, -3, -1};
constexpr float FRET_TILT[FRET_COUNT] = {-0.06f, -0.03f, 0, 0.03f, 0.06f};
constexpr float LANE_WIDTH = 80;
constexpr float DEPTH_NEAR = -640, DEPTH_FAR = 2176;

// Note heads and fret buttons: square pictures; h is half their width.
constexpr int NOTE_SIZE = 64;
constexpr int NOTE_HALF = NOTE_SIZE / 2;
constexpr float NOTE_PIVOT_Y = 1.25f * NOTE_HALF - 2;  // inside the picture
constexpr float NOTE_ROW_Y = NOTE_PIVOT_Y + 420;       // screen y of a pivot at depth 0, before the lift

// The board picture and the button-row overlay are drawn flat with this top-left.
constexpr float BOARD_X = 200, BOARD_Y = 320;
constexpr int BOARD_W = 560, BOARD_H = 220;
// The beat line picture is drawn at (280, 428) at the beat's depth. Its visible line is
// painted at the row that lands on the note pivots, so beats and notes arrive together.
constexpr float BEAT_LINE_X = 280, BEAT_LINE_Y = 428;
constexpr int BEAT_LINE_W = 400, BEAT_LINE_H = 48;
constexpr float BEAT_LINE_ROW = NOTE_ROW_Y - BEAT_LINE_Y;

// Everything on the board lies on the plane through the note pivots; a point of that
// plane at screen row y is at this scale (960 / (960 + depth)).
inline float plane_scale_at(float screen_y) { return (screen_y - VIEW_VANISH_Y) / (NOTE_ROW_Y - VIEW_VANISH_Y); }
// The depth projection of the game's default view, per axis.
inline float project_axis(float v, float vanish, float z) { return vanish + (v - vanish) * VIEW_FOCAL / (VIEW_FOCAL + z); }
// Screen row of the plane at depth z, and the depth of a screen row.
inline float plane_row_at_depth(float z) { return project_axis(NOTE_ROW_Y, VIEW_VANISH_Y, z); }
inline float plane_depth_at_row(float screen_y) { return VIEW_FOCAL / plane_scale_at(screen_y) - VIEW_FOCAL; }

CANVAS paint_fret_board();
CANVAS paint_fret_buttons();
CANVAS paint_beat_line();
// A note head for fret f: strummed (a dark-capped gem) or hammer-on (a glowing star gem).
CANVAS paint_note(int fret, bool hammer_on);
// A fret button for fret f; f = -1 gives the neutral white button.
CANVAS paint_fret_button(int fret);
CANVAS paint_strum_bar();
