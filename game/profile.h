// Profiles: the named players whose best scores and statistics live on disk, one
// settings file per profile ("profile0.dat" .. "profile31.dat" in the user data
// folder), and the scores each keeps for a song's track and difficulty. Depends on
// Allegro 5 (configuration files, file interfaces), kwf/kwf.h (the user data folder)
// and score scrambling (game/obfuscate).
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
                            // loaded or last saved); saving removes those no longer used
  unsigned int kept_files;  // bit n: profile<n>.dat is there but cannot be read; it is
                            // never written or removed, and its number is not used
};

// What a profile keeps of one song's track and difficulty, in the song's section (its
// identifier) under "high_score_t_d" (scrambled), "platinum_t_d", "accuracy_t_d" and
// "fc_t_d", with t the track and d the difficulty.
struct SVL_PROFILE_SONG_SCORES {
  bool has_high_score;  // loading: a best score is stored; saving: store high_score
  int high_score;       // the best score, unscrambled; 0 when none is stored
  int platinum;         // the last game's rating, 0 to 5; 0 when none is stored
  double accuracy;      // the last game's percent of judged notes hit; -1 when none is stored
  bool full_combo;      // a game was a full combo; once stored, never taken back
};

// Loads every plain profile file that reads as a configuration, compacted in file-number
// order; with none, one profile named "Guest". A file without "Name" is named
// "Unknown". A profile file that is there but cannot be read (or a folder in its place)
// is kept and its number reserved, with one line saying so. Null when memory runs out.
// Free with svl_destroy_profiles.
SVL_PROFILES *svl_load_profiles(void);

// Saves the entries in order to the lowest profile numbers that no kept file holds, each
// file replaced only once its new version is whole (kwf/safe_save.h); when every entry
// was written, removes the other files that this set had loaded or saved, so a
// renumbered or removed profile does not come back at the next load. A file that cannot
// be written keeps its old version and is named in one line. Returns 1.
int svl_save_profiles(SVL_PROFILES *profiles);

// Releases the set and the configurations it holds; null is accepted.
void svl_destroy_profiles(SVL_PROFILES *profiles);

// Appends a profile named name (null means empty). False, nothing changed, when the
// set is full (32 profiles, fewer by the numbers that kept files hold) or the
// configuration cannot be created.
bool svl_add_profile(SVL_PROFILES *profiles, const char *name);

// Copies name (null means empty) into area of size bytes, cut at the last whole UTF-8
// character that leaves room for the terminator, so a long name never overruns.
void svl_copy_profile_name(char *area, int size, const char *name);

// Reads what `profile` keeps of track `track` and difficulty `difficulty` of the song
// `song_id` into *scores. A key that is missing, or whose value does not read as a
// number, gives the defaults above. False, with the defaults, without a profile or song
// identifier.
bool svl_profile_load_song_scores(const SVL_PROFILE *profile, const char *song_id, int track, int difficulty,
                                  SVL_PROFILE_SONG_SCORES *scores);

// Writes *scores into `profile` for the song `song_id`, track and difficulty: the best
// score (scrambled) only when `has_high_score` is set, the rating ("%d") and the
// accuracy ("%5.2f") always, "1" for the full combo only when `full_combo` is set (an
// earlier one stays). The profile reaches the disk with svl_save_profiles. False,
// nothing written, without a profile or song identifier.
bool svl_profile_save_song_scores(SVL_PROFILE *profile, const char *song_id, int track, int difficulty,
                                  const SVL_PROFILE_SONG_SCORES *scores);
