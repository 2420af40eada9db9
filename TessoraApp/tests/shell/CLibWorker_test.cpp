/*
 * Runs the same set of tests against two runners that carry out library requests, one on a thread
 * of its own and one inline, and checks what the GUI gets to see of them. A test posts a request
 * and then plays the GUI: it polls the worker, records the state and result table of a waiting
 * output, and acknowledges it so that the worker can go on. The poster gets the final result
 * through a future as well, so most checks compare the two routes. Without the polling, a request
 * would never get back to Ready.
 */
#include "shell/CLibWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/ctaskcombo.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "pack/ctaskpack.h"
#include "shell/CAppException.h"
#include "shell/CAppViewport.h"
#include "shell/CLibThread.h"
#include "shell/ExceptionReports.h"
#include "support/inlinerunner.h"
#include "support/scriptedtask.h"
#include "testsupport/meshfolder.h"
#include "testsupport/packtestdocuments.h"
#include "value/cex.h"

namespace {

using namespace std::chrono_literals;
using NTZRAppTest::CScriptedTask;

NTZR::CRef NewTask(bool undoable, CScriptedTask::Body body) {
  return NTZR::CRef(new CScriptedTask(undoable, std::move(body)));
}

// Counts top-level entries, so a nested table counts as one. Tests use it to show that a result
// holds nothing besides the entry they read.
std::size_t EntryCount(const NTZR::CRef& table) { return table->GetTable().Size(); }

NTZR::CRef ImportOf(const std::string& path) {
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(path));
  params->Add("File.XYZUVW", NTZR::NewVal(true));
  return NTZR::CRef(new NTZR::CTaskImport(params));
}

// With showPath false the flag is left out altogether, not stored as false.
NTZR::CRef ExportOf(const std::string& path, bool showPath) {
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(path));
  if (showPath) params->Add("__UpdateUIObjFileName", NTZR::NewVal(true));
  return NTZR::CRef(new NTZR::CTaskExport(params));
}

// Reads the error from the result the task itself keeps, independent of the table the worker hands
// over. The caller has to hold its own reference to the task across the run. The cast is
// unchecked, so the value must really be a CTask.
std::string ErrorMessageOf(const NTZR::CRef& task) {
  return NTZR::NTaskResult::GetErrorMsg(static_cast<const NTZR::CTask*>(task.Get())->GetResult());
}

// Both runners behind one fixture: the GUI side is this test's thread, its
// idle pass records every hand-over and acknowledges it.
template <class RUNNER>
class LibWorkerTest : public testing::Test {
 protected:
  // A snapshot of one output, taken before it is acknowledged. The result is held by reference
  // count, so tests can still read it after later requests have run.
  struct SHandover {
    int state = 0;
    NTZR::CRef result;
    // Whether the poster's own result was there when the GUI saw the end.
    bool posterResultReady = false;
  };

  // Start comes last, so the callbacks and the idle pass are in place before the first request can
  // run. The idle pass is the same Collect the tests call, which lets a Post that has to wait on
  // this thread take outputs itself.
  LibWorkerTest() : worker(lib) {
    lib.SetTaskQueueSize(8);
    worker.InstallLibCallbacks();
    worker.SetIdlePass([this] { Collect(); });
    EXPECT_TRUE(worker.Start());
  }
  // Stops the worker in the destructor body, while the library and the handover list that its
  // callbacks use still exist. A worker that does not end within five seconds fails the test.
  ~LibWorkerTest() override { EXPECT_TRUE(worker.StopAndJoin(5s)); }

  // Does nothing when no output waits, so it can be called at any rate. Otherwise it takes state
  // and result first and acknowledges last, because the acknowledgement lets the worker move on to
  // its next output.
  void Collect() {
    if (!worker.HasOutput()) return;
    SHandover handover{worker.GetState(), worker.GetResult(), false};
    // A future that was never assigned must not be waited on, hence the valid() test first. The
    // wait of zero seconds only polls, so the GUI side never blocks here.
    handover.posterResultReady =
        pending.valid() && pending.wait_for(0s) == std::future_status::ready;
    handovers.push_back(handover);
    worker.Acknowledge();
  }

  // Sleeps a millisecond between passes to leave the worker time to run. There is no time limit: a
  // worker that stays busy hangs the test instead of failing it.
  void CollectUntilReady() {
    while (worker.IsBusy()) {
      std::this_thread::sleep_for(1ms);
      Collect();
    }
  }

