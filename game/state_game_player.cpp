// Player judgement and scoring: the per-tick rules that turn guitar input and the game
// clock into grades, streak, multiplier, life and score, the visible note and beat
// ranges of the board, and the end-of-song statistics.
// Depends on the chart (game/song), song audio (stream gain), the guitar controller
// (game/controller, kwf/controller) and profiles with score scrambling.
#include "game/state_game_player.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "game/controller.h"
#include "game/obfuscate.h"
#include "game/profile.h"
#include "game/song.h"
#include "game/song_audio.h"
#include "game/state_game.h"
#include "kwf/controller.h"

namespace {

constexpr int MAX_MULTIPLIER = 4;
constexpr int HITS_PER_MULTIPLIER_STEP = 8;
constexpr int MAX_LIFE = 100;
constexpr int MAX_MISS_CHAIN = 4;
constexpr int MAX_STRUM_LIFE_GAIN = 4;       // a strummed hit restores at most this much life
constexpr int HELD_GROUP_STRUM_POINTS = 30;  // a note held while strumming on
constexpr int SUSTAIN_POINTS = 5;            // a held sustain note, per tick

constexpr int HIGH_SCORE_KEY_SIZE = 64;

SVL_SONG_TRACK *player_track(const SVL_SONG *song, const SVL_PLAYER *player) {
  if (!song || player->track < 0 || player->track >= SVL_SONG_MAX_TRACKS || player->difficulty < 0 ||
      player->difficulty >= SVL_SONG_MAX_DIFFICULTIES)
    return nullptr;
  return const_cast<SVL_SONG_TRACK *>(&song->track[player->track][player->difficulty]);
}

int note_count(const SVL_SONG_TRACK *track) { return track && track->notes ? track->note_count : 0; }

int current_tick(const SVL_GAME *game) { return game->position - game->av_delay; }

int note_offset(const SVL_SONG_TRACK *track, int index, int now) {
  return track->notes[index]->start - now;
}

// Timing grade of an offset. The hit window ends at Bad; an offset beyond it (a
// hammer-on confirmed by a late strum) stays Bad rather than going ungraded.
int grade_for_offset(int offset) {
  int distance = std::abs(offset);
  for (const SVL_GRADE_WINDOW &window : svl_grade_window)
    if (distance <= window.max_offset) return window.grade;
  return SVL_GRADE_BAD;
}

int points_for_grade(int grade) {
  for (const SVL_GRADE_WINDOW &window : svl_grade_window)
    if (window.grade == grade) return window.points;
  return 0;
}

int multiplier_for_streak(int streak) {
  return std::min(streak / HITS_PER_MULTIPLIER_STEP + 1, MAX_MULTIPLIER);
}

int held_mask(const SVL_PLAYER *player) {
  if (!player->controller || !player->controller->controller) return 0;
  const KWF_CONTROLLER *guitar = player->controller->controller;
  int mask = 0;
  for (int fret = 0; fret < SVL_GUITAR_FRETS && fret < guitar->binding_count; fret++)
    if (guitar->state[fret].held) mask |= 1 << fret;
  return mask;
}

bool strummed(const SVL_PLAYER *player) {
  if (!player->controller || !player->controller->controller) return false;
  const KWF_CONTROLLER *guitar = player->controller->controller;
  if (guitar->binding_count <= SVL_GUITAR_STRUM_FAST) return false;
  const KWF_CONTROLLER_STATE *state = guitar->state;
  // The strum-fast input strums both when it goes down and when it comes up.
  return state[SVL_GUITAR_STRUM_DOWN].pressed || state[SVL_GUITAR_STRUM_UP].pressed ||
         state[SVL_GUITAR_STRUM_FAST].pressed || state[SVL_GUITAR_STRUM_FAST].released;
}

// Silences (gain 0) or restores (gain 1) the played instrument. A song with a single
// mixed stream is never silenced, or the whole song would drop out.
void set_instrument_audible(SVL_GAME *game, const SVL_SONG_TRACK *track, bool audible) {
  SVL_SONG_AUDIO *audio = game->song_audio;
  if (!audio || audio->stream_count <= 1 || track->stream < 0 ||
      track->stream >= SVL_SONG_AUDIO_MAX_STREAMS || !audio->stream[track->stream])
    return;
  svl_set_song_audio_stream_gain(audio, track->stream, audible ? 1.0f : 0.0f);
}

// Marks every note of a hit group with the grade of the group's first note.
void mark_hit(SVL_SONG_TRACK *track, const int *notes, int count, int grade) {
  for (int i = 0; i < count; i++) {
    SVL_SONG_NOTE *note = track->notes[notes[i]];
    note->grade = grade;
    note->unplayed = 0;
    note->played_to = note->start;
  }
}

void copy_group(int *to, int *to_count, const int *from, int from_count) {
  std::copy(from, from + from_count, to);
  *to_count = from_count;
}

int visible_at(double ticks_ahead_head, double ticks_ahead_tail, double speed) {
  if (ticks_ahead_head * speed > SVL_BOARD_FAR) return SVL_VISIBLE_AHEAD;
  return ticks_ahead_tail * speed > SVL_BOARD_NEAR ? SVL_VISIBLE_ON_BOARD : SVL_VISIBLE_PASSED;
}

void detect_visible_notes(SVL_GAME *game, SVL_PLAYER *player, const SVL_SONG_TRACK *track) {
  int end = note_count(track) - 1;
  if (end < 0) return;
  if (player->first_visible_note < 0) {
    if (svl_player_note_visible(game, 0) != SVL_VISIBLE_ON_BOARD) return;
    player->first_visible_note = 0;
    player->last_visible_note = 0;
  }
  while (player->first_visible_note < end &&
         svl_player_note_visible(game, player->first_visible_note) == SVL_VISIBLE_PASSED)
    player->first_visible_note++;
  // The range ends on the first note not yet reached.
  while (player->last_visible_note < end &&
         svl_player_note_visible(game, player->last_visible_note) == SVL_VISIBLE_ON_BOARD)
    player->last_visible_note++;
}

// Collects the groups inside the hit window, starting at the next group. Notes are in
// start order, so the walk ends at the first note beyond the window.
void find_candidates(SVL_PLAYER *player, const SVL_SONG_TRACK *track, int now) {
  player->candidate_count = 0;
  if (player->next_note_count <= 0) return;
  int previous_start = 0;
  for (int i = player->next_note[0]; i <= player->last_visible_note; i++) {
    int offset = note_offset(track, i, now);
    if (offset > SVL_HIT_WINDOW) break;
    if (offset < -SVL_HIT_WINDOW) continue;
    int start = track->notes[i]->start;
    if (player->candidate_count == 0 || start != previous_start) {
      if (player->candidate_count == SVL_PLAYER_MAX_CANDIDATES) break;
      player->candidate[player->candidate_count++].count = 0;
      previous_start = start;
    }
    SVL_PLAYER_NOTE_GROUP *group = &player->candidate[player->candidate_count - 1];
    if (group->count < SVL_PLAYER_MAX_GROUP_NOTES) group->note[group->count++] = i;
  }
}

// A strum while a hammer-on group is held confirms it, unless the next group fits the
// frets as well and is at least as close to the strike line.
bool strum_confirms_hammer_on(const SVL_SONG *song, const SVL_PLAYER *player, const SVL_SONG_TRACK *track,
                              int now) {
  if (player->hit_note_count <= 0 || !player->hopo_hit ||
      !svl_player_check_notes(song, player, player->hit_note, player->hit_note_count))
    return false;
  if (player->next_note_count > 0 &&
      svl_player_check_notes(song, player, player->next_note, player->next_note_count) &&
      std::abs(note_offset(track, player->next_note[0], now)) <=
          std::abs(note_offset(track, player->hit_note[0], now)))
    return false;
  return true;
}

// Returns how many earlier candidate groups a strum passed over (they count as misses).
int judge_strum(SVL_GAME *game, SVL_PLAYER *player, SVL_SONG_TRACK *track, int now) {
  const SVL_SONG *song = game->song;
  if (strum_confirms_hammer_on(song, player, track, now)) {
    player->score -= player->hopo_score;
    player->hopo_hit = 0;
    int grade = grade_for_offset(note_offset(track, player->hit_note[0], now));
    for (int i = 0; i < player->hit_note_count; i++) track->notes[player->hit_note[i]]->grade = grade;
    player->score += player->hit_note_count * points_for_grade(grade) * player->multiplier;
    return 0;
  }
  player->score += HELD_GROUP_STRUM_POINTS * player->hit_note_count * player->multiplier;
  for (int k = 0; k < player->candidate_count; k++) {
    const SVL_PLAYER_NOTE_GROUP *group = &player->candidate[k];
    if (!svl_player_check_notes(song, player, group->note, group->count)) continue;
    set_instrument_audible(game, track, true);
    int grade = grade_for_offset(note_offset(track, group->note[0], now));
    mark_hit(track, group->note, group->count, grade);
    copy_group(player->hit_note, &player->hit_note_count, group->note, group->count);
    player->multiplier = multiplier_for_streak(player->streak);
    player->miss_chain = 0;
    player->streak++;
    player->hopo_hit = 0;
    player->score += group->count * points_for_grade(grade) * player->multiplier;
    player->life = std::min(player->life + std::min(player->streak, MAX_STRUM_LIFE_GAIN), MAX_LIFE);
    copy_group(player->next_note, &player->next_note_count, group->note, group->count);
    svl_player_get_next_notes(song, player);
    return k;
  }
  // A strum with nothing to hit breaks the streak but costs no life.
  set_instrument_audible(game, track, false);
  player->hit_note_count = 0;
  player->streak = 0;
  player->multiplier = 1;
  player->full_combo = 0;
  return 0;
}

void hold_sustain(const SVL_SONG *song, SVL_PLAYER *player, SVL_SONG_TRACK *track, int now) {
  if (player->hit_note_count <= 0) return;
  const SVL_SONG_NOTE *first = track->notes[player->hit_note[0]];
  if (now > first->start + first->length) {
    player->hit_note_count = 0;
    return;
  }
  // A hammer-on chord may be held with lower frets down, as it could be taken.
  bool held = first->hopo
                  ? svl_player_check_notes_lenient(song, player, player->hit_note, player->hit_note_count)
                  : svl_player_check_notes(song, player, player->hit_note, player->hit_note_count);
  if (!held) {
    player->hit_note_count = 0;
    return;
  }
  if (first->start > now) return;
  for (int i = 0; i < player->hit_note_count; i++) track->notes[player->hit_note[i]]->played_to = now;
  player->multiplier = multiplier_for_streak(player->streak);
  player->score += SUSTAIN_POINTS * player->hit_note_count * player->multiplier;
}

void try_hammer_on(SVL_GAME *game, SVL_PLAYER *player, SVL_SONG_TRACK *track, int now, int misses) {
  if (player->next_note_count <= 0 || player->streak <= 0 || misses != 0) return;
  if (!track->notes[player->next_note[0]]->hopo) return;
  int offset = note_offset(track, player->next_note[0], now);
  if (offset < -SVL_HIT_WINDOW || offset > SVL_HIT_WINDOW) return;
  if (!svl_player_check_notes_lenient(game->song, player, player->next_note, player->next_note_count))
    return;
  set_instrument_audible(game, track, true);
  int grade = grade_for_offset(offset);
  mark_hit(track, player->next_note, player->next_note_count, grade);
  copy_group(player->hit_note, &player->hit_note_count, player->next_note, player->next_note_count);
  player->hopo_hit = 1;
  player->multiplier = multiplier_for_streak(player->streak);
  player->miss_chain = 0;
  player->streak++;
  int points = player->next_note_count * points_for_grade(grade) * player->multiplier;
  player->score += points;
  player->hopo_score = points;
  // A hammer-on restores the whole streak in life, not capped as a strummed hit is.
  player->life = std::min(player->life + player->streak, MAX_LIFE);
  svl_player_get_next_notes(game->song, player);
}

void apply_misses(SVL_GAME *game, SVL_PLAYER *player, int misses) {
  if (misses <= 0) return;
  player->streak = 0;
  player->multiplier = 1;
  player->full_combo = 0;
  for (int i = 0; i < misses; i++) {
    player->miss_chain = std::min(player->miss_chain + 1, MAX_MISS_CHAIN);
    if (!game->no_fail) player->life -= player->miss_chain;
  }
}

// The stored best score; 0 when the key is absent or not a number.
int read_high_score(const SVL_GAME *game, const SVL_PLAYER *player) {
  if (!player->profile || !player->profile->config || !game->song_id) return 0;
  char key[HIGH_SCORE_KEY_SIZE];
  std::snprintf(key, sizeof key, "high_score_%d_%d", player->track, player->difficulty);
  const char *value = al_get_config_value(player->profile->config, game->song_id, key);
  if (!value) return 0;
  char *end = nullptr;
  errno = 0;
  long number = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE || number < INT_MIN || number > INT_MAX) return 0;
  return svl_unobfuscate_value(static_cast<int>(number));
}

}  // namespace

