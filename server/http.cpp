// The HTTP front of the score server on Boost.Asio and Boost.Beast (Debian's
// libboost-dev; header-only). Chosen because a Beast stream's deadline (expires_after)
// bounds a whole request read, not only the pause between two bytes, and its parser
// bounds header and body sizes; libevent's evhttp and libmicrohttpd time out inactivity
// only, so a client sending a byte every few seconds would hold its connection forever.
#include "server/http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "server/reply.h"  // score_reply_error

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// A client that does not take its reply within this is dropped.
constexpr auto WRITE_TIMEOUT = std::chrono::seconds(5);
// When accepting fails for want of descriptors or memory, new clients wait in the
// listening queue this long rather than the loop spinning on the failure.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
// Bytes read at once while a kept-alive connection waits for its next request.
constexpr size_t IDLE_READ_SIZE = 1024;
// How long a closing connection reads and drops what its client still sends.
constexpr auto LINGER_TIMEOUT = std::chrono::seconds(2);

struct SCORE_HTTP {
  SCORE_HTTP(SCORE_SERVER *served, const SCORE_HTTP_SETTINGS &chosen)
      : server(served), settings(chosen), workers(static_cast<size_t>(chosen.threads)) {}

  SCORE_SERVER *server;
  SCORE_HTTP_SETTINGS settings;
  // A loop thread per core, so that one thread the system puts aside stalls no one; each
  // connection's work stays in order on a strand of its own.
  int loop_threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Destroyed last: the connections that pending work still holds need it to close.
  asio::io_context events{loop_threads};
  tcp::acceptor acceptor{events};
  asio::steady_timer accept_pause{events};
  asio::thread_pool workers;
};

namespace {

struct CONNECTION {
  CONNECTION(SCORE_HTTP *owner, tcp::socket socket, std::string peer)
      : front(owner), stream(std::move(socket)), address(std::move(peer)) {}

  SCORE_HTTP *front;
  beast::tcp_stream stream;
  // Holds what was read past a request: a pipelined client's next requests.
  beast::flat_buffer buffer{SCORE_HTTP_HEADER_MAX + SCORE_HTTP_BODY_MAX};
  std::optional<http::request_parser<http::string_body>> parser;
  http::response<http::string_body> reply;
  std::string address;
};

// Every pending operation holds its connection; the last one to finish closes the socket.
using CONNECTION_PTR = std::shared_ptr<CONNECTION>;

void read_request(CONNECTION_PTR connection);

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The next request: at once when its bytes are already here, otherwise once its first
// byte arrives within the keep-alive time-out.
void wait_for_request(CONNECTION_PTR connection) {
  if (connection->buffer.size() > 0) return read_request(std::move(connection));
  CONNECTION &waiting = *connection;
  waiting.stream.expires_after(std::chrono::seconds(waiting.front->settings.keep_alive_timeout));
  waiting.stream.async_read_some(
      waiting.buffer.prepare(IDLE_READ_SIZE),
      [connection = std::move(connection)](beast::error_code error, size_t got) mutable {
        if (error) return;  // timed out or closed by the client
        connection->buffer.commit(got);
        read_request(std::move(connection));
      });
}

void drain(CONNECTION_PTR connection) {
  CONNECTION &draining = *connection;
  draining.buffer.clear();
  draining.stream.async_read_some(
      draining.buffer.prepare(IDLE_READ_SIZE),
      [connection = std::move(connection)](beast::error_code error, size_t) mutable {
        if (!error) drain(std::move(connection));
      });
}

// Closing a socket with unread bytes in it (the rest of a refused request, requests sent
// after "Connection: close") resets the connection, which can destroy the reply before
// the client reads it. So the sending side is shut, and what still arrives is read and
// dropped until the client closes too, for a moment at most; the socket closes with the
// last reference.
void close_after_reply(CONNECTION_PTR connection) {
  beast::error_code ignored;
  connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  connection->stream.expires_after(LINGER_TIMEOUT);
  drain(std::move(connection));
}

void send_reply(CONNECTION_PTR connection, SCORE_RESPONSE response, unsigned version,
                bool keep_alive) {
  http::response<http::string_body> &reply = connection->reply;
  reply = {};
  reply.version(version);
  reply.result(static_cast<unsigned>(response.status));
  reply.set(http::field::content_type, response.content_type);
  if (!response.allow.empty()) reply.set(http::field::allow, response.allow);
  reply.body() = std::move(response.body);
  reply.keep_alive(keep_alive);
  reply.prepare_payload();
  connection->stream.expires_after(WRITE_TIMEOUT);
  CONNECTION &writing = *connection;
  http::async_write(writing.stream, writing.reply,
                    [connection = std::move(connection)](beast::error_code error, size_t) mutable {
                      if (error) return;
                      if (connection->reply.keep_alive())
                        wait_for_request(std::move(connection));
                      else
                        close_after_reply(std::move(connection));
                    });
}

// A request the front cannot read is answered, and its connection closed after the reply.
void refuse(CONNECTION_PTR connection, int status, const char *message) {
  send_reply(std::move(connection), score_text_response(status, score_reply_error(message)), 11,
             false);
}

// Hands a whole request to a worker; its reply comes back to the event loop to be sent.
void answer(CONNECTION_PTR connection) {
  http::request<http::string_body> message = connection->parser->release();
  SCORE_HTTP_REQUEST request{std::string(message.method_string()),
                             std::string(message.target()),
                             std::string(message[http::field::content_type]),
                             std::move(message.body()), connection->address};
  unsigned version = message.version();
  bool keep_alive = message.keep_alive();
  connection->stream.expires_never();
  SCORE_HTTP *front = connection->front;
  auto strand = connection->stream.get_executor();
  asio::post(front->workers, [front, strand, connection = std::move(connection),
                              request = std::move(request), version, keep_alive]() mutable {
    SCORE_RESPONSE response = score_handle_request(front->server, request, seconds_now());
    asio::post(strand, [connection = std::move(connection), response = std::move(response),
                        version, keep_alive]() mutable {
      send_reply(std::move(connection), std::move(response), version, keep_alive);
    });
  });
}

void on_request(CONNECTION_PTR connection, beast::error_code error) {
  if (!error) return answer(std::move(connection));
  if (error == http::error::header_limit || error == http::error::buffer_overflow)
    return refuse(std::move(connection), 431, "request is too long");
  if (error == http::error::body_limit)
    return refuse(std::move(connection), 413, "request body is too long");
  // A client that leaves, breaks the connection or misses the deadline gets no reply;
  // a malformed request does.
  bool malformed = error.category() == http::make_error_code(http::error::bad_target).category() &&
                   error != http::error::end_of_stream && error != http::error::partial_message &&
                   error != http::error::short_read;
  if (malformed) refuse(std::move(connection), 400, "bad request");
}

void read_request(CONNECTION_PTR connection) {
  CONNECTION &reading = *connection;
  http::request_parser<http::string_body> &parser = reading.parser.emplace();
  parser.header_limit(SCORE_HTTP_HEADER_MAX);
  parser.body_limit(SCORE_HTTP_BODY_MAX);
  reading.stream.expires_after(std::chrono::seconds(reading.front->settings.header_timeout));
  http::async_read(reading.stream, reading.buffer, parser,
                   [connection = std::move(connection)](beast::error_code error, size_t) mutable {
                     on_request(std::move(connection), error);
                   });
}

void start_connection(SCORE_HTTP *front, tcp::socket socket) {
  beast::error_code ignored;
  // Without this a kept-alive reply waits for the client's delayed ACK (about 40 ms).
  socket.set_option(tcp::no_delay(true), ignored);
  std::string address = socket.remote_endpoint(ignored).address().to_string();
  read_request(std::make_shared<CONNECTION>(front, std::move(socket), std::move(address)));
}

void accept_next(SCORE_HTTP *front) {
  front->acceptor.async_accept(asio::make_strand(front->events),
                               [front](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (error) {
      front->accept_pause.expires_after(ACCEPT_PAUSE);
      front->accept_pause.async_wait([front](beast::error_code) { accept_next(front); });
      return;
    }
    start_connection(front, std::move(socket));
    accept_next(front);
  });
}

}  // namespace

