// strumvale-judge: plays one track and difficulty of a song folder without input,
// display or audio device, with the autoplay bot or a recorded input, on the game
// screen's own clock and tick of play, and prints the player's results as one JSON
// object.
// Depends on the game library: chart, song audio (stream lengths), the game screen's
// tick and the player's judgement; the framework's owning handles; and the MIDI
// toolkit's Allegro file driver.
#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/song.h"
#include "game/song_audio.h"
#include "game/state_game.h"
#include "game/state_game_player.h"
#include "kwf/handle.h"
#include "midi/io_allegro.h"
#include "tools/judge/recorded_input.h"

namespace {

constexpr const char *USAGE =
    "usage: strumvale-judge SONG_FOLDER --track T --difficulty D (--autoplay | --input FILE) "
    "[--no-fail] [--av-delay TICKS] [--length SECONDS]";
constexpr int DEFAULT_AV_DELAY = 15;
constexpr int MAX_AV_DELAY = 6000;            // ticks either way: a hundred seconds
constexpr double MAX_LENGTH_SECONDS = SVL_SONG_AUDIO_MAX_LENGTH_SECONDS;  // as a song's stems
constexpr int MIN_PLAYABLE_NOTES = 6;         // the game offers no smaller list

struct OPTIONS {
  std::string folder;
  int track = -1;
  int difficulty = -1;
  bool autoplay = false;
  std::string input;
  bool no_fail = false;
  int av_delay = DEFAULT_AV_DELAY;
  double length = 0.0;  // 0: taken from the song's audio
};

int fail(const std::string &message) {
  std::fprintf(stderr, "strumvale-judge: %s\n", message.c_str());
  return 1;
}

bool parse_int(const char *text, int low, int high, int &value) {
  char *end = nullptr;
  errno = 0;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

bool parse_seconds(const char *text, double &value) {
  char *end = nullptr;
  double number = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(number) || number <= 0.0 || number > MAX_LENGTH_SECONDS)
    return false;
  value = number;
  return true;
}

// Fills `options`; on failure returns false with one line in `error`.
bool parse_arguments(int argc, char **argv, OPTIONS &options, std::string &error) {
  bool has_track = false, has_difficulty = false;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool takes_value = arg == "--track" || arg == "--difficulty" || arg == "--input" ||
                       arg == "--av-delay" || arg == "--length";
    if (takes_value && !value) {
      error = std::string(arg) + " needs a value";
      return false;
    }
    if (arg == "--track") {
      if (!parse_int(value, 0, SVL_SONG_MAX_TRACKS - 1, options.track)) {
        error = "--track must be a whole number from 0 to " + std::to_string(SVL_SONG_MAX_TRACKS - 1);
        return false;
      }
      has_track = true;
    } else if (arg == "--difficulty") {
      if (!parse_int(value, 0, SVL_SONG_DIFFICULTIES - 1, options.difficulty)) {
        error =
            "--difficulty must be a whole number from 0 to " + std::to_string(SVL_SONG_DIFFICULTIES - 1);
        return false;
      }
      has_difficulty = true;
    } else if (arg == "--av-delay") {
      if (!parse_int(value, -MAX_AV_DELAY, MAX_AV_DELAY, options.av_delay)) {
        error = "--av-delay must be a whole number of ticks from " + std::to_string(-MAX_AV_DELAY) +
                " to " + std::to_string(MAX_AV_DELAY);
        return false;
      }
    } else if (arg == "--length") {
      if (!parse_seconds(value, options.length)) {
        error = "--length must be a number of seconds above 0 and at most " +
                std::to_string(static_cast<int>(MAX_LENGTH_SECONDS));
        return false;
      }
    } else if (arg == "--input") {
      options.input = value;
    } else if (arg == "--autoplay") {
      options.autoplay = true;
    } else if (arg == "--no-fail") {
      options.no_fail = true;
    } else if (arg.starts_with("-")) {
      error = "unknown option " + std::string(arg);
      return false;
    } else if (options.folder.empty()) {
      options.folder = arg;
    } else {
      error = "only one song folder may be given";
      return false;
    }
    if (takes_value) i++;
  }
  if (options.folder.empty())
    error = "no song folder given";
  else if (!has_track)
    error = "--track is required";
  else if (!has_difficulty)
    error = "--difficulty is required";
  else if (options.autoplay == !options.input.empty())
    error = "give either --autoplay or --input FILE";
  return error.empty();
}

