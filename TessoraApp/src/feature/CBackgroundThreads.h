#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The script and action threads of the application. Each runs its body once
// and ends by itself; they are kept here so that quitting can wait for them
// (with a bound) before the objects they call are destroyed, and so that no
// thread is left running unseen.
//
// Start and the queries may be called from any thread; WaitForAll and the
// destructor run on the GUI thread.
class CBackgroundThreads {
 public:
  CBackgroundThreads() = default;
  CBackgroundThreads(const CBackgroundThreads&) = delete;
  CBackgroundThreads& operator=(const CBackgroundThreads&) = delete;
  // Joins the threads that have ended; one still running is left to itself
  // (quitting waits first, see WaitForAll).
  ~CBackgroundThreads();

  // Runs body on a new thread and returns at once. Throws std::system_error
  // when the system cannot make a thread.
  void Start(std::function<void()> body);
  // The threads whose body has not returned yet.
  int GetRunningCount() const;
  // Waits until every body has returned or the bound has passed, calling
  // pump between short sleeps (the GUI thread's share of the work the
  // threads wait for); joins the threads that ended. True when none runs.
  bool WaitForAll(std::chrono::milliseconds bound, const std::function<void()>& pump);

 private:
  struct SThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  // Joins the ended threads; under m_lock.
  void JoinEnded();

  mutable std::mutex m_lock;
  std::list<SThread> m_threads;
};
