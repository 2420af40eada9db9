/*
 * Exercises a task built from several sub-tasks, both by itself and run through the library object
 * with its undo queue. The sub-tasks append a line per operation to one global log while they
 * shift the UVs of an island, so a test can compare the order of calls with the UVs that result.
 * Since the log outlives a test, those that compare it clear it just before the step they watch.
 * Tests about filing first give the library a queue size, because it starts with no slots and
 * would file nothing.
 */
#include "engine/ctaskcombo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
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
using NTZR::CTaskCombo;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;

// What the sub-tasks did, in order: "<name> <operation>".
std::vector<std::string> g_log;

// A sub-task that logs each operation, moves the UVs of one island by an
// offset (flag 0x2), and can fail by throwing or by reporting "Error", or
// warn (a "Warning" with a code and, as a pack's, an entry of its own).
class CLoggingTask : public CTask {
 public:
  enum class EFailure { None, Throw, Error, Warning };

  CLoggingTask(const std::string& name, std::uint32_t island, double offset, bool undoAble = true,
               EFailure failure = EFailure::None)
      : CTask(CTask::UNDO_UVS, name, undoAble),
        m_island(island),
        m_offset(offset),
        m_failure(failure) {}
  // Island, offset and failure go along, so a clone moves the same UVs and fails in the same way
  // as its source.
  CLoggingTask(const CLoggingTask& other)
      : CTask(other),
        m_island(other.m_island),
        m_offset(other.m_offset),
        m_failure(other.m_failure) {}
  CVal* Clone() const override { return new CLoggingTask(*this); }

  void Do(CTessora& lib) override {
    // The log line includes the task name shown in the library state at this moment. For sub-task
    // A in a combination it reads "A Do (status A)", which proves that the status is switched to
    // the sub-task before its Do starts.
    g_log.push_back(GetName() + " Do (status " + lib.GetState().GetTaskName() + ")");
    // The base call must come before the UVs change and EndUndoCapture after, since the undo data
    // is taken as a before and an after state.
    CTask::Do(lib);
    CSubMesh& island = lib.GetIsland(m_island);
    for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
      island.GetVert(j).SetUVW(island.GetVert(j).GetUVW() + CVector3(m_offset, 0.0, 0.0));
    }
    // Both failures come after the UVs have moved, so a rollback has something to put back.
    // Throwing also skips EndUndoCapture, whereas an error or a warning still passes through it.
    if (m_failure == EFailure::Throw) throw CEx(GetName() + " failed");
    if (m_failure == EFailure::Error) {
      SetResult(NTZRTest::ErrorResult(GetName() + " failed"));
    }
    // With name A and island 1 the result holds the message "A warns", the code 1 and an entry
    // Warning.A. The code differs by island so that a test can tell whose code survives a merge.
    if (m_failure == EFailure::Warning) {
      CRef result = NTZR::NewValOfType(CVal::TYPE_TABLE);
      result->Add("Warning.Msg", NTZR::NewVal(GetName() + " warns"));
      result->Add("Warning.Code", NTZR::NewVal(int(m_island)));
      result->Add("Warning." + GetName(), NTZR::NewVal(true));
      SetResult(result);
    }
    EndUndoCapture(lib);
  }
  void Undo(CTessora& lib) override {
    g_log.push_back(GetName() + " Undo");
    CTask::Undo(lib);
  }
  void Redo(CTessora& lib) override {
    g_log.push_back(GetName() + " Redo");
    CTask::Redo(lib);
  }
  void Update(CTessora& lib, CRef input) override {
    g_log.push_back(GetName() + " Update " + input->ToString());
    CTask::Update(lib, input);
  }
  void EndUndoCapture(CTessora& lib) override {
    g_log.push_back(GetName() + " EndUndoCapture");
    CTask::EndUndoCapture(lib);
  }
  void FillRepport(CTessora& lib, CDataRepport& report, bool undo) override {
    g_log.push_back(GetName() + (undo ? " Report undo" : " Report"));
    CTask::FillRepport(lib, report, undo);
  }

 private:
  std::uint32_t m_island;
  double m_offset;
  EFailure m_failure;
};

CRef Sub(const std::string& name, std::uint32_t island = 0, double offset = 0.5,
         bool undoAble = true, CLoggingTask::EFailure failure = CLoggingTask::EFailure::None) {
  return CRef(new CLoggingTask(name, island, offset, undoAble, failure));
}

void BuildDocument(CTessora& lib) { NTZRTest::BuildDocument(lib, "suzanne_uv.obj"); }