void svl_initialize_player(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  player->hit_note_count = 0;
  player->streak = 0;
  player->multiplier = 1;
  player->life = MAX_LIFE;
  player->miss_chain = 0;
  player->full_combo = 1;
  player->score = 0;
  player->high_score = read_high_score(game, player);
  player->platinum = 0;
  // Statistics of an earlier game must not show after a game quit before its end.
  player->hopo_hit = 0;
  player->hopo_score = 0;
  player->candidate_count = 0;
  player->accuracy = -1.0;
  player->completion = 0.0;
  player->notes_judged = player->notes_hit = player->notes_missed = 0;
  player->notes_perfect = player->notes_good = player->notes_bad = 0;
  player->first_visible_note = -1;
  player->last_visible_note = -1;
  player->first_visible_beat = -1;
  player->last_visible_beat = -1;
  player->next_note[0] = -1;
  player->next_note_count = 1;
  svl_player_get_next_notes(game->song, player);
}

bool svl_player_get_next_notes(const SVL_SONG *song, SVL_PLAYER *player) {
  const SVL_SONG_TRACK *track = player_track(song, player);
  int count = note_count(track);
  int index = 0;
  if (player->next_note_count > 0 && player->next_note[player->next_note_count - 1] >= 0) {
    int last = player->next_note[player->next_note_count - 1];
    int last_start = last < count ? track->notes[last]->start : 0;
    index = last + 1;
    while (index < count && track->notes[index]->start == last_start) index++;
  } else {
    while (index < count && track->notes[index]->start == -1) index++;
  }
  player->next_note_count = 0;
  if (index >= count) return false;
  int start = track->notes[index]->start;
  while (index < count && track->notes[index]->start == start &&
         player->next_note_count < SVL_PLAYER_MAX_GROUP_NOTES)
    player->next_note[player->next_note_count++] = index++;
  return true;
}

