// The score protocol that the game's client and the score server share: the two scripts
// below the server's base URL, the names of their arguments and of a reply row's fields,
// the longest text each may carry, and the board keys the game sends. Constants only,
// with no library behind them, so both sides and their tests include this one header
// and cannot drift apart.
#pragma once

// The scripts, relative to the server's base URL (which ends in "/").
constexpr const char *KWNET_INSERT_SCRIPT = "kwnet2/leaderboards/insert.php";
constexpr const char *KWNET_QUERY_SCRIPT = "kwnet2/leaderboards/query.php";

// Arguments. Both scripts name the board with the first four; an upload adds name, score
// and, when there is one, extra; a query may add ascend and limit.
constexpr const char *KWNET_ARGUMENT_GAME = "game";
constexpr const char *KWNET_ARGUMENT_VERSION = "version";
constexpr const char *KWNET_ARGUMENT_MODE = "mode";
constexpr const char *KWNET_ARGUMENT_OPTION = "option";
constexpr const char *KWNET_ARGUMENT_NAME = "name";
constexpr const char *KWNET_ARGUMENT_SCORE = "score";
constexpr const char *KWNET_ARGUMENT_EXTRA = "extra";
constexpr const char *KWNET_ARGUMENT_ASCEND = "ascend";
constexpr const char *KWNET_ARGUMENT_LIMIT = "limit";
constexpr const char *KWNET_ASCEND_TRUE = "true";  // any other ascend: highest scores first

// The fields of one row of a query's reply.
constexpr const char *KWNET_ROW_NAME = "name";
constexpr const char *KWNET_ROW_SCORE = "score";
constexpr const char *KWNET_ROW_EXTRA = "extra";

// Limits. A size counts the terminator, so a text holds one byte less.
constexpr int KWNET_BOARD_KEY_SIZE = 64;    // game, version, mode and option
constexpr int KWNET_SCORE_TEXT_SIZE = 256;  // a player's name and an upload's extra
constexpr unsigned long KWNET_SCORE_MAX = 4294967295ul;  // scores are whole 32-bit numbers
constexpr int KWNET_QUERY_LIMIT_MAX = 100;     // rows one query may ask for
constexpr int KWNET_QUERY_LIMIT_DEFAULT = 10;  // rows of a query that names no limit

// The game's own board keys; the mode and option name the chart and the song.
constexpr const char *KWNET_BOARD_GAME = "strumvale";
constexpr const char *KWNET_BOARD_VERSION = "0.1";
