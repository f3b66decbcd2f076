// The score server when its store fails under it: past a file-size limit, on a read-only
// database file, and with PostgreSQL stopped and started again. Each time an upload is
// answered "Error: ..." with a 5xx status and acknowledges nothing it did not store,
// queries go on where the store can still read, the log says once when the fault starts
// and once when it clears, and uploads are taken again once the cause is gone.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kwf/handle_template.h"
#include "net/kwnet.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"
#include "tests/support/score_server_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace {

using TEXT_PTR = KWF_HANDLE<char, std::free>;
using BOARD_PTR = KWF_HANDLE<KWNET_LEADERBOARD, kwnet_destroy_leaderboard>;

constexpr int BOARDS = 10;  // uploads are spread so that one query sees a board whole
constexpr const char *STARTS = "storage fails";
constexpr const char *CLEARS = "storage works again";

struct REPLY {
  long status;
  std::string body;  // "(no reply)" when none came
};

int count_of(const std::string &text, const std::string &part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

class StoreFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  void TearDown() override {
    if (server.run.pid > 0) stop_score_server(&server, SIGTERM);
  }

  void start(const std::string &location,
             const std::vector<std::string> &command = built_score_server()) {
    ASSERT_TRUE(start_score_server(&server, {"--db", location, "--rate-limit", "0"}, command))
        << server.run.out << server.run.err;
  }

  static std::string board(int number) { return "board" + std::to_string(number % BOARDS); }

  // One upload to board number % BOARDS; long texts make the file grow fast.
  REPLY upload(const std::string &name, int number) {
    std::string url = server.base_url + KWNET_INSERT_SCRIPT +
                      "?game=strumvale&version=0.1&mode=13&option=" + board(number) + "&name=" +
                      name + "&score=" + std::to_string(number) + "&extra=" + std::string(250, 'x');
    long status = 0;
    TEXT_PTR text(kwnet_get_raw_reply(url.c_str(), nullptr, &status));
    return {status, text ? text.get() : "(no reply)"};
  }

  // The names on a board; fails the test when the query is not answered.
  std::vector<std::string> names_on(int number) {
    BOARD_PTR downloaded(kwnet_get_leaderboard((server.base_url + KWNET_QUERY_SCRIPT).c_str(),
                                               "strumvale", "0.1", "13", board(number).c_str(),
                                               KWNET_QUERY_LIMIT_MAX, 0));
    EXPECT_NE(downloaded, nullptr) << "query of " << board(number) << " not answered";
    std::vector<std::string> names;
    for (int i = 0; downloaded && i < downloaded->entries; i++)
      names.push_back(downloaded->entry[i]->name);
    return names;
  }

  bool on_board(const std::string &name, int number) {
    std::vector<std::string> names = names_on(number);
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  void expect_refused(const REPLY &reply) {
    EXPECT_GE(reply.status, 500) << reply.body;
    EXPECT_EQ(reply.body.rfind("Error: ", 0), 0u) << reply.body;
  }

  std::string log() { return read_test_file(server.run.err_path); }

  // A process ended by a signal may take a moment to be seen as ended.
  bool running() { return server.run.pid > 0 && !wait_program(server.run, 1.0); }

  SCORE_SERVER_PROCESS server;
};

// Regression: the first write past a file-size limit ended the server with SIGXFSZ.
TEST_F(StoreFaultTest, FileSizeLimitRefusesUploadsUntilItIsRaised) {
  TEMP_HOME home;
  // The limit is set in the server's process before it starts (prlimit execs it); the
  // database outgrows 128 kB after some dozens of these uploads.
  start("sqlite:" + home.path + "/scores.db",
        {"/usr/bin/prlimit", "--fsize=131072:", "--", built_score_server().front()});
  std::vector<int> acknowledged;
  REPLY refused{0, ""};
  for (int number = 0; number < 2000; number++) {
    REPLY reply = upload("p" + std::to_string(number), number);
    if (reply.body != "ack") {
      refused = reply;
      break;
    }
    acknowledged.push_back(number);
  }
  ASSERT_TRUE(running()) << "the server ended:\n" << log();
  ASSERT_FALSE(acknowledged.empty());
  expect_refused(refused);
  for (int more = 0; more < 3; more++) expect_refused(upload("late" + std::to_string(more), more));
  for (int number : acknowledged)
    EXPECT_TRUE(on_board("p" + std::to_string(number), number))
        << "acknowledged, not stored: " << number;
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();
  EXPECT_EQ(count_of(log(), CLEARS), 0) << log();

  rlimit limit{};
  ASSERT_EQ(prlimit(server.run.pid, RLIMIT_FSIZE, nullptr, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(prlimit(server.run.pid, RLIMIT_FSIZE, &limit, nullptr), 0);
  EXPECT_EQ(upload("after", 0).body, "ack");
  EXPECT_TRUE(on_board("after", 0));
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();
  EXPECT_EQ(count_of(log(), CLEARS), 1) << log();
}

// A file's mode does not stop root's writes, so as root the server runs as "nobody".
TEST_F(StoreFaultTest, ReadOnlyDatabaseFileRefusesUploadsAndServesQueries) {
  TEMP_HOME home;
  std::vector<std::string> command = built_score_server();
  if (geteuid() == 0) {
    ASSERT_EQ(chown(home.path.c_str(), 65534, 65534), 0);
    command.insert(command.begin(),
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  std::string file = home.path + "/scores.db";
  start("sqlite:" + file, command);
  ASSERT_EQ(upload("before", 1).body, "ack");
  stop_score_server(&server, SIGTERM);

  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  start("sqlite:" + file, command);
  for (int number = 0; number < 3; number++) expect_refused(upload("refused", number));
  EXPECT_TRUE(on_board("before", 1));
  EXPECT_FALSE(on_board("refused", 0));
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();

  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(upload("after", 2).body, "ack");
  EXPECT_TRUE(on_board("after", 2));
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();
  EXPECT_EQ(count_of(log(), CLEARS), 1) << log();
}

TEST_F(StoreFaultTest, PostgresqlStoppedAndStartedAgainUnderTheServer) {
  REQUIRE_TEST_POSTGRESQL();  // PostgreSQL is installed where the test scripts run one
  TEST_POSTGRESQL_CLUSTER cluster;
  std::string error;
  ASSERT_TRUE(create_test_postgresql(&cluster, &error)) << error;
  start(cluster.location);
  EXPECT_EQ(upload("before", 1).body, "ack");

  ASSERT_TRUE(stop_test_postgresql(&cluster, &error)) << error;
  for (int number = 0; number < 3; number++) expect_refused(upload("refused", number));
  EXPECT_TRUE(running());
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();

  ASSERT_TRUE(start_test_postgresql(&cluster, &error)) << error;
  EXPECT_EQ(upload("after", 2).body, "ack");
  EXPECT_TRUE(on_board("before", 1));
  EXPECT_TRUE(on_board("after", 2));
  EXPECT_FALSE(on_board("refused", 0));
  EXPECT_EQ(count_of(log(), STARTS), 1) << log();
  EXPECT_EQ(count_of(log(), CLEARS), 1) << log();
}

}  // namespace
