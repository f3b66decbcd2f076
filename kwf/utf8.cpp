// UTF-8 text: the decoding rules of well-formed sequences, and whole-character cuts.
// Depends on nothing but the standard library.
#include "kwf/utf8.h"

#include <cstdint>
#include <cstring>

size_t kwf_utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start an overlong form of an ASCII byte; above 0xF4 lies
  // past U+10FFFF.
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || text.size() < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; i++) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool overlong = code < smallest[length];
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

bool kwf_utf8_is_well_formed(std::string_view text) {
  while (!text.empty()) {
    size_t length = kwf_utf8_sequence_length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

size_t kwf_utf8_cut_length(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  size_t length = max_bytes;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) length--;
  return length;
}

char *kwf_utf8_copy(char *buffer, size_t size, const char *text) {
  if (size == 0) return buffer;
  std::string_view source = text ? text : "";
  size_t length = kwf_utf8_cut_length(source, size - 1);
  std::memcpy(buffer, source.data(), length);
  buffer[length] = '\0';
  return buffer;
}
