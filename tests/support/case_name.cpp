// Test support: test names made of a table case's words.
#include "tests/support/case_name.h"

#include <cctype>

std::string test_name_from_words(std::string_view words) {
  std::string name;
  bool word_start = true;
  for (char c : words) {
    unsigned char byte = static_cast<unsigned char>(c);
    // GoogleTest takes only ASCII letters, digits and underscores; anything else parts words.
    if (byte >= 0x80 || !std::isalnum(byte)) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(byte)) : c;
    word_start = false;
  }
  return name.empty() ? "Unnamed" : name;
}
