// Scripts on their own thread against the application's registry and the
// worker thread; action threads; quitting while both run.
#include "shell/CScriptThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ctessora.h"
#include "feature/CActionThread.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using NTZRAppTest::CAppWithWorker;

constexpr int kActionSteps = 1000000;

// Counts the worker results the idle pass hands to the features.
class CResultCounter : public CFeature {
 public:
  CResultCounter() { m_id = 9003; }
  void OnDataChanged(NTZR::CRef) override { ++results; }
  int results = 0;
};

// An application with its whole registry and the worker thread; the test's
// thread is its GUI thread. Scripts wait for the test at a file's creation
// (a pure Lua loop, so no command runs meanwhile).
class ScriptThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    folder =
        fs::temp_directory_path() / ("tessora-script-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Thread);
    App().BuildFeatures();
    counter = new CResultCounter();
    App().AddChild(counter);
    const std::pair<wxEventTypeTag<wxCommandEvent>, std::vector<std::string>*> channels[] = {
        {EVT_LOG_ECHO, &echoes}, {EVT_LOG_INFO, &infos}, {EVT_LOG_ERROR, &errors}};
    for (const auto& [type, lines] : channels) {
      App().Bind(type, [lines](wxCommandEvent& event) {
        lines->push_back(event.GetString().utf8_string());
      });
    }
  }
  void TearDown() override {
    world.reset();
    fs::remove_all(folder);
  }

  NTZRAppTest::CBoxRecordingApp& App() { return **world; }
  int RunningThreads() { return App().GetBackgroundThreads().GetRunningCount(); }
  // Read while no request runs: the worker writes the tree.
  std::string Suffix() { return App().GetStringByPath("Prefs.FileSuffix"); }
  // The script's first command has been collected and the worker is idle;
  // the script then waits for Release, posting nothing.
  bool FirstResultCollected() { return counter->results >= 1 && !App().IsWorkerBusy(); }
  // Lua that waits until the test calls Release.
  std::string WaitForRelease() {
    return "while io.open('" + (folder / "release").string() + "') == nil do end\n";
  }
  void Release() { std::ofstream(folder / "release") << "go"; }
  // Until every script and action thread has ended and its lines arrived.
  void PumpUntilThreadsEnd() {
    ASSERT_TRUE(world->PumpUntil([this] { return RunningThreads() == 0; }, 60s));
    world->CollectUntilReady();
    world->RunQueuedCalls();
  }
  bool ScriptFlagsRestored() {
    return !App().IsScriptRunning() && App().GetWorker()->AreMessageBoxesAllowed();
  }

  fs::path folder;
  std::unique_ptr<CAppWithWorker> world;
  CResultCounter* counter = nullptr;
  std::vector<std::string> echoes;
  std::vector<std::string> infos;
  std::vector<std::string> errors;
};

TEST_F(ScriptThreadTest, ACommandEchoesItsLineAndTheAppIsBusyUntilTheScriptEnds) {
  App().RunScript("TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"})\n" + WaitForRelease());
  EXPECT_TRUE(App().IsBusy()) << "busy from the start";
  ASSERT_TRUE(world->PumpUntil([this] { return FirstResultCollected(); }, 10s));
  EXPECT_EQ(Suffix(), "_uv");
  // The worker is idle again, the script still runs.
  EXPECT_TRUE(App().IsBusy());
  EXPECT_FALSE(App().GetWorker()->AreMessageBoxesAllowed());
  Release();
  PumpUntilThreadsEnd();
  EXPECT_FALSE(App().IsBusy());
  EXPECT_TRUE(ScriptFlagsRestored());
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0].rfind("TzrSet(", 0), 0u) << echoes[0];
  EXPECT_NE(echoes[0].find("Prefs.FileSuffix"), std::string::npos) << echoes[0];
  EXPECT_NE(echoes[0].find("_uv"), std::string::npos) << echoes[0];
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ScriptThreadTest, ASyntaxErrorGoesToTheErrorChannelWithTheFlagsRestoredAndNoBox) {
  App().RunScript("TzrSet({Path=\"Prefs.FileSuffix\", Value=\"_uv\"}");
  PumpUntilThreadsEnd();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("expected near <eof>"), std::string::npos) << errors[0];
  EXPECT_TRUE(echoes.empty()) << "nothing ran";
  EXPECT_TRUE(ScriptFlagsRestored());
  EXPECT_TRUE(App().boxes.empty());
}

TEST_F(ScriptThreadTest, TheStopCommandBetweenTwoCommandsStopsTheScriptAtTheSecond) {
  App().RunScript("TzrSet({Path='Prefs.FileSuffix', Value='_a'})\n" + WaitForRelease() +
                  "TzrSet({Path='Prefs.FileSuffix', Value='_b'})\n");
  ASSERT_TRUE(world->PumpUntil([this] { return FirstResultCollected(); }, 10s));
  ASSERT_EQ(Suffix(), "_a");
  // The main toolbar's stop button.
  wxCommandEvent stop(wxEVT_BUTTON, TZRID_CMD_STOP);
  App().FindFeatRecursive(TZRID_CMD_STOP)->OnCommandEvent(stop);
  Release();
  PumpUntilThreadsEnd();
  EXPECT_EQ(Suffix(), "_a");
  EXPECT_EQ(errors, std::vector<std::string>{"Script execution has been stopped by User"});
  EXPECT_FALSE(App().IsScriptStopRequested()) << "taken by the command it stopped";
  EXPECT_TRUE(ScriptFlagsRestored());
}

