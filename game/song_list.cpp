// Song library: walks the library folders for "song.ini" and "collection.ini", builds
// song identifiers (remembered in "song_list.cache" so "notes.mid" is read only once),
// assigns collections, and sorts and filters the entries for the selection screens.
// Depends on Allegro (file-system entries, paths, configuration files) and the
// framework's byte checksum.
#include "game/song_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/song.h"        // svl_load_song_ini
#include "kwf/file_utils.h"   // kwf_checksum_file
#include "kwf/kwf.h"          // kwf_is_storable_text
#include "kwf/safe_save.h"    // kwf_save_config_file
#include "kwf/windows.h"      // kwf_get_file_identity

// Folder levels walked at most; deeper folders are skipped.
constexpr int MAX_FOLDER_DEPTH = 64;

static const char SONG_FILE_NAME[] = "song.ini";
static const char COLLECTION_FILE_NAME[] = "collection.ini";
static const char NOTES_FILE_NAME[] = "notes.mid";

// Running total of the two counting operations.
static int svl_song_list_file_count = 0;
// Folders opened by the last walk (counting or adding).
static int svl_song_list_folders_walked = 0;
// Settings of the current sort, read by the comparison functions.
static const char *svl_song_list_filter = nullptr;
static int svl_song_list_filter_field = 0;
static int svl_song_list_collection_sort_collection = -1;

using ConfigPtr = std::unique_ptr<ALLEGRO_CONFIG, decltype(&al_destroy_config)>;
using PathPtr = std::unique_ptr<ALLEGRO_PATH, decltype(&al_destroy_path)>;

// --- Walking the folder tree ---

using FileVisitor = void (*)(const char *file_path, void *data);

static bool is_dot_entry(const char *name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

static const char *file_name_part(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

struct WALK {
  FileVisitor visit;
  void *data;
  std::set<std::pair<uint64_t, uint64_t>> walked;  // device and inode of every folder walked
};

// Reports every file below `folder` to `visit`, sub-folders first as the file system
// lists them. A folder that cannot be opened (or vanished meanwhile) is skipped.
static void walk_folder(WALK &walk, const char *folder, int depth) {
  if (depth > MAX_FOLDER_DEPTH) return;
  std::string text = folder;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (depth > 0 && is_dot_entry(file_name_part(text.c_str()))) return;
  // Links may lead back into the tree (to the folder itself, a parent, a sibling): each
  // real folder is walked once, so two links to "." cost two entries, not 2^depth folders.
  KWF_FILE_IDENTITY identity;
  if (kwf_get_file_identity(text.c_str(), &identity) &&
      !walk.walked.insert({identity.device, identity.inode}).second)
    return;

  ALLEGRO_FS_ENTRY *dir = al_create_fs_entry(text.c_str());
  if (!dir) return;
  if (!al_open_directory(dir)) {
    al_destroy_fs_entry(dir);
    return;
  }
  svl_song_list_folders_walked++;
  while (ALLEGRO_FS_ENTRY *item = al_read_directory(dir)) {
    const char *name = al_get_fs_entry_name(item);
    if (al_get_fs_entry_mode(item) & ALLEGRO_FILEMODE_ISDIR)
      walk_folder(walk, name, depth + 1);
    else
      walk.visit(name, walk.data);
    al_destroy_fs_entry(item);
  }
  al_close_directory(dir);
  al_destroy_fs_entry(dir);
}

static void walk_tree(const char *folder, FileVisitor visit, void *data) {
  WALK walk{visit, data, {}};
  svl_song_list_folders_walked = 0;
  walk_folder(walk, folder, 0);
}

struct COUNT_REQUEST {
  const char *file_name;
};

static void count_file(const char *file_path, void *data) {
  auto *request = static_cast<COUNT_REQUEST *>(data);
  if (std::strcmp(file_name_part(file_path), request->file_name) == 0)
    svl_song_list_file_count++;
}

static int count_named_files(const char *folder, const char *file_name) {
  svl_song_list_file_count = 0;
  COUNT_REQUEST request{file_name};
  if (folder) walk_tree(folder, count_file, &request);
  return svl_song_list_file_count;
}

// --- Text helpers ---

// Copies `value` (null: empty) into a field of `size` bytes, cutting long values at a
// character boundary so no half UTF-8 sequence is left at the end.
static void copy_field(char *field, size_t size, const char *value) {
  if (!value) value = "";
  size_t length = std::strlen(value);
  if (length >= size) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) length--;
  }
  std::memcpy(field, value, length);
  field[length] = '\0';
}

