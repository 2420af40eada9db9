#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts desktop programs without a shell: the arguments go to the program
// as they are, so no file name or URL is ever read as shell syntax. Any
// thread.
class CLauncher {
 public:
  // Starts arguments[0] (looked up in PATH) with the arguments; the child's
  // id, or -1 when it could not start. The caller reaps the child.
  static pid_t Spawn(const std::vector<std::string>& arguments);
  // Opens a file, folder or URL in the desktop's program for it (xdg-open);
  // false when xdg-open could not start. The child is reaped on a detached
  // thread, so the caller never waits; when it ends in failure (no program
  // for the target, as on a desktop without a browser) that thread calls
  // onFailure.
  static bool Open(const std::string& target, std::function<void()> onFailure = {});
};
