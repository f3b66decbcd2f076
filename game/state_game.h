// The game screen: the record of the chart being played with its audio, the board's
// textures, the game clock, the pause menu and the player slots (embedded in the
// instance and shared by the board, the results screen and the A/V set-up), and the
// screen's start, tick, frame and end. The clock counts logic ticks from the start of
// the song audio: it starts at the first count-in beat, before 0.
// Depends on Allegro (bitmaps), the chart, song audio, the framework's atlas, primitive
// batch and menus, and the player record (game/state_game_player).
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

#include "game/controller.h"
#include "game/song.h"
#include "game/song_audio.h"
#include "game/state_game_player.h"
#include "kwf/atlas.h"
#include "kwf/primitives.h"

struct KWF_GUI;  // the pause menu; its module only needs to be known by pointer here
struct SVL_INSTANCE;

struct SVL_GAME {
  SVL_SONG *song;                                     // the chart; released by the game's exit
  SVL_SONG_AUDIO *song_audio;                         // owned
  const char *song_id;                                // borrowed: the profile section of this song's scores
  ALLEGRO_BITMAP *note_strum_bitmap[SVL_GUITAR_FRETS];  // resource slots, green to orange
  ALLEGRO_BITMAP *note_bitmap[SVL_GUITAR_FRETS];
  ALLEGRO_BITMAP *fret_button_bitmap[SVL_GUITAR_FRETS];
  ALLEGRO_BITMAP *studio_bitmap;
  ALLEGRO_BITMAP *fret_board_bitmap;
  ALLEGRO_BITMAP *fret_buttons_bitmap;
  ALLEGRO_BITMAP *beat_line_bitmap;
  ALLEGRO_BITMAP *fret_button_single_bitmap;
  ALLEGRO_BITMAP *strum_bar_bitmap;
  KWF_ATLAS *atlas;                        // owned
  KWF_PRIMITIVES_CACHE *primitives_cache;  // owned: sustain tails
  KWF_GUI *pause_menu;                     // owned: "Paused", "Resume", "Quit"
  SVL_PLAYER player[SVL_MAX_PLAYERS];      // only the first plays
  SVL_PLAYER_INPUT input;                  // the first player's guitar as last judged (the bot's
                                           // in a bot's game)
  int position;                            // ticks since the song audio started; negative in the count-in
  int rewind_position;                     // where play resumes after a pause
  unsigned char paused;
  unsigned char done;     // song over, life gone or quit; the shell acts on it
  unsigned char no_fail;  // misses cost no life
  unsigned char autoplay; // the bot plays: its scores are neither stored nor uploaded
  int av_delay;           // ticks the player hears and sees late
  double speed;           // board units per tick
  double audio_drift;     // ticks the clock runs ahead of the music, smoothed (while it plays)
  // Measuring runs only, null for players: when set (owned), played in the left channel
  // only at every hit the first player makes, so a recording of the output holds the
  // moment each note was judged beside the (centred) music.
  ALLEGRO_SAMPLE *hit_click;
};

// Board units a tick below which the speed keys do not slow the board.
constexpr double SVL_GAME_MIN_SPEED = 1.0;
// How far a pause rewinds: play resumes this many ticks before where it was paused.
constexpr int SVL_GAME_REWIND_TICKS = 5 * SVL_TICKS_PER_SECOND;
// The audio length given to a song without a readable stream: its chart's last note
// ends this long before the song does, so the last notes are still judged.
constexpr double SVL_GAME_SILENT_TAIL_SECONDS = 3.0;

// Starts a game whose `song`, `song_id`, `autoplay` and first player's `profile`,
// `controller`, `track` and `difficulty` the caller has set: the pause menu (in the
// instance's large font), the 21 board textures (17 packed into an atlas), the song audio
// of the folder of `path` (any file of the song folder), the primitive batch, the player
// with the best score its profile keeps for this chart, a clear input snapshot, the beat
// markers, the speed and the clock at the first count-in beat. A song without readable
// audio plays silently to its chart's end. The logic timer is stopped meanwhile.
// False when something could not be made: everything made is released again, but the
// chart stays the caller's (svl_game_exit releases it).
bool svl_game_initialize(SVL_GAME *game, const ALLEGRO_PATH *path, SVL_INSTANCE *instance);

// Sets the board speed from the chart's beat markers over `first_stream_length`
// seconds (120 beats a minute without markers or length), puts the clock and the rewind
// point on the first beat marker, and clears `done` and `paused`.
void svl_game_start_clock(SVL_GAME *game, double first_stream_length);

// The judgement of one tick for the first player, shared by the game screen, the A/V
// set-up, the headless judge and the tests: the input snapshot from `guitar_down` (bit b
// for guitar binding b; in a bot's game the bot's bits instead), the rules at now =
// position - av_delay, the beat-marker range, and the instrument's gain from the rules'
// report (when the song has audio). Returns the report; an empty one without a note list.
SVL_PLAYER_REPORT svl_game_judge(SVL_GAME *game, unsigned guitar_down);

// One tick of play, shared by the game screen and the headless judge: judgement on
// `guitar_down` (svl_game_judge), the speed keys, the end of the song (life below 1 or
// the song's time over: audio stopped, statistics computed, `done` set), the start of
// the song audio once the clock reaches 0 (seeked to the clock when a long song delay
// puts the first beat after 0; only with an audio device), and the clock's advance.
// While the music plays the clock follows it: when it has drifted more than a tick from
// where the mixer stands in the song, it stands still for a tick or takes two (judging
// the tick it passes), until they agree again. Without audio it advances a tick a tick.
// Needs a started game (song and song audio set).
void svl_game_play_tick(SVL_GAME *game, unsigned guitar_down);

// One tick of the game screen, which reads the first player's guitar once: while paused
// the pause menu (which reads it), else a tick of play on its down bits and the pause
// keys (Escape, Back or the guitar's menu binding), which stop the audio and rewind. The
// input snapshot follows the guitar while paused too, so a strum that moved through the
// menu is not taken for a new one when play resumes.
void svl_game_logic(SVL_GAME *game);

// One frame: the studio, the board, the progress bar, the heads-up text in the
// instance's font, and the pause menu over a shade while paused.
void svl_game_render(SVL_GAME *game, SVL_INSTANCE *instance);

// Starts song audio when there is an audio device, with the logic timer stopped around
// the start (which may wait for the mixer) when the timer runs. False when nothing
// started (no device, or a stream that cannot play).
bool svl_play_song_audio(SVL_SONG_AUDIO *audio);

// Releases what svl_game_initialize made, and the chart; safe on a record never started.
void svl_game_exit(SVL_GAME *game);

// Pause-menu callbacks (data: the game record). "Resume" hides the notes before the
// next group, restores the instrument and restarts the audio when the clock is past 0;
// "Quit" ends the game with statistics over the notes judged so far (never a full
// combo or platinum). Both return 1.
int menu_proc_paused_resume(void *data, int index, KWF_GUI *menu);
int menu_proc_paused_quit(void *data, int index, KWF_GUI *menu);
