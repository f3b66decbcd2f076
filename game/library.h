// The game's song library: the songs shipped in the data folder ("data/songs",
// "data/songs_copyright") and the player's own folder, scanned into one list with the
// cache "song_list.cache" in the user data folder, and the player's folder remembered as
// "Library Path". Used at start-up and when the player chooses another folder.
// Depends on the song library (game/song_list) and the framework's settings and folders.
#pragma once

struct SVL_SONG_LIST;

struct SVL_LIBRARY_COUNT {
  int songs;
  int collections;
};

// Counts the "song.ini" and "collection.ini" files below the three folders
// (`user_folder` may be null).
SVL_LIBRARY_COUNT svl_count_library(const char *user_folder);

// Creates a list with room for `count`, adds the three folders in order, collects the
// songs into their collections and sorts them by artist. Null when the list cannot be
// created. Free with svl_destroy_song_list (which writes the cache).
SVL_SONG_LIST *svl_load_library(const char *user_folder, SVL_LIBRARY_COUNT count);

// The player's folder: `argument` (the command line's, or null) when given, stored as
// "Library Path" in section "Strumvale" of the settings; else the stored one; null when
// there is none.
const char *svl_choose_library_folder(const char *argument);
