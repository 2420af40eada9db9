#pragma once

#include <chrono>

// When the windows follow the worker's results. One refresh of the windows
// (every panel's widgets, both viewports redrawn) keeps the GUI thread busy
// for some 10 to 25 ms, and a script's next command is decided on the GUI
// thread: refreshing after every result made each command of a script wait
// that long. So while a script runs, each result is still taken at once
// (every feature's data stays current and the script goes on at once), but
// the windows follow at most once per kScriptInterval; with no script
// running, every result refreshes them at once, as the user expects of a
// click.
//
// The decisions only: the caller gives the clock and the script state and
// refreshes when told to. GUI thread (the idle pass).
class CInterfaceRefreshPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Ten refreshes a second still show a script's progress; a longer pause
  // would look stuck, a shorter one would give the time back to the
  // refresh.
  static constexpr std::chrono::milliseconds kScriptInterval{100};

  // A result was taken: the windows show older data.
  void MarkStale() { m_stale = true; }
  bool IsStale() const { return m_stale; }
  // Whether the stale windows are to be refreshed now: always without a
  // script, at most once per kScriptInterval with one. When true, the
  // windows count as refreshed at now.
  bool TakeRefresh(Clock::time_point now, bool scriptRunning);

 private:
  bool m_stale = false;
  // A first refresh is never held back.
  Clock::time_point m_lastRefresh = Clock::time_point::min();
};
