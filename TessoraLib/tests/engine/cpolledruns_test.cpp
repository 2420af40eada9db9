#include "engine/cpolledruns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "engine/ctessora.h"

namespace {

using namespace std::chrono_literals;
using NTZR::CPolledRuns;

// A library whose cancel another thread raises, and which notes every thread
// that asks for it.
class CRaisableTessora : public NTZR::CTessora {
 public:
  bool IsCancelled() override {
    const std::lock_guard<std::mutex> lock(m_askersLock);
    m_askers.insert(std::this_thread::get_id());
    return Raised.load();
  }
  std::set<std::thread::id> Askers() {
    const std::lock_guard<std::mutex> lock(m_askersLock);
    return m_askers;
  }
  std::atomic<bool> Raised{false};

 private:
  std::mutex m_askersLock;
  std::set<std::thread::id> m_askers;
};

// The worker's own run ends at once; the Stop comes while the other thread's
// run still goes on, when nothing on the worker polls but the wait.
TEST(CPolledRunsTest, AStopAfterTheWorkersRunsReachesTheRunsStillGoing) {
  CRaisableTessora lib;
  CPolledRuns polled(lib, 2);
  std::atomic<bool> workerRunEnded{false};
  bool seen = false;
  std::thread other([&] {
    while (!workerRunEnded.load()) std::this_thread::yield();
    lib.Raised = true;
    // Only against a hang: a missed Stop ends the run when this runs out.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!polled.IsCancelled() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    seen = polled.IsCancelled();
    polled.EndRun(1);
  });
  polled.EndRun(0);
  workerRunEnded = true;
  polled.WaitForRuns();
  other.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(lib.Askers(), std::set<std::thread::id>{std::this_thread::get_id()})
      << "only the worker asks the library";
}

TEST(CPolledRunsTest, TheWorkerPublishesTheMeanProgressOfTheRuns) {
  NTZR::CTessora lib;
  CPolledRuns polled(lib, 4);
  polled.SetProgress(0, 0.5);
  polled.EndRun(1);
  polled.SetProgress(2, 2.0);  // beyond the end counts as done
  std::thread([&] { EXPECT_FALSE(polled.IsCancelled()); }).join();
  EXPECT_EQ(lib.GetProgressValue(), 0.0) << "a run off the worker publishes nothing";
  EXPECT_FALSE(polled.IsCancelled());
  EXPECT_DOUBLE_EQ(lib.GetProgressValue(), (0.5 + 1.0 + 1.0 + 0.0) / 4.0);
}

}  // namespace
