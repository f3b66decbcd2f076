// Test support: strumvale-score-server as a real process on loopback, and the stores
// the tests run it on (a fresh SQLite file, or the test scripts' PostgreSQL cluster).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

struct SCORE_SERVER_PROCESS {
  PROGRAM_RUN run;
  int port = 0;
  std::string base_url;  // "http://127.0.0.1:PORT/prefix/", as the game's setting holds it
};

// The built server, as the command start_score_server runs by default.
std::vector<std::string> built_score_server(void);
// Starts command (the server program, or a program that runs it, with their first
// arguments) with args plus a free loopback port, and waits (up to 30 s) until it says
// where it listens. False when it ended or never said so (its output is in run).
bool start_score_server(SCORE_SERVER_PROCESS *server, const std::vector<std::string> &args,
                        const std::vector<std::string> &command = built_score_server());
// Sends signal_number (SIGTERM: a clean stop, SIGKILL: a crash) and waits for the end.
void stop_score_server(SCORE_SERVER_PROCESS *server, int signal_number);

// The folder of the two score scripts below the base URL, ending in "/": a script put
// beside them is one the server must not know.
std::string score_script_folder(void);

// A PostgreSQL cluster of a test's own in a temporary folder, listening on a Unix socket
// there only, which the test may stop and start again under a running server. The
// destructor stops it when it runs, then removes the folder.
struct TEST_POSTGRESQL_CLUSTER {
  TEST_POSTGRESQL_CLUSTER() = default;
  ~TEST_POSTGRESQL_CLUSTER();
  TEST_POSTGRESQL_CLUSTER(const TEST_POSTGRESQL_CLUSTER &) = delete;
  TEST_POSTGRESQL_CLUSTER &operator=(const TEST_POSTGRESQL_CLUSTER &) = delete;

  TEMP_FOLDER folder;
  std::string bin;       // PostgreSQL's programs
  std::string location;  // a libpq URI, for --db
  bool running = false;
};

// Makes the cluster (as the "postgres" user when run as root, which PostgreSQL refuses to
// run as) and starts it. False with the tools' output in error when PostgreSQL is not
// installed or does not start.
bool create_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error);
// Starts or stops (fast: open connections are ended) a made cluster; false with the
// tools' output in error.
bool start_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error);
bool stop_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error);

enum TEST_STORE { TEST_STORE_SQLITE, TEST_STORE_POSTGRESQL };

// Base of the tests that run the server on each store: starts libcurl, skips the
// PostgreSQL run without a cluster (fails it under the test scripts), and gives each test
// a fresh store location and a board game no other test run uses (so that tests may share
// one PostgreSQL database).
class ScoreStoreTest : public ::testing::TestWithParam<TEST_STORE> {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  TEMP_HOME home;
  std::string location;  // for --db
  std::string game;
};

// "SQLite" or "PostgreSQL", for test names.
std::string test_store_name(TEST_STORE store);
// Prints the store's name, so a failure says which store it ran on.
void PrintTo(TEST_STORE store, std::ostream *out);