int svl_player_get_chord_mask(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes, int count) {
  const SVL_SONG_TRACK *track = player_track(song, player);
  int mask = 0;
  for (int i = 0; track && i < count; i++) {
    int fret = track->notes[notes[i]]->fret;
    if (fret >= 0 && fret < SVL_GUITAR_FRETS) mask |= 1 << fret;
  }
  return mask;
}

bool svl_player_is_lenient_match(int chord, int held) {
  // Lower frets may be down as well, but nothing above the chord's highest fret.
  return (held & chord) == chord && 2 * chord >= held;
}

bool svl_player_check_notes(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes, int count) {
  if (!player_track(song, player)) return false;
  return held_mask(player) == svl_player_get_chord_mask(song, player, notes, count);
}

bool svl_player_check_notes_lenient(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes,
                                    int count) {
  if (!player_track(song, player)) return false;
  return svl_player_is_lenient_match(svl_player_get_chord_mask(song, player, notes, count),
                                     held_mask(player));
}

int svl_player_note_visible(const SVL_GAME *game, int index) {
  const SVL_SONG_TRACK *track = player_track(game->song, &game->player[0]);
  if (index < 0 || index >= note_count(track)) return SVL_VISIBLE_PASSED;
  const SVL_SONG_NOTE *note = track->notes[index];
  int now = current_tick(game);
  return visible_at(note->start - now, note->start + note->length - now, game->speed);
}

