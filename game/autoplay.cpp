// The autoplay bot: reads what the player record expects next and holds and strums
// exactly that, so every group is hit Perfect at offset 0.
// Depends on the player record, the chart and the guitar's binding numbers.
#include "game/autoplay.h"

#include "game/controller.h"
#include "game/song.h"

unsigned svl_autoplay_get_down(const SVL_PLAYER *player, const SVL_SONG_TRACK *track,
                               const SVL_PLAYER_INPUT *previous, int now) {
  if (!track || !track->notes) return 0;

  if (player->next_note_count > 0) {
    int offset = track->notes[player->next_note[0]]->start - now;
    if (offset <= 0 && offset >= -SVL_HIT_WINDOW) {
      unsigned frets = svl_player_get_chord_mask(track, player->next_note, player->next_note_count);
      // A strum counts when its binding goes down, so alternate the two strum bindings.
      int strum = previous->held & 1u << SVL_GUITAR_STRUM_DOWN ? SVL_GUITAR_STRUM_UP : SVL_GUITAR_STRUM_DOWN;
      return frets | 1u << strum;
    }
  }

  if (player->hit_note_count <= 0) return 0;
  const SVL_SONG_NOTE *held = track->notes[player->hit_note[0]];
  if (now > held->start + held->length) return 0;
  int frets = svl_player_get_chord_mask(track, player->hit_note, player->hit_note_count);
  // Holding on would take a coming hammer-on early (and graded worse): let go instead.
  if (player->next_note_count > 0) {
    const SVL_SONG_NOTE *next = track->notes[player->next_note[0]];
    int next_frets = svl_player_get_chord_mask(track, player->next_note, player->next_note_count);
    if (next->hopo && next->start - now <= SVL_HIT_WINDOW && svl_player_is_lenient_match(next_frets, frets))
      return 0;
  }
  return static_cast<unsigned>(frets);
}
