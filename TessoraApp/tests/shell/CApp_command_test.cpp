/*
 * Checks what ExecuteCommand answers, posts, combines or skips, and how calls from other threads
 * go through the GUI thread. A request carries an immediate answer and, when work was posted, a
 * future for the worker's result. The GUI thread of these tests is the test's own thread: a call
 * from another thread is answered only while this one pumps. The threaded tests therefore start
 * the caller, pump until its answer is there, and only then join it.
 */
#include "feature/FeatureIds.h"
#include "shell/CApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "feature/LuaBridge.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CLibWorker.h"
#include "shell/CTaskDataTreeChange.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"

namespace {

using namespace std::chrono_literals;
using NTZR::CRef;
using NTZR::CVal;
using NTZRAppTest::CAppWithWorker;

// Starts at 1 in a new application, which is how the tests recognize that no write has run.
constexpr const char* kToolMode = "Vars.EditMode.ToolMode";

CRef None() { return NTZR::NewValOfType(CVal::TYPE_NONE); }

CRef SetParameters(const std::string& path, int value, bool undoable) {
  return CRef(new CTaskDataTreeChangeParam(path, NTZR::NewVal(value), false, undoable));
}

std::string ErrorOf(const CCommandRequest& request) {
  return request.immediate->Exists("Error") ? request.immediate->GetStringByPath("Error") : "";
}

// An application with a small registry: set, undo, get and one panel.
class AppCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    // The command is registered with its default parameters; the refusal test adds a key beyond
    // them.
    world->AddCommand(TZRID_CMD_SET, "TZRID_CMD_SET", CTaskDataTreeChangeParam::BuildDefaults());
    world->AddCommand(TZRID_CMD_UNDO, "TZRID_CMD_UNDO", None());
    world->AddCommand(TZRID_CMD_GET, "TZRID_CMD_GET", NTZR::NewVal(std::string()));
    world->AddPanel(TZRID_CUSTOM_CANVASLEFT, "TZRID_VIEWPORT_LEFT");
  }

  int ToolMode() { return App().GetIntByPath(kToolMode); }
  int UndoPosition() { return App().GetLib().GetUndoPosition(); }

  // Runs a command from the GUI thread and collects the worker's result.
  CCommandRequest Run(int id, const CVal& parameters, unsigned flags = 0, bool skipRepeat = false) {
    CCommandRequest request = App().ExecuteCommand(id, parameters, false, flags, skipRepeat);
    // Collected before returning, because a result left uncollected keeps the worker busy and
    // makes the next poster wait.
    world->CollectUntilReady();
    return request;
  }

  CApp& App() { return **world; }

  // The get command called from a thread of its own, as a script's is, with
  // the GUI thread pumping until it answers.
  CCommandRequest GetFromAnotherThread(const std::string& path) {
    const CRef given = NTZR::NewVal(path);
    std::promise<CCommandRequest> answered;
    std::future<CCommandRequest> answer = answered.get_future();
    // The thread refers to locals of this function, so it has to be joined before they go out of
    // scope.
    std::thread script(
        [&] { answered.set_value(App().ExecuteCommand(TZRID_CMD_GET, *given, false, 0, false)); });
    // The call waits for the GUI thread: nothing reads the tree beside it.
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
    EXPECT_TRUE(
        world->PumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 5s));
    script.join();
    return answer.get();
  }

  std::unique_ptr<CAppWithWorker> world;
};

