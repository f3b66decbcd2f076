// KWF configuration tables: Allegro's configuration format read in one pass over the
// whole file, with hash indexes for sections and keys, and written back byte for byte as
// Allegro's saver writes it.
// Depends on Allegro 5 (files) and kwf/safe_save (the save).
#include "kwf/config_table.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include "kwf/safe_save.h"

namespace {

// Allegro's loader reads a line in pieces of at most this many bytes, each kept only up
// to its first zero byte: a zero byte therefore also hides the line break of its piece.
constexpr size_t LINE_PIECE_BYTES = 127;
// Bytes asked of a file first: a song's file ends within them.
constexpr size_t FIRST_BLOCK_BYTES = 4096;
// Bytes asked of a file at once when it tells no size.
constexpr size_t READ_BLOCK_BYTES = 64 * 1024;
// Entries a section is searched through one by one; a longer section gets an index. A
// song's file and each song's cache section hold a handful, and a search through them
// costs less than hashing the key.
constexpr size_t SMALL_SECTION_ENTRIES = 16;
// Room made for a section's entries at once: a cache section holds five or six.
constexpr size_t FIRST_SECTION_ENTRIES = 8;

// Allegro tells names apart by character, and reads every malformed UTF-8 sequence as
// one and the same "bad character": names that differ only in malformed bytes are one
// name to it. The next character of `name` from *at, stepping *at past it; -2 for a
// malformed sequence (which ends at the next byte that may start a character), -1 at the
// end.
int32_t next_character(std::string_view name, size_t *at) {
  if (*at >= name.size()) return -1;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
  int32_t c = byte(*at);
  if (c <= 0x7F) {
    ++*at;
    return c;
  }
  int trailing = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
  const int32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  c &= 0x3F >> trailing;
  bool whole = trailing > 0 && *at + trailing < name.size();
  for (int i = 1; whole && i <= trailing; i++) {
    unsigned char d = byte(*at + i);
    whole = (d & 0xC0) == 0x80;
    c = (c << 6) | (d & 0x3F);
  }
  if (whole && c >= smallest[trailing]) {
    *at += trailing + 1;
    return c;
  }
  // Skips to the next byte that is a character of its own or may start one.
  do ++*at;
  while (*at < name.size() && (byte(*at) & 0x80) && !(byte(*at) >= 0xC0 && byte(*at) <= 0xFD));
  return -2;
}

// Names equal and hashed as Allegro compares them; plain ASCII costs no decoding.
bool is_ascii(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) & 0x80) return false;
  return true;
}

struct SAME_NAME {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a == b) return true;
    if (is_ascii(a) && is_ascii(b)) return false;
    size_t at_a = 0, at_b = 0;
    for (;;) {
      int32_t c = next_character(a, &at_a);
      if (c != next_character(b, &at_b)) return false;
      if (c == -1) return true;
    }
  }
};

struct NAME_HASH {
  size_t operator()(std::string_view name) const {
    if (is_ascii(name)) return std::hash<std::string_view>()(name);
    std::u32string characters;
    size_t at = 0;
    for (int32_t c; (c = next_character(name, &at)) != -1;) characters += static_cast<char32_t>(c);
    return std::hash<std::u32string>()(characters);
  }
};

using NAME_INDEX = std::unordered_map<std::string_view, int, NAME_HASH, SAME_NAME>;

struct ENTRY {
  std::string_view key;    // for a comment, the comment's text
  std::string_view value;  // unused for a comment
  bool comment;
};

struct SECTION {
  std::string_view name;
  std::vector<ENTRY> entries;  // keys and comments in the order read or set
  // Place of each key in `entries`, once the section is longer than
  // SMALL_SECTION_ENTRIES; null before.
  std::unique_ptr<NAME_INDEX> index;
  bool removed;
};

// Allegro's white space: what it trims from lines, keys and values.
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Every name, key and value is a view of zero-terminated text the table owns: the text
// read (cut in place by zero bytes) or a copy kept in `copies`.
struct KWF_CONFIG_TABLE {
  std::string text;
  std::forward_list<std::string> copies;  // never moves what it holds; costs nothing empty
  std::vector<SECTION> sections;          // in the order made; removed ones keep their place
  NAME_INDEX section_index;
};

