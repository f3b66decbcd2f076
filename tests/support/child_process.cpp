// Test support: forked children with captured output and an optional switch to "nobody".
#include "tests/support/child_process.h"

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *UNPRIVILEGED_USER = "nobody";

// The order matters: supplementary groups and the group are dropped while still root, because
// after setuid the process may no longer change them; the final geteuid check confirms root rights
// are gone.
bool become_unprivileged() {
  const passwd *user = getpwnam(UNPRIVILEGED_USER);
  return user && setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 &&
         setuid(user->pw_uid) == 0 && geteuid() != 0;
}

}  // namespace

// mkstemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
CHILD_RESULT run_in_child(const std::function<int()> &body, bool unprivileged) {
  CHILD_RESULT result{-1, ""};
  std::string out_path = (fs::temp_directory_path() / "strumvale-child.XXXXXX").string();
  int out = mkstemp(out_path.data());
  if (out < 0) return result;
  // Flushing before fork keeps output still buffered in this process from being written a second
  // time by the child.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    int status = (unprivileged && geteuid() == 0 && !become_unprivileged()) ? -1 : body();
    std::fflush(nullptr);
    // The exit status holds 8 bits, so -1 leaves as 255 and the signed char cast below turns it
    // back into -1.
    _exit(status & 0xFF);
  }
  close(out);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = static_cast<signed char>(WEXITSTATUS(status));
  result.out = read_test_file(out_path);
  std::remove(out_path.c_str());
  return result;
}

bool hand_to_unprivileged_user(const std::string &path) {
  if (geteuid() != 0) return true;
  const passwd *user = getpwnam(UNPRIVILEGED_USER);
  if (!user) return false;
  std::error_code error;
  bool ok = lchown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
  // symlink_status and lchown act on links themselves, so a link to a directory is neither
  // followed nor descended; `... && ok` still changes every entry after a failure.
  if (fs::is_directory(fs::symlink_status(path)))
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(path, error))
      ok = lchown(entry.path().c_str(), user->pw_uid, user->pw_gid) == 0 && ok;
  return ok && !error;
}
