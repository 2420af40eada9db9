/*
 * Sets values in the host's tree by path and checks what is written, what is refused and how undo
 * and redo move between the old and the new value. The fixture tests build a CTaskDataTreeChange,
 * post it to the inline runner and collect its output until the runner is idle. The result then
 * holds an Error text or a LibOutput with the path, which is compared along with the worker state
 * and the Prefs table filled by the constructor. The last test looks at the parameter object
 * alone, without a worker.
 */
#include "shell/CTaskDataTreeChange.h"

#include <gtest/gtest.h>

#include "support/inlinerunner.h"
#include "support/recordinghost.h"
#include "value/cex.h"

namespace {

// Set commands run as the application runs them: through the worker (here
// the runner with no thread) against the host's value tree.
class CTaskDataTreeChangeTest : public testing::Test {
 protected:
  CTaskDataTreeChangeTest() : worker(lib) {
    lib.SetTaskQueueSize(4);
    worker.InstallLibCallbacks();
    worker.SetIdlePass([this] { Collect(); });
    NTZR::CVal& prefs = *host.root->Get("Prefs");
    prefs.Add("UndoHistorySize", NTZR::NewVal(5));
    prefs.Add("Scale", NTZR::NewVal(1.5));
    // The dotted names give a nested Grid table, which later tests set as a whole at Prefs.Grid.
    prefs.Add("Grid.Size", NTZR::NewVal(4));
    prefs.Add("Grid.Color", NTZR::NewVal(std::string("red")));
  }

  // Does nothing while there is no output. The state is copied before the output is acknowledged,
  // so a test can still check it after Run has returned.
  void Collect() {
    if (!worker.HasOutput()) return;
    state = worker.GetState();
    worker.Acknowledge();
  }
  // Undo and redo pass an empty task and let the kind choose the work. Output is collected on this
  // thread until the worker is no longer busy, and only then is the result taken.
  NTZR::CRef Run(NTZR::CRef task, std::int32_t kind = CThreadTask::KIND_NONE) {
    auto result = worker.Post(CThreadTask(std::move(task), kind));
    while (worker.IsBusy()) Collect();
    return result.get();
  }
  NTZR::CRef Set(const std::string& path, const NTZR::CRef& value) {
    return Run(NTZR::CRef(new CTaskDataTreeChange(path, value)));
  }
  const NTZR::CVal& Prefs() const { return *host.root->Get("Prefs"); }

