#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/CLibWorker.h"

// The library worker: one long-lived thread that runs each stored request
// (CLibWorker) against "Lib". It sleeps until a poster stores a request and
// wakes it, so a request starts at once and an idle worker costs nothing; a
// slow poll stands behind the wake-up.
//
// Started once by start-up; stopped and joined when the program ends, so that
// no request still runs while the library is destroyed. The thread is ours,
// not the toolkit's, so that it can be joined with a bound.
//
// Runs on the worker: Entry and everything it calls. Start, StopAndJoin and
// the destructor run on the GUI thread.
class CLibThread : public CLibWorker {
 public:
  explicit CLibThread(NTZR::CTessora& lib);
  // Stops and joins the thread when it still runs.
  ~CLibThread() override;

  // Starts the thread body. False, with the system's reason on stderr, when
  // no thread can be started.
  bool Start();
  // Sets the stop flag and cancels the running task, so that the body ends
  // at its next poll and a task at its next cancellation check; then waits
  // up to bound for the body to end. True when it ended and was joined (or
  // never started); false when it still runs: the library must then stay
  // alive.
  bool StopAndJoin(std::chrono::milliseconds bound);

 protected:
  void OnRequestStored() override;

 private:
  void Entry();
  void WakeBody();

  std::thread m_thread;
  std::mutex m_wakeLock;
  std::condition_variable m_wakeSignal;
  std::mutex m_endLock;
  std::condition_variable m_endSignal;
  bool m_bodyEnded = false;  // under m_endLock
};
