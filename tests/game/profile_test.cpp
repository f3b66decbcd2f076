// Profiles on disk in a private HOME: the first run, compaction, no ghost profiles after
// renumbering or removal, appending up to the limit, bad files, unreadable files kept
// (as an unprivileged user), safe name copies, and a song's stored scores.
#include "game/profile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/obfuscate.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/kwf_session.h"

namespace fs = std::filesystem;

namespace {

using ProfilesPtr = KWF_HANDLE<SVL_PROFILES, svl_destroy_profiles>;

ProfilesPtr load() { return ProfilesPtr(svl_load_profiles()); }

std::string profile_file(int number) {
  return std::string(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP)) + "profile" +
         std::to_string(number) + ".dat";
}

std::string profile_text(const std::string &name) {
  return "[Settings]\nName = " + name + "\n";
}

std::vector<std::string> names_of(const SVL_PROFILES *profiles) {
  std::vector<std::string> names;
  for (int i = 0; i < profiles->count; i++)
    names.push_back(profiles->profile[i].name ? profiles->profile[i].name : "(null)");
  return names;
}

std::vector<int> files_on_disk() {
  std::vector<int> numbers;
  for (int n = 0; n < 40; n++)
    if (fs::exists(profile_file(n))) numbers.push_back(n);
  return numbers;
}

// A headless framework start-up in a private HOME gives the user data folder.
class ProfileTest : public ::testing::Test {
 protected:
  KWF_SESSION session{"", KWF_HEADLESS};
  void SetUp() override { ASSERT_TRUE(session.started); }
};

