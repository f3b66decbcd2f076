// Profiles: loading with compaction, the first-run "Guest", saving (and removing the
// files a compaction left behind), appending, safe copies of a profile's name, and a
// song's stored scores.
// Depends on Allegro 5 (configuration files, file interface state), kwf/kwf.h (the
// user data folder, kwf_get_filename), kwf/safe_save.h (saves that never cut a file)
// and game/obfuscate.h (the best score is stored scrambled).
#include "game/profile.h"

#include <bit>  // std::popcount: numbers held by kept files
#include <cerrno>
#include <climits>
#include <cmath>  // std::isfinite: a stored accuracy
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/obfuscate.h"
#include "kwf/config_table.h"
#include "kwf/kwf.h"
#include "kwf/safe_save.h"

constexpr int FILE_NAME_SIZE = 1024;
constexpr const char *SETTINGS_SECTION = "Settings";
constexpr const char *NAME_KEY = "Name";
constexpr const char *FIRST_RUN_NAME = "Guest";
constexpr const char *NAMELESS_NAME = "Unknown";
constexpr int SCORE_KEY_SIZE = 64;
constexpr int SCORE_VALUE_SIZE = 32;

// Profiles live on the real disk whatever file interface the rest of the program uses.
struct STANDARD_FILES {
  ALLEGRO_STATE saved;
  const ALLEGRO_FS_INTERFACE *saved_fs;
  STANDARD_FILES() : saved_fs(al_get_fs_interface()) {
    al_store_state(&saved, ALLEGRO_STATE_NEW_FILE_INTERFACE);
    al_set_standard_file_interface();
    al_set_standard_fs_interface();
  }
  ~STANDARD_FILES() {
    al_restore_state(&saved);
    al_set_fs_interface(saved_fs);
  }
  STANDARD_FILES(const STANDARD_FILES &) = delete;
  STANDARD_FILES &operator=(const STANDARD_FILES &) = delete;
};

// "profile<number>.dat" in the user data folder; false when there is no data folder or
// the name does not fit.
static bool profile_filename(int number, char *buffer, int size) {
  buffer[0] = '\0';
  if (!kwf_data_path || !kwf_can_keep_user_files()) return false;
  if (!kwf_get_filename(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP), "profile",
                        buffer, size) ||
      !buffer[0])
    return false;
  size_t length = std::strlen(buffer);
  int written = std::snprintf(buffer + length, size - length, "%d.dat", number);
  return written > 0 && static_cast<size_t>(written) < size - length;
}

// A folder opens and reads as an empty configuration; only plain files are profiles.
static bool is_plain_file(const char *filename) {
  ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(filename);
  if (!entry) return false;
  bool plain = al_fs_entry_exists(entry) && (al_get_fs_entry_mode(entry) & ALLEGRO_FILEMODE_ISFILE);
  al_destroy_fs_entry(entry);
  return plain;
}

static unsigned int file_bit(int number) { return 1u << number; }

// Profile numbers that no kept file holds: the most profiles the set can save.
static int free_numbers(const SVL_PROFILES *profiles) {
  return SVL_MAX_PROFILES - std::popcount(profiles->kept_files);
}

// A file that is there but cannot be read may hold a player's scores: it must never be
// written over or removed, so its number is taken out of use.
static void keep_unreadable_file(SVL_PROFILES *profiles, int number, const char *filename) {
  profiles->kept_files |= file_bit(number);
  std::printf("Profile file \"%s\" cannot be read; it is kept as it is and its number is not "
              "used.\n",
              filename);
}

// Puts config at entry count. A file without a name gets one, so every entry has a name
// to list and upload.
static void append_profile(SVL_PROFILES *profiles, ALLEGRO_CONFIG *config) {
  if (!al_get_config_value(config, SETTINGS_SECTION, NAME_KEY))
    al_set_config_value(config, SETTINGS_SECTION, NAME_KEY, NAMELESS_NAME);
  SVL_PROFILE &profile = profiles->profile[profiles->count++];
  profile.config = config;
  profile.name = al_get_config_value(config, SETTINGS_SECTION, NAME_KEY);
}

static bool add_named_profile(SVL_PROFILES *profiles, const char *name) {
  if (profiles->count >= free_numbers(profiles)) return false;
  ALLEGRO_CONFIG *config = al_create_config();
  if (!config) return false;
  al_set_config_value(config, SETTINGS_SECTION, NAME_KEY, name ? name : "");
  append_profile(profiles, config);
  return true;
}

SVL_PROFILES *svl_load_profiles(void) {
  auto *profiles = static_cast<SVL_PROFILES *>(std::calloc(1, sizeof(SVL_PROFILES)));
  if (!profiles) return nullptr;
  STANDARD_FILES standard_files;
  char filename[FILE_NAME_SIZE];
  for (int number = 0; number < SVL_MAX_PROFILES; number++) {
    if (!profile_filename(number, filename, sizeof filename) || !al_filename_exists(filename)) continue;
    ALLEGRO_CONFIG *config = is_plain_file(filename) ? kwf_load_config_file(filename, -1, nullptr) : nullptr;
    if (!config) {
      keep_unreadable_file(profiles, number, filename);
      continue;
    }
    append_profile(profiles, config);
    profiles->disk_files |= file_bit(number);
  }
  if (profiles->count == 0) add_named_profile(profiles, FIRST_RUN_NAME);
  return profiles;
}

