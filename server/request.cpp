// Request checks: path routing, query decoding and the limits of every argument.
// Depends on the score protocol's names and limits, and on the framework's UTF-8 rules
// (no Allegro).
#include "server/request.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "kwf/utf8.h"  // kwf_utf8_is_well_formed

namespace {

enum ARGUMENT { GAME, VERSION, MODE, OPTION, NAME, SCORE, EXTRA, LIMIT, ASCEND, ARGUMENT_COUNT };

struct ARGUMENT_RULE {
  const char *name;
  size_t max_bytes;
  bool for_insert, for_query;  // looked at by this kind of request
  bool required;               // by the kinds that look at it
  bool may_be_empty;
};

// The longest texts the checks let through; a number may have as many digits as its
// largest value.
constexpr size_t KEY_MAX = KWNET_BOARD_KEY_SIZE - 1;
constexpr size_t TEXT_MAX = KWNET_SCORE_TEXT_SIZE - 1;
constexpr size_t digits(unsigned long number) { return number < 10 ? 1 : 1 + digits(number / 10); }
constexpr size_t SCORE_DIGITS = digits(KWNET_SCORE_MAX);
constexpr size_t LIMIT_DIGITS = digits(KWNET_QUERY_LIMIT_MAX);

// Board keys of any length up to 63 bytes, the game never empty; a player needs a name.
const ARGUMENT_RULE RULE[ARGUMENT_COUNT] = {
    {KWNET_ARGUMENT_GAME, KEY_MAX, true, true, true, false},
    {KWNET_ARGUMENT_VERSION, KEY_MAX, true, true, true, true},
    {KWNET_ARGUMENT_MODE, KEY_MAX, true, true, true, true},
    {KWNET_ARGUMENT_OPTION, KEY_MAX, true, true, true, true},
    {KWNET_ARGUMENT_NAME, TEXT_MAX, true, false, true, false},
    {KWNET_ARGUMENT_SCORE, SCORE_DIGITS, true, false, true, false},
    {KWNET_ARGUMENT_EXTRA, TEXT_MAX, true, false, false, true},
    {KWNET_ARGUMENT_LIMIT, LIMIT_DIGITS, false, true, false, false},
    {KWNET_ARGUMENT_ASCEND, KEY_MAX, false, true, false, true},
};

using ARGUMENTS = std::optional<std::string>[ARGUMENT_COUNT];

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of one query component; nullopt for a "%" not followed by two hex
// digits.
std::optional<std::string> decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] != '%') {
      decoded += text[i];
    } else {
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

bool has_control_character(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// A whole decimal number of at most max_digits digits, nothing else; nullopt otherwise.
std::optional<unsigned long> read_number(const std::string &text, size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

SCORE_CHECK refuse(SCORE_REQUEST *request, const char *format, const char *what = "") {
  std::snprintf(request->message, sizeof request->message, format, what);
  return SCORE_CHECK_REFUSED;
}

// Splits the query into the known arguments; REFUSED with a message for bad encoding or
// a doubled argument.
SCORE_CHECK read_arguments(std::string_view query, ARGUMENTS &arguments, SCORE_REQUEST *request) {
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    std::optional<std::string> name = decode(piece.substr(0, equals));
    std::optional<std::string> value =
        decode(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
    if (!name || !value) return refuse(request, "bad percent-encoding in an argument");
    for (int a = 0; a < ARGUMENT_COUNT; a++) {
      if (*name != RULE[a].name) continue;
      if (arguments[a]) return refuse(request, "%s is given twice", RULE[a].name);
      arguments[a] = std::move(value);
    }
  }
  return SCORE_CHECK_ACCEPTED;
}

SCORE_CHECK check_texts(const ARGUMENTS &arguments, SCORE_REQUEST *request) {
  for (int a = 0; a < ARGUMENT_COUNT; a++) {
    const ARGUMENT_RULE &rule = RULE[a];
    bool looked_at = request->kind == SCORE_REQUEST_INSERT ? rule.for_insert : rule.for_query;
    if (!looked_at) continue;
    if (!arguments[a]) {
      if (rule.required) return refuse(request, "missing %s", rule.name);
      continue;
    }
    const std::string &value = *arguments[a];
    if (value.empty() && !rule.may_be_empty) return refuse(request, "%s is empty", rule.name);
    if (value.size() > rule.max_bytes) {
      if (a == SCORE || a == LIMIT) continue;  // reported as a bad number below
      char format[64];
      std::snprintf(format, sizeof format, "%%s is longer than %zu bytes", rule.max_bytes);
      return refuse(request, format, rule.name);
    }
    if (!kwf_utf8_is_well_formed(value)) return refuse(request, "%s is not UTF-8 text", rule.name);
    if (has_control_character(value))
      return refuse(request, "%s holds a control character", rule.name);
  }
  return SCORE_CHECK_ACCEPTED;
}

void copy_text(char *destination, const std::optional<std::string> &value) {
  // Lengths are checked already; a missing optional text is empty.
  std::string_view text = value ? std::string_view(*value) : std::string_view();
  text.copy(destination, text.size());  // no memcpy: an empty view may hold no pointer
  destination[text.size()] = '\0';
}

}  // namespace

SCORE_CHECK score_check_request(std::string_view target, std::string_view prefix,
                                SCORE_REQUEST *request) {
  *request = SCORE_REQUEST{};
  size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (!path.starts_with(prefix)) return SCORE_CHECK_NOT_FOUND;
  std::string_view script = path.substr(prefix.size());
  if (script == KWNET_INSERT_SCRIPT)
    request->kind = SCORE_REQUEST_INSERT;
  else if (script == KWNET_QUERY_SCRIPT)
    request->kind = SCORE_REQUEST_QUERY;
  else
    return SCORE_CHECK_NOT_FOUND;
  if (target.size() > SCORE_TARGET_MAX) return refuse(request, "request is too long");

  ARGUMENTS arguments;
  if (read_arguments(query, arguments, request) != SCORE_CHECK_ACCEPTED ||
      check_texts(arguments, request) != SCORE_CHECK_ACCEPTED)
    return SCORE_CHECK_REFUSED;

  copy_text(request->board.game, arguments[GAME]);
  copy_text(request->board.version, arguments[VERSION]);
  copy_text(request->board.mode, arguments[MODE]);
  copy_text(request->board.option, arguments[OPTION]);
  if (request->kind == SCORE_REQUEST_INSERT) {
    std::optional<unsigned long> score = read_number(*arguments[SCORE], SCORE_DIGITS);
    if (!score || *score > KWNET_SCORE_MAX)
      return refuse(request, "score must be a whole number from 0 to %s",
                    std::to_string(KWNET_SCORE_MAX).c_str());
    request->score = *score;
    copy_text(request->name, arguments[NAME]);
    copy_text(request->extra, arguments[EXTRA]);
    return SCORE_CHECK_ACCEPTED;
  }
  request->limit = KWNET_QUERY_LIMIT_DEFAULT;
  if (arguments[LIMIT]) {
    std::optional<unsigned long> limit = read_number(*arguments[LIMIT], LIMIT_DIGITS);
    if (!limit || *limit < 1 || *limit > static_cast<unsigned long>(KWNET_QUERY_LIMIT_MAX))
      return refuse(request, "limit must be a whole number from 1 to %s",
                    std::to_string(KWNET_QUERY_LIMIT_MAX).c_str());
    request->limit = static_cast<int>(*limit);
  }
  request->ascend = arguments[ASCEND] && *arguments[ASCEND] == KWNET_ASCEND_TRUE;
  return SCORE_CHECK_ACCEPTED;
}