TEST_F(ProfileTest, FirstRunMakesAGuestThatIsSavedAsProfileZero) {
  ProfilesPtr profiles = load();
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(names_of(profiles.get()), std::vector<std::string>{"Guest"});
  EXPECT_EQ(svl_save_profiles(profiles.get()), 1);
  EXPECT_EQ(files_on_disk(), std::vector<int>{0});

  ALLEGRO_CONFIG *saved = al_load_config_file(profile_file(0).c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_STREQ(al_get_config_value(saved, "Settings", "Name"), "Guest");
  al_destroy_config(saved);
}

// profile0 and profile5: two profiles, saved back as 0 and 1, and the old profile5.dat
// must not come back as a third (ghost) profile at the next start.
TEST_F(ProfileTest, CompactionRenumbersWithoutGhosts) {
  ASSERT_TRUE(write_test_file(profile_file(0), profile_text("Ann")));
  ASSERT_TRUE(write_test_file(profile_file(5), profile_text("Bo") + "[abc123]\nfc_1_3 = 1\n"));
  ProfilesPtr profiles = load();
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(names_of(profiles.get()), (std::vector<std::string>{"Ann", "Bo"}));
  svl_save_profiles(profiles.get());
  EXPECT_EQ(files_on_disk(), (std::vector<int>{0, 1}));

  ProfilesPtr again = load();
  EXPECT_EQ(names_of(again.get()), (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_STREQ(al_get_config_value(again->profile[1].config, "abc123", "fc_1_3"), "1");
}

// A profile taken out of the set in memory stays gone after saving.
TEST_F(ProfileTest, RemovedProfileStaysGone) {
  for (int n = 0; n < 3; n++)
    ASSERT_TRUE(write_test_file(profile_file(n), profile_text("P" + std::to_string(n))));
  ProfilesPtr profiles = load();
  ASSERT_EQ(profiles->count, 3);
  al_destroy_config(profiles->profile[1].config);
  profiles->profile[1] = profiles->profile[2];
  profiles->count = 2;
  svl_save_profiles(profiles.get());
  EXPECT_EQ(files_on_disk(), (std::vector<int>{0, 1}));
  EXPECT_EQ(names_of(load().get()), (std::vector<std::string>{"P0", "P2"}));
}

// When a profile cannot be written, nothing is removed: the old file still holds it.
TEST_F(ProfileTest, FailedSaveRemovesNoFile) {
  ASSERT_TRUE(write_test_file(profile_file(0), profile_text("Ann")));
  ASSERT_TRUE(write_test_file(profile_file(5), profile_text("Bo")));
  ProfilesPtr profiles = load();
  ASSERT_EQ(profiles->count, 2);
  fs::create_directory(profile_file(1));  // profile1.dat cannot be written
  svl_save_profiles(profiles.get());
  fs::remove(profile_file(1));
  EXPECT_EQ(names_of(load().get()), (std::vector<std::string>{"Ann", "Bo"}));
}

// Files the set never loaded are not the set's to remove.
TEST_F(ProfileTest, UnreadableFileIsSkippedAndLeftAlone) {
  ASSERT_TRUE(write_test_file(profile_file(0), profile_text("Ann")));
  fs::create_directory(profile_file(4));  // cannot be read as a profile
  ProfilesPtr profiles = load();
  EXPECT_EQ(names_of(profiles.get()), std::vector<std::string>{"Ann"});
  svl_save_profiles(profiles.get());
  EXPECT_TRUE(fs::is_directory(profile_file(4)));
}

// How a case makes profile0.dat a file that is there but cannot be read.
struct KEPT_FILE_CASE {
  const char *name;
  void (*spoil)(const std::string &file);
};
void PrintTo(const KEPT_FILE_CASE &c, std::ostream *out) { *out << c.name; }

class ProfileKeptFileTest : public ProfileTest, public ::testing::WithParamInterface<KEPT_FILE_CASE> {};

// profile0.dat unreadable (as an unprivileged user: root reads everything) or a folder in
// its place, profile1.dat fine: after one start and close the first profile and its
// scores were gone and the second had moved over it (or the second was overwritten by a
// new profile).
TEST_P(ProfileKeptFileTest, IsNeverOverwrittenAndItsNumberIsNotUsed) {
  const std::string first_text = profile_text("Ann") + "[abc123]\nhigh_score_1_3 = 9001\n";
  ASSERT_TRUE(write_test_file(profile_file(0), first_text));
  GetParam().spoil(profile_file(0));
  ASSERT_TRUE(write_test_file(profile_file(1), profile_text("Bo")));
  ASSERT_TRUE(hand_to_unprivileged_user(session.home.path));

  // One run: Bo plays a full combo and a new player joins.
  CHILD_RESULT child = run_in_child(
      [] {
        SVL_PROFILES *profiles = svl_load_profiles();
        if (!profiles) return 2;
        bool only_bo = profiles->count == 1 && std::string(profiles->profile[0].name) == "Bo";
        al_set_config_value(profiles->profile[0].config, "abc123", "fc_1_3", "1");
        bool added = svl_add_profile(profiles, "Cy");
        svl_save_profiles(profiles);
        svl_destroy_profiles(profiles);
        return only_bo && added ? 0 : 1;
      },
      true);
  EXPECT_EQ(child.status, 0) << child.out;
  EXPECT_EQ(child.out.find('\n'), child.out.size() - 1) << "one line: " << child.out;
  EXPECT_NE(child.out.find("\"" + profile_file(0) + "\" cannot be read"), std::string::npos) << child.out;

  if (fs::is_directory(profile_file(0))) {
    EXPECT_TRUE(fs::exists(profile_file(0) + "/kept.txt"));
  } else {
    EXPECT_EQ(read_test_file(profile_file(0)), first_text);
  }
  EXPECT_EQ(files_on_disk(), (std::vector<int>{0, 1, 2}));
  ALLEGRO_CONFIG *bo = al_load_config_file(profile_file(1).c_str());
  ASSERT_NE(bo, nullptr);
  EXPECT_STREQ(al_get_config_value(bo, "Settings", "Name"), "Bo");
  EXPECT_STREQ(al_get_config_value(bo, "abc123", "fc_1_3"), "1") << "this run's score was saved";
  al_destroy_config(bo);
  ALLEGRO_CONFIG *cy = al_load_config_file(profile_file(2).c_str());
  ASSERT_NE(cy, nullptr);
  EXPECT_STREQ(al_get_config_value(cy, "Settings", "Name"), "Cy");
  al_destroy_config(cy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileKeptFileTest,
    ::testing::Values(KEPT_FILE_CASE{"UnreadableFile",
                                     [](const std::string &file) {
                                       fs::permissions(file, fs::perms::owner_write);
                                     }},
                      KEPT_FILE_CASE{"FolderInPlace",
                                     [](const std::string &file) {
                                       fs::remove(file);
                                       write_test_file(file + "/kept.txt", "x");
                                     }}),
    CASE_NAME());

// Every number a kept file holds is one profile fewer the set can save.
TEST_F(ProfileTest, KeptFilesLowerTheLimit) {
  fs::create_directory(profile_file(3));
  testing::internal::CaptureStdout();
  ProfilesPtr profiles = load();  // the Guest
  testing::internal::GetCapturedStdout();
  for (int i = 1; i < SVL_MAX_PROFILES - 1; i++)
    ASSERT_TRUE(svl_add_profile(profiles.get(), ("Player " + std::to_string(i)).c_str()));
  EXPECT_FALSE(svl_add_profile(profiles.get(), "No Number Left"));
  svl_save_profiles(profiles.get());
  EXPECT_TRUE(fs::is_directory(profile_file(3)));
  EXPECT_EQ(names_of(load().get()).size(), static_cast<size_t>(SVL_MAX_PROFILES - 1));
}

TEST_F(ProfileTest, AppendingStopsAtTheLimitAndAllAreSaved) {
  ProfilesPtr profiles = load();  // the Guest
  for (int i = 1; i < SVL_MAX_PROFILES; i++)
    ASSERT_TRUE(svl_add_profile(profiles.get(), ("Player " + std::to_string(i)).c_str()));
  EXPECT_FALSE(svl_add_profile(profiles.get(), "One Too Many"));
  ASSERT_EQ(profiles->count, SVL_MAX_PROFILES);
  EXPECT_STREQ(profiles->profile[SVL_MAX_PROFILES - 1].name, "Player 31");
  EXPECT_STREQ(al_get_config_value(profiles->profile[7].config, "Settings", "Name"), "Player 7");
  svl_save_profiles(profiles.get());

  ProfilesPtr again = load();
  ASSERT_EQ(again->count, SVL_MAX_PROFILES);
  EXPECT_STREQ(again->profile[0].name, "Guest");
  EXPECT_STREQ(again->profile[31].name, "Player 31");
}

// Bad files next to a good one: none crashes the load, the good one is intact, and a
// file without a name is listed as "Unknown" with its scores kept.
TEST_F(ProfileTest, BadFilesLoadSafely) {
  std::string binary;
  for (int i = 0; i < 4096; i++) binary += static_cast<char>((i * 131 + 7) % 256);
  // A big library's worth of song sections, then one line of eight megabytes.
  std::string huge = profile_text("Big");
  for (int song = 0; song < 3000; song++)
    huge += "[song" + std::to_string(song) + "]\nfc_0_0 = 1\n";
  huge += "junk = " + std::string(8 << 20, 'x') + "\n";

  ASSERT_TRUE(write_test_file(profile_file(0), profile_text("Good")));
  ASSERT_TRUE(write_test_file(profile_file(1), ""));
  ASSERT_TRUE(write_test_file(profile_file(2), binary));
  ASSERT_TRUE(write_test_file(profile_file(3), huge));
  ASSERT_TRUE(write_test_file(profile_file(4), "[abc123]\nhigh_score_0_3 = 5000\n"));
  ProfilesPtr profiles = load();
  ASSERT_NE(profiles, nullptr);
  ASSERT_EQ(profiles->count, 5);
  for (int i = 0; i < profiles->count; i++) ASSERT_NE(profiles->profile[i].name, nullptr) << i;
  EXPECT_STREQ(profiles->profile[0].name, "Good");
  EXPECT_STREQ(profiles->profile[1].name, "Unknown");
  EXPECT_STREQ(profiles->profile[3].name, "Big");
  EXPECT_STREQ(profiles->profile[4].name, "Unknown");

  svl_save_profiles(profiles.get());
  ProfilesPtr again = load();
  ASSERT_EQ(again->count, 5);
  EXPECT_STREQ(again->profile[0].name, "Good");
  EXPECT_STREQ(again->profile[4].name, "Unknown");
  EXPECT_STREQ(al_get_config_value(again->profile[4].config, "abc123", "high_score_0_3"), "5000");
}

// A name of 32 characters can take up to 128 bytes; a 64-byte work area gets the whole
// characters that fit.
TEST(ProfileNameTest, CopiesAreCutAtWholeCharacters) {
  std::string emoji32;
  for (int i = 0; i < 32; i++) emoji32 += "\xF0\x9F\x8E\xB8";
  struct ROW {
    std::string name;
    int size;
    std::string copy;
  };
  const std::vector<ROW> rows = {
      {"Guest", SVL_PROFILE_NAME_AREA, "Guest"},
      {std::string(63, 'a'), SVL_PROFILE_NAME_AREA, std::string(63, 'a')},
      {std::string(64, 'a'), SVL_PROFILE_NAME_AREA, std::string(63, 'a')},
      {emoji32, SVL_PROFILE_NAME_AREA, emoji32.substr(0, 60)},  // 15 characters
      {std::string(62, 'a') + "\xC3\xA9", SVL_PROFILE_NAME_AREA, std::string(62, 'a')},
      {std::string(61, 'a') + "\xC3\xA9", SVL_PROFILE_NAME_AREA, std::string(61, 'a') + "\xC3\xA9"},
      {"abc", 1, ""},
  };
  for (const ROW &row : rows) {
    std::vector<char> area(row.size + 8, '#');
    svl_copy_profile_name(area.data(), row.size, row.name.c_str());
    EXPECT_EQ(std::string(area.data()), row.copy) << row.name;
    for (size_t i = row.size; i < area.size(); i++) ASSERT_EQ(area[i], '#') << "overrun";
  }
  char area[8] = "xx";
  svl_copy_profile_name(area, sizeof area, nullptr);
  EXPECT_STREQ(area, "");
}

// ---- A song's stored scores -------------------------------------------------------

// A profile held in memory, with the keys of song "abc123" written as a test gives them.
struct SongScoresTest : ::testing::Test {
  KWF_CONFIG_HANDLE config{al_create_config()};
  SVL_PROFILE profile{config.get(), "Tester"};

  void SetUp() override { ASSERT_NE(config, nullptr); }
  void store(const char *key, const char *value) { al_set_config_value(config.get(), "abc123", key, value); }
  std::string value(const char *key) {
    const char *text = al_get_config_value(config.get(), "abc123", key);
    return text ? text : "<missing>";
  }
  SVL_PROFILE_SONG_SCORES load(int track = 1, int difficulty = 3) {
    SVL_PROFILE_SONG_SCORES scores{};
    EXPECT_TRUE(svl_profile_load_song_scores(&profile, "abc123", track, difficulty, &scores));
    return scores;
  }
};

TEST_F(SongScoresTest, NothingStoredGivesTheDefaults) {
  SVL_PROFILE_SONG_SCORES scores = load();
  EXPECT_FALSE(scores.has_high_score);
  EXPECT_EQ(scores.high_score, 0);
  EXPECT_EQ(scores.platinum, 0);
  EXPECT_DOUBLE_EQ(scores.accuracy, -1.0);
  EXPECT_FALSE(scores.full_combo);
}

TEST_F(SongScoresTest, StoredKeysOfTheTrackAndDifficultyAreRead) {
  store("high_score_1_3", std::to_string(svl_obfuscate_value(12345)).c_str());
  store("platinum_1_3", "4");
  store("accuracy_1_3", "87.50");
  store("fc_1_3", "1");
  store("high_score_1_2", std::to_string(svl_obfuscate_value(777)).c_str());  // another difficulty
  store("platinum_0_3", "2");                                                 // another track
  SVL_PROFILE_SONG_SCORES scores = load();
  EXPECT_TRUE(scores.has_high_score);
  EXPECT_EQ(scores.high_score, 12345) << "unscrambled";
  EXPECT_EQ(scores.platinum, 4);
  EXPECT_DOUBLE_EQ(scores.accuracy, 87.5);
  EXPECT_TRUE(scores.full_combo);
  EXPECT_EQ(load(1, 2).high_score, 777);
  EXPECT_FALSE(load(0, 3).has_high_score);
}

TEST_F(SongScoresTest, BestScoreThatIsNoNumberCountsAsNone) {
  for (const char *text : {"", "banana", "99999999999999999999", "-99999999999999999999"}) {
    store("high_score_1_3", text);
    SVL_PROFILE_SONG_SCORES scores = load();
    EXPECT_FALSE(scores.has_high_score) << '"' << text << '"';
    EXPECT_EQ(scores.high_score, 0) << '"' << text << '"';
  }
}

TEST_F(SongScoresTest, SavedScoresReadBackInTheirStoredFormats) {
  SVL_PROFILE_SONG_SCORES scores{true, 5000, 3, 87.5, true};
  ASSERT_TRUE(svl_profile_save_song_scores(&profile, "abc123", 12, 1, &scores));
  EXPECT_EQ(value("high_score_12_1"), std::to_string(svl_obfuscate_value(5000))) << "scrambled";
  EXPECT_EQ(value("platinum_12_1"), "3");
  EXPECT_EQ(value("accuracy_12_1"), "87.50");
  EXPECT_EQ(value("fc_12_1"), "1");
  SVL_PROFILE_SONG_SCORES back = load(12, 1);
  EXPECT_TRUE(back.has_high_score);
  EXPECT_EQ(back.high_score, 5000);
  EXPECT_EQ(back.platinum, 3);
  EXPECT_DOUBLE_EQ(back.accuracy, 87.5);
  EXPECT_TRUE(back.full_combo);
}

TEST_F(SongScoresTest, UnflaggedBestScoreAndFullComboLeaveWhatIsStored) {
  store("high_score_1_3", "4242");
  store("fc_1_3", "1");
  SVL_PROFILE_SONG_SCORES scores{false, 10, 1, -1.0, false};
  ASSERT_TRUE(svl_profile_save_song_scores(&profile, "abc123", 1, 3, &scores));
  EXPECT_EQ(value("high_score_1_3"), "4242") << "the text is not even rewritten";
  EXPECT_EQ(value("fc_1_3"), "1") << "a full combo is never taken back";
  EXPECT_EQ(value("platinum_1_3"), "1");
  EXPECT_EQ(value("accuracy_1_3"), "-1.00");
}

TEST_F(SongScoresTest, NoProfileOrSongGivesDefaultsAndWritesNothing) {
  SVL_PROFILE_SONG_SCORES scores{true, 99, 5, 100.0, true};
  EXPECT_FALSE(svl_profile_load_song_scores(nullptr, "abc123", 1, 3, &scores));
  EXPECT_FALSE(scores.has_high_score);
  EXPECT_DOUBLE_EQ(scores.accuracy, -1.0);
  SVL_PROFILE_SONG_SCORES written{true, 99, 5, 100.0, true};
  EXPECT_FALSE(svl_profile_load_song_scores(&profile, nullptr, 1, 3, &scores));
  EXPECT_FALSE(svl_profile_save_song_scores(nullptr, "abc123", 1, 3, &written));
  EXPECT_FALSE(svl_profile_save_song_scores(&profile, nullptr, 1, 3, &written));
  ALLEGRO_CONFIG_ENTRY *entry = nullptr;
  EXPECT_EQ(al_get_first_config_entry(config.get(), "abc123", &entry), nullptr) << "nothing was written";
}

}  // namespace
