// Platform services on Linux: the window icon from a PNG in the data folder, Latin-1 to
// UTF-8 conversion, addresses opened with xdg-open, symbolic-link detection and folder
// listings with their identities. Depends on Allegro (display, image add-on, UTF-8
// encoding), POSIX and Linux (posix_spawnp, waitpid, lstat, open, openat, fstat,
// getdents64) and the framework globals of kwf/kwf.h (display, logic timer).
#include "kwf/windows.h"

#include <allegro5/allegro.h>
#include <dirent.h>    // getdents64: entry kinds come with the listing
#include <fcntl.h>     // open
#include <spawn.h>     // posix_spawnp: the address travels as one argument, never via a shell
#include <sys/stat.h>  // lstat, fstat, fstatat
#include <sys/wait.h>
#include <unistd.h>    // close

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "kwf/kwf.h"

extern char **environ;

namespace {

constexpr const char *ICON_FOLDER = "data/";
constexpr const char *ICON_EXTENSION = ".png";
constexpr const char *URL_OPENER = "xdg-open";
// Bytes of folder entries read at once: a folder of a hundred songs in one read.
constexpr size_t FOLDER_READ_BYTES = 16 * 1024;

}  // namespace

bool kwf_set_windows_icon(const char *name) {
  if (!kwf_display || !name) return false;
  std::string path = std::string(ICON_FOLDER) + name + ICON_EXTENSION;
  ALLEGRO_BITMAP *icon = al_load_bitmap(path.c_str());
  if (!icon) return false;
  // The window system copies the pixels, so the bitmap is not needed afterwards.
  al_set_display_icon(kwf_display, icon);
  al_destroy_bitmap(icon);
  return true;
}

char *kwf_windows_text_to_utf8(const char *text, char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  size_t used = 0;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); c && *c; c++) {
    char encoded[4];
    size_t length = al_utf8_encode(encoded, *c);
    // Stop before a character that does not fit whole: half a sequence is not UTF-8.
    if (used + length > size - 1) break;
    for (size_t i = 0; i < length; i++) buffer[used++] = encoded[i];
  }
  buffer[used] = '\0';
  return buffer;
}

bool kwf_open_url(const char *url) {
  if (!url || !*url) return false;
  // The desktop handler may take a while; no backlog of ticks may build up meanwhile.
  bool timer_was_running = kwf_timer && al_get_timer_started(kwf_timer);
  if (timer_was_running) al_stop_timer(kwf_timer);
  char *argv[] = {const_cast<char *>(URL_OPENER), const_cast<char *>(url), nullptr};
  pid_t pid;
  bool opened = false;
  if (posix_spawnp(&pid, URL_OPENER, nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    opened = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (timer_was_running) al_resume_timer(kwf_timer);
  return opened;
}

bool kwf_is_symbolic_link(const char *path) {
  struct stat info;
  return path && lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// The listing is read with getdents64 straight into a buffer of the folder's own: the
// C library's directory streams look at every folder once more when they open it, a
// system call per folder that a walk of a large library pays twice over. A folder's
// identity comes from its parent's listing for the same reason.
struct KWF_FOLDER {
  int descriptor;
  uint64_t device;  // the folder's own, which its plain sub-folders share
  size_t next;      // where the next entry starts in `entries`
  size_t filled;    // bytes the last read put in `entries`
  bool ended;
  alignas(dirent64) char entries[FOLDER_READ_BYTES];
};

namespace {

// A folder record for an open descriptor, or null (the descriptor then closed, errno kept).
KWF_FOLDER *make_folder(int descriptor, uint64_t device) {
  if (descriptor < 0) return nullptr;
  // Default-initialised: the entry buffer is filled by reads, never cleared.
  auto *folder = new (std::nothrow) KWF_FOLDER;
  if (!folder) {
    close(descriptor);
    errno = ENOMEM;
    return nullptr;
  }
  folder->descriptor = descriptor;
  folder->device = device;
  folder->next = folder->filled = 0;
  folder->ended = false;
  return folder;
}

}  // namespace

KWF_FOLDER *kwf_open_folder(const char *path, KWF_FILE_IDENTITY *identity) {
  int descriptor = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (descriptor < 0) return nullptr;
  struct stat info;
  if (fstat(descriptor, &info) != 0) {
    int error = errno;
    close(descriptor);
    errno = error;
    return nullptr;
  }
  if (identity) {
    identity->device = static_cast<uint64_t>(info.st_dev);
    identity->inode = static_cast<uint64_t>(info.st_ino);
  }
  return make_folder(descriptor, static_cast<uint64_t>(info.st_dev));
}

KWF_FOLDER *kwf_open_subfolder(KWF_FOLDER *parent, const char *name, const KWF_FILE_IDENTITY *identity) {
  if (!parent || !name) return nullptr;
  int descriptor = openat(parent->descriptor, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return make_folder(descriptor, identity ? identity->device : parent->device);
}

const char *kwf_read_folder(KWF_FOLDER *folder, bool *is_folder, KWF_FILE_IDENTITY *identity) {
  if (!folder) return nullptr;
  for (;;) {
    if (folder->next >= folder->filled) {
      // A read error ends the listing as its end does.
      ssize_t got = folder->ended ? 0 : getdents64(folder->descriptor, folder->entries, sizeof folder->entries);
      if (got <= 0) {
        folder->ended = true;
        return nullptr;
      }
      folder->filled = static_cast<size_t>(got);
      folder->next = 0;
    }
    auto *entry = reinterpret_cast<const dirent64 *>(folder->entries + folder->next);
    folder->next += entry->d_reclen;
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // A plain sub-folder is on its parent's device (a mount point shows the folder it
    // covers, which stays one identity all the same).
    bool folder_entry = entry->d_type == DT_DIR;
    KWF_FILE_IDENTITY found{folder->device, static_cast<uint64_t>(entry->d_ino)};
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info;
      folder_entry = fstatat(folder->descriptor, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
      if (folder_entry) found = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    }
    if (is_folder) *is_folder = folder_entry;
    if (identity && folder_entry) *identity = found;
    return name;
  }
}

void kwf_close_folder(KWF_FOLDER *folder) {
  if (!folder) return;
  close(folder->descriptor);
  delete folder;
}