TEST_F(ScriptThreadTest, AFailedImportShowsNoBoxAndRaisesSoPcallFailsAndTheScriptStops) {
  const std::string missing = (folder / "missing.obj").string();
  const std::string load = "TzrLoad({File={Path='" + missing + "'}})";
  App().RunScript("local ok, message = pcall(function() return " + load +
                  " end)\nprint('import: ' .. tostring(ok) .. ' ' .. message)\n" + load +
                  "\nprint('not reached')");
  PumpUntilThreadsEnd();
  EXPECT_TRUE(App().boxes.empty()) << App().boxes.front().first;
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].rfind("import: false Lua message for line number 1: File not found", 0), 0u)
      << infos[0];
  EXPECT_NE(infos[0].find(missing), std::string::npos) << infos[0];
  // The library's own report of each load, then the script's end at line 3.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("File not found"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[2].rfind("Lua message for line number 3: File not found", 0), 0u) << errors[2];
  EXPECT_TRUE(ScriptFlagsRestored());
}

TEST_F(ScriptThreadTest, TheStopButtonEndsALoopThatCallsNoCommandAndTheDocumentStays) {
  TESSORA_REQUIRE_MESH_FOLDER();
  App().RunScript("TzrLoad({File={Path='" + NTZRTest::MeshPath("spot_control_mesh.obj") +
                  "', XYZUVW=true}})\nio.open('" + (folder / "loaded").string() +
                  "', 'w'):close()\nlocal i = 0 while true do i = i + 1 end");
  ASSERT_TRUE(world->PumpUntil(
      [this] { return fs::exists(folder / "loaded") && !App().IsWorkerBusy(); }, 60s));
  const std::size_t triangles = std::as_const(App().GetLib()).GetMesh().GetTrisNB();
  ASSERT_GT(triangles, 0u);
  world->PumpUntil([] { return false; }, 100ms);
  ASSERT_TRUE(App().IsScriptRunning());
  wxCommandEvent stop(wxEVT_BUTTON, TZRID_CMD_STOP);
  App().FindFeatRecursive(TZRID_CMD_STOP)->OnCommandEvent(stop);
  PumpUntilThreadsEnd();
  EXPECT_EQ(errors, std::vector<std::string>{"Script execution has been stopped by User"});
  EXPECT_TRUE(ScriptFlagsRestored());
  EXPECT_EQ(std::as_const(App().GetLib()).GetMesh().GetTrisNB(), triangles);
  // The program answers: the next script runs its command.
  App().RunScript("TzrSet({Path='Prefs.FileSuffix', Value='_after'})");
  PumpUntilThreadsEnd();
  EXPECT_EQ(Suffix(), "_after");
}

TEST_F(ScriptThreadTest, AnActionThreadThrowingALibraryErrorLogsItAndShowsTheLogWindow) {
  CActionThread::Start(App(), [] { throw NTZR::CEx("abc"); });
  PumpUntilThreadsEnd();
  EXPECT_EQ(errors, std::vector<std::string>{"abc"});
  EXPECT_EQ(App().scriptLogWindowRequests, 1);
  EXPECT_FALSE(App().IsBusy()) << "an action thread is no script";
}

TEST_F(ScriptThreadTest, QuittingWhileAScriptWaitsOnALongUnfoldAndAnActionThreadRunsEndsBoth) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Thousands of small islands: the unfold takes seconds and stops soon
  // after it is cancelled. Unfolded again and again, it outlasts the test.
  const std::string unfoldForEver = "TzrLoad({File={Path='" + NTZRTest::MeshPath("pizza_uv.obj") +
                                    "', XYZUVW=true}})\n"
                                    "local ids = {} for i = 0, 4739 do ids[#ids + 1] = i end\n"
                                    "io.open('" +
                                    (folder / "unfolding").string() +
                                    "', 'w'):close()\n"
                                    "while true do TzrUnfold({IDs = ids}) end\n";
  App().RunScript(unfoldForEver);
  ASSERT_TRUE(world->PumpUntil([this] { return fs::exists(folder / "unfolding"); }, 120s));
  CApp& app = App();
  int actionSteps = 0;
  CActionThread::Start(app, [&app, &actionSteps] {
    // A long series of commands, each waiting for the worker; a step that
    // fails ends it.
    for (int step = 0; step < kActionSteps; ++step) {
      const NTZR::CRef result = app.ExecuteCommandAndWait(
          TZRID_CMD_SET, *NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE), false);
      if (result->IsTable() && result->Exists("Error")) return;
      ++actionSteps;
    }
  });
  // Well into the first unfold, the series waiting behind it.
  world->PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(RunningThreads(), 2);

  App().OnExit();
  EXPECT_EQ(RunningThreads(), 0);
  EXPECT_LT(actionSteps, kActionSteps) << "the series was cut short";
  // Whatever asks for a command now is refused at once.
  EXPECT_TRUE(App().IsQuitting());
}

}  // namespace
