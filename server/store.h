// Score storage of the server: one interface over interchangeable back ends (a table of
// functions per back end, chosen by the location's scheme), with a pool of connections
// so that every worker thread talks to the store on a connection of its own.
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

// One back end. A connection is the back end's own record.
struct SCORE_STORE_DRIVER {
  const char *scheme;  // the location's beginning that selects it ("sqlite:", "postgresql:")
  // Opens a connection to location; null with a message in error on failure.
  void *(*connect)(const char *location, char *error);
  // Creates the table and index when missing (called once, on the first connection).
  bool (*create_schema)(void *connection, char *error);
  // Stores the upload unless the name already holds a score as high on that board;
  // true once committed (also when nothing needed changing).
  bool (*insert)(void *connection, const SCORE_REQUEST *request);
  // Fills rows with the board's best request->limit rows (lowest first with ascend);
  // the number of rows, or -1 on failure.
  int (*query)(void *connection, const SCORE_REQUEST *request, SCORE_ROW *rows);
  void (*disconnect)(void *connection);
};

struct SCORE_STORE {
  const SCORE_STORE_DRIVER *driver;
  std::string location;
  std::mutex lock;           // guards idle
  std::vector<void *> idle;  // connections not in use
};

// Opens the store at location: "sqlite:PATH" (the file is created on first start) or a
// "postgresql://..." / "postgres://..." connection URI. Returns the store, freed with
// score_close_store, or null with a message in error (SCORE_STORE_ERROR_SIZE bytes).
SCORE_STORE *score_open_store(const char *location, char *error);
// Stores an upload (see the driver's insert). A failed connection is replaced and the
// upload tried once more, which is safe since storing a best score twice changes
// nothing. Returns true once committed.
bool score_store_insert(SCORE_STORE *store, const SCORE_REQUEST *request);
// Reads a board's best rows into rows (room for KWNET_QUERY_LIMIT_MAX). Returns the count, or
// -1 on failure, retried once like an upload.
int score_store_query(SCORE_STORE *store, const SCORE_REQUEST *request, SCORE_ROW *rows);
// Closes every connection and frees the store; null is accepted. No call may be running.
void score_close_store(SCORE_STORE *store);
