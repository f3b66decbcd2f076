// Player judgement and scoring: once per logic tick decides which notes of the chart
// were hit, missed or passed, grades hits by timing, keeps streak, multiplier, life,
// score and full combo, tracks the note and beat ranges the board draws, and turns the
// judged notes into the end-of-song statistics.
// A pure engine: it is fed a snapshot of the guitar's bindings, the clock and the note
// list, writes the player record and the notes' grades, and reports what happened; it
// touches no device, audio, drawing or file, so the game screen, the headless judge,
// the bot and the tests all run the same rules.
// Depends on the chart (game/song) and the guitar's binding numbers (game/controller).
#pragma once

#include <iterator>  // std::size

struct SVL_SONG;
struct SVL_SONG_TRACK;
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
  SVL_PROFILE *profile;               // the playing profile, which keeps the scores (not owned)
  SVL_CONTROLLER_HOLDER *controller;  // the guitar the game screen reads (not owned); the rules
                                      // get its snapshot instead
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

// The guitar as the rules see it on one tick: a bit per binding (bit b for binding b of
// the guitar, SVL_GUITAR_* in game/controller.h), all clear before the first tick.
struct SVL_PLAYER_INPUT {
  unsigned held;      // down this tick
  unsigned pressed;   // went down this tick
  unsigned released;  // came up this tick
};

// The snapshot after a tick on which the bindings in `down` are down, from the one
// before: the same held, pressed and released that kwf_update_controller gives a
// controller fed the same down states tick after tick. So the whole input of a game is
// its sequence of down bits.
SVL_PLAYER_INPUT svl_update_player_input(SVL_PLAYER_INPUT previous, unsigned down);

// What the played instrument's stream should do after a tick.
constexpr int SVL_INSTRUMENT_UNCHANGED = 0;
constexpr int SVL_INSTRUMENT_SILENCED = 1;  // a miss or a stray strum: the part drops out
constexpr int SVL_INSTRUMENT_RESTORED = 2;  // a hit: the part plays again

// What one tick of judgement did, for the game screen to act on (the instrument's gain)
// and for whatever shows or keeps the play; later events (star power) join it here.
struct SVL_PLAYER_REPORT {
  int hit_grade;       // SVL_GRADE_* of the group hit or graded again; SVL_GRADE_NONE: no hit
  int hit_note;        // with a hit: note index of the group's first note
  int hit_note_count;  // with a hit: notes in the group
  bool hammer_on;      // the hit was fretted without a strum
  bool regraded;       // a strum confirmed the held hammer-on and graded it again
  int missed_groups;   // groups that went by unplayed (at most one a tick)
  int passed_groups;   // earlier groups in the window that a strummed hit passed over
  bool stray_strum;    // a strum with nothing to hit
  int instrument;      // SVL_INSTRUMENT_*: the tick's last change to the instrument
};

// The note list a player plays: its track and difficulty of the chart. Null without a
// chart or when they lie outside the chart's table. Owned by the chart.
SVL_SONG_TRACK *svl_get_player_track(const SVL_SONG *song, const SVL_PLAYER *player);

// Prepares a player whose `track` and `difficulty` are set for a new game on `track`'s
// notes (null: none): resets the counters and statistics, takes `high_score` as the
// best score stored for this chart (0 when there is none) and finds the first group.
void svl_initialize_player(SVL_PLAYER *player, const SVL_SONG_TRACK *track, int high_score);

// One tick of judgement at `now` (the game clock minus the A/V delay, in ticks) on the
// player's note list with the guitar in `input`: moves the visible note range for board
// speed `speed`, declares a passed group missed, judges strums, sustains and hammer-ons,
// and scores; misses cost life unless `no_fail`. Writes the player and the notes'
// grades and returns what happened.
SVL_PLAYER_REPORT svl_player_logic(SVL_PLAYER *player, SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input,
                                   int now, double speed, bool no_fail);

// Moves the player's `next_note` to the group after the current one in `track`. Returns
// false, with `next_note_count` 0, when the list has no further group (or is null).
bool svl_player_get_next_notes(const SVL_SONG_TRACK *track, SVL_PLAYER *player);

// Fret tests of the notes named by `notes` (indices into `track`) against the frets
// held in `input`. Exact: the held frets equal the chord's. Lenient: every chord fret is
// held and nothing above the chord's highest fret. False without a list.
bool svl_player_check_notes(const SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input, const int *notes,
                            int count);
bool svl_player_check_notes_lenient(const SVL_SONG_TRACK *track, const SVL_PLAYER_INPUT *input,
                                    const int *notes, int count);

// The fret mask (bit f for fret f) of the notes named by `notes`; 0 without a list.
int svl_player_get_chord_mask(const SVL_SONG_TRACK *track, const int *notes, int count);

// The lenient rule on fret masks: every chord fret held, nothing above its highest.
bool svl_player_is_lenient_match(int chord, int held);

// Where note `index` of `track` or beat marker `index` of `song` is at `now` for board
// speed `speed`: SVL_VISIBLE_PASSED (also for an index outside the list),
// SVL_VISIBLE_ON_BOARD or SVL_VISIBLE_AHEAD.
int svl_player_note_visible(const SVL_SONG_TRACK *track, int index, int now, double speed);
int svl_player_beat_visible(const SVL_SONG *song, int index, int now, double speed);

// Moves the player's beat-marker range forward to the song's markers on the board at
// `now` for board speed `speed`.
void svl_player_detect_visible_beats(SVL_PLAYER *player, const SVL_SONG *song, int now, double speed);

// Forgets the player's beat-marker range and searches it again (after a rewind).
void svl_player_reset_beat_markers(SVL_PLAYER *player, const SVL_SONG *song, int now, double speed);

// End-of-song statistics of a player over every note of `track`: the note counts,
// `platinum`, `accuracy` and `completion`; clears `full_combo` when some notes were
// never judged.
void svl_game_get_player_results(SVL_PLAYER *player, const SVL_SONG_TRACK *track);