SCORE_HTTP *score_create_http(SCORE_SERVER *server, const SCORE_HTTP_SETTINGS *settings) {
  try {
    return new SCORE_HTTP(server, *settings);
  } catch (const std::exception &) {
    return nullptr;
  }
}

int score_bind_http(SCORE_HTTP *front, const std::string &host, int port) {
  beast::error_code error;
  tcp::resolver resolver(front->events);
  tcp::resolver::results_type endpoints = resolver.resolve(
      host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error) return -1;
  tcp::acceptor &acceptor = front->acceptor;
  for (const auto &entry : endpoints) {
    tcp::endpoint endpoint = entry.endpoint();
    beast::error_code failed;
    acceptor.open(endpoint.protocol(), failed);
    if (!failed) acceptor.set_option(asio::socket_base::reuse_address(true), failed);
    if (!failed) acceptor.bind(endpoint, failed);
    // The game makes one connection per request: a burst of them must not overflow the
    // listening queue, where each dropped one would wait a second to try again.
    if (!failed) acceptor.listen(asio::socket_base::max_listen_connections, failed);
    if (!failed) return acceptor.local_endpoint().port();
    acceptor.close(failed);
  }
  return -1;
}

bool score_run_http(SCORE_HTTP *front) {
  if (!front->acceptor.is_open()) return false;
  // A loop thread that fails stops the others, and the server ends.
  std::atomic<bool> served{true};
  auto run = [front, &served] {
    try {
      front->events.run();
    } catch (const std::exception &) {
      served = false;  // memory ran out in the loop
      front->events.stop();
    }
  };
  accept_next(front);
  std::vector<std::thread> more_loops;
  try {
    for (int i = 1; i < front->loop_threads; i++) more_loops.emplace_back(run);
  } catch (const std::exception &) {
    front->events.stop();
    served = false;
  }
  run();
  for (std::thread &loop : more_loops) loop.join();
  return served.load();
}

void score_stop_http(SCORE_HTTP *front) { front->events.stop(); }

void score_destroy_http(SCORE_HTTP *front) {
  if (!front) return;
  front->workers.stop();
  front->workers.join();
  delete front;
}
