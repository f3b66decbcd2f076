// The PostgreSQL back end: a libpq connection per worker, statements prepared once per
// connection, every value sent as a parameter. Each upload commits on its own
// (autocommit with the server's synchronous commit) before it is acknowledged.
#include "server/store_postgresql.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <libpq-fe.h>

#include "kwf/handle_template.h"  // KWF_HANDLE
#include "kwf/utf8.h"             // kwf_utf8_copy
#include "server/store_sql.h"

// Serialises schema creation between server processes starting together.
constexpr long long SCHEMA_LOCK_KEY = 0x53564c53434f5245;  // any constant of our own
constexpr const char *CONNECT_TIMEOUT_SECONDS = "5";

namespace {

struct POSTGRESQL_CONNECTION {
  PGconn *pg;
  bool prepared;
};

using RESULT_PTR = KWF_HANDLE<PGresult, PQclear>;

// A lost connection, a server that is down and one that is shutting down are one cause,
// whichever a request happens to meet; any other failure is named by its SQLSTATE (53100:
// the database server's disk is full, 25006: the database is read-only, ...).
void set_fault(PGconn *pg, const PGresult *result, SCORE_STORE_FAULT *fault,
               const char *detail = nullptr) {
  const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  bool unreachable = !pg || PQstatus(pg) == CONNECTION_BAD || !state || state[0] == '\0' ||
                     std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0;
  std::string cause = unreachable ? std::string("postgresql: the database cannot be reached")
                                  : std::string("postgresql: SQLSTATE ") + state;
  score_set_store_fault(fault, cause, detail ? detail : pg ? PQerrorMessage(pg) : "out of memory");
}

void disconnect(void *connection) {
  auto *postgresql = static_cast<POSTGRESQL_CONNECTION *>(connection);
  if (!postgresql) return;
  PQfinish(postgresql->pg);
  delete postgresql;
}

void *connect(const char *location, SCORE_STORE_FAULT *fault) {
  auto *postgresql = new (std::nothrow) POSTGRESQL_CONNECTION{};
  if (!postgresql) {
    score_set_store_fault(fault, "out of memory", "out of memory");
    return nullptr;
  }
  // A worker waits at most this long for an unreachable database server, unless the
  // location says otherwise (its own keys come after, so they win).
  const char *const keys[] = {"connect_timeout", "dbname", nullptr};
  const char *const values[] = {CONNECT_TIMEOUT_SECONDS, location, nullptr};
  postgresql->pg = PQconnectdbParams(keys, values, 1);
  if (PQstatus(postgresql->pg) != CONNECTION_OK ||
      PQsetClientEncoding(postgresql->pg, "UTF8") != 0) {
    std::string detail = std::string("cannot connect to PostgreSQL: ") +
                         (postgresql->pg ? PQerrorMessage(postgresql->pg) : "out of memory");
    set_fault(postgresql->pg, nullptr, fault, detail.c_str());
    disconnect(postgresql);
    return nullptr;
  }
  return postgresql;
}

// Runs sql; on failure fills fault (when given) and returns false.
bool run(PGconn *pg, const std::string &sql, ExecStatusType expected, SCORE_STORE_FAULT *fault) {
  RESULT_PTR result(PQexec(pg, sql.c_str()));
  if (PQresultStatus(result.get()) == expected) return true;
  if (fault) {
    std::string detail = std::string("cannot create the score table: ") + PQerrorMessage(pg);
    set_fault(pg, result.get(), fault, detail.c_str());
  }
  return false;
}

bool create_schema(void *connection, SCORE_STORE_FAULT *fault) {
  PGconn *pg = static_cast<POSTGRESQL_CONNECTION *>(connection)->pg;
  std::string key = std::to_string(SCHEMA_LOCK_KEY);
  bool created = run(pg, "SELECT pg_advisory_lock(" + key + ")", PGRES_TUPLES_OK, fault) &&
                 run(pg, SCORE_SQL_CREATE_TABLE, PGRES_COMMAND_OK, fault) &&
                 run(pg, SCORE_SQL_CREATE_INDEX, PGRES_COMMAND_OK, fault);
  run(pg, "SELECT pg_advisory_unlock(" + key + ")", PGRES_TUPLES_OK, nullptr);
  return created;
}

// Prepares the three statements on a connection's first use.
bool prepare(POSTGRESQL_CONNECTION *postgresql, SCORE_STORE_FAULT *fault) {
  if (postgresql->prepared) return true;
  const char *const statements[][2] = {{"insert", SCORE_SQL_INSERT},
                                       {"query_descending", SCORE_SQL_QUERY_DESCENDING},
                                       {"query_ascending", SCORE_SQL_QUERY_ASCENDING}};
  for (const auto &statement : statements) {
    RESULT_PTR result(PQprepare(postgresql->pg, statement[0], statement[1], 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      set_fault(postgresql->pg, result.get(), fault);
      return false;
    }
  }
  postgresql->prepared = true;
  return true;
}

bool insert(void *connection, const SCORE_REQUEST *request, SCORE_STORE_FAULT *fault) {
  auto *postgresql = static_cast<POSTGRESQL_CONNECTION *>(connection);
  if (!prepare(postgresql, fault)) return false;
  std::string score = std::to_string(request->score);
  const SCORE_BOARD &board = request->board;
  const char *values[] = {board.game,   board.version, board.mode,    board.option,
                          request->name, score.c_str(), request->extra};
  RESULT_PTR result(PQexecPrepared(postgresql->pg, "insert", 7, values, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  set_fault(postgresql->pg, result.get(), fault);
  return false;
}

// The request checks let no text over 255 bytes into the table; a longer one put there by
// other means is cut at a whole character.
void copy_value(const PGresult *result, int row, int column, char *destination) {
  kwf_utf8_copy(destination, KWNET_SCORE_TEXT_SIZE, PQgetvalue(result, row, column));
}

int query(void *connection, const SCORE_REQUEST *request, SCORE_ROW *rows,
          SCORE_STORE_FAULT *fault) {
  auto *postgresql = static_cast<POSTGRESQL_CONNECTION *>(connection);
  if (!prepare(postgresql, fault)) return -1;
  std::string limit = std::to_string(request->limit);
  const SCORE_BOARD &board = request->board;
  const char *values[] = {board.game, board.version, board.mode, board.option, limit.c_str()};
  RESULT_PTR result(PQexecPrepared(postgresql->pg,
                                   request->ascend ? "query_ascending" : "query_descending", 5,
                                   values, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    set_fault(postgresql->pg, result.get(), fault);
    return -1;
  }
  int count = PQntuples(result.get());
  if (count > request->limit) count = request->limit;
  for (int i = 0; i < count; i++) {
    copy_value(result.get(), i, 0, rows[i].name);
    rows[i].score = std::strtoul(PQgetvalue(result.get(), i, 1), nullptr, 10);
    copy_value(result.get(), i, 2, rows[i].extra);
  }
  return count;
}

}  // namespace

const SCORE_STORE_DRIVER score_postgresql_driver = {"postgresql:", connect, create_schema,
                                                    insert, query, disconnect};
