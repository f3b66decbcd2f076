// Command line of strumvale-score-server.
#pragma once
#include <string>

struct SCORE_OPTIONS {
  std::string db = "sqlite:strumvale-scores.db";
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string prefix = "/";  // normalised to begin and end with "/"
  int threads = 16;
  int header_timeout = 10;     // seconds for a whole request
  int keep_alive_timeout = 5;  // seconds an idle kept-alive connection is kept
  int rate_limit = 30;       // uploads a minute per address; 0: none
  bool help = false;
};

// What --help prints.
extern const char *const SCORE_USAGE;

// Reads the arguments into options (defaults for those not given). Returns false with a
// message in error for an unknown option, a missing or bad value.
bool score_parse_options(int argc, char **argv, SCORE_OPTIONS *options, std::string *error);
