// UTF-8 text: well-formedness and cuts that never split a character. No Allegro, so the
// score server and the MIDI tools can use it as the game does.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes of the well-formed UTF-8 character at the start of `text` (1 to 4): an ASCII
// byte is 1; a stray, truncated, overlong or surrogate sequence, or one above U+10FFFF,
// is 0. Reads at most text.size() bytes.
size_t kwf_utf8_sequence_length(std::string_view text);

// True when all of `text` is well-formed UTF-8 (an empty text is).
bool kwf_utf8_is_well_formed(std::string_view text);

// The longest prefix of `text` no longer than `max_bytes` that does not end inside a
// character: a cut falls back over the continuation bytes before it.
size_t kwf_utf8_cut_length(std::string_view text, size_t max_bytes);

// Copies `text` (null: empty) into `buffer` of `size` bytes, cut at a whole character
// when too long, and always ends it with a null byte. Returns `buffer`; does nothing
// but return it when `size` is 0.
char *kwf_utf8_copy(char *buffer, size_t size, const char *text);
