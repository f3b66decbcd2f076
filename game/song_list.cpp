// Song library: walks the library folders for "song.ini" and "collection.ini", builds
// song identifiers (remembered in "song_list.cache" so a chart is read only once),
// assigns collections, and sorts and filters the entries for the selection screens.
// The cache and every "song.ini" are read as configuration tables (one read, hash
// lookups), so a scan costs the same per song at any library size.
// Depends on Allegro (file-system entries, paths, configuration files), the framework's
// configuration tables and byte checksum.
#include "game/song_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/song.h"           // svl_load_song_ini, the chart file, SVL_SONG_INI_MAX_BYTES
#include "kwf/config_table.h"   // the cache and the "song.ini" files of a scan
#include "kwf/file_utils.h"     // kwf_checksum_file
#include "kwf/handle.h"         // owning handles of paths, configurations, entries
#include "kwf/kwf.h"            // kwf_is_storable_text
#include "kwf/utf8.h"           // whole-character cuts of the entries' texts
#include "kwf/windows.h"         // folder listings and identities

static const char SONG_FILE_NAME[] = "song.ini";
static const char COLLECTION_FILE_NAME[] = "collection.ini";

// Running total of the two counting operations.
static int svl_song_list_file_count = 0;
// Folders opened by the last walk (counting or adding).
static int svl_song_list_folders_walked = 0;
// Told after every folder a walk finishes; may stop the walk.
static SVL_SONG_LIST_PROGRESS_PROC svl_song_list_progress_proc = nullptr;
static void *svl_song_list_progress_data = nullptr;
// Settings of the current sort, read by the comparison functions.
static const char *svl_song_list_filter = nullptr;
static int svl_song_list_filter_field = 0;
static int svl_song_list_collection_sort_collection = -1;

// What a list keeps beside its plain fields: the path texts of the folders and song files
// its walks found but could not read. Their songs are still there, so their cache
// sections are kept.
struct SVL_SONG_LIST_UNREADABLE {
  std::unordered_set<std::string> paths;  // song files, and folders with a final "/"
};

// --- Walking the folder tree ---

enum class FOUND { SONG, COLLECTION };

// A folder's identity in a hash set: the inode mixed with the device.
struct IDENTITY_HASH {
  size_t operator()(const std::pair<uint64_t, uint64_t> &identity) const {
    return std::hash<uint64_t>{}(identity.second ^ (identity.first * 0x9E3779B97F4A7C15ull));
  }
};

using FileVisitor = void (*)(FOUND kind, const char *file_path, void *data);

struct WALK {
  FileVisitor visit;
  void *data;
  SVL_SONG_LIST_UNREADABLE *unreadable;  // where folders that cannot be opened go, or null
  std::unordered_set<std::pair<uint64_t, uint64_t>, IDENTITY_HASH> walked;  // device and inode of each folder
  int songs_seen;
  bool stopped;  // the progress procedure asked to stop
};

// Notes a path that was listed but could not be opened, with the errno of the failure.
// Only a path that is gone has no song left; anything else (no permission, a folder that
// may be listed but not entered) still holds its songs.
static void note_unreadable(SVL_SONG_LIST_UNREADABLE *unreadable, std::string path, int error) {
  if (unreadable && error != ENOENT && error != ENOTDIR) unreadable->paths.insert(std::move(path));
}

