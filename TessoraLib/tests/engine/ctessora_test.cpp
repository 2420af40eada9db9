/*
 * Runs the library object through its undo queue, its memory budget, rollback after failures, the
 * link between the current UV set and the document mesh, cancelling from a second thread, and the
 * callbacks. Small tasks whose change is a function passed in are handed to Do, and the tests then
 * read back slot names, slot keys, positions and UV lists. A new library has no slots, so a test
 * that expects history sets the queue size before its first Do; changing the size later empties
 * the queue. Callback output lands in global lists, cleared before use.
 */
#include "engine/ctessora.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/cmeshio.h"
#include "engine/ctask.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/changetask.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CEx;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTask;
using NTZR::CTessora;
using NTZR::CThreadTask;
using NTZR::CVal;
using NTZR::CVector3;
using NTZRTest::BuildDocument;
using NTZRTest::MakeDocumentMeshTheCurrentUVSet;

// ---- Fixtures ------------------------------------------------------------------------

// A task whose change is a function of the library object, between the base's
// before and after capture; it may claim a size of its own for the undo
// budget, report an "Error", or start a new document ("Flush").
class CTestTask : public NTZRTest::CChangeTask {
 public:
  CTestTask(const std::string& name, std::int32_t flags = 0, Change change = nullptr)
      : CChangeTask(flags, name, std::move(change), true) {}
  CTestTask(const CTestTask& other) : CChangeTask(other), m_size(other.m_size) {}
  CVal* Clone() const override { return new CTestTask(*this); }

  // Zero stands for no claim and falls back to the real size, so a test cannot claim a size of
  // zero.
  std::uint64_t GetSizeInMem() const override {
    return m_size != 0 ? m_size : CTask::GetSizeInMem();
  }

  CTestTask& Size(std::uint64_t bytes) {
    m_size = bytes;
    return *this;
  }
  CTestTask& Error() {
    ReportError();
    return *this;
  }
  CTestTask& Flush() {
    GetBoolRefByPath("Flush") = true;
    return *this;
  }
  CTestTask& NotUndoAble() {
    SetUndoAble(false);
    return *this;
  }

 private:
  std::uint64_t m_size = 0;
};

// Takes the raw pointer so that a test can write &(new CTestTask("A"))->Error(): the setter
// returns a reference to the new object, and its address is that same object.
CRef Task(CTestTask* task) { return CRef(task); }

void MoveUVs(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    mesh.GetVert(v).SetUVW(mesh.GetVert(v).GetUVW() + CVector3(0.5, 0.25, 0.0));
  }
}

std::vector<std::string> SlotKeys(const CTessora& lib) {
  std::vector<std::string> keys;
  const NTZR::CTable& queue = lib.GetTableByPath("TaskQueue");
  for (std::size_t i = 0; i < queue.Size(); ++i) keys.push_back(queue.GetEntry(i).key);
  return keys;
}

// An empty slot within the queue gives a null task and shows as "-"; an index past the end would
// throw instead.
std::vector<std::string> SlotNames(const CTessora& lib) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < lib.GetTaskQueueSize(); ++i) {
    names.push_back(lib.GetTask(i) ? lib.GetTask(i)->GetName() : "-");
  }
  return names;
}

