// The game's song library: the songs shipped in the data folder ("data/songs",
// "data/songs_copyright") and the player's own folder, scanned into one list with the
// cache "song_list.cache" in the user data folder, and the player's folder remembered as
// "Library Path". Used at start-up and when the player chooses another folder.
// Depends on the song library (game/song_list), its scan screen (game/scan_screen) and
// the framework's settings and folders.
#pragma once

struct ALLEGRO_FONT;
struct SVL_SONG_LIST;

struct SVL_LIBRARY_COUNT {
  int songs;
  int collections;
};

// Counts the "song.ini" and "collection.ini" files below the three folders (`user_folder`
// may be null) into *count (when given), then creates a list with room for them, adds the
// three folders in order, collects the songs into their collections and sorts them by
// artist. While it works, the window shows the logo and "Scanning songs… N / M" in the
// font of the slot `font` (scan_screen.h). Null when the list cannot be created, or when
// the player closed the window during the scan: the program is then ending (kwf_quit is
// set) and the partial list is dropped without saving the cache. Free the list with
// svl_destroy_song_list (which writes the cache).
SVL_SONG_LIST *svl_scan_library(const char *user_folder, ALLEGRO_FONT **font, SVL_LIBRARY_COUNT *count);

// The player's folder: `argument` (the command line's, or null) when given, stored as
// "Library Path" in section "Strumvale" of the settings (unless it holds a control
// character, which the settings file cannot keep: one line says so); else the stored
// one; null when there is none.
const char *svl_choose_library_folder(const char *argument);
