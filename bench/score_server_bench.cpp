// Load program for the score server: requests a second and latency percentiles of
// top-ten queries and uploads, with 10,000 and 1,000,000 stored scores, on SQLite and
// (given a connection URI) PostgreSQL, over kept-alive connections and with a new
// connection per request as the game's client makes them. Beside them, in the same run,
// floors: bare cpp-httplib and Boost.Beast handlers answering an indexed SQLite top-ten
// query. With --held: top-ten queries while slow and idle clients hold connections, and
// the server's memory. With --client-memory: the game client's peak memory against
// replies that never end.
// Usage: score_server_bench [--postgresql URI] [--seconds S] [--clients N] [--stored N]
//                           [--server PROGRAM] [--held [--slow N] [--idle N]
//                           [--held-seconds S]]
//        score_server_bench --client-memory
//        score_server_bench --floor httplib|beast SQLITE_FILE   (started by the program)
//        score_server_bench --client-fetch URL                  (started by the program)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/kwnet.h"
#include "net/score_protocol.h"
#include "server/request.h"
#include "server/store_sql.h"
#include "tests/support/run_program.h"
#include "tests/support/score_server_process.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_home.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

constexpr int BOARDS = 100;  // the stored scores are spread over this many boards
constexpr int SERVER_THREADS = 16;
constexpr const char *GAME = "strumvale";

using CLOCK = std::chrono::steady_clock;

struct SETTINGS {
  std::string postgresql;  // empty: SQLite only
  double seconds = 3.0;
  int clients = 8;
  std::vector<int> stored;  // scores stored for each round (default 10,000 and 1,000,000)
  std::vector<std::string> server = built_score_server();  // the program measured
  bool held = false;        // measure held connections instead of plain throughput
  int slow = 1000, idle = 5000;
  double held_seconds = 30.0;
  int normal_clients = 1;
};

// One measured run.
struct FIGURES {
  double per_second;
  double p50_ms, p99_ms;
  long errors;
  double cpu_us;  // the server's processor time per answered request
};

std::string board_option(int board) { return "song" + std::to_string(board); }

std::string query_target(const std::string &prefix, int board) {
  return prefix + KWNET_QUERY_SCRIPT + "?game=strumvale&version=0.1&mode=13&option=" +
         board_option(board) + "&limit=10";
}

std::string upload_target(const std::string &prefix, int board, unsigned client, unsigned long score) {
  return prefix + KWNET_INSERT_SCRIPT + "?game=strumvale&version=0.1&mode=13&option=" +
         board_option(board) + "&name=bench" + std::to_string(client) + "&score=" +
         std::to_string(score);
}

// Runs `clients` threads for `seconds`, each calling request(thread, random) in a loop;
// request returns false for a failed request.
FIGURES measure(int clients, double seconds,
                const std::function<bool(unsigned, std::mt19937 &)> &request) {
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::atomic<long> errors{0};
  auto end = CLOCK::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; c++) {
    threads.emplace_back([&, c] {
      std::mt19937 random(static_cast<unsigned>(c + 1));
      while (CLOCK::now() < end) {
        auto started = CLOCK::now();
        bool answered = request(static_cast<unsigned>(c), random);
        double ms = std::chrono::duration<double, std::milli>(CLOCK::now() - started).count();
        if (answered)
          latencies[static_cast<size_t>(c)].push_back(ms);
        else
          errors++;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::vector<double> all;
  for (const auto &some : latencies) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) {
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))];
  };
  return {all.size() / seconds, percentile(0.50), percentile(0.99), errors.load(), 0.0};
}

