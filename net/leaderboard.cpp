// Online leaderboards: the upload and query requests and copying a reply into rows.
// Depends on the score client's transport (net/kwnet) and the score protocol's names.
#include "net/leaderboard.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/kwnet.h"
#include "net/score_protocol.h"

namespace {

// True only for a non-null text that fits with its terminator: a 63-byte key fits a 64-byte field,
// but a 64-byte key does not.
bool fits(const char *text, size_t size) { return text && std::strlen(text) < size; }

// A decimal score as atoi reads it (leading blanks and sign, leading digits, 0 when
// none), held to the range of an int instead of overflowing.
int read_score(const char *text) {
  // strtoll stops at the first non-digit and saturates on huge input before the clamp. The
  // protocol's largest score "4294967295" becomes INT_MAX rather than wrapping to -1, which would
  // look like a row never filled.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The && chain stops at the first failure, such as a null key, and leaves the list partly filled.
// Callers treat false as unusable but must still destroy the list.
bool add_board_keys(KWNET_ARGUMENTS *arguments, const char *game, const char *version,
                    const char *mode, const char *option) {
  return kwnet_add_argument(arguments, KWNET_ARGUMENT_GAME, game) &&
         kwnet_add_argument(arguments, KWNET_ARGUMENT_VERSION, version) &&
         kwnet_add_argument(arguments, KWNET_ARGUMENT_MODE, mode) &&
         kwnet_add_argument(arguments, KWNET_ARGUMENT_OPTION, option);
}

// A field is copied only when the entry has it, so a missing name, score or extra leaves that part
// of the row as the previous download left it. Texts longer than 255 bytes are cut to fit.
void copy_row(const KWNET_DATA *data, int index, KWNET_LEADERBOARD_ENTRY *row) {
  if (const char *name = kwnet_get_data_entry_field(data, index, KWNET_ROW_NAME))
    kwnet_strcpy(row->name, name, KWNET_SCORE_TEXT_SIZE);
  if (const char *score = kwnet_get_data_entry_field(data, index, KWNET_ROW_SCORE))
    row->score = read_score(score);
  if (const char *extra = kwnet_get_data_entry_field(data, index, KWNET_ROW_EXTRA))
    kwnet_strcpy(row->extra, extra, KWNET_SCORE_TEXT_SIZE);
}

}  // namespace

KWNET_LEADERBOARD *kwnet_get_leaderboard(const char *url, const char *game,
                                         const char *version, const char *mode,
                                         const char *option, int count, int ascend) {
  // A key cut short would name another board, so a text that does not fit is refused.
  if (count < 1 || !fits(url, KWNET_LEADERBOARD_URL_SIZE) ||
      !fits(game, KWNET_BOARD_KEY_SIZE) || !fits(version, KWNET_BOARD_KEY_SIZE) ||
      !fits(mode, KWNET_BOARD_KEY_SIZE) || !fits(option, KWNET_BOARD_KEY_SIZE))
    return nullptr;
  // calloc zeroes the record, so entry starts null and every text starts empty.
  auto *board = static_cast<KWNET_LEADERBOARD *>(std::calloc(1, sizeof(KWNET_LEADERBOARD)));
  if (!board) return nullptr;
  board->entry = static_cast<KWNET_LEADERBOARD_ENTRY **>(
      std::calloc(static_cast<size_t>(count), sizeof(KWNET_LEADERBOARD_ENTRY *)));
  if (!board->entry) {
    std::free(board);
    return nullptr;
  }
  // slots is set before any row exists so that kwnet_destroy_leaderboard can walk all count
  // pointers on a partial failure. The rows not yet made are still null from calloc, and freeing
  // them does nothing.
  board->slots = count;
  for (int i = 0; i < count; i++) {
    board->entry[i] =
        static_cast<KWNET_LEADERBOARD_ENTRY *>(std::calloc(1, sizeof(KWNET_LEADERBOARD_ENTRY)));
    if (!board->entry[i]) {
      kwnet_destroy_leaderboard(board);
      return nullptr;
    }
    // -1 marks a row that no download has filled yet.
    board->entry[i]->score = -1;
  }
  // This holds only until the download below, which sets entries to the number of rows received.
  // On failure the board is destroyed instead.
  board->entries = count;
  kwnet_strcpy(board->url, url, KWNET_LEADERBOARD_URL_SIZE);
  kwnet_strcpy(board->game, game, KWNET_BOARD_KEY_SIZE);
  kwnet_strcpy(board->version, version, KWNET_BOARD_KEY_SIZE);
  kwnet_strcpy(board->mode, mode, KWNET_BOARD_KEY_SIZE);
  kwnet_strcpy(board->option, option, KWNET_BOARD_KEY_SIZE);
  board->ascend = ascend;
  // A board is returned only after its first download succeeded.
  if (!kwnet_update_leaderboard(board)) {
    kwnet_destroy_leaderboard(board);
    return nullptr;
  }
  return board;
}

int kwnet_update_leaderboard(KWNET_LEADERBOARD *board) {
  if (!board) return 0;
  char limit[16];
  // An int needs at most 11 characters, so 16 bytes always hold it. The limit is slots, never the
  // last reply's row count.
  std::snprintf(limit, sizeof limit, "%d", board->slots);
  KWNET_ARGUMENTS *arguments = kwnet_create_arguments();
  // Each step runs only if the previous one succeeded. ascend is sent only when the board asks for
  // lowest scores first.
  bool built =
      arguments &&
      add_board_keys(arguments, board->game, board->version, board->mode, board->option) &&
      (!board->ascend ||
       kwnet_add_argument(arguments, KWNET_ARGUMENT_ASCEND, KWNET_ASCEND_TRUE)) &&
      kwnet_add_argument(arguments, KWNET_ARGUMENT_LIMIT, limit);
  KWNET_DATA *data = built ? kwnet_get_data(board->url, arguments) : nullptr;
  // The list is released whether or not the request went out. This includes a null list from a
  // failed create.
  kwnet_destroy_arguments(arguments);
  if (!data) return 0;
  // Surplus rows are dropped. For example, 12 entries for 10 slots copy 10 rows, and a status
  // reply with 0 entries leaves an empty board and still returns 1.
  int rows = data->entries < board->slots ? data->entries : board->slots;
  for (int i = 0; i < rows; i++) copy_row(data, i, board->entry[i]);
  board->entries = rows;
  kwnet_destroy_data(data);
  return 1;
}

void kwnet_clear_leaderboard(KWNET_LEADERBOARD *board) {
  if (board) board->entries = 0;
}

void kwnet_destroy_leaderboard(KWNET_LEADERBOARD *board) {
  if (!board) return;
  // Every made row is freed up to slots, not entries, because rows past entries still belong to
  // the board.
  for (int i = 0; board->entry && i < board->slots; i++) std::free(board->entry[i]);
  std::free(board->entry);
  std::free(board);
}

int kwnet_upload_score(const char *url, const char *game, const char *version,
                       const char *mode, const char *option, const char *name,
                       unsigned long score, const char *extra) {
  char score_text[32];
  // 32 bytes hold any unsigned long in decimal, even a 64-bit one of 20 digits.
  std::snprintf(score_text, sizeof score_text, "%lu", score);
  KWNET_ARGUMENTS *arguments = kwnet_create_arguments();
  // A null board key, name or score text makes its argument fail, so no request is sent. extra is
  // simply left out when null.
  bool built = arguments && add_board_keys(arguments, game, version, mode, option) &&
               kwnet_add_argument(arguments, KWNET_ARGUMENT_NAME, name) &&
               kwnet_add_argument(arguments, KWNET_ARGUMENT_SCORE, score_text) &&
               (!extra || kwnet_add_argument(arguments, KWNET_ARGUMENT_EXTRA, extra));
  long status = 0;
  // status stays 0 when no request was made or the transfer failed. In both cases text is null.
  char *text = built ? kwnet_get_raw_reply(url, arguments, &status) : nullptr;
  kwnet_destroy_arguments(arguments);
  // A null text parses to null, so a failed transfer needs no separate check and ends as not
  // stored.
  KWNET_DATA *data = kwnet_get_data_from_string(text);
  std::free(text);
  // A server that could not store the score says so with an error status or an "Error"
  // reply (a full disk, a database gone): the score is not on the board.
  bool stored = data && status < 400 && std::strncmp(data->header, "Error", 5) != 0;
  kwnet_destroy_data(data);
  return stored ? 1 : 0;
}
