/*
 * Starts the whole application with its frame and presses real keys, to see who answers them: the
 * feature carrying the hotkey, the text field with the focus, an open menu or the menu's
 * accelerators. Press sends a key and then runs idle passes until the worker is done, so the
 * checks after it see the command's effect. Where a key lands depends on the focus, so most tests
 * set it first. Other tests give features new hotkeys or compare the menu labels that show them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/scriptedtask.h"
#include "support/startedapp.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "value/csymplane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The registry's features: "Alt-S" symmetry on/off, "Ctrl-Alt-E" the
// explorer dialog, "L" the script log window (both bound toggles).
constexpr int kProbeItem = 9200;
// Full paths from the application's root, where the first part chooses between the variables and
// the preferences.
constexpr const char* kExplorerShown = "Vars.UI.Display.DialogExplorerShown";
constexpr const char* kScriptLogShown = "Prefs.UI.Display.ScriptLog";

// The started application with a menu bar, a text field and a button on its
// frame: real key presses go through the toolkit to the application's event
// filter and reach the registry's features.
class CAppHotkeysExclusiveTest : public testing::Test {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    // The process id keeps runs that go on at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("tessora-hotkeys-" + std::to_string(::getpid()));
    if (const char* appData = std::getenv("APPDATA")) savedAppData = appData;
    // Set before the application is constructed, so that what start-up looks up under APPDATA is
    // found in the test's folder and not in the user's.
    setenv("APPDATA", folder.c_str(), 1);
    // Constructing a wxApp makes it the toolkit's current instance. The earlier one is remembered
    // here and put back right after the construction.
    toolkitApp = wxApp::GetInstance();
    app = std::make_unique<NTZRAppTest::CBoxRecordingApp>();
    wxApp::SetInstance(toolkitApp);
    static char program[] = "Tessora";
    static char* arguments[] = {program, nullptr};
    app->argc = 1;
    app->argv.Init(1, arguments);
    ASSERT_TRUE(app->OnInit());
    // Lets the work of start-up finish before the log events are bound, so its lines do not mix
    // with those of the test.
    Collect();
    for (const wxEventTypeTag<wxCommandEvent>& type :
         {EVT_LOG_ECHO, EVT_LOG_DEBUG, EVT_LOG_INFO, EVT_LOG_WARNING, EVT_LOG_ERROR}) {
      // The kinds are not kept apart here, so lines.back() is the latest line of whatever kind.
      app->Bind(type, [this](wxCommandEvent& event) {
        lines.push_back(std::string(event.GetString().utf8_str()));
      });
    }
    BuildWindows();
  }

  void TearDown() override {
    // The application ends first, while APPDATA still names the test's folder and the folder still
    // exists, so anything it writes on the way out stays there.
    NTZRAppTest::EndStartedApp(app, toolkitApp);
    if (savedAppData.empty()) {
      unsetenv("APPDATA");
    } else {
      setenv("APPDATA", savedAppData.c_str(), 1);
    }
    fs::remove_all(folder);
  }

  // The frame start-up built, with a probe item whose accelerator no feature
  // carries, and a text field and a button of its own (outside the frame's
  // layout).
  void BuildWindows() {
    CFrame& frame = *app->GetFrame();
    wxMenuBar& menus = *frame.GetMenuBar();
    menus.GetMenu(0)->Append(kProbeItem, "Probe\tCtrl-Alt-P");
    // Only the probe item adds to menuIds, so an entry there shows that a menu accelerator has
    // fired.
    frame.Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { menuIds.push_back(event.GetId()); },
        kProbeItem);
    // Both controls are children of the frame and are deleted with it, so the pointers are plain
    // and need no cleaning up.
    text = new wxTextCtrl(&frame, wxID_ANY, "", wxPoint(0, 0), wxSize(200, -1));
    button = new wxButton(&frame, wxID_ANY, "elsewhere", wxPoint(0, 40));
    frame.Raise();
    NTZRAppTest::YieldFor(200);
  }

  // Idle passes until the worker is Ready again.
  void Collect() {
    // At least one idle pass is made even when the worker is not busy, as a finished result may
    // still be waiting to be collected. After 30 seconds the loop gives up without failing, and
    // the caller's own checks have to notice it.
    const auto end = std::chrono::steady_clock::now() + 30s;
    do {
      wxIdleEvent idle;
      app->OnIdle(idle);
      NTZRAppTest::YieldFor(5);
    } while (app->IsWorkerBusy() && std::chrono::steady_clock::now() < end);
  }

  // Not for use while a task is being held up on purpose, since Collect would then wait out its
  // full limit.
  void Press(int key, int modifiers) {
    NTZRAppTest::PressKey(key, modifiers);
    Collect();
  }

  // The focus change arrives through events, so a key pressed without the wait could still go to
  // the control that had the focus before.
  void Focus(wxWindow& window) {
    window.SetFocus();
    NTZRAppTest::YieldFor(100);
  }

  bool SymmetryOn() { return app->GetLib().GetMesh().GetBoolByPath("SymPlane.Enabled"); }
  bool IsOn(const char* path) { return app->GetBoolByPath(path); }

  // The text includes the accelerator, separated from the name by a tab.
  wxString MenuLabel(int id) { return app->GetFrame()->GetMenuBar()->GetLabel(id); }

  // The smallest U of the islands: where a keyboard move of them shows.
  double IslandsMinU() {
    NTZR::CBox3D box;
    app->GetLib().GetMesh().GetIslandsBBox(box, false, false);
    return box.GetXMin();
  }

  fs::path folder;
  std::string savedAppData;
  // The instance that existed before the test's application; it is not owned here and is handed to
  // EndStartedApp at the end.
  wxAppConsole* toolkitApp = nullptr;
  std::unique_ptr<NTZRAppTest::CBoxRecordingApp> app;
  wxTextCtrl* text = nullptr;
  wxButton* button = nullptr;
  std::vector<int> menuIds;
  std::vector<std::string> lines;
};

TEST_F(CAppHotkeysExclusiveTest, KeysReachTheFeatureThatCarriesThem) {
  // The button takes no letters for itself, so the keys are free to act as hotkeys.
  Focus(*button);
  ASSERT_FALSE(SymmetryOn());
  // The key sends the opposite of the current state, so pressing it twice leads from off to on and
  // back to off.
  Press('S', wxMOD_ALT);
  EXPECT_TRUE(SymmetryOn());
  EXPECT_NE(lines.back().find("TzrSymmetrySet("), std::string::npos) << lines.back();
  Press('S', wxMOD_ALT);
  EXPECT_FALSE(SymmetryOn()) << "the key flips the toggle";

  ASSERT_FALSE(IsOn(kExplorerShown));
  Press('E', wxMOD_CONTROL | wxMOD_ALT);
  EXPECT_TRUE(IsOn(kExplorerShown));
  EXPECT_TRUE(menuIds.empty()) << "the filter answered before the menu accelerator";
  ASSERT_FALSE(IsOn(kScriptLogShown));
  Press('L', 0);
  EXPECT_TRUE(IsOn(kScriptLogShown));
  EXPECT_EQ(app->GetLastKeyText(), "L");
}

TEST_F(CAppHotkeysExclusiveTest, ArrowKeysMoveTheSelectionByGridStepsOfTheTile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Loads a mesh as a button would, with the path in the event's string. The shared file can be
  // used directly, as nothing is saved in this test.
  wxCommandEvent load(wxEVT_BUTTON, 47);
  load.SetString(wxString::FromUTF8(NTZRTest::MeshPath("suzanne_uv.obj")));
  app->OnCommandEvent(load);
  Collect();
  ASSERT_GT(app->GetLib().GetMesh().GetPolysNB(), 0u);
  app->GetPrefs().GetDoubleRefByPath("Grid.SubdivU") = 4.0;
  app->GetPrefs().GetDoubleRefByPath("Grid.SubdivV") = 4.0;
  app->GetEditModeRef().GetIntRefByPath("ElementMode") = 3;
  Focus(*button);
  struct SKeyMove {
    int modifiers;
    double du;
  };
  // Four subdivisions of the tile give 0.25 for Ctrl, a quarter of that, 0.0625, for the bare
  // arrow, and Shift moves a whole tile.
  for (const SKeyMove& move :
       {SKeyMove{wxMOD_CONTROL, 0.25}, SKeyMove{wxMOD_NONE, 0.0625}, SKeyMove{wxMOD_SHIFT, 1.0}}) {
    const double before = IslandsMinU();
    Press(WXK_RIGHT, move.modifiers);
    EXPECT_NEAR(IslandsMinU() - before, move.du, 1e-9) << move.modifiers;
  }
  EXPECT_EQ(lines.back().rfind("TzrMove(", 0), 0u) << lines.back();
}

TEST_F(CAppHotkeysExclusiveTest, ATextFieldKeepsItsKeysUntilTheFocusLeaves) {
  Focus(*text);
  // Without Shift the key types a small l. The two combinations after it add nothing to the field
  // and must not reach the application either.
  Press('L', 0);
  Press('Q', wxMOD_CONTROL);
  Press('P', wxMOD_CONTROL | wxMOD_ALT);
  EXPECT_EQ(text->GetValue(), "l");
  EXPECT_FALSE(IsOn(kScriptLogShown)) << "the hotkey L did not fire";
  EXPECT_TRUE(menuIds.empty()) << "the menu's accelerators are off";
  ASSERT_NE(app->GetFrame(), nullptr);
  EXPECT_TRUE(app->GetFrame()->IsShown()) << "Ctrl-Q did not quit";
  // While the field has the focus, undo and redo work on its typing: the text goes from l to empty
  // and back to l.
  Press('Z', wxMOD_CONTROL);
  EXPECT_TRUE(menuIds.empty()) << "Ctrl-Z is the field's, not the document's";
  EXPECT_EQ(text->GetValue(), "") << "and undoes the typing";
  Press('Z', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(text->GetValue(), "l");

  Focus(*button);
  EXPECT_FALSE(app->HasTextEntryFocus());
  // The same key as at the start now switches the script log, which shows that only the focus made
  // the difference.
  Press('L', 0);
  EXPECT_TRUE(IsOn(kScriptLogShown));
  // With no feature carrying the key, the toolkit's accelerator fires it.
  Press('P', wxMOD_CONTROL | wxMOD_ALT);
  EXPECT_EQ(menuIds, std::vector<int>{kProbeItem}) << "the menu's accelerators are back";
}

TEST_F(CAppHotkeysExclusiveTest, NoHotkeyFiresWhileTheWorkerIsBusy) {
  Focus(*button);
  // Holds the task, and with it the busy state, until the test lets go. The task reads it by
  // reference, so it must live until Collect has seen the end.
  std::atomic<bool> release{false};
  app->PostTask(
      NTZR::CRef(new NTZRAppTest::CScriptedTask(false,
                                                [&](NTZR::CTessora&, NTZRAppTest::CScriptedTask&) {
                                                  while (!release) std::this_thread::sleep_for(1ms);
                                                })),
      0, CThreadTask::KIND_NONE);
  // Sent without Press, whose Collect would wait for a worker that cannot finish before release is
  // set.
  NTZRAppTest::PressKey('E', wxMOD_CONTROL | wxMOD_ALT);
  NTZRAppTest::PressKey('L', 0);
  // Has to come before Collect, or the wait would run into its time limit.
  release = true;
  Collect();
  EXPECT_FALSE(IsOn(kExplorerShown));
  EXPECT_FALSE(IsOn(kScriptLogShown));
}

TEST_F(CAppHotkeysExclusiveTest, ReassignedHotkeyIsLoggedAndShownInTheMenu) {
  CFeature& feature = *app->FindFeatRecursive(TZRID_SHOW_EXPLORER_DIALOG_UI);
  app->SetFeatureHotkey(feature, "Ctrl-Alt-R", true);
  // The log line is posted, so a moment of event handling is needed before it can be read.
  NTZRAppTest::YieldFor(20);
  EXPECT_EQ(lines.back(), "New hotkey for feature 'Explorer Dialog...': Ctrl-Alt-R");
  EXPECT_EQ(MenuLabel(TZRID_SHOW_EXPLORER_DIALOG_UI), "Explorer Dialog...\tCtrl-Alt-R");
  Focus(*button);
  Press('R', wxMOD_CONTROL | wxMOD_ALT);
  EXPECT_TRUE(IsOn(kExplorerShown));
}

// Swallows assertions; installed only while the key texts are being made.
void IgnoreAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) {}

// Whatever a preferences file says a hotkey is, a text the toolkit cannot
// read as a key is dropped with one line, and no text raises a toolkit
// assertion (the test's handler fails on one): hostile texts, then every
// key code with Ctrl.
TEST_F(CAppHotkeysExclusiveTest, HostileHotkeyTextsAreDroppedWithOneLineAndNoAssertion) {
  CFeature& feature = *app->FindFeatRecursive(TZRID_SHOW_EXPLORER_DIALOG_UI);
  const std::string idName = feature.m_idName.utf8_string();
  // Applies a table with a single entry, just as preferences would supply it. The lines are
  // cleared first, so comparing the whole list afterwards proves that exactly one line was
  // written.
  const auto apply = [&](const std::string& key, const std::string& text) {
    NTZR::CRef hotkeys = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    hotkeys->Add(key, NTZR::NewVal(text));
    lines.clear();
    CFeatureKeyboardMouseCustomizer::ApplyHotkeys(*app, *hotkeys);
    NTZRAppTest::YieldFor(1);
  };
  const std::string dropped =
      "Hotkey of '" + idName + "' is not a key Tessora can use: it is ignored.";
  for (const std::string& text :
       {std::string("Nonsense"), std::string("Ctrl-Ctrl"), std::string("Shift-"),
        std::string("F99"), std::string("Ctrl-E junk"), std::string("Ctrl-\x01"),
        std::string("\xff\xfe"), std::string(5000, 'A'), std::string("Alt-")}) {
    apply(idName, text);
    // A refused text leaves the feature without a hotkey; it does not fall back to the one it had
    // before.
    EXPECT_TRUE(feature.m_hotkey.empty()) << text;
    EXPECT_EQ(lines, std::vector<std::string>{dropped}) << text;
  }
  // The key text itself is a good one here. The name is what fails, and the line says so in other
  // words.
  apply("TZRID_NO_SUCH_FEATURE", "Ctrl-Q");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Hotkey entry 'TZRID_NO_SUCH_FEATURE' names no feature: it is ignored."});

  std::vector<std::string> texts;
  {
    // Making the texts asserts for codes wx has no name for: only the
    // application's own use of them is under test.
    const wxAssertHandler_t failing = wxSetAssertHandler(IgnoreAssert);
    for (int code = 1; code <= WXK_SPECIAL20; ++code) {
      const std::string text = wxAcceleratorEntry(wxACCEL_CTRL, code).ToRawString().utf8_string();
      // Codes without a text form are left out, as there is nothing to apply.
      if (!text.empty()) texts.push_back(text);
    }
    // The failing handler has to be back before the texts are applied, or an assertion raised by
    // the application would go unnoticed.
    wxSetAssertHandler(failing);
  }
  // Either outcome is accepted, but nothing in between: the text is dropped with its one line, or
  // it is kept exactly as written.
  for (const std::string& text : texts) {
    apply(idName, text);
    if (feature.m_hotkey.empty()) {
      EXPECT_EQ(lines, std::vector<std::string>{dropped}) << text;
    } else {
      EXPECT_EQ(feature.m_hotkey.utf8_string(), text);
    }
  }
  // After all the refused texts a usable one must still take effect, up to the label in the menu.
  apply(idName, "Ctrl-Alt-R");
  EXPECT_EQ(MenuLabel(TZRID_SHOW_EXPLORER_DIALOG_UI), "Explorer Dialog...\tCtrl-Alt-R");
}

// GTK refuses bare arrows as accelerators and needs them inside an open
// menu: their items show the key after the name, and while a menu is open
// the arrows are the menu's, not the selection's.
TEST_F(CAppHotkeysExclusiveTest, WithAMenuOpenArrowsAreTheMenusNotTheSelections) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // The bare arrow stands in brackets as part of the name, while Ctrl-RIGHT follows a tab and is a
  // real accelerator.
  EXPECT_EQ(MenuLabel(261), "Small Move Right (RIGHT)");
  EXPECT_EQ(MenuLabel(257), "Move Right\tCtrl-RIGHT");
  wxCommandEvent load(wxEVT_BUTTON, 47);
  load.SetString(wxString::FromUTF8(NTZRTest::MeshPath("suzanne_uv.obj")));
  app->OnCommandEvent(load);
  Collect();
  app->GetEditModeRef().GetIntRefByPath("ElementMode") = 3;
  Focus(*button);
  // The Edit menu and its Symmetry submenu open, then the submenu closes.
  wxMenu* edit = app->GetFrame()->GetMenuBar()->GetMenu(1);
  // Two menus open and one closes, so one is still open. The application has to count them: a
  // simple flag would be cleared by the submenu's close and give the arrows back too early.
  for (const wxEventType type : {wxEVT_MENU_OPEN, wxEVT_MENU_OPEN, wxEVT_MENU_CLOSE}) {
    wxMenuEvent event(type, 0, edit);
    // The events are handed straight to the filter, so no real menu has to be opened on the
    // display.
    app->FilterEvent(event);
  }
  const double before = IslandsMinU();
  Press(WXK_RIGHT, wxMOD_NONE);
  // Compared exactly and without tolerance, as the islands must not have been touched at all.
  EXPECT_EQ(IslandsMinU(), before) << "the menu's key";
  wxMenuEvent closed(wxEVT_MENU_CLOSE, 0, edit);
  app->FilterEvent(closed);
  Press(WXK_RIGHT, wxMOD_NONE);
  EXPECT_GT(IslandsMinU(), before) << "a hotkey again once the menu closed";
}

TEST_F(CAppHotkeysExclusiveTest, MenuLabelsFollowResultsButNotWhileAFieldHasTheFocus) {
  app->GetPrefs().AddRecentPath("/m/model.obj");
  // Sets texts that a refresh would replace, so it can be told whether one took place.
  app->GetFrame()->GetMenuBar()->SetLabel(TZRID_UNDO_UI, "Undo\tCtrl-Z");
  app->GetFrame()->GetMenuBar()->SetLabel(50, "recent");
  Focus(*text);
  // An empty result is enough, as the labels depend on the document and the preferences and not on
  // what the result holds.
  app->OnDataChanged(NTZR::CRef());
  app->UpdateWidgets();
  EXPECT_EQ(MenuLabel(TZRID_UNDO_UI), "Undo\tCtrl-Z") << "left alone while typing";
  EXPECT_EQ(MenuLabel(50), "recent");

  Focus(*button);
  app->OnDataChanged(NTZR::CRef());
  app->UpdateWidgets();
  // With nothing to undo or redo, the labels say none and keep their keys. Item 50 shows the first
  // recent path, and 51, which has no entry, shows dots.
  EXPECT_EQ(MenuLabel(TZRID_UNDO_UI), "Undo none\tCtrl-Z");
  EXPECT_EQ(MenuLabel(TZRID_REDO_UI), "Redo none\tCtrl-Shift-Z");
  EXPECT_EQ(MenuLabel(50), "/m/model.obj");
  EXPECT_EQ(MenuLabel(51), "...");
}

}  // namespace