std::vector<CVector3> UVsOf(const CTessora& lib) {
  std::vector<CVector3> uvs;
  const CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

// ---- Construction --------------------------------------------------------------------------

TEST(Tessora, StartsWithAnEmptyDocumentAndNoUndo) {
  CTessora lib;
  const NTZR::CTable& children = lib.GetTable();
  ASSERT_EQ(children.Size(), 4u);
  EXPECT_EQ(children.GetEntry(0).key, "Mesh");
  EXPECT_EQ(children.GetEntry(1).key, "TaskQueue");
  EXPECT_EQ(children.GetEntry(2).key, "UVSets");
  EXPECT_EQ(children.GetEntry(3).key, "CurrentUVSetName");
  EXPECT_EQ(lib.GetMesh().GetParent(), &lib);
  EXPECT_EQ(lib.GetTaskQueueSize(), 0u);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
  EXPECT_EQ(lib.GetRedoTaskName(), "none");
  EXPECT_EQ(lib.GetState().RunState.load(), CTessora::RUNSTATE_IDLE);
  EXPECT_EQ(lib.GetState().Step.load(), -1);
  EXPECT_EQ(lib.GetState().UndoMemoryLimit, 1000000000u);
  EXPECT_EQ(CVal::UserTypeFactory, &CTessora::ValueFactory);
  EXPECT_TRUE(CTessora::ValueFactory("CSubMeshGroup", nullptr));
  EXPECT_FALSE(CTessora::ValueFactory("CSubMesh", nullptr));
}

TEST(Tessora, RayTracingStartsOnceAndMayBeAskedAgain) {
  EXPECT_NO_THROW(CTessora::InitRayTracing());
  EXPECT_NO_THROW(CTessora::InitRayTracing());
}

// ---- Undo queue ----------------------------------------------------------------------------

TEST(TessoraQueue, AFullQueueDropsItsOldestEntryAndSlotsKeepTheirKeys) {
  CTessora lib;
  lib.SetTaskQueueSize(3);
  CDataRepport report;
  // Four tasks meet three slots. A, B and C take the keys Task0 to Task2; for D the oldest task
  // goes, the others move down one slot, and the last slot gets the key Task3. The number comes
  // from a running count of filed tasks, while the other keys stay with their slots: B now sits
  // under Task0.
  for (const char* name : {"A", "B", "C", "D"}) lib.Do(Task(new CTestTask(name)), report);
  EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(SlotKeys(lib), (std::vector<std::string>{"Task0", "Task1", "Task3"}));
  EXPECT_EQ(lib.GetUndoPosition(), 2);
  EXPECT_EQ(lib.GetUndoTaskName(), "D");
  EXPECT_EQ(lib.GetTask(2)->GetParent(), lib.GetNode("TaskQueue"));

  // Undo returns the task it took back. D stays available as the redo entry until another task is
  // filed.
  CRef undone = lib.Undo(report);
  ASSERT_TRUE(undone);
  EXPECT_EQ(dynamic_cast<CTask&>(*undone).GetName(), "D");
  EXPECT_EQ(lib.GetRedoTaskName(), "D");
  EXPECT_EQ(lib.GetUndoTaskName(), "C");

  // E takes the slot of the undone D, so nothing can be redone and no older task has to go. The
  // count had reached 4, hence Task4.
  lib.Do(Task(new CTestTask("E")), report);
  EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"B", "C", "E"}));
  EXPECT_EQ(SlotKeys(lib), (std::vector<std::string>{"Task0", "Task1", "Task4"}));
  EXPECT_EQ(lib.GetUndoPosition(), 2);
  EXPECT_EQ(lib.GetRedoTaskName(), "none");
}

TEST(TessoraQueue, WithoutSlotsTasksRunButNothingIsFiled) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  BuildDocument(lib, "suzanne_uv.obj");
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  // The task still changes the document; having no slot affects the history and not the run. Undo
  // and Redo then return an empty reference instead of throwing.
  lib.Do(Task(new CTestTask("Move", CTask::UNDO_UVS, MoveUVs)), report);
  EXPECT_NE(UVsOf(lib), before);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  EXPECT_FALSE(lib.Undo(report));
  EXPECT_FALSE(lib.Redo(report));
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
}

TEST(TessoraQueue, UnfiledTasksLeaveQueueAndPositionAlone) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  CDataRepport report;
  lib.Do(Task(new CTestTask("A")), report);
  // Two ways to stay out of the queue: a task that cannot be undone, and one that reports an
  // error. The position stays at 0, where A was put.
  lib.Do(Task(&(new CTestTask("Hidden"))->NotUndoAble()), report);
  lib.Do(Task(&(new CTestTask("Broken"))->Error()), report);
  EXPECT_EQ(lib.GetUndoPosition(), 0);
  EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"A", "-", "-", "-"}));
}

