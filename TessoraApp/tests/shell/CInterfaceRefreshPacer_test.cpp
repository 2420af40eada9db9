// When the windows follow the worker's results: at once without a script,
// at a bounded pace while one runs; and the idle pass that applies it.
#include "shell/CInterfaceRefreshPacer.h"

#include <gtest/gtest.h>

#include <memory>

#include <wx/event.h>

#include "shell/CApp.h"
#include "shell/CLibWorker.h"
#include "support/appwithworker.h"
#include "support/gui.h"

namespace {

using namespace std::chrono_literals;
using Pacer = CInterfaceRefreshPacer;

TEST(CInterfaceRefreshPacer, RefreshesAtOnceWithoutAScriptAndAtAPaceWithOne) {
  Pacer pacer;
  const Pacer::Clock::time_point start{};
  EXPECT_FALSE(pacer.TakeRefresh(start, false)) << "nothing stale";
  pacer.MarkStale();
  EXPECT_TRUE(pacer.TakeRefresh(start, true)) << "a first refresh is never held back";
  EXPECT_FALSE(pacer.IsStale());

  pacer.MarkStale();
  EXPECT_FALSE(pacer.TakeRefresh(start + 1ms, true));
  EXPECT_FALSE(pacer.TakeRefresh(start + Pacer::kScriptInterval - 1ms, true));
  EXPECT_TRUE(pacer.IsStale()) << "held back, not dropped";
  EXPECT_TRUE(pacer.TakeRefresh(start + Pacer::kScriptInterval, true));
  EXPECT_FALSE(pacer.TakeRefresh(start + 2 * Pacer::kScriptInterval, true)) << "taken once";

  // Without a script every result refreshes, however close.
  const Pacer::Clock::time_point last = start + Pacer::kScriptInterval;
  pacer.MarkStale();
  EXPECT_TRUE(pacer.TakeRefresh(last + 1ms, false));
  pacer.MarkStale();
  EXPECT_TRUE(pacer.TakeRefresh(last + 2ms, false));
  // A script that ends with stale windows: the next pass catches up.
  pacer.MarkStale();
  EXPECT_FALSE(pacer.TakeRefresh(last + 3ms, true));
  EXPECT_TRUE(pacer.TakeRefresh(last + 4ms, false));
}

// A feature that counts the refreshes of its widgets.
class CRefreshCounter : public CFeature {
 public:
  CRefreshCounter() { m_id = 9002; }
  void OnDataChanged(NTZR::CRef) override { ++results; }
  void UpdateWidgets() override { ++refreshes; }
  int results = 0;
  int refreshes = 0;
};

TEST(CInterfaceRefreshPacerIdle, WhileAScriptRunsResultsAreTakenAndTheWindowsFollowLater) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  NTZRAppTest::CAppWithWorker world;
  auto* counter = new CRefreshCounter();
  world->AddChild(counter);
  const auto idlePass = [&] {
    wxIdleEvent idle;
    world->OnIdle(idle);
  };
  const auto runRequest = [&] {
    world->GetWorker()->Post(CThreadTask(CThreadTask::KIND_NONE));
    idlePass();
    EXPECT_EQ(world->GetWorker()->GetState(), CLibWorker::STATE_READY) << "taken at once";
  };
  runRequest();
  EXPECT_EQ(counter->refreshes, 1);

  world->SetScriptRunning(true);
  runRequest();
  runRequest();
  EXPECT_EQ(counter->results, 3);
  EXPECT_LE(counter->refreshes, 2) << "not one refresh per result of the script";
  world->SetScriptRunning(false);
  idlePass();
  const int refreshes = counter->refreshes;
  EXPECT_GE(refreshes, 2) << "the script's end brings the held-back refresh";
  idlePass();
  EXPECT_EQ(counter->refreshes, refreshes) << "nothing left stale";
}

}  // namespace
