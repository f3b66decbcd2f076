// The score server's HTTP front on raw connections: clients that never finish a request
// or sit idle hold no worker and are closed in time, pipelined requests are answered in
// order, and requests past the size limits or not HTTP at all get an "Error: ..." reply.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "kwf/handle_template.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/score_server_process.h"
#include "tests/support/temp_home.h"

namespace {

using BOARD_PTR = KWF_HANDLE<KWNET_LEADERBOARD, kwnet_destroy_leaderboard>;
using CLOCK = std::chrono::steady_clock;

// A loopback connection of the test's own; -1 when it cannot connect.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool send_all(int fd, const std::string &bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Everything the server sends until it closes the connection (or seconds pass).
struct RECEIVED {
  std::string bytes;
  bool closed;
};

RECEIVED receive_until_closed(int fd, double seconds) {
  RECEIVED received{"", false};
  auto end = CLOCK::now() + std::chrono::duration<double>(seconds);
  char buffer[4096];
  while (CLOCK::now() < end) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      received.closed = true;
      break;
    }
    received.bytes.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

// One reply of a stream of them: its status and body.
struct REPLY {
  int status;
  std::string body;
};

// Splits what a connection received into replies (each with a Content-Length).
std::vector<REPLY> split_replies(std::string bytes) {
  std::vector<REPLY> replies;
  while (bytes.rfind("HTTP/1.", 0) == 0) {
    size_t head_end = bytes.find("\r\n\r\n");
    size_t length_at = bytes.find("Content-Length: ");
    if (head_end == std::string::npos || length_at == std::string::npos || length_at > head_end) break;
    size_t length = std::strtoul(bytes.c_str() + length_at + 16, nullptr, 10);
    if (bytes.size() < head_end + 4 + length) break;
    replies.push_back({std::atoi(bytes.c_str() + 9), bytes.substr(head_end + 4, length)});
    bytes.erase(0, head_end + 4 + length);
  }
  return replies;
}

std::string query_target(const std::string &option, int limit) {
  return std::string("/") + KWNET_QUERY_SCRIPT + "?game=strumvale&version=0.1&mode=13&option=" +
         option + "&limit=" + std::to_string(limit);
}

std::string get(const std::string &target, const std::string &headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

class FrontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  void TearDown() override {
    if (server.run.pid > 0) stop_score_server(&server, SIGTERM);
  }

  void start(const std::vector<std::string> &settings) {
    std::vector<std::string> args = {"--db", "sqlite:" + home.path + "/scores.db", "--rate-limit", "0"};
    args.insert(args.end(), settings.begin(), settings.end());
    ASSERT_TRUE(start_score_server(&server, args)) << server.run.out << server.run.err;
  }

  // Stores name's score on a board through the game's own client.
  void seed(const char *option, const char *name, unsigned long score) {
    ASSERT_EQ(kwnet_upload_score((server.base_url + KWNET_INSERT_SCRIPT).c_str(), "strumvale",
                                 "0.1", "13", option, name, score, nullptr),
              1);
  }

  // The board's rows through the game's own client; -1 when the query was not answered.
  int rows_on(const char *option) {
    BOARD_PTR board(kwnet_get_leaderboard((server.base_url + KWNET_QUERY_SCRIPT).c_str(),
                                          "strumvale", "0.1", "13", option, 10, 0));
    return board ? board->entries : -1;
  }

  TEMP_HOME home;
  SCORE_SERVER_PROCESS server;
};

// Regression: one connection per worker thread, held as long as its client sent a byte
// every few seconds, so sixteen such clients made the server answer nobody else.
TEST_F(FrontTest, SlowAndIdleClientsLeaveTheServerAnswering) {
  start({"--threads", "2"});
  seed("song", "ann", 500);
  std::vector<int> slow, idle;
  for (int i = 0; i < 64; i++) slow.push_back(connect_to(server.port));
  for (int i = 0; i < 200; i++) idle.push_back(connect_to(server.port));
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    // A request header that never ends, a byte every half second on every slow client.
    std::string header = get(query_target("song", 10)).substr(0, 40) + std::string(4000, 'a');
    for (size_t at = 0; !stop && at < header.size(); at++) {
      for (int fd : slow) send(fd, &header[at], 1, MSG_NOSIGNAL);
      for (int pause = 0; pause < 10 && !stop; pause++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // every slow client is sending
  for (int query = 0; query < 5; query++) EXPECT_EQ(rows_on("song"), 1) << "query " << query;
  stop = true;
  dripper.join();
  for (int fd : slow) close(fd);
  for (int fd : idle) close(fd);
}

// A client that takes too long over its request is cut off, however steadily it sends:
// the deadline counts the whole request, not the pause between two bytes.
struct DEADLINE_CASE {
  const char *name;
  int pause_ms;  // between two bytes of a header that would take minutes; 0: sends nothing
};
void PrintTo(const DEADLINE_CASE &c, std::ostream *out) { *out << c.name; }

class HeaderDeadlineTest : public FrontTest, public ::testing::WithParamInterface<DEADLINE_CASE> {};

TEST_P(HeaderDeadlineTest, ConnectionIsClosedBeforeTheHeaderEnds) {
  start({"--header-timeout", "2"});
  int fd = connect_to(server.port);
  ASSERT_GE(fd, 0);
  std::string header = get(query_target("song", 10), "X-Slow: " + std::string(1000, 'a') + "\r\n");
  RECEIVED received{"", false};
  size_t sent = 0;
  auto waited_from = CLOCK::now();
  while (!received.closed && sent < header.size() &&
         CLOCK::now() - waited_from < std::chrono::seconds(60)) {
    if (GetParam().pause_ms > 0 && !send_all(fd, header.substr(sent++, 1))) break;
    received = receive_until_closed(fd, GetParam().pause_ms > 0 ? GetParam().pause_ms / 1000.0 : 1.0);
  }
  EXPECT_TRUE(received.closed) << "the server kept the connection after " << sent << " bytes";
  EXPECT_LT(sent, header.size()) << "the whole header went through";
  EXPECT_EQ(received.bytes, "") << "a client out of time gets no reply";
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Clients, HeaderDeadlineTest,
                         ::testing::Values(DEADLINE_CASE{"SendsNothing", 0},
                                           DEADLINE_CASE{"AByteEvery200Ms", 200},
                                           DEADLINE_CASE{"AByteEverySecond", 1000}),
                         CASE_NAME());

TEST_F(FrontTest, IdleKeptAliveConnectionIsClosedAfterTheKeepAliveTimeout) {
  // The request deadline is far off, so only the keep-alive time-out can close it.
  start({"--keep-alive-timeout", "1", "--header-timeout", "600"});
  int fd = connect_to(server.port);
  ASSERT_TRUE(send_all(fd, get(query_target("song", 10))));
  RECEIVED received = receive_until_closed(fd, 60);
  EXPECT_TRUE(received.closed);
  std::vector<REPLY> replies = split_replies(received.bytes);
  ASSERT_EQ(replies.size(), 1u) << received.bytes;
  EXPECT_EQ(replies[0].status, 200);
  close(fd);
}

// Requests sent back to back before reading: every one is answered in order, or the
// connection is closed cleanly after the last one that may be answered.
struct PIPELINE_CASE {
  const char *name;
  std::string requests;
  std::vector<REPLY> replies;  // in order
};
void PrintTo(const PIPELINE_CASE &c, std::ostream *out) { *out << c.name; }

std::string rows_reply(int rows) {
  std::string reply = "leaderboard\r\n\r\n";
  const char *names[] = {"cy", "bo", "ann"};
  const char *scores[] = {"300", "200", "100"};
  for (int i = 0; i < rows; i++)
    reply += std::string(" name: ") + names[i] + "\r\n score: " + scores[i] + "\r\n extra: \r\n\r\n";
  return reply;
}

std::string upload_target(const char *name, int score) {
  return std::string("/") + KWNET_INSERT_SCRIPT +
         "?game=strumvale&version=0.1&mode=13&option=piped&name=" + name +
         "&score=" + std::to_string(score);
}

const PIPELINE_CASE PIPELINE_CASES[] = {
    {"QueriesOfEveryLimit",
     get(query_target("piped", 3)) + get(query_target("piped", 1)) + get(query_target("piped", 2)),
     {{200, rows_reply(3)}, {200, rows_reply(1)}, {200, rows_reply(2)}}},
    {"UploadThenQuery",
     get(upload_target("cy", 900)) + get(query_target("piped", 1)),
     {{200, "ack"}, {200, "leaderboard\r\n\r\n name: cy\r\n score: 900\r\n extra: \r\n\r\n"}}},
    {"CloseAfterTheSecond",
     get(query_target("piped", 1)) + get(query_target("piped", 2), "Connection: close\r\n") +
         get(query_target("piped", 3)),
     {{200, rows_reply(1)}, {200, rows_reply(2)}}},
    {"MalformedInTheMiddle",
     get(query_target("piped", 1)) + "NOT HTTP\r\n\r\n" + get(query_target("piped", 2)),
     {{200, rows_reply(1)}, {400, "Error: bad request"}}},
    {"Http10WithoutKeepAlive",
     "GET " + query_target("piped", 1) + " HTTP/1.0\r\n\r\n" + get(query_target("piped", 2)),
     {{200, rows_reply(1)}}},
};

class PipelineTest : public FrontTest, public ::testing::WithParamInterface<PIPELINE_CASE> {};

TEST_P(PipelineTest, RepliesComeInOrder) {
  start({"--keep-alive-timeout", "1"});
  seed("piped", "ann", 100);
  seed("piped", "bo", 200);
  seed("piped", "cy", 300);
  int fd = connect_to(server.port);
  ASSERT_TRUE(send_all(fd, GetParam().requests));
  RECEIVED received = receive_until_closed(fd, 60);
  EXPECT_TRUE(received.closed);
  std::vector<REPLY> replies = split_replies(received.bytes);
  ASSERT_EQ(replies.size(), GetParam().replies.size()) << received.bytes;
  for (size_t i = 0; i < replies.size(); i++) {
    EXPECT_EQ(replies[i].status, GetParam().replies[i].status) << i;
    EXPECT_EQ(replies[i].body, GetParam().replies[i].body) << i;
  }
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Requests, PipelineTest, ::testing::ValuesIn(PIPELINE_CASES), CASE_NAME());

// Requests the front refuses before they reach the scripts; the server goes on serving.
struct REFUSED_CASE {
  const char *name;
  std::string request;
  REPLY reply;
};
void PrintTo(const REFUSED_CASE &c, std::ostream *out) { *out << c.name; }

const REFUSED_CASE REFUSED_CASES[] = {
    {"HeaderPastTheLimit", get(query_target("song", 10), "X-Pad: " + std::string(9000, 'p') + "\r\n"),
     {431, "Error: request is too long"}},
    {"BodyPastTheLimit",
     get(query_target("song", 10), "Content-Length: 2000\r\n") + std::string(2000, 'b'),
     {413, "Error: request body is too long"}},
    {"NotHttp", "HELLO THERE\r\n\r\n", {400, "Error: bad request"}},
    {"Post", "POST " + query_target("song", 10) + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi",
     {405, "Error: only GET is served"}},
};

class RefusedRequestTest : public FrontTest, public ::testing::WithParamInterface<REFUSED_CASE> {};

TEST_P(RefusedRequestTest, GetsAnErrorReply) {
  start({"--keep-alive-timeout", "1"});
  seed("song", "ann", 500);
  int fd = connect_to(server.port);
  send_all(fd, GetParam().request);
  std::vector<REPLY> replies = split_replies(receive_until_closed(fd, 30).bytes);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, GetParam().reply.status);
  EXPECT_EQ(replies[0].body, GetParam().reply.body);
  close(fd);
  EXPECT_EQ(rows_on("song"), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequestTest, ::testing::ValuesIn(REFUSED_CASES),
                         CASE_NAME());

}  // namespace