TEST(TessoraQueue, ResizingEmptiesTheHistoryButTheSameSizeKeepsIt) {
  CTessora lib;
  lib.SetTaskQueueSize(3);
  CDataRepport report;
  lib.Do(Task(new CTestTask("A")), report);
  lib.SetTaskQueueSize(3);
  EXPECT_EQ(lib.GetUndoTaskName(), "A");
  // Even a larger size throws the history away. The five fresh slots have empty keys, and valid
  // indexes run from 0 to 4.
  lib.SetTaskQueueSize(5);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  EXPECT_EQ(SlotKeys(lib), std::vector<std::string>(5));
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
  EXPECT_THROW(lib.GetTask(5), CVal::CExBadArrayIndex);
}

TEST(TessoraQueue, UpdateAndEndDoWithoutACurrentTaskAreIndexErrors) {
  CTessora lib;
  lib.SetTaskQueueSize(2);
  CDataRepport report;
  // With nothing filed the position is -1, which is no valid index. The two free slots do not
  // help, since a current task is needed.
  EXPECT_THROW(lib.Update(report, CRef()), CVal::CExBadArrayIndex);
  EXPECT_THROW(lib.EndDo(report, CRef()), CVal::CExBadArrayIndex);
  lib.Do(Task(new CTestTask("A")), report);
  EXPECT_NO_THROW(lib.Update(report, NTZR::NewVal(1)));
  EXPECT_NO_THROW(lib.EndDo(report, NTZR::NewVal(1)));
}

// ---- Undo budget -----------------------------------------------------------------------------

TEST(TessoraBudget, AHugeFirstTaskIsFiledWithoutDroppingAnything) {
  CTessora lib;
  lib.SetTaskQueueSize(5);
  CDataRepport report;
  lib.Do(Task(&(new CTestTask("Huge"))->Size(2000000000ull)), report);
  EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"Huge", "-", "-", "-", "-"}));
  // The total is three times the sum of the filed sizes and the mesh size. With 2000000000 it
  // passes 6000000000, more than 32 bits can hold.
  EXPECT_EQ(lib.GetSizeInMem(),
            3 * (2000000000ull + static_cast<std::uint32_t>(lib.GetMesh().GetSizeInMemValue())));
}

TEST(TessoraBudget, OverTheLimitExactlyOneOldEntryGoesPerFiledTask) {
  // 3 x 1.5e9 wraps to about 2e8 in 32 bits, under the limit: the sums must
  // stay 64-bit for the budget to hold.
  for (const std::uint64_t big : {400000000ull, 1500000000ull}) {
    // Counted three times, 400000000 comes to 1200000000 and is already over the default limit of
    // 1000000000. Filing Big therefore drops A although the five slots are not full, and B moves
    // to slot 0.
    SCOPED_TRACE(big);
    CTessora lib;
    lib.SetTaskQueueSize(5);
    CDataRepport report;
    lib.Do(Task(new CTestTask("A")), report);
    lib.Do(Task(new CTestTask("B")), report);
    lib.Do(Task(&(new CTestTask("Big"))->Size(big)), report);
    EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"B", "Big", "-", "-", "-"}));
    EXPECT_EQ(lib.GetUndoPosition(), 1);
    // Still over the limit: one more goes, and only one.
    lib.Do(Task(new CTestTask("C")), report);
    EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"Big", "C", "-", "-", "-"}));
  }
}

// ---- A new document drops the history ------------------------------------------------------

TEST(TessoraHistory, AFlushTaskLeavesNothingToUndoOrRedo) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  CDataRepport report;
  lib.Do(Task(new CTestTask("A")), report);
  lib.Do(Task(new CTestTask("B")), report);
  // Leaves A to undo and B to redo, so the flush has both kinds of entry to remove.
  lib.Undo(report);
  ASSERT_EQ(lib.GetRedoTaskName(), "B");
  lib.Do(Task(&(new CTestTask("Import"))->Flush().NotUndoAble()), report);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  EXPECT_EQ(lib.GetRedoTaskName(), "none");
  EXPECT_FALSE(lib.Redo(report));
  EXPECT_EQ(SlotNames(lib), (std::vector<std::string>{"-", "-", "-", "-"}));
}

