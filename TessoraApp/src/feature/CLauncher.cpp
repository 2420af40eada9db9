/*
 * Runs external programs through posix_spawnp and, for opening a target, watches xdg-open from a
 * detached thread that waits for its exit and reports anything but exit status 0 through the
 * callback.
 */
#include "feature/CLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

pid_t CLauncher::Spawn(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // These pointers borrow the strings' own buffers, so the arguments must stay alive and unchanged
  // until the spawn call returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

bool CLauncher::Open(const std::string& target, std::function<void()> onFailure) {
  const pid_t child = Spawn({"xdg-open", target});
  if (child < 0) return false;
  std::thread([child, onFailure = std::move(onFailure)] {
    int status = 0;
    const bool reaped = ::waitpid(child, &status, 0) == child;
    const bool succeeded = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!succeeded && onFailure) onFailure();
  }).detach();
  return true;
}
