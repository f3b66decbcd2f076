// The fret board: every position on it is a screen x and y at the strike line plus a
// depth z (ticks ahead × speed), projected toward the view's vanishing point.
#include "game/board.h"

#include <algorithm>

#include <allegro5/allegro_primitives.h>

#include "game/controller.h"
#include "game/state_game.h"
#include "kwf/draw.h"
#include "kwf/primitives.h"
#include "kwf/view.h"

namespace {

// The flat pictures: the board and its row of buttons, and the strike line.
constexpr float BOARD_X = 200.0f, BOARD_Y = 320.0f;
constexpr float STRIKE_LINE_X = 280.0f, STRIKE_LINE_Y = 428.0f;
// Fret buttons and note heads sit on this line, each lifted a little (an arch).
constexpr float BUTTON_ROW_Y = 420.0f;

// Beat lines fade over the last 128 units before 2112; note heads over 128 after 2048.
constexpr float BEAT_FADE_START = 1984.0f;
constexpr float BEAT_LAST_DEPTH = 2112.0f;
constexpr float NOTE_FADE_START = 2048.0f;
constexpr float FADE_LENGTH = 128.0f;
// Tails stop one unit in front of where the board ends behind the player.
constexpr float TAIL_NEAR = SVL_BOARD_NEAR + 1.0f;
constexpr float TAIL_HALF_WIDTH = 8.0f;
constexpr int TAIL_VERTICES = 6;

struct FRET_PLACE {
  float x;     // at the strike line
  float lift;  // upward shift that arches the row
  float tilt;  // radians
  unsigned char sustain[3];
};
constexpr FRET_PLACE fret_place[SVL_GUITAR_FRETS] = {
    {320.0f, -1.0f, -0.06f, {0, 150, 0}},
    {400.0f, -3.0f, -0.03f, {139, 0, 0}},
    {480.0f, -4.0f, 0.0f, {192, 192, 0}},
    {560.0f, -3.0f, 0.03f, {0, 0, 204}},
    {640.0f, -1.0f, 0.06f, {215, 78, 0}},
};

const ALLEGRO_COLOR WHITE = {1.0f, 1.0f, 1.0f, 1.0f};
const ALLEGRO_COLOR GREY = {0.5f, 0.5f, 0.5f, 1.0f};

// Where every button and note head of a frame is pivoted and placed: the pivot inside
// the picture follows the note picture's size.
struct BOARD_FRAME {
  SVL_GAME *game;
  const SVL_PLAYER *player;
  const SVL_SONG_TRACK *track;  // null without a chart
  int now;
  float pivot_x, pivot_y;
};

float row_y(const BOARD_FRAME &frame, int fret) {
  return frame.pivot_y + BUTTON_ROW_Y + fret_place[fret].lift;
}

float fade(float z, float start) {
  return z <= start ? 1.0f : std::max(0.0f, 1.0f - (z - start) / FADE_LENGTH);
}

ALLEGRO_COLOR faded(float alpha) { return al_map_rgba_f(alpha, alpha, alpha, alpha); }

bool is_held_note(const SVL_PLAYER *player, int index) {
  return std::find(player->hit_note, player->hit_note + player->hit_note_count, index) !=
         player->hit_note + player->hit_note_count;
}

// A note the board draws: inside the list, on a lane, not hidden after a rewind.
const SVL_SONG_NOTE *drawable_note(const BOARD_FRAME &frame, int index) {
  const SVL_SONG_NOTE *note = frame.track->notes[index];
  if (!note->visible || note->hidden || note->fret < 0 || note->fret >= SVL_GUITAR_FRETS) return nullptr;
  return note;
}

void draw_on_lane(const BOARD_FRAME &frame, ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, int fret, float z) {
  kwf_draw_rotated_bitmap(bitmap, tint, frame.pivot_x, frame.pivot_y, fret_place[fret].x, row_y(frame, fret),
                          z, fret_place[fret].tilt, 0);
}

void draw_beat_lines(const BOARD_FRAME &frame) {
  const SVL_PLAYER *player = frame.player;
  const SVL_SONG *song = frame.game->song;
  if (!song || !song->beat || player->first_visible_beat < 0) return;
  int last = std::min(player->last_visible_beat, song->beat_count - 1);
  for (int i = player->first_visible_beat; i <= last; i++) {
    float z = static_cast<float>((song->beat[i]->start - frame.now) * frame.game->speed);
    kwf_draw_bitmap(frame.game->beat_line_bitmap, faded(fade(z, BEAT_FADE_START)), STRIKE_LINE_X,
                    STRIKE_LINE_Y, z, 0);
    if (z > BEAT_LAST_DEPTH) break;
  }
}

void draw_fret_buttons(const BOARD_FRAME &frame) {
  for (int fret = 0; fret < SVL_GUITAR_FRETS; fret++) {
    // Lit by the frets judged, so a bot's game shows the bot's hands.
    bool lit = !frame.game->paused && (frame.game->input.held >> fret & 1u);
    draw_on_lane(frame, frame.game->fret_button_bitmap[fret], lit ? WHITE : GREY, fret, 0.0f);
  }
}

void cache_tail(KWF_PRIMITIVES_CACHE *cache, const BOARD_FRAME &frame, int fret, float near_z, float far_z,
                ALLEGRO_COLOR colour) {
  float x = fret_place[fret].x, y = row_y(frame, fret);
  auto corner = [&](float dx, float z) {
    ALLEGRO_VERTEX v{};
    v.x = kwf_project_x(x + dx, z);
    v.y = kwf_project_y(y, z);
    v.color = colour;
    return v;
  };
  ALLEGRO_VERTEX near_left = corner(-TAIL_HALF_WIDTH, near_z), near_right = corner(TAIL_HALF_WIDTH, near_z);
  ALLEGRO_VERTEX far_left = corner(-TAIL_HALF_WIDTH, far_z), far_right = corner(TAIL_HALF_WIDTH, far_z);
  const ALLEGRO_VERTEX strip[TAIL_VERTICES] = {near_left, near_right, far_right, far_right, far_left, near_left};
  kwf_cache_primitive(cache, strip, TAIL_VERTICES);
}

int last_drawn_note(const BOARD_FRAME &frame) {
  return std::min(frame.player->last_visible_note, frame.track->note_count - 1);
}

// Far to near, so nearer tails cover farther ones. The batch refuses what does not fit.
void draw_sustain_tails(const BOARD_FRAME &frame) {
  const SVL_PLAYER *player = frame.player;
  KWF_PRIMITIVES_CACHE *cache = frame.game->primitives_cache;
  if (!cache || player->first_visible_note < 0) return;
  double speed = frame.game->speed;
  for (int i = last_drawn_note(frame); i >= player->first_visible_note; i--) {
    const SVL_SONG_NOTE *note = drawable_note(frame, i);
    if (!note) continue;
    bool held = is_held_note(player, i);
    // A sustain the player let go of starts where it was dropped.
    float head = held ? 0.0f : static_cast<float>((note->played_to - frame.now) * speed);
    if (!held && head >= SVL_BOARD_FAR) continue;
    float tail = static_cast<float>((note->start + note->length - frame.now) * speed);
    if (tail <= SVL_BOARD_NEAR || tail <= head) continue;
    const unsigned char *rgb = fret_place[note->fret].sustain;
    ALLEGRO_COLOR colour = held ? WHITE : al_map_rgb(rgb[0], rgb[1], rgb[2]);
    cache_tail(cache, frame, note->fret, std::max(head, TAIL_NEAR), std::clamp(tail, TAIL_NEAR, SVL_BOARD_TAIL_FAR),
               colour);
  }
  kwf_flush_cached_primitives(cache, nullptr, ALLEGRO_PRIM_TRIANGLE_LIST);
}

void draw_note_heads(const BOARD_FRAME &frame) {
  const SVL_PLAYER *player = frame.player;
  if (player->first_visible_note < 0) return;
  for (int i = last_drawn_note(frame); i >= player->first_visible_note; i--) {
    const SVL_SONG_NOTE *note = drawable_note(frame, i);
    if (!note) continue;
    float z = 0.0f, alpha = 1.0f;
    // A held note rides on its button; a hit one is gone; a missed one scrolls past.
    if (!is_held_note(player, i)) {
      if (!note->unplayed) continue;
      z = static_cast<float>((note->start - frame.now) * frame.game->speed);
      alpha = fade(z, NOTE_FADE_START);
    }
    ALLEGRO_BITMAP *picture =
        note->hopo ? frame.game->note_bitmap[note->fret] : frame.game->note_strum_bitmap[note->fret];
    draw_on_lane(frame, picture, faded(alpha), note->fret, z);
  }
}

const SVL_SONG_TRACK *played_track(const SVL_GAME *game, const SVL_PLAYER *player) {
  if (!game->song || player->track < 0 || player->track >= SVL_SONG_MAX_TRACKS || player->difficulty < 0 ||
      player->difficulty >= SVL_SONG_MAX_DIFFICULTIES)
    return nullptr;
  const SVL_SONG_TRACK *track = &game->song->track[player->track][player->difficulty];
  return track->notes ? track : nullptr;
}

}  // namespace

