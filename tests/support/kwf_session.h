// Test support: one framework start-up per test in a private HOME, with a chosen
// "settings.ini", undone afterwards (framework shut down, input tables cleared, working
// directory restored) so that tests can also share one process.
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/kwf_canvas.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

struct KWF_SESSION {
  TEMP_HOME home;
  std::string old_directory;  // working directory before start-up, restored at the end
  std::string settings_file;  // where the framework keeps "settings.ini" in this HOME
  bool started = false;       // kwf_initialize's result

  // Writes settings (text of a "settings.ini", may be empty: no file) and starts the
  // framework with the game's name and virtual size, 60 ticks per second, no callbacks.
  KWF_SESSION(const std::string &settings, int flags);
  ~KWF_SESSION();
  KWF_SESSION(const KWF_SESSION &) = delete;
  KWF_SESSION &operator=(const KWF_SESSION &) = delete;
};

// Tests of files whose images the resource manager loads (they need the framework
// started): a headless session, a temporary folder, and a check at the end that every
// resource entry the test made is gone again.
class KwfResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A file name inside the test's folder.
  std::string file(const std::string &name) const;

  std::unique_ptr<KWF_SESSION> session;
  TEMP_FOLDER folder;
  int entries_before = 0;  // resource entries when the test began
};

// The framework's settings file name for the current HOME (found by a headless start-up).
std::string kwf_settings_file_for_home();

// The framework's user data folder for the current HOME, with a trailing "/" (found and
// created by a headless start-up): where profiles and the song cache live.
std::string kwf_data_folder_for_home();
