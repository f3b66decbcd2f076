// The SQLite back end of the score storage: one database file in WAL mode (readers never
// wait for the writer), created on first start; every upload is its own transaction,
// synced to disk (synchronous=FULL) before it is acknowledged. Location "sqlite:PATH".
#pragma once
#include "server/store.h"

extern const SCORE_STORE_DRIVER score_sqlite_driver;
