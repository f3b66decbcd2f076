// Test support: the scripted HTTP server, one connection at a time on its own thread.
#include "tests/support/scripted_http_server.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each poll waits at most this long, so the worker notices stopping within about 20 ms.
constexpr int POLL_MS = 20;

// Waits until fd is ready for `events` or the server stops; false when stopping.
bool wait_ready(SCRIPTED_HTTP_SERVER &server, int fd, short events) {
  // stopping is checked again between polls; a poll error ends the wait as if the server were
  // stopping.
  while (!server.stopping) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, POLL_MS);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

// Reads up to the end of the request head; its first line, or empty when the client left.
std::string read_request_line(SCRIPTED_HTTP_SERVER &server, int fd) {
  std::string head;
  char buffer[4096];
  // Reading stops at the blank line that ends the head; anything after it, such as a body, is
  // ignored.
  while (head.find("\r\n\r\n") == std::string::npos && wait_ready(server, fd, POLLIN)) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return "";
    head.append(buffer, static_cast<size_t>(got));
  }
  return head.substr(0, head.find("\r\n"));
}

// Writes all bytes unless the client leaves or the server stops.
bool write_all(SCRIPTED_HTTP_SERVER &server, int fd, const char *bytes, size_t size) {
  while (size > 0) {
    if (!wait_ready(server, fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that would
    // end the test process.
    ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void answer(SCRIPTED_HTTP_SERVER &server, int fd) {
  std::string line = read_request_line(server, fd);
  if (line.empty()) return;
  {
    std::lock_guard<std::mutex> hold(server.lock);
    // Held under the lock because request_lines copies the list from the test's thread.
    server.requests.push_back(line);
  }
  const SCRIPTED_REPLY &reply = server.reply;
  // A silent reply reads and discards until the client closes, recv fails or the server stops.
  if (reply.silent) {
    // Keep the connection open until the client gives up.
    char buffer[256];
    while (wait_ready(server, fd, POLLIN) && recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    return;
  }
  // A piece of 0 means one write; 10 bytes with piece 4 go out as 4, 4 and 2, with a pause after
  // each.
  size_t piece = reply.piece ? reply.piece : reply.bytes.size();
  for (size_t at = 0; at < reply.bytes.size(); at += piece) {
    size_t size = std::min(piece, reply.bytes.size() - at);
    if (!write_all(server, fd, reply.bytes.data() + at, size)) return;
    if (reply.pause_ms) pause(reply.pause_ms);
  }
  // The endless filler is piece bytes of 'x', or one byte when piece is 0, written until the
  // client leaves or the server stops.
  std::string more(piece ? piece : 1, 'x');
  while (reply.endless && write_all(server, fd, more.data(), more.size()))
    if (reply.pause_ms) pause(reply.pause_ms);
}

void serve(SCRIPTED_HTTP_SERVER &server) {
  // One connection is answered at a time; others wait in the listen backlog of 16 meanwhile.
  while (wait_ready(server, server.listener, POLLIN)) {
    int fd = accept(server.listener, nullptr, nullptr);
    if (fd < 0) continue;
    answer(server, fd);
    close(fd);
  }
}

}  // namespace

std::string http_reply(const std::string &body, int status) {
  return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Type: text/plain\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

SCRIPTED_HTTP_SERVER::SCRIPTED_HTTP_SERVER(SCRIPTED_REPLY scripted) : reply(std::move(scripted)) {
  // The zeroed address asks for port 0, so the kernel picks a free port, and getsockname reads it
  // back.
  listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // On any failure no worker starts and port stays 0; the destructor still closes a listener that
  // was opened.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return;
  port = ntohs(address.sin_port);
  worker = std::thread(serve, std::ref(*this));
}

SCRIPTED_HTTP_SERVER::~SCRIPTED_HTTP_SERVER() {
  // stopping is set first so the worker's polls end, and the join finishes before the listener the
  // worker polls is closed.
  stopping = true;
  if (worker.joinable()) worker.join();
  if (listener >= 0) close(listener);
}

std::string SCRIPTED_HTTP_SERVER::url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<std::string> SCRIPTED_HTTP_SERVER::request_lines() {
  std::lock_guard<std::mutex> hold(lock);
  return requests;
}
