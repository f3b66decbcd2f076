// The ".chart" reader: one pass over the lines, each split into its key and value
// fields in place (no copy of a line), filling the tables of the section it is in.
// Depends on the MIDI toolkit's file driver (midi/io) for reading; no Allegro.
#include "game/chart_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "kwf/handle_template.h"  // the file buffer released on every path
#include "midi/io.h"              // the file driver the MIDI reader reads through too

const char *const svl_chart_text_track_name[SVL_CHART_TEXT_INSTRUMENTS] = {
    "PART GUITAR", "PART GUITAR COOP", "PART BASS", "PART RHYTHM", "PART KEYS"};

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr size_t READ_CHUNK = 64 * 1024;
constexpr size_t SHORTEST_NOTE_LINE = sizeof "0 = N 0 0\n" - 1;

// "N f L" values of f that are not frets.
constexpr int FORCED_FLAG = 5;
constexpr int TAP_FLAG = 6;
constexpr int OPEN_NOTE = 7;
constexpr int STAR_POWER_PHRASE = 2;  // "S 2 L"; other S kinds are not for guitars

constexpr std::array<std::string_view, SVL_CHART_TEXT_DIFFICULTIES> difficulty_names = {
    "Easy", "Medium", "Hard", "Expert"};
constexpr std::array<std::string_view, SVL_CHART_TEXT_INSTRUMENTS> instrument_names = {
    "Single", "DoubleGuitar", "DoubleBass", "DoubleRhythm", "Keyboard"};

enum class SECTION { NONE, SONG, SYNC_TRACK, EVENTS, INSTRUMENT };

struct PARSER {
  SVL_CHART_TEXT *chart;
  std::string_view rest;  // the text after the line being read
  size_t note_room;       // notes the lists may still make room for ahead
  int max_sections;
  SECTION section;
  int instrument, difficulty;  // of an instrument section
  // The tick of each list's solo still open, or -1.
  std::array<std::array<long long, SVL_CHART_TEXT_DIFFICULTIES>, SVL_CHART_TEXT_INSTRUMENTS> open_solo;
  // Whether each list has made its room for notes.
  std::array<std::array<bool, SVL_CHART_TEXT_DIFFICULTIES>, SVL_CHART_TEXT_INSTRUMENTS> sized;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The blank-separated fields of a value, cut in one pass: the first MAX_FIELDS of them
// and their count (MAX_FIELDS + 1 when there are more).
constexpr int MAX_FIELDS = 3;
struct FIELDS {
  std::string_view value;
  std::array<std::string_view, MAX_FIELDS> field;
  int count;
};

FIELDS split_fields(std::string_view value) {
  FIELDS fields{value, {}, 0};
  size_t i = 0, size = value.size();
  while (i < size) {
    while (i < size && is_blank(value[i])) i++;
    if (i == size) break;
    size_t start = i;
    while (i < size && !is_blank(value[i])) i++;
    if (fields.count == MAX_FIELDS) {
      fields.count++;
      break;
    }
    fields.field[fields.count++] = value.substr(start, i - start);
  }
  return fields;
}

// The text after the first field (an event's text, which may hold blanks and quotes).
std::string_view after_first(const FIELDS &fields) {
  if (fields.count == 0) return {};
  size_t end = static_cast<size_t>(fields.field[0].data() - fields.value.data()) + fields.field[0].size();
  return trim(fields.value.substr(end));
}

// A plain decimal number from 0 to `max` (no sign, nothing after it, at most 19 digits,
// which an unsigned 64-bit sum holds). Every line holds two or three of these, so it is
// a loop of its own rather than a general conversion.
constexpr size_t MAX_DIGITS = 19;
bool parse_number(std::string_view text, long long max, long long *value) {
  if (text.empty() || text.size() > MAX_DIGITS) return false;
  unsigned long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > static_cast<unsigned long long>(max)) return false;
  *value = static_cast<long long>(number);
  return true;
}

bool parse_tick(std::string_view text, long long *tick) {
  return parse_number(text, SVL_CHART_TEXT_MAX_TICK, tick);
}

