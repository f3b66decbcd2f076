// Test support: a scripted HTTP server on loopback for the score client's tests. It
// answers every connection with the same raw bytes, written in pieces at a chosen pace,
// or keeps the connection open without a word, and records each request's first line.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SCRIPTED_REPLY {
  std::string bytes;        // written as they are: status line, headers, body
  size_t piece = 0;         // write in pieces of this many bytes (0: all at once)
  int pause_ms = 0;         // pause between pieces
  bool endless = false;     // after the bytes, keep writing `piece` more bytes forever
  bool silent = false;      // read the request, then keep the connection open unanswered
};

// A whole HTTP/1.1 reply with the body and a matching Content-Length.
std::string http_reply(const std::string &body, int status = 200);

struct SCRIPTED_HTTP_SERVER {
  explicit SCRIPTED_HTTP_SERVER(SCRIPTED_REPLY reply);
  ~SCRIPTED_HTTP_SERVER();  // stops serving and closes every connection
  SCRIPTED_HTTP_SERVER(const SCRIPTED_HTTP_SERVER &) = delete;
  SCRIPTED_HTTP_SERVER &operator=(const SCRIPTED_HTTP_SERVER &) = delete;

  // "http://127.0.0.1:PORT" followed by path.
  std::string url(const std::string &path) const;
  // The request lines seen so far ("GET /path?query HTTP/1.1").
  std::vector<std::string> request_lines();

  SCRIPTED_REPLY reply;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::mutex lock;
  std::vector<std::string> requests;
  std::thread worker;
};
