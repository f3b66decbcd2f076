// The PostgreSQL back end of the score storage, through libpq: several server processes
// may share one database. Location: a libpq connection URI ("postgresql://...").
#pragma once
#include "server/store.h"

extern const SCORE_STORE_DRIVER score_postgresql_driver;