namespace {

std::string_view copy_text(KWF_CONFIG_TABLE *table, std::string_view text) {
  const std::string &copy = table->copies.emplace_front(text);
  return {copy.data(), copy.size()};
}

int find_section(const KWF_CONFIG_TABLE *table, std::string_view name) {
  auto found = table->section_index.find(name);
  return found == table->section_index.end() ? -1 : found->second;
}

// The section's place, made at the end when there is none; `name` must outlive the table.
int add_section(KWF_CONFIG_TABLE *table, std::string_view name) {
  int index = find_section(table, name);
  if (index >= 0) return index;
  index = static_cast<int>(table->sections.size());
  SECTION &section = table->sections.emplace_back(SECTION{name, {}, nullptr, false});
  section.entries.reserve(FIRST_SECTION_ENTRIES);
  table->section_index.emplace(name, index);
  return index;
}

// The place of key among the section's entries, or -1.
int find_entry(const SECTION &section, std::string_view key) {
  if (section.index) {
    auto found = section.index->find(key);
    return found == section.index->end() ? -1 : found->second;
  }
  for (size_t i = 0; i < section.entries.size(); i++)
    if (!section.entries[i].comment && SAME_NAME()(section.entries[i].key, key)) return static_cast<int>(i);
  return -1;
}

// Appends an entry, indexing the section once it has grown long.
void add_entry(SECTION *section, const ENTRY &entry) {
  section->entries.push_back(entry);
  if (section->index) {
    if (!entry.comment) section->index->emplace(entry.key, static_cast<int>(section->entries.size() - 1));
  } else if (section->entries.size() > SMALL_SECTION_ENTRIES) {
    section->index = std::make_unique<NAME_INDEX>();
    for (size_t i = 0; i < section->entries.size(); i++)
      if (!section->entries[i].comment) section->index->emplace(section->entries[i].key, static_cast<int>(i));
  }
}

// Sets key to value in a section as Allegro does: a key already there keeps its place.
// Both views must outlive the table.
void put_value(KWF_CONFIG_TABLE *table, int section, std::string_view key, std::string_view value) {
  SECTION &s = table->sections[section];
  int found = find_entry(s, key);
  if (found < 0)
    add_entry(&s, {key, value, false});
  else
    s.entries[found].value = value;
}

// Cuts white space from both ends of [*begin, *end).
void trim(const char *text, size_t *begin, size_t *end) {
  while (*begin < *end && is_white(text[*begin])) ++*begin;
  while (*end > *begin && is_white(text[*end - 1])) --*end;
}

// One line as Allegro's loader takes it: a comment or blank line (kept where it stands),
// a "[section]" heading, or "key = value" (a line without "=" is a key with an empty
// value). `line` is zero-terminated at `length` and is cut in place; `current` is the
// section of the last heading, -1 before the first.
void read_line(KWF_CONFIG_TABLE *table, char *line, size_t length, int *current) {
  size_t begin = 0, end = length;
  trim(line, &begin, &end);
  if (begin == end || line[begin] == '#') {
    line[end] = '\0';
    int section = *current >= 0 ? *current : add_section(table, "");
    add_entry(&table->sections[section], {{line + begin, end - begin}, {}, true});
    return;
  }
  if (line[begin] == '[') {
    size_t close = end;
    for (size_t i = end; i > begin + 1; i--)
      if (line[i - 1] == ']') {
        close = i - 1;
        break;
      }
    line[close] = '\0';
    *current = add_section(table, {line + begin + 1, close - begin - 1});
    return;
  }
  size_t key_end = end, value_begin = end, value_end = end;
  if (const void *equals = std::memchr(line + begin, '=', end - begin)) {
    key_end = static_cast<const char *>(equals) - line;
    value_begin = key_end + 1;
    trim(line, &begin, &key_end);
    trim(line, &value_begin, &value_end);
  }
  line[key_end] = '\0';
  line[value_end] = '\0';
  put_value(table, *current >= 0 ? *current : add_section(table, ""), {line + begin, key_end - begin},
            {line + value_begin, value_end - value_begin});
}

// A line holding a zero byte, rebuilt piece by piece as Allegro's loader reads it.
// Returns where the next line starts.
size_t rebuild_line(const char *text, size_t size, size_t at, std::string *line) {
  do {
    size_t piece_end = at;
    while (piece_end < size && piece_end - at < LINE_PIECE_BYTES)
      if (text[piece_end++] == '\n') break;
    line->append(text + at, strnlen(text + at, piece_end - at));
    at = piece_end;
  } while (at < size && (line->empty() || line->back() != '\n'));
  return at;
}

// Four bytes from F4 90 80 80 up: a character above U+10FFFF to Allegro.
bool holds_character_above_unicode(std::string_view text) {
  for (size_t at = text.find('\xF4'); at != std::string_view::npos; at = text.find('\xF4', at + 1)) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (text.size() - at >= 4 && byte(1) >= 0x90 && byte(1) <= 0xBF && (byte(2) & 0xC0) == 0x80 &&
        (byte(3) & 0xC0) == 0x80)
      return true;
  }
  return false;
}

