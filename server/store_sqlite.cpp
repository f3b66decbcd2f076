// The SQLite back end: a connection per worker on one file; busy writers wait for each
// other (busy timeout) instead of failing.
#include "server/store_sqlite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kwf/utf8.h"  // kwf_utf8_copy
#include "server/store_sql.h"

constexpr int SQLITE_BUSY_WAIT_MS = 10000;

// SQLite lets one connection write at a time; workers queue here in turn rather than
// polling the file lock, which lets an unlucky upload starve under load.
static std::mutex write_lock;

namespace {

struct SQLITE_CONNECTION {
  sqlite3 *db;
  sqlite3_stmt *insert;
  sqlite3_stmt *query[2];  // descending, ascending
};

void disconnect(void *connection) {
  auto *sqlite = static_cast<SQLITE_CONNECTION *>(connection);
  if (!sqlite) return;
  sqlite3_finalize(sqlite->insert);
  sqlite3_finalize(sqlite->query[0]);
  sqlite3_finalize(sqlite->query[1]);
  sqlite3_close(sqlite->db);
  delete sqlite;
}

// The cause of the last failure on db: SQLite's words for the result code and, for a
// failure to open, read or write the files, what the system said: a full disk and a
// file-size limit both fail a write, with ENOSPC or EFBIG. SQLite does not always keep
// that number, so errno is read first thing after the failed call.
void set_fault(sqlite3 *db, SCORE_STORE_FAULT *fault, const char *detail = nullptr) {
  int system_error = errno;
  int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  if (db && sqlite3_system_errno(db) != 0) system_error = sqlite3_system_errno(db);
  std::string cause = std::string("sqlite: ") + sqlite3_errstr(code);
  int primary = code & 0xff;
  bool of_the_files =
      primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
  if (of_the_files && system_error != 0)
    cause += std::string(" (") + std::strerror(system_error) + ")";
  score_set_store_fault(fault, cause, detail ? detail : db ? sqlite3_errmsg(db) : "out of memory");
}

// SQLite makes the files beside the database (the write-ahead log and its shared-memory
// index) with the database file's permissions. Made while the file was read-only, they
// would stay read-only once it is writable again, and keep every connection read-only:
// they follow the database file's permissions again.
void follow_database_permissions(const char *path) {
  struct stat database{};
  if (stat(path, &database) != 0 || access(path, W_OK) != 0) return;
  for (const char *ending : {"-wal", "-shm"}) {
    std::string beside = std::string(path) + ending;
    if (access(beside.c_str(), F_OK) == 0 && access(beside.c_str(), W_OK) != 0)
      chmod(beside.c_str(), database.st_mode & 0777);
  }
}

void *connect(const char *location, SCORE_STORE_FAULT *fault) {
  const char *path = location + std::strlen(score_sqlite_driver.scheme);
  if (!path[0]) {
    score_set_store_fault(fault, "sqlite: no file", "sqlite: needs a file path (sqlite:PATH)");
    return nullptr;
  }
  auto *sqlite = new (std::nothrow) SQLITE_CONNECTION{};
  if (!sqlite) {
    score_set_store_fault(fault, "out of memory", "out of memory");
    return nullptr;
  }
  follow_database_permissions(path);
  int opened = sqlite3_open_v2(path, &sqlite->db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
  // An acknowledged upload must survive a power cut, not only a crash.
  if (opened != SQLITE_OK ||
      sqlite3_exec(sqlite->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string detail = std::string("cannot open ") + path + ": " +
                         (sqlite->db ? sqlite3_errmsg(sqlite->db) : "out of memory");
    set_fault(sqlite->db, fault, detail.c_str());
    disconnect(sqlite);
    return nullptr;
  }
  sqlite3_busy_timeout(sqlite->db, SQLITE_BUSY_WAIT_MS);
  return sqlite;
}

bool create_schema(void *connection, SCORE_STORE_FAULT *fault) {
  sqlite3 *db = static_cast<SQLITE_CONNECTION *>(connection)->db;
  for (const char *sql : {"PRAGMA journal_mode=WAL", SCORE_SQL_CREATE_TABLE, SCORE_SQL_CREATE_INDEX}) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string detail = std::string("cannot create the score table: ") + sqlite3_errmsg(db);
      set_fault(db, fault, detail.c_str());
      return false;
    }
  }
  return true;
}

// The statement, prepared on first use; null on failure.
sqlite3_stmt *statement(SQLITE_CONNECTION *sqlite, sqlite3_stmt **slot, const char *sql,
                        SCORE_STORE_FAULT *fault) {
  if (!*slot && sqlite3_prepare_v3(sqlite->db, sql, -1, SQLITE_PREPARE_PERSISTENT, slot,
                                   nullptr) != SQLITE_OK) {
    set_fault(sqlite->db, fault);
    return nullptr;
  }
  return *slot;
}

bool bind_board(sqlite3_stmt *stmt, const SCORE_BOARD &board) {
  return sqlite3_bind_text(stmt, 1, board.game, -1, SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_text(stmt, 2, board.version, -1, SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_text(stmt, 3, board.mode, -1, SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_text(stmt, 4, board.option, -1, SQLITE_STATIC) == SQLITE_OK;
}

// The request checks let no text over 255 bytes, nor any NUL, into the file; a longer one
// put there by other means is cut at a whole character.
void copy_column(sqlite3_stmt *stmt, int column, char *destination) {
  const unsigned char *text = sqlite3_column_text(stmt, column);
  kwf_utf8_copy(destination, KWNET_SCORE_TEXT_SIZE, reinterpret_cast<const char *>(text));
}

bool insert(void *connection, const SCORE_REQUEST *request, SCORE_STORE_FAULT *fault) {
  auto *sqlite = static_cast<SQLITE_CONNECTION *>(connection);
  sqlite3_stmt *stmt = statement(sqlite, &sqlite->insert, SCORE_SQL_INSERT, fault);
  if (!stmt) return false;
  std::lock_guard<std::mutex> hold(write_lock);
  bool done = bind_board(stmt, request->board) &&
              sqlite3_bind_text(stmt, 5, request->name, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(request->score)) == SQLITE_OK &&
              sqlite3_bind_text(stmt, 7, request->extra, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) set_fault(sqlite->db, fault);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return done;
}

int query(void *connection, const SCORE_REQUEST *request, SCORE_ROW *rows,
          SCORE_STORE_FAULT *fault) {
  auto *sqlite = static_cast<SQLITE_CONNECTION *>(connection);
  int direction = request->ascend ? 1 : 0;
  sqlite3_stmt *stmt =
      statement(sqlite, &sqlite->query[direction],
                request->ascend ? SCORE_SQL_QUERY_ASCENDING : SCORE_SQL_QUERY_DESCENDING, fault);
  if (!stmt) return -1;
  if (!bind_board(stmt, request->board) || sqlite3_bind_int(stmt, 5, request->limit) != SQLITE_OK) {
    set_fault(sqlite->db, fault);
    sqlite3_clear_bindings(stmt);
    return -1;
  }
  int count = 0, step = SQLITE_ROW;
  while (count < request->limit && count < KWNET_QUERY_LIMIT_MAX &&
         (step = sqlite3_step(stmt)) == SQLITE_ROW) {
    copy_column(stmt, 0, rows[count].name);
    sqlite3_int64 score = sqlite3_column_int64(stmt, 1);
    rows[count].score = score < 0 ? 0 : static_cast<unsigned long>(score);
    copy_column(stmt, 2, rows[count].extra);
    count++;
  }
  bool failed = step != SQLITE_ROW && step != SQLITE_DONE;
  if (failed) set_fault(sqlite->db, fault);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return failed ? -1 : count;
}

}  // namespace

const SCORE_STORE_DRIVER score_sqlite_driver = {"sqlite:", connect, create_schema, insert,
                                                query, disconnect};
