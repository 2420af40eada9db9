// The GUI stays live while the worker unfolds a real mesh, and a stop
// request ends the unfold at its next island.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CLibWorker.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/window.h"
#include "testsupport/generatedislands.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskunfold.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using NTZRAppTest::CAppWithWorker;

// A feature of the application that sees every hand-over of the worker and
// asks the worker to stop as soon as the first unfolded island arrives.
class CStoppingFeature : public CFeature {
 public:
  explicit CStoppingFeature(CApp& app) : m_app(app) { m_id = 9001; }
  void OnDataChanged(NTZR::CRef changes) override {
    if (!changes->Exists("LibOutputName")) return;
    if (changes->GetStringByPath("LibOutputName") != "SubMesh") return;
    if (++islandsShown == 1) m_app.GetWorker()->StopComputation();
  }
  int islandsShown = 0;

 private:
  CApp& m_app;
};

TEST(AppResponsivenessExclusiveTest, UnfoldLeavesTheGuiTimerTickingAndStopsAtTheNextIsland) {
  TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  TESSORA_REQUIRE_MESH_FOLDER();
  CAppWithWorker world(CAppWithWorker::EWorker::Thread);
  CApp& app = *world;
  NTZR::CMultiMeshUV& mesh = app.GetLib().GetMesh();
  NTZRTest::BuildSoup(mesh, NTZRTest::ReadObjSoup("armadillo.obj"));
  NTZRTest::CutIntoQuadrants(mesh);
  const int islands = static_cast<int>(mesh.GetIslandsNB());
  ASSERT_GE(islands, 4);
  auto* watcher = new CStoppingFeature(app);
  app.AddChild(watcher);

  // The toolkit's own application runs the loop; its idle events carry the
  // idle pass of ours.
  const auto idlePass = [&app](wxIdleEvent& event) {
    app.OnIdle(event);
    event.Skip();
  };
  wxTheApp->Bind(wxEVT_IDLE, idlePass);

  NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  std::vector<int> ids(static_cast<std::size_t>(islands));
  std::iota(ids.begin(), ids.end(), 0);
  parameters->Add("IDs", NTZR::NewVal(ids));
  parameters->Add("DisplayLevel", NTZR::NewVal(1));
  std::shared_future<NTZR::CRef> result =
      app.PostTask(NTZR::CRef(new NTZR::CTaskUnfold(NTZR::CTaskUnfoldParams(*parameters))), 0,
                   NTZR::CThreadTask::KIND_NONE);

  wxGUIEventLoop loop;
  wxTimer timer;
  std::vector<double> waits;
  double progress = 0.0;
  auto last = Clock::now();
  const auto start = last;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto now = Clock::now();
    waits.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    progress = std::max(progress, app.GetLib().GetProgressValue());
    const bool ended = result.wait_for(0s) == std::future_status::ready && !app.IsWorkerBusy();
    if (ended || now - start > 120s) loop.Exit();
  });
  timer.Start(50);
  loop.Run();
  timer.Stop();
  wxTheApp->Unbind(wxEVT_IDLE, idlePass);

  ASSERT_EQ(result.wait_for(0s), std::future_status::ready) << "the unfold did not end";
  // Ticks arriving while the worker computes show the loop was not held; how
  // late each came depends on the machine's load, so it is recorded, not
  // asserted (TessoraApp/bench/handover_bench measures it).
  ASSERT_GE(waits.size(), 3u) << "the GUI loop did not run while the unfold did";
  RecordProperty("LongestTickWaitMs",
                 static_cast<int>(*std::max_element(waits.begin(), waits.end())));
  EXPECT_GT(progress, 0.0) << "the progress bar had nothing to show";
  EXPECT_EQ(watcher->islandsShown, 1) << "the unfold went on past the island in hand";
}

}  // namespace