// Reports every song and collection file of the open folder `listing` (path text
// `folder`, at `depth` below the root) to `visit`, walking its sub-folders as the file
// system lists them, and closes it. The listing says which entries are folders and what
// they are, so a file costs no look of its own and a folder only its opening. A folder
// that cannot be opened (or vanished meanwhile) is skipped.
static void walk_listing(WALK &walk, KWF_FOLDER *listing, std::string &folder, int depth) {
  svl_song_list_folders_walked++;
  size_t length = folder.size();
  bool is_folder = false;
  KWF_FILE_IDENTITY identity;
  while (!walk.stopped) {
    const char *name = kwf_read_folder(listing, &is_folder, &identity);
    if (!name) break;
    if (folder.back() != '/') folder += '/';
    folder += name;
    if (is_folder) {
      // Links may lead back into the tree (to the folder itself, a parent, a sibling):
      // each real folder is walked once, so two links to "." cost two entries, not
      // 2^depth folders.
      if (depth < SVL_SONG_LIST_MAX_FOLDER_DEPTH && walk.walked.insert({identity.device, identity.inode}).second) {
        if (KWF_FOLDER *sub = kwf_open_subfolder(listing, name, &identity))
          walk_listing(walk, sub, folder, depth + 1);
        else
          note_unreadable(walk.unreadable, folder + "/", errno);
      }
    } else if (std::strcmp(name, SONG_FILE_NAME) == 0) {
      walk.songs_seen++;
      walk.visit(FOUND::SONG, folder.c_str(), walk.data);
    } else if (std::strcmp(name, COLLECTION_FILE_NAME) == 0) {
      walk.visit(FOUND::COLLECTION, folder.c_str(), walk.data);
    }
    folder.resize(length);
  }
  kwf_close_folder(listing);
  if (!walk.stopped && svl_song_list_progress_proc &&
      !svl_song_list_progress_proc(walk.songs_seen, svl_song_list_progress_data))
    walk.stopped = true;
}

// Walks the tree below `folder`; false when the progress procedure stopped it. Paths are
// made absolute the way Allegro's file-system entries make them, since they name the
// songs' cache sections.
static bool walk_tree(const char *folder, FileVisitor visit, void *data,
                      SVL_SONG_LIST_UNREADABLE *unreadable) {
  WALK walk{visit, data, unreadable, {}, 0, false};
  svl_song_list_folders_walked = 0;
  std::string text = folder;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  KWF_FS_ENTRY_HANDLE root(al_create_fs_entry(text.c_str()));
  if (!root) return true;
  text = al_get_fs_entry_name(root.get());
  KWF_FILE_IDENTITY identity;
  KWF_FOLDER *listing = kwf_open_folder(text.c_str(), &identity);
  if (!listing) {
    note_unreadable(walk.unreadable, text + "/", errno);
    return true;
  }
  walk.walked.insert({identity.device, identity.inode});
  walk_listing(walk, listing, text, 0);
  return !walk.stopped;
}

struct COUNT {
  int songs;
  int collections;
};

static void count_file(FOUND kind, const char *, void *data) {
  auto *count = static_cast<COUNT *>(data);
  (kind == FOUND::SONG ? count->songs : count->collections)++;
}

// Counts both kinds in one walk; the running count follows the songs, or the collections
// when `collections_only`.
static COUNT count_tree(const char *folder, bool collections_only) {
  COUNT count{0, 0};
  svl_song_list_file_count = 0;
  if (folder) walk_tree(folder, count_file, &count, nullptr);
  svl_song_list_file_count = collections_only ? count.collections : count.songs;
  return count;
}

// --- Text helpers ---

static int number_value(const char *value) {
  if (!value) return 0;
  long number = std::strtol(value, nullptr, 10);
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

// A cached checksum counts only when it is a plain unsigned 32-bit decimal number.
static bool parse_checksum(const char *text, uint32_t *checksum) {
  if (!text || *text < '0' || *text > '9') return false;
  char *end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno || *end != '\0' || value > UINT32_MAX) return false;
  *checksum = static_cast<uint32_t>(value);
  return true;
}

// The byte sum of the chart beside the "song.ini" at `ini_path` ("notes.mid", or else
// "notes.chart"); 0 when it cannot be read.
static uint32_t chart_checksum(const ALLEGRO_PATH *ini_path) {
  KWF_PATH_HANDLE file(al_clone_path(ini_path));
  if (!file) return 0;
  svl_song_set_chart_filename(file.get(), al_filename_exists);
  return static_cast<uint32_t>(kwf_checksum_file(al_path_cstr(file.get(), ALLEGRO_NATIVE_PATH_SEP)));
}

// The [song] values of a "song.ini", through `value_of(key)` (null when absent).
template <typename ValueOf>
static void read_song_values(ValueOf value_of, SVL_SONG_LIST_ENTRY *entry) {
  // Long values are cut at a whole character, so no half UTF-8 sequence is left at the end.
  kwf_utf8_copy(entry->artist, sizeof entry->artist, value_of("artist"));
  kwf_utf8_copy(entry->title, sizeof entry->title, value_of("name"));
  kwf_utf8_copy(entry->frets, sizeof entry->frets, value_of("frets"));
  entry->tier = number_value(value_of("tier"));
  entry->sort = number_value(value_of("sort"));
}

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// --- Identifiers ---

