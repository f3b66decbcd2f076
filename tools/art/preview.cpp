// Asset generator: the review sheet. Places every picture with the same rules the
// game's board renderer follows, so misfits between board, notes and lines show here.
// Depends on the board, studio and canvas modules.
#include "tools/art/preview.h"

#include <cstdio>

#include "tools/art/board.h"
#include "tools/art/studio.h"

namespace {

constexpr int SCREEN_W = 960, SCREEN_H = 540, STRIP_H = 96;

struct SHOWN_NOTE {
  int fret;
  float depth;      // head depth
  float tail_depth; // end of the sustain; equal to depth for a plain note
  bool hammer_on;
  bool held;        // being sustained: white tail from the strike line
};

// A small scene: a chord, hammer-ons, sustains, one held sustain, a note fading out far away.
constexpr SHOWN_NOTE NOTES[] = {
    {1, 0, 260, false, true},    {0, 260, 260, false, false},  {2, 260, 260, false, false},
    {3, 560, 980, false, false}, {2, 820, 820, true, false},   {1, 1040, 1040, true, false},
    {0, 1300, 1300, false, false}, {4, 1550, 1900, false, false}, {3, 1800, 1800, true, false},
    {4, 2100, 2100, false, false}};
constexpr bool FRET_HELD[FRET_COUNT] = {false, true, false, false, false};

float fade(float z, float from) { return z <= from ? 1.0f : std::max(0.0f, 1 - (z - from) / 128); }

void draw_tail(CANVAS &sheet, int f, float head, float tail, RGBA colour) {
  head = std::max(head, -639.0f);
  tail = std::clamp(tail, -639.0f, 2048.0f);
  if (tail <= head) return;
  float y = NOTE_ROW_Y + FRET_LIFT[f];
  float left = 312 + 80.0f * f, right = 328 + 80.0f * f;
  float quad[8] = {project_axis(left, VIEW_VANISH_X, head),  project_axis(y, VIEW_VANISH_Y, head),
                   project_axis(right, VIEW_VANISH_X, head), project_axis(y, VIEW_VANISH_Y, head),
                   project_axis(right, VIEW_VANISH_X, tail), project_axis(y, VIEW_VANISH_Y, tail),
                   project_axis(left, VIEW_VANISH_X, tail),  project_axis(y, VIEW_VANISH_Y, tail)};
  fill_shape(sheet, quad[6], quad[5], quad[2], quad[1], [&](float px, float py) { return sd_convex(px, py, quad, 4); },
             [&](float, float) { return colour; });
}

void draw_hud(CANVAS &sheet, const ALLEGRO_FONT *font) {
  if (!font) return;
  struct LINE {
    const char *text;
    float x, y;
    int align;
  } lines[] = {{"Streak: 42", 0, 0, ALLEGRO_ALIGN_LEFT},
               {"Multiplier: 2", 0, 24, ALLEGRO_ALIGN_LEFT},
               {"Life: 87", 0, 48, ALLEGRO_ALIGN_LEFT},
               {"Score: 12345", 480, 0, ALLEGRO_ALIGN_CENTRE}};
  MASK shadow = make_mask(SCREEN_W, SCREEN_H), text = make_mask(SCREEN_W, SCREEN_H);
  for (const LINE &l : lines) {
    text_mask(shadow, font, l.x + 2, l.y + 2, l.align, l.text);
    text_mask(text, font, l.x, l.y, l.align, l.text);
  }
  paint_mask(sheet, shadow, 0, 0, rgb(0, 0, 0, 0.5f));
  paint_mask(sheet, text, 0, 0, white());
  // Progress bar at the bottom, a third of the way through.
  fill_shape(sheet, 0, SCREEN_H - 2, SCREEN_W / 3.0f, SCREEN_H,
             [](float x, float y) { return std::max(x - SCREEN_W / 3.0f, std::fabs(y - (SCREEN_H - 1)) - 1); },
             [](float, float) { return rgb(255, 255, 0); });
}

}  // namespace

