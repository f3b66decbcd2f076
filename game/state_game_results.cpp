// The results screen: the lines of a finished game and the platinum records.
#include "game/state_game_results.h"

#include <cstdio>

#include <allegro5/allegro_font.h>

#include "game/instance.h"
#include "game/obfuscate.h"
#include "game/profile.h"
#include "kwf/draw.h"
#include "kwf/kwf.h"
#include "net/leaderboard.h"

namespace {

// Platinum records start at x 480, and each further one sits 32 to the right: the third is drawn
// at 480 + 32 × 2 = 544.
constexpr float PLATINUM_X = 480.0f;
constexpr float PLATINUM_STEP = 32.0f;
constexpr float BOARD_TITLE_Y = 192.0f;
// Leaderboard row i is drawn at 240 + 24 × i, so row 2 sits at 288, below the results lines, which
// end at 168.
constexpr float BOARD_FIRST_ROW_Y = 240.0f;
constexpr float BOARD_ROW_STEP = 24.0f;
constexpr float BOARD_SCORE_X = 480.0f;

}  // namespace

// Writes lines in order from the top and returns how many it wrote: six, or seven when the bot
// played, within SVL_RESULTS_MAX_LINES.
int svl_game_results_lines(const SVL_INSTANCE *instance, SVL_RESULTS_LINE *lines) {
  const SVL_GAME *game = &instance->game;
  const SVL_PLAYER *player = &game->player[0];
  int count = 0;
  // Each call sets the next free line's height, moves count past it and returns that line's text
  // buffer for snprintf to fill.
  auto line = [&](float y) -> char * {
    lines[count].y = y;
    return lines[count++].text;
  };
  char name[SVL_PROFILE_NAME_AREA];
  // A player without a profile passes null instead of a name.
  svl_copy_profile_name(name, sizeof name, player->profile ? player->profile->name : nullptr);
  std::snprintf(line(0.0f), SVL_RESULTS_LINE_SIZE, "Results for %s", name);
  std::snprintf(line(48.0f), SVL_RESULTS_LINE_SIZE, "Score: %d", player->score);
  std::snprintf(line(72.0f), SVL_RESULTS_LINE_SIZE, "Completion: %3.2f%%", player->completion);
  // A negative accuracy is shown as N/A, without a percentage or counts.
  if (player->accuracy < 0.0)
    std::snprintf(line(96.0f), SVL_RESULTS_LINE_SIZE, "Accuracy: N/A");
  else
    std::snprintf(line(96.0f), SVL_RESULTS_LINE_SIZE, "Accuracy: %3.2f%% (%d/%d)%s", player->accuracy,
                  player->notes_hit, player->notes_judged, player->full_combo ? " * Full Combo! *" : "");
  // Okay hits are not counted on their own but are what remains: 100 hits with 70 perfect, 20 good
  // and 4 bad leave 6 okay.
  int okay = player->notes_hit - player->notes_perfect - player->notes_good - player->notes_bad;
  std::snprintf(line(120.0f), SVL_RESULTS_LINE_SIZE, "Note Timing: Perfect %d, Good %d, Okay %d, Bad %d",
                player->notes_perfect, player->notes_good, okay, player->notes_bad);
  std::snprintf(line(144.0f), SVL_RESULTS_LINE_SIZE, "High Score: %d", player->high_score);
  // A bot's game says so, so that nobody takes its score for the player's.
  if (game->autoplay) std::snprintf(line(168.0f), SVL_RESULTS_LINE_SIZE, "Autoplay");
  return count;
}

void svl_game_results_render(SVL_INSTANCE *instance) {
  al_clear_to_color(kwf_color_black);
  // Without a font, only the black clear is drawn: no records, lines or board.
  if (!instance->font) return;
  al_hold_bitmap_drawing(true);
  for (int i = 0; i < instance->game.player[0].platinum; i++)
    kwf_draw_bitmap(instance->platinum_bitmap, kwf_color_white, PLATINUM_X + PLATINUM_STEP * i, 0.0f, 0.0f, 0);
  SVL_RESULTS_LINE lines[SVL_RESULTS_MAX_LINES];
  int count = svl_game_results_lines(instance, lines);
  for (int i = 0; i < count; i++) al_draw_text(instance->font, kwf_color_white, 0.0f, lines[i].y, 0, lines[i].text);
  // The board is drawn only when the instance holds one.
  if (const KWNET_LEADERBOARD *board = instance->leaderboard) {
    al_draw_text(instance->font, kwf_color_white, 0.0f, BOARD_TITLE_Y, 0, "Global Top Scores");
    for (int i = 0; i < board->entries; i++) {
      float y = BOARD_FIRST_ROW_Y + BOARD_ROW_STEP * i;
      al_draw_text(instance->font, kwf_color_white, 0.0f, y, 0, board->entry[i]->name);
      al_draw_textf(instance->font, kwf_color_white, BOARD_SCORE_X, y, 0, "%d",
                    svl_unobfuscate_value(board->entry[i]->score));
    }
  }
  al_hold_bitmap_drawing(false);
}
