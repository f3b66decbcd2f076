// KWF framework core: start-up, the settings file, display modes and orderly exit.
// Depends on Allegro 5 and its add-ons; pulls in the main loop (kwf/loop.h), the input
// tables (kwf/input.h) and the file utilities (kwf/file_utils.h) so that one include
// gives a screen everything it polls.
#pragma once

#include <allegro5/allegro.h>

#include "kwf/file_utils.h"
#include "kwf/input.h"
#include "kwf/loop.h"

// Start-up and display flag bits: arguments of kwf_initialize / kwf_set_gfx_mode and
// the bits actually in force in kwf_flags.
constexpr int KWF_WANT_KEYBOARD = 1;
constexpr int KWF_WANT_MOUSE = 2;
constexpr int KWF_WANT_JOYSTICK = 4;
constexpr int KWF_WANT_AUDIO = 8;
constexpr int KWF_WANT_FULLSCREEN = 16;
constexpr int KWF_WANT_RESIZABLE = 32;
constexpr int KWF_KEEP_ASPECT = 64;
constexpr int KWF_HEADLESS = 128;
constexpr int KWF_WANT_TOUCH = 256;
constexpr int KWF_WANT_OPENGL = 512;
constexpr int KWF_CROP_TO_FILL = 1024;

constexpr int KWF_MAX_OPTIONS = 64;        // "Options" slots "Key 0" .. "Key 63"
constexpr int KWF_MAX_TEXT = 1024;         // settings file name and window title buffers
// Bytes of the longest file name kept in the user folders, terminator included
// ("song_list.cache"; also "settings.ini", "profile31.dat").
constexpr int KWF_MAX_USER_FILE_NAME = 16;
constexpr int KWF_SAMPLE_VOICES = 16;      // sample voices reserved when audio is up
constexpr int KWF_MAX_STATES = 16;         // depth of kwf_push_state

// Results of kwf_set_gfx_mode.
constexpr int KWF_GFX_FAILED = 0;          // no display, or an in-place resize was refused
constexpr int KWF_GFX_DONE = 1;
constexpr int KWF_GFX_NEEDS_NEW_DISPLAY = 2;  // nothing changed; re-create the display
constexpr int KWF_GFX_FELL_BACK = 3;       // created only as a plain window

struct KWF_VIEW;  // kwf/view.h

// Settings ("settings.ini") shared by every module that stores settings.
extern ALLEGRO_CONFIG *kwf_config;
extern char kwf_config_filename[KWF_MAX_TEXT];
extern ALLEGRO_PATH *kwf_config_path;   // user settings directory
extern ALLEGRO_PATH *kwf_data_path;     // user data directory (caches, profiles)
extern ALLEGRO_PATH *kwf_temp_path;     // temporary directory
extern char kwf_window_title[KWF_MAX_TEXT];

extern ALLEGRO_DISPLAY *kwf_display;    // null in headless mode

extern int kwf_flags;                   // KWF_* bits in force
extern int kwf_option[KWF_MAX_OPTIONS]; // slot 0 = 1: clear the display every frame
extern int kwf_virtual_display_width;
extern int kwf_virtual_display_height;
extern char *kwf_developer_name;        // organisation name for the user directories
extern char *kwf_package_name;          // "strumvale": system-wide data lookup
extern KWF_VIEW *kwf_default_view;       // covers the whole display; null when headless
extern ALLEGRO_COLOR kwf_color_white;
extern ALLEGRO_COLOR kwf_color_black;
extern bool kwf_quit;                   // set by kwf_exit; ends kwf_run
extern ALLEGRO_STATE kwf_state_stack[KWF_MAX_STATES];  // kwf_push_state / kwf_pop_state
extern int kwf_state_stack_size;

// Brings up Allegro, add-ons, optional devices, settings, timer, queue, display (unless
// KWF_HEADLESS) and default view, then moves to the folder holding "data/kwf.dat".
// On failure prints one line, releases what it made (settings, user folders, timer,
// queue, display, default view; Allegro and its add-ons stay up) and returns false, so
// that it may be called again.
bool kwf_initialize(const char *name, int virtual_width, int virtual_height,
                    double ticks_per_second, KWF_PROC logic_proc, KWF_PROC render_proc,
                    int flags, void *user_data);

// Creates the display or changes it in place. Returns KWF_GFX_FAILED (0), KWF_GFX_DONE (1),
// KWF_GFX_NEEDS_NEW_DISPLAY (2, nothing changed) or KWF_GFX_FELL_BACK (3).
int kwf_set_gfx_mode(int width, int height, int flags);

// Stores the display's size as "display_width" and "display_height" in "KWF", where the
// next start-up finds it. Nothing without a display or settings.
void kwf_store_display_size(void);

// Stores option slot index (0..63; others ignored) and its "Options" key in memory.
void kwf_set_option(int index, int value);

// Writes kwf_config to kwf_config_filename on disk whatever file interface is current,
// replacing the old file only once the new one is whole (kwf/safe_save.h). False when
// it could not be written (one line says why) or there is no file name to write.
bool kwf_save_config(void);

// True when a file of either user folder, named with up to KWF_MAX_USER_FILE_NAME bytes,
// has a name that fits KWF_MAX_TEXT bytes; otherwise no settings, profile or cache file
// is read or saved this run, which kwf_initialize says in one line. False before the
// folders are known.
bool kwf_can_keep_user_files(void);

// True when text holds no control character (bytes 1 to 31 and 127) and is comparable
// (kwf/config_table.h): only such text stays on its one line of a configuration file and
// reads back as it was.
bool kwf_is_storable_text(const char *text);

// Stores value under section and key of kwf_config when it is storable text; otherwise
// stores nothing, prints one line naming the key and returns false.
bool kwf_set_config_text(const char *section, const char *key, const char *value);

// Stores the window position in "KWF", saves the settings and sets kwf_quit.
void kwf_exit(void);

// Stops the music (waiting for its threads), destroys the timer, the default view, the
// display and the queue and frees the organisation and package names. Settings stay loaded.
void kwf_finish(void);

// Saves the Allegro state parts selected by flags (ALLEGRO_STATE_* bits); false when 16
// are saved already. kwf_pop_state restores the newest; false when none is saved.
bool kwf_push_state(int flags);
bool kwf_pop_state(void);
