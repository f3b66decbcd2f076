// The title screen: the logo over a coloured background, a random song of the library
// playing as a preview, and the family of text menus (main, options, profiles, new
// profile, controller set-up, exit confirmation). Choosing a profile enters the song
// list; "A/V Setup" enters the delay set-up. Its menu callbacks get the instance.
// Depends on the framework's menus (kwf/gui), the game's menu logic (game/gui), song
// audio, the song library and chart, profiles, text entry and the state machine, which
// performs the changes of screen asked for here.
#pragma once

#include <cstdint>

#include <allegro5/allegro.h>

struct KWF_GUI;
struct SVL_INSTANCE;
struct SVL_SONG_AUDIO;
struct SVL_SONG_LIST;

constexpr int SVL_TITLE_MAX_MENUS = 64;
constexpr int SVL_NEW_PROFILE_BUFFER_SIZE = 256;
constexpr int SVL_PROFILE_NAME_CHARACTERS = 32;

// Menu slots.
constexpr int SVL_MENU_MAIN = 0;
constexpr int SVL_MENU_OPTIONS = 1;
constexpr int SVL_MENU_PROFILES = 2;
constexpr int SVL_MENU_NEW_PROFILE = 3;
constexpr int SVL_MENU_CONTROLLERS = 5;
constexpr int SVL_MENU_EXIT = 6;

struct SVL_TITLE {
  ALLEGRO_BITMAP *logo;                  // resource slot: "data/svl_logo.png"
  KWF_GUI *menu[SVL_TITLE_MAX_MENUS];    // owned; the slots above, the others null
  int current_menu;                      // slot shown and driven; -1 none
  int input_block;                       // ticks in which keys and guitar are ignored
  SVL_SONG_AUDIO *preview_audio;         // owned; the song playing behind the menus
  uint32_t rng;                          // seeded from the clock at every initialisation
};

// The name typed into "New Profile".
extern char svl_new_profile_buffer[SVL_NEW_PROFILE_BUFFER_SIZE];

// Builds the screen: the default menu driver, the logo, menus 0, 3, 1 and 6, and a random
// song of `song_list` playing (none for an empty or missing list). Keeps current_menu and
// input_block. False when the logo or a menu cannot be made (what was made stays, for
// svl_title_exit to release).
bool svl_title_initialize(SVL_TITLE *title, SVL_INSTANCE *instance, SVL_SONG_LIST *song_list);

// Stops and releases the preview, the logo and every menu. Safe to call twice.
void svl_title_exit(SVL_TITLE *title);

// One tick and one frame of the title screen.
void svl_title_logic(SVL_TITLE *title, SVL_INSTANCE *instance);
void svl_title_render(SVL_TITLE *title);

// Makes `slot` the current menu with its first selectable line selected.
void svl_select_menu(SVL_TITLE *title, int slot);

// (Re)build the profiles menu (slot 2) and the controller set-up menu (slot 5). False,
// the slot left empty, when the menu cannot be made.
bool svl_create_profiles_menu(SVL_INSTANCE *instance);
bool svl_create_controller_menu(SVL_INSTANCE *instance);

// Menu callbacks: each takes the instance, the element's index and the menu, returns 1.
int svl_menu_proc_play(void *data, int index, KWF_GUI *menu);           // profiles menu
int svl_menu_proc_options(void *data, int index, KWF_GUI *menu);        // options menu
int svl_menu_proc_quit(void *data, int index, KWF_GUI *menu);           // "Exit to OS?"
int svl_menu_proc_exit_yes(void *data, int index, KWF_GUI *menu);       // ends the main loop
int svl_menu_proc_exit_no(void *data, int index, KWF_GUI *menu);        // main menu
// Profile line i + 1 (after the caption) chooses profile i and asks for the song list.
int svl_menu_proc_profiles_select(void *data, int index, KWF_GUI *menu);
// "New Profile" starts typing a name into svl_new_profile_buffer.
int svl_menu_proc_profiles_new(void *data, int index, KWF_GUI *menu);
// Ends the typing; a name with a character other than a space becomes a new profile.
int svl_menu_proc_profiles_new_ok(void *data, int index, KWF_GUI *menu);
int svl_menu_proc_profiles_new_cancel(void *data, int index, KWF_GUI *menu);
int svl_menu_proc_options_controllers(void *data, int index, KWF_GUI *menu);
// Binding line i + 1 captures a new input for binding i and stores the guitar.
int svl_menu_proc_options_controller_set(void *data, int index, KWF_GUI *menu);
int svl_menu_proc_options_controller_back(void *data, int index, KWF_GUI *menu);
// Loads the first song of the library into the game record and asks for the A/V delay
// set-up on its first playable list; nothing without a song or profile.
int svl_menu_proc_options_av_setup(void *data, int index, KWF_GUI *menu);
// The native folder chooser; a chosen folder rebuilds the library and is remembered.
int svl_menu_proc_options_library(void *data, int index, KWF_GUI *menu);
// "Back" in the options and the profiles menus leads where "No" does: the main menu.
constexpr int (*svl_menu_proc_options_back)(void *, int, KWF_GUI *) = svl_menu_proc_exit_no;
constexpr int (*svl_menu_proc_profiles_back)(void *, int, KWF_GUI *) = svl_menu_proc_exit_no;

// Key callback of the new profile's text entry: Enter confirms the name.
void svl_new_profile_entry_callback(void *data, int key);
