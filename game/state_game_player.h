// Player judgement and scoring: once per logic tick decides which notes of the chart
// were hit, missed or passed, grades hits by timing, keeps streak, multiplier, life,
// score and full combo, tracks the note and beat ranges the board draws, and turns the
// judged notes into the end-of-song statistics.
// A pure engine: reads the guitar controller, the chart and the game clock and writes
// the player record; its only side effect outside is the gain of the played stream.
// Depends on the chart (game/song), song audio (gain), the guitar (game/controller)
// and the profile's stored best score (game/profile, game/obfuscate).
#pragma once

#include <iterator>  // std::size

struct SVL_GAME;
struct SVL_SONG;
struct SVL_PROFILE;
struct SVL_CONTROLLER_HOLDER;

constexpr int SVL_MAX_PLAYERS = 8;              // player slots of a game; only 0 plays
constexpr int SVL_PLAYER_MAX_GROUP_NOTES = 32;  // notes of one chord group
constexpr int SVL_PLAYER_MAX_CANDIDATES = 16;   // groups inside the hit window at once

// Timing grades written into a note's `grade`.
constexpr int SVL_GRADE_NONE = 0;  // not judged
constexpr int SVL_GRADE_MISSED = 1;
constexpr int SVL_GRADE_BAD = 2;
constexpr int SVL_GRADE_OKAY = 3;
constexpr int SVL_GRADE_GOOD = 4;
constexpr int SVL_GRADE_PERFECT = 5;

// The timing grades, best first: a hit whose offset (start - now) lies within
// +-max_offset ticks, and not within a better grade's, earns `points` a note.
struct SVL_GRADE_WINDOW {
  int grade;
  int max_offset;
  int points;
};
constexpr SVL_GRADE_WINDOW svl_grade_window[] = {
    {SVL_GRADE_PERFECT, 1, 60},
    {SVL_GRADE_GOOD, 2, 45},
    {SVL_GRADE_OKAY, 5, 30},
    {SVL_GRADE_BAD, 8, 15},
};

// A note is judgeable while its offset lies within +-this many ticks: Bad's window.
constexpr int SVL_HIT_WINDOW = svl_grade_window[std::size(svl_grade_window) - 1].max_offset;

// Results of svl_player_note_visible and svl_player_beat_visible.
constexpr int SVL_VISIBLE_PASSED = -1;
constexpr int SVL_VISIBLE_ON_BOARD = 0;
constexpr int SVL_VISIBLE_AHEAD = 1;

// Board distances (ticks ahead x speed) of the far end and of the point behind the
// player where things leave the board.
constexpr double SVL_BOARD_FAR = 2176.0;
constexpr double SVL_BOARD_NEAR = -640.0;

// Note indices of one group of notes sharing a start.
struct SVL_PLAYER_NOTE_GROUP {
  int note[SVL_PLAYER_MAX_GROUP_NOTES];
  int count;
};

struct SVL_PLAYER {
  SVL_PROFILE *profile;               // the playing profile (not owned)
  SVL_CONTROLLER_HOLDER *controller;  // the instance's guitar (not owned)
  int track;                          // chart track index
  int difficulty;                     // 0 to 3
  int score;
  int high_score;                             // best stored score for this chart, 0 if none
  int streak;                                 // consecutive hit groups
  int life;                                   // starts at 100, never above; may go below 0
  int miss_chain;                             // groups missed since the last hit, 0 to 4
  int multiplier;                             // 1 to 4
  unsigned char full_combo;                   // cleared by any miss or stray strum
  int next_note[SVL_PLAYER_MAX_GROUP_NOTES];  // the next group to judge
  int next_note_count;                        // 0 once the chart is exhausted
  int hit_note[SVL_PLAYER_MAX_GROUP_NOTES];   // the group hit last, while it may be held
  int hit_note_count;                         // 0 when no group is held
  unsigned char hopo_hit;                     // hit_note was taken as a hammer-on
  int hopo_score;                             // the points that hammer-on gave
  SVL_PLAYER_NOTE_GROUP candidate[SVL_PLAYER_MAX_CANDIDATES];  // groups in the window
  int candidate_count;
  int first_visible_note, last_visible_note;  // range the board draws; -1 until found
  int first_visible_beat, last_visible_beat;  // range of beat markers; -1 until found
  int platinum;                               // result rating 0 to 5
  double accuracy;                            // percent of judged notes hit; -1 if none judged
  double completion;                          // percent of the chart's notes judged
  int notes_judged, notes_hit, notes_missed, notes_perfect, notes_good, notes_bad;
};

// Prepares player slot 0 of a game whose `song`, `song_id` and the player's `profile`,
// `controller`, `track` and `difficulty` are set: resets the counters, reads the best
// score from the profile (0 when absent or unreadable) and finds the first group.
void svl_initialize_player(SVL_GAME *game);

// One tick of judgement for player slot 0 at now = position - av_delay: reads the
// guitar once, judges, scores and updates the visible ranges. Call before advancing
// the game's position.
void svl_player_logic(SVL_GAME *game);

// Moves the player's `next_note` to the group after the current one. Returns false,
// with `next_note_count` 0, when the chart has no further group.
bool svl_player_get_next_notes(const SVL_SONG *song, SVL_PLAYER *player);

// Fret tests of the notes named by `notes` (indices into the player's note list)
// against the frets held on the guitar. Exact: the held frets equal the chord's.
// Lenient: every chord fret is held and nothing above the chord's highest fret.
bool svl_player_check_notes(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes, int count);
bool svl_player_check_notes_lenient(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes,
                                    int count);

// The fret mask (bit f for fret f) of the notes named by `notes`; 0 without a list.
int svl_player_get_chord_mask(const SVL_SONG *song, const SVL_PLAYER *player, const int *notes, int count);

// The lenient rule on fret masks: every chord fret held, nothing above its highest.
bool svl_player_is_lenient_match(int chord, int held);

// Where note or beat marker `index` is for player slot 0: SVL_VISIBLE_PASSED,
// SVL_VISIBLE_ON_BOARD or SVL_VISIBLE_AHEAD.
int svl_player_note_visible(const SVL_GAME *game, int index);
int svl_player_beat_visible(const SVL_GAME *game, int index);

// Moves the beat-marker range of a player slot forward to the markers on the board.
void svl_player_detect_visible_beats(SVL_GAME *game, int player);

// Forgets a player slot's beat-marker range and searches it again (after a rewind).
void svl_player_reset_beat_markers(SVL_GAME *game, int player);

// End-of-song statistics of player slot 0 over every note of its track and difficulty:
// the note counts, `platinum`, `accuracy` and `completion`; clears `full_combo` when
// some notes were never judged.
void svl_game_get_player_results(SVL_GAME *game);