int svl_save_profiles(SVL_PROFILES *profiles) {
  if (!profiles) return 1;
  STANDARD_FILES standard_files;
  char filename[FILE_NAME_SIZE];
  bool all_saved = true;
  unsigned int used = 0;
  int number = 0;
  for (int i = 0; i < profiles->count; i++, number++) {
    while (number < SVL_MAX_PROFILES && (profiles->kept_files & file_bit(number))) number++;
    if (number >= SVL_MAX_PROFILES) {
      all_saved = false;
      break;
    }
    used |= file_bit(number);
    if (profile_filename(number, filename, sizeof filename) &&
        kwf_save_config_file(filename, profiles->profile[i].config))
      profiles->disk_files |= file_bit(number);
    else
      all_saved = false;
  }
  // A file no longer used still holds a profile that now lives at a lower number (or was
  // removed); it goes only once that copy is safely on disk.
  if (!all_saved) return 1;
  for (number = 0; number < SVL_MAX_PROFILES; number++) {
    if (!(profiles->disk_files & ~used & file_bit(number))) continue;
    if (profile_filename(number, filename, sizeof filename) &&
        (al_remove_filename(filename) || !al_filename_exists(filename)))
      profiles->disk_files &= ~file_bit(number);
  }
  return 1;
}

void svl_destroy_profiles(SVL_PROFILES *profiles) {
  if (!profiles) return;
  for (int i = 0; i < profiles->count; i++) al_destroy_config(profiles->profile[i].config);
  std::free(profiles);
}

bool svl_add_profile(SVL_PROFILES *profiles, const char *name) {
  return profiles && add_named_profile(profiles, name);
}

void svl_copy_profile_name(char *area, int size, const char *name) {
  if (!area || size < 1) return;
  if (!name) name = "";
  size_t length = std::strlen(name);
  if (length >= static_cast<size_t>(size)) {
    // Back off to the start of the character the cut would split.
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) length--;
  }
  std::memcpy(area, name, length);
  area[length] = '\0';
}

// A song's score key: "<name>_<track>_<difficulty>".
static void song_score_key(char *key, int size, const char *name, int track, int difficulty) {
  std::snprintf(key, size, "%s_%d_%d", name, track, difficulty);
}

static const char *song_score_value(const SVL_PROFILE *profile, const char *song_id, const char *name, int track,
                                    int difficulty) {
  char key[SCORE_KEY_SIZE];
  song_score_key(key, sizeof key, name, track, difficulty);
  return al_get_config_value(profile->config, song_id, key);
}

static void set_song_score_value(SVL_PROFILE *profile, const char *song_id, const char *name, int track,
                                 int difficulty, const char *value) {
  char key[SCORE_KEY_SIZE];
  song_score_key(key, sizeof key, name, track, difficulty);
  al_set_config_value(profile->config, song_id, key, value);
}

// A stored whole number (leading digits, as written); false when there is none or it
// does not fit an int.
static bool read_whole_number(const char *value, int *number) {
  if (!value) return false;
  char *end = nullptr;
  errno = 0;
  long parsed = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  *number = static_cast<int>(parsed);
  return true;
}

bool svl_profile_load_song_scores(const SVL_PROFILE *profile, const char *song_id, int track, int difficulty,
                                  SVL_PROFILE_SONG_SCORES *scores) {
  *scores = SVL_PROFILE_SONG_SCORES{false, 0, 0, -1.0, false};
  if (!profile || !profile->config || !song_id) return false;
  int scrambled = 0;
  if (read_whole_number(song_score_value(profile, song_id, "high_score", track, difficulty), &scrambled)) {
    scores->has_high_score = true;
    scores->high_score = svl_unobfuscate_value(scrambled);
  }
  read_whole_number(song_score_value(profile, song_id, "platinum", track, difficulty), &scores->platinum);
  if (const char *accuracy = song_score_value(profile, song_id, "accuracy", track, difficulty)) {
    char *end = nullptr;
    double parsed = std::strtod(accuracy, &end);
    if (end != accuracy && std::isfinite(parsed)) scores->accuracy = parsed;
  }
  const char *full_combo = song_score_value(profile, song_id, "fc", track, difficulty);
  scores->full_combo = full_combo && std::strcmp(full_combo, "1") == 0;
  return true;
}

bool svl_profile_save_song_scores(SVL_PROFILE *profile, const char *song_id, int track, int difficulty,
                                  const SVL_PROFILE_SONG_SCORES *scores) {
  if (!profile || !profile->config || !song_id) return false;
  char value[SCORE_VALUE_SIZE];
  if (scores->has_high_score) {
    std::snprintf(value, sizeof value, "%d", svl_obfuscate_value(scores->high_score));
    set_song_score_value(profile, song_id, "high_score", track, difficulty, value);
  }
  std::snprintf(value, sizeof value, "%d", scores->platinum);
  set_song_score_value(profile, song_id, "platinum", track, difficulty, value);
  std::snprintf(value, sizeof value, "%5.2f", scores->accuracy);
  set_song_score_value(profile, song_id, "accuracy", track, difficulty, value);
  if (scores->full_combo) set_song_score_value(profile, song_id, "fc", track, difficulty, "1");
  return true;
}