TEST(TessoraHistory, ResetGivesAnEmptyDocumentWithNothingToRedo) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildDocument(lib, "suzanne_uv.obj");
  MakeDocumentMeshTheCurrentUVSet(lib);
  lib.GetMeshIO().Positions.emplace_back(1.0, 2.0, 3.0);
  CDataRepport report;
  lib.Do(Task(new CTestTask("Move", CTask::UNDO_UVS, MoveUVs)), report);
  lib.Undo(report);
  ASSERT_EQ(lib.GetRedoTaskName(), "Move");

  lib.Reset();
  EXPECT_EQ(lib.GetMesh().GetVertsNB(), 0u);
  EXPECT_EQ(lib.GetMesh().GetParent(), &lib);
  EXPECT_TRUE(lib.GetTableByPath("UVSets").IsEmpty());
  EXPECT_TRUE(lib.GetMeshIO().Positions.empty());
  EXPECT_EQ(lib.GetUndoTaskName(), "none");
  EXPECT_EQ(lib.GetRedoTaskName(), "none");
  EXPECT_FALSE(lib.Redo(report));
  EXPECT_EQ(lib.GetTaskQueueSize(), 4u);
  // The counter starts again.
  lib.Do(Task(new CTestTask("A")), report);
  EXPECT_EQ(SlotKeys(lib)[0], "Task0");
}

// ---- A failed task is rolled back -------------------------------------------------------------

TEST(TessoraFailure, ATaskThatThrowsLeavesTheDocumentAsItFoundIt) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib, "suzanne_uv.obj");
  const std::vector<CVector3> before = UVsOf(lib);
  const std::uint32_t edges = lib.GetMesh().GetEdgesNB();
  CDataRepport report;
  // Both functions change the document first and throw afterwards. One throws CEx and the other a
  // standard exception, so the rollback must not depend on the type thrown.
  const auto moveThenFail = [](CTessora& l) {
    MoveUVs(l);
    throw CEx("half way");
  };
  // Cutting changes the structure of the mesh and not just its UVs, which is why this one runs
  // with UNDO_MESH and the edge count is compared too.
  const auto cutThenFail = [](CTessora& l) {
    CProgress progress;
    l.GetMesh().CutOrWeld(progress, {0, 1, 2, 3, 4, 5, 6, 7}, true, true);
    throw std::runtime_error("half way");
  };
  for (const std::int32_t flags : {std::int32_t{CTask::UNDO_UVS}, std::int32_t{CTask::UNDO_MESH}}) {
    SCOPED_TRACE(flags);
    CRef task(new CTestTask("Fails", flags,
                            flags == CTask::UNDO_UVS ? CTestTask::Change(moveThenFail)
                                                     : CTestTask::Change(cutThenFail)));
    EXPECT_ANY_THROW(lib.Do(task, report));
    EXPECT_EQ(UVsOf(lib), before);
    EXPECT_EQ(lib.GetMesh().GetEdgesNB(), edges);
    EXPECT_EQ(lib.GetUndoPosition(), -1);
  }
}

TEST(TessoraFailure, ATaskReportingAnErrorIsRolledBackAndItsResultReturned) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib, "suzanne_uv.obj");
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  CRef result = lib.Do(Task(&(new CTestTask("Move", CTask::UNDO_UVS, MoveUVs))->Error()), report);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->Exists("Error.Msg"));
  EXPECT_EQ(UVsOf(lib), before);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  // The display is told to refresh what the rollback put back.
  EXPECT_FALSE(report.GetIslands().empty());
  // A failed run must also return to idle, the state in which a cancel is ignored.
  EXPECT_EQ(lib.GetState().RunState.load(), CTessora::RUNSTATE_IDLE);
}

TEST(TessoraFailure, ATaskThatIsNotUndoableKeepsItsChangesOnError) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  BuildDocument(lib, "suzanne_uv.obj");
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  // A task that cannot be undone is not rolled back either, so the moved UVs stay even though it
  // reports an error.
  lib.Do(Task(&(new CTestTask("Move", CTask::UNDO_UVS, MoveUVs))->Error().NotUndoAble()), report);
  EXPECT_NE(UVsOf(lib), before);
}

// ---- UV set invariant ---------------------------------------------------------------------

