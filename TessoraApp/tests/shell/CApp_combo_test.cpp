/*
 * Runs commands that are collected into one combination, posted to the worker as a single request
 * and undone in a single step, and checks how a guarded action drops its combination when
 * something in it fails. The fixture loads a mesh into an application whose worker runs inline and
 * keeps the echo, error and warning lines that reach the log. RunCommand collects, while
 * ExecuteCommand or PostPendingCombo posts what is pending. A test then calls Collect before it
 * looks at the log lines, the undo position or the tree, since results and queued calls are taken
 * in there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::CAppWithWorker;

constexpr int kUndo = 4;
// A fresh application holds 1 here, so reading 1 after a write of another mode means that the
// write did not run or was undone.
constexpr const char* kToolMode = "Vars.EditMode.ToolMode";

// The application's registry, suzanne loaded with its UVs, the worker inline;
// echoed script lines and error lines are kept.
class CAppComboTest : public testing::Test {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
    App().BuildFeatures();
    world->ImportWithUVs(NTZRTest::MeshPath("suzanne_uv.obj"));
    // With an empty mesh, the comparison of selected islands with the island count could hold as 0
    // against 0.
    ASSERT_GT(App().GetLib().GetMesh().GetTrisNB(), 0u);
    // The log handlers are bound after the import, so lines handled during it are not kept and the
    // tests can count exact numbers of lines.
    App().Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
      echoes.push_back(std::string(event.GetString().utf8_str()));
    });
    App().Bind(EVT_LOG_ERROR, [this](wxCommandEvent& event) {
      errors.push_back(std::string(event.GetString().utf8_str()));
    });
    App().Bind(EVT_LOG_WARNING, [this](wxCommandEvent& event) {
      warnings.push_back(std::string(event.GetString().utf8_str()));
    });
  }

  NTZRAppTest::CBoxRecordingApp& App() { return **world; }
  // Compared with a position taken just before the action, since the import may already have moved
  // it.
  int UndoPosition() { return App().GetLib().GetUndoPosition(); }
  int ToolMode() { return App().GetIntByPath(kToolMode); }
  // Reads the selection from the mesh itself rather than from a command's answer, so it shows what
  // the worker really applied.
  std::vector<std::uint32_t> SelectedIslands() {
    std::vector<std::uint32_t> ids;
    App().GetLib().GetMesh().GetPrimIDs(ids, NTZR::PRIMTYPE_ISLAND, true, false, false);
    return ids;
  }
  // Results come first and queued calls second, so that calls queued while a result is being
  // collected run as well.
  void Collect() {
    world->CollectUntilReady();
    world->RunQueuedCalls();
  }

  // An undoable write of the tool mode.
  static CRef SetToolMode(int mode) {
    return MakeDataTreeChangeParam(kToolMode, NewVal(mode), false, true);
  }
  // Every island selected.
  static CRef SelectAllIslands() {
    CRef select = NTZR::NewValOfType(CVal::TYPE_TABLE);
    select->Add("PrimType", NewVal("Island"));
    select->Add("Select", NewVal(true));
    select->Add("All", NewVal(true));
    return select;
  }

  // Null until SetUp is past its skips; App() dereferences it without a check.
  std::unique_ptr<CAppWithWorker> world;
  std::vector<std::string> echoes;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

TEST_F(CAppComboTest, TwoRunCommandsAndAnExecuteCommandAreOneRequestAndOneUndoStep) {
  const int before = UndoPosition();
  CCommandRequest a = App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
  CCommandRequest b = App().RunCommand(TZRID_CMD_SELECT, *SelectAllIslands(), true);
  EXPECT_FALSE(a.workerResult.valid());
  EXPECT_FALSE(b.workerResult.valid());
  EXPECT_TRUE(App().IsComboPending());
  EXPECT_EQ(ToolMode(), 1) << "nothing ran before the last command";

  // Posts at once and takes the two collected commands along, so this one future answers for all
  // three.
  CCommandRequest c = App().ExecuteCommand(TZRID_CMD_SET, *SetToolMode(8), true, 0, false);
  ASSERT_TRUE(c.workerResult.valid());
  EXPECT_FALSE(c.workerResult.get()->Exists("Error"));
  Collect();
  EXPECT_FALSE(App().IsComboPending());
  EXPECT_EQ(echoes.size(), 3u) << "each command echoed once, in order";
  EXPECT_NE(echoes.at(1).find("Select"), std::string::npos) << echoes.at(1);
  // The writes are 5, then 8: reading 8 shows that the collected write ran before the last one.
  EXPECT_EQ(ToolMode(), 8);
  EXPECT_EQ(SelectedIslands().size(), App().GetLib().GetMesh().GetIslandsNB());
  EXPECT_EQ(UndoPosition(), before + 1);
  EXPECT_EQ(App().GetLib().GetUndoTaskName(), "TaskDataTreeChange, Select , TaskDataTreeChange");

  world->RunCommand(kUndo, *NTZR::NewValOfType(CVal::TYPE_NONE));
  EXPECT_EQ(ToolMode(), 1) << "one undo takes the three commands back";
  EXPECT_TRUE(SelectedIslands().empty());
}

TEST_F(CAppComboTest, IdenticalCommandsAreBothKept) {
  const int before = UndoPosition();
  App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
  App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
  // Posts the combination without a further command. A valid future tells that something was
  // pending.
  ASSERT_TRUE(App().PostPendingCombo(0).valid());
  Collect();
  EXPECT_EQ(echoes.size(), 2u);
  EXPECT_EQ(UndoPosition(), before + 1);
  EXPECT_EQ(App().GetLib().GetUndoTaskName(), "TaskDataTreeChange, TaskDataTreeChange");
  EXPECT_EQ(ToolMode(), 5);
}

TEST_F(CAppComboTest, PostPendingComboPostsOnlyWhatIsPendingAndNeverCountsAsASave) {
  // Has to start as false, or the true at the end of the test would prove nothing.
  EXPECT_FALSE(App().GetWorker()->HasUnsavedChanges()) << "the import was the last request";
  const int before = UndoPosition();
  EXPECT_FALSE(App().PostPendingCombo(0).valid());
  EXPECT_FALSE(App().IsWorkerBusy());
  EXPECT_EQ(UndoPosition(), before);
  EXPECT_FALSE(App().GetWorker()->HasUnsavedChanges()) << "nothing was posted";

  App().RunCommand(TZRID_CMD_SELECT, *SelectAllIslands(), true);
  ASSERT_TRUE(App().PostPendingCombo(0).valid());
  Collect();
  EXPECT_EQ(UndoPosition(), before + 1);
  EXPECT_TRUE(App().GetWorker()->HasUnsavedChanges()) << "a combination is no import or export";
}

TEST_F(CAppComboTest, AFailingActionDropsWhatItCollectedReportsAndPostsNothing) {
  const int before = UndoPosition();
  // Both commands are only collected when the exception leaves the lambda. The guard catches it,
  // drops them, logs the message and returns false.
  const bool done = App().RunGuardedAction([&] {
    App().RunCommand(TZRID_CMD_SELECT, *SelectAllIslands(), true);
    App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
    throw NTZR::CEx("The pack method is not recognized");
  });
  EXPECT_FALSE(done);
  EXPECT_FALSE(App().IsComboPending());
  Collect();
  EXPECT_EQ(errors, std::vector<std::string>{"The pack method is not recognized"});
  EXPECT_EQ(UndoPosition(), before);

  // The next unrelated request carries nothing of it, and thread tasks go
  // through again.
  world->RunCommand(TZRID_CMD_SET, *SetToolMode(2));
  EXPECT_EQ(UndoPosition(), before + 1);
  // A task left over from the failed action would add its name here, as in "Select ,
  // TaskDataTreeChange".
  EXPECT_EQ(App().GetLib().GetUndoTaskName(), "TaskDataTreeChange");
  EXPECT_TRUE(SelectedIslands().empty());
  // Undo is a thread task, which is refused while tasks are pending, so a valid result also shows
  // that the combination is gone.
  CCommandRequest undo =
      App().ExecuteCommand(kUndo, *NTZR::NewValOfType(CVal::TYPE_NONE), false, 0, false);
  EXPECT_TRUE(undo.workerResult.valid());
  Collect();
  EXPECT_EQ(ToolMode(), 1);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(CAppComboTest, BadStoredValuesEndTheActionWithTheirOwnMessages) {
  struct SCase {
    const char* name;
    // Puts the bad value in place; read then has to throw because of it.
    std::function<void()> store;
    std::function<void(CApp&)> read;
    std::string message;
  };
  const SCase cases[] = {
      {"element mode outside 0 to 3",
       [&] { world->SetValue("Vars.EditMode.ElementMode", NewVal(7)); },
       [](CApp& app) { app.GetEditMode().GetPrimType(); }, "The selection mode is not available"},
      // The set command refuses another type; the tree itself takes it.
      {"preference of the wrong type",
       [&] { App().GetPrefs().Add("PackOptions.__BestFit", NewVal("yes")); },
       [](CApp& app) { app.GetPrefs().GetBoolByPath("PackOptions.__BestFit"); }, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.store();
    // The value tree's own text for the wrong type.
    std::string message = c.message;
    // A case without a text of its own runs its read once outside the guard and takes the message
    // from the exception.
    if (message.empty()) {
      try {
        c.read(App());
      } catch (const NTZR::CEx& error) {
        message = error.GetMessage();
      }
    }
    // An empty text is found in any string, so the search in the error line below would pass
    // without testing anything.
    ASSERT_FALSE(message.empty());
    errors.clear();
    // Taken after the bad value is stored, so that a step made by storing it is not counted.
    const int before = UndoPosition();
    // The first command is collected, the read throws, and the call that would post is never
    // reached; the mode therefore stays 1, neither 5 nor 6.
    EXPECT_FALSE(App().RunGuardedAction([&] {
      App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
      c.read(App());
      App().ExecuteCommand(TZRID_CMD_SET, *SetToolMode(6), true, 0, false);
    }));
    Collect();
    EXPECT_FALSE(App().IsComboPending());
    EXPECT_EQ(UndoPosition(), before);
    EXPECT_EQ(ToolMode(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(message), std::string::npos) << errors[0];
  }
}

TEST_F(CAppComboTest, AFailedCommandEndsItsActionWithNothingPosted) {
  // The mode itself is acceptable; the extra key is what gets the whole command refused.
  CRef refused = SetToolMode(7);
  refused->Add("Foo", NewVal(1));
  const std::string error = "Error: The parameter 'Foo' is not recognized.";
  // The refused command in the middle of the action, then as its last one.
  for (bool refusedLast : {false, true}) {
    SCOPED_TRACE(refusedLast ? "last" : "middle");
    errors.clear();
    const int before = UndoPosition();
    bool wentOn = false;
    // Inside a guard, a refused command has to leave the lambda at the call itself. If it merely
    // returned its error, wentOn would turn true and the last call would post the selection
    // together with mode 6.
    const bool done = App().RunGuardedAction([&] {
      App().RunCommand(TZRID_CMD_SELECT, *SelectAllIslands(), true);
      if (refusedLast) {
        App().ExecuteCommand(TZRID_CMD_SET, *refused, true, 0, false);
      } else {
        App().RunCommand(TZRID_CMD_SET, *refused, true);
      }
      wentOn = true;
      App().ExecuteCommand(TZRID_CMD_SET, *SetToolMode(6), true, 0, false);
    });
    Collect();
    EXPECT_FALSE(done);
    EXPECT_FALSE(wentOn);
    EXPECT_FALSE(App().IsComboPending());
    EXPECT_EQ(errors, std::vector<std::string>{error}) << "reported once";
    EXPECT_EQ(UndoPosition(), before);
    EXPECT_TRUE(SelectedIslands().empty());
    EXPECT_EQ(ToolMode(), 1);
  }
  // Outside an action the caller reads the error itself.
  CCommandRequest plain = App().ExecuteCommand(TZRID_CMD_SET, *refused, false, 0, false);
  EXPECT_EQ(plain.immediate->GetStringByPath("Error"), error);
}

TEST_F(CAppComboTest, AnInnerFailureEndsTheWholeActionAndIsReportedOnce) {
  bool outerWentOn = false;
  const bool done = App().RunGuardedAction([&] {
    App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
    // The inner guard lets the failure travel on to the outer one, yet the message is logged only
    // once. The mode 5 collected by the outer action is dropped with it.
    App().RunGuardedAction([&] { throw NTZR::CEx("inner"); });
    outerWentOn = true;
  });
  Collect();
  EXPECT_FALSE(done);
  EXPECT_FALSE(outerWentOn);
  EXPECT_FALSE(App().IsComboPending());
  EXPECT_EQ(errors, std::vector<std::string>{"inner"});

  // A guard that did not fail posts its action as usual.
  const int before = UndoPosition();
  EXPECT_TRUE(App().RunGuardedAction([&] {
    App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
    App().ExecuteCommand(TZRID_CMD_SET, *SetToolMode(6), true, 0, false);
  }));
  Collect();
  EXPECT_EQ(UndoPosition(), before + 1);
  EXPECT_EQ(ToolMode(), 6);
}

TEST_F(CAppComboTest, AWarningOfACombinedUnfoldReachesTheLog) {
  // Island 0's UVs mirrored, so that all its triangles flip; only island 1
  // is unfolded, as the last command of a combination.
  NTZR::CMultiMeshUV& mesh = App().GetLib().GetMesh();
  // Two islands are needed: island 0 is mirrored and left alone, and island 1 is unfolded.
  ASSERT_GE(mesh.GetIslandsNB(), 2u);
  NTZR::CSubMesh& mirrored = mesh.GetIsland(0);
  for (std::uint32_t v = 0; v < mirrored.GetVertsNB(); ++v) {
    const NTZR::CVector3 uv = mirrored.GetVert(v).GetUVW();
    // Negating u reverses the winding of each triangle: (0,0), (1,0), (0,1) has signed area 0.5,
    // and with u negated it has -0.5.
    mirrored.GetVert(v).SetUVW(-uv.x, uv.y, uv.z);
  }
  // The vertices were written directly, not through a command, so the island is told once after
  // the last of them.
  mirrored.OnUVChanged();
  CRef unfold = NTZR::NewValOfType(CVal::TYPE_TABLE);
  unfold->Add("IDs", NewVal(std::vector<int>{1}));

  App().RunCommand(TZRID_CMD_SET, *SetToolMode(5), true);
  App().ExecuteCommand(TZRID_CMD_UNFOLD, *unfold, true, 0, false);
  Collect();
  // Suzanne's own UVs may have flips of their own elsewhere: island 0 comes
  // first in the list.
  const std::regex naming(
      "WARNING: [0-9]+ islands? that (was|were) not unfolded ha(s|ve) flipped triangles in "
      "(its|their) own UVs \\(islands? 0[,)].*");
  // regex_match has to cover the whole line. The pattern takes singular and plural wording, and
  // the comma or bracket after 0 accepts "(island 0)" and "(islands 0, 4)" alike but not an island
  // 01.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& line) {
    return std::regex_match(line, naming);
  })) << ::testing::PrintToString(warnings);
}

}  // namespace
