// The scores of a finished game: the profile keys written after every game.
#include "game/scores.h"

#include <cstdio>
#include <string>

#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/settings.h"
#include "game/state_game.h"
#include "kwf/kwf.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"

namespace {


// The script's URL below the server's base URL, which may or may not end in "/".
std::string script_url(const std::string &base, const char *script) {
  // An empty base gives the script name alone; a base ending in "/" is joined without adding
  // another slash.
  return base.empty() || base.back() == '/' ? base + script : base + "/" + script;
}

}  // namespace

void svl_store_game_scores(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  if (game->autoplay) return;
  SVL_PROFILE_SONG_SCORES scores{};
  // Only a strictly higher score counts as a new best; an equal score leaves the stored best as it
  // is.
  scores.has_high_score = player->score > player->high_score;
  scores.high_score = player->score;
  scores.platinum = player->platinum;
  scores.accuracy = player->accuracy;
  scores.full_combo = player->full_combo != 0;
  // The in-memory best moves up only when the save succeeded, so the next game is compared against
  // what the profile holds.
  if (svl_profile_save_song_scores(player->profile, game->song_id, player->track, player->difficulty, &scores) &&
      scores.has_high_score)
    player->high_score = player->score;
}

void svl_exchange_game_scores(const SVL_GAME *game, KWNET_LEADERBOARD **leaderboard) {
  *leaderboard = nullptr;
  const char *base = al_get_config_value(kwf_config, SVL_SETTINGS_SECTION, SVL_SCORE_SERVER_KEY);
  if (!base || !base[0]) return;
  const SVL_PLAYER *player = &game->player[0];
  char mode[SVL_PROFILE_NAME_AREA];
  // Track then difficulty as decimal digits, e.g. track 1 and difficulty 3 give "13".
  std::snprintf(mode, sizeof mode, "%d%d", player->track, player->difficulty);
  char name[SVL_PROFILE_NAME_AREA];
  svl_copy_profile_name(name, sizeof name, player->profile ? player->profile->name : nullptr);
  const char *option = game->song_id ? game->song_id : "";

  kwf_stop_logic_timer();
  // A bot's score is not the player's to send.
  if (player->score > 0 && !game->autoplay) {
    // A score above 0 scrambles to a positive int, so the cast keeps its value.
    unsigned long scrambled = static_cast<unsigned long>(svl_obfuscate_value(player->score));
    if (!kwnet_upload_score(script_url(base, KWNET_INSERT_SCRIPT).c_str(), KWNET_BOARD_GAME, KWNET_BOARD_VERSION,
                            mode, option, name, scrambled, nullptr))
      std::printf("failed to upload score\n");
  }
  *leaderboard = kwnet_get_leaderboard(script_url(base, KWNET_QUERY_SCRIPT).c_str(), KWNET_BOARD_GAME,
                                       KWNET_BOARD_VERSION, mode, option, SVL_LEADERBOARD_ROWS, 0);
  // Both messages go out at once, before the logic timer runs again.
  if (!*leaderboard) std::printf("Failed to download leaderboard\n");
  std::fflush(stdout);
  // Reached on every path after the timer was stopped, since nothing between returns early.
  kwf_start_logic_timer();
}