TEST(TessoraConsistency, AUVSetThatIsNotTheDocumentMeshStopsTheTaskBeforeItRuns) {
  CTessora lib;
  lib.SetTaskQueueSize(3);
  lib.GetNodeForWrite("UVSets")->Add("map1", CRef(new CMultiMeshUV(nullptr)));
  lib.GetStringRefByPath("CurrentUVSetName") = "map1";
  bool ran = false;
  CDataRepport report;
  try {
    lib.Do(Task(new CTestTask("A", 0, [&](CTessora&) { ran = true; })), report);
    ADD_FAILURE() << "no exception";
  } catch (const CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Address Different");
  }
  EXPECT_FALSE(ran);
  // Undo makes the same check before it looks at the history: the queue is empty here, and with a
  // consistent document Undo would return an empty reference.
  EXPECT_THROW(lib.Undo(report), CEx);

  // Naming the set that is the document mesh makes it whole again.
  lib.GetNodeForWrite("UVSets")->Add("map1", lib.Get("Mesh"), false);
  EXPECT_NO_THROW(lib.CheckConsistency());
  lib.GetStringRefByPath("CurrentUVSetName") = "map2";
  EXPECT_THROW(lib.CheckConsistency(), CVal::CExNotFound);
}

TEST(TessoraConsistency, ACloneOwnsItsDocumentAndItsCurrentUVSetIsThatDocument) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib, "suzanne_uv.obj");
  MakeDocumentMeshTheCurrentUVSet(lib);
  CDataRepport report;
  lib.Do(Task(new CTestTask("Move", CTask::UNDO_UVS, MoveUVs)), report);
  lib.GetState().SetTaskName("Shown");

  std::unique_ptr<CVal> copyValue(lib.Clone());
  auto& copy = dynamic_cast<CTessora&>(*copyValue);
  EXPECT_NE(&copy.GetMesh(), &lib.GetMesh());
  // In the copy the set and the mesh must be one node, as in the source. Two separate clones would
  // have equal contents and still fail the consistency check.
  EXPECT_EQ(copy.GetNode("UVSets.map1"), copy.GetNode("Mesh"));
  EXPECT_NO_THROW(copy.CheckConsistency());
  EXPECT_EQ(copy.GetState().GetTaskName(), "Shown");
  EXPECT_NE(copy.GetTask(0), lib.GetTask(0));
  EXPECT_EQ(copy.GetUndoTaskName(), "Move");
  EXPECT_EQ(copy.GetCallbacks().Message, nullptr);

  // Each undoes on its own document.
  const std::vector<CVector3> moved = UVsOf(lib);
  // The copy's task puts back the copy's UVs. The source keeps its moved UVs, so the two must not
  // share a mesh.
  ASSERT_TRUE(copy.Undo(report));
  EXPECT_EQ(UVsOf(lib), moved);
  EXPECT_NE(UVsOf(copy), moved);
}

// ---- Status, progress and cancellation ------------------------------------------------------

// A task that reports progress and status for every step until it is told to
// stop (or gives up after a long time, so a broken cancel fails the test
// instead of hanging it).
class CLongTask : public CTask {
 public:
  CLongTask() : CTask(0, "Long", true) {}
  // Leaves cancelled at its false default: a std::atomic cannot be copied, so an implicit copy
  // constructor would be deleted.
  CLongTask(const CLongTask& other) : CTask(other) {}
  CVal* Clone() const override { return new CLongTask(*this); }
  // Stopping is cooperative: the loop asks IsCancelled once per step, and EndUndoCapture runs
  // after it in either case, so a cancelled task ends like a normal one.
  void Do(CTessora& lib) override {
    CTask::Do(lib);
    CProgress& root = lib.GetState().Progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int step = 0; std::chrono::steady_clock::now() < deadline; ++step) {
      // The writes here overlap with the reads of the polling thread. The step runs from 0 to 6
      // and then starts over.
      lib.GetState().Step.store(step % 7);
      lib.GetState().SetStatusText("Step " + std::to_string(step));
      // The child covers a thousandth of the bar, and the root value then goes from 0 to 0.999
      // before it starts over, so the overall value stays between 0 and 1.
      CProgress& child = root.SubProgress(0.001);
      child.SetValue(0.5);
      root.SetValue((step % 1000) / 1000.0);
      if (lib.IsCancelled()) {
        cancelled = true;
        break;
      }
    }
    EndUndoCapture(lib);
  }
  std::atomic<bool> cancelled{false};
};

