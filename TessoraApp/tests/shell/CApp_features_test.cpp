// The command registry: its order, the scripting names the scripts call,
// default parameters, and the show rules of the panels and their toggles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "feature/CFeatureWidget.h"
#include "feature/LuaBridge.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "support/appwithworker.h"
#include "support/gui.h"

namespace {

using namespace std::chrono_literals;
using NTZRAppTest::CAppWithWorker;

// Holds the complete registry as BuildFeatures makes it, so ids, order, defaults and show rules
// are those the application itself uses. The tests read the features directly or change the
// variables their binders look at.
class AppFeaturesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    App().BuildFeatures();
  }

  CApp& App() { return **world; }

  std::vector<CFeature*> Children() { return App().GetChildrenInRegistrationOrder(); }

  // A feature without a show binder counts as always shown. The binder is evaluated on each call,
  // so a variable changed just before is seen without any refresh. The id must be registered,
  // since the result of the lookup is dereferenced unchecked.
  bool IsShown(int id) {
    const CFeature& feature = *App().GetFeatureToGet(id);
    return !feature.m_showBinder || feature.m_showBinder->GetBool();
  }

  // The path starts below Vars: EditMode.ToolMode here is Vars.EditMode.ToolMode when asked from
  // the application.
  void SetVar(const char* path, int value) { App().GetVarsRef().GetIntRefByPath(path) = value; }

  std::unique_ptr<CAppWithWorker> world;
};

TEST_F(AppFeaturesTest, ScriptingCommandsComeFirstThenActionsThenPanelSlots) {
  const std::vector<CFeature*> children = Children();
  ASSERT_GT(children.size(), 37u);
  // These are 37 ids, so index 37 is where the other features begin. A command added or moved has
  // to be entered here at its place, and the indexes below shift with it.
  const std::vector<int> scriptingIds = {2, 3,  1,  40, 36, 37, 28, 21, 22, 23, 6,  35, 24,
                                         4, 5,  10, 8,  38, 25, 39, 11, 12, 13, 30, 31, 20,
                                         7, 18, 16, 17, 19, 29, 34, 32, 33, 26, 27};
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(children[i]->m_idName.utf8_string());
    if (i < scriptingIds.size()) {
      EXPECT_EQ(children[i]->m_id, scriptingIds[i]);
      EXPECT_EQ(children[i]->m_type, CFeature::TYPE_SCRIPT_COMMAND);
    } else {
      EXPECT_NE(children[i]->m_type, CFeature::TYPE_SCRIPT_COMMAND);
    }
  }
  // The actions follow, the recent files in their place among them.
  EXPECT_EQ(children[37]->m_id, 14);
  // The eight recent entries, ids 50 to 57, fill the indexes 47 to 54, and the load by path with
  // id 47 comes right after them.
  EXPECT_EQ(children[47]->m_id, 50);
  EXPECT_EQ(children[54]->m_id, 57);
  EXPECT_EQ(children[55]->m_id, 47);
  // Then the panels, each with its toggle before or after it, and the two
  // single entries where they stand.
  std::vector<int> head;
  // 37 commands and 41 actions come first, which makes 78 the index of the first panel entry.
  for (std::size_t i = 78; i < 88; ++i) head.push_back(children[i]->m_id);
  EXPECT_EQ(head, (std::vector<int>{302, 606, 293, 329, 241, 332, 289, 315, 306, 288}));
  std::vector<int> tail;
  // Looks at the last 14 entries. The size is unsigned, so the subtraction relies on the minimum
  // asserted at the top.
  for (std::size_t i = children.size() - 14; i < children.size(); ++i) {
    tail.push_back(children[i]->m_id);
  }
  EXPECT_EQ(tail, (std::vector<int>{304, 273, 298, 274, 299, 468, 300, 5022, 572, 305, 294, 220,
                                    326, 327}));
  // The sum is 147: commands and actions first, then the panel entries and the two that stand
  // alone.
  EXPECT_EQ(children.size(), 37u + 41u + 38u + 29u + 2u);
}

