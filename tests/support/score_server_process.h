// Test support: strumvale-score-server as a real process on loopback, and the stores
// the tests run it on (a fresh SQLite file, or the test scripts' PostgreSQL cluster).
#pragma once
#include <string>
#include <vector>

#include "tests/support/run_program.h"

struct SCORE_SERVER_PROCESS {
  PROGRAM_RUN run;
  int port = 0;
  std::string base_url;  // "http://127.0.0.1:PORT/prefix/", as the game's setting holds it
};

// Starts the server with args plus a free loopback port, and waits (up to 30 s) until it
// says where it listens. False when it ended or never said so (its output is in run).
bool start_score_server(SCORE_SERVER_PROCESS *server, const std::vector<std::string> &args);
// Sends signal_number (SIGTERM: a clean stop, SIGKILL: a crash) and waits for the end.
void stop_score_server(SCORE_SERVER_PROCESS *server, int signal_number);

// A board name no other test run uses, so tests may share one PostgreSQL database.
std::string unique_test_game(const std::string &stem);