void print_results(const SVL_PLAYER &player, const SVL_SONG_TRACK &track) {
  std::printf("{\"score\": %d, \"high_score\": %d, \"streak\": %d, \"multiplier\": %d, \"life\": %d, ",
              player.score, player.high_score, player.streak, player.multiplier, player.life);
  std::printf("\"full_combo\": %s, \"platinum\": %d, \"accuracy\": %.10g, \"completion\": %.10g, ",
              player.full_combo ? "true" : "false", player.platinum, player.accuracy, player.completion);
  std::printf("\"notes_judged\": %d, \"notes_hit\": %d, \"notes_missed\": %d, \"notes_perfect\": %d, ",
              player.notes_judged, player.notes_hit, player.notes_missed, player.notes_perfect);
  std::printf("\"notes_good\": %d, \"notes_bad\": %d, \"grades\": [", player.notes_good, player.notes_bad);
  for (int i = 0; i < track.note_count; i++) std::printf("%s%d", i ? ", " : "", track.notes[i]->grade);
  std::printf("]}\n");
}

// The recorded down bits in force at the game clock's `position`; `next` is the first
// change not yet reached and `down` the bits before it.
unsigned recorded_down(const std::vector<RECORDED_CHANGE> &changes, size_t &next, int position, unsigned down) {
  while (next < changes.size() && changes[next].tick <= position) down = changes[next++].down;
  return down;
}

}  // namespace

int main(int argc, char **argv) {
  OPTIONS options;
  std::string error;
  if (!parse_arguments(argc, argv, options, error)) return fail(error + " (" + USAGE + ")");

  std::vector<RECORDED_CHANGE> changes;
  if (!options.autoplay && !load_recorded_input(options.input, changes, error)) return fail(error);

  if (!al_init()) return fail("cannot start Allegro");
  mfk_io_set_allegro_driver();
  KWF_PATH_HANDLE path(al_create_path_for_directory(options.folder.c_str()));
  KWF_FS_ENTRY_HANDLE entry(al_create_fs_entry(options.folder.c_str()));
  bool is_folder = entry && (al_get_fs_entry_mode(entry.get()) & ALLEGRO_FILEMODE_ISDIR);
  if (!path || !is_folder) return fail("no song folder at " + options.folder);
  KWF_HANDLE<SVL_SONG, svl_destroy_song> song(svl_load_song(path.get()));
  if (!song)
    return fail("cannot load the chart of " + options.folder + " (\"notes.mid\" and \"song.ini\")");
  const SVL_SONG_TRACK &track = song->track[options.track][options.difficulty];
  if (track.note_count < MIN_PLAYABLE_NOTES)
    return fail("track " + std::to_string(options.track) + " difficulty " +
                std::to_string(options.difficulty) + " has " + std::to_string(track.note_count) +
                " notes; a playable list has more than five");

  // The song's length: the longest stem, as the game reads it, unless given. A given
  // length is a song without streams that lasts that long.
  KWF_HANDLE<SVL_SONG_AUDIO, svl_destroy_song_audio> audio;
  SVL_SONG_AUDIO silent{};
  silent.length = options.length;
  double length = options.length;        // for the beat markers and the end of the song
  double first_length = options.length;  // the first stem's, for the board speed
  if (length <= 0.0) {
    if (!al_init_acodec_addon()) return fail("cannot start the audio codecs");
    audio.reset(svl_load_song_audio(path.get()));
    if (!audio) return fail("out of memory loading the song audio");
    length = audio->length;
    first_length = svl_get_song_audio_length(audio.get());
    if (audio->stream_count == 0 || length <= 0.0)
      return fail("no readable audio stream in " + options.folder + "; give --length SECONDS");
  }
  if (!svl_song_mark_beats(song.get(), length) || song->beat_count == 0)
    return fail("out of memory making the beat markers");

  auto game = std::make_unique<SVL_GAME>();
  game->song = song.get();
  game->song_audio = audio ? audio.get() : &silent;
  game->no_fail = options.no_fail;
  game->autoplay = options.autoplay;
  game->av_delay = options.av_delay;
  SVL_PLAYER &player = game->player[0];
  player.track = options.track;
  player.difficulty = options.difficulty;
  svl_initialize_player(&player, &track, 0);  // no profile: no best score
  svl_game_start_clock(game.get(), first_length);

  size_t next_change = 0;
  unsigned down = 0;
  while (!game->done) {
    down = recorded_down(changes, next_change, game->position, down);
    svl_game_play_tick(game.get(), down);
  }
  print_results(player, track);
  return 0;
}