void parse(KWF_CONFIG_TABLE *table) {
  char *text = table->text.data();
  size_t size = table->text.size();
  int current = -1;
  size_t at = 0;
  while (at < size) {
    const void *newline = std::memchr(text + at, '\n', size - at);
    size_t next = newline ? static_cast<const char *>(newline) - text + 1 : size;
    if (!std::memchr(text + at, '\0', next - at)) {
      // Without its line break, so that cutting the line never touches the next one.
      read_line(table, text + at, next - at - (newline ? 1 : 0), &current);
      at = next;
    } else {
      std::string &line = table->copies.emplace_front();
      at = rebuild_line(text, size, at, &line);
      read_line(table, line.data(), line.size(), &current);
    }
  }
}

// Reads the open file to its end, at most `limit` bytes, into text. False when the file
// says it is larger than the limit.
bool read_text(ALLEGRO_FILE *file, size_t limit, std::string *text) {
  // The first block goes through a buffer of its own: a string grown to take it would
  // first clear every byte of it.
  char first[FIRST_BLOCK_BYTES];
  size_t want = std::min(sizeof first, limit + 1);
  size_t got = al_fread(file, first, want);
  text->assign(first, got);
  if (got < want) return true;  // the end, or a read error, which ends a file for Allegro too
  bool sized = false;
  for (;;) {
    want = std::max(READ_BLOCK_BYTES, text->size());
    if (!sized) {
      // Only a file longer than its first block is asked its size, then read in one go
      // (one byte more finds the end).
      sized = true;
      int64_t size = al_fsize(file);
      if (size >= 0 && static_cast<uint64_t>(size) > limit) return false;
      if (size > static_cast<int64_t>(text->size())) want = static_cast<size_t>(size) - text->size() + 1;
    }
    if (text->size() > limit) {
      // A file that tells no size (a pipe, a device) is read up to the limit.
      text->resize(limit);
      return true;
    }
    want = std::min(want, limit + 1 - text->size());
    size_t have = text->size();
    text->resize(have + want);
    got = al_fread(file, text->data() + have, want);
    text->resize(have + got);
    if (got < want) return true;
  }
}

void write_section(const SECTION &section, std::string *out) {
  if (!section.name.empty()) {
    *out += '[';
    *out += section.name;
    *out += "]\n";
  }
  for (const ENTRY &entry : section.entries) {
    if (entry.comment) {
      if (!entry.key.empty() && entry.key[0] != '#') *out += "# ";
      *out += entry.key;
    } else {
      *out += entry.key;
      *out += '=';
      *out += entry.value;
    }
    *out += '\n';
  }
}

}  // namespace

KWF_CONFIG_TABLE *kwf_create_config_table(void) { return new (std::nothrow) KWF_CONFIG_TABLE(); }

KWF_CONFIG_TABLE *kwf_parse_config_table(const char *text, size_t size) {
  KWF_CONFIG_TABLE *table = kwf_create_config_table();
  if (!table) return nullptr;
  try {
    table->text.assign(text, size);
    parse(table);
  } catch (const std::bad_alloc &) {
    kwf_destroy_config_table(table);
    return nullptr;
  }
  return table;
}

namespace {

// Reads the open file whole into text under the size rule of kwf_load_config_table; false
// (errno saying why) when it is too large or its text is not comparable.
bool read_config_text(ALLEGRO_FILE *file, int64_t max_bytes, bool *too_large, std::string *text) {
  if (too_large) *too_large = false;
  size_t limit = max_bytes >= 0 ? static_cast<size_t>(max_bytes) : SIZE_MAX - 1;
  if (!read_text(file, limit, text)) {
    if (too_large) *too_large = true;
    errno = EFBIG;
    return false;
  }
  if (!kwf_is_comparable_config_text(text->data(), text->size())) {
    errno = EILSEQ;
    return false;
  }
  return true;
}

// Closing may set errno; a failed load reports why it failed, not what the close did.
void close_keeping_errno(ALLEGRO_FILE *file) {
  int error = errno;
  al_fclose(file);
  errno = error;
}

}  // namespace

KWF_CONFIG_TABLE *kwf_load_config_table(const char *filename, int64_t max_bytes, bool *too_large) {
  if (too_large) *too_large = false;
  ALLEGRO_FILE *file = filename ? al_fopen(filename, "rb") : nullptr;
  if (!file) return nullptr;
  KWF_CONFIG_TABLE *table = kwf_create_config_table();
  try {
    if (table && read_config_text(file, max_bytes, too_large, &table->text)) {
      parse(table);
    } else {
      kwf_destroy_config_table(table);
      table = nullptr;
    }
  } catch (const std::bad_alloc &) {
    kwf_destroy_config_table(table);
    table = nullptr;
  }
  close_keeping_errno(file);
  return table;
}

