/*
 * Tests the preferences panel at two levels: first without windows, through feature presses and a
 * synthetic spin event, then as a real dialog over a test frame. An action issues requests, their
 * results are collected, and the tests compare the request ids with the stored preferences and the
 * state of the library. Toggles take their state from a bound preference value, so in the window
 * tests a refresh has to follow a change before the buttons are read. Questions and file dialogs
 * are answered from lists that must be filled before the action that raises them.
 */
#include "layoutpanels/CFeaturePreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/msgdlg.h>
#include <wx/spinctrl.h>

#include "engine/ctessora.h"
#include "feature/CTZRButton.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/panelworldtest.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using Panel = CFeaturePreferences;

// The dialog is visible while this value is true. The window fixture writes it to show the dialog,
// and the close test expects it to be false afterwards.
constexpr const char* kShownPath = "Vars.UI.Display.DialogPreferencesShown";

// PressedFbxToggles looks only at these ids and returns them in this order, so a version toggle
// left out here could stay pressed unnoticed.
const int kFbxToggles[] = {TZRID_PREFERENCES_FBX_2010_UI, TZRID_PREFERENCES_FBX_2011_UI,
                           TZRID_PREFERENCES_FBX_2012_UI, TZRID_PREFERENCES_FBX_2013_UI,
                           TZRID_PREFERENCES_FBX_2014_UI, TZRID_PREFERENCES_FBX_2016_UI,
                           TZRID_PREFERENCES_FBX_2017_UI};

// The preferences panel of the program's registry, without its dialog (the
// test application has no main frame).
class CFeaturePreferencesTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeature& PanelFeature() { return *world->App().GetFeatureToSet(Panel::FEATURE_ID); }
  // Reads the bound value and not a button, so it works with no dialog built.
  bool IsOn(int toggle) { return PanelFeature().GetFeatureToGet(toggle)->m_valueBinder->GetBool(); }
  std::vector<int> PressedFbxToggles() {
    std::vector<int> pressed;
    for (const int toggle : kFbxToggles)
      if (IsOn(toggle)) pressed.push_back(toggle);
    return pressed;
  }
  // A size typed in the undo history field, then the result collected.
  void TypeUndoSize(int size) {
    // Cleared so that the ids checked afterwards belong to this change alone. The questions are
    // not cleared and add up over a test.
    world->App().issued.clear();
    wxSpinEvent event(wxEVT_SPINCTRL, TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI);
    event.SetInt(size);
    PanelFeature().GetFeatureToSet(TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI)->OnSpinEvent(event);
    world->World().CollectUntilReady();
  }
  NTZR::CTessora& Lib() { return world->App().GetLib(); }
  int PrefUndoSize() { return world->App().GetIntByPath("Prefs.UndoHistorySize"); }
};

TEST_F(CFeaturePreferencesTest, AnFbxToggleWritesItsVersionAndIsTheOnlyOnePressed) {
  // The 2017 toggle stands for the empty string, so it is the pressed one as long as no version
  // has been written.
  EXPECT_EQ(PressedFbxToggles(), std::vector<int>{TZRID_PREFERENCES_FBX_2017_UI})
      << "the default, \"\"";
  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_FBX_2013_UI);
  EXPECT_EQ(world->App().GetStringByPath("Prefs.File.FBX.Version"), "FBX201300");
  EXPECT_EQ(PressedFbxToggles(), std::vector<int>{TZRID_PREFERENCES_FBX_2013_UI});
  // One request is enough to release the old toggle, because all of them compare against the same
  // stored version.
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET}) << "the panel adds nothing";

  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_FBX_2017_UI);
  EXPECT_EQ(world->App().GetStringByPath("Prefs.File.FBX.Version"), "");
  EXPECT_EQ(PressedFbxToggles(), std::vector<int>{TZRID_PREFERENCES_FBX_2017_UI});

  // The anti-aliasing toggles are a group of radio buttons too.
  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_ANTIALIAS_ENABLED_UI);
  EXPECT_EQ(world->App().GetIntByPath("Prefs.Viewport.AntialiasMode"), 1);
  EXPECT_FALSE(IsOn(TZRID_PREFERENCES_ANTIALIAS_OFF_UI));
  EXPECT_TRUE(IsOn(TZRID_PREFERENCES_ANTIALIAS_ENABLED_UI));
  EXPECT_FALSE(IsOn(TZRID_PREFERENCES_ANTIALIAS_AUTO_UI));
}

