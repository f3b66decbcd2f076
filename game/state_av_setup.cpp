// The A/V delay set-up screen.
#include "game/state_av_setup.h"

#include <cstdio>

#include <allegro5/allegro_font.h>

#include "game/board.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/settings.h"
#include "game/state_game.h"
#include "kwf/kwf.h"

namespace {

constexpr float SCREEN_MIDDLE_Y = SVL_VIRTUAL_HEIGHT / 2.0f;  // taps above raise the delay, below lower it

struct TAPS {
  bool up, down;
};

// Every held finger or mouse button counts once: its slot is consumed.
TAPS take_taps() {
  TAPS taps{false, false};
  for (KWF_TOUCH &touch : kwf_touch) {
    if (!touch.active) continue;
    touch.active = false;
    if (touch.y < SCREEN_MIDDLE_Y)
      taps.up = true;
    else
      taps.down = true;
  }
  return taps;
}

void store_delay(int av_delay) {
  char value[16];
  std::snprintf(value, sizeof value, "%d", av_delay);
  al_set_config_value(kwf_config, SVL_SETTINGS_SECTION, SVL_AV_DELAY_KEY, value);
}

}  // namespace

// Each tick the guitar is read and judged, so hits show on the board against the current delay. An
// Up key and an upper-half tap in the same tick raise the delay once, not twice.
void svl_state_av_setup_logic(SVL_INSTANCE *instance) {
  SVL_GAME *game = &instance->game;
  TAPS taps = take_taps();
  svl_read_controller(game->player[0].controller);
  svl_game_judge(game, svl_get_guitar_down(game->player[0].controller));
  if (kwf_key[ALLEGRO_KEY_UP] || taps.up) {
    game->av_delay++;
    // Cleared so that one press is not counted again on the next tick.
    kwf_key[ALLEGRO_KEY_UP] = false;
  }
  if (kwf_key[ALLEGRO_KEY_DOWN] || taps.down) {
    game->av_delay--;
    kwf_key[ALLEGRO_KEY_DOWN] = false;
  }
  // The game record is ended before the delay is stored, and the return skips the clock, so
  // nothing plays on after Escape.
  if (svl_take_back(&instance->controller_state, SVL_BACK_KEYS_ONLY)) {
    game->done = 1;
    svl_game_exit(game);
    store_delay(game->av_delay);
    return;
  }
  // The music starts only on the tick the clock stands at 0. From then on, the clock moves one
  // tick per tick with no drift correction.
  if (game->position == 0) svl_play_song_audio(game->song_audio);
  game->position++;
}

void svl_state_av_setup_render(SVL_INSTANCE *instance) {
  SVL_GAME *game = &instance->game;
  if (game->studio_bitmap) al_draw_bitmap(game->studio_bitmap, 0.0f, 0.0f, 0);
  svl_player_render_board(game);
  // Held drawing batches the caption and the delay text into one pass.
  al_hold_bitmap_drawing(true);
  if (instance->large_font) al_draw_text(instance->large_font, kwf_color_white, 0.0f, 0.0f, 0, "Strumvale - AV Setup");
  if (instance->font) al_draw_textf(instance->font, kwf_color_white, 0.0f, 48.0f, 0, "Delay - %d", game->av_delay);
  al_hold_bitmap_drawing(false);
}