static int config_int(const ALLEGRO_CONFIG *config, const char *section, const char *key) {
  const char *value = al_get_config_value(config, section, key);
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

static uint32_t file_checksum(const ALLEGRO_PATH *folder_path, const char *file_name) {
  PathPtr file(al_clone_path(folder_path), al_destroy_path);
  if (!file) return 0;
  al_set_path_filename(file.get(), file_name);
  return static_cast<uint32_t>(kwf_checksum_file(al_path_cstr(file.get(), ALLEGRO_NATIVE_PATH_SEP)));
}

static void read_song_values(const ALLEGRO_CONFIG *ini, SVL_SONG_LIST_ENTRY *entry) {
  copy_field(entry->artist, sizeof entry->artist, al_get_config_value(ini, "song", "artist"));
  copy_field(entry->title, sizeof entry->title, al_get_config_value(ini, "song", "name"));
  copy_field(entry->frets, sizeof entry->frets, al_get_config_value(ini, "song", "frets"));
  entry->tier = config_int(ini, "song", "tier");
  entry->sort = config_int(ini, "song", "sort");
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
  ConfigPtr loaded(nullptr, al_destroy_config);
  if (!ini) {
    loaded.reset(svl_load_song_ini(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP), nullptr));
    ini = loaded.get();
  }
  if (!ini) return false;
  SVL_SONG_LIST_ENTRY values{};
  read_song_values(ini, &values);
  *checksum = file_checksum(ini_path, NOTES_FILE_NAME);
  svl_song_list_make_id(values.artist, values.title, *checksum, id, size);
  return true;
}

// --- Building ---

int svl_song_list_count_files(const char *folder, int) {
  return count_named_files(folder, SONG_FILE_NAME);
}

int svl_song_list_count_collections(const char *folder, int) {
  return count_named_files(folder, COLLECTION_FILE_NAME);
}

int svl_song_list_get_folders_walked(void) { return svl_song_list_folders_walked; }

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
  if (!list->entry || !list->collection) {
    svl_destroy_song_list(list);
    return nullptr;
  }
  if (cache_filename) {
    copy_field(list->cache_filename, sizeof list->cache_filename, cache_filename);
    list->cache = al_load_config_file(cache_filename);
    if (!list->cache) list->cache = al_create_config();
    if (!list->cache) {
      svl_destroy_song_list(list);
      return nullptr;
    }
  }
  return list;
}

// Fills the identifier and checksum from the cache, reading "notes.mid" only for a song
// the cache has not seen, and records the song's current values in the cache.
static void identify_with_cache(SVL_SONG_LIST *list, SVL_SONG_LIST_ENTRY *entry) {
  const char *section = al_path_cstr(entry->path, '/');
  // A path with a line break cannot name a section: written, it would split into junk
  // that comes back at every start. Such a song is identified afresh every time.
  if (!kwf_is_storable_text(section)) {
    entry->checksum = file_checksum(entry->path, NOTES_FILE_NAME);
    svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                          sizeof entry->id);
    return;
  }
  uint32_t cached = 0;
  if (parse_checksum(al_get_config_value(list->cache, section, "checksum"), &cached)) {
    entry->checksum = cached;
    const char *id = al_get_config_value(list->cache, section, "id");
    if (id && *id)
      copy_field(entry->id, sizeof entry->id, id);
    else
      svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                            sizeof entry->id);
  } else {
    entry->checksum = file_checksum(entry->path, NOTES_FILE_NAME);
    svl_song_list_make_id(entry->artist, entry->title, entry->checksum, entry->id,
                          sizeof entry->id);
    al_set_config_value(list->cache, entry->id, "Path", section);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(entry->checksum));
  al_set_config_value(list->cache, section, "Artist", entry->artist);
  al_set_config_value(list->cache, section, "Title", entry->title);
  al_set_config_value(list->cache, section, "Frets", entry->frets);
  al_set_config_value(list->cache, section, "checksum", number);
  al_set_config_value(list->cache, section, "id", entry->id);
}

static void destroy_entry(SVL_SONG_LIST_ENTRY *entry) {
  if (!entry) return;
  al_destroy_path(entry->path);
  al_free(entry);
}

