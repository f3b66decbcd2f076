// Score storage of the server: one interface over interchangeable back ends (a table of
// functions per back end, chosen by the location's scheme), with a pool of connections
// so that every worker thread talks to the store on a connection of its own. A store that
// fails (a full disk, a file-size limit, a read-only file, a lost database server) fails
// the calls made meanwhile and serves again once the cause is gone.
// Every back end keeps each player name's best score per board and commits an upload
// before it reports success.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "server/reply.h"
#include "server/request.h"

constexpr int SCORE_STORE_ERROR_SIZE = 256;

// Why a back end call failed. Failures with the same cause are one fault, which the log
// reports once when it starts and once when it clears, however many requests it fails.
struct SCORE_STORE_FAULT {
  char cause[SCORE_STORE_ERROR_SIZE];   // a few fixed words per kind of fault ("sqlite:
                                        // database or disk is full (File too large)")
  char detail[SCORE_STORE_ERROR_SIZE];  // the back end's own first line about it
};

// One back end. A connection is the back end's own record. A call that fails fills fault.
struct SCORE_STORE_DRIVER {
  const char *scheme;  // the location's beginning that selects it ("sqlite:", "postgresql:")
  // Opens a connection to location; null on failure.
  void *(*connect)(const char *location, SCORE_STORE_FAULT *fault);
  // Creates the table and index when missing (called once, on the first connection).
  bool (*create_schema)(void *connection, SCORE_STORE_FAULT *fault);
  // Stores the upload unless the name already holds a score as high on that board;
  // true once committed (also when nothing needed changing).
  bool (*insert)(void *connection, const SCORE_REQUEST *request, SCORE_STORE_FAULT *fault);
  // Fills rows with the board's best request->limit rows (lowest first with ascend);
  // the number of rows, or -1 on failure.
  int (*query)(void *connection, const SCORE_REQUEST *request, SCORE_ROW *rows,
               SCORE_STORE_FAULT *fault);
  void (*disconnect)(void *connection);
};

struct SCORE_STORE {
  const SCORE_STORE_DRIVER *driver;
  std::string location;
  std::mutex lock;            // guards idle and the fault in force
  std::vector<void *> idle;   // connections not in use
  std::string fault;          // the cause of the fault in force; empty while storage works
  bool fault_fails_uploads = false;  // an upload failed of it: only a stored upload clears it
};

// For the back ends: fills fault with the cause and the first line of detail, both cut to
// fit.
void score_set_store_fault(SCORE_STORE_FAULT *fault, const std::string &cause, const char *detail);

// Opens the store at location: "sqlite:PATH" (the file is created on first start) or a
// "postgresql://..." / "postgres://..." connection URI. Returns the store, freed with
// score_close_store, or null with a message in error (SCORE_STORE_ERROR_SIZE bytes).
SCORE_STORE *score_open_store(const char *location, char *error);
// Stores an upload (see the driver's insert). A failed pooled connection is replaced by a
// fresh one and the upload tried once more, which is safe since storing a best score
// twice changes nothing. Returns true once committed. A fault is logged on standard error
// when it starts and when it clears.
bool score_store_insert(SCORE_STORE *store, const SCORE_REQUEST *request);
// Reads a board's best rows into rows (room for KWNET_QUERY_LIMIT_MAX). Returns the count, or
// -1 on failure, retried and logged like an upload.
int score_store_query(SCORE_STORE *store, const SCORE_REQUEST *request, SCORE_ROW *rows);
// Closes every connection and frees the store; null is accepted. No call may be running.
void score_close_store(SCORE_STORE *store);