  // Posts from the GUI thread, collects until Ready, returns the poster's
  // result.
  NTZR::CRef Run(const CThreadTask& request) {
    // Kept in the member so that Collect can ask whether this request's result is ready. An idle
    // pass that runs inside Post still sees the future of the request before, or an empty one.
    pending = worker.Post(request);
    CollectUntilReady();
    // The request has ended by now, so everything a task body captured by reference in the calling
    // test was alive while it ran. The shared future stays valid after get().
    return pending.get();
  }
  NTZR::CRef Run(NTZR::CRef task, std::int32_t kind = CThreadTask::KIND_NONE) {
    return Run(CThreadTask(std::move(task), kind));
  }

  // Needs at least one recorded handover. The reference may dangle once another one is recorded,
  // so read it before the next Run.
  const SHandover& LastHandover() const { return handovers.back(); }

  // Declared before the worker, which is built on it; members are destroyed in reverse order, so
  // the library also outlives the worker.
  NTZR::CTessora lib;
  RUNNER worker;
  std::shared_future<NTZR::CRef> pending;
  std::vector<SHandover> handovers;
};

using Runners = testing::Types<CLibThread, NTZRAppTest::CInlineLibRunner>;
// Each test below is instantiated once per runner, so an expectation has to hold for the threaded
// and the inline one alike.
TYPED_TEST_SUITE(LibWorkerTest, Runners);

TYPED_TEST(LibWorkerTest, RequestWithoutTaskEndsFinishedWithAnEmptyResult) {
  const NTZR::CRef result = this->Run(CThreadTask(CThreadTask::KIND_NONE));
  ASSERT_EQ(this->handovers.size(), 1u);
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
  EXPECT_TRUE(this->LastHandover().posterResultReady);
  // Compares pointers: the poster and the GUI get the same table object, not two equal ones.
  EXPECT_EQ(result.Get(), this->LastHandover().result.Get());
  EXPECT_EQ(EntryCount(result), 0u);
  EXPECT_EQ(this->worker.GetState(), CLibWorker::STATE_READY);
}

// An exception that leaves the task ends the request as FAILED, with the message as the single
// entry "Error". The poster still gets a table through its future, not a rethrown exception.
TYPED_TEST(LibWorkerTest, LibraryErrorFailsTheRequestWithExactlyItsMessage) {
  const NTZR::CRef result =
      this->Run(NewTask(false, [](NTZR::CTessora&, CScriptedTask&) { throw NTZR::CEx("abc"); }));
  ASSERT_EQ(this->handovers.size(), 1u);
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FAILED);
  EXPECT_TRUE(this->LastHandover().posterResultReady);
  ASSERT_EQ(EntryCount(result), 1u);
  EXPECT_EQ(result->GetStringByPath("Error"), "abc");
}

TYPED_TEST(LibWorkerTest, EveryExceptionKindBecomesItsErrorText) {
  const std::string saveLine =
      "Save your work in a new file, quit Tessora, reload it with Load UV mode";
  // Only the start of the text is compared, so a report may go on after it. The expected reports
  // are built by the same functions the application uses, and the code fault is built from the
  // very object that is thrown.
  struct SCase {
    const char* name;
    std::function<void()> raise;
    std::string expectedStart;
  };
  const NTZR::CCodeEx codeFault("file.cpp", 12, "void F()", "");
  const std::vector<SCase> cases = {
      {"code fault", [&] { throw codeFault; }, BuildCodeExceptionReport(codeFault)},
      {"application fault", [] { throw CAppException("void G()", "CDispPrimSet", 3); },
       BuildProgramExceptionReport()},
      {"out of memory", [] { throw std::bad_alloc(); },
       "Not enough memory (std::bad_alloc)\n" + saveLine + ".\n\n"},
      {"standard exception", [] { throw std::runtime_error("boom"); }, "boom\n" + saveLine + "\n"},
      {"anything else", [] { throw 7; }, "Unknown exception\n" + saveLine + "\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NTZR::CRef result =
        this->Run(NewTask(false, [&](NTZR::CTessora&, CScriptedTask&) { c.raise(); }));
    EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FAILED);
    const std::string text = result->GetStringByPath("Error");
    // substr shortens the text to the expected length. A text that is too short simply compares
    // unequal, since starting at position 0 cannot throw.
    EXPECT_EQ(text.substr(0, c.expectedStart.size()), c.expectedStart);
  }
  // The worker goes on after every one of them.
  this->Run(CThreadTask(CThreadTask::KIND_NONE));
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
}

