// The HTTP front of the score server: an event loop (a thread per core) holds every
// connection, so a waiting client costs a few kilobytes and never a thread; each
// connection is bounded in time (a deadline for a whole request, a keep-alive time-out, a
// write time-out) and in size (header and body limits). Requests are answered in the
// order they arrive on a connection, pipelined ones included; score_handle_request runs
// on a pool of worker threads, since storage calls block.
#pragma once
#include <cstddef>
#include <string>

#include "server/handler.h"

constexpr size_t SCORE_HTTP_HEADER_MAX = 8192;  // request line and header fields
constexpr size_t SCORE_HTTP_BODY_MAX = 1024;    // the scripts read no body

struct SCORE_HTTP_SETTINGS {
  int threads;             // worker threads for score_handle_request
  int header_timeout;      // seconds for a whole request, counted from the connection's
                           // start, or on a kept-alive one from its next request's first byte
  int keep_alive_timeout;  // seconds an idle kept-alive connection is kept open
};

struct SCORE_HTTP;

// A front for server; null when memory or threads run out. Free with score_destroy_http.
SCORE_HTTP *score_create_http(SCORE_SERVER *server, const SCORE_HTTP_SETTINGS *settings);
// Binds host:port (port 0: a free one). Returns the port, or -1 on failure.
int score_bind_http(SCORE_HTTP *http, const std::string &host, int port);
// Serves on the calling thread until score_stop_http; false when nothing is bound.
bool score_run_http(SCORE_HTTP *http);
// Makes score_run_http return; may be called from any thread.
void score_stop_http(SCORE_HTTP *http);
// Lets running storage calls finish, drops the requests still waiting for a worker and
// frees the front (after score_run_http returned); null is accepted.
void score_destroy_http(SCORE_HTTP *http);