CANVAS paint_preview(const ALLEGRO_FONT *font) {
  CANVAS sheet = make_canvas(SCREEN_W, SCREEN_H + STRIP_H);
  composite(sheet, paint_studio(), 0, 0);
  CANVAS board = paint_fret_board(), buttons = paint_fret_buttons(), beat = paint_beat_line();
  composite(sheet, board, (int)BOARD_X, (int)BOARD_Y);
  const RGBA untinted{1, 1, 1, 1};
  draw_transformed(sheet, beat, 0, 0, BEAT_LINE_X, BEAT_LINE_Y, 1, 1, 0, untinted);
  for (float z = 180; z <= 2176; z += 480) {
    float a = z <= 1984 ? 1.0f : std::max(0.0f, 1 - (z - 1984) / 128);
    float k = VIEW_FOCAL / (VIEW_FOCAL + z);
    draw_transformed(sheet, beat, 0, 0, project_axis(BEAT_LINE_X, VIEW_VANISH_X, z),
                     project_axis(BEAT_LINE_Y, VIEW_VANISH_Y, z), k, k, 0, RGBA{a, a, a, a});
  }
  composite(sheet, buttons, (int)BOARD_X, (int)BOARD_Y);

  CANVAS note_strum[FRET_COUNT], note_hopo[FRET_COUNT], button[FRET_COUNT];
  for (int f = 0; f < FRET_COUNT; f++) {
    note_strum[f] = paint_note(f, false);
    note_hopo[f] = paint_note(f, true);
    button[f] = paint_fret_button(f);
  }
  for (int f = 0; f < FRET_COUNT; f++) {
    float g = FRET_HELD[f] ? 1.0f : 0.5f;
    draw_transformed(sheet, button[f], NOTE_HALF, NOTE_PIVOT_Y, FRET_X[f], NOTE_ROW_Y + FRET_LIFT[f], 1, 1,
                     FRET_TILT[f], RGBA{g, g, g, 1});
  }
  // Tails and heads from far to near, as the game visits them.
  for (int i = (int)(sizeof NOTES / sizeof NOTES[0]) - 1; i >= 0; i--) {
    const SHOWN_NOTE &n = NOTES[i];
    if (n.tail_depth > n.depth) draw_tail(sheet, n.fret, n.depth, n.tail_depth, n.held ? white() : fret_color(n.fret));
  }
  for (int i = (int)(sizeof NOTES / sizeof NOTES[0]) - 1; i >= 0; i--) {
    const SHOWN_NOTE &n = NOTES[i];
    float a = n.held ? 1.0f : fade(n.depth, 2048);
    float k = VIEW_FOCAL / (VIEW_FOCAL + n.depth);
    draw_transformed(sheet, n.hammer_on ? note_hopo[n.fret] : note_strum[n.fret], NOTE_HALF, NOTE_PIVOT_Y,
                     project_axis(FRET_X[n.fret], VIEW_VANISH_X, n.depth),
                     project_axis(NOTE_ROW_Y + FRET_LIFT[n.fret], VIEW_VANISH_Y, n.depth), k, k, FRET_TILT[n.fret],
                     RGBA{a, a, a, a});
  }
  draw_hud(sheet, font);

  // The strip: every strummed note, hammer-on note and button at full size.
  fill_shape(sheet, 0, SCREEN_H, SCREEN_W, SCREEN_H + STRIP_H,
             [](float, float y) { return SCREEN_H - y; }, [](float, float) { return night(); });
  for (int f = 0; f < FRET_COUNT; f++) {
    float x = 14 + f * 188.0f, y = SCREEN_H + 16;
    composite(sheet, note_strum[f], (int)x, (int)y);
    composite(sheet, note_hopo[f], (int)x + 62, (int)y);
    composite(sheet, button[f], (int)x + 124, (int)y);
  }
  return sheet;
}
