// The game's song library: the fixed folders and the player's, the cache's place, and the
// scan screen's progress.
#include "game/library.h"

#include <initializer_list>

#include <allegro5/allegro.h>

#include "game/scan_screen.h"
#include "game/settings.h"
#include "game/song_list.h"
#include "kwf/kwf.h"

namespace {

constexpr const char *LIBRARY_PATH_KEY = "Library Path";
constexpr const char *SONGS_FOLDER = "data/songs";
constexpr const char *COPYRIGHT_SONGS_FOLDER = "data/songs_copyright";
constexpr const char *SONG_LIST_CACHE = "song_list.cache";

// What the walks tell the scan screen: while counting, the songs counted so far; while
// adding, those scanned so far (loaded or not) out of the count.
struct PROGRESS {
  SVL_SCAN_SCREEN *screen;
  bool counting;
  int songs_before;  // songs met in the library folders already walked
  int songs_seen;    // songs met so far in the folder being walked
  int songs_total;
};

bool show_progress(int songs_seen, void *data) {
  auto *progress = static_cast<PROGRESS *>(data);
  progress->songs_seen = songs_seen;
  int songs = progress->songs_before + songs_seen;
  return progress->counting ? svl_update_scan_screen(progress->screen, 0, songs)
                            : svl_update_scan_screen(progress->screen, songs, progress->songs_total);
}

void next_folder(PROGRESS *progress) {
  progress->songs_before += progress->songs_seen;
  progress->songs_seen = 0;
}

SVL_LIBRARY_COUNT count_library(const char *user_folder, PROGRESS *progress) {
  SVL_LIBRARY_COUNT count{0, 0};
  for (const char *folder : {SONGS_FOLDER, COPYRIGHT_SONGS_FOLDER, user_folder}) {
    if (!folder || (progress->screen && progress->screen->closed)) continue;
    int songs = 0, collections = 0;
    svl_song_list_count_songs_and_collections(folder, &songs, &collections);
    count.songs += songs;
    count.collections += collections;
    next_folder(progress);
  }
  return count;
}

SVL_SONG_LIST *load_library(const char *user_folder, SVL_LIBRARY_COUNT count, PROGRESS *progress) {
  // Without room for the user files' names the list is made without a cache.
  char cache_filename[SVL_SONG_LIST_CACHE_FILENAME_SIZE] = "";
  if (kwf_can_keep_user_files())
    kwf_get_filename(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP), SONG_LIST_CACHE, cache_filename,
                     sizeof cache_filename);
  SVL_SONG_LIST *list = svl_create_song_list(cache_filename, count.songs, count.collections);
  if (!list) return nullptr;
  *progress = {progress->screen, false, 0, 0, count.songs};
  for (const char *folder : {SONGS_FOLDER, COPYRIGHT_SONGS_FOLDER, user_folder}) {
    if (!folder || list->stopped) continue;
    ALLEGRO_PATH *path = al_create_path_for_directory(folder);
    if (!path) continue;
    svl_song_list_add_files(list, path, 0);
    al_destroy_path(path);
    next_folder(progress);
  }
  svl_song_list_collect_files(list);
  svl_song_list_sort(list, 0, nullptr);
  return list;
}

}  // namespace

SVL_SONG_LIST *svl_scan_library(const char *user_folder, ALLEGRO_FONT **font, SVL_LIBRARY_COUNT *count) {
  SVL_SCAN_SCREEN *screen = svl_create_scan_screen(font);
  PROGRESS progress{screen, true, 0, 0, 0};
  svl_song_list_set_progress_proc(show_progress, &progress);
  svl_update_scan_screen(screen, 0, 0);
  SVL_LIBRARY_COUNT counted = count_library(user_folder, &progress);
  if (count) *count = counted;
  SVL_SONG_LIST *list = nullptr;
  if (!(screen && screen->closed)) list = load_library(user_folder, counted, &progress);
  svl_song_list_set_progress_proc(nullptr, nullptr);
  if (screen && screen->closed) {
    svl_destroy_song_list(list);  // stopped half way: it saves nothing
    list = nullptr;
  }
  svl_destroy_scan_screen(screen);
  return list;
}

const char *svl_choose_library_folder(const char *argument) {
  if (argument) {
    // A name the settings file cannot keep is still played this run.
    kwf_set_config_text(SVL_SETTINGS_SECTION, LIBRARY_PATH_KEY, argument);
    return argument;
  }
  return al_get_config_value(kwf_config, SVL_SETTINGS_SECTION, LIBRARY_PATH_KEY);
}