// The position in the list is the position of the handover: nine messages and the end of the
// request make ten. Level 9 has no key, so its update must arrive with an empty table.
TYPED_TEST(LibWorkerTest, LibraryMessagesAreHandedOverOneAtATimeUnderTheirLevelsKey) {
  const std::vector<std::pair<std::uint32_t, std::string>> levels = {
      {0, "Debug"},   {1, "DebugBox"},   {2, "Info"},     {3, "Warning"}, {4, "Error"},
      {5, "InfoBox"}, {6, "WarningBox"}, {7, "ErrorBox"}, {9, ""}};
  this->Run(NewTask(false, [&](NTZR::CTessora& lib, CScriptedTask&) {
    for (const auto& [level, key] : levels) lib.SendMessage("text " + key, level);
  }));
  ASSERT_EQ(this->handovers.size(), levels.size() + 1);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE(levels[i].first);
    const auto& handover = this->handovers[i];
    EXPECT_EQ(handover.state, CLibWorker::STATE_UPDATE);
    if (levels[i].second.empty()) {
      // Nothing stored, yet the runner waited for the acknowledgement.
      EXPECT_EQ(EntryCount(handover.result), 0u);
    } else {
      ASSERT_EQ(EntryCount(handover.result), 1u);
      EXPECT_EQ(handover.result->GetStringByPath(levels[i].second), "text " + levels[i].second);
    }
  }
  // An "Error" message does not fail the request that sent it.
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
  // The final table is empty, so entries from the updates do not linger in the result of the
  // request.
  EXPECT_EQ(EntryCount(this->LastHandover().result), 0u);
}

// Live data and the task's own output both use the key "LibOutput". The update has "LibOutputName"
// beside it, while the final table has the output alone, which the entry count of 1 proves.
TYPED_TEST(LibWorkerTest, LiveOutputIsHandedOverWithItsNameAndTheTaskOutputAtTheEnd) {
  const NTZR::CRef live = NTZR::NewVal(5);
  const NTZR::CRef result = this->Run(NewTask(false, [&](NTZR::CTessora& lib, CScriptedTask& task) {
    lib.SendLiveData("SubMesh", live);
    task.SetOutput(NTZR::NewVal(std::string("done")));
  }));
  ASSERT_EQ(this->handovers.size(), 2u);
  const NTZR::CRef update = this->handovers[0].result;
  EXPECT_EQ(update->GetStringByPath("LibOutputName"), "SubMesh");
  EXPECT_EQ(update->GetIntByPath("LibOutput"), 5);
  ASSERT_EQ(EntryCount(result), 1u);
  EXPECT_EQ(result->GetStringByPath("LibOutput"), "done");
}

TYPED_TEST(LibWorkerTest, GuiPosterWaitingBehindAnUpdateCollectsItAndThenStores) {
  // The future is dropped on purpose; this request is followed through its handovers. While they
  // are collected inside the next Post, pending is still empty, so posterResultReady is checked
  // for the last handover alone.
  this->worker.Post(CThreadTask(NewTask(false,
                                        [](NTZR::CTessora& lib, CScriptedTask&) {
                                          lib.SendMessage(std::string("step"),
                                                          NTZR::CTessora::MESSAGE_INFO);
                                        }),
                                CThreadTask::KIND_NONE));
  // Posted at once from the GUI thread: its own idle passes must take the
  // first request's update and result before its request can be stored.
  this->pending = this->worker.Post(CThreadTask(CThreadTask::KIND_NONE));
  this->CollectUntilReady();
  ASSERT_EQ(this->handovers.size(), 3u);
  EXPECT_EQ(this->handovers[0].state, CLibWorker::STATE_UPDATE);
  EXPECT_EQ(this->handovers[0].result->GetStringByPath("Info"), "step");
  EXPECT_EQ(this->handovers[1].state, CLibWorker::STATE_FINISHED);
  EXPECT_EQ(this->handovers[2].state, CLibWorker::STATE_FINISHED);
  EXPECT_TRUE(this->handovers[2].posterResultReady);
}

