// Reply texts of the score server, in the format the game's score client reads: "ack"
// for a stored upload, "Error: " and a message for a refusal, and for a query a header
// line and one block of " name: ", " score: ", " extra: " lines per row, each block
// opened by an empty line and the last one closed by one; every line ends in CR LF.
#pragma once
#include <string>

#include "net/score_protocol.h"  // the rows' field names and text sizes

// One stored row: a player's best score on a board.
struct SCORE_ROW {
  char name[KWNET_SCORE_TEXT_SIZE];
  unsigned long score;
  char extra[KWNET_SCORE_TEXT_SIZE];
};

constexpr const char *SCORE_REPLY_HEADER = "leaderboard";

// "ack".
std::string score_reply_ack(void);
// "Error: " followed by message.
std::string score_reply_error(const char *message);
// The data reply holding rows[0] to rows[count - 1] in that order.
std::string score_reply_rows(const SCORE_ROW *rows, int count);
