// The song selection screens: the scrolling song list (keys, guitar, mouse wheel and
// pointer, touch drag with momentum, a filter opened by typing, sorting by artist,
// title or collection), then the track menu and the difficulty menu, whose last choice
// starts the game. The no-fail and autoplay flags of the game record are toggled here
// and shown by the background colour. The module state below lives for the whole run,
// so the list looks the same after a game or a visit to the title.
// Depends on the song library and chart (game/song_list, game/song), the framework's
// input tables, views and menus, text entry, the guitar, the title (logo, profiles
// menu) and the state machine, which performs the changes of screen asked for here.
#pragma once

#include "game/song.h"

struct KWF_GUI;
struct SVL_INSTANCE;

constexpr int SVL_SONG_LIST_FILTER_SIZE = 32;        // bytes of the filter text
constexpr int SVL_SONG_LIST_FILTER_CHARACTERS = 32;  // characters the filter entry allows
constexpr int SVL_SONG_LIST_MESSAGE_SIZE = 128;
// How long a message ("Cannot load this song") stays on the song list: three seconds.
constexpr int SVL_SONG_LIST_MESSAGE_TICKS = 3 * SVL_TICKS_PER_SECOND;

// Sort types.
constexpr int SVL_SONG_LIST_SORT_ARTIST = 0;
constexpr int SVL_SONG_LIST_SORT_TITLE = 1;
constexpr int SVL_SONG_LIST_SORT_COLLECTION = 2;

// Module state (names are the program's). Positions are virtual units, times ticks.
extern int svl_song_list_space;               // line height: the large font's
extern int svl_song_list_visible;             // list lines on screen
extern double svl_song_list_scroll_pos;       // scroll offset of the list's first line
extern double svl_song_list_scroll_velocity;  // touch momentum a tick
extern int svl_song_list_touch_id;            // touch slot followed, -1 none
extern double svl_song_list_touch_pos;        // its last y
extern int svl_song_list_touch_frames;        // ticks it has been held
extern bool svl_song_list_scrolled;           // it has started dragging
extern bool svl_song_list_selected;           // a touch pointed at a song this tick
extern int svl_song_list_tap_frames;          // 0, or ticks since a tap (1 on its tick)
extern bool svl_song_list_mouse_init;         // take the mouse as the baseline next tick
extern int svl_song_list_mouse_y;             // pointer y, wheel and left button at the
extern int svl_song_list_mouse_z;             // last tick
extern bool svl_song_list_mouse_button;
extern bool svl_song_list_clicked;            // the left button went down this tick
extern int svl_song_list_sort_type;           // SVL_SONG_LIST_SORT_*
extern int svl_song_list_collection;          // collection shown by sort type 2; -1 the rest
extern char svl_song_list_sort_filter[SVL_SONG_LIST_FILTER_SIZE];
extern bool svl_song_list_sort_query;         // the filter entry is active
extern KWF_GUI *svl_song_list_menu;           // the track or difficulty menu (owned)
extern int svl_tracks;                        // offered chart tracks, in track order
extern int svl_track[SVL_SONG_MAX_TRACKS];
extern int svl_diffs;                         // offered difficulties of the chosen track
extern int svl_diff[SVL_SONG_DIFFICULTIES];
// A message shown over the song list (a song that could not be loaded or started), a
// second line saying why, and the ticks it has left.
extern char svl_song_list_message[SVL_SONG_LIST_MESSAGE_SIZE];
extern char svl_song_list_message_detail[SVL_SONG_LIST_MESSAGE_SIZE];
extern int svl_song_list_message_ticks;

// Prepares the song list as the state machine enters it from state `from`: the mouse is
// taken as a new baseline, a pending tap forgotten and the typed characters that led
// here dropped. Coming from the difficulty menu means the game chosen there could not
// start: a message says so. Sort, filter, scroll position and selection are kept.
void svl_state_song_list_initialize(SVL_INSTANCE *instance, int from);

// Releases the track or difficulty menu left open when the program ends on it.
void svl_state_song_list_exit();

// One tick and one frame of the song list. Enter, the green fret, a click or a tap
// (15 ticks later) loads the selected song's chart and opens the track menu; a chart
// that cannot be loaded is not used and a message says so. Escape, Back or the red
// fret return to the title's profiles menu. A missing or empty library is shown as
// such (no songs found, and where to choose a library folder).
void svl_state_song_list_song_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_song_select_render(SVL_INSTANCE *instance);

// One tick and one frame of the track menu; backing out frees the chart and returns to
// the list. The orange fret toggles no-fail, the blue fret or the A key autoplay.
void svl_state_song_list_track_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_track_select_render(SVL_INSTANCE *instance);

// One tick and one frame of the difficulty menu; backing out returns to the track menu
// with the chart kept. Toggles as on the track menu.
void svl_state_song_list_difficulty_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_difficulty_select_render(SVL_INSTANCE *instance);

// Key callback of the filter entry (data: the instance): Tab moves to the next sort
// type; every key re-sorts and re-filters the list and selects its first line.
void svl_song_select_entry_callback(void *data, int key);

// Build svl_song_list_menu (replacing one there) for the selected song: its tracks
// offered (a line saying the song has no playable part when there is none), or the
// difficulties offered by the chosen track (the player's track, a position among the
// offered tracks). The first choice is selected. False, no menu, when the menu cannot be
// made or no song or chart is there.
bool svl_create_track_list_menu(SVL_INSTANCE *instance);
bool svl_create_difficulty_menu(SVL_INSTANCE *instance);

// Menu callbacks (data: the instance). Choosing a track asks for the difficulty menu;
// choosing a difficulty asks for the game (svl_request_game), whose failure leads back
// to the song list with a message. Both return 1.
int svl_song_list_proc_select_track(void *data, int index, KWF_GUI *menu);
int svl_song_list_proc_select_difficulty(void *data, int index, KWF_GUI *menu);

// The menu input of the track and difficulty screens: pointer and touch, the guitar
// read, then Enter / green fret activates, Up / strum up and Down / strum down move.
// Stops as soon as a callback has asked for another screen.
void svl_song_list_process_menu(SVL_INSTANCE *instance, KWF_GUI *menu);
