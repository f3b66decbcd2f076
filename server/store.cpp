// Score storage: back end choice by scheme and the connection pool.
#include "server/store.h"

#include <cstdio>
#include <cstring>
#include <new>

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

void *take_connection(SCORE_STORE *store) {
  {
    std::lock_guard<std::mutex> hold(store->lock);
    if (!store->idle.empty()) {
      void *connection = store->idle.back();
      store->idle.pop_back();
      return connection;
    }
  }
  char error[SCORE_STORE_ERROR_SIZE] = "";
  void *connection = store->driver->connect(store->location.c_str(), error);
  if (!connection) std::fprintf(stderr, "strumvale-score-server: %s\n", error);
  return connection;
}

// A connection goes back to the pool after a success; after a failure it may be broken
// (a restarted database), so it is closed and the next call makes a fresh one.
void give_back(SCORE_STORE *store, void *connection, bool worked) {
  if (!worked) {
    store->driver->disconnect(connection);
    return;
  }
  std::lock_guard<std::mutex> hold(store->lock);
  store->idle.push_back(connection);
}

// Runs operation on a pooled connection; after a failure once more on a fresh one.
template <typename OPERATION>
bool with_connection(SCORE_STORE *store, OPERATION operation) {
  for (int attempt = 0; attempt < 2; attempt++) {
    void *connection = take_connection(store);
    if (!connection) return false;
    bool worked = operation(connection);
    give_back(store, connection, worked);
    if (worked) return true;
  }
  return false;
}

}  // namespace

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
  void *first = driver->connect(location, error);
  if (!first || !driver->create_schema(first, error)) {
    if (first) driver->disconnect(first);
    delete store;
    return nullptr;
  }
  store->idle.push_back(first);
  return store;
}

bool score_store_insert(SCORE_STORE *store, const SCORE_REQUEST *request) {
  return with_connection(store, [&](void *connection) {
    return store->driver->insert(connection, request);
  });
}

int score_store_query(SCORE_STORE *store, const SCORE_REQUEST *request, SCORE_ROW *rows) {
  int count = -1;
  with_connection(store, [&](void *connection) {
    count = store->driver->query(connection, request, rows);
    return count >= 0;
  });
  return count;
}

void score_close_store(SCORE_STORE *store) {
  if (!store) return;
  for (void *connection : store->idle) store->driver->disconnect(connection);
  delete store;
}
