// Profiles: the named players whose best scores and statistics live on disk, one
// settings file per profile ("profile0.dat" .. "profile31.dat" in the user data
// folder). Depends on Allegro 5 (configuration files, file interfaces) and kwf/kwf.h
// (the user data folder).
#pragma once

#include <allegro5/allegro.h>

constexpr int SVL_MAX_PROFILES = 32;
constexpr int SVL_PROFILE_NAME_AREA = 64;  // bytes of a name's work area (upload, results)

// One player: its settings and its "Name" from section "Settings".
struct SVL_PROFILE {
  ALLEGRO_CONFIG *config;  // owned by the profile set
  const char *name;        // storage owned by config
};

struct SVL_PROFILES {
  SVL_PROFILE profile[SVL_MAX_PROFILES];
  int count;                // entries 0 .. count - 1 are filled
  unsigned int disk_files;  // bit n: profile<n>.dat holds a profile of this set (as
                            // loaded or last saved); saving removes those past count
};

// Loads every plain profile file that reads as a configuration, compacted in file-number
// order; with none, one profile named "Guest". A file without "Name" is named
// "Unknown". Null when memory runs out. Free with svl_destroy_profiles.
SVL_PROFILES *svl_load_profiles(void);

// Saves entry i to profile<i>.dat; when every entry was written, removes the files
// numbered count and above that this set had loaded or saved, so a renumbered or
// removed profile does not come back at the next load. Other write errors are ignored;
// returns 1.
int svl_save_profiles(SVL_PROFILES *profiles);

// Releases the set and the configurations it holds; null is accepted.
void svl_destroy_profiles(SVL_PROFILES *profiles);

// Appends a profile named name (null means empty). False, nothing changed, when the
// set is full or the configuration cannot be created.
bool svl_add_profile(SVL_PROFILES *profiles, const char *name);

// Copies name (null means empty) into area of size bytes, cut at the last whole UTF-8
// character that leaves room for the terminator, so a long name never overruns.
void svl_copy_profile_name(char *area, int size, const char *name);
