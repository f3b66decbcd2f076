// Request checks of the score server: turns a request target (path and query, as it came
// off the wire) into a checked upload or query, or refuses it with a message. Every
// limit the client's records impose is enforced here, before anything reaches storage.
// No sockets and no storage, so it can be tested and fuzzed on its own.
#pragma once
#include <string_view>

constexpr int SCORE_KEY_MAX = 63;            // game, version, mode, option, in bytes
constexpr int SCORE_TEXT_MAX = 255;          // name and extra, in bytes
constexpr int SCORE_LIMIT_MAX = 100;         // rows a query may ask for
constexpr int SCORE_LIMIT_DEFAULT = 10;      // rows when a query names no limit
constexpr unsigned long SCORE_MAX = 4294967295ul;  // scores are whole numbers of 32 bits
constexpr size_t SCORE_TARGET_MAX = 4096;    // request target bytes; real ones stay below 2 kB
constexpr int SCORE_MESSAGE_SIZE = 128;

constexpr const char *SCORE_INSERT_SCRIPT = "kwnet2/leaderboards/insert.php";
constexpr const char *SCORE_QUERY_SCRIPT = "kwnet2/leaderboards/query.php";

enum SCORE_REQUEST_KIND { SCORE_REQUEST_INSERT, SCORE_REQUEST_QUERY };

// Outcome of score_check_request.
enum SCORE_CHECK {
  SCORE_CHECK_ACCEPTED,   // the request record is filled
  SCORE_CHECK_NOT_FOUND,  // not one of the two scripts below the prefix
  SCORE_CHECK_REFUSED,    // one of the scripts, but the arguments are unusable
};

// A board: the four keys an upload or a query names.
struct SCORE_BOARD {
  char game[SCORE_KEY_MAX + 1];
  char version[SCORE_KEY_MAX + 1];
  char mode[SCORE_KEY_MAX + 1];
  char option[SCORE_KEY_MAX + 1];
};

// A checked request; texts are decoded, valid UTF-8 without control characters.
struct SCORE_REQUEST {
  SCORE_REQUEST_KIND kind;
  SCORE_BOARD board;
  char name[SCORE_TEXT_MAX + 1];   // uploads: the player, never empty
  char extra[SCORE_TEXT_MAX + 1];  // uploads: empty when not given
  unsigned long score;             // uploads: 0 to SCORE_MAX
  int limit;                       // queries: 1 to SCORE_LIMIT_MAX
  bool ascend;                     // queries: lowest first ("ascend=true")
  char message[SCORE_MESSAGE_SIZE];  // why a request was refused
};

// Checks one request target ("/prefix/kwnet2/leaderboards/query.php?game=..."). prefix
// begins and ends with "/". Arguments are percent-decoded ("+" is a space); unknown ones
// are ignored; a known one given twice, missing, too long, badly encoded, not UTF-8 or
// holding control characters refuses the request with a message in request->message.
SCORE_CHECK score_check_request(std::string_view target, std::string_view prefix,
                                SCORE_REQUEST *request);
