// Safe saves: a saved file is Allegro's configuration format byte for byte, keeps its
// permissions and its symbolic link, and when the write fails (file size limit, folder
// not writable, a folder in the file's place) the old file stays whole, no temporary
// file is left behind and one line names the file.
#include "kwf/safe_save.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "kwf/handle.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using ConfigPtr = KWF_HANDLE<ALLEGRO_CONFIG, al_destroy_config>;

constexpr const char *OLD_TEXT = "[KWF]\ndisplay_width = 800\n";
constexpr rlim_t WRITE_LIMIT = 4096;  // bytes a process may write into one file

// A configuration of some 40 KB, well past the write limit.
ConfigPtr big_config() {
  ConfigPtr config(al_create_config());
  for (int i = 0; i < 1000; i++)
    al_set_config_value(config.get(), "Scores", ("high_score_" + std::to_string(i)).c_str(),
                        "1234567890123456");
  return config;
}

std::vector<std::string> folder_entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What Allegro's own writer makes of config.
std::string allegro_bytes(const ALLEGRO_CONFIG *config, const std::string &scratch) {
  EXPECT_TRUE(al_save_config_file(scratch.c_str(), config));
  std::string bytes = read_test_file(scratch);
  fs::remove(scratch);
  return bytes;
}

mode_t permissions(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SafeSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }
  void SetUp() override {
    folder = home.path + "/saves";
    file = folder + "/settings.ini";
    fs::create_directories(folder);
  }
  // A folder a case made read-only must be emptied by the clean-up all the same.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  TEMP_HOME home;
  std::string folder;
  std::string file;
};

TEST_F(SafeSaveTest, ReplacesTheFileWithAllegrosFormatAndKeepsItsPermissions) {
  ASSERT_TRUE(write_test_file(file, OLD_TEXT));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ConfigPtr config = big_config();
  std::string expected = allegro_bytes(config.get(), home.path + "/allegro.ini");

  ASSERT_TRUE(kwf_save_config_file(file.c_str(), config.get()));
  EXPECT_EQ(read_test_file(file), expected);
  EXPECT_EQ(permissions(file), 0640u);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"settings.ini"});
}

TEST_F(SafeSaveTest, NewFileGetsThePermissionsOfAnyNewFile) {
  mode_t mask = umask(0);
  umask(mask);
  ConfigPtr config = big_config();
  ASSERT_TRUE(kwf_save_config_file(file.c_str(), config.get()));
  EXPECT_EQ(permissions(file), 0666u & ~mask);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"settings.ini"});
}

// A player who keeps the file elsewhere and links to it keeps the link.
TEST_F(SafeSaveTest, SymbolicLinkKeepsPointingAtTheSavedFile) {
  std::string elsewhere = home.path + "/dotfiles/settings.ini";
  ASSERT_TRUE(write_test_file(elsewhere, OLD_TEXT));
  fs::create_symlink(elsewhere, file);
  ConfigPtr config = big_config();
  std::string expected = allegro_bytes(config.get(), home.path + "/allegro.ini");

  ASSERT_TRUE(kwf_save_config_file(file.c_str(), config.get()));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read_test_file(elsewhere), expected);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(folder_entries(home.path + "/dotfiles"), std::vector<std::string>{"settings.ini"});
}

// How a case makes the write fail; returns false when it could not arrange that.
struct FAILING_SAVE {
  const char *name;
  bool unprivileged;  // root writes into any folder: only another user sees permissions
  bool limit_file_size;
  bool (*arrange)(const std::string &folder, const std::string &file);
};

void PrintTo(const FAILING_SAVE &c, std::ostream *out) { *out << c.name; }

class SafeSaveFailureTest : public SafeSaveTest, public ::testing::WithParamInterface<FAILING_SAVE> {};

TEST_P(SafeSaveFailureTest, OldFileStaysWholeAndOneLineNamesIt) {
  const FAILING_SAVE &c = GetParam();
  ASSERT_TRUE(c.arrange(folder, file));
  bool old_is_folder = fs::is_directory(file);
  std::string old_bytes = old_is_folder ? "" : read_test_file(file);
  std::vector<std::string> old_entries = folder_entries(folder);
  ASSERT_TRUE(hand_to_unprivileged_user(home.path));

  ConfigPtr config = big_config();
  CHILD_RESULT child = run_in_child(
      [&] {
        if (c.limit_file_size) {
          // A full disk: writes past the limit fail instead of ending the process.
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{WRITE_LIMIT, WRITE_LIMIT};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        }
        return kwf_save_config_file(file.c_str(), config.get()) ? 1 : 0;
      },
      c.unprivileged);

  EXPECT_EQ(child.status, 0) << "the save must report its failure";
  EXPECT_EQ(child.out.find('\n'), child.out.size() - 1) << "one line: " << child.out;
  EXPECT_NE(child.out.find("Could not save \"" + file + "\""), std::string::npos) << child.out;
  EXPECT_EQ(fs::is_directory(file), old_is_folder);
  if (!old_is_folder) {
    EXPECT_EQ(read_test_file(file), old_bytes);
  }
  EXPECT_EQ(folder_entries(folder), old_entries) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeSaveFailureTest,
    ::testing::Values(
        FAILING_SAVE{"FileSizeLimit", false, true,
                     [](const std::string &, const std::string &file) {
                       return write_test_file(file, OLD_TEXT);
                     }},
        FAILING_SAVE{"FolderNotWritable", true, false,
                     [](const std::string &folder, const std::string &file) {
                       bool written = write_test_file(file, OLD_TEXT);
                       fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::group_read | fs::perms::others_read);
                       return written;
                     }},
        FAILING_SAVE{"FolderInPlaceOfTheFile", false, false,
                     [](const std::string &, const std::string &file) {
                       return write_test_file(file + "/kept.txt", OLD_TEXT);
                     }}),
    CASE_NAME());

}  // namespace
