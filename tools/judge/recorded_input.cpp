// A recorded guitar input for the judge: reading and checking the change list.
// Depends on the standard library and the guitar's binding count.
#include "tools/judge/recorded_input.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "game/controller.h"

namespace {

constexpr size_t MAX_LINE_LENGTH = 256;  // far more than a change line needs

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Parses "<tick> <nine digits>" with blanks around; false on anything else.
bool parse_change(const std::string &line, RECORDED_CHANGE &change) {
  if (line.find('\0') != std::string::npos) return false;
  const char *text = line.c_str();
  while (is_blank(*text)) text++;
  char *end = nullptr;
  errno = 0;
  long tick = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || tick < INT_MIN || tick > INT_MAX || !is_blank(*end)) return false;
  change.tick = static_cast<int>(tick);
  text = end;
  while (is_blank(*text)) text++;
  change.down = 0;
  for (int binding = 0; binding < SVL_GUITAR_BINDINGS; binding++) {
    if (text[binding] != '0' && text[binding] != '1') return false;
    if (text[binding] == '1') change.down |= 1u << binding;
  }
  text += SVL_GUITAR_BINDINGS;
  while (is_blank(*text)) text++;
  return *text == '\0';
}

}  // namespace

bool load_recorded_input(const std::string &path, std::vector<RECORDED_CHANGE> &changes,
                         std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read input file " + path;
    return false;
  }
  changes.clear();
  char buffer[MAX_LINE_LENGTH + 1];
  for (int number = 1;; number++) {
    // A fixed buffer, so a file without line breaks cannot take all memory.
    in.getline(buffer, sizeof buffer);
    if (in.eof() && in.gcount() == 0) break;
    if (in.bad()) break;
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (in.fail() && !in.eof()) {
      error = where + "line too long";
      return false;
    }
    std::string line(buffer, static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    RECORDED_CHANGE change{};
    if (!parse_change(line, change)) {
      error = where + "expected a tick and nine 0/1 binding digits, such as \"-120 000001000\"";
      return false;
    }
    if (!changes.empty() && change.tick <= changes.back().tick) {
      error = where + "tick " + std::to_string(change.tick) + " does not come after tick " +
              std::to_string(changes.back().tick);
      return false;
    }
    changes.push_back(change);
  }
  if (in.bad()) {
    error = "cannot read input file " + path;
    return false;
  }
  return true;
}