TEST(TessoraThreads, TheGUIPollsAndCancelsWhileTheWorkerRunsATask) {
  CTessora lib;
  lib.SetTaskQueueSize(2);
  CRef task(new CLongTask());
  auto& longTask = dynamic_cast<CLongTask&>(*task);
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    CDataRepport report;
    started = true;
    lib.Do(task, report);
    done = true;
  });
  // The GUI side: polls what the progress bar shows, then asks to stop.
  while (!started) std::this_thread::yield();
  int polls = 0;
  bool sawRunning = false;
  while (!done) {
    const double value = lib.GetProgressValue();
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0 + 1e-9);
    const std::string name = lib.GetState().GetTaskName();
    const std::string text = lib.GetState().GetStatusText();
    // The name is empty before and after the run and "Long" during it. Another value would mean a
    // string read while it was being written.
    EXPECT_TRUE(name.empty() || name == "Long") << name;
    EXPECT_GE(lib.GetState().Step.load(), -1);
    EXPECT_GE(lib.GetState().StartClock.load(), 0);
    // Status text appears once the loop has begun. Waiting for it matters, because a cancel sent
    // while the library is idle is ignored. From the 200th such poll on, Cancel is sent on each
    // pass until the worker is done.
    if (!text.empty()) sawRunning = true;
    // Some polls first, so reads and writes overlap; then the stop command.
    if (sawRunning && ++polls >= 200) lib.Cancel();
  }
  worker.join();
  // Set when the loop leaves through the cancel; reaching the 20-second deadline leaves it false
  // and fails the test here.
  EXPECT_TRUE(longTask.cancelled);
  EXPECT_EQ(lib.GetState().RunState.load(), CTessora::RUNSTATE_IDLE);
  EXPECT_EQ(lib.GetState().GetTaskName(), "");
  // The bar ends at full even after a cancel, and the task is filed because it returned without an
  // error.
  EXPECT_DOUBLE_EQ(lib.GetProgressValue(), 1.0);
  EXPECT_EQ(lib.GetUndoTaskName(), "Long");
}

TEST(TessoraCancel, ACancelWhileIdleIsIgnored) {
  CTessora lib;
  lib.Cancel();
  EXPECT_EQ(lib.GetState().RunState.load(), CTessora::RUNSTATE_IDLE);
  EXPECT_FALSE(lib.IsCancelled());
  bool cancelledInside = true;
  CDataRepport report;
  lib.Do(Task(new CTestTask("A", 0, [&](CTessora& l) { cancelledInside = l.IsCancelled(); })),
         report);
  EXPECT_FALSE(cancelledInside);
}

TEST(TessoraCancel, AcknowledgingACancelLetsTheTaskGoOn) {
  CTessora lib;
  // The three values start out different from what is expected, 0 for the step being neither the 3
  // stored nor the -1 wanted.
  bool afterCancel = false;
  bool afterAcknowledge = true;
  std::int32_t step = 0;
  CDataRepport report;
  lib.Do(Task(new CTestTask("A", 0,
                            [&](CTessora& l) {
                              l.GetState().Step.store(3);
                              l.Cancel();
                              afterCancel = l.IsCancelled();
                              // Acknowledging clears the cancel and also sets the step back to -1,
                              // which is read inside the task before Do ends.
                              l.AcknowledgeCancel();
                              afterAcknowledge = l.IsCancelled();
                              step = l.GetState().Step.load();
                            })),
         report);
  EXPECT_TRUE(afterCancel);
  EXPECT_FALSE(afterAcknowledge);
  EXPECT_EQ(step, -1);
}

TEST(TessoraCancel, AnInstalledCancelCallbackDecides) {
  CTessora lib;
  CTessora::Callbacks callbacks;
  // The callback alone is enough: no task is running and Cancel has not been called, yet
  // IsCancelled gives true.
  callbacks.Cancel = [] { return true; };
  lib.SetCallbacks(callbacks);
  EXPECT_TRUE(lib.IsCancelled());
}