  NTZRAppTest::CRecordingHost host;
  NTZR::CTessora lib;
  // Declared after lib because it is constructed from it; it is also destroyed first.
  NTZRAppTest::CInlineLibRunner worker;
  // The last collected state, -1 until there has been one.
  int state = -1;
};

TEST_F(CTaskDataTreeChangeTest, SetKeepsTheValuesTypeAndReportsThePath) {
  // An int goes into an entry that holds the double 1.5: 3 becomes 3.0 and the entry's type stays.
  const NTZR::CRef result = Set("Prefs.Scale", NTZR::NewVal(3));
  EXPECT_FALSE(result->Exists("Error"));
  const NTZR::CVal& scale = *Prefs().Get("Scale");
  EXPECT_EQ(scale.GetType(), NTZR::CVal::TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(scale.GetDouble(), 3.0);
  EXPECT_EQ(result->GetStringByPath("LibOutput.Path"), "Prefs.Scale");
}

TEST_F(CTaskDataTreeChangeTest, ValuesThatDoNotFitFailAndLeaveTheTreeAsItWas) {
  struct SCase {
    const char* name;
    std::string path;
    NTZR::CRef value;
    std::string expectedError;
  };
  // Size exists in Prefs.Grid and Foo does not, so writing key by key before checking them all
  // would leave Size at 8.
  NTZR::CRef extraKey = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  extraKey->Add("Size", NTZR::NewVal(8));
  extraKey->Add("Foo", NTZR::NewVal(1));
  // A double is refused for an int even when it is whole, as 12.0 is. Type errors name the full
  // path, a missing entry only the key that was not found.
  const std::vector<SCase> cases = {
      {"double into an int", "Prefs.UndoHistorySize", NTZR::NewVal(12.0),
       NTZR::CVal::CExBadType("Prefs.UndoHistorySize", NTZR::CVal::TYPE_INT,
                              NTZR::CVal::TYPE_DOUBLE)
           .GetMessage()},
      {"string into an int", "Prefs.UndoHistorySize", NTZR::NewVal(std::string("12")),
       NTZR::CVal::CExBadType("Prefs.UndoHistorySize", NTZR::CVal::TYPE_INT,
                              NTZR::CVal::TYPE_STRING)
           .GetMessage()},
      {"unknown key in a table", "Prefs.Grid", extraKey,
       NTZR::CVal::CExNotFound("Foo").GetMessage()},
      {"missing path", "Prefs.Nothing", NTZR::NewVal(1),
       NTZR::CVal::CExNotFound("Nothing").GetMessage()},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NTZR::CRef result = Set(c.path, c.value);
    EXPECT_EQ(state, CLibWorker::STATE_FAILED);
    EXPECT_EQ(result->GetStringByPath("Error"), c.expectedError);
    // The cases share one tree, so the starting values must still be there after each of them.
    EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 5);
    // The table's known key is not written either.
    EXPECT_EQ(Prefs().GetIntByPath("Grid.Size"), 4);
    EXPECT_FALSE(Prefs().Exists("Nothing"));
  }
}

// A given table is merged, not swapped in: Size goes from 4 to 8 and Color, which is not given,
// stays. The "__x" key is passed over, whereas an unknown key such as Foo fails the whole set.
TEST_F(CTaskDataTreeChangeTest, PrivateKeysOfATableAreSkipped) {
  NTZR::CRef grid = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  grid->Add("Size", NTZR::NewVal(8));
  grid->Add("__x", NTZR::NewVal(1));
  EXPECT_FALSE(Set("Prefs.Grid", grid)->Exists("Error"));
  EXPECT_EQ(Prefs().GetIntByPath("Grid.Size"), 8);
  EXPECT_EQ(Prefs().GetStringByPath("Grid.Color"), "red");
  EXPECT_FALSE(Prefs().Exists("Grid.__x"));
}

TEST_F(CTaskDataTreeChangeTest, RefreshAndEmptyPathsWriteNothing) {
  const NTZR::CRef refresh = Set("!", NTZR::NewVal(1));
  ASSERT_TRUE(refresh->Exists("LibOutput"));
  EXPECT_EQ(refresh->GetStringByPath("LibOutput.Path"), "!");
  // The path is the only entry, so the value passed with "!" is not reported. An empty path
  // finishes too, but with an empty result.
  EXPECT_EQ(refresh->Get("LibOutput")->GetTable().Size(), 1u);

  const NTZR::CRef empty = Set("", NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
  EXPECT_EQ(state, CLibWorker::STATE_FINISHED);
  EXPECT_EQ(empty->GetTable().Size(), 0u);
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 5);
}

TEST_F(CTaskDataTreeChangeTest, UndoAndRedoRestoreTheOldAndTheNewValue) {
  // The old value is taken where the command is built, before the worker
  // runs the change.
  const NTZR::CRef old = Prefs().Get("UndoHistorySize");
  Run(NTZR::CRef(new CTaskDataTreeChange("Prefs.UndoHistorySize", old, NTZR::NewVal(9))));
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 9);

  const NTZR::CRef undone = Run(NTZR::CRef(), CThreadTask::KIND_UNDO);
  EXPECT_EQ(undone->GetStringByPath("InfoNNL"), "Undo: TaskDataTreeChange");
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 5);

  const NTZR::CRef redone = Run(NTZR::CRef(), CThreadTask::KIND_REDO);
  EXPECT_EQ(redone->GetStringByPath("InfoNNL"), "Redo: TaskDataTreeChange");
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 9);
  // What was written is live again, not the frozen snapshot.
  EXPECT_EQ(Prefs().Get("UndoHistorySize")->GetFlags() & NTZR::CVal::FLAG_ALWAYS_UPDATE, 0u);
}

// A null value and false flags add no entry, leaving just the path.
TEST(CTaskDataTreeChangeParam, HoldsOnlyTheGivenEntriesAndClonesAsItself) {
  const CTaskDataTreeChangeParam plain("Vars.A", NTZR::CRef(), false, false);
  EXPECT_EQ(plain.GetTable().Size(), 1u);
  const CTaskDataTreeChangeParam full("Vars.A", NTZR::NewVal(2), true, true);
  EXPECT_EQ(full.GetTable().Size(), 4u);
  std::unique_ptr<NTZR::CVal> clone(full.Clone());
  EXPECT_NE(dynamic_cast<CTaskDataTreeChangeParam*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetIntByPath("Value"), 2);
}

}  // namespace