// A new size empties the undo queue: with a history to lose the user is
// asked first, and a "No" keeps the document, its history and the size.
TEST_F(CFeaturePreferencesTest, ANewUndoSizeAsksBeforeItEmptiesTheHistory) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Done before a mesh is loaded, while there is no history, to give a known length of 30 that the
  // later steps can be compared with.
  TypeUndoSize(30);
  ASSERT_EQ(Lib().GetTaskQueueSize(), 30u);
  EXPECT_TRUE(world->App().questions.empty()) << "no history yet: nothing to ask";
  world->Load("suzanne_uv.obj", true);
  world->SelectIslands({0});
  const int undoPosition = Lib().GetUndoPosition();
  // An empty history has position -1, as checked further down, so 0 already means one step to
  // undo.
  ASSERT_GE(undoPosition, 0) << "something to undo";
  const std::uint32_t triangles = Lib().GetMesh().GetTrisNB();

  world->App().answers = {wxNO};
  TypeUndoSize(31);
  ASSERT_EQ(world->App().questions.size(), 1u);
  EXPECT_EQ(world->App().questions[0].second, "Undo History Size");
  // The field writes 31 to the preference first and the question comes after. On "No" the panel
  // puts 30 back without issuing a second request, which is why only the one set is listed.
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET}) << "no re-initialisation";
  EXPECT_EQ(Lib().GetTaskQueueSize(), 30u);
  EXPECT_EQ(Lib().GetUndoPosition(), undoPosition);
  EXPECT_EQ(Lib().GetMesh().GetTrisNB(), triangles);
  EXPECT_EQ(PrefUndoSize(), 30) << "the field shows the size in force again";

  world->App().answers = {wxYES};
  TypeUndoSize(10);
  EXPECT_EQ(world->App().questions.size(), 2u);
  // On "Yes" the set is followed by the re-initialisation, which carries the new length as an
  // integer and restarts the queue with it.
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_INIT_LIB}));
  const CVal& init = *world->App().issued.back().parameters;
  EXPECT_EQ(init.GetNode("UndoHistorySize")->GetType(), CVal::TYPE_INT);
  EXPECT_EQ(init.GetIntByPath("UndoHistorySize"), 10);
  EXPECT_EQ(Lib().GetTaskQueueSize(), 10u);
  EXPECT_EQ(Lib().GetUndoPosition(), -1) << "the history was emptied";
  EXPECT_EQ(PrefUndoSize(), 10);

  // Size 0 is a size too: no undo at all.
  TypeUndoSize(0);
  // No answer is queued for this change: the history is empty after the re-initialisation, so
  // there is nothing to ask about.
  EXPECT_EQ(Lib().GetTaskQueueSize(), 0u);
}

TEST_F(CFeaturePreferencesTest, TheRefreshKeepsThePreferenceAtTheQueueLengthInForce) {
  // Written past the field, so the preference says 55 while the queue keeps its own length. On
  // refresh the queue wins and the preference is corrected.
  world->SetVar("Prefs.UndoHistorySize", NewVal(55));
  // If the queue already had 55 places, the comparison below would pass without any correction.
  ASSERT_NE(Lib().GetTaskQueueSize(), 55u);
  PanelFeature().OnDataChanged(NTZR::CRef());
  EXPECT_EQ(PrefUndoSize(), static_cast<int>(Lib().GetTaskQueueSize()));
}

TEST_F(CFeaturePreferencesTest, ResetAllRestoresTheDefaultsOutsideTheHistory) {
  TESSORA_REQUIRE_MESH_FOLDER();
  world->Load("suzanne_uv.obj", true);
  world->SelectIslands({0});
  // Both values are moved away from their defaults first, so that the reset has something visible
  // to restore: the version returns to "" and the anti-aliasing mode to 2.
  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_FBX_2013_UI);
  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_ANTIALIAS_OFF_UI);
  const int undoPosition = Lib().GetUndoPosition();
  // The name is kept as well as the position, since a step that replaced the latest one would
  // leave the position unchanged.
  const std::string undoName = Lib().GetUndoTaskName();

  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_RESET_UI);
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_RESET_PREFS});
  EXPECT_TRUE(world->App().issued.back().echo);
  EXPECT_EQ(world->App().GetStringByPath("Prefs.File.FBX.Version"), "");
  EXPECT_EQ(world->App().GetIntByPath("Prefs.Viewport.AntialiasMode"), 2);
  EXPECT_EQ(PressedFbxToggles(), std::vector<int>{TZRID_PREFERENCES_FBX_2017_UI});
  EXPECT_EQ(Lib().GetUndoPosition(), undoPosition) << "not undoable";
  EXPECT_EQ(Lib().GetUndoTaskName(), undoName);
}

