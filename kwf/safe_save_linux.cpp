// KWF safe saves on Linux: a temporary file created beside the saved one, written through
// Allegro's configuration writer, synced, renamed over the old file, and the folder synced
// so that the rename itself survives a power cut.
// Depends on Allegro 5 (configuration files, al_fopen_fd) and POSIX (open, fsync, rename,
// realpath).
#include "kwf/safe_save.h"

#include <fcntl.h>     // open: O_EXCL makes the temporary name ours alone
#include <sys/stat.h>  // stat, fchmod: the new file keeps the old one's permissions
#include <unistd.h>    // fsync, close, unlink, getpid

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the umask, as for any new file

// A save counter makes every temporary name of this process new, even beside one left
// by an earlier process with the same id that was killed while saving.
int temporary_serial = 0;

// The file a save replaces: the target of a symbolic link, so the link survives.
std::string file_to_replace(const char *filename) {
  char resolved[PATH_MAX];
  if (realpath(filename, resolved)) return resolved;
  return filename;
}

// Creates "<target>.<pid>-<n>.tmp" beside the target; -1 with errno set on failure.
int create_temporary(const std::string &target, std::string &temporary) {
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; attempt++) {
    temporary = target + "." + std::to_string(getpid()) + "-" + std::to_string(temporary_serial++) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes the file's contents onto an open file; false on a write error.
using CONTENTS_WRITER = bool (*)(ALLEGRO_FILE *file, const void *data);

// Writes the contents into the open temporary file and makes it durable; errno is set on
// failure.
bool write_whole(int fd, const std::string &target, CONTENTS_WRITER write, const void *data) {
  struct stat old_file;
  if (stat(target.c_str(), &old_file) == 0 && fchmod(fd, old_file.st_mode & 07777) != 0) {
    close(fd);
    return false;
  }
  ALLEGRO_FILE *file = al_fopen_fd(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    errno = error ? error : ENOMEM;
    return false;
  }
  // A write error may only show when the buffer is flushed, or when the data is synced.
  errno = 0;
  bool written = write(file, data) && al_fflush(file) && fsync(fd) == 0;
  int error = errno;
  bool closed = al_fclose(file);
  if (written && !closed) error = errno;
  errno = error ? error : EIO;
  return written && closed;
}

// Makes the rename durable; some file systems cannot sync a folder, which costs nothing
// but that guarantee.
void sync_folder_of(const std::string &target) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool report_failure(const char *filename, int error) {
  std::printf("Could not save \"%s\" (%s); the file on disk was left as it was.\n", filename,
              std::strerror(error));
  return false;
}

bool save_safely(const char *filename, CONTENTS_WRITER write, const void *data) {
  std::string target = file_to_replace(filename);
  std::string temporary;
  int fd = create_temporary(target, temporary);
  if (fd < 0) return report_failure(filename, errno);
  if (!write_whole(fd, target, write, data) || rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    return report_failure(filename, error);
  }
  sync_folder_of(target);
  return true;
}

}  // namespace

bool kwf_save_config_file(const char *filename, const ALLEGRO_CONFIG *config) {
  if (!filename || !*filename || !config) return false;
  return save_safely(
      filename,
      [](ALLEGRO_FILE *file, const void *data) {
        return al_save_config_file_f(file, static_cast<const ALLEGRO_CONFIG *>(data));
      },
      config);
}

bool kwf_save_file(const char *filename, const void *bytes, size_t size) {
  if (!filename || !*filename || (!bytes && size > 0)) return false;
  struct BYTES {
    const void *bytes;
    size_t size;
  } contents{bytes, size};
  return save_safely(
      filename,
      [](ALLEGRO_FILE *file, const void *data) {
        auto *what = static_cast<const BYTES *>(data);
        return al_fwrite(file, what->bytes, what->size) == what->size;
      },
      &contents);
}
