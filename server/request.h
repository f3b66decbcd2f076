// Request checks of the score server: turns a request target (path and query, as it came
// off the wire) into a checked upload or query, or refuses it with a message. Every
// limit the client's records impose is enforced here, before anything reaches storage.
// No sockets and no storage, so it can be tested and fuzzed on its own.
#pragma once
#include <cstddef>
#include <string_view>

#include "net/score_protocol.h"  // the scripts, their arguments and every text's limit

constexpr size_t SCORE_TARGET_MAX = 4096;  // request target bytes; real ones stay below 2 kB
constexpr int SCORE_MESSAGE_SIZE = 128;

enum SCORE_REQUEST_KIND { SCORE_REQUEST_INSERT, SCORE_REQUEST_QUERY };

// Outcome of score_check_request.
enum SCORE_CHECK {
  SCORE_CHECK_ACCEPTED,   // the request record is filled
  SCORE_CHECK_NOT_FOUND,  // not one of the two scripts below the prefix
  SCORE_CHECK_REFUSED,    // one of the scripts, but the arguments are unusable
};

// A board: the four keys an upload or a query names.
struct SCORE_BOARD {
  char game[KWNET_BOARD_KEY_SIZE];
  char version[KWNET_BOARD_KEY_SIZE];
  char mode[KWNET_BOARD_KEY_SIZE];
  char option[KWNET_BOARD_KEY_SIZE];
};

// A checked request; texts are decoded, valid UTF-8 without control characters.
struct SCORE_REQUEST {
  SCORE_REQUEST_KIND kind;
  SCORE_BOARD board;
  char name[KWNET_SCORE_TEXT_SIZE];   // uploads: the player, never empty
  char extra[KWNET_SCORE_TEXT_SIZE];  // uploads: empty when not given
  unsigned long score;                // uploads: 0 to KWNET_SCORE_MAX
  int limit;                          // queries: 1 to KWNET_QUERY_LIMIT_MAX
  bool ascend;                        // queries: lowest first ("ascend=true")
  char message[SCORE_MESSAGE_SIZE];   // why a request was refused
};

// Checks one request target: the prefix, one of the two scripts, then "?" and the query
// ("/prefix/" KWNET_QUERY_SCRIPT "?game=..."). prefix begins and ends with "/". Arguments
// are percent-decoded ("+" is a space); unknown ones are ignored; a known one given
// twice, missing, too long, badly encoded, not UTF-8 or holding control characters
// refuses the request with a message in request->message.
SCORE_CHECK score_check_request(std::string_view target, std::string_view prefix,
                                SCORE_REQUEST *request);