TEST_F(AppCommandTest, RefusedCallsAnswerWithTheirErrorAndPostNothing) {
  struct SCase {
    const char* name;
    int id;
    CRef parameters;
    unsigned flags;
    std::string error;
  };
  CRef unknownKey = SetParameters(kToolMode, 3, true);
  unknownKey->Add("Foo", NTZR::NewVal(1));
  const SCase cases[] = {
      {"none id", TZRID_NO_FEATURE_ID, None(), 0, "ExecuteCommand ERROR: Unrecognized ID"},
      {"unregistered id", 77, None(), 0, "Feature to get doesn't exist."},
      {"undeclared key", TZRID_CMD_SET, unknownKey, 0,
       "Error: The parameter 'Foo' is not recognized."},
      {"undo combined", TZRID_CMD_UNDO, None(), CApp::POST_COMBINE,
       "It is not possible to post CThreadTask"},
      {"panel", TZRID_CUSTOM_CANVASLEFT, None(), 0, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = UndoPosition();
    CCommandRequest request = Run(c.id, *c.parameters, c.flags);
    EXPECT_EQ(ErrorOf(request), c.error);
    // A case that expects no error still posts nothing; its immediate answer is then an empty
    // table.
    if (c.error.empty()) {
      EXPECT_EQ(request.immediate->GetTable().Size(), 0u);
    }
    EXPECT_FALSE(request.workerResult.valid());
    EXPECT_EQ(UndoPosition(), before);
    EXPECT_EQ(ToolMode(), 1);
    EXPECT_FALSE(App().IsComboPending());
  }
}

TEST_F(AppCommandTest, CombinedCommandsTravelAsOneRequestInTheirOrder) {
  // With POST_COMBINE each write is only added to the pending tasks, so Run finds no worker result
  // to hand back.
  for (int value : {5, 6, 7}) {
    CCommandRequest request =
        Run(TZRID_CMD_SET, *SetParameters(kToolMode, value, true), CApp::POST_COMBINE);
    EXPECT_FALSE(request.workerResult.valid());
  }
  EXPECT_TRUE(App().IsComboPending());
  EXPECT_EQ(ToolMode(), 1) << "nothing runs before the combination is posted";
  // A thread task cannot slip in front of the collected tasks.
  EXPECT_EQ(ErrorOf(Run(TZRID_CMD_UNDO, *None())),
            "Tasks are pending and so it is not possible to push CThreadTask");

  const int before = UndoPosition();
  // Without the flag, the call closes the combination: the writes 5, 6, 7 and 8 go out together
  // and the last one stands.
  CCommandRequest last = Run(TZRID_CMD_SET, *SetParameters(kToolMode, 8, true));
  ASSERT_TRUE(last.workerResult.valid());
  EXPECT_FALSE(last.workerResult.get()->Exists("Error"));
  EXPECT_FALSE(App().IsComboPending());
  EXPECT_EQ(ToolMode(), 8) << "the four writes ran first to last";
  EXPECT_EQ(UndoPosition(), before + 1) << "one request, one undo step";
  EXPECT_EQ(App().GetLib().GetUndoTaskName(),
            "TaskDataTreeChange, TaskDataTreeChange, TaskDataTreeChange, "
            "TaskDataTreeChange");

  // The same undo that was refused above goes through now that nothing is pending.
  CCommandRequest undo = Run(TZRID_CMD_UNDO, *None());
  ASSERT_TRUE(undo.workerResult.valid());
  EXPECT_EQ(ToolMode(), 1) << "one undo takes the four writes back";
}

TEST_F(AppCommandTest, SkipRepeatDropsOnlyTheSameCallAsTheLastOne) {
  const CRef three = SetParameters(kToolMode, 3, true);
  const CRef four = SetParameters(kToolMode, 4, true);
  EXPECT_TRUE(Run(TZRID_CMD_SET, *three, 0, true).workerResult.valid());
  const int after = UndoPosition();

  // A dropped repeat is no error: it answers with an empty table and has no worker result.
  CCommandRequest repeated = Run(TZRID_CMD_SET, *three, 0, true);
  EXPECT_EQ(repeated.immediate->GetTable().Size(), 0u);
  EXPECT_FALSE(repeated.workerResult.valid());
  EXPECT_EQ(UndoPosition(), after);

  // Without the flag, with other parameters, or after another command, the
  // same call runs.
  EXPECT_TRUE(Run(TZRID_CMD_SET, *three, 0, false).workerResult.valid());
  EXPECT_TRUE(Run(TZRID_CMD_SET, *four, 0, true).workerResult.valid());
  // The get becomes the last command, so the next write of 4 no longer counts as a repeat although
  // its parameters are unchanged.
  Run(TZRID_CMD_GET, *NTZR::NewVal(std::string(kToolMode)));
  EXPECT_TRUE(Run(TZRID_CMD_SET, *four, 0, true).workerResult.valid());
  // Three steps: the write of 3 without the flag, the first write of 4, and the write of 4 after
  // the get. The get itself adds none.
  EXPECT_EQ(UndoPosition(), after + 3);
}

TEST_F(AppCommandTest, GetGivesTheGuiThreadTheLiveValueAndOtherThreadsACopy) {
  const CRef path = NTZR::NewVal(std::string("Vars.EditMode"));
  CCommandRequest own = App().ExecuteCommand(TZRID_CMD_GET, *path, false, 0, false);
  // Compares addresses, not contents: the GUI thread receives the very node of the tree.
  EXPECT_EQ(own.immediate.Get(), App().GetNode("Vars.EditMode"));

  CCommandRequest copy = GetFromAnotherThread("Vars.EditMode");
  // Another thread gets a node of its own with equal contents, so later writes to the tree do not
  // change it while it is being read.
  EXPECT_NE(copy.immediate.Get(), App().GetNode("Vars.EditMode"));
  EXPECT_TRUE(*copy.immediate == *App().Get("Vars.EditMode"));
}

// Derived values (an island's measures, the document's sums) reach their
// sources through the live tree: the copy another thread gets has them
// computed, and reads them without reaching back.
TEST_F(AppCommandTest, AnotherThreadGetsDerivedValuesComputedOnTheGuiThread) {
  TESSORA_REQUIRE_MESH_FOLDER();
  App().BuildFeatures();
  world->ImportWithUVs(NTZRTest::MeshPath("suzanne_uv.obj"));
  const NTZR::CMultiMeshUV& mesh = App().GetLib().GetMesh();
  ASSERT_GE(mesh.GetIslandsNB(), 2u);

  // Path entry 1 is the island that GetIsland(1) returns, hence the two islands required above.
  const CRef island = GetFromAnotherThread("Lib.Mesh.Islands.1").immediate;
  ASSERT_TRUE(island && island->IsTable());
  EXPECT_DOUBLE_EQ(island->GetDoubleByPath("AreaUV"), mesh.GetIsland(1).GetDoubleByPath("AreaUV"));
  EXPECT_EQ(island->GetIntByPath("Genus.Euler"), mesh.GetIsland(1).GetIntByPath("Genus.Euler"));
  EXPECT_EQ(island->GetBox3dByPath("BBoxUV"), mesh.GetIsland(1).GetBox3dByPath("BBoxUV"));
  // Asks for a single derived number rather than a branch, so the computed value has to survive
  // being copied on its own.
  const CRef area = GetFromAnotherThread("Lib.Mesh.AreaUV").immediate;
  ASSERT_TRUE(area);
  EXPECT_DOUBLE_EQ(area->GetDouble(), mesh.GetDoubleByPath("AreaUV"));
}

TEST_F(AppCommandTest, APosterWaitingForTheWorkerLeavesTheCommandsFree) {
  // The first request's result is not collected yet: a second poster waits.
  CCommandRequest first =
      App().ExecuteCommand(TZRID_CMD_SET, *SetParameters(kToolMode, 5, true), false, 0, false);
  // If the worker were free, the second poster would not have to wait and the test would show
  // nothing.
  ASSERT_TRUE(App().IsWorkerBusy());

  std::promise<CCommandRequest> answered;
  std::future<CCommandRequest> answer = answered.get_future();
  std::thread script([&] {
    answered.set_value(
        App().ExecuteCommand(TZRID_CMD_SET, *SetParameters(kToolMode, 6, true), false, 0, false));
  });
  // Let the script's command be decided on this thread; it then waits for
  // the worker on its own thread, holding no lock.
  world->RunQueuedCalls();
  // The thread may not have queued its call by the first round, so a second round follows after a
  // pause. Only queued calls run here; the first result stays uncollected and the worker stays
  // busy.
  std::this_thread::sleep_for(20ms);
  world->RunQueuedCalls();
  CCommandRequest get =
      App().ExecuteCommand(TZRID_CMD_GET, *NTZR::NewVal(std::string(kToolMode)), false, 0, false);
  // Answered while the script is still waiting, hence 5 from the first request and not 6.
  EXPECT_EQ(get.immediate->GetInt(), 5);

  // Pumping collects the first result, which frees the worker for the script's request.
  EXPECT_TRUE(
      world->PumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 5s));
  script.join();
  world->CollectUntilReady();
  EXPECT_EQ(ToolMode(), 6);
}

