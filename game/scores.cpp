// The scores of a finished game: the profile keys written after every game.
#include "game/scores.h"

#include <cstdio>

#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/state_game.h"

namespace {

constexpr int KEY_SIZE = 64;
constexpr int VALUE_SIZE = 32;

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
