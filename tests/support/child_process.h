// Test support: running a piece of a test in a child process of its own, with its
// standard output captured and, where it matters, the rights of an unprivileged user
// (tests run as root in CI, and root may read and write every file).
#pragma once
#include <functional>
#include <string>

struct CHILD_RESULT {
  int status;       // what the body returned, or -1 when it crashed or could not start
  std::string out;  // what it printed on standard output
};

// Runs body in a forked child and waits for it. With `unprivileged` set and this process
// running as root, the child first becomes the user "nobody" (the body then fails with
// -1 if that switch fails); otherwise it keeps this process's user. The body must not
// use test assertions: it reports through its result and its output.
CHILD_RESULT run_in_child(const std::function<int()> &body, bool unprivileged);

// Gives the tree at path to the user that run_in_child switches to, so that user can
// work in it; does nothing (and returns true) when this process is not root.
bool hand_to_unprivileged_user(const std::string &path);
