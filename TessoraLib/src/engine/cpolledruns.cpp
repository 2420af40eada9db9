/*
 * Runs leave their progress and end count in shared members, and after construction Poll alone
 * carries these to the library and its cancel answer back.
 */
#include "engine/cpolledruns.h"

#include <algorithm>

#include "engine/ctessora.h"

namespace NTZR {

CPolledRuns::CPolledRuns(CTessora& lib, std::size_t runs)
    : m_lib(lib),
      m_worker(std::this_thread::get_id()),
      m_runs(runs),
      m_cancelled(lib.IsCancelled()),
      m_progress(new std::atomic<double>[runs]) {
  // Poll sums every slot, even of runs not yet started, so each needs a value first.
  for (std::size_t run = 0; run < runs; ++run) m_progress[run].store(0.0);
}

bool CPolledRuns::IsCancelled() {
  if (std::this_thread::get_id() == m_worker) Poll();
  return m_cancelled.load();
}

void CPolledRuns::SetProgress(std::size_t run, double fraction) {
  m_progress[run].store(std::clamp(fraction, 0.0, 1.0), std::memory_order_relaxed);
}

void CPolledRuns::EndRun(std::size_t run) {
  SetProgress(run, 1.0);
  {
    const std::lock_guard<std::mutex> lock(m_endLock);
    ++m_ended;
  }
  m_endSignal.notify_all();
}

void CPolledRuns::WaitForRuns() {
  std::unique_lock<std::mutex> lock(m_endLock);
  while (m_ended < m_runs) {
    // Unlocked so that EndRun need not wait for the library; the predicate below catches a run
    // that ends meanwhile.
    lock.unlock();
    Poll();
    lock.lock();
    m_endSignal.wait_for(lock, kPollInterval, [this] { return m_ended >= m_runs; });
  }
}

void CPolledRuns::Poll() {
  // Only ever set, so a cancel once seen stays.
  if (m_lib.IsCancelled()) m_cancelled.store(true);
  if (m_runs == 0) return;
  double sum = 0.0;
  for (std::size_t run = 0; run < m_runs; ++run) {
    sum += m_progress[run].load(std::memory_order_relaxed);
  }
  // Progress 1, 1, 0.5 and 0 gives 2.5 / 4 = 0.625.
  m_lib.GetState().Progress.SetValue(sum / static_cast<double>(m_runs));
}

}  // namespace NTZR
