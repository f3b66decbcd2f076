// Test support: the score server as a process.
#include "tests/support/score_server_process.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include "net/score_protocol.h"
#include "tests/support/test_services.h"

namespace {

// Joins the stem, the process id, the microseconds since the epoch and a per-process counter, so
// names differ across parallel test processes and across two calls in the same microsecond; for
// example stem "t", pid 4321 and counter 0 give "t-4321-<microseconds>-0".
std::string unique_test_game(const std::string &stem) {
  static std::atomic<int> counter{0};
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return stem + "-" + std::to_string(getpid()) + "-" +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) +
         "-" + std::to_string(counter++);
}

// Runs one of PostgreSQL's programs, as the cluster's owner; false with its output in error.
bool run_postgresql_tool(const TEST_POSTGRESQL_CLUSTER &cluster, const std::string &tool,
                         const std::vector<std::string> &args, std::string *error) {
  std::string program = cluster.bin + "/" + tool;
  std::vector<std::string> all = args;
  // As root the tool runs through runuser, so "-u postgres -- program" goes before the tool's own
  // arguments and runuser becomes the program.
  if (geteuid() == 0) {
    all.insert(all.begin(), {"-u", "postgres", "--", program});
    program = "/usr/sbin/runuser";
  }
  // exit_code is -1 after a signal or the 120-second limit, so those count as failures too.
  PROGRAM_RUN run = run_program(program, all, 120);
  if (run.exit_code == 0) return true;
  *error = tool + " failed: " + run.out + run.err;
  return false;
}

}  // namespace

bool create_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error) {
  // A set, non-empty STRUMVALE_POSTGRESQL_BIN wins; otherwise the first line that pg_config prints
  // for --bindir is used.
  const char *bin = std::getenv("STRUMVALE_POSTGRESQL_BIN");
  if (bin && bin[0]) {
    cluster->bin = bin;
  } else {
    PROGRAM_RUN config = run_program("/usr/bin/pg_config", {"--bindir"}, 30);
    cluster->bin = config.out.substr(0, config.out.find('\n'));
  }
  if (geteuid() == 0) {
    const passwd *owner = getpwnam("postgres");
    // The folder is handed to the postgres user so that initdb, running as that user, can create
    // the data folder inside it.
    if (!owner || chown(cluster->folder.path.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      *error = "no \"postgres\" user to run PostgreSQL as";
      return false;
    }
  }
  // host= names the socket folder that start_test_postgresql passes with -k, so libpq connects
  // over the Unix socket there, and each cluster's socket lives in its own folder.
  cluster->location = "postgresql://strumvale@/postgres?host=" + cluster->folder.path + "&port=5432";
  // initdb makes the "strumvale" user with trust, matching the URI; the cluster starts only when
  // initdb succeeded.
  return run_postgresql_tool(*cluster, "initdb",
                             {"-D", cluster->folder.path + "/data", "-A", "trust", "-U",
                              "strumvale", "--encoding=UTF8", "--locale=C"},
                             error) &&
         start_test_postgresql(cluster, error);
}

bool start_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error) {
  // -w makes pg_ctl return only once the server is ready; listen_addresses='' leaves it without
  // TCP. running records the result for the destructor.
  cluster->running = run_postgresql_tool(
      *cluster, "pg_ctl",
      {"-D", cluster->folder.path + "/data", "-l", cluster->folder.path + "/log", "-w", "-o",
       "-k " + cluster->folder.path + " -p 5432 -c listen_addresses=''", "start"},
      error);
  return cluster->running;
}

bool stop_test_postgresql(TEST_POSTGRESQL_CLUSTER *cluster, std::string *error) {
  bool stopped = run_postgresql_tool(
      *cluster, "pg_ctl", {"-D", cluster->folder.path + "/data", "-m", "fast", "-w", "stop"}, error);
  // running stays true when the stop failed, so the destructor tries again.
  cluster->running = cluster->running && !stopped;
  return stopped;
}

TEST_POSTGRESQL_CLUSTER::~TEST_POSTGRESQL_CLUSTER() {
  std::string ignored;
  if (running) stop_test_postgresql(this, &ignored);
}

std::vector<std::string> built_score_server(void) {
  return {built_program("strumvale-score-server")};
}

bool start_score_server(SCORE_SERVER_PROCESS *server, const std::vector<std::string> &args,
                        const std::vector<std::string> &command) {
  // command.front() is the program and the rest are its first arguments; the caller's args follow,
  // then port 0, with which the server takes a free port.
  std::vector<std::string> all(command.begin() + 1, command.end());
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"--host", "127.0.0.1", "--port", "0"});
  server->run = start_program(command.front(), all);
  if (server->run.pid <= 0) return false;
  const std::string said = "listening on http://127.0.0.1:";
  // Each round ends with a wait of 0.01 s, so 3000 rounds give the server about 30 s to announce
  // its address.
  for (int waited = 0; waited < 3000; waited++) {
    std::string out = read_test_file(server->run.out_path);
    size_t at = out.find(said);
    // The newline must be present too, so a line still being written is not parsed with half a
    // port number.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      size_t port_at = at + said.size();
      server->port = std::stoi(out.substr(port_at));
      std::string path = out.substr(out.find('/', port_at), std::string::npos);
      server->base_url = "http://127.0.0.1:" + std::to_string(server->port) +
                         path.substr(0, path.find('\n'));
      return true;
    }
    if (wait_program(server->run, 0.01)) break;  // it ended
  }
  // Kills the program if it still runs and collects its output into run for the failing test to
  // show.
  finish_program(server->run, 1);
  return false;
}

void stop_score_server(SCORE_SERVER_PROCESS *server, int signal_number) {
  // Only a program that was started gets the signal; finish_program kills it after 30 s if the
  // signal did not end it.
  if (server->run.pid > 0) kill(server->run.pid, signal_number);
  finish_program(server->run, 30);
}

void ScoreStoreTest::SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

void ScoreStoreTest::SetUp() {
  // Without a cluster location the macro skips or fails the test; SQLite gets a fresh file in the
  // test's temporary HOME.
  if (GetParam() == TEST_STORE_POSTGRESQL) {
    REQUIRE_TEST_POSTGRESQL();
    location = test_postgresql_location();
  } else {
    location = "sqlite:" + home.path + "/scores.db";
  }
  game = unique_test_game("t");
}

std::string test_store_name(TEST_STORE store) {
  return store == TEST_STORE_SQLITE ? "SQLite" : "PostgreSQL";
}

void PrintTo(TEST_STORE store, std::ostream *out) { *out << test_store_name(store); }

std::string score_script_folder(void) {
  // Keeps everything up to and including the last '/'; with no '/' at all, rfind gives npos, npos
  // + 1 wraps to 0 and the result is empty.
  std::string script = KWNET_QUERY_SCRIPT;
  return script.substr(0, script.rfind('/') + 1);
}
