// The game record: the chart being played with its audio, the board's textures, the
// game clock, the pause menu and the player slots. Embedded in the instance and shared
// by the game screen, the board renderer, the results screen and the A/V set-up.
// Depends on Allegro (bitmaps), the chart, song audio, the framework's atlas and
// primitive batch, and the player record (game/state_game_player).
#pragma once

#include <allegro5/allegro.h>

#include "game/song.h"
#include "game/song_audio.h"
#include "game/state_game_player.h"
#include "kwf/atlas.h"
#include "kwf/primitives.h"

struct KWF_GUI;  // the pause menu; its module only needs to be known by pointer here

constexpr int SVL_GAME_FRETS = 5;  // lanes, green to orange

struct SVL_GAME {
  SVL_SONG *song;                                     // the chart; released by the game's exit
  SVL_SONG_AUDIO *song_audio;                         // owned
  const char *song_id;                                // borrowed: the profile section of this song's scores
  ALLEGRO_BITMAP *note_strum_bitmap[SVL_GAME_FRETS];  // resource slots, green to orange
  ALLEGRO_BITMAP *note_bitmap[SVL_GAME_FRETS];
  ALLEGRO_BITMAP *fret_button_bitmap[SVL_GAME_FRETS];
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
  int position;                            // ticks since the song audio started; negative in the count-in
  int rewind_position;                     // where play resumes after a pause
  unsigned char paused;
  unsigned char done;     // song over, life gone or quit; the shell acts on it
  unsigned char no_fail;  // misses cost no life
  int av_delay;           // ticks the player hears and sees late
  double speed;           // board units per tick
};