TYPED_TEST(LibWorkerTest, UndoWithNothingToUndoEndsFinishedWithAnEmptyResult) {
  const NTZR::CRef result = this->Run(CThreadTask(CThreadTask::KIND_UNDO));
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
  EXPECT_EQ(EntryCount(result), 0u);
}

// The quit request runs through the normal cycle and ends like any other, or Run would not return.
// The flag is what remains for the caller to read afterwards.
TYPED_TEST(LibWorkerTest, QuitRequestRaisesTheQuitFlag) {
  EXPECT_FALSE(this->worker.IsQuitRequested());
  this->Run(CThreadTask(CThreadTask::KIND_QUIT));
  EXPECT_TRUE(this->worker.IsQuitRequested());
}

TYPED_TEST(LibWorkerTest, GestureMovesReachOnlyTheGesturesOwnTask) {
  auto* first = new CScriptedTask(true, nullptr);
  // The counters are shared pointers copied out before the task is given away. They stay readable
  // whatever happens to the task, while the raw pointer must not be used after the Run below.
  const std::shared_ptr<int> firstUpdates = first->updates;
  const std::shared_ptr<int> firstEnds = first->endDos;
  this->Run(NTZR::CRef(first));
  // A move carries a value but no task; the worker has to know which gesture it belongs to. That
  // makes the failing second press below the interesting case, because the first task must not be
  // taken for its owner.
  CThreadTask move(CThreadTask::KIND_UPDATE);
  move.Data = NTZR::NewVal(1.0);
  EXPECT_EQ(EntryCount(this->Run(move)), 0u);
  EXPECT_EQ(*firstUpdates, 1);

  // A second gesture whose task fails at the press: its moves and release
  // must leave the first task alone.
  this->Run(NewTask(true, [](NTZR::CTessora&, CScriptedTask&) { throw NTZR::CEx("press"); }));
  const NTZR::CRef dropped = this->Run(move);
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
  // A dropped move is not an error: the request ends FINISHED and just leaves a debug message in
  // its result.
  EXPECT_NE(dropped->GetStringByPath("Debug").find("Update dropped"), std::string::npos);
  this->Run(CThreadTask(CThreadTask::KIND_ENDDO));
  EXPECT_EQ(*firstUpdates, 1);
  EXPECT_EQ(*firstEnds, 0);
}

TYPED_TEST(LibWorkerTest, PostersOnOtherThreadsEachGetTheirOwnResult) {
  constexpr int kThreads = 4;
  constexpr int kRequests = 20;
  std::atomic<int> mismatches{0};
  std::atomic<int> done{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        // Unique for each request as long as kRequests stays at or below 1000: thread 0 uses 0 to
        // 19, thread 1 uses 1000 to 1019, thread 3 ends at 3019. A result that reached the wrong
        // poster therefore shows.
        const int number = t * 1000 + i;
        auto result = this->worker.Post(CThreadTask(
            NewTask(false, [number](NTZR::CTessora&,
                                    CScriptedTask& task) { task.SetOutput(NTZR::NewVal(number)); }),
            CThreadTask::KIND_NONE));
        if (result.get()->GetIntByPath("LibOutput") != number) ++mismatches;
      }
      ++done;
    });
  }
  // Both conditions are needed. A poster's result is ready before the GUI has collected the end of
  // its request, so the last handover can still be waiting when all four posters are done.
  while (done.load() < kThreads || this->worker.IsBusy()) {
    std::this_thread::sleep_for(1ms);
    this->Collect();
  }
  // Joined only after the collecting loop. Joining earlier would block the thread that
  // acknowledges outputs while the posters wait for their results.
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(this->handovers.size(), static_cast<std::size_t>(kThreads * kRequests));
}