bool svl_song_list_add_file(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path, int flags) {
  if (list->entries >= list->entry_capacity) return false;
  const char *ini_name = al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP);
  bool too_large = false;
  ConfigPtr ini(svl_load_song_ini(ini_name, &too_large), al_destroy_config);
  if (too_large)
    std::printf("Skipping \"%s\": larger than %d bytes, it is not a song file.\n", ini_name,
                SVL_SONG_INI_MAX_BYTES);
  if (!ini) return false;
  auto *entry = static_cast<SVL_SONG_LIST_ENTRY *>(al_calloc(1, sizeof(SVL_SONG_LIST_ENTRY)));
  if (!entry) return false;
  entry->path = al_clone_path(ini_path);
  if (!entry->path) {
    destroy_entry(entry);
    return false;
  }
  entry->collection = -1;
  if (!(flags & SVL_SONG_LIST_PATH_ONLY)) {
    if (!list->cache) {
      entry->checksum = static_cast<uint32_t>(
          kwf_checksum_file(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP)));
    } else {
      read_song_values(ini.get(), entry);
      identify_with_cache(list, entry);
    }
  }
  list->entry[list->entries++] = entry;
  return true;
}

static void destroy_collection(SVL_SONG_LIST_COLLECTION *collection) {
  if (!collection) return;
  al_destroy_path(collection->path);
  al_free(collection);
}

bool svl_song_list_add_collection(SVL_SONG_LIST *list, const ALLEGRO_PATH *ini_path) {
  if (list->collections >= list->collection_capacity) return false;
  ConfigPtr ini(al_load_config_file(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP)),
                al_destroy_config);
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
  copy_field(collection->name, sizeof collection->name,
             al_get_config_value(ini.get(), "collection", "name"));
  list->collection[list->collections++] = collection;
  return true;
}

struct ADD_REQUEST {
  SVL_SONG_LIST *list;
  int flags;
};

static void add_found_file(const char *file_path, void *data) {
  auto *request = static_cast<ADD_REQUEST *>(data);
  const char *name = file_name_part(file_path);
  bool song = std::strcmp(name, SONG_FILE_NAME) == 0;
  if (!song && std::strcmp(name, COLLECTION_FILE_NAME) != 0) return;
  PathPtr path(al_create_path(file_path), al_destroy_path);
  if (!path) return;
  if (song)
    svl_song_list_add_file(request->list, path.get(), request->flags);
  else
    svl_song_list_add_collection(request->list, path.get());
}

void svl_song_list_add_files(SVL_SONG_LIST *list, const ALLEGRO_PATH *folder, int flags) {
  ADD_REQUEST request{list, flags};
  walk_tree(al_path_cstr(folder, ALLEGRO_NATIVE_PATH_SEP), add_found_file, &request);
}

void svl_song_list_collect_files(SVL_SONG_LIST *list) {
  for (int i = 0; i < list->entries; i++) {
    SVL_SONG_LIST_ENTRY *entry = list->entry[i];
    std::string entry_text = al_path_cstr(entry->path, '/');
    entry->collection = -1;
    for (int c = 0; c < list->collections; c++) {
      // A folder path ends in "/", so "rock/" never claims the songs of "rockabilly/".
      const char *folder_text = al_path_cstr(list->collection[c]->path, '/');
      if (entry_text.compare(0, std::strlen(folder_text), folder_text) == 0) entry->collection = c;
    }
  }
}

// Removes the cache sections of songs this list did not find (vanished, or beyond a
// library folder no longer used), so the file holds only what the next scan can use:
// each found song's section by path and the section named by its identifier.
static void forget_unfound_songs(SVL_SONG_LIST *list) {
  std::unordered_set<std::string> found;
  for (int i = 0; i < list->entries; i++) {
    found.insert(al_path_cstr(list->entry[i]->path, '/'));
    found.insert(list->entry[i]->id);
  }
  std::vector<std::string> unfound;
  ALLEGRO_CONFIG_SECTION *iterator = nullptr;
  for (const char *section = al_get_first_config_section(list->cache, &iterator); section;
       section = al_get_next_config_section(&iterator))
    if (!found.count(section)) unfound.push_back(section);
  for (const std::string &section : unfound) al_remove_config_section(list->cache, section.c_str());
}

void svl_destroy_song_list(SVL_SONG_LIST *list) {
  if (!list) return;
  if (list->cache) {
    forget_unfound_songs(list);
    if (list->cache_filename[0]) kwf_save_config_file(list->cache_filename, list->cache);
    al_destroy_config(list->cache);
  }
  if (list->entry) {
    for (int i = 0; i < list->entries; i++) destroy_entry(list->entry[i]);
    al_free(list->entry);
  }
  if (list->collection) {
    for (int i = 0; i < list->collections; i++) destroy_collection(list->collection[i]);
    al_free(list->collection);
  }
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
