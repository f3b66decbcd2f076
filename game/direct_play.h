// Direct play, for chart authors and tests: `strumvale --play SONG_FOLDER [--track N]
// [--difficulty D] [--autoplay] [--no-fail] [--frame-times] [--hit-clicks]` starts on
// the game screen with the "Guest" profile (or the first one). The song is checked before
// any window opens; when the game ends its results are also printed on standard output,
// with --frame-times followed by the median and 99th percentile of the song's frame
// times. --hit-clicks is for measuring runs: "data/click.wav" sounds in the left channel
// at every hit, so a recording of the output shows when each note was judged.
// Depends on the chart (game/song), the profiles and the state machine's game start.
#pragma once

struct SVL_INSTANCE;
struct SVL_SONG;

constexpr int SVL_DIRECT_PLAY_PATH_SIZE = 4096;

// A direct play asked for on the command line, with its chart already loaded.
struct SVL_DIRECT_PLAY {
  char folder[SVL_DIRECT_PLAY_PATH_SIZE];  // the song folder, absolute
  int track;                               // MIDI track of the chart
  int difficulty;                          // 0 to 3
  bool autoplay;                           // the bot plays (the game's autoplay flag)
  bool no_fail;                            // misses cost no life
  bool frame_times;                        // time every frame of the song
  bool hit_clicks;                         // a click in the left channel at every hit
  SVL_SONG *song;                          // owned until the game takes it
};

// Reads the command line. 0: no direct play was asked for (a first argument then names
// the song library). 1: `play` holds a playable song (its chart loaded, the track and
// difficulty chosen: without --track the first offering more than five notes, without
// --difficulty its highest such one). -1: one line saying what is wrong was printed.
// Starts Allegro when it needs to read the song. Release with svl_release_direct_play.
int svl_parse_direct_play(int argc, char **argv, SVL_DIRECT_PLAY *play);

// Starts the game of a parsed direct play on the instance the game has set up, through
// svl_start_game: the song's folder, track and difficulty, the "Guest" profile (or the
// first), the flags. False after printing "failed to initialize game". The game takes
// the chart either way.
bool svl_start_direct_play(SVL_INSTANCE *instance, SVL_DIRECT_PLAY *play);

// Frees a chart the game did not take.
void svl_release_direct_play(SVL_DIRECT_PLAY *play);

// True from the start of a direct play to the end of the program.
bool svl_is_direct_play(void);

// Prints the results lines of the game just ended on standard output (and the frame
// times when they were asked for).
void svl_print_direct_play_results(const SVL_INSTANCE *instance);
