#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/event.h>

#include "shell/CApp.h"
#include "shell/CLibWorker.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/scriptedtask.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"

namespace {

using NTZRAppTest::CAppWithWorker;
using NTZRAppTest::CScriptedTask;

// A feature that keeps the result trees handed to it, and throws while it
// takes one when asked to.
class CResultRecorder : public CFeature {
 public:
  CResultRecorder() { m_id = 9001; }
  void OnDataChanged(NTZR::CRef changes) override {
    results.push_back(changes);
    if (throwOnData) throw std::runtime_error("feature failed");
  }
  std::vector<NTZR::CRef> results;
  bool throwOnData = false;
};

class CAppIdleTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    recorder = new CResultRecorder();
    App().AddChild(recorder);
  }

  NTZRAppTest::CBoxRecordingApp& App() { return **world; }
  CLibWorker& Worker() { return *App().GetWorker(); }
  void Idle() {
    wxIdleEvent idle;
    App().OnIdle(idle);
  }
  // Posts a request whose output stays uncollected (the runner with no
  // thread ends it inside Post).
  void PostFinishedRequest() {
    Worker().Post(CThreadTask(
        NTZR::CRef(new CScriptedTask(
            false, [](NTZR::CTessora&, CScriptedTask& task) { task.SetOutput(NTZR::NewVal(1)); })),
        CThreadTask::KIND_NONE));
    ASSERT_EQ(Worker().GetState(), CLibWorker::STATE_FINISHED);
  }

  std::unique_ptr<CAppWithWorker> world;
  CResultRecorder* recorder = nullptr;
};

TEST_F(CAppIdleTest, IdlePassHandsTheResultToTheFeaturesThenAcknowledges) {
  PostFinishedRequest();
  Idle();
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0]->GetIntByPath("LibOutput"), 1);
  EXPECT_EQ(Worker().GetState(), CLibWorker::STATE_READY);
  Idle();
  EXPECT_EQ(recorder->results.size(), 1u);
}

TEST_F(CAppIdleTest, HandlersAcknowledgeOnlyAHandOverTheExceptionInterrupted) {
  // An exception from elsewhere: the result nobody has seen yet stays for
  // the next idle pass.
  PostFinishedRequest();
  try {
    throw NTZR::CEx("elsewhere");
  } catch (...) {
    App().OnExceptionInMainLoop();
  }
  EXPECT_EQ(Worker().GetState(), CLibWorker::STATE_FINISHED);

  // A feature that throws while taking the result: without the handler's
  // acknowledgement the hand-over would stay pending for ever.
  recorder->throwOnData = true;
  try {
    Idle();
    ADD_FAILURE() << "the feature's exception did not leave the idle pass";
  } catch (...) {
    App().OnExceptionInMainLoop();
  }
  EXPECT_EQ(Worker().GetState(), CLibWorker::STATE_READY);
  EXPECT_EQ(App().boxes,
            (std::vector<std::pair<std::string, std::string>>{{"feature failed", "Exception"}}));
  // The next pass runs normally.
  recorder->throwOnData = false;
  PostFinishedRequest();
  Idle();
  EXPECT_EQ(Worker().GetState(), CLibWorker::STATE_READY);
}

TEST_F(CAppIdleTest, QuitWhileAScriptRunsAsksTheScriptToStop) {
  App().SetScriptRunning(true);
  Worker().Post(CThreadTask(CThreadTask::KIND_QUIT));
  Idle();
  EXPECT_TRUE(Worker().IsQuitRequested());
  EXPECT_TRUE(App().IsScriptStopRequested());
  App().SetScriptRunning(false);
}

// A message box runs its own event loop, and with it idle passes while the
// user has not answered yet: this application's first box does the same
// (boxes shown from those passes return at once, so a fault shows as a count
// rather than as an endless recursion).
class CModalBoxApp : public NTZRAppTest::CBoxRecordingApp {
 public:
  void ShowMessage(const wxString& text, const wxString& title, long style) override {
    CBoxRecordingApp::ShowMessage(text, title, style);
    if (m_inBox) return;
    m_inBox = true;
    for (int pass = 0; pass < kIdlePassesPerBox; ++pass) {
      wxIdleEvent idle;
      OnIdle(idle);
    }
    m_inBox = false;
  }
  static constexpr int kIdlePassesPerBox = 20;

 private:
  bool m_inBox = false;
};

// The files a user met: a real mesh whose topology is warned about, a PNG
// and a text file renamed .obj.
TEST(CAppIdleBoxes, AFailedOrWarnedLoadShowsOneBoxWhateverTheIdlePasses) {
  TESSORA_REQUIRE_MESH_FOLDER();
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessora-boxes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string png = (folder / "picture.obj").string();
  std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                       << std::string(200, '\x7f');
  const std::string text = (folder / "notes.obj").string();
  std::ofstream(text) << "Shopping list\n- bread\n- 2 apples\n";
  struct SCase {
    std::string path;
    const char* title;
  };
  const SCase cases[] = {{NTZRTest::MeshPath("stanford_bunny.obj"), "Tessora Warning"},
                         {png, "Tessora Error"},
                         {text, "Tessora Error"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path);
    CAppWithWorker world(CAppWithWorker::EWorker::Inline,
                         [] { return std::make_unique<CModalBoxApp>(); });
    world->BuildFeatures();
    world.ImportWithUVs(c.path);
    for (int pass = 0; pass < 5; ++pass) {
      wxIdleEvent idle;
      world->OnIdle(idle);
    }
    ASSERT_EQ(world->boxes.size(), 1u);
    EXPECT_EQ(world->boxes[0].second, c.title);
    EXPECT_EQ(world->GetWorker()->GetState(), CLibWorker::STATE_READY);
  }
  std::filesystem::remove_all(folder);
}

TEST(CAppIdleCursor, FollowsTheWorkerAndTheToolMode) {
  struct SCase {
    bool busy;
    int toolMode;
    wxStockCursor cursor;
  };
  const SCase cases[] = {{true, 8, wxCURSOR_ARROWWAIT}, {false, 8, wxCURSOR_CROSS},
                         {false, 1, wxCURSOR_ARROW},    {false, 9, wxCURSOR_CROSS},
                         {false, 4, wxCURSOR_ARROW},    {false, 5, wxCURSOR_CROSS},
                         {false, 11, wxCURSOR_CROSS},   {false, 12, wxCURSOR_ARROW}};
  for (const SCase& c : cases) {
    EXPECT_EQ(CApp::GetIdleCursorKind(c.busy, c.toolMode), c.cursor)
        << "busy " << c.busy << ", tool mode " << c.toolMode;
  }
}

}  // namespace