static char code_character(char c) {
  c = lower_ascii(c);
  return ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? c : '_';
}

void svl_song_list_encode_artist_title(const char *artist, const char *title, char *code) {
  const char *parts[2] = {artist ? artist : "", title ? title : ""};
  for (int part = 0; part < 2; part++) {
    const char *text = parts[part];
    bool ended = false;
    for (int i = 0; i < 3; i++) {
      if (!ended && text[i] == '\0') ended = true;
      code[part * 3 + i] = ended ? '_' : code_character(text[i]);
    }
  }
  code[SVL_SONG_LIST_CODE_SIZE - 1] = '\0';
}

char *svl_song_list_make_id(const char *artist, const char *title, uint32_t checksum, char *id,
                            size_t size) {
  char code[SVL_SONG_LIST_CODE_SIZE];
  svl_song_list_encode_artist_title(artist, title, code);
  if (size > 0) std::snprintf(id, size, "%s%lu", code, static_cast<unsigned long>(checksum));
  return id;
}

bool svl_song_list_identify_song(const ALLEGRO_PATH *ini_path, const ALLEGRO_CONFIG *ini,
                                 uint32_t *checksum, char *id, size_t size) {
  KWF_CONFIG_HANDLE loaded;
  if (!ini) {
    loaded.reset(svl_load_song_ini(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP), nullptr));
    ini = loaded.get();
  }
  if (!ini) return false;
  SVL_SONG_LIST_ENTRY values{};
  read_song_values([ini](const char *key) { return al_get_config_value(ini, "song", key); }, &values);
  *checksum = chart_checksum(ini_path);
  svl_song_list_make_id(values.artist, values.title, *checksum, id, size);
  return true;
}

// --- Building ---

int svl_song_list_count_files(const char *folder, int) { return count_tree(folder, false).songs; }

int svl_song_list_count_collections(const char *folder, int) {
  return count_tree(folder, true).collections;
}

void svl_song_list_count_songs_and_collections(const char *folder, int *songs, int *collections) {
  COUNT count = count_tree(folder, false);
  *songs = count.songs;
  *collections = count.collections;
}

int svl_song_list_get_folders_walked(void) { return svl_song_list_folders_walked; }

void svl_song_list_set_progress_proc(SVL_SONG_LIST_PROGRESS_PROC proc, void *data) {
  svl_song_list_progress_proc = proc;
  svl_song_list_progress_data = data;
}

// Loads the cache file, or makes an empty cache. A file that is there but cannot be read
// is never replaced: the list then forgets the file's name, and one line says so.
static bool load_cache(SVL_SONG_LIST *list, const char *cache_filename) {
  kwf_utf8_copy(list->cache_filename, sizeof list->cache_filename, cache_filename);
  list->cache = kwf_load_config_table(cache_filename, -1, nullptr);
  if (list->cache) return true;
  if (al_filename_exists(cache_filename)) {
    std::printf("\"%s\" cannot be read; it is kept as it is and no song cache is saved this run.\n",
                cache_filename);
    list->cache_filename[0] = '\0';
  }
  list->cache = kwf_create_config_table();
  return list->cache != nullptr;
}

SVL_SONG_LIST *svl_create_song_list(const char *cache_filename, int entry_capacity,
                                    int collection_capacity) {
  auto *list = static_cast<SVL_SONG_LIST *>(al_calloc(1, sizeof(SVL_SONG_LIST)));
  if (!list) return nullptr;
  list->entry_capacity = std::max(entry_capacity, 0);
  list->collection_capacity = std::max(collection_capacity, 0);
  // One spare slot each so an empty library still gets real arrays.
  list->entry = static_cast<SVL_SONG_LIST_ENTRY **>(
      al_calloc(list->entry_capacity + 1, sizeof(SVL_SONG_LIST_ENTRY *)));
  list->collection = static_cast<SVL_SONG_LIST_COLLECTION **>(
      al_calloc(list->collection_capacity + 1, sizeof(SVL_SONG_LIST_COLLECTION *)));
  list->unreadable = new (std::nothrow) SVL_SONG_LIST_UNREADABLE();
  if (!list->entry || !list->collection || !list->unreadable ||
      (cache_filename && !load_cache(list, cache_filename))) {
    svl_destroy_song_list(list);
    return nullptr;
  }
  return list;
}