// Text with the double quotes around it removed.
std::string_view unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// "[Name]" chooses where the lines that follow go.
void begin_section(PARSER &parser, std::string_view name) {
  parser.section = name == "Song"        ? SECTION::SONG
                   : name == "SyncTrack" ? SECTION::SYNC_TRACK
                   : name == "Events"    ? SECTION::EVENTS
                                         : SECTION::NONE;
  for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++) {
    if (name.substr(0, difficulty_names[d].size()) != difficulty_names[d]) continue;
    std::string_view instrument = name.substr(difficulty_names[d].size());
    for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++) {
      if (instrument != instrument_names[i]) continue;
      parser.section = SECTION::INSTRUMENT;
      parser.instrument = i;
      parser.difficulty = d;
      // A list's first section makes room for as many notes as its bytes could hold, so
      // a long list is not copied again and again as it grows. All lists together never
      // take room for more notes than the whole text could hold.
      if (parser.sized[i][d]) continue;
      parser.sized[i][d] = true;
      size_t room = std::min(std::min(parser.rest.find('}'), parser.rest.size()) / SHORTEST_NOTE_LINE,
                             parser.note_room);
      parser.chart->list[i][d].notes.reserve(room);
      parser.note_room -= room;
    }
  }
}

void read_song_line(PARSER &parser, std::string_view key, std::string_view value) {
  long long resolution = 0;
  if (key == "Resolution" && parse_number(trim(value), INT32_MAX, &resolution) && resolution > 0)
    parser.chart->resolution = static_cast<int>(resolution);
}

void read_sync_line(PARSER &parser, long long tick, const FIELDS &fields) {
  long long millibeats = 0;
  // "TS" and "A" lines do not change timing; a tempo of 0 has no time.
  if (fields.count == 2 && fields.field[0] == "B" &&
      parse_number(fields.field[1], SVL_CHART_TEXT_MAX_TICK, &millibeats) && millibeats > 0)
    parser.chart->tempo.push_back({tick, millibeats});
}

void read_event_line(PARSER &parser, long long tick, const FIELDS &fields) {
  constexpr std::string_view SECTION_PREFIX = "section ";
  if (fields.count < 1 || fields.field[0] != "E") return;
  std::string_view text = unquote(after_first(fields));
  if (text.substr(0, SECTION_PREFIX.size()) != SECTION_PREFIX) return;
  auto &sections = parser.chart->sections;
  if (static_cast<int>(sections.size()) >= parser.max_sections) return;
  sections.push_back({tick, std::string(trim(text.substr(SECTION_PREFIX.size())))});
}

void read_instrument_line(PARSER &parser, long long tick, const FIELDS &fields) {
  SVL_CHART_TEXT_LIST *list = &parser.chart->list[parser.instrument][parser.difficulty];
  std::string_view kind = fields.count > 0 ? fields.field[0] : std::string_view();
  if (kind == "E") {
    std::string_view text = unquote(after_first(fields));
    long long &open = parser.open_solo[parser.instrument][parser.difficulty];
    if (text == "solo" && open < 0) {
      open = tick;
    } else if (text == "soloend" && open >= 0) {
      list->solos.push_back({open, std::max(open, tick)});
      open = -1;
    }
    return;
  }
  long long type = 0, length = 0;
  if (fields.count != 3 || (kind != "N" && kind != "S") || !parse_number(fields.field[1], INT32_MAX, &type) ||
      !parse_tick(fields.field[2], &length))
    return;
  if (kind == "S") {
    if (type == STAR_POWER_PHRASE) list->star_power.push_back({tick, tick + length});
  } else if (type < SVL_CHART_TEXT_OPEN_FRET) {
    list->notes.push_back({tick, length, static_cast<int>(type)});
  } else if (type == OPEN_NOTE) {
    list->notes.push_back({tick, length, SVL_CHART_TEXT_OPEN_FRET});
  } else if (type == FORCED_FLAG) {
    list->forced.push_back(tick);
  } else if (type == TAP_FLAG) {
    list->taps.push_back(tick);
  }
}