ALLEGRO_CONFIG *kwf_load_config_file_f(ALLEGRO_FILE *file, int64_t max_bytes, bool *too_large) {
  if (too_large) *too_large = false;
  if (!file) return nullptr;
  try {
    std::string text;
    if (!read_config_text(file, max_bytes, too_large, &text)) return nullptr;
    // Allegro's memory files cannot be empty; an empty file holds an empty configuration.
    if (text.empty()) return al_create_config();
    ALLEGRO_FILE *memory = al_open_memfile(text.data(), static_cast<int64_t>(text.size()), "r");
    if (!memory) return nullptr;
    ALLEGRO_CONFIG *config = al_load_config_file_f(memory);
    al_fclose(memory);
    return config;
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    return nullptr;
  }
}

ALLEGRO_CONFIG *kwf_load_config_file(const char *filename, int64_t max_bytes, bool *too_large) {
  if (too_large) *too_large = false;
  ALLEGRO_FILE *file = filename ? al_fopen(filename, "rb") : nullptr;
  if (!file) return nullptr;
  ALLEGRO_CONFIG *config = kwf_load_config_file_f(file, max_bytes, too_large);
  close_keeping_errno(file);
  return config;
}

bool kwf_is_comparable_config_text(const char *text, size_t size) {
  if (!std::memchr(text, '\0', size)) return !holds_character_above_unicode({text, size});
  // Allegro's loader joins a line's pieces around zero bytes: a character can form across.
  std::string line;
  for (size_t at = 0; at < size;) {
    line.clear();
    at = rebuild_line(text, size, at, &line);
    if (holds_character_above_unicode(line)) return false;
  }
  return true;
}

void kwf_destroy_config_table(KWF_CONFIG_TABLE *table) { delete table; }

const char *kwf_get_config_table_value(const KWF_CONFIG_TABLE *table, const char *section,
                                       const char *key) {
  if (!table || !key) return nullptr;
  int s = find_section(table, section ? section : "");
  if (s < 0) return nullptr;
  int found = find_entry(table->sections[s], key);
  return found < 0 ? nullptr : table->sections[s].entries[found].value.data();
}

bool kwf_set_config_table_value(KWF_CONFIG_TABLE *table, const char *section, const char *key,
                                const char *value) {
  if (!table || !key || !value) return false;
  size_t begin = 0, end = std::strlen(value);
  trim(value, &begin, &end);
  std::string_view trimmed(value + begin, end - begin);
  try {
    std::string_view name = section ? section : "";
    int s = find_section(table, name);
    if (s < 0) s = add_section(table, copy_text(table, name));
    int found = find_entry(table->sections[s], key);
    if (found >= 0) {
      ENTRY &entry = table->sections[s].entries[found];
      // A warm scan sets the values it read: no copy when nothing changes.
      if (entry.value != trimmed) entry.value = copy_text(table, trimmed);
    } else {
      put_value(table, s, copy_text(table, key), copy_text(table, trimmed));
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool kwf_remove_config_table_section(KWF_CONFIG_TABLE *table, const char *section) {
  if (!table) return false;
  int s = find_section(table, section ? section : "");
  if (s < 0) return false;
  SECTION &removed = table->sections[s];
  table->section_index.erase(removed.name);
  removed.entries = {};
  removed.index.reset();
  removed.removed = true;
  return true;
}

int kwf_get_config_table_section_count(const KWF_CONFIG_TABLE *table) {
  return table ? static_cast<int>(table->sections.size()) : 0;
}

const char *kwf_get_config_table_section_name(const KWF_CONFIG_TABLE *table, int index) {
  if (!table || index < 0 || index >= kwf_get_config_table_section_count(table)) return nullptr;
  const SECTION &section = table->sections[index];
  return section.removed ? nullptr : section.name.data();
}

namespace {

// The saved bytes in one string: one write instead of a call per piece.
bool write_text(const KWF_CONFIG_TABLE *table, std::string *out) {
  try {
    out->reserve(table->text.size() + table->text.size() / 4 + 4096);
    // Allegro writes the nameless section's keys first, whatever its place.
    int global = find_section(table, "");
    if (global >= 0) write_section(table->sections[global], out);
    for (const SECTION &section : table->sections)
      if (!section.removed && !section.name.empty()) write_section(section, out);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

}  // namespace

bool kwf_save_config_table_f(ALLEGRO_FILE *file, const KWF_CONFIG_TABLE *table) {
  std::string out;
  if (!file || !table || !write_text(table, &out)) return false;
  return al_fwrite(file, out.data(), out.size()) == out.size();
}

bool kwf_save_config_table(const char *filename, const KWF_CONFIG_TABLE *table) {
  std::string out;
  if (!table || !write_text(table, &out)) return false;
  return kwf_save_file(filename, out.data(), out.size());
}
