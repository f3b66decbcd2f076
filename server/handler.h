// Request handling of the score server, apart from sockets: one request target in, one
// status and reply text out. The HTTP front calls it for every GET; tests and the fuzz
// target call it directly.
#pragma once
#include <string>
#include <string_view>

#include "server/rate_limit.h"
#include "server/store.h"

struct SCORE_SERVER {
  SCORE_STORE *store;          // not owned
  std::string prefix;          // path of the two scripts' folder, "/" at both ends
  SCORE_RATE_LIMIT rate_limit;
};

struct SCORE_RESPONSE {
  int status;        // 200 answered, 400 refused, 404 unknown path, 429 too many
                     // uploads, 503 storage failure
  std::string body;  // the reply text
};

// Answers one request target (path and raw query) from a client address at time now
// (seconds of a clock that never goes back, for the upload rate limit).
SCORE_RESPONSE score_handle_request(SCORE_SERVER *server, std::string_view target,
                                    const std::string &address, double now);
