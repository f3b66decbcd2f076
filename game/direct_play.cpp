// Direct play: the command line, the checks of the song before a window opens, and the
// start of the game on the instance.
#include "game/direct_play.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

#include "game/controller.h"
#include "game/instance.h"
#include "game/profile.h"
#include "game/song.h"
#include "game/state.h"
#include "game/state_game_results.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "midi/io_allegro.h"

namespace {

// Appended to each command-line error so a wrong call also shows the accepted forms.
constexpr const char *USAGE =
    "usage: strumvale [LIBRARY_FOLDER] | strumvale --play SONG_FOLDER [--track N] [--difficulty D] "
    "[--autoplay] [--no-fail] [--frame-times] [--hit-clicks]";
constexpr int PLAYABLE_NOTES = 6;  // a list with fewer is never offered
constexpr const char *GUEST = "Guest";
constexpr const char *HIT_CLICK_FILE = "data/click.wav";

// Module state: whether this run plays directly, and the frame times of the song with
// the frame drawing they wrap.
bool direct_play_active = false;
// Filled only by timed_render and read only when the results are printed; nothing in this file
// clears it, so it covers every game frame of the run.
std::vector<double> frame_seconds;
// The framework's render procedure as it was before svl_start_direct_play swapped in timed_render.
// timed_render calls it, so the frame is still drawn. It stays null without --frame-times.
KWF_PROC timed_render_proc = nullptr;

// Returns -1 so callers can write `return fail(...)` and pass on svl_parse_direct_play's error
// result.
int fail(const std::string &message) {
  std::fprintf(stderr, "strumvale: %s\n", message.c_str());
  return -1;
}

// Accepts only a whole decimal number in [low, high]. "2x" fails on the trailing character, an
// empty text fails because end stays at text, and errno is reset first because strtol only sets it
// on overflow. *value is left untouched on failure.
bool parse_int(const char *text, int low, int high, int *value) {
  char *end = nullptr;
  errno = 0;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

bool playable(const SVL_SONG *song, int track, int difficulty) {
  return song->track[track][difficulty].note_count >= PLAYABLE_NOTES;
}

// The chosen or the first offered track, and the chosen or its highest offered difficulty.
bool choose_list(const SVL_SONG *song, int *track, int *difficulty) {
  // A negative track or difficulty means "any". Tracks are tried upward and difficulties downward,
  // so with both at -1 the result is the lowest track with a playable list, at its highest
  // playable difficulty; with difficulty 1 alone it is the first track whose difficulty 1 has at
  // least PLAYABLE_NOTES notes.
  for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++) {
    if (*track >= 0 && t != *track) continue;
    for (int d = SVL_SONG_DIFFICULTIES - 1; d >= 0; d--) {
      if ((*difficulty >= 0 && d != *difficulty) || !playable(song, t, d)) continue;
      *track = t;
      *difficulty = d;
      return true;
    }
  }
  return false;
}

bool is_folder(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Loads the chart of the folder and picks the list to play.
int load_song(SVL_DIRECT_PLAY *play) {
  // The chart is read before the framework opens a window, so Allegro and the MIDI driver must be
  // started here.
  if (!al_init()) return fail("cannot start Allegro");
  mfk_io_set_allegro_driver();
  KWF_PATH_HANDLE path(al_create_path_for_directory(play->folder));
  play->song = path ? svl_load_song(path.get()) : nullptr;
  if (!play->song)
    return fail(std::string("cannot load the chart of ") + play->folder + " (\"notes.mid\" and \"song.ini\")");
  int track = play->track, difficulty = play->difficulty;
  // Searches on copies so the message below can still show what was asked for (-1 for unset). On
  // failure the chart is freed here, so a -1 result leaves nothing for the caller to release.
  if (!choose_list(play->song, &track, &difficulty)) {
    std::string which = play->track >= 0 ? "track " + std::to_string(play->track) : "no track";
    if (play->difficulty >= 0) which += " at difficulty " + std::to_string(play->difficulty);
    svl_release_direct_play(play);
    return fail(std::string(play->folder) + ": " + which + " has more than five notes to play");
  }
  play->track = track;
  play->difficulty = difficulty;
  return 1;
}

// Draws the frame, after noting how long the frame before it took (while a song plays).
void timed_render(void *data) {
  const SVL_INSTANCE *instance = static_cast<const SVL_INSTANCE *>(data);
  // Counts only frames drawn while a song is on screen and that have a measured duration, so menus
  // and an unmeasured frame are left out.
  if (instance->state == SVL_STATE_GAME && kwf_last_frame_seconds > 0.0)
    frame_seconds.push_back(kwf_last_frame_seconds);
  timed_render_proc(data);
}

// Takes the values by value, so sorting leaves frame_seconds in play order. The index is the
// rounded rank: with 4 values and 0.5 it is 1.5 + 0.5 = 2, and with 101 values and 0.99 it is 99.
// The caller must pass a non-empty vector.
double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Falls back to profile 0 when no profile is named GUEST, and returns null when there are no
// profiles.
SVL_PROFILE *guest_or_first_profile(SVL_PROFILES *profiles) {
  if (!profiles || profiles->count <= 0) return nullptr;
  for (int i = 0; i < profiles->count; i++)
    if (profiles->profile[i].name && std::strcmp(profiles->profile[i].name, GUEST) == 0)
      return &profiles->profile[i];
  return &profiles->profile[0];
}

}  // namespace

int svl_parse_direct_play(int argc, char **argv, SVL_DIRECT_PLAY *play) {
  *play = SVL_DIRECT_PLAY{};
  // -1 marks track and difficulty as unset, which choose_list treats as "any".
  play->track = play->difficulty = -1;
  bool asked = false, options = false, words = false;
  std::string folder;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("--")) {
      words = true;
      continue;
    }
    options = true;
    bool takes_value = arg == "--play" || arg == "--track" || arg == "--difficulty";
    // Checked before argv[++i] so a trailing --track cannot read past argv.
    if (takes_value && i + 1 >= argc) return fail(std::string(arg) + " needs a value (" + USAGE + ")");
    const char *value = takes_value ? argv[++i] : nullptr;
    if (arg == "--play") {
      asked = true;
      folder = value;
    } else if (arg == "--track") {
      if (!parse_int(value, 0, SVL_SONG_MAX_TRACKS - 1, &play->track))
        return fail("--track must be a whole number from 0 to " + std::to_string(SVL_SONG_MAX_TRACKS - 1));
    } else if (arg == "--difficulty") {
      if (!parse_int(value, 0, SVL_SONG_DIFFICULTIES - 1, &play->difficulty))
        return fail("--difficulty must be a whole number from 0 to " + std::to_string(SVL_SONG_DIFFICULTIES - 1));
    } else if (arg != "--autoplay" && arg != "--no-fail" && arg != "--frame-times" && arg != "--hit-clicks") {
      return fail("unknown option " + std::string(arg) + " (" + USAGE + ")");
    }
    // Flags are OR-ed, so repeating one is harmless; for the value options these comparisons are
    // all false.
    play->autoplay |= arg == "--autoplay";
    play->no_fail |= arg == "--no-fail";
    play->frame_times |= arg == "--frame-times";
    play->hit_clicks |= arg == "--hit-clicks";
  }
  // The checks run in order: no "--" argument at all leaves the plain library-folder form (result
  // 0), then --play must be present, then no bare words may come with it.
  if (!options) return 0;  // at most a library folder
  if (!asked) return fail(std::string("these options go with --play SONG_FOLDER (") + USAGE + ")");
  if (words) return fail(std::string("direct play takes no other folder (") + USAGE + ")");

  if (!is_folder(folder)) return fail("no song folder at " + folder);
  std::error_code error;
  std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
  // The game moves to its data folder on start-up, so the song is kept by its full path.
  if (error || absolute.size() >= sizeof play->folder) return fail("the song folder's path is too long: " + folder);
  std::snprintf(play->folder, sizeof play->folder, "%s", absolute.c_str());
  return load_song(play);
}