// Commands have the short prefix Tzr in place of TZRID_CMD_, so TZRID_CMD_LOAD is TzrLoad. Other
// identifiers keep all their parts, each written with one capital, as in TzridQuitUi.
TEST_F(AppFeaturesTest, ScriptingNamesAreDerivedFromTheIdentifiers) {
  struct SCase {
    int id;
    const char* name;
  };
  for (const SCase& c : {SCase{32, "TzrIslandCopyUv"}, SCase{5006, "TzridQuitUi"},
                         SCase{27, "TzrUvset"}, SCase{50, "TzridLoadRecent0Ui"},
                         SCase{2, "TzrLoad"}, SCase{333, "TzridShowCustomScriptLogUi"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(App().GetFeatureToGet(c.id)->m_scriptingName, c.name);
    // The way back from name to id is checked too, since two features with the same name could not
    // both be found by it.
    EXPECT_EQ(App().GetChildIdByScriptingName(c.name), c.id);
  }
}

TEST_F(AppFeaturesTest, RegisteredEntriesCarryTheirHotkeysKindsAndDefaults) {
  const CFeature& quit = *App().GetFeatureToGet(5006);
  EXPECT_EQ(quit.m_type, CFeature::TYPE_BUTTON);
  EXPECT_EQ(quit.m_defaultHotkey, "Ctrl-Q");
  // With no reassignment made yet, the hotkey in use equals the default one.
  EXPECT_EQ(quit.m_hotkey, "Ctrl-Q");
  EXPECT_EQ(App().GetFeatureToGet(333)->m_hotkey, "L");
  EXPECT_EQ(App().GetFeatureToGet(468)->m_hotkey, "Ctrl-Alt-E");
  EXPECT_EQ(App().GetFeatureToGet(306)->m_type, CFeature::TYPE_COMPOSITE);
  EXPECT_EQ(App().GetFeatureToGet(220)->m_type, CFeature::TYPE_REAL);
  // The one-string commands and the ones without parameters.
  EXPECT_EQ(App().GetFeatureToGet(16)->m_defaultParameters.GetType(), NTZR::CVal::TYPE_STRING);
  EXPECT_EQ(App().GetFeatureToGet(4)->m_defaultParameters.GetType(), NTZR::CVal::TYPE_NONE);
  // Declared for callers, not a default.
  const NTZR::CVal& save = App().GetFeatureToGet(1)->m_defaultParameters;
  ASSERT_TRUE(save.Exists("__UpdateUIObjFileName"));
  EXPECT_EQ(save.GetNode("__UpdateUIObjFileName")->GetFlags(), NTZR::CVal::FLAG_NONE);
  EXPECT_TRUE(App().GetFeatureToGet(24)->m_defaultParameters.Exists("__Deform"));
  // The symmetry toggles show the document's plane; local mode waits for it.
  EXPECT_FALSE(App().GetFeatureToGet(407)->m_valueBinder->GetBool());
  EXPECT_FALSE(App().GetFeatureToGet(407)->m_setBinder) << "its click goes to the handler";
  EXPECT_FALSE(App().GetFeatureToGet(408)->m_enableBinder->GetBool());
}

TEST_F(AppFeaturesTest, AScriptCallsUndoWithoutAnArgument) {
  const auto toolMode = [&] { return App().GetIntByPath("Vars.EditMode.ToolMode"); };
  // Set on the script's thread and read by the pumping loop on this one.
  std::atomic<bool> done{false};
  // The script needs a thread of its own because its calls are served while this thread pumps
  // events. Run here, it would wait for a loop that is not turning.
  std::thread script([&] {
    RunLuaScript(
        "TzrSet({Path = 'Vars.EditMode.ToolMode', Value = 6, UndoAble = true})\n"
        "TzrUndo()\n");
    done = true;
  });
  // A check that does not return on failure, so that join is still reached: destroying a thread
  // that was not joined ends the program.
  EXPECT_TRUE(world->PumpUntil([&] { return done.load(); }, 10s));
  script.join();
  world->CollectUntilReady();
  // 1 is the tool mode at the start; the script set 6 as an undoable change and then took it back.
  EXPECT_EQ(toolMode(), 1) << "the undo ran and restored the tool mode";
}

TEST_F(AppFeaturesTest, ViewportsModeHidesOneViewportAndTheUVSpaceToggles) {
  struct SCase {
    int mode;
    bool left, right, uvToggles;
  };
  // Mode 0 shows both viewports, 1 only the left and 2 only the right. The UV toggles have the
  // same value as the right viewport in each row.
  for (const SCase& c :
       {SCase{0, true, true, true}, SCase{1, true, false, false}, SCase{2, false, true, true}}) {
    SCOPED_TRACE("ViewportsMode " + std::to_string(c.mode));
    SetVar("Layout.ViewportsMode", c.mode);
    EXPECT_EQ(IsShown(296), c.left);
    EXPECT_EQ(IsShown(297), c.right);
    for (int toggle : {281, 277, 276, 285}) EXPECT_EQ(IsShown(toggle), c.uvToggles) << toggle;
    EXPECT_TRUE(IsShown(275)) << "a toggle shown always";
  }
}

TEST_F(AppFeaturesTest, EditModeDecidesWhichToolToggleIsShown) {
  struct SCase {
    int element, tool;
    std::vector<int> shown, hidden;
  };
  // Each row gives the element mode, the tool mode, and the toggles that must and must not be
  // shown. The lists hold the ids that matter for the row, so an id in neither is simply not
  // checked there.
  const SCase cases[] = {
      {1, 7, {288, 283}, {284, 289, 290, 232, 287, 286}},  // edge, Protect
      {1, 1, {288, 284, 289, 287, 286}, {290, 232, 283}},  // edge, Select
      {3, 1, {290, 289}, {288, 284, 287, 286, 232}},       // island, Select
      {2, 1, {232, 289, 287, 286}, {288, 284, 290, 283}},  // polygon, Select
      {2, 13, {289, 287, 286}, {232, 283}},                // polygon, 13
      {0, 11, {286, 283}, {289, 287, 288}},                // point, Pinch
      {3, 12, {283}, {286, 287}},                          // island, Drag
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE("element " + std::to_string(c.element) + " tool " + std::to_string(c.tool));
    // Both modes are set in every round, so no row depends on the one before it.
    SetVar("EditMode.ElementMode", c.element);
    SetVar("EditMode.ToolMode", c.tool);
    for (int id : c.shown) EXPECT_TRUE(IsShown(id)) << id;
    for (int id : c.hidden) EXPECT_FALSE(IsShown(id)) << id;
  }
}

TEST_F(AppFeaturesTest, DialogsAndTheirTogglesFollowTheirShownValue) {
  EXPECT_FALSE(IsShown(300));
  // One variable drives both sides: the dialog's show rule reads it, and so does the value of its
  // toggle 468.
  App().GetVarsRef().GetBoolRefByPath("UI.Display.DialogExplorerShown") = true;
  EXPECT_TRUE(IsShown(300));
  const CFeature& toggle = *App().GetFeatureToGet(468);
  EXPECT_TRUE(toggle.m_valueBinder->GetBool());
  EXPECT_TRUE(IsShown(303)) << "the edit-mode toolbar follows its expand preference";
  App().GetPrefs().GetBoolRefByPath("UI.Display.Mode") = false;
  EXPECT_FALSE(IsShown(303));
}

}  // namespace
