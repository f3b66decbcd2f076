// Song library: every song folder ("song.ini") and collection folder ("collection.ini")
// below the library roots, with stable song identifiers, a cache file that spares
// re-reading every chart, collections, sorting and filtering. A scan's cost grows
// in step with the number of songs and folders.
// Depends on Allegro (paths, configuration files, file-system entries) and the
// framework's configuration tables and file checksum.
#pragma once

#include <cstddef>
#include <cstdint>

#include <allegro5/allegro.h>

#include "kwf/config_table.h"

// Sizes of the text fields, terminator included ("song.ini" values are cut to fit).
constexpr int SVL_SONG_LIST_ID_SIZE = 256;
constexpr int SVL_SONG_LIST_ARTIST_SIZE = 128;
constexpr int SVL_SONG_LIST_TITLE_SIZE = 256;
constexpr int SVL_SONG_LIST_FRETS_SIZE = 128;
constexpr int SVL_SONG_LIST_NAME_SIZE = 256;
constexpr int SVL_SONG_LIST_CACHE_FILENAME_SIZE = 1024;
// The artist-and-title code: six characters and a terminator.
constexpr int SVL_SONG_LIST_CODE_SIZE = 7;
// Folder levels below a library root that a walk enters; deeper folders are skipped, so
// a walk never holds more than this many folders open.
constexpr int SVL_SONG_LIST_MAX_FOLDER_DEPTH = 64;

// svl_song_list_add_file flag: list the song by path only (no values, no checksum).
constexpr int SVL_SONG_LIST_PATH_ONLY = 1;

struct SVL_SONG_LIST_ENTRY {
  ALLEGRO_PATH *path;                      // owned; the song's "song.ini"
  uint32_t checksum;                       // byte sum of the song's chart file
  char id[SVL_SONG_LIST_ID_SIZE];          // artist-and-title code + checksum in decimal
  char artist[SVL_SONG_LIST_ARTIST_SIZE];  // [song] artist
  char title[SVL_SONG_LIST_TITLE_SIZE];    // [song] name
  char frets[SVL_SONG_LIST_FRETS_SIZE];    // [song] frets
  int collection;                          // index into the list's collections, or -1
  int tier;                                // [song] tier, 0 when absent
  int sort;                                // [song] sort, 0 when absent
};

struct SVL_SONG_LIST_COLLECTION {
  ALLEGRO_PATH *path;                  // owned; the folder holding "collection.ini"
  char name[SVL_SONG_LIST_NAME_SIZE];  // [collection] name
};

struct SVL_SONG_LIST_UNREADABLE;  // what the walks found but could not read (internal)

struct SVL_SONG_LIST {
  KWF_CONFIG_TABLE *cache;  // owned; null for a list made without a cache file name
  // Where the cache is saved; empty when it must not be (no name, or a file that is there
  // but cannot be read).
  char cache_filename[SVL_SONG_LIST_CACHE_FILENAME_SIZE];
  SVL_SONG_LIST_ENTRY **entry;  // owned; songs in the current sort order
  int entries;
  int visible_entries;  // entries at the front that passed the last sort's selection
  SVL_SONG_LIST_COLLECTION **collection;  // owned; collections in the order found
  int collections;
  int entry_capacity;       // room in `entry`; songs found beyond it are not added
  int collection_capacity;  // room in `collection`; likewise
  SVL_SONG_LIST_UNREADABLE *unreadable;  // owned; keeps those songs' cache sections
  bool stopped;  // a walk was stopped half way: the list is partial and saves no cache
};

// --- Building ---

// Count the files named "song.ini" / "collection.ini" in the folder tree below
// `folder`. `flags` is 0. Return 0 when the folder cannot be opened. A folder reached
// again through a symbolic link is walked only the first time.
int svl_song_list_count_files(const char *folder, int flags);
int svl_song_list_count_collections(const char *folder, int flags);

// Both counts in one walk, as a library scan needs them.
void svl_song_list_count_songs_and_collections(const char *folder, int *songs, int *collections);

// Folders the last walk (a count or svl_song_list_add_files) opened: each distinct folder
// once, whatever links lead to it.
int svl_song_list_get_folders_walked(void);

