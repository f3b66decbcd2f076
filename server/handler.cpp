// Request handling: method, checks, rate limit, storage, reply.
#include "server/handler.h"

#include <utility>

#include "server/reply.h"

// The Allow field is left empty, so only a 405 that sets it sends that header.
SCORE_RESPONSE score_text_response(int status, std::string body) {
  return {status, std::move(body), SCORE_TEXT_CONTENT_TYPE, ""};
}

SCORE_RESPONSE score_handle_request(SCORE_SERVER *server, const SCORE_HTTP_REQUEST &http_request,
                                    double now) {
  // Any other method is refused before the target is looked at, and the reply names GET as the
  // method served.
  if (http_request.method != "GET") {
    SCORE_RESPONSE response = score_text_response(405, score_reply_error("only GET is served"));
    response.allow = "GET";
    return response;
  }
  SCORE_REQUEST request;
  switch (score_check_request(http_request.target, server->prefix, &request)) {
    case SCORE_CHECK_NOT_FOUND:
      return score_text_response(404, score_reply_error("not found"));
    case SCORE_CHECK_REFUSED:
      // A refused request's reply carries the check's own message explaining why.
      return score_text_response(400, score_reply_error(request.message));
    case SCORE_CHECK_ACCEPTED:
      break;
  }
  if (request.kind == SCORE_REQUEST_INSERT) {
    // Only uploads are rate-limited, per client address. The limit is checked before storage, so a
    // throttled upload never reaches the store.
    if (!score_rate_limit_allow(&server->rate_limit, http_request.address, now))
      return score_text_response(429, score_reply_error("too many requests"));
    // A storage failure answers 503. The client's upload call counts any status of 400 or above as
    // not stored.
    if (!score_store_insert(server->store, &request)) {
      const char *message = "the score could not be stored, try again later";
      return score_text_response(503, score_reply_error(message));
    }
    return score_text_response(200, score_reply_ack());
  }
  // The buffer holds the most rows one query may ask for. A negative count from the store means
  // the read failed.
  SCORE_ROW rows[KWNET_QUERY_LIMIT_MAX];
  int count = score_store_query(server->store, &request, rows);
  if (count < 0) {
    const char *message = "the scores could not be read, try again later";
    return score_text_response(503, score_reply_error(message));
  }
  return score_text_response(200, score_reply_rows(rows, count));
}
