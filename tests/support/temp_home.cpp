// Test support: temporary HOME folders and small file helpers.
#include "tests/support/temp_home.h"

#include <unistd.h>  // access

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEMP_HOME::TEMP_HOME() {
  const char *home = std::getenv("HOME");
  // An unset HOME is saved as empty, and the destructor then unsets HOME again.
  old_home = home ? home : "";
  std::string pattern = (fs::temp_directory_path() / "strumvale-home.XXXXXX").string();
  // mkdtemp replaces the X's in place and creates the folder; a failure is a non-fatal test
  // failure and construction goes on.
  char *made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr) << "cannot create a temporary HOME";
  path = pattern;
  setenv("HOME", path.c_str(), 1);
  // Allegro prefers these over HOME; a test must not reach the developer's real folders.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

TEMP_HOME::~TEMP_HOME() {
  std::error_code ignored;
  // Removal errors are ignored, so a destructor never throws.
  fs::remove_all(path, ignored);
  if (old_home.empty())
    unsetenv("HOME");
  else
    setenv("HOME", old_home.c_str(), 1);
}

TEMP_FOLDER::TEMP_FOLDER(bool large) {
  const char *memory = "/dev/shm";
  // /dev/shm is used only with large and when it can be written and entered; otherwise the system
  // temporary folder is used.
  fs::path base = large && access(memory, W_OK | X_OK) == 0 ? fs::path(memory) : fs::temp_directory_path();
  std::string pattern = (base / "strumvale-test.XXXXXX").string();
  char *made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr) << "cannot create a temporary folder";
  path = pattern;
}

TEMP_FOLDER::~TEMP_FOLDER() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

bool write_test_file(const std::string &path, const std::string &bytes) {
  std::error_code error;
  fs::path parent = fs::path(path).parent_path();
  // Errors creating folders are ignored here; they surface as a stream that fails to open, which
  // makes the result false.
  if (!parent.empty()) fs::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string read_test_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // An unopened file streams no characters, which leaves the content empty.
  content << in.rdbuf();
  return content.str();
}

std::string real_songs_folder() {
  const char *override_folder = std::getenv("STRUMVALE_REAL_SONGS");
  return override_folder ? override_folder : "/usr/share/games/fretsonfire/data/songs";
}
