// Reply texts of the score server. Stored texts never hold CR or LF (the request checks
// refuse control characters), so a row cannot break out of its block.
#include "server/reply.h"

std::string score_reply_ack(void) { return "ack"; }

std::string score_reply_error(const char *message) { return std::string("Error: ") + message; }

std::string score_reply_rows(const SCORE_ROW *rows, int count) {
  std::string reply = std::string(SCORE_REPLY_HEADER) + "\r\n\r\n";
  for (int i = 0; i < count; i++) {
    reply.append(" name: ").append(rows[i].name).append("\r\n");
    reply.append(" score: ").append(std::to_string(rows[i].score)).append("\r\n");
    reply.append(" extra: ").append(rows[i].extra).append("\r\n\r\n");
  }
  return reply;
}
