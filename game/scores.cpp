// The scores of a finished game: the profile keys written after every game.
#include "game/scores.h"

#include <cstdio>
#include <string>

#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/state_game.h"
#include "kwf/kwf.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"

namespace {

constexpr int KEY_SIZE = 64;
constexpr int VALUE_SIZE = 32;

// The script's URL below the server's base URL, which may or may not end in "/".
std::string script_url(const std::string &base, const char *script) {
  return base.empty() || base.back() == '/' ? base + script : base + "/" + script;
}

void store(ALLEGRO_CONFIG *config, const char *section, const char *name, const SVL_PLAYER *player,
           const char *value) {
  char key[KEY_SIZE];
  std::snprintf(key, sizeof key, "%s_%d_%d", name, player->track, player->difficulty);
  al_set_config_value(config, section, key, value);
}

}  // namespace

void svl_store_game_scores(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  if (game->autoplay || !player->profile || !player->profile->config || !game->song_id) return;
  ALLEGRO_CONFIG *config = player->profile->config;
  char value[VALUE_SIZE];
  if (player->score > player->high_score) {
    player->high_score = player->score;
    std::snprintf(value, sizeof value, "%d", svl_obfuscate_value(player->score));
    store(config, game->song_id, "high_score", player, value);
  }
  std::snprintf(value, sizeof value, "%d", player->platinum);
  store(config, game->song_id, "platinum", player, value);
  std::snprintf(value, sizeof value, "%5.2f", player->accuracy);
  store(config, game->song_id, "accuracy", player, value);
  if (player->full_combo) store(config, game->song_id, "fc", player, "1");
}

void svl_exchange_game_scores(const SVL_GAME *game, KWNET_LEADERBOARD **leaderboard) {
  *leaderboard = nullptr;
  const char *base = al_get_config_value(kwf_config, "Strumvale", SVL_SCORE_SERVER_KEY);
  if (!base || !base[0]) return;
  const SVL_PLAYER *player = &game->player[0];
  char mode[SVL_PROFILE_NAME_AREA];
  std::snprintf(mode, sizeof mode, "%d%d", player->track, player->difficulty);
  char name[SVL_PROFILE_NAME_AREA];
  svl_copy_profile_name(name, sizeof name, player->profile ? player->profile->name : nullptr);
  const char *option = game->song_id ? game->song_id : "";

  kwf_stop_logic_timer();
  // A bot's score is not the player's to send.
  if (player->score > 0 && !game->autoplay) {
    unsigned long scrambled = static_cast<unsigned long>(svl_obfuscate_value(player->score));
    if (!kwnet_upload_score(script_url(base, KWNET_INSERT_SCRIPT).c_str(), KWNET_BOARD_GAME, KWNET_BOARD_VERSION,
                            mode, option, name, scrambled, nullptr))
      std::printf("failed to upload score\n");
  }
  *leaderboard = kwnet_get_leaderboard(script_url(base, KWNET_QUERY_SCRIPT).c_str(), KWNET_BOARD_GAME,
                                       KWNET_BOARD_VERSION, mode, option, SVL_LEADERBOARD_ROWS, 0);
  if (!*leaderboard) std::printf("Failed to download leaderboard\n");
  std::fflush(stdout);
  kwf_start_logic_timer();
}
