#include "shell/CCommandWatcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/CApp.h"

namespace {

std::string RefusalText(const std::string& path, const std::string& reason) {
  return "Remote control file : " + path + " " + reason + ", it is not run.";
}

// Closes the descriptor however the read ends.
class CFileDescriptor {
 public:
  explicit CFileDescriptor(int descriptor) : m_descriptor(descriptor) {}
  ~CFileDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  int Get() const { return m_descriptor; }

 private:
  int m_descriptor;
};

bool IsEnabled(const NTZR::CVal& root, const char* path) {
  return root.Exists(path) && root.GetBoolByPath(path);
}

}  // namespace

CCommandWatcher::CCommandWatcher(SServices services) : m_services(std::move(services)) {}

std::optional<std::int64_t> CCommandWatcher::GetFileTime(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

bool CCommandWatcher::ReadScriptFile(const std::string& path, std::string& text,
                                     std::string& error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer: the GUI would
  // hang. The type is then checked on what was opened, not on the name.
  const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    error = RefusalText(path, std::string("could not be opened (") + std::strerror(errno) + ")");
    return false;
  }
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    error = RefusalText(path, "is not a regular file");
    return false;
  }
  // The script runs with our rights: only we may have written it. Asked of
  // what was opened, so that the file cannot be swapped after the check.
  if (status.st_uid != ::geteuid()) {
    error = RefusalText(path, "is not owned by the user running Tessora");
    return false;
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = RefusalText(path, "is writable by other users");
    return false;
  }
  const std::string tooLarge = RefusalText(path, "is larger than 16 MB");
  if (status.st_size > kMaxScriptBytes) {
    error = tooLarge;
    return false;
  }
  // The file may grow while it is read: one byte past the cap tells.
  std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      if (content.size() > static_cast<std::size_t>(kMaxScriptBytes)) {
        error = tooLarge;
        return false;
      }
      content.resize(std::min<std::size_t>(content.size() * 2, kMaxScriptBytes + 1));
    }
    const ssize_t count = ::read(file.Get(), content.data() + filled, content.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = RefusalText(path, std::string("could not be read (") + std::strerror(errno) + ")");
      return false;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  content.resize(filled);
  text = std::move(content);
  return true;
}

void CCommandWatcher::Tick(NTZR::CVal& root) {
  const std::string path =
      root.Exists(kFilePathSetting) ? root.GetStringByPath(kFilePathSetting) : std::string();
  const std::optional<std::int64_t> fileTime = m_services.fileTime(path);
  // A pending request waits for the file to appear.
  if (!fileTime) return;
  if (!m_rememberedTime) m_rememberedTime = fileTime;
  if (IsEnabled(root, kImmediateSetting)) {
    // Taken even while busy: the run follows at the first idle tick.
    m_forced = true;
    root.GetBoolRefByPath(kImmediateSetting) = false;
  }
  if (m_services.isBusy()) return;
  const bool changed = *fileTime != *m_rememberedTime;
  if (!m_forced && !(changed && IsEnabled(root, kMonitoringSetting))) return;
  // Remembered before reading: a file that cannot be read is tried again
  // only after its time changes once more.
  m_rememberedTime = fileTime;
  m_forced = false;
  std::string script;
  std::string error;
  if (!ReadScriptFile(path, script, error)) {
    m_services.logError(error);
    return;
  }
  m_services.runScript(script, path);
}

CCommandWatcherTimer::CCommandWatcherTimer(CApp& app)
    : m_app(app),
      m_watcher({&CCommandWatcher::GetFileTime, [&app] { return app.IsBusy(); },
                 [&app](const std::string& script, const std::string& path) {
                   app.RunScript(script, path);
                 },
                 [&app](const std::string& text) { app.LogError(text); }}) {}

void CCommandWatcherTimer::Notify() { m_watcher.Tick(m_app); }
