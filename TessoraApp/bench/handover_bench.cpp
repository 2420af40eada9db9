// Figures of the worker hand-over: the round trip of an empty request, the
// Update requests per second of a stroke whose task does nothing, and the
// CPU the idle worker uses. The GUI side is this program's main thread: it
// sleeps until the worker's output notifier wakes it (as the toolkit's idle
// event does), then collects and acknowledges.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/CLibThread.h"
#include "support/scriptedtask.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The GUI thread's side: woken by the worker, collects and acknowledges.
class CGuiSide {
 public:
  explicit CGuiSide(CLibWorker& worker) : m_worker(worker) {
    worker.SetOutputNotifier([this] {
      std::lock_guard<std::mutex> lock(m_lock);
      m_woken = true;
      m_wake.notify_one();
    });
    worker.SetIdlePass([this] { Collect(); });
  }

  void Collect() {
    if (m_worker.HasOutput()) m_worker.Acknowledge();
  }

  // Idle passes until the worker is Ready again; the render timer's 30 ms
  // bounds a missed wake-up.
  void CollectUntilReady() {
    while (m_worker.IsBusy()) {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait_for(lock, 30ms, [this] { return m_woken; });
      m_woken = false;
      lock.unlock();
      Collect();
    }
  }

 private:
  CLibWorker& m_worker;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_woken = false;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void MeasureRoundTrip(CLibWorker& worker, CGuiSide& gui) {
  constexpr int kRequests = 500;
  std::vector<double> times;
  for (int i = 0; i < kRequests; ++i) {
    const auto begin = Clock::now();
    worker.Post(CThreadTask(CThreadTask::KIND_NONE));
    gui.CollectUntilReady();
    times.push_back(Milliseconds(Clock::now() - begin));
  }
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("empty kind-8 request round trip: mean %.3f ms, median %.3f ms, max %.3f ms (%d)\n",
              sum / kRequests, times[kRequests / 2], times.back(), kRequests);
}

void MeasureStrokeUpdates(CLibWorker& worker, CGuiSide& gui) {
  worker.Post(CThreadTask(NTZR::CRef(new NTZRAppTest::CScriptedTask(true, nullptr)),
                          CThreadTask::KIND_NONE));
  gui.CollectUntilReady();
  constexpr int kUpdates = 1000;
  CThreadTask move(CThreadTask::KIND_UPDATE);
  move.Data = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  const auto begin = Clock::now();
  for (int i = 0; i < kUpdates; ++i) {
    worker.Post(move);
    gui.CollectUntilReady();
  }
  const double seconds = Milliseconds(Clock::now() - begin) / 1000.0;
  worker.Post(CThreadTask(CThreadTask::KIND_ENDDO));
  gui.CollectUntilReady();
  std::printf("no-op stroke: %.0f Updates per second (%d)\n", kUpdates / seconds, kUpdates);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void MeasureIdleCpu() {
  constexpr auto kIdle = 3s;
  const double before = ProcessCpuSeconds();
  const auto begin = Clock::now();
  std::this_thread::sleep_for(kIdle);
  const double wall = Milliseconds(Clock::now() - begin) / 1000.0;
  std::printf("idle worker: %.2f %% of a core over %.0f s\n",
              100.0 * (ProcessCpuSeconds() - before) / wall, wall);
}

}  // namespace

int main() {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  CLibThread worker(lib);
  worker.InstallLibCallbacks();
  CGuiSide gui(worker);
  if (!worker.Start()) return 1;
  MeasureRoundTrip(worker, gui);
  MeasureStrokeUpdates(worker, gui);
  MeasureIdleCpu();
  return worker.StopAndJoin(5s) ? 0 : 1;
}