int svl_player_beat_visible(const SVL_GAME *game, int index) {
  if (!game->song || !game->song->beat || index < 0 || index >= game->song->beat_count)
    return SVL_VISIBLE_PASSED;
  int ahead = game->song->beat[index]->start - current_tick(game);
  return visible_at(ahead, ahead, game->speed);
}

void svl_player_detect_visible_beats(SVL_GAME *game, int player_slot) {
  if (player_slot < 0 || player_slot >= SVL_MAX_PLAYERS || !game->song || !game->song->beat) return;
  SVL_PLAYER *player = &game->player[player_slot];
  int end = game->song->beat_count - 1;
  if (end < 0) return;
  if (player->first_visible_beat < 0) {
    // Both ends stay on real markers even when none is on the board yet, so the board
    // can always index them.
    int first = 0;
    while (first < end && svl_player_beat_visible(game, first) != SVL_VISIBLE_ON_BOARD) first++;
    player->first_visible_beat = first;
    player->last_visible_beat = first;
  }
  while (player->first_visible_beat < end &&
         svl_player_beat_visible(game, player->first_visible_beat) == SVL_VISIBLE_PASSED)
    player->first_visible_beat++;
  while (player->last_visible_beat < end &&
         svl_player_beat_visible(game, player->last_visible_beat) == SVL_VISIBLE_ON_BOARD)
    player->last_visible_beat++;
}