// A pack lays the islands out anew: its result carries the box the UV view
// frames (the islands and the tile holding them) and when the request
// started, so that a view the user moved meanwhile stays. Other tasks carry
// neither.
TYPED_TEST(LibWorkerTest, APackResultCarriesTheLayoutsFrameAndItsStart) {
  NTZRTest::BuildSquares(this->lib, std::vector<double>(6, 0.1));
  NTZRTest::FillFirstTile(this->lib);
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Translate", NTZR::NewVal(true));
  // Taken before the request is posted, so the start time in the result must lie between this
  // value and the clock read after the run.
  const double before = SteadyClockSeconds();
  const NTZR::CRef packed = this->Run(NTZR::CRef(new NTZR::CTaskPack(params)));
  ASSERT_TRUE(packed->Exists("FrameUV")) << packed->ToString();
  const NTZR::CBox3D frame = packed->GetBox3dByPath("FrameUV");
  EXPECT_EQ(frame.GetXMin(), 0.0);
  EXPECT_EQ(frame.GetYMin(), 0.0);
  EXPECT_EQ(frame.GetXMax(), 1.0);
  EXPECT_EQ(frame.GetYMax(), 1.0);
  EXPECT_EQ(frame.GetZMax(), 0.0) << "the flat layout's depth, not the tile's";
  const double start = packed->GetDoubleByPath("FrameUVSince");
  EXPECT_GE(start, before);
  EXPECT_LE(start, SteadyClockSeconds());

  // An undoable task that does nothing, to show that the frame comes from packing and not from
  // being undoable.
  const NTZR::CRef other = this->Run(NewTask(true, [](NTZR::CTessora&, CScriptedTask&) {}));
  EXPECT_FALSE(other->Exists("FrameUV"));
  EXPECT_FALSE(other->Exists("FrameUVSince"));
  // The one-click automatic seams post a combination that ends with a pack.
  const NTZR::CRef combined = this->Run(
      NTZR::CRef(new NTZR::CTaskCombo("Auto", NewTask(true, [](NTZR::CTessora&, CScriptedTask&) {}),
                                      NTZR::CRef(new NTZR::CTaskPack(params)))));
  EXPECT_TRUE(combined->Exists("FrameUV")) << combined->ToString();
  EXPECT_FALSE(combined->Exists("WarningBox"));
}

// Islands a pack leaves outside their tile (their scale kept, too large for
// it) are said in a box as well as in the task's warning; a script, which
// allows no boxes, reads the warning alone.
TYPED_TEST(LibWorkerTest, IslandsLeftOutsideTheTileAreSaidInABox) {
  NTZRTest::BuildSquares(this->lib, std::vector<double>(20, 0.4));
  NTZRTest::FillFirstTile(this->lib);
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Translate", NTZR::NewVal(true));
  params->Add("LayoutScalingMode", NTZR::NewVal(0));
  for (const bool boxes : {true, false}) {
    // The setting stays with the worker, so the second round has to switch it off. The warning
    // inside LibOutput must be there in both rounds; the box follows the setting.
    this->worker.SetMessageBoxesAllowed(boxes);
    const NTZR::CRef result = this->Run(NTZR::CRef(new NTZR::CTaskPack(params)));
    ASSERT_TRUE(result->Exists("LibOutput.Warning.IslandsOutside")) << result->ToString();
    ASSERT_EQ(result->Exists("WarningBox"), boxes);
    if (boxes) {
      EXPECT_EQ(result->GetStringByPath("WarningBox"),
                NTZR::NTaskResult::GetWarningMsg(result->Get("LibOutput")));
    }
  }
}

// A script thread waits for its result to be collected: it sleeps until the
// GUI's acknowledgement, and a stopped worker ends the wait too.
TYPED_TEST(LibWorkerTest, WaitUntilReadyEndsAtTheAcknowledgementOrTheStop) {
  // The stop round has to come last, because a stopped worker takes no further part in the test.
  // The fixture's destructor then stops it a second time and expects success again.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "acknowledged");
    this->pending = this->worker.Post(CThreadTask(CThreadTask::KIND_NONE));
    // The result is ready here but not collected. This is the gap WaitUntilReady covers: the
    // poster has its answer while the worker is not Ready yet.
    this->pending.wait();
    std::atomic<bool> returned{false};
    std::thread script([&] {
      this->worker.WaitUntilReady();
      returned = true;
    });
    // Gives a wait that ends too early the time to show itself. On a slow machine the check can
    // miss such a fault, but it cannot fail without one.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load()) << "nobody collected yet";
    if (stop) {
      this->worker.StopAndJoin(5s);
    } else {
      this->Collect();
    }
    script.join();
    EXPECT_TRUE(returned.load());
  }
}