// Fills the identifier and checksum from the cache section named `section` (the song's
// path with "/" separators), reading the chart only for a song the cache has not seen,
// and records the song's current values in the cache.
static void identify_with_cache(SVL_SONG_LIST *list, SVL_SONG_LIST_ENTRY *entry, const char *section) {
  // A path with a line break cannot name a section: written, it would split into junk
  // that comes back at every start. Such a song is identified afresh every time.
  if (!kwf_is_storable_text(section)) {
    entry->checksum = chart_checksum(entry->path);
    svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                          sizeof entry->id);
    return;
  }
  uint32_t cached = 0;
  if (parse_checksum(kwf_get_config_table_value(list->cache, section, "checksum"), &cached)) {
    entry->checksum = cached;
    const char *id = kwf_get_config_table_value(list->cache, section, "id");
    if (id && *id)
      kwf_utf8_copy(entry->id, sizeof entry->id, id);
    else
      svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                            sizeof entry->id);
  } else {
    entry->checksum = chart_checksum(entry->path);
    svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                          sizeof entry->id);
    kwf_set_config_table_value(list->cache, entry->id, "Path", section);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(entry->checksum));
  kwf_set_config_table_value(list->cache, section, "Artist", entry->artist);
  kwf_set_config_table_value(list->cache, section, "Title", entry->title);
  kwf_set_config_table_value(list->cache, section, "Frets", entry->frets);
  kwf_set_config_table_value(list->cache, section, "checksum", number);
  kwf_set_config_table_value(list->cache, section, "id", entry->id);
}

static void destroy_entry(SVL_SONG_LIST_ENTRY *entry) {
  if (!entry) return;
  al_destroy_path(entry->path);
  al_free(entry);
}

// svl_song_list_add_file on a path the list takes over (a walk makes one per song, so the
// entry keeps it rather than a copy).
static bool add_song(SVL_SONG_LIST *list, KWF_PATH_HANDLE ini_path, int flags) {
  const char *ini_name = al_path_cstr(ini_path.get(), ALLEGRO_NATIVE_PATH_SEP);
  bool too_large = false;
  KWF_HANDLE<KWF_CONFIG_TABLE, kwf_destroy_config_table> ini(
      kwf_load_config_table(ini_name, SVL_SONG_INI_MAX_BYTES, &too_large));
  int error = errno;
  if (too_large)
    std::printf("Skipping \"%s\": larger than %d bytes, it is not a song file.\n", ini_name,
                SVL_SONG_INI_MAX_BYTES);
  else if (!ini && error == EILSEQ)
    std::printf("Skipping \"%s\": it holds bytes that are not text.\n", ini_name);
  else if (!ini)
    note_unreadable(list->unreadable, al_path_cstr(ini_path.get(), '/'), error);
  if (!ini) return false;
  auto *entry = static_cast<SVL_SONG_LIST_ENTRY *>(al_calloc(1, sizeof(SVL_SONG_LIST_ENTRY)));
  if (!entry) return false;
  entry->path = ini_path.release();
  entry->collection = -1;
  if (!(flags & SVL_SONG_LIST_PATH_ONLY)) {
    if (!list->cache) {
      entry->checksum = static_cast<uint32_t>(
          kwf_checksum_file(al_path_cstr(entry->path, ALLEGRO_NATIVE_PATH_SEP)));
    } else {
      const KWF_CONFIG_TABLE *values = ini.get();
      read_song_values(
          [values](const char *key) { return kwf_get_config_table_value(values, "song", key); },
          entry);
      // The cache names a song by its path with "/" separators: where that is the
      // system's own separator, the name the file was opened by.
      identify_with_cache(list, entry,
                          ALLEGRO_NATIVE_PATH_SEP == '/' ? ini_name : al_path_cstr(entry->path, '/'));
    }
  }
  list->entry[list->entries++] = entry;
  return true;
}

bool svl_song_list_add_file(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path, int flags) {
  if (list->entries >= list->entry_capacity) return false;
  KWF_PATH_HANDLE copy(al_clone_path(ini_path));
  return copy && add_song(list, std::move(copy), flags);
}