// Processor time a process has used so far, in seconds; 0 when it cannot be read. Less
// disturbed than throughput by other work on the machine.
double cpu_seconds(pid_t pid) {
  std::string stat = read_test_file("/proc/" + std::to_string(pid) + "/stat");
  size_t at = stat.rfind(')');  // the program's name may hold spaces
  if (at == std::string::npos) return 0;
  unsigned long user = 0, system = 0;
  std::sscanf(stat.c_str() + at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
              &system);
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// measure(), with the server's processor time per answered request.
FIGURES measure_server(pid_t server, int clients, double seconds,
                       const std::function<bool(unsigned, std::mt19937 &)> &request) {
  double cpu_before = cpu_seconds(server);
  FIGURES figures = measure(clients, seconds, request);
  double answered = figures.per_second * seconds;
  if (answered > 0) figures.cpu_us = (cpu_seconds(server) - cpu_before) / answered * 1e6;
  return figures;
}

void print(const char *store, int stored, const char *what, const char *connection,
           const FIGURES &figures) {
  std::printf("%-13s %9d  %-6s %-14s %9.0f/s  p50 %6.2f ms  p99 %6.2f ms  errors %ld"
              "  server CPU %5.1f us/request\n",
              store, stored, what, connection, figures.per_second, figures.p50_ms, figures.p99_ms,
              figures.errors, figures.cpu_us);
  std::fflush(stdout);
}

// Kept-alive requests: one cpp-httplib client (one connection) per thread.
FIGURES kept_alive(const SETTINGS &settings, const SCORE_SERVER_PROCESS &server,
                   const std::function<std::string(unsigned, std::mt19937 &)> &target) {
  std::vector<std::unique_ptr<httplib::Client>> connections;
  for (int c = 0; c < settings.clients; c++) {
    connections.push_back(std::make_unique<httplib::Client>("127.0.0.1", server.port));
    connections.back()->set_keep_alive(true);
    connections.back()->set_tcp_nodelay(true);
  }
  return measure_server(server.run.pid, settings.clients, settings.seconds,
                        [&](unsigned c, std::mt19937 &random) {
    httplib::Result result = connections[c]->Get(target(c, random).c_str());
    return result && result->status == 200;
  });
}

// A new connection per request through the game's own client (libcurl).
FIGURES new_connections(const SETTINGS &settings, const SCORE_SERVER_PROCESS &server,
                        const std::function<std::string(unsigned, std::mt19937 &)> &target) {
  std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  return measure_server(server.run.pid, settings.clients, settings.seconds,
                        [&](unsigned c, std::mt19937 &random) {
    char *reply = kwnet_get_raw_data((base + target(c, random)).c_str(), nullptr);
    bool answered = reply && std::strncmp(reply, "Error", 5) != 0;
    std::free(reply);
    return answered;
  });
}

// Fills a store with `stored` scores over BOARDS boards (names p0, p1, ...), through the
// server's own schema and SQL.
bool seed_sqlite(const std::string &path, int stored) {
  sqlite3 *db = nullptr;
  bool seeded = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  std::string fill = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                     std::to_string(stored) +
                     ") INSERT INTO scores SELECT 'strumvale', '0.1', '13', 'song' || (i % 100),"
                     " 'p' || (i / 100), abs(random() % 1000000), '' FROM n";
  for (const char *sql : {"PRAGMA journal_mode=WAL", SCORE_SQL_CREATE_TABLE, SCORE_SQL_CREATE_INDEX,
                          fill.c_str(), "ANALYZE"})
    seeded = seeded && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!seeded) std::fprintf(stderr, "seeding SQLite: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return seeded;
}

bool seed_postgresql(const std::string &location, int stored) {
  PGconn *pg = PQconnectdb(location.c_str());
  std::string fill = "INSERT INTO scores SELECT 'strumvale', '0.1', '13', 'song' || (i % 100),"
                     " 'p' || (i / 100), floor(random() * 1000000)::bigint, ''"
                     " FROM generate_series(0, " + std::to_string(stored - 1) + ") AS i";
  bool seeded = PQstatus(pg) == CONNECTION_OK;
  // The checkpoint writes the seeded rows out now, not during the measurements that follow.
  for (const char *sql : {SCORE_SQL_CREATE_TABLE, "TRUNCATE scores", SCORE_SQL_CREATE_INDEX,
                          fill.c_str(), "VACUUM ANALYZE scores", "CHECKPOINT"}) {
    if (!seeded) break;
    PGresult *result = PQexec(pg, sql);
    seeded = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  if (!seeded) std::fprintf(stderr, "seeding PostgreSQL: %s", PQerrorMessage(pg));
  PQfinish(pg);
  return seeded;
}

std::string random_query(unsigned, std::mt19937 &random) {
  return query_target("/", static_cast<int>(random() % BOARDS));
}

// The measured server on one store, without a rate limit; false (said on standard
// error) when it does not start.
bool start_measured_server(const SETTINGS &settings, const std::string &location,
                           SCORE_SERVER_PROCESS *server) {
  if (start_score_server(server, {"--db", location, "--rate-limit", "0", "--threads",
                                  std::to_string(SERVER_THREADS)},
                         settings.server))
    return true;
  std::fprintf(stderr, "cannot start the server: %s%s\n", server->run.out.c_str(),
               server->run.err.c_str());
  return false;
}

// Queries and uploads against strumvale-score-server on one store.
void bench_server(const SETTINGS &settings, const char *store, const std::string &location,
                  int stored) {
  SCORE_SERVER_PROCESS server;
  if (!start_measured_server(settings, location, &server)) return;
  auto upload = [](unsigned c, std::mt19937 &random) {
    return upload_target("/", static_cast<int>(random() % BOARDS), c, random() % 1000000);
  };
  print(store, stored, "query", "kept-alive", kept_alive(settings, server, random_query));
  print(store, stored, "query", "new-connection", new_connections(settings, server, random_query));
  print(store, stored, "upload", "kept-alive", kept_alive(settings, server, upload));
  print(store, stored, "upload", "new-connection", new_connections(settings, server, upload));
  stop_score_server(&server, SIGTERM);
}

// Held connections: while `slow` clients send a request header one byte a second and
// `idle` connections send nothing (each opened again whenever the server closes it, as an
// attacker would), normal clients query through the game's own client.
struct HELD_CONNECTION {
  int fd = -1;
  bool slow = false;
  bool connected = false;
  size_t sent = 0;        // header bytes sent
  double opened = 0;      // seconds on the attack's clock
  double next_byte = 0;
};

struct HELD_FIGURES {
  long reopened = 0;                 // connections the server closed
  double longest_slow = 0;           // seconds the server kept a slow client, at most
  double longest_idle = 0;
  int slow_open = 0, idle_open = 0;  // connected at the end
};

// A header that never ends: a real request line, then one header line growing forever.
char slow_header_byte(size_t at) {
  static const std::string start =
      "GET " + query_target("/", 0) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  return at < start.size() ? start[at] : 'a';
}

double seconds_since(CLOCK::time_point start) {
  return std::chrono::duration<double>(CLOCK::now() - start).count();
}

void open_held(int epoll_fd, int port, HELD_CONNECTION &held, size_t index, double now) {
  held.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  connect(held.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
  event.data.u64 = index;
  epoll_ctl(epoll_fd, EPOLL_CTL_ADD, held.fd, &event);
  held.connected = false;
  held.sent = 0;
  held.opened = now;
  held.next_byte = now + static_cast<double>(index % 1000) / 1000.0;
}

void close_held(HELD_CONNECTION &held, HELD_FIGURES &figures, double now) {
  double kept = now - held.opened;
  double &longest = held.slow ? figures.longest_slow : figures.longest_idle;
  longest = std::max(longest, kept);
  close(held.fd);
  held.fd = -1;
  figures.reopened++;
}

// Holds the connections until stop is set.
HELD_FIGURES hold_connections(int port, int slow, int idle, const std::atomic<bool> &stop) {
  int epoll_fd = epoll_create1(0);
  std::vector<HELD_CONNECTION> held(static_cast<size_t>(slow + idle));
  auto start = CLOCK::now();
  for (size_t i = 0; i < held.size(); i++) {
    held[i].slow = i < static_cast<size_t>(slow);
    open_held(epoll_fd, port, held[i], i, 0);
  }
  HELD_FIGURES figures;
  std::vector<epoll_event> events(1024);
  char drain[4096];
  while (!stop) {
    int ready = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), 10);
    double now = seconds_since(start);
    for (int e = 0; e < ready; e++) {
      HELD_CONNECTION &connection = held[events[e].data.u64];
      bool closed = (events[e].events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) != 0;
      if (!closed && (events[e].events & EPOLLIN)) {
        ssize_t got = recv(connection.fd, drain, sizeof drain, 0);
        closed = got == 0 || (got < 0 && errno != EAGAIN);
      }
      if (closed) {
        close_held(connection, figures, now);
        open_held(epoll_fd, port, connection, events[e].data.u64, now);
      } else if (!connection.connected && (events[e].events & EPOLLOUT)) {
        connection.connected = true;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = events[e].data.u64;
        epoll_ctl(epoll_fd, EPOLL_CTL_MOD, connection.fd, &event);
      }
    }
    for (size_t i = 0; i < static_cast<size_t>(slow); i++) {
      HELD_CONNECTION &connection = held[i];
      if (!connection.connected || connection.next_byte > now) continue;
      char byte = slow_header_byte(connection.sent);
      if (send(connection.fd, &byte, 1, MSG_NOSIGNAL) == 1) {
        connection.sent++;
        connection.next_byte += 1.0;
      }
    }
  }
  for (const HELD_CONNECTION &connection : held) {
    if (!connection.connected) continue;
    (connection.slow ? figures.slow_open : figures.idle_open)++;
  }
  for (HELD_CONNECTION &connection : held) close(connection.fd);
  close(epoll_fd);
  return figures;
}

// The resident memory of a process in kB (VmRSS), 0 when it cannot be read.
long resident_kb(pid_t pid) {
  std::string status = read_test_file("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Normal top-ten queries while the connections are held, beside the server's memory.
void bench_held(const SETTINGS &settings, const char *store, const std::string &location,
                int stored) {
  SCORE_SERVER_PROCESS server;
  if (!start_measured_server(settings, location, &server)) return;
  std::atomic<bool> stop{false};
  HELD_FIGURES held;
  std::thread holder([&] { held = hold_connections(server.port, settings.slow, settings.idle, stop); });
  long peak_kb = 0;
  std::thread sampler([&] {
    while (!stop) {
      peak_kb = std::max(peak_kb, resident_kb(server.run.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Every held connection is open (or waiting to be) before the measurement starts.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  SETTINGS normal = settings;
  normal.clients = settings.normal_clients;
  normal.seconds = settings.held_seconds;
  FIGURES figures = new_connections(normal, server, random_query);
  stop = true;
  holder.join();
  sampler.join();
  std::printf("%-13s %9d  query  held           %9.0f/s  p50 %6.2f ms  p99 %6.2f ms  errors %ld"
              "  | %d slow, %d idle held: %d and %d open at the end, %ld closed by the server"
              " (a slow one after %.1f s at most, an idle one after %.1f s); server RSS peak"
              " %.1f MB\n",
              store, stored, figures.per_second, figures.p50_ms, figures.p99_ms,
              figures.errors, settings.slow, settings.idle, held.slow_open, held.idle_open,
              held.reopened, held.longest_slow, held.longest_idle, peak_kb / 1024.0);
  std::fflush(stdout);
  stop_score_server(&server, SIGTERM);
}

// The floors: the least a server on each HTTP library and SQLite can do per query. Both
// answer the board's top ten from this thread's own connection to the file.
std::string floor_top_ten(const char *path, const std::string (&board)[4]) {
  thread_local sqlite3 *db = nullptr;
  thread_local sqlite3_stmt *top = nullptr;
  if (!db) {
    sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, SCORE_SQL_QUERY_DESCENDING, -1, &top, nullptr);
  }
  for (int i = 0; i < 4; i++) sqlite3_bind_text(top, i + 1, board[i].c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int(top, 5, 10);
  std::string body = "leaderboard\r\n\r\n";
  while (sqlite3_step(top) == SQLITE_ROW)
    body += std::string(" name: ") + reinterpret_cast<const char *>(sqlite3_column_text(top, 0)) +
            "\r\n score: " + std::to_string(sqlite3_column_int64(top, 1)) + "\r\n extra: \r\n\r\n";
  sqlite3_reset(top);
  return body;
}

void say_where_the_floor_listens(int port) {
  std::printf("strumvale-score-server: listening on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
}

// cpp-httplib: a pool of threads, one connection each.
int run_httplib_floor(const char *path) {
  httplib::Server front;
  front.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
  front.set_tcp_nodelay(true);
  front.set_keep_alive_max_count(1000);
  front.Get(std::string("/") + KWNET_QUERY_SCRIPT, [path](const httplib::Request &request,
                                                          httplib::Response &response) {
    const std::string board[4] = {request.get_param_value("game"), request.get_param_value("version"),
                                  request.get_param_value("mode"), request.get_param_value("option")};
    response.set_content(floor_top_ten(path, board), "text/plain");
  });
  say_where_the_floor_listens(front.bind_to_any_port("127.0.0.1"));
  front.listen_after_bind();
  return 0;
}

// Boost.Beast: one event loop run by a thread per core, each request answered where it
// was read.
struct FLOOR_SESSION {
  explicit FLOOR_SESSION(asio::ip::tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::response<http::string_body> reply;
};

void floor_read(std::shared_ptr<FLOOR_SESSION> session, const char *path) {
  session->request = {};
  FLOOR_SESSION &reading = *session;
  http::async_read(reading.stream, reading.buffer, reading.request,
                   [session, path](beast::error_code error, size_t) {
    if (error) return;
    SCORE_REQUEST checked;
    beast::string_view target = session->request.target();
    score_check_request({target.data(), target.size()}, "/", &checked);
    const std::string board[4] = {checked.board.game, checked.board.version, checked.board.mode,
                                  checked.board.option};
    session->reply = {};
    session->reply.version(11);
    session->reply.result(http::status::ok);
    session->reply.set(http::field::content_type, "text/plain");
    session->reply.body() = floor_top_ten(path, board);
    session->reply.keep_alive(session->request.keep_alive());
    session->reply.prepare_payload();
    http::async_write(session->stream, session->reply, [session, path](beast::error_code failed, size_t) {
      if (!failed && session->reply.keep_alive()) floor_read(session, path);
    });
  });
}

void floor_accept(asio::ip::tcp::acceptor &acceptor, const char *path) {
  acceptor.async_accept([&acceptor, path](beast::error_code error, asio::ip::tcp::socket socket) {
    if (!error) {
      socket.set_option(asio::ip::tcp::no_delay(true), error);
      floor_read(std::make_shared<FLOOR_SESSION>(std::move(socket)), path);
    }
    floor_accept(acceptor, path);
  });
}

int run_beast_floor(const char *path) {
  asio::io_context events;
  asio::ip::tcp::acceptor acceptor(events, {asio::ip::make_address("127.0.0.1"), 0});
  acceptor.listen(asio::socket_base::max_listen_connections);
  say_where_the_floor_listens(acceptor.local_endpoint().port());
  floor_accept(acceptor, path);
  std::vector<std::thread> loops;
  for (unsigned i = 1; i < std::max(1u, std::thread::hardware_concurrency()); i++)
    loops.emplace_back([&events] { events.run(); });
  events.run();
  return 0;
}

void bench_floor(const SETTINGS &settings, const char *library, const std::string &path, int stored) {
  SCORE_SERVER_PROCESS floor;
  if (!start_score_server(&floor, {}, {built_program("score_server_bench"), "--floor", library, path})) {
    std::fprintf(stderr, "cannot start the %s floor: %s\n", library, floor.run.err.c_str());
    return;
  }
  std::string name = std::string("floor ") + library;
  print(name.c_str(), stored, "query", "kept-alive", kept_alive(settings, floor, random_query));
  print(name.c_str(), stored, "query", "new-connection", new_connections(settings, floor, random_query));
  stop_score_server(&floor, SIGTERM);
}

// The game's client in a process of its own: one query to url, then its peak memory.
int run_client_fetch(const char *url) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto started = CLOCK::now();
  KWNET_DATA *data = kwnet_get_data(url, nullptr);
  double seconds = seconds_since(started);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s after %.1f s, peak RSS %.1f MB\n", data ? "answered" : "failed", seconds,
              usage.ru_maxrss / 1024.0);
  kwnet_destroy_data(data);
  return 0;
}

// The client's peak memory for a top-ten reply and for replies that never end.
void bench_client_memory() {
  std::string board = "leaderboard\r\n\r\n";
  for (int i = 0; i < 10; i++)
    board += " name: player" + std::to_string(i) + "\r\n score: 1000\r\n extra: \r\n\r\n";
  const std::string endless_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nleaderboard\r\n";
  const std::pair<const char *, SCRIPTED_REPLY> replies[] = {
      {"top ten", {http_reply(board)}},
      {"endless, 64 kB pieces", {endless_head, 65536, 0, true}},
      {"endless, stated 2 GB", {"HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n", 65536, 0, true}},
      {"a byte a second", {http_reply(board), 1, 1000}},
  };
  for (const auto &[what, reply] : replies) {
    SCRIPTED_HTTP_SERVER server(reply);
    PROGRAM_RUN run = run_program(built_program("score_server_bench"),
                                  {"--client-fetch", server.url("/")}, 60);
    std::printf("client  %-22s %s", what, run.out.empty() ? "(no output)\n" : run.out.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char **argv) {
  // A floor as start_score_server starts a server (it appends where to listen).
  if (argc >= 4 && std::strcmp(argv[1], "--floor") == 0)
    return std::strcmp(argv[2], "httplib") == 0 ? run_httplib_floor(argv[3]) : run_beast_floor(argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--client-fetch") == 0) return run_client_fetch(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--client-memory") == 0) {
    bench_client_memory();
    return 0;
  }
  SETTINGS settings;
  for (int i = 1; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--held") {
      settings.held = true;
      continue;
    }
    const char *value = i + 1 < argc ? argv[++i] : "";
    if (option == "--postgresql") settings.postgresql = value;
    if (option == "--seconds") settings.seconds = std::atof(value);
    if (option == "--clients") settings.clients = std::atoi(value);
    if (option == "--stored") settings.stored.push_back(std::atoi(value));
    if (option == "--server") settings.server = {value};
    if (option == "--slow") settings.slow = std::atoi(value);
    if (option == "--idle") settings.idle = std::atoi(value);
    if (option == "--held-seconds") settings.held_seconds = std::atof(value);
  }
  if (settings.stored.empty()) settings.stored = settings.held ? std::vector<int>{10000}
                                                               : std::vector<int>{10000, 1000000};
  std::signal(SIGPIPE, SIG_IGN);
  // Thousands of held connections need as many descriptors here and in the server.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("strumvale-score-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  if (settings.held)
    std::printf("%d slow and %d idle connections held, %d normal client(s) for %.0f s, %d server"
                " threads\n",
                settings.slow, settings.idle, settings.normal_clients, settings.held_seconds,
                SERVER_THREADS);
  else
    std::printf("%d clients, %.1f s a measurement, %d server threads, scores over %d boards\n",
                settings.clients, settings.seconds, SERVER_THREADS, BOARDS);
  for (int stored : settings.stored) {
    std::string path = (folder / ("scores-" + std::to_string(stored) + ".db")).string();
    if (!seed_sqlite(path, stored)) return 1;
    auto bench = settings.held ? bench_held : bench_server;
    if (!settings.held) {
      bench_floor(settings, "httplib", path, stored);
      bench_floor(settings, "beast", path, stored);
    }
    bench(settings, "SQLite", "sqlite:" + path, stored);
    if (settings.postgresql.empty()) continue;
    if (!seed_postgresql(settings.postgresql, stored)) return 1;
    bench(settings, "PostgreSQL", settings.postgresql, stored);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