void svl_player_reset_beat_markers(SVL_GAME *game, int player_slot) {
  if (player_slot < 0 || player_slot >= SVL_MAX_PLAYERS) return;
  game->player[player_slot].first_visible_beat = -1;
  game->player[player_slot].last_visible_beat = -1;
  svl_player_detect_visible_beats(game, player_slot);
}

void svl_player_logic(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  SVL_SONG_TRACK *track = player_track(game->song, player);
  if (!track) return;
  int now = current_tick(game);
  int misses = 0;

  detect_visible_notes(game, player, track);
  svl_player_detect_visible_beats(game, 0);

  // At most one group is declared missed per tick.
  if (player->next_note_count > 0 && note_offset(track, player->next_note[0], now) < -SVL_HIT_WINDOW) {
    set_instrument_audible(game, track, false);
    for (int i = 0; i < player->next_note_count; i++)
      track->notes[player->next_note[i]]->grade = SVL_GRADE_MISSED;
    svl_player_get_next_notes(game->song, player);
    misses = 1;
  }

  find_candidates(player, track, now);
  if (player->controller) svl_read_controller(player->controller);

  if (strummed(player)) {
    misses += judge_strum(game, player, track, now);
  } else {
    hold_sustain(game->song, player, track, now);
    try_hammer_on(game, player, track, now, misses);
  }
  apply_misses(game, player, misses);
}

void svl_game_get_player_results(SVL_GAME *game) {
  SVL_PLAYER *player = &game->player[0];
  const SVL_SONG_TRACK *track = player_track(game->song, player);
  int count = note_count(track);
  player->notes_judged = player->notes_hit = player->notes_missed = 0;
  player->notes_perfect = player->notes_good = player->notes_bad = 0;
  for (int i = 0; i < count; i++) {
    int grade = track->notes[i]->grade;
    if (grade == SVL_GRADE_NONE) continue;
    player->notes_judged++;
    if (grade == SVL_GRADE_MISSED) player->notes_missed++;
    if (grade >= SVL_GRADE_BAD && grade <= SVL_GRADE_PERFECT) player->notes_hit++;
    if (grade == SVL_GRADE_PERFECT) player->notes_perfect++;
    if (grade == SVL_GRADE_GOOD) player->notes_good++;
    if (grade == SVL_GRADE_BAD) player->notes_bad++;
  }
  if (count > 0 && player->notes_judged == count) {
    int percent = player->notes_hit * 100 / player->notes_judged;
    if (percent < 50)
      player->platinum = 1;
    else if (percent < 75)
      player->platinum = 2;
    else if (percent < 100)
      player->platinum = 3;
    else
      player->platinum = player->notes_perfect + player->notes_good >= player->notes_judged ? 5 : 4;
  } else {
    // A failed song, or groups passed over by strumming a later one.
    player->platinum = 0;
    player->full_combo = 0;
  }
  player->accuracy = player->notes_judged > 0 ? player->notes_hit * 100.0 / player->notes_judged : -1.0;
  player->completion = count > 0 ? static_cast<double>(player->notes_judged) / count * 100.0 : 0.0;
}