static void destroy_collection(SVL_SONG_LIST_COLLECTION *collection) {
  if (!collection) return;
  al_destroy_path(collection->path);
  al_free(collection);
}

bool svl_song_list_add_collection(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path) {
  if (list->collections >= list->collection_capacity) return false;
  KWF_CONFIG_HANDLE ini(kwf_load_config_file(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP), -1, nullptr));
  if (!ini) return false;
  auto *collection =
      static_cast<SVL_SONG_LIST_COLLECTION *>(al_calloc(1, sizeof(SVL_SONG_LIST_COLLECTION)));
  if (!collection) return false;
  collection->path = al_clone_path(ini_path);
  if (!collection->path) {
    destroy_collection(collection);
    return false;
  }
  al_set_path_filename(collection->path, nullptr);
  kwf_utf8_copy(collection->name, sizeof collection->name,
                al_get_config_value(ini.get(), "collection", "name"));
  list->collection[list->collections++] = collection;
  return true;
}

struct ADD_REQUEST {
  SVL_SONG_LIST *list;
  int flags;
};

static void add_found_file(FOUND kind, const char *file_path, void *data) {
  auto *request = static_cast<ADD_REQUEST *>(data);
  SVL_SONG_LIST *list = request->list;
  if (kind == FOUND::SONG && list->entries >= list->entry_capacity) return;
  KWF_PATH_HANDLE path(al_create_path(file_path));
  if (!path) return;
  if (kind == FOUND::SONG)
    add_song(list, std::move(path), request->flags);
  else
    svl_song_list_add_collection(list, path.get());
}

void svl_song_list_add_files(SVL_SONG_LIST *list, const ALLEGRO_PATH *folder, int flags) {
  ADD_REQUEST request{list, flags};
  if (!walk_tree(al_path_cstr(folder, ALLEGRO_NATIVE_PATH_SEP), add_found_file, &request,
                 list->unreadable))
    list->stopped = true;
}

void svl_song_list_collect_files(SVL_SONG_LIST *list) {
  // Each collection's folder text (it ends in "/", or is empty) and the last collection
  // with it; a song then looks up only the folders on its own path, so "rock/" never
  // claims the songs of "rockabilly/" and the cost stays one look-up per folder level.
  std::vector<std::string> folders;
  folders.reserve(list->collections);
  std::unordered_map<std::string_view, int> by_folder;
  for (int c = 0; c < list->collections; c++) {
    folders.emplace_back(al_path_cstr(list->collection[c]->path, '/'));
    by_folder[folders.back()] = c;
  }
  for (int i = 0; i < list->entries; i++) {
    SVL_SONG_LIST_ENTRY *entry = list->entry[i];
    std::string_view text = al_path_cstr(entry->path, '/');
    entry->collection = -1;
    auto claim = [&](size_t length) {
      auto found = by_folder.find(text.substr(0, length));
      if (found != by_folder.end()) entry->collection = std::max(entry->collection, found->second);
    };
    claim(0);
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '/') claim(i + 1);
  }
}

// True when the cache section is of a song below a folder (or in a song file) that the
// walks found but could not read: that song is still there.
static bool is_unreadable_song(const SVL_SONG_LIST *list, std::string_view path) {
  const auto &paths = list->unreadable->paths;
  if (paths.empty()) return false;
  if (paths.count(std::string(path))) return true;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (paths.count(std::string(path.substr(0, slash + 1)))) return true;
  return false;
}

// Removes the cache sections of songs this list did not find (vanished, or beyond a
// library folder no longer used), so the file holds only what the next scan can use:
// each found song's section by path and the section named by its identifier. Songs the
// walks could not read keep theirs.
static void forget_unfound_songs(SVL_SONG_LIST *list) {
  std::unordered_set<std::string> found;
  for (int i = 0; i < list->entries; i++) {
    found.insert(al_path_cstr(list->entry[i]->path, '/'));
    found.insert(list->entry[i]->id);
  }
  for (int i = 0; i < kwf_get_config_table_section_count(list->cache); i++) {
    const char *section = kwf_get_config_table_section_name(list->cache, i);
    if (!section || found.count(section) || is_unreadable_song(list, section)) continue;
    const char *path = kwf_get_config_table_value(list->cache, section, "Path");
    if (path && is_unreadable_song(list, path)) continue;
    kwf_remove_config_table_section(list->cache, section);
  }
}