bool svl_start_direct_play(SVL_INSTANCE *instance, SVL_DIRECT_PLAY *play) {
  direct_play_active = true;
  instance->game.song = play->song;
  // The chart moves to the game before svl_start_game runs, and the pointer is cleared so a later
  // svl_release_direct_play cannot free what the game now owns.
  play->song = nullptr;
  SVL_GAME_REQUEST request{nullptr,
                           play->folder,
                           play->track,
                           play->difficulty,
                           guest_or_first_profile(instance->profiles),
                           play->no_fail,
                           play->autoplay,
                           SVL_STATE_GAME,
                           SVL_STATE_TITLE};
  if (!svl_start_game(instance, &request)) return false;
  if (play->hit_clicks) {
    instance->game.hit_click = al_load_sample(HIT_CLICK_FILE);
    // A missing click sound is only reported; the game still runs without it.
    if (!instance->game.hit_click) std::printf("cannot load %s\n", HIT_CLICK_FILE);
  }
  if (play->frame_times) {
    // The old procedure must be saved before the swap, or timed_render would call itself.
    timed_render_proc = kwf_render_proc;
    kwf_render_proc = timed_render;
  }
  return true;
}

void svl_release_direct_play(SVL_DIRECT_PLAY *play) {
  svl_destroy_song(play->song);
  play->song = nullptr;
}

bool svl_is_direct_play(void) { return direct_play_active; }

void svl_print_direct_play_results(const SVL_INSTANCE *instance) {
  SVL_RESULTS_LINE lines[SVL_RESULTS_MAX_LINES];
  int count = svl_game_results_lines(instance, lines);
  for (int i = 0; i < count; i++) std::printf("%s\n", lines[i].text);
  if (!frame_seconds.empty())
    std::printf("Frame times: median %.2f ms, 99th percentile %.2f ms over %zu frames\n",
                percentile(frame_seconds, 0.5) * 1000.0, percentile(frame_seconds, 0.99) * 1000.0,
                frame_seconds.size());
  std::fflush(stdout);
}
