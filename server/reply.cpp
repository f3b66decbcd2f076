// Reply texts of the score server. Stored texts never hold CR or LF (the request checks
// refuse control characters), so a row cannot break out of its block.
#include "server/reply.h"

#include <string_view>

namespace {

// One field line: an indent, the name, ": ", the value.
void append_field(std::string &reply, const char *name, std::string_view value) {
  reply.append(" ").append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string score_reply_ack(void) { return "ack"; }

std::string score_reply_error(const char *message) { return std::string("Error: ") + message; }

std::string score_reply_rows(const SCORE_ROW *rows, int count) {
  std::string reply = std::string(SCORE_REPLY_HEADER) + "\r\n\r\n";
  for (int i = 0; i < count; i++) {
    append_field(reply, KWNET_ROW_NAME, rows[i].name);
    append_field(reply, KWNET_ROW_SCORE, std::to_string(rows[i].score));
    append_field(reply, KWNET_ROW_EXTRA, rows[i].extra);
    reply.append("\r\n");  // the empty line that closes the row
  }
  return reply;
}
