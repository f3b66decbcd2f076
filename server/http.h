// The HTTP front of the score server on cpp-httplib: a pool of worker threads, kept-alive
// connections with Nagle's delay off, bounded requests and time-outs, and every GET
// handed to score_handle_request.
#pragma once
#include <string>

#include "server/handler.h"

struct SCORE_HTTP;

// A front for server with `threads` workers; null when memory runs out. Free with
// score_destroy_http.
SCORE_HTTP *score_create_http(SCORE_SERVER *server, int threads);
// Binds host:port (port 0: a free one). Returns the port, or -1 on failure.
int score_bind_http(SCORE_HTTP *http, const std::string &host, int port);
// Serves until score_stop_http; false when it could not serve at all.
bool score_run_http(SCORE_HTTP *http);
// Makes score_run_http return; may be called from any thread.
void score_stop_http(SCORE_HTTP *http);
// Frees the front (after score_run_http returned); null is accepted.
void score_destroy_http(SCORE_HTTP *http);
