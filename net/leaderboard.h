// Online leaderboards on top of the score client: uploading one score to a board and
// downloading a board's best rows. A board is named by four texts: game, version, mode
// and option. Blocking; no Allegro.
#pragma once

#include "net/score_protocol.h"  // the sizes of a row's texts and of the board keys

constexpr int KWNET_LEADERBOARD_URL_SIZE = 1024;

// One row of a board.
struct KWNET_LEADERBOARD_ENTRY {
  char name[KWNET_SCORE_TEXT_SIZE];   // player name, terminated
  int score;                          // as the server sent it; -1 when never filled
  char extra[KWNET_SCORE_TEXT_SIZE];  // free text attached to the score
};

// A downloaded board with a fixed number of row slots.
struct KWNET_LEADERBOARD {
  char url[KWNET_LEADERBOARD_URL_SIZE];  // the query script's URL
  char game[KWNET_BOARD_KEY_SIZE];
  char version[KWNET_BOARD_KEY_SIZE];
  char mode[KWNET_BOARD_KEY_SIZE];
  char option[KWNET_BOARD_KEY_SIZE];
  int ascend;                        // non-zero: lowest scores first
  KWNET_LEADERBOARD_ENTRY **entry;   // `slots` rows made at creation (owned)
  int entries;                       // rows in use, never more than slots
  int slots;                         // rows made at creation; every download asks for
                                     // this many, whatever the last one returned
};

// Makes a board of `count` empty rows (name "", score -1, extra "") and downloads it
// from url. Returns the board, freed with kwnet_destroy_leaderboard, or null when count
// is below 1, a text is null or does not fit its field (URL under 1024 bytes, keys under
// 64), memory runs out or the download fails.
KWNET_LEADERBOARD *kwnet_get_leaderboard(const char *url, const char *game,
                                         const char *version, const char *mode,
                                         const char *option, int count, int ascend);
// Downloads the board again into its rows. Returns 1, or 0 (board unchanged) for a null
// board or a failed download. A status reply ("ack", "Error: ...") gives an empty board
// and 1. Rows beyond the slots are dropped; rows keep their old values for fields the
// reply lacks.
int kwnet_update_leaderboard(KWNET_LEADERBOARD *board);
// Marks every row unused (entries 0); the rows stay allocated.
void kwnet_clear_leaderboard(KWNET_LEADERBOARD *board);
// Releases the rows and the board; null is accepted.
void kwnet_destroy_leaderboard(KWNET_LEADERBOARD *board);

// Uploads one score ("%lu") to a board, with extra only when it is not null. Returns 1
// when the server sent a reply that parses, 0 when the arguments cannot be built, no
// usable reply came, or the server refused the score: an HTTP error status (400 and
// above) or an "Error..." reply.
int kwnet_upload_score(const char *url, const char *game, const char *version,
                       const char *mode, const char *option, const char *name,
                       unsigned long score, const char *extra);
