// The score server under load: 8 concurrent clients upload to 100 boards (one server on
// SQLite; two servers sharing one PostgreSQL), then every acknowledged score is queried
// back; and a server killed with SIGKILL mid-load loses no acknowledged score. Uploads
// per client: STRUMVALE_LOAD_UPLOADS (default 250; 1000 for the full run).
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/kwnet.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"
#include "tests/support/score_server_process.h"

namespace {

constexpr int CLIENTS = 8;
constexpr int BOARDS = 100;
constexpr int NAMES_PER_CLIENT = 4;  // 32 names at most per board: one query sees all

int uploads_per_client() {
  const char *value = std::getenv("STRUMVALE_LOAD_UPLOADS");
  return value ? std::atoi(value) : 250;
}

// What the clients sent and which uploads were acknowledged, per board and name.
struct LEDGER {
  std::mutex lock;
  std::map<std::pair<int, std::string>, std::set<unsigned long>> attempted;
  std::map<std::pair<int, std::string>, unsigned long> best_acknowledged;
  std::atomic<int> acknowledged{0};
  std::atomic<int> sent{0};
};

class LoadTest : public ScoreStoreTest {
 protected:
  void SetUp() override {
    ScoreStoreTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    servers.resize(GetParam() == TEST_STORE_POSTGRESQL ? 2 : 1);
    for (SCORE_SERVER_PROCESS &server : servers) start(server);
  }

  void TearDown() override {
    for (SCORE_SERVER_PROCESS &server : servers)
      if (server.run.pid > 0) stop_score_server(&server, SIGTERM);
  }

  void start(SCORE_SERVER_PROCESS &server) {
    ASSERT_TRUE(start_score_server(&server, {"--db", location, "--rate-limit", "0"}))
        << server.run.out << server.run.err;
  }

  static std::string option(int board) { return "board" + std::to_string(board); }

  // One client's uploads through the game's own client; the reply must be "ack" for the
  // upload to count as acknowledged.
  void run_client(int client, std::string insert_url, int uploads) {
    std::mt19937 random(static_cast<unsigned>(client * 7919 + 1));
    for (int i = 0; i < uploads; i++) {
      int board = static_cast<int>(random() % BOARDS);
      std::string name = "c" + std::to_string(client) + "n" + std::to_string(random() % NAMES_PER_CLIENT);
      unsigned long score = random() % 1000000;
      KWNET_ARGUMENTS *arguments = kwnet_create_arguments();
      std::string score_text = std::to_string(score);
      for (auto [key, value] : {std::pair<const char *, std::string>{"game", game}, {"version", "1"},
                                {"mode", "13"}, {"option", option(board)}, {"name", name},
                                {"score", score_text}})
        kwnet_add_argument(arguments, key, value.c_str());
      {
        std::lock_guard<std::mutex> hold(ledger.lock);
        ledger.attempted[{board, name}].insert(score);
      }
      ledger.sent++;
      KWNET_DATA *reply = kwnet_get_data(insert_url.c_str(), arguments);
      kwnet_destroy_arguments(arguments);
      if (reply && std::string(reply->header) == "ack") {
        std::lock_guard<std::mutex> hold(ledger.lock);
        unsigned long &best = ledger.best_acknowledged[{board, name}];
        best = std::max(best, score);
        ledger.acknowledged++;
      }
      kwnet_destroy_data(reply);
    }
  }

  void run_clients(int uploads) {
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; c++) {
      const SCORE_SERVER_PROCESS &server = servers[static_cast<size_t>(c) % servers.size()];
      clients.emplace_back(&LoadTest::run_client, this, c,
                           server.base_url + KWNET_INSERT_SCRIPT, uploads);
    }
    for (std::thread &client : clients) client.join();
  }

  // Queries every board and checks each acknowledged score against what is stored.
  // exact: nothing was lost in flight, so the stored best is the best acknowledged.
  void check_boards(bool exact) {
    std::string query_url = servers[0].base_url + KWNET_QUERY_SCRIPT;
    int checked = 0;
    for (int board = 0; board < BOARDS; board++) {
      KWNET_LEADERBOARD *downloaded = kwnet_get_leaderboard(
          query_url.c_str(), game.c_str(), "1", "13", option(board).c_str(),
          KWNET_QUERY_LIMIT_MAX, 0);
      ASSERT_NE(downloaded, nullptr) << board;
      std::map<std::string, unsigned long> stored;
      for (int i = 0; i < downloaded->entries; i++)
        stored[downloaded->entry[i]->name] = static_cast<unsigned long>(downloaded->entry[i]->score);
      kwnet_destroy_leaderboard(downloaded);
      for (const auto &[name, score] : stored) {
        const std::set<unsigned long> &sent = ledger.attempted[{board, name}];
        EXPECT_TRUE(sent.count(score)) << "board " << board << " holds " << name << " " << score
                                       << ", never uploaded";
      }
      for (const auto &[key, best] : ledger.best_acknowledged) {
        if (key.first != board) continue;
        checked++;
        auto found = stored.find(key.second);
        ASSERT_NE(found, stored.end()) << "lost: board " << board << " " << key.second;
        if (exact)
          EXPECT_EQ(found->second, best) << "board " << board << " " << key.second;
        else
          EXPECT_GE(found->second, best) << "board " << board << " " << key.second;
      }
    }
    EXPECT_EQ(checked, static_cast<int>(ledger.best_acknowledged.size()));
  }

  std::vector<SCORE_SERVER_PROCESS> servers;
  LEDGER ledger;
};

TEST_P(LoadTest, EveryAcknowledgedScoreComesBack) {
  run_clients(uploads_per_client());
  EXPECT_EQ(ledger.acknowledged.load(), CLIENTS * uploads_per_client());
  check_boards(true);
}

TEST_P(LoadTest, ServerKilledMidLoadLosesNoAcknowledgedScore) {
  int uploads = uploads_per_client();
  std::thread killer([&] {
    // Once a third of the uploads are in, the first server dies without warning.
    while (ledger.acknowledged < CLIENTS * uploads / 3 && ledger.sent < CLIENTS * uploads)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop_score_server(&servers[0], SIGKILL);
  });
  run_clients(uploads);
  killer.join();
  EXPECT_GT(ledger.acknowledged.load(), CLIENTS * uploads / 3 - 1);
  start(servers[0]);
  check_boards(false);
}

INSTANTIATE_TEST_SUITE_P(Stores, LoadTest,
                         ::testing::Values(TEST_STORE_SQLITE, TEST_STORE_POSTGRESQL),
                         [](const auto &info) {
                           return info.param == TEST_STORE_SQLITE ? "OneServerOnSQLite"
                                                                  : "TwoServersOnPostgreSQL";
                         });

}  // namespace
