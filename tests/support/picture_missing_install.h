// Test support: the game run from a folder of its own whose data folder holds every
// picture of the build but one, for starts that must fail on a missing picture.
#pragma once
#include <string>

struct PICTURE_MISSING_INSTALL {
  std::string old_directory;  // the working directory before, restored by leave()
  bool entered = false;       // the copy was made and is the working directory

  // Copies the build's pictures except `missing` into `folder`/data and makes `folder`
  // the working directory.
  PICTURE_MISSING_INSTALL(const std::string &folder, const std::string &missing);
  ~PICTURE_MISSING_INSTALL();
  PICTURE_MISSING_INSTALL(const PICTURE_MISSING_INSTALL &) = delete;
  PICTURE_MISSING_INSTALL &operator=(const PICTURE_MISSING_INSTALL &) = delete;

  // Goes back to the old working directory (also done by the destructor).
  void leave();
};
