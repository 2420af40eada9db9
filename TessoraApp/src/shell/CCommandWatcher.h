#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "value/cval.h"

class CApp;

// Remote control by file: an outside program writes a Lua script into the
// file the preferences name, and the script runs whenever the file's
// modification time changes while monitoring is on, or once on request
// (the command line's "-cfi", the script panel's "Execute Now").
//
// The decisions live here, apart from the timer, so that the file time,
// the busy state and the script runner can be given by the caller (the
// tests give their own; each call of Tick is one tick of the clock).
//
// GUI thread only.
class CCommandWatcher {
 public:
  // The preferences the watcher reads, as paths from the application's
  // root (binders take them as they are): the watched file, run on change,
  // run once at the next tick (cleared when taken).
  static constexpr const char* kFilePathSetting = "Prefs.RemoteControlFilePath";
  static constexpr const char* kMonitoringSetting = "Prefs.RemoteControlFileMonitoringOn";
  static constexpr const char* kImmediateSetting = "Prefs.RemoteControlFileMonitoringImmediateOn";
  // Larger files are refused: the whole file is read on the GUI thread.
  static constexpr std::int64_t kMaxScriptBytes = 16 * 1024 * 1024;

  struct SServices {
    // The file's modification time in whole seconds since 1970-01-01 UTC;
    // none when there is no file or its time cannot be read.
    std::function<std::optional<std::int64_t>(const std::string& path)> fileTime;
    // The worker is not Ready or a script runs.
    std::function<bool()> isBusy;
    // Starts the script read from the file at path; returns at once.
    std::function<void(const std::string& script, const std::string& path)> runScript;
    std::function<void(const std::string& text)> logError;
  };

  explicit CCommandWatcher(SServices services);

  // One tick against the application's root (its "Prefs" table): the first
  // sight of the file only remembers its time; a pending immediate request
  // is taken even while busy; when not busy, a forced run or (monitoring
  // on) a changed time reads the file and runs it. A missing file does
  // nothing and leaves a request pending.
  void Tick(NTZR::CVal& root);
  // "Execute Now": the file runs at the next tick at which it exists and
  // the application is not busy, changed or not, monitoring or not.
  void ForceRun() { m_forced = true; }
  bool IsRunForced() const { return m_forced; }

  // stat's modification time in 64 bits.
  static std::optional<std::int64_t> GetFileTime(const std::string& path);
  // Reads a regular file of at most kMaxScriptBytes without ever blocking
  // (a FIFO or a device is refused before it is read), owned by the user
  // running Tessora and writable by nobody else: another user's script
  // would run with our rights. False with the reason in error otherwise.
  static bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);

 private:
  SServices m_services;
  // The file's time at its first sight or last run; none before the first
  // sight. Kept across changes of the watched path.
  std::optional<std::int64_t> m_rememberedTime;
  // A run was requested; apart from the time, so that a file whose time is
  // 0 is no standing request.
  bool m_forced = false;
};

// The frame's 250 ms timer that ticks the application's watcher. GUI thread.
class CCommandWatcherTimer : public wxTimer {
 public:
  static constexpr int kPeriodMs = 250;

  explicit CCommandWatcherTimer(CApp& app);
  void Notify() override;
  // "Execute Now" of the script panel.
  void ForceRun() { m_watcher.ForceRun(); }
  CCommandWatcher& GetWatcher() { return m_watcher; }

 private:
  CApp& m_app;
  CCommandWatcher m_watcher;
};