std::vector<CVector3> UVsOf(const CTessora& lib) {
  std::vector<CVector3> uvs;
  const CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

// Goes through the entries by index, because a name may occur twice and a lookup by name could not
// show both.
std::vector<std::string> Keys(const CTaskCombo& combo) {
  std::vector<std::string> keys;
  const NTZR::CTable& tasks = combo.GetTableByPath("Tasks");
  for (std::size_t i = 0; i < tasks.Size(); ++i) keys.push_back(tasks.GetEntry(i).key);
  return keys;
}

// ---- Identity -----------------------------------------------------------------------------------

TEST(TaskCombo, IsNamedAfterItsSubTasksAndSumsTheirFlagsAndSizes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTaskCombo combo("Combo", Sub("Select"), Sub("Constrain"));
  // The name comes from the sub-tasks, joined by a comma and a space; the "Combo" given to the
  // constructor does not show up in it.
  EXPECT_EQ(combo.GetName(), "Select, Constrain");
  EXPECT_EQ(combo.GetTasksNB(), 2u);
  // The flags are combined as bits: two sub-tasks with UNDO_UVS give UNDO_UVS again, not twice its
  // value.
  EXPECT_EQ(combo.GetUndoFlags(), CTask::UNDO_UVS);
  EXPECT_TRUE(combo.IsUndoAble());
  EXPECT_EQ(combo.GetTask(0).GetParent(), combo.GetNode("Tasks"));

  CTessora lib;
  BuildDocument(lib);
  combo.Do(lib);
  EXPECT_EQ(combo.GetSizeInMem(),
            combo.GetTask(0).GetSizeInMem() + combo.GetTask(1).GetSizeInMem());
  EXPECT_GT(combo.GetSizeInMem(), 0u);
}

TEST(TaskCombo, ConstructionReplacesARepeatedNameButAddTaskKeepsBoth) {
  CTaskCombo combo("Combo", Sub("Select", 0), Sub("Select", 1), Sub("Pack"));
  // The second Select takes over the key of the first, so three arguments leave two entries and
  // Pack stays behind Select.
  EXPECT_EQ(Keys(combo), (std::vector<std::string>{"Select", "Pack"}));
  combo.AddTask(Sub("Select"));
  EXPECT_EQ(Keys(combo), (std::vector<std::string>{"Select", "Pack", "Select"}));
  EXPECT_EQ(combo.GetName(), "Select, Pack, Select");
  // Names are keys, not paths.
  combo.AddTask(Sub("UVSet Rename a.b"));
  EXPECT_EQ(Keys(combo).back(), "UVSet Rename a.b");
  EXPECT_THROW(combo.AddTask(NTZR::NewVal(1)), CEx);
}

TEST(TaskCombo, WithoutSubTasksItDoesNothingAndIsNotFiled) {
  CTessora lib;
  lib.SetTaskQueueSize(3);
  CRef combo(new CTaskCombo("Combo"));
  auto& task = dynamic_cast<CTaskCombo&>(*combo);
  EXPECT_EQ(task.GetName(), "");
  EXPECT_EQ(task.GetUndoFlags(), 0);
  EXPECT_EQ(task.GetSizeInMem(), 0u);
  // With no sub-task that can be undone the combination itself cannot be, so the Do below files
  // nothing although three slots are free. Position -1 means there is nothing to undo.
  EXPECT_FALSE(task.IsUndoAble());
  CDataRepport report;
  lib.Do(combo, report);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
}

TEST(TaskCombo, SubTasksThatAreAllNotUndoableAreNotFiled) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  CDataRepport report;
  lib.Do(CRef(new CTaskCombo("Combo", Sub("A", 0, 0.5, false), Sub("B", 1, 0.5, false))), report);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  // One undoable sub-task is enough to have the whole combination filed, and it is filed under the
  // names of both.
  lib.Do(CRef(new CTaskCombo("Combo", Sub("A", 0, 0.5, false), Sub("B", 1, 0.5, true))), report);
  EXPECT_EQ(lib.GetUndoTaskName(), "A, B");
}

// ---- Order --------------------------------------------------------------------------------------

TEST(TaskCombo, DoAndRedoRunFirstToLastAndUndoLastToFirstWithTheirReports) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  g_log.clear();
  // Both move island 0: each must see the state the other left or found.
  lib.Do(CRef(new CTaskCombo("Combo", Sub("A", 0, 0.5), Sub("B", 0, 0.25))), report);
  // Reports follow after the last sub-task has run, instead of being mixed in between the Do
  // calls.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"A Do (status A)", "A EndUndoCapture", "B Do (status B)",
                                      "B EndUndoCapture", "A Report", "B Report"}));
  EXPECT_EQ(lib.GetUndoTaskName(), "A, B");
  const std::vector<CVector3> after = UVsOf(lib);

  g_log.clear();
  lib.Undo(report);
  // The shift of island 0 is 0.75 after both. Taking B back first leaves 0.5, and taking A back
  // then leaves 0, so the UVs match the earlier list. The reports follow the same reversed order.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"B Undo", "A Undo", "B Report undo", "A Report undo"}));
  EXPECT_EQ(UVsOf(lib), before);

  g_log.clear();
  lib.Redo(report);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A Redo", "B Redo", "A Report", "B Report"}));
  EXPECT_EQ(UVsOf(lib), after);
}

