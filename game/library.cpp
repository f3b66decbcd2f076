// The game's song library: the fixed folders and the player's, and the cache's place.
#include "game/library.h"

#include <initializer_list>

#include <allegro5/allegro.h>

#include "game/song_list.h"
#include "kwf/kwf.h"

namespace {

constexpr const char *GAME_SECTION = "Strumvale";
constexpr const char *LIBRARY_PATH_KEY = "Library Path";
constexpr const char *SONGS_FOLDER = "data/songs";
constexpr const char *COPYRIGHT_SONGS_FOLDER = "data/songs_copyright";
constexpr const char *SONG_LIST_CACHE = "song_list.cache";

void add_library_folder(SVL_SONG_LIST *list, const char *folder) {
  ALLEGRO_PATH *path = al_create_path_for_directory(folder);
  if (!path) return;
  svl_song_list_add_files(list, path, 0);
  al_destroy_path(path);
}

}  // namespace

SVL_LIBRARY_COUNT svl_count_library(const char *user_folder) {
  SVL_LIBRARY_COUNT count{0, 0};
  for (const char *folder : {SONGS_FOLDER, COPYRIGHT_SONGS_FOLDER, user_folder}) {
    if (!folder) continue;
    count.songs += svl_song_list_count_files(folder, 0);
    count.collections += svl_song_list_count_collections(folder, 0);
  }
  return count;
}

SVL_SONG_LIST *svl_load_library(const char *user_folder, SVL_LIBRARY_COUNT count) {
  char cache_filename[SVL_SONG_LIST_CACHE_FILENAME_SIZE] = "";
  kwf_get_filename(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP), SONG_LIST_CACHE, cache_filename,
                   sizeof cache_filename);
  SVL_SONG_LIST *list = svl_create_song_list(cache_filename, count.songs, count.collections);
  if (!list) return nullptr;
  for (const char *folder : {SONGS_FOLDER, COPYRIGHT_SONGS_FOLDER, user_folder})
    if (folder) add_library_folder(list, folder);
  svl_song_list_collect_files(list);
  svl_song_list_sort(list, 0, nullptr);
  return list;
}

const char *svl_choose_library_folder(const char *argument) {
  if (argument) {
    al_set_config_value(kwf_config, GAME_SECTION, LIBRARY_PATH_KEY, argument);
    return argument;
  }
  return al_get_config_value(kwf_config, GAME_SECTION, LIBRARY_PATH_KEY);
}