void svl_destroy_song_list(SVL_SONG_LIST *list) {
  if (!list) return;
  if (list->cache) {
    // A stopped scan holds only part of the library: its cache would lose the rest.
    if (list->cache_filename[0] && !list->stopped) {
      forget_unfound_songs(list);
      kwf_save_config_table(list->cache_filename, list->cache);
    }
    kwf_destroy_config_table(list->cache);
  }
  if (list->entry) {
    for (int i = 0; i < list->entries; i++) destroy_entry(list->entry[i]);
    al_free(list->entry);
  }
  if (list->collection) {
    for (int i = 0; i < list->collections; i++) destroy_collection(list->collection[i]);
    al_free(list->collection);
  }
  delete list->unreadable;
  al_free(list);
}

// --- Sorting and filtering ---

bool svl_song_list_strmatch(const char *filter, const char *text) {
  for (; *filter; filter++, text++)
    if (lower_ascii(*filter) != lower_ascii(*text)) return false;
  return true;
}

int svl_song_list_stricmp(const char *a, const char *b) {
  for (;; a++, b++) {
    auto ca = static_cast<signed char>(lower_ascii(*a));
    auto cb = static_cast<signed char>(lower_ascii(*b));
    if (ca != cb) {
      // The shorter text first, even against bytes 128 to 255 (negative as signed).
      if (*a == '\0') return -1;
      if (*b == '\0') return 1;
      return ca < cb ? -1 : 1;
    }
    if (ca == 0) return 0;
  }
}

static const char *sort_field(const SVL_SONG_LIST_ENTRY *entry, int field) {
  return field == 1 ? entry->title : entry->artist;
}

static bool passes_filter(const SVL_SONG_LIST_ENTRY *entry) {
  return !svl_song_list_filter ||
         svl_song_list_strmatch(svl_song_list_filter,
                                sort_field(entry, svl_song_list_filter_field));
}

static int svl_song_list_sorter(const SVL_SONG_LIST_ENTRY *a, const SVL_SONG_LIST_ENTRY *b) {
  bool a_passes = passes_filter(a);
  if (a_passes != passes_filter(b)) return a_passes ? -1 : 1;
  int field = svl_song_list_filter_field;
  int order = svl_song_list_stricmp(sort_field(a, field), sort_field(b, field));
  if (order) return order;
  return svl_song_list_stricmp(sort_field(a, 1 - field), sort_field(b, 1 - field));
}

void svl_song_list_sort(SVL_SONG_LIST *list, int field, const char *filter) {
  svl_song_list_filter = filter;
  svl_song_list_filter_field = field == 1 ? 1 : 0;
  std::sort(list->entry, list->entry + list->entries,
            [](const SVL_SONG_LIST_ENTRY *a, const SVL_SONG_LIST_ENTRY *b) {
              return svl_song_list_sorter(a, b) < 0;
            });
  list->visible_entries = static_cast<int>(
      std::count_if(list->entry, list->entry + list->entries, passes_filter));
  svl_song_list_filter = nullptr;
}

static long long collection_order(const SVL_SONG_LIST_ENTRY *entry) {
  return static_cast<long long>(entry->tier) * 100 + entry->sort;
}

static int svl_song_list_collection_sorter(const SVL_SONG_LIST_ENTRY *a,
                                           const SVL_SONG_LIST_ENTRY *b) {
  int c = svl_song_list_collection_sort_collection;
  bool a_in = a->collection == c;
  if (a_in != (b->collection == c)) return a_in ? -1 : 1;
  if (!a_in) return 0;
  long long order_a = collection_order(a);
  long long order_b = collection_order(b);
  return order_a < order_b ? -1 : order_a > order_b ? 1 : 0;
}

void svl_song_list_sort_collection(SVL_SONG_LIST *list, int collection) {
  svl_song_list_collection_sort_collection = collection;
  std::sort(list->entry, list->entry + list->entries,
            [](const SVL_SONG_LIST_ENTRY *a, const SVL_SONG_LIST_ENTRY *b) {
              return svl_song_list_collection_sorter(a, b) < 0;
            });
  list->visible_entries = static_cast<int>(
      std::count_if(list->entry, list->entry + list->entries,
                    [collection](const SVL_SONG_LIST_ENTRY *e) { return e->collection == collection; }));
}
