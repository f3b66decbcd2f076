// The autoplay bot: reads what the player record expects next and holds and strums
// exactly that, so every group is hit Perfect at offset 0.
// Depends on the game record, the chart and the guitar controller.
#include "game/autoplay.h"

#include "game/controller.h"
#include "game/song.h"
#include "game/state_game.h"
#include "kwf/controller.h"

namespace {

void hold_frets(KWF_CONTROLLER *guitar, int mask) {
  for (int fret = 0; fret < SVL_GUITAR_FRETS; fret++) guitar->state[fret].down = (mask >> fret) & 1;
}

}  // namespace

void svl_autoplay_logic(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  SVL_CONTROLLER_HOLDER *holder = player->controller;
  if (!holder || !holder->controller || holder->input_mode != SVL_INPUT_MODE_AUTOPLAY || !game->song)
    return;
  KWF_CONTROLLER *guitar = holder->controller;
  if (guitar->binding_count < SVL_GUITAR_BINDINGS) return;
  if (player->track < 0 || player->track >= SVL_SONG_MAX_TRACKS || player->difficulty < 0 ||
      player->difficulty >= SVL_SONG_MAX_DIFFICULTIES)
    return;
  const SVL_SONG_TRACK *track = &game->song->track[player->track][player->difficulty];
  int now = game->position - game->av_delay;

  for (int binding = 0; binding < SVL_GUITAR_BINDINGS; binding++) guitar->state[binding].down = false;

  if (player->next_note_count > 0) {
    int offset = track->notes[player->next_note[0]]->start - now;
    if (offset <= 0 && offset >= -SVL_HIT_WINDOW) {
      hold_frets(guitar,
                 svl_player_get_chord_mask(game->song, player, player->next_note, player->next_note_count));
      // A strum counts when its binding goes down, so alternate the two strum bindings.
      int strum = guitar->state[SVL_GUITAR_STRUM_DOWN].held ? SVL_GUITAR_STRUM_UP : SVL_GUITAR_STRUM_DOWN;
      guitar->state[strum].down = true;
      return;
    }
  }

  if (player->hit_note_count <= 0) return;
  const SVL_SONG_NOTE *held = track->notes[player->hit_note[0]];
  if (now > held->start + held->length) return;
  int frets = svl_player_get_chord_mask(game->song, player, player->hit_note, player->hit_note_count);
  // Holding on would take a coming hammer-on early (and graded worse): let go instead.
  if (player->next_note_count > 0) {
    const SVL_SONG_NOTE *next = track->notes[player->next_note[0]];
    int next_frets =
        svl_player_get_chord_mask(game->song, player, player->next_note, player->next_note_count);
    if (next->hopo && next->start - now <= SVL_HIT_WINDOW && svl_player_is_lenient_match(next_frets, frets))
      return;
  }
  hold_frets(guitar, frets);
}