// Our FBX writer takes 2011 to 2020: the 2010 toggle stays (stored
// preferences may hold it) and the save reports the writer's refusal.
TEST_F(CFeaturePreferencesTest, SavingAs2010FbxReportsTheWritersErrorAndWritesNothing) {
  TESSORA_REQUIRE_MESH_FOLDER();
  world->Load("suzanne_uv.obj", true);
  world->Press(Panel::FEATURE_ID, TZRID_PREFERENCES_FBX_2010_UI);
  ASSERT_EQ(world->App().GetStringByPath("Prefs.File.FBX.Version"), "FBX201000");
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "tessora-preferences-2010.fbx";
  // A file left by an earlier run would make the check that nothing was written fail.
  std::filesystem::remove(path);
  world->App().fileAnswers = {path.string()};
  world->Press(TZRID_CUSTOM_MAIN_TOOLBAR_UI, TZRID_SAVE_AS_UI);
  EXPECT_FALSE(std::filesystem::exists(path));
  bool reported = false;
  // All the boxes are searched for the text, so other messages raised by the save do not matter.
  for (const auto& [text, title] : world->App().boxes)
    reported |= text.find("Invalid file version.") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The dialog built over the test frame, as the program builds it over the
// main frame.
class CFeaturePreferencesWindowTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  // The display is a parameter so that a derived fixture can ask for an exclusive one and keep the
  // rest of the set-up.
  explicit CFeaturePreferencesWindowTest(EDisplay display = EDisplay::Shared)
      : CPanelWindowTest(display) {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    // After a skip in the base there may be no frame to build on, and dialog stays null.
    if (IsSkipped()) return;
    dialog =
        PanelFeature().BuildUI(frame, Panel::FEATURE_ID, 3, wxDefaultSize, "Preferences Dialog");
    Show(true);
  }

  CFeature& PanelFeature() { return *world->App().GetFeatureToSet(Panel::FEATURE_ID); }
  // The toggle's value as after every request, then the windows follow.
  void Show(bool shown) {
    world->SetVar(kShownPath, NewVal(shown));
    Refresh();
  }
  // Returns the real button, so it can be used only after BuildUI has created the windows; at(0)
  // throws if there is none.
  CTZRToggleButton& Toggle(int id) {
    return dynamic_cast<CTZRToggleButton&>(*PanelFeature().GetFeatureToSet(id)->m_windows.at(0));
  }

  wxWindow* dialog = nullptr;
};

TEST_F(CFeaturePreferencesWindowTest, TheCloseBoxOnlyHidesTheDialog) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  EXPECT_EQ(dialog->GetLabel(), "Preferences Dialog");
  ASSERT_TRUE(dialog->IsShown());
  // Drops the requests of the set-up, so that the single set found below is the one made by
  // closing.
  world->App().issued.clear();
  dialog->Close();
  world->World().CollectUntilReady();
  // Closing only writes the value. This refresh makes the dialog follow it, so it has to come
  // before the visibility check.
  Refresh();
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  EXPECT_FALSE(world->App().GetBoolByPath(kShownPath));
  EXPECT_FALSE(dialog->IsShown());
  ASSERT_EQ(PanelFeature().m_windows.size(), 1u) << "not destroyed";

  Show(true);
  // The same window must come back, so showing it again builds no second dialog.
  EXPECT_EQ(PanelFeature().m_windows.at(0), dialog);
  EXPECT_TRUE(dialog->IsShown());
}

class CFeaturePreferencesWindowExclusiveTest : public CFeaturePreferencesWindowTest {
 protected:
  CFeaturePreferencesWindowExclusiveTest() : CFeaturePreferencesWindowTest(EDisplay::Exclusive) {}
};

TEST_F(CFeaturePreferencesWindowExclusiveTest, ClickingAVersionWritesItAndReleasesTheOthers) {
  if (frame == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // The dialog is brought to the front and pending events are handled before the click, so that no
  // other window covers the button.
  dialog->Raise();
  Yield();
  ASSERT_TRUE(Toggle(TZRID_PREFERENCES_FBX_2017_UI).GetValue());
  CTZRToggleButton& button = Toggle(TZRID_PREFERENCES_FBX_2013_UI);
  NTZRAppTest::ClickAt(button, wxPoint(button.GetClientSize().x / 2, button.GetClientSize().y / 2));
  world->World().CollectUntilReady();
  // The 2017 button is released by this refresh from the stored version, not by the click on its
  // neighbour.
  Refresh();
  EXPECT_EQ(world->App().GetStringByPath("Prefs.File.FBX.Version"), "FBX201300");
  EXPECT_TRUE(Toggle(TZRID_PREFERENCES_FBX_2013_UI).GetValue());
  EXPECT_FALSE(Toggle(TZRID_PREFERENCES_FBX_2017_UI).GetValue());
}

}  // namespace