TEST(TaskCombo, UpdateFeedsEverySubTaskAndEndDoClosesTheirCaptures) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  CDataRepport report;
  lib.Do(CRef(new CTaskCombo("Combo", Sub("A"), Sub("B"))), report);
  g_log.clear();
  lib.Update(report, NTZR::NewVal(7));
  lib.EndDo(report, NTZR::NewVal(8));
  // The 8 passed to EndDo appears in no Update line: EndDo closes the captures and reports once
  // more, without feeding the sub-tasks again.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A Update 7", "B Update 7", "A Report", "B Report",
                                             "A EndUndoCapture", "B EndUndoCapture", "A Report",
                                             "B Report"}));
}

// ---- Failure ------------------------------------------------------------------------------------

TEST(TaskCombo, ASubTaskThatThrowsRollsTheWholeCombinationBack) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  g_log.clear();
  // A finishes, B moves island 1 and then throws, and C is never reached. Getting the first UVs
  // back therefore takes undoing both a finished and a half-done sub-task.
  CRef combo(new CTaskCombo("Combo", Sub("A", 0),
                            Sub("B", 1, 0.5, true, CLoggingTask::EFailure::Throw), Sub("C", 2)));
  EXPECT_THROW(lib.Do(combo, report), CEx);
  EXPECT_EQ(UVsOf(lib), before);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
  // With start position 0, rfind can match just at the beginning of the line, so this tests that
  // no line starts with "C Do".
  for (const std::string& line : g_log) EXPECT_NE(line.rfind("C Do", 0), 0u) << line;
}

TEST(TaskCombo, ASubTaskErrorEndsTheCombinationAndBecomesItsResult) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  const std::vector<CVector3> before = UVsOf(lib);
  CDataRepport report;
  CRef combo(new CTaskCombo("Combo", Sub("A", 0),
                            Sub("B", 1, 0.5, true, CLoggingTask::EFailure::Error), Sub("C", 2)));
  // Unlike the throwing case, the error comes back as the return value and no exception reaches
  // the caller, yet the rollback is the same.
  CRef result = lib.Do(combo, report);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetStringByPath("Error.Msg"), "B failed");
  EXPECT_EQ(UVsOf(lib), before);
  EXPECT_EQ(lib.GetUndoPosition(), -1);
}

TEST(TaskCombo, TheSubTasksWarningsReachItsResultInOrder) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  CDataRepport report;
  const auto warns = CLoggingTask::EFailure::Warning;
  CRef result = lib.Do(CRef(new CTaskCombo("Combo", Sub("A", 1, 0.5, true, warns), Sub("B", 0),
                                           Sub("C", 2, 0.5, true, warns))),
                       report);
  ASSERT_TRUE(result);
  // Messages are joined with a line break in running order, B adding nothing. Of the two codes, 1
  // from A and 2 from C, the first is kept, while the entries named after the sub-tasks are both
  // there.
  EXPECT_EQ(result->GetStringByPath("Warning.Msg"), "A warns\nC warns");
  EXPECT_EQ(result->GetIntByPath("Warning.Code"), 1);
  EXPECT_TRUE(result->Exists("Warning.A") && result->Exists("Warning.C"));
  // Warnings are no failure: the combination is filed.
  EXPECT_EQ(lib.GetUndoPosition(), 0);
  // Without a warning the result stays as it was.
  const CRef quiet = lib.Do(CRef(new CTaskCombo("Combo", Sub("A"), Sub("B"))), report);
  EXPECT_FALSE(NTZR::NTaskResult::HasWarning(quiet));
}

TEST(TaskCombo, AUVSetThatIsNotTheDocumentStopsTheCombinationBeforeItRuns) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  lib.SetTaskQueueSize(3);
  BuildDocument(lib);
  // The current set names a mesh of its own, not the document's "Mesh".
  lib.GetNodeForWrite("UVSets")->Add("map1", CRef(new CMultiMeshUV(nullptr)));
  lib.GetStringRefByPath("CurrentUVSetName") = "map1";
  CDataRepport report;
  g_log.clear();
  try {
    lib.Do(CRef(new CTaskCombo("Combo", Sub("Select"), Sub("Constrain"))), report);
    ADD_FAILURE() << "no exception";
  } catch (const CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Address Different");
  }
  EXPECT_TRUE(g_log.empty());
}

// ---- Copy ---------------------------------------------------------------------------------------

TEST(TaskCombo, ACloneOwnsClonesOfItsSubTasks) {
  CTaskCombo combo("Combo", Sub("Select"), Sub("Constrain"));
  std::unique_ptr<CVal> copy(combo.Clone());
  auto& cloned = dynamic_cast<CTaskCombo&>(*copy);
  EXPECT_EQ(cloned.GetName(), "Select, Constrain");
  EXPECT_NE(&cloned.GetTask(0), &combo.GetTask(0));
  // The parent has to be the clone's own Tasks node. A pointer left at the source would dangle
  // once the source is gone.
  EXPECT_EQ(cloned.GetTask(0).GetParent(), cloned.GetNode("Tasks"));
  EXPECT_NE(dynamic_cast<CLoggingTask*>(&cloned.GetTask(1)), nullptr);
}

}  // namespace
