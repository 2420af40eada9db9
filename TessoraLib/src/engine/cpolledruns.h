#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace NTZR {

class CTessora;

// The cancel answer and the progress of runs that go on several threads at
// once, when only the library worker may ask the library (its cancel
// callback and its progress chain are the worker's alone).
//
// The worker (the thread that makes the object) asks the library once at
// construction and again at each IsCancelled it makes; the other threads get
// the worker's last answer. Since the worker's own runs may end long before
// the others (or it may get none), it then calls WaitForRuns, which goes on
// asking every kPollInterval until every run has ended: a Stop is seen within
// that time however the runs are spread over the threads. Each time it asks,
// the worker also sets the library's progress to the mean of the runs'
// progress (an ended run counts as done).
//
// Threads: made and waited on by the worker; IsCancelled, SetProgress and
// EndRun from any thread.
class CPolledRuns {
 public:
  // How long WaitForRuns lets a cancel wait at most.
  static constexpr std::chrono::milliseconds kPollInterval{2};

  // runs: how many runs will end (EndRun once each). Asks lib at once.
  CPolledRuns(CTessora& lib, std::size_t runs);
  CPolledRuns(const CPolledRuns&) = delete;
  CPolledRuns& operator=(const CPolledRuns&) = delete;

  // Whether the runs are to stop. On the worker, asks the library first and
  // publishes the progress. Any thread.
  bool IsCancelled();
  // Run run (below runs) is fraction (0 to 1) done. Any thread.
  void SetProgress(std::size_t run, double fraction);
  // Run run has ended, however. Any thread, once per run.
  void EndRun(std::size_t run);
  // Asks the library every kPollInterval until every run has ended. Worker.
  void WaitForRuns();

 private:
  void Poll();

  CTessora& m_lib;
  const std::thread::id m_worker;
  const std::size_t m_runs;
  // Written by the worker, read by every run.
  std::atomic<bool> m_cancelled;
  // Each written by its run, read by the worker.
  std::unique_ptr<std::atomic<double>[]> m_progress;
  // Runs ended so far; guarded by m_endLock so the worker's wait wakes on the
  // last one.
  std::size_t m_ended = 0;
  std::mutex m_endLock;
  std::condition_variable m_endSignal;
};

}  // namespace NTZR