// Told after each folder a walk (a count or svl_song_list_add_files) finishes, with the
// number of "song.ini" files that walk has met so far; returning false stops the walk.
typedef bool (*SVL_SONG_LIST_PROGRESS_PROC)(int songs_seen, void *data);

// Sets the procedure every later walk tells (null: none) and the data handed to it.
void svl_song_list_set_progress_proc(SVL_SONG_LIST_PROGRESS_PROC proc, void *data);

// Makes an empty list with room for the given numbers of songs and collections. With a
// cache file name, loads that file as the cache: an empty cache when there is no such
// file, or when it cannot be read, which is then never overwritten (one line says so).
// Returns null when memory runs out. Free with svl_destroy_song_list.
SVL_SONG_LIST *svl_create_song_list(const char *cache_filename, int entry_capacity,
                                    int collection_capacity);

// Walks the folder tree below `folder` and adds every song and collection found, as far
// as the capacities allow; a song reached through several links is added once. `flags`
// is passed on to svl_song_list_add_file. When the progress procedure stops the walk,
// the list keeps what it found and sets `stopped`.
void svl_song_list_add_files(SVL_SONG_LIST *list, const ALLEGRO_PATH *folder, int flags);

// Adds one song from the path of its "song.ini". Returns false, adding nothing, when the
// file cannot be read as a configuration, is larger than SVL_SONG_INI_MAX_BYTES (said in
// one line on standard output) or the list is full. A song whose path holds a control
// character is listed but kept out of the cache.
bool svl_song_list_add_file(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path, int flags);

// Adds one collection from the path of its "collection.ini". Returns false, adding
// nothing, when the file cannot be read as a configuration or the list is full.
bool svl_song_list_add_collection(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path);

// Gives every entry the last collection whose folder holds it (or -1).
void svl_song_list_collect_files(SVL_SONG_LIST *list);

// --- Sorting and filtering ---

// Sorts by artist (`field` 0) or title (`field` 1), entries whose field starts with
// `filter` (any case; null: no filter) first, and sets `visible_entries` to their number.
// `filter` is read only during the call.
void svl_song_list_sort(SVL_SONG_LIST *list, int field, const char *filter);

// Moves the entries of `collection` (-1: songs outside every collection) to the front,
// ordered by tier and sort, and sets `visible_entries` to their number.
void svl_song_list_sort_collection(SVL_SONG_LIST *list, int collection);

// Writes the cache file (when there is a cache and a file name, and no walk was stopped)
// with the sections of the songs this list holds, and of songs in folders or files the
// walks could not read, replacing the old file only once the new one is whole
// (kwf/safe_save.h); then frees the cache, every entry and collection, and the list.
// Accepts null.
void svl_destroy_song_list(SVL_SONG_LIST *list);

// --- Identifiers ---

// Fills `code` (7 bytes) with three characters of the artist and three of the title,
// lower-cased, with "_" for anything not a-z or 0-9 and for missing characters.
void svl_song_list_encode_artist_title(const char *artist, const char *title, char *code);

// Writes the song identifier (code followed by the checksum in decimal) into `id`, cut
// to `size` bytes; returns `id`.
char *svl_song_list_make_id(const char *artist, const char *title, uint32_t checksum,
                            char *id, size_t size);

// What the library gives a song it sees for the first time: the checksum of the chart
// beside the "song.ini" at `ini_path` ("notes.mid", or else "notes.chart"), and the
// identifier built from the artist and title of that "song.ini". `ini` is that file
// when the caller has it loaded already (a chart's), or null to load it here. Returns
// false when it cannot be read.
bool svl_song_list_identify_song(const ALLEGRO_PATH *ini_path, const ALLEGRO_CONFIG *ini,
                                 uint32_t *checksum, char *id, size_t size);

// --- Text comparison used by the sorts (exposed for the selection screens) ---

// True when `filter` is a prefix of `text`, ignoring the case of ASCII letters.
bool svl_song_list_strmatch(const char *filter, const char *text);

// Compares like strcmp with ASCII letters lowered and bytes taken as signed values.
int svl_song_list_stricmp(const char *a, const char *b);
