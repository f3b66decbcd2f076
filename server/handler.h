// Request handling of the score server, apart from sockets: one request record in, one
// status and reply out. The HTTP front calls it for every request it reads, on a worker
// thread; tests and the fuzz target call it directly.
#pragma once
#include <string>

#include "server/rate_limit.h"
#include "server/store.h"

struct SCORE_SERVER {
  SCORE_STORE *store;          // not owned
  std::string prefix;          // path of the two scripts' folder, "/" at both ends
  SCORE_RATE_LIMIT rate_limit;
};

// One request as the front read it off the wire.
struct SCORE_HTTP_REQUEST {
  std::string method;        // "GET", "POST", ...
  std::string target;        // path and raw query, as sent
  std::string content_type;  // of the body; empty when the request names none
  std::string body;          // bounded by the front (SCORE_HTTP_BODY_MAX)
  std::string address;       // the client's IP address, for the upload rate limit
};

constexpr const char *SCORE_TEXT_CONTENT_TYPE = "text/plain; charset=utf-8";

struct SCORE_RESPONSE {
  int status;        // 200 answered, 400 refused, 404 unknown path, 405 method not served,
                     // 429 too many uploads, 503 storage failure
  std::string body;  // the reply text
  std::string content_type = SCORE_TEXT_CONTENT_TYPE;
  std::string allow;  // with 405: the methods that are served
};

// A plain-text response: status and body, no other header.
SCORE_RESPONSE score_text_response(int status, std::string body);

// Answers one request at time now (seconds of a clock that never goes back, for the
// upload rate limit). Safe to call from several threads at once.
SCORE_RESPONSE score_handle_request(SCORE_SERVER *server, const SCORE_HTTP_REQUEST &request,
                                    double now);
