// Score storage: back end choice by scheme, the connection pool, and the log of faults.
#include "server/store.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "server/store_postgresql.h"
#include "server/store_sqlite.h"

namespace {

const SCORE_STORE_DRIVER *const DRIVERS[] = {&score_sqlite_driver, &score_postgresql_driver};

const SCORE_STORE_DRIVER *driver_for(const char *location) {
  for (const SCORE_STORE_DRIVER *driver : DRIVERS)
    if (std::strncmp(location, driver->scheme, std::strlen(driver->scheme)) == 0) return driver;
  // libpq also takes the short form of its URI.
  if (std::strncmp(location, "postgres://", 11) == 0) return &score_postgresql_driver;
  return nullptr;
}

void *take_idle(SCORE_STORE *store) {
  std::lock_guard<std::mutex> hold(store->lock);
  if (store->idle.empty()) return nullptr;
  void *connection = store->idle.back();
  store->idle.pop_back();
  return connection;
}

// A connection goes back to the pool after a success; after a failure it may be broken
// (a restarted database, a file opened read-only), so it is closed.
void give_back(SCORE_STORE *store, void *connection, bool worked) {
  if (!worked) {
    store->driver->disconnect(connection);
    return;
  }
  std::lock_guard<std::mutex> hold(store->lock);
  store->idle.push_back(connection);
}

// The log says when a fault starts and when it clears. A fault that failed an upload is
// cleared by a stored upload only: while a full disk refuses uploads, queries still work.
void note_success(SCORE_STORE *store, bool upload) {
  std::lock_guard<std::mutex> hold(store->lock);
  if (store->fault.empty() || (store->fault_fails_uploads && !upload)) return;
  std::fprintf(stderr, "strumvale-score-server: storage works again (it failed: %s)\n",
               store->fault.c_str());
  store->fault.clear();
}

void note_failure(SCORE_STORE *store, bool upload, const SCORE_STORE_FAULT &fault) {
  std::lock_guard<std::mutex> hold(store->lock);
  if (store->fault != fault.cause) {
    std::fprintf(stderr, "strumvale-score-server: storage fails (%s): %s\n", fault.cause,
                 fault.detail);
    store->fault = fault.cause;
    store->fault_fails_uploads = false;
  }
  store->fault_fails_uploads = store->fault_fails_uploads || upload;
}

// Runs operation on a pooled connection and, when that fails, once more on a fresh one.
template <typename OPERATION>
bool with_connection(SCORE_STORE *store, bool upload, OPERATION operation) {
  SCORE_STORE_FAULT fault{};
  for (int attempt = 0; attempt < 2; attempt++) {
    void *connection = attempt == 0 ? take_idle(store) : nullptr;
    if (!connection) connection = store->driver->connect(store->location.c_str(), &fault);
    if (!connection) break;
    bool worked = operation(connection, &fault);
    give_back(store, connection, worked);
    if (worked) {
      note_success(store, upload);
      return true;
    }
  }
  note_failure(store, upload, fault);
  return false;
}

}  // namespace

void score_set_store_fault(SCORE_STORE_FAULT *fault, const std::string &cause, const char *detail) {
  std::string_view line(detail ? detail : "");
  line = line.substr(0, line.find('\n'));
  std::snprintf(fault->cause, sizeof fault->cause, "%s", cause.c_str());
  std::snprintf(fault->detail, sizeof fault->detail, "%.*s", static_cast<int>(line.size()),
                line.data());
}

SCORE_STORE *score_open_store(const char *location, char *error) {
  const SCORE_STORE_DRIVER *driver = location ? driver_for(location) : nullptr;
  if (!driver) {
    std::snprintf(error, SCORE_STORE_ERROR_SIZE,
                  "unknown database \"%s\" (use sqlite:PATH or postgresql://...)",
                  location ? location : "");
    return nullptr;
  }
  auto *store = new (std::nothrow) SCORE_STORE;
  if (!store) {
    std::snprintf(error, SCORE_STORE_ERROR_SIZE, "out of memory");
    return nullptr;
  }
  store->driver = driver;
  store->location = location;
  SCORE_STORE_FAULT fault{};
  void *first = driver->connect(location, &fault);
  if (!first || !driver->create_schema(first, &fault)) {
    std::snprintf(error, SCORE_STORE_ERROR_SIZE, "%s", fault.detail);
    if (first) driver->disconnect(first);
    delete store;
    return nullptr;
  }
  store->idle.push_back(first);
  return store;
}

bool score_store_insert(SCORE_STORE *store, const SCORE_REQUEST *request) {
  return with_connection(store, true, [&](void *connection, SCORE_STORE_FAULT *fault) {
    return store->driver->insert(connection, request, fault);
  });
}

int score_store_query(SCORE_STORE *store, const SCORE_REQUEST *request, SCORE_ROW *rows) {
  int count = -1;
  with_connection(store, false, [&](void *connection, SCORE_STORE_FAULT *fault) {
    count = store->driver->query(connection, request, rows, fault);
    return count >= 0;
  });
  return count;
}

void score_close_store(SCORE_STORE *store) {
  if (!store) return;
  for (void *connection : store->idle) store->driver->disconnect(connection);
  delete store;
}