TEST(TessoraClock, TheStartClockIsMillisecondsOfWallTimeSinceTheProgramStarted) {
  CTessora lib;
  const std::int32_t before = CTessora::GetClock();
  // The pause is 60 ms and the check below asks for 55, which leaves room for the clock being cut
  // to whole milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  CDataRepport report;
  lib.Do(Task(new CTestTask("A")), report);
  const std::int32_t started = lib.GetState().StartClock.load();
  // A sleeping process uses no CPU time: a CPU clock would not have moved.
  EXPECT_GE(started - before, 55);
  EXPECT_LE(started, CTessora::GetClock());
}

// ---- Messages and live data ------------------------------------------------------------------

std::vector<std::pair<std::string, std::uint32_t>> g_messages;
std::vector<std::pair<std::string, CRef>> g_liveData;
std::vector<double> g_progress;

TEST(TessoraMessages, LevelsHaveTheNamesTheApplicationFilesThemUnder) {
  const char* names[] = {"Debug", "DebugBox", "Info",       "Warning",
                         "Error", "InfoBox",  "WarningBox", "ErrorBox"};
  // Levels index the names in this order, for example 6 is WarningBox. A number past the last
  // level gives an empty string rather than an error, and an unknown task kind does the same.
  for (std::uint32_t level = 0; level < 8; ++level) {
    EXPECT_EQ(CTessora::GetMessageLevelName(level), names[level]);
  }
  EXPECT_EQ(CTessora::GetMessageLevelName(8), "");
  EXPECT_EQ(CThreadTask::GetKindName(CThreadTask::KIND_UNDO), "Undo");
  EXPECT_EQ(CThreadTask::GetKindName(CThreadTask::KIND_NONE), "None");
  EXPECT_EQ(CThreadTask::GetKindName(9), "");
}

TEST(TessoraMessages, CallbacksGetTheStorageTextCopiesAndTheOverallProgress) {
  CTessora lib;
  CRef value = NTZR::NewVal("Island packed");
  // Without callbacks nothing happens and the arguments are released.
  lib.SendMessage(value, CTessora::MESSAGE_INFO);
  lib.SendLiveData("SubMesh", value);
  EXPECT_EQ(value.GetCount(), 1);

  g_messages.clear();
  g_liveData.clear();
  g_progress.clear();
  CTessora::Callbacks callbacks;
  callbacks.Message = [](const std::string& text, std::uint32_t level) {
    g_messages.emplace_back(text, level);
  };
  callbacks.LiveData = [](const std::string& kind, CRef data) {
    g_liveData.emplace_back(kind, data);
  };
  callbacks.Progress = [](double overall) { g_progress.push_back(overall); };
  lib.SetCallbacks(callbacks);
  lib.SendMessage(value, CTessora::MESSAGE_WARNING_BOX);
  lib.SendMessage(NTZR::NewVal(3), CTessora::MESSAGE_DEBUG);
  lib.SendLiveData("SubMesh", value);
  // Half of a share of one half is 0.25 overall. One value set makes one callback, and it carries
  // the total, not the child's own 0.5.
  lib.GetState().Progress.SubProgress(0.5).SetValue(0.5);

  ASSERT_EQ(g_messages.size(), 2u);
  // Text arrives in its stored form, so a string keeps its quotes while the number 3 comes
  // without.
  EXPECT_EQ(g_messages[0].first, "\"Island packed\"");
  EXPECT_EQ(g_messages[0].second, 6u);
  EXPECT_EQ(g_messages[1].first, "3");
  ASSERT_EQ(g_liveData.size(), 1u);
  EXPECT_EQ(g_liveData[0].first, "SubMesh");
  EXPECT_EQ(g_liveData[0].second.Get(), value.Get());
  ASSERT_EQ(g_progress.size(), 1u);
  EXPECT_NEAR(g_progress[0], 0.25, 1e-12);
  // The global list would otherwise hold the value beyond the end of the test.
  g_liveData.clear();
}

}  // namespace
