// The HTTP front of the score server on cpp-httplib (built as Debian's shared library:
// the compile flags come from pkg-config).
#include "server/http.h"

#include <chrono>
#include <new>

#include <httplib.h>
#include <sys/socket.h>

constexpr int KEEP_ALIVE_SECONDS = 5;      // an idle kept-alive connection is closed after
constexpr int KEEP_ALIVE_REQUESTS = 1000;  // then a connection makes room for others
constexpr int SOCKET_TIMEOUT_SECONDS = 5;  // a client that stalls mid-request is dropped
constexpr size_t BODY_MAX = 1024;          // the scripts read no body

namespace {

// The library's listening socket, to widen its backlog.
struct FRONT : httplib::Server {
  int listening_socket() const { return svr_sock_; }
};

}  // namespace

struct SCORE_HTTP {
  SCORE_SERVER *server;
  FRONT front;
};

namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

httplib::Server::HandlerResponse answer(SCORE_SERVER *server, const httplib::Request &request,
                                        httplib::Response &response) {
  if (request.method != "GET") {
    response.status = 405;
    response.set_header("Allow", "GET");
    response.set_content("Error: only GET is served", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }
  SCORE_RESPONSE reply =
      score_handle_request(server, request.target, request.remote_addr, seconds_now());
  response.status = reply.status;
  response.set_content(reply.body, "text/plain; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

SCORE_HTTP *score_create_http(SCORE_SERVER *server, int threads) {
  auto *http = new (std::nothrow) SCORE_HTTP;
  if (!http) return nullptr;
  http->server = server;
  httplib::Server &front = http->front;
  front.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  // Without this a kept-alive reply waits for the client's delayed ACK (about 40 ms).
  front.set_tcp_nodelay(true);
  front.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  front.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
  front.set_read_timeout(SOCKET_TIMEOUT_SECONDS);
  front.set_write_timeout(SOCKET_TIMEOUT_SECONDS);
  front.set_payload_max_length(BODY_MAX);
  // Every request is answered here, before the library's pattern routing.
  front.set_pre_routing_handler(
      [server](const httplib::Request &request, httplib::Response &response) {
        return answer(server, request, response);
      });
  return http;
}

int score_bind_http(SCORE_HTTP *http, const std::string &host, int port) {
  int bound = port == 0 ? http->front.bind_to_any_port(host)
                        : (http->front.bind_to_port(host, port) ? port : -1);
  // The library listens with a backlog of 5: a burst of new connections (the game makes
  // one per request) overflows it and each dropped one waits a second to try again.
  // Listening again on the same socket only widens the queue.
  if (bound >= 0) listen(http->front.listening_socket(), SOMAXCONN);
  return bound;
}

bool score_run_http(SCORE_HTTP *http) { return http->front.listen_after_bind(); }

void score_stop_http(SCORE_HTTP *http) { http->front.stop(); }

void score_destroy_http(SCORE_HTTP *http) { delete http; }