void svl_player_render_board(SVL_GAME *game) {
  BOARD_FRAME frame{game, &game->player[0], played_track(game, &game->player[0]),
                    game->position - game->av_delay, 0.0f, 0.0f};
  if (ALLEGRO_BITMAP *note = game->note_strum_bitmap[0]) {
    int half_width = al_get_bitmap_width(note) / 2;
    frame.pivot_x = static_cast<float>(half_width);
    frame.pivot_y = 1.25f * static_cast<float>(half_width) - 2.0f;
  }

  al_hold_bitmap_drawing(true);
  if (game->fret_board_bitmap) al_draw_bitmap(game->fret_board_bitmap, BOARD_X, BOARD_Y, 0);
  kwf_draw_bitmap(game->beat_line_bitmap, WHITE, STRIKE_LINE_X, STRIKE_LINE_Y, 0.0f, 0);
  draw_beat_lines(frame);
  al_hold_bitmap_drawing(false);

  if (game->fret_buttons_bitmap) al_draw_bitmap(game->fret_buttons_bitmap, BOARD_X, BOARD_Y, 0);
  draw_fret_buttons(frame);
  if (frame.track) draw_sustain_tails(frame);

  al_hold_bitmap_drawing(true);
  if (frame.track) draw_note_heads(frame);
  al_hold_bitmap_drawing(false);
}
