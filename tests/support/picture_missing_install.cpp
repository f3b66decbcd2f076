// Test support: an install folder with one picture missing.
#include "tests/support/picture_missing_install.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Copies only the ".png" files and skips the one named `missing`. A listing error or a failed copy
// returns at once, leaving entered false and the working directory unchanged.
PICTURE_MISSING_INSTALL::PICTURE_MISSING_INSTALL(const std::string &folder, const std::string &missing)
    : old_directory(fs::current_path().string()) {
  std::error_code error;
  fs::path data = fs::path(folder) / "data";
  fs::create_directories(data, error);
  for (const fs::directory_entry &file : fs::directory_iterator(fs::path(STRUMVALE_BUILD_DIR) / "data", error)) {
    if (file.path().extension() != ".png" || file.path().filename() == missing) continue;
    if (!fs::copy_file(file.path(), data / file.path().filename(), error)) return;
  }
  if (error) return;
  // The working directory changes only after every copy has succeeded, and entered records whether
  // that change worked.
  fs::current_path(folder, error);
  entered = !error;
}

PICTURE_MISSING_INSTALL::~PICTURE_MISSING_INSTALL() { leave(); }

void PICTURE_MISSING_INSTALL::leave() {
  // The flag makes this restore at most once, so the destructor after an explicit leave() does
  // nothing.
  if (!entered) return;
  std::error_code ignored;
  fs::current_path(old_directory, ignored);
  entered = false;
}
