// Test support: a private, temporary HOME for tests that touch settings, profiles or
// caches. The framework's user folders follow HOME, so each test sees a first run.
#pragma once
#include <string>

struct TEMP_HOME {
  std::string path;      // the temporary HOME folder, removed by the destructor
  std::string old_home;  // HOME before, restored by the destructor
  TEMP_HOME();
  ~TEMP_HOME();
  TEMP_HOME(const TEMP_HOME &) = delete;
  TEMP_HOME &operator=(const TEMP_HOME &) = delete;
};

// An empty folder below the system temporary folder, removed with its contents. With
// `large`, for generated trees of thousands of folders (song libraries), it is made on
// the memory file system when there is one: removing tens of thousands of folders from a
// disk can take minutes.
struct TEMP_FOLDER {
  std::string path;
  explicit TEMP_FOLDER(bool large = false);
  ~TEMP_FOLDER();
  TEMP_FOLDER(const TEMP_FOLDER &) = delete;
  TEMP_FOLDER &operator=(const TEMP_FOLDER &) = delete;
};

// Writes bytes to a file, creating its folders; false on failure.
bool write_test_file(const std::string &path, const std::string &bytes);

// Reads a whole file; empty when it cannot be read.
std::string read_test_file(const std::string &path);

// Where Debian's packaged real songs live (overridable with STRUMVALE_REAL_SONGS).
std::string real_songs_folder();