void read_line(PARSER &parser, std::string_view line) {
  line = trim(line);
  if (line.empty()) return;
  if (line.front() == '[' && line.back() == ']') {
    begin_section(parser, trim(line.substr(1, line.size() - 2)));
    return;
  }
  if (line == "}") {
    parser.section = SECTION::NONE;
    return;
  }
  size_t equals = line.find('=');
  if (parser.section == SECTION::NONE || equals == std::string_view::npos) return;
  std::string_view key = trim(line.substr(0, equals));
  std::string_view value = line.substr(equals + 1);
  if (parser.section == SECTION::SONG) {
    read_song_line(parser, key, value);
    return;
  }
  long long tick = 0;
  if (!parse_tick(key, &tick)) return;
  FIELDS fields = split_fields(value);
  if (parser.section == SECTION::SYNC_TRACK)
    read_sync_line(parser, tick, fields);
  else if (parser.section == SECTION::EVENTS)
    read_event_line(parser, tick, fields);
  else
    read_instrument_line(parser, tick, fields);
}

// A solo the file never closes runs to its list's latest note.
void close_open_solos(PARSER &parser) {
  for (int i = 0; i < SVL_CHART_TEXT_INSTRUMENTS; i++) {
    for (int d = 0; d < SVL_CHART_TEXT_DIFFICULTIES; d++) {
      long long open = parser.open_solo[i][d];
      if (open < 0) continue;
      SVL_CHART_TEXT_LIST &list = parser.chart->list[i][d];
      long long end = open;
      for (const SVL_CHART_TEXT_NOTE &note : list.notes) end = std::max(end, note.tick);
      list.solos.push_back({open, end});
    }
  }
}

}  // namespace

SVL_CHART_TEXT *svl_parse_chart_text(const char *text, size_t size, int max_sections) {
  auto *chart = new (std::nothrow) SVL_CHART_TEXT();
  if (!chart) return nullptr;
  chart->resolution = SVL_CHART_TEXT_DEFAULT_RESOLUTION;
  std::string_view rest(text, text ? size : 0);
  if (rest.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) rest.remove_prefix(BYTE_ORDER_MARK.size());
  PARSER parser{chart, {}, rest.size() / SHORTEST_NOTE_LINE, std::max(max_sections, 0), SECTION::NONE, 0, 0,
                {}, {}};
  for (auto &row : parser.open_solo) row.fill(-1);
  try {
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      parser.rest = rest;
      read_line(parser, line);
    }
    close_open_solos(parser);
  } catch (const std::bad_alloc &) {
    delete chart;
    return nullptr;
  }
  return chart;
}

SVL_CHART_TEXT *svl_load_chart_text(const char *path, int max_sections) {
  KWF_HANDLE<void, mfk_io_fclose> file(mfk_io_fopen(path, "rb"));
  if (!file) return nullptr;
  // Read in chunks up to the limit: the driver cannot tell a file's size beforehand.
  std::unique_ptr<char[]> text;
  size_t size = 0, capacity = 0;
  for (;;) {
    if (capacity - size < READ_CHUNK) {
      size_t larger = std::min(std::max(capacity * 2, READ_CHUNK * 2), SVL_CHART_TEXT_MAX_BYTES + READ_CHUNK);
      std::unique_ptr<char[]> grown(new (std::nothrow) char[larger]);
      if (!grown) return nullptr;
      if (size > 0) std::memcpy(grown.get(), text.get(), size);
      text = std::move(grown);
      capacity = larger;
    }
    int got = mfk_io_fread(file.get(), text.get() + size, static_cast<int>(READ_CHUNK));
    if (got <= 0) break;
    size += static_cast<size_t>(got);
    if (size > SVL_CHART_TEXT_MAX_BYTES) return nullptr;
  }
  return svl_parse_chart_text(text.get(), size, max_sections);
}

void svl_destroy_chart_text(SVL_CHART_TEXT *chart) { delete chart; }
