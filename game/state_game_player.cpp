// Player judgement and scoring: the per-tick rules that turn a snapshot of the guitar
// and the game clock into grades, streak, multiplier, life and score, the visible note
// and beat ranges of the board, and the end-of-song statistics.
// Depends on the chart (game/song) and the guitar's binding numbers (game/controller).
#include "game/state_game_player.h"

#include <algorithm>
#include <cstdlib>

#include "game/controller.h"
#include "game/song.h"

namespace {

constexpr int MAX_MULTIPLIER = 4;
constexpr int HITS_PER_MULTIPLIER_STEP = 8;
constexpr int MAX_LIFE = 100;
constexpr int MAX_MISS_CHAIN = 4;
constexpr int MAX_STRUM_LIFE_GAIN = 4;       // a strummed hit restores at most this much life
constexpr int HELD_GROUP_STRUM_POINTS = 30;  // a note held while strumming on
constexpr int SUSTAIN_POINTS = 5;            // a held sustain note, per tick

constexpr unsigned FRET_BITS = (1u << SVL_GUITAR_FRETS) - 1;

// One tick's judgement: the rules' view of the moment and what they have reported so far.
struct TICK {
  SVL_PLAYER *player;
  SVL_SONG_TRACK *track;
  const SVL_PLAYER_INPUT *input;
  int now;
  SVL_PLAYER_REPORT report;
};

int note_count(const SVL_SONG_TRACK *track) { return track && track->notes ? track->note_count : 0; }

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

int held_frets(const SVL_PLAYER_INPUT *input) { return static_cast<int>(input->held & FRET_BITS); }

bool strummed(const SVL_PLAYER_INPUT *input) {
  // The strum-fast input strums both when it goes down and when it comes up.
  return (input->pressed & (1u << SVL_GUITAR_STRUM_DOWN | 1u << SVL_GUITAR_STRUM_UP | 1u << SVL_GUITAR_STRUM_FAST)) ||
         (input->released & 1u << SVL_GUITAR_STRUM_FAST);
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

void report_hit(SVL_PLAYER_REPORT *report, const int *notes, int count, int grade) {
  report->hit_grade = grade;
  report->hit_note = notes[0];
  report->hit_note_count = count;
  report->instrument = SVL_INSTRUMENT_RESTORED;
}

void copy_group(int *to, int *to_count, const int *from, int from_count) {
  std::copy(from, from + from_count, to);
  *to_count = from_count;
}

int visible_at(double ticks_ahead_head, double ticks_ahead_tail, double speed) {
  if (ticks_ahead_head * speed > SVL_BOARD_FAR) return SVL_VISIBLE_AHEAD;
  return ticks_ahead_tail * speed > SVL_BOARD_NEAR ? SVL_VISIBLE_ON_BOARD : SVL_VISIBLE_PASSED;
}

void detect_visible_notes(SVL_PLAYER *player, const SVL_SONG_TRACK *track, int now, double speed) {
  int end = note_count(track) - 1;
  if (end < 0) return;
  if (player->first_visible_note < 0) {
    if (svl_player_note_visible(track, 0, now, speed) != SVL_VISIBLE_ON_BOARD) return;
    player->first_visible_note = 0;
    player->last_visible_note = 0;
  }
  while (player->first_visible_note < end &&
         svl_player_note_visible(track, player->first_visible_note, now, speed) == SVL_VISIBLE_PASSED)
    player->first_visible_note++;
  // The range ends on the first note not yet reached.
  while (player->last_visible_note < end &&
         svl_player_note_visible(track, player->last_visible_note, now, speed) == SVL_VISIBLE_ON_BOARD)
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
bool strum_confirms_hammer_on(const TICK &tick) {
  const SVL_PLAYER *player = tick.player;
  if (player->hit_note_count <= 0 || !player->hopo_hit ||
      !svl_player_check_notes(tick.track, tick.input, player->hit_note, player->hit_note_count))
    return false;
  if (player->next_note_count > 0 &&
      svl_player_check_notes(tick.track, tick.input, player->next_note, player->next_note_count) &&
      std::abs(note_offset(tick.track, player->next_note[0], tick.now)) <=
          std::abs(note_offset(tick.track, player->hit_note[0], tick.now)))
    return false;
  return true;
}

// Returns how many earlier candidate groups a strum passed over (they count as misses).
int judge_strum(TICK &tick) {
  SVL_PLAYER *player = tick.player;
  SVL_SONG_TRACK *track = tick.track;
  if (strum_confirms_hammer_on(tick)) {
    player->score -= player->hopo_score;
    player->hopo_hit = 0;
    int grade = grade_for_offset(note_offset(track, player->hit_note[0], tick.now));
    for (int i = 0; i < player->hit_note_count; i++) track->notes[player->hit_note[i]]->grade = grade;
    player->score += player->hit_note_count * points_for_grade(grade) * player->multiplier;
    tick.report.hit_grade = grade;
    tick.report.hit_note = player->hit_note[0];
    tick.report.hit_note_count = player->hit_note_count;
    tick.report.regraded = true;
    return 0;
  }
  player->score += HELD_GROUP_STRUM_POINTS * player->hit_note_count * player->multiplier;
  for (int k = 0; k < player->candidate_count; k++) {
    const SVL_PLAYER_NOTE_GROUP *group = &player->candidate[k];
    if (!svl_player_check_notes(track, tick.input, group->note, group->count)) continue;
    int grade = grade_for_offset(note_offset(track, group->note[0], tick.now));
    mark_hit(track, group->note, group->count, grade);
    report_hit(&tick.report, group->note, group->count, grade);
    copy_group(player->hit_note, &player->hit_note_count, group->note, group->count);
    player->multiplier = multiplier_for_streak(player->streak);
    player->miss_chain = 0;
    player->streak++;
    player->hopo_hit = 0;
    player->score += group->count * points_for_grade(grade) * player->multiplier;
    player->life = std::min(player->life + std::min(player->streak, MAX_STRUM_LIFE_GAIN), MAX_LIFE);
    copy_group(player->next_note, &player->next_note_count, group->note, group->count);
    svl_player_get_next_notes(track, player);
    tick.report.passed_groups = k;
    return k;
  }
  // A strum with nothing to hit breaks the streak but costs no life.
  tick.report.stray_strum = true;
  tick.report.instrument = SVL_INSTRUMENT_SILENCED;
  player->hit_note_count = 0;
  player->streak = 0;
  player->multiplier = 1;
  player->full_combo = 0;
  return 0;
}

void hold_sustain(const TICK &tick) {
  SVL_PLAYER *player = tick.player;
  if (player->hit_note_count <= 0) return;
  const SVL_SONG_NOTE *first = tick.track->notes[player->hit_note[0]];
  if (tick.now > first->start + first->length) {
    player->hit_note_count = 0;
    return;
  }
  // A hammer-on chord may be held with lower frets down, as it could be taken.
  bool held = first->hopo
                  ? svl_player_check_notes_lenient(tick.track, tick.input, player->hit_note, player->hit_note_count)
                  : svl_player_check_notes(tick.track, tick.input, player->hit_note, player->hit_note_count);
  if (!held) {
    player->hit_note_count = 0;
    return;
  }
  if (first->start > tick.now) return;
  for (int i = 0; i < player->hit_note_count; i++) tick.track->notes[player->hit_note[i]]->played_to = tick.now;
  player->multiplier = multiplier_for_streak(player->streak);
  player->score += SUSTAIN_POINTS * player->hit_note_count * player->multiplier;
}

void try_hammer_on(TICK &tick, int misses) {
  SVL_PLAYER *player = tick.player;
  SVL_SONG_TRACK *track = tick.track;
  if (player->next_note_count <= 0 || player->streak <= 0 || misses != 0) return;
  if (!track->notes[player->next_note[0]]->hopo) return;
  int offset = note_offset(track, player->next_note[0], tick.now);
  if (offset < -SVL_HIT_WINDOW || offset > SVL_HIT_WINDOW) return;
  if (!svl_player_check_notes_lenient(track, tick.input, player->next_note, player->next_note_count)) return;
  int grade = grade_for_offset(offset);
  mark_hit(track, player->next_note, player->next_note_count, grade);
  report_hit(&tick.report, player->next_note, player->next_note_count, grade);
  tick.report.hammer_on = true;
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
  svl_player_get_next_notes(track, player);
}

void apply_misses(SVL_PLAYER *player, int misses, bool no_fail) {
  if (misses <= 0) return;
  player->streak = 0;
  player->multiplier = 1;
  player->full_combo = 0;
  for (int i = 0; i < misses; i++) {
    player->miss_chain = std::min(player->miss_chain + 1, MAX_MISS_CHAIN);
    if (!no_fail) player->life -= player->miss_chain;
  }
}

}  // namespace

SVL_PLAYER_INPUT svl_update_player_input(SVL_PLAYER_INPUT previous, unsigned down) {
  // A binding is pressed and released for exactly the one tick after it changes.
  return {down, down & ~previous.held, ~down & previous.held};
}

SVL_SONG_TRACK *svl_get_player_track(const SVL_SONG *song, const SVL_PLAYER *player) {
  if (!song || player->track < 0 || player->track >= SVL_SONG_MAX_TRACKS || player->difficulty < 0 ||
      player->difficulty >= SVL_SONG_MAX_DIFFICULTIES)
    return nullptr;
  return const_cast<SVL_SONG_TRACK *>(&song->track[player->track][player->difficulty]);
}

void svl_initialize_player(SVL_PLAYER *player, const SVL_SONG_TRACK *track, int high_score) {
  player->hit_note_count = 0;
  player->streak = 0;
  player->multiplier = 1;
  player->life = MAX_LIFE;
  player->miss_chain = 0;
  player->full_combo = 1;
  player->score = 0;
  player->high_score = high_score;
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
  svl_player_get_next_notes(track, player);
}

bool svl_player_get_next_notes(const SVL_SONG_TRACK *track, SVL_PLAYER *player) {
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

int svl_player_get_chord_mask(const SVL_SONG_TRACK *track, const int *notes, int count) {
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

bool svl_player_check_notes(const SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input, const int *notes,
                            int count) {
  if (!track) return false;
  return held_frets(input) == svl_player_get_chord_mask(track, notes, count);
}

bool svl_player_check_notes_lenient(const SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input,
                                    const int *notes, int count) {
  if (!track) return false;
  return svl_player_is_lenient_match(svl_player_get_chord_mask(track, notes, count), held_frets(input));
}

int svl_player_note_visible(const SVL_SONG_TRACK *track, int index, int now, double speed) {
  if (index < 0 || index >= note_count(track)) return SVL_VISIBLE_PASSED;
  const SVL_SONG_NOTE *note = track->notes[index];
  return visible_at(note->start - now, note->start + note->length - now, speed);
}

int svl_player_beat_visible(const SVL_SONG *song, int index, int now, double speed) {
  if (!song || !song->beat || index < 0 || index >= song->beat_count) return SVL_VISIBLE_PASSED;
  int ahead = song->beat[index]->start - now;
  return visible_at(ahead, ahead, speed);
}

void svl_player_detect_visible_beats(SVL_PLAYER *player, const SVL_SONG *song, int now, double speed) {
  if (!song || !song->beat) return;
  int end = song->beat_count - 1;
  if (end < 0) return;
  if (player->first_visible_beat < 0) {
    // Both ends stay on real markers even when none is on the board yet, so the board
    // can always index them.
    int first = 0;
    while (first < end && svl_player_beat_visible(song, first, now, speed) != SVL_VISIBLE_ON_BOARD) first++;
    player->first_visible_beat = first;
    player->last_visible_beat = first;
  }
  while (player->first_visible_beat < end &&
         svl_player_beat_visible(song, player->first_visible_beat, now, speed) == SVL_VISIBLE_PASSED)
    player->first_visible_beat++;
  while (player->last_visible_beat < end &&
         svl_player_beat_visible(song, player->last_visible_beat, now, speed) == SVL_VISIBLE_ON_BOARD)
    player->last_visible_beat++;
}

void svl_player_reset_beat_markers(SVL_PLAYER *player, const SVL_SONG *song, int now, double speed) {
  player->first_visible_beat = -1;
  player->last_visible_beat = -1;
  svl_player_detect_visible_beats(player, song, now, speed);
}

SVL_PLAYER_REPORT svl_player_logic(SVL_PLAYER *player, SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input,
                                   int now, double speed, bool no_fail) {
  TICK tick{player, track, input, now, {}};
  if (!track) return tick.report;
  int misses = 0;

  detect_visible_notes(player, track, now, speed);

  // At most one group is declared missed per tick.
  if (player->next_note_count > 0 && note_offset(track, player->next_note[0], now) < -SVL_HIT_WINDOW) {
    tick.report.missed_groups = 1;
    tick.report.instrument = SVL_INSTRUMENT_SILENCED;
    for (int i = 0; i < player->next_note_count; i++)
      track->notes[player->next_note[i]]->grade = SVL_GRADE_MISSED;
    svl_player_get_next_notes(track, player);
    misses = 1;
  }

  find_candidates(player, track, now);

  if (strummed(input)) {
    misses += judge_strum(tick);
  } else {
    hold_sustain(tick);
    try_hammer_on(tick, misses);
  }
  apply_misses(player, misses, no_fail);
  return tick.report;
}

void svl_game_get_player_results(SVL_PLAYER *player, const SVL_SONG_TRACK *track) {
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
