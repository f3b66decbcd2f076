// The one game record: everything the game creates hangs off it, and its address is
// the framework's user data, so every screen and menu callback reaches it.
// Depends on the guitar (game/controller.h), the state machine (game/state.h), the
// song library and the profiles.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "game/controller.h"
#include "game/state.h"
#include "game/state_game.h"
#include "game/state_title.h"

struct SVL_SONG_LIST;
struct SVL_PROFILES;
struct KWNET_LEADERBOARD;

struct SVL_INSTANCE {
  ALLEGRO_FONT *font;               // managed: "data/teen.ttf" at 20, in-game text
  ALLEGRO_FONT *large_font;         // managed: "data/teen.ttf" at 40, menus and song list
  ALLEGRO_BITMAP *platinum_bitmap;  // managed: "data/platinum_record.png"
  SVL_CONTROLLER_HOLDER controller_state;  // the guitar, read once per tick
  SVL_SONG_LIST *song_list;         // owned
  SVL_PROFILES *profiles;           // owned
  KWNET_LEADERBOARD *leaderboard;   // owned: the board downloaded after a game, or null
  int selected_song;                // index into the song list's entry table
  int list_score_track;             // the track and difficulty whose best score the
  int list_score_difficulty;        // song list shows
  int state;                        // SVL_STATE_*; changed only by game/state
  SVL_STATE_CHANGE change;          // a change of screen asked for during this tick
  SVL_TITLE title;                  // the title screen and its menus, embedded
  SVL_GAME game;                    // the game record, embedded
};

// Allocates a zero-filled instance; null when memory runs out. Free with
// svl_destroy_instance (which frees only the record: app_exit releases its contents).
SVL_INSTANCE *svl_create_instance(void);
void svl_destroy_instance(SVL_INSTANCE *instance);