TEST_F(AppCommandTest, AScriptsCommandsRunThroughTheGuiThreadAndReturnTheirOwnResults) {
  // Atomic because the script's thread sets it while the pumping thread reads it.
  std::atomic<bool> done{false};
  std::thread script([&] {
    RunLuaScript(
        "TzrSet({Path = 'Vars.EditMode.ToolMode', Value = 4, UndoAble = true})\n"
        "local mode = TzrGet('Vars.EditMode')\n"
        "TzrSet({Path = 'Vars.EditMode.AreaTool', Value = mode.ToolMode + 5})\n");
    done = true;
  });
  EXPECT_TRUE(world->PumpUntil([&] { return done.load(); }, 10s));
  script.join();
  EXPECT_EQ(ToolMode(), 4);
  // 4 + 5 = 9; had the get been answered before the first write ran, the starting mode would have
  // given 1 + 5 = 6.
  EXPECT_EQ(App().GetIntByPath("Vars.EditMode.AreaTool"), 9)
      << "the second command read what the first one wrote";
}

TEST_F(AppCommandTest, AnActionThreadWaitsForItsCommandsOutput) {
  std::promise<CRef> answered;
  std::future<CRef> answer = answered.get_future();
  std::thread action([&] {
    const CTaskDataTreeChangeParam refresh("!", CRef(), false, false);
    answered.set_value(App().ExecuteCommandAndWait(TZRID_CMD_SET, refresh, false));
  });
  // The action's thread is blocked until this one has collected its result, so joining it without
  // pumping first would leave both waiting for each other.
  EXPECT_TRUE(
      world->PumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 5s));
  action.join();
  const CRef output = answer.get();
  ASSERT_TRUE(output->IsTable());
  // The output carries the path given in the parameters, which identifies it as the result of this
  // command.
  EXPECT_EQ(output->GetStringByPath("Path"), "!");
  EXPECT_FALSE(App().IsWorkerBusy()) << "the GUI collected the result before the thread went on";
}

}  // namespace
