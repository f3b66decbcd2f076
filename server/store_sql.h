// The SQL both back ends run: one table of best scores, keyed by board and player name,
// and an index that serves a board's ranking in score order, so that a top-ten query
// reads ten index entries however many scores are stored. Parameters are numbered
// ($N, which SQLite reads as named parameters and PostgreSQL as positional ones).
#pragma once

constexpr const char *SCORE_SQL_CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS scores ("
    " game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL, option TEXT NOT NULL,"
    " name TEXT NOT NULL, score BIGINT NOT NULL, extra TEXT NOT NULL,"
    " PRIMARY KEY (game, version, mode, option, name))";
constexpr const char *SCORE_SQL_CREATE_INDEX =
    "CREATE INDEX IF NOT EXISTS scores_ranking ON scores (game, version, mode, option, score)";

// $1 to $4 the board, $5 name, $6 score, $7 extra. A lower or equal score changes nothing.
constexpr const char *SCORE_SQL_INSERT =
    "INSERT INTO scores (game, version, mode, option, name, score, extra)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7)"
    " ON CONFLICT (game, version, mode, option, name) DO UPDATE"
    " SET score = excluded.score, extra = excluded.extra WHERE excluded.score > scores.score";

// $1 to $4 the board, $5 the limit. Equal scores rank by name.
constexpr const char *SCORE_SQL_QUERY_DESCENDING =
    "SELECT name, score, extra FROM scores"
    " WHERE game = $1 AND version = $2 AND mode = $3 AND option = $4"
    " ORDER BY score DESC, name LIMIT $5";
constexpr const char *SCORE_SQL_QUERY_ASCENDING =
    "SELECT name, score, extra FROM scores"
    " WHERE game = $1 AND version = $2 AND mode = $3 AND option = $4"
    " ORDER BY score, name LIMIT $5";