TYPED_TEST(LibWorkerTest, FailedImportKeepsTheOpenDocumentAndStillReportsTheMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CRef opened =
      this->Run(ImportOf(NTZRTest::MeshPath("spot_quadrangulated.obj")), CThreadTask::KIND_IMPORT);
  ASSERT_FALSE(opened->Exists("ErrorBox"));
  const std::uint32_t triangles = std::as_const(this->lib).GetMesh().GetTrisNB();
  ASSERT_GT(triangles, 0u);
  // A document just read is saved as it stands; any other request may
  // change it.
  EXPECT_FALSE(this->worker.HasUnsavedChanges());
  this->Run(CThreadTask(CThreadTask::KIND_NONE));
  EXPECT_TRUE(this->worker.HasUnsavedChanges());

  const std::string missing = NTZRTest::MeshPath("no_such_mesh.obj");
  for (const bool scriptRuns : {false, true}) {
    SCOPED_TRACE(scriptRuns ? "while a script runs" : "from the interface");
    this->worker.SetMessageBoxesAllowed(!scriptRuns);
    // Kept in a variable so that the error can be read from the task after the run. A failed
    // import ends FINISHED, since the task records the error in its result instead of throwing.
    const NTZR::CRef task = ImportOf(missing);
    const NTZR::CRef result = this->Run(task, CThreadTask::KIND_IMPORT);
    EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
    const std::string message = ErrorMessageOf(task);
    ASSERT_FALSE(message.empty());
    if (scriptRuns) {
      EXPECT_FALSE(result->Exists("ErrorBox"));
    } else {
      // The import's box text has a trailing space after the message; the box of a failed export,
      // tested below, has none.
      EXPECT_EQ(result->GetStringByPath("ErrorBox"), message + " ");
    }
    for (const char* key : {"Mesh", "SymPlane", "BBoxUV", "BBox3D"}) {
      EXPECT_TRUE(result->Exists(key)) << key;
    }
    // The kept document still comes from its own file: Save must not write
    // to the path that failed.
    EXPECT_FALSE(result->Exists("ObjFilePath"));
    EXPECT_EQ(std::as_const(this->lib).GetMesh().GetTrisNB(), triangles);
    // The display keeps what it shows: no new document to rebuild.
    EXPECT_EQ(this->worker.GetChangeReport().GetTaskFlags() & NTZR::CTask::UNDO_MESH, 0u);
  }
}

TYPED_TEST(LibWorkerTest, ExportFailureGivesAnErrorBoxAndSuccessItsPathWhenAsked) {
  TESSORA_REQUIRE_MESH_FOLDER();
  this->Run(ImportOf(NTZRTest::MeshPath("spot_quadrangulated.obj")), CThreadTask::KIND_IMPORT);

  // Makes the document count as changed, so that the failed export can be seen to leave it
  // unsaved.
  this->Run(CThreadTask(CThreadTask::KIND_NONE));
  const unsigned exportsBefore = this->worker.GetFinishedExportCount();
  const NTZR::CRef failing = ExportOf("", true);
  const NTZR::CRef failed = this->Run(failing, CThreadTask::KIND_EXPORT);
  EXPECT_EQ(this->LastHandover().state, CLibWorker::STATE_FINISHED);
  ASSERT_FALSE(ErrorMessageOf(failing).empty());
  EXPECT_EQ(failed->GetStringByPath("ErrorBox"), ErrorMessageOf(failing));
  EXPECT_FALSE(failed->Exists("ObjFilePath"));
  // A save that wrote nothing leaves the work unsaved, and says so.
  EXPECT_EQ(this->worker.GetFinishedExportCount(), exportsBefore + 1);
  EXPECT_FALSE(this->worker.DidLastExportSucceed());
  EXPECT_TRUE(this->worker.HasUnsavedChanges());

  const std::string path = testing::TempDir() + "worker_export.obj";
  // Both rounds write to the same path, so the second one also covers exporting over an existing
  // file. The path is reported only when the request asked for it.
  for (const bool showPath : {false, true}) {
    const NTZR::CRef result = this->Run(ExportOf(path, showPath), CThreadTask::KIND_EXPORT);
    EXPECT_FALSE(result->Exists("ErrorBox"));
    EXPECT_EQ(result->Exists("ObjFilePath"), showPath);
    if (showPath) {
      EXPECT_EQ(result->GetStringByPath("ObjFilePath"), path);
    }
    EXPECT_TRUE(this->worker.DidLastExportSucceed());
    EXPECT_FALSE(this->worker.HasUnsavedChanges());
  }
}

}  // namespace
