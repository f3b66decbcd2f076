// Request handling: checks, rate limit, storage, reply.
#include "server/handler.h"

#include "server/reply.h"

SCORE_RESPONSE score_handle_request(SCORE_SERVER *server, std::string_view target,
                                    const std::string &address, double now) {
  SCORE_REQUEST request;
  switch (score_check_request(target, server->prefix, &request)) {
    case SCORE_CHECK_NOT_FOUND:
      return {404, score_reply_error("not found")};
    case SCORE_CHECK_REFUSED:
      return {400, score_reply_error(request.message)};
    case SCORE_CHECK_ACCEPTED:
      break;
  }
  if (request.kind == SCORE_REQUEST_INSERT) {
    if (!score_rate_limit_allow(&server->rate_limit, address, now))
      return {429, score_reply_error("too many requests")};
    if (!score_store_insert(server->store, &request))
      return {503, score_reply_error("the score could not be stored, try again later")};
    return {200, score_reply_ack()};
  }
  SCORE_ROW rows[KWNET_QUERY_LIMIT_MAX];
  int count = score_store_query(server->store, &request, rows);
  if (count < 0) return {503, score_reply_error("the scores could not be read, try again later")};
  return {200, score_reply_rows(rows, count)};
}
