// strumvale-chart: loads the chart of one song folder ("notes.mid" or "notes.chart") the
// way the game does and prints it as one JSON object: the song's library identifier and
// checksum, the chart's format, the delay and division, the named sections, every note
// list that has notes with its star power phrases and solos, and (given the audio
// length) the beat markers. Each note is [fret, start, length, hopo, flags].
// Usage: strumvale-chart SONG_FOLDER [--length SECONDS]
// Depends on the game's chart and song library modules and the MIDI toolkit.
#include <allegro5/allegro.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "game/song.h"
#include "game/song_list.h"
#include "kwf/handle.h"
#include "kwf/utf8.h"
#include "midi/io_allegro.h"

namespace {

constexpr int EXIT_USAGE = 2;

void append_number(std::string &out, double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void append_number(std::string &out, long long value) { out += std::to_string(value); }

// A JSON string. MIDI texts carry no declared encoding: well-formed UTF-8 passes
// through, any other byte is taken as Latin-1, so the output is always valid JSON.
void append_string(std::string &out, const char *text) {
  out += '"';
  std::string_view all(text);
  char escape[8];
  // i is advanced by hand: a well-formed multi-byte sequence jumps its whole length through
  // continue, and every other branch falls through to the single i++ below.
  for (size_t i = 0; i < all.size();) {
    auto c = static_cast<unsigned char>(all[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c >= 0x80) {
      // Given the rest of the text, a nonzero result is taken as the byte count of a well-formed
      // sequence starting here, which is copied unchanged.
      size_t length = kwf_utf8_sequence_length(all.substr(i));
      if (length > 0) {
        out.append(text + i, length);
        i += length;
        continue;
      }
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
    i++;
  }
  out += '"';
}

// A JSON array of numbers.
void append_numbers(std::string &out, std::initializer_list<long long> values) {
  out += "[";
  bool first = true;
  for (long long value : values) {
    if (!first) out += ",";
    first = false;
    append_number(out, value);
  }
  out += "]";
}

void append_list(std::string &out, const SVL_SONG_TRACK &list) {
  out += "[";
  for (int n = 0; n < list.note_count; n++) {
    const SVL_SONG_NOTE *note = list.notes[n];
    if (n > 0) out += ",";
    append_numbers(out, {note->fret, note->start, note->length, note->hopo, note->flags});
  }
  out += "]";
}

void append_phrases(std::string &out, const SVL_SONG_PHRASE *phrases, int count) {
  out += "[";
  for (int p = 0; p < count; p++) {
    if (p > 0) out += ",";
    append_numbers(out, {phrases[p].start, phrases[p].end});
  }
  out += "]";
}

void append_sections(std::string &out, const SVL_SONG *song) {
  out += "\"sections\":[";
  for (int s = 0; s < song->section_count; s++) {
    if (s > 0) out += ",";
    out += "[";
    append_string(out, song->section[s].name);
    out += ",";
    append_number(out, static_cast<long long>(song->section[s].start));
    out += "]";
  }
  out += "]";
}

// A track counts when any of its difficulties has a note; tracks with none are left out of the
// output entirely.
bool track_has_notes(const SVL_SONG *song, int t) {
  for (int d = 0; d < SVL_SONG_MAX_DIFFICULTIES; d++)
    if (song->track[t][d].note_count > 0) return true;
  return false;
}

void append_tracks(std::string &out, const SVL_SONG *song) {
  out += "\"tracks\":[";
  bool first_track = true;
  // Because skipped tracks leave gaps, "index" carries the song's own track number and not the
  // position in this array.
  for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++) {
    if (!track_has_notes(song, t)) continue;
    if (!first_track) out += ",";
    first_track = false;
    out += "{\"index\":";
    append_number(out, static_cast<long long>(t));
    out += ",\"name\":";
    const char *name = song->track_name[t];
    if (name)
      append_string(out, name);
    else
      out += "null";
    out += ",\"difficulties\":[";
    bool first_list = true;
    for (int d = 0; d < SVL_SONG_MAX_DIFFICULTIES; d++) {
      const SVL_SONG_TRACK &list = song->track[t][d];
      // Empty difficulties are dropped the same way, and "difficulty" keeps the original index d.
      if (list.note_count == 0) continue;
      if (!first_list) out += ",";
      first_list = false;
      out += "{\"difficulty\":";
      append_number(out, static_cast<long long>(d));
      out += ",\"stream\":";
      append_number(out, static_cast<long long>(list.stream));
      out += ",\"star_power\":";
      append_phrases(out, list.star_power, list.star_power_count);
      out += ",\"solos\":";
      append_phrases(out, list.solo, list.solo_count);
      out += ",\"notes\":";
      append_list(out, list);
      out += "}";
    }
    out += "]}";
  }
  out += "]";
}

// Runs only after svl_song_mark_beats succeeded; it writes its own leading comma because the
// optional beats key comes last.
void append_beats(std::string &out, const SVL_SONG *song) {
  out += ",\"beats\":[";
  for (int k = 0; k < song->beat_count; k++) {
    if (k > 0) out += ",";
    append_number(out, static_cast<long long>(song->beat[k]->start));
  }
  out += "]";
}

// Writes to stderr, so stdout carries only the JSON, and returns the code for main to return
// directly.
int fail(const std::string &message, int code = EXIT_FAILURE) {
  std::fprintf(stderr, "strumvale-chart: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  const char *folder = nullptr;
  double length = 0.0;
  bool with_beats = false;
  for (int i = 1; i < argc; i++) {
    // A trailing --length with no value fails this test, and since it starts with '-' it falls to
    // the usage error below.
    if (std::strcmp(argv[i], "--length") == 0 && i + 1 < argc) {
      char *end = nullptr;
      length = std::strtod(argv[++i], &end);
      // The whole argument must parse to a finite number: "12.5" passes, while "12s", "" and "inf"
      // are rejected.
      if (end == argv[i] || *end != '\0' || !std::isfinite(length))
        return fail(std::string("--length needs a number of seconds, not \"") + argv[i] + "\"",
                    EXIT_USAGE);
      with_beats = true;
    } else if (!folder && argv[i][0] != '-') {
      folder = argv[i];
    } else {
      return fail("usage: strumvale-chart SONG_FOLDER [--length SECONDS]", EXIT_USAGE);
    }
  }
  if (!folder) return fail("usage: strumvale-chart SONG_FOLDER [--length SECONDS]", EXIT_USAGE);
  // Allegro is started before the MIDI toolkit is pointed at its Allegro file driver.
  if (!al_init()) return fail("cannot start Allegro");
  mfk_io_set_allegro_driver();

  // The folder becomes a directory path whose file name is then set to song.ini, so one path names
  // the ini for both the loader and the identifier.
  KWF_PATH_HANDLE ini(al_create_path_for_directory(folder));
  if (!ini) return fail(std::string("cannot use the folder \"") + folder + "\"");
  al_set_path_filename(ini.get(), "song.ini");
  KWF_HANDLE<SVL_SONG, svl_destroy_song> song(svl_load_song(ini.get()));
  if (!song)
    return fail(std::string("cannot load the chart of \"") + folder +
                "\" (its song.ini and its notes.mid, or else notes.chart, must be readable)");
  // svl_song_list_identify_song fills both the checksum and the id, and it takes the loaded song's
  // ini data as well as the path.
  uint32_t checksum = 0;
  char id[SVL_SONG_LIST_ID_SIZE];
  if (!svl_song_list_identify_song(ini.get(), song->ini, &checksum, id, sizeof id))
    return fail(std::string("cannot identify the song in \"") + folder + "\"");
  // Beats are marked only when --length was given.
  if (with_beats && !svl_song_mark_beats(song.get(), length))
    return fail("out of memory while marking the beats");

  // The object is built in memory and written once, so nothing reaches stdout unless every step
  // above succeeded.
  std::string out = "{\"id\":";
  append_string(out, id);
  out += ",\"checksum\":";
  append_number(out, static_cast<long long>(checksum));
  out += ",\"format\":";
  out += song->format == SVL_SONG_FORMAT_CHART ? "\"chart\"" : "\"mid\"";
  out += ",\"delay\":";
  append_number(out, song->delay);
  out += ",\"divisions\":";
  append_number(out, static_cast<long long>(song->divisions));
  out += ",";
  append_sections(out, song.get());
  out += ",";
  append_tracks(out, song.get());
  if (with_beats) append_beats(out, song.get());
  out += "}\n";
  // Both the write and the flush are checked, so a full disk or a closed pipe ends in a failing
  // exit status rather than truncated output.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return fail("cannot write the output");
  return EXIT_SUCCESS;
}
