/*
 * Checks how feature hotkeys and mouse presets are listed, edited, saved and read back, against a
 * real application object running under an X display. Three fixtures build on this: one calls the
 * static table functions directly, one restarts the application over a settings folder, and one
 * opens the customiser window and feeds events to its handlers. A derived fixture adds file
 * selectors with prepared answers. Preset changes run as queued work, so the helpers wait for that
 * work before results are compared. State is compared in three places: the features' hotkeys, the
 * stored preferences and the live mouse binding table, which can differ until a refresh.
 */
#include "shell/CFeatureKeyboardMouseCustomizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "feature/CBinder.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"
#include "shell/CMouseBindingTable.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/settingsfolder.h"
#include "support/window.h"
#include "testsupport/tempfoldertest.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZRAppTest::CAppWithWorker;
using Customizer = CFeatureKeyboardMouseCustomizer;

// These numbers serve as feature ids and also as the ids of the click events sent later, so a
// click with id 333 means the reload button.
constexpr int kReload = 333;
constexpr int kSymmetry = 407;
constexpr int kEdgeMode = 50;
constexpr int kScriptCommand = 7;
constexpr int kPanel = 296;
constexpr int kPanelButton = 900;

// An application with a few command features: a button with a built-in
// hotkey, a toggle, a radio without hotkey, a scripting command (not a
// hotkey kind) and a panel with a button of its own.
class CFeatureKeyboardMouseCustomizerTest : public testing::Test {
 protected:
  // GTEST_SKIP returns from this function alone. A derived SetUp goes on running after it, so each
  // one that calls this must test IsSkipped() before it touches the application.
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    world->AddCommand(TZRID_CMD_SET, "TZRID_CMD_SET", CTaskDataTreeChangeParam::BuildDefaults());
    world->AddCommand(kScriptCommand, "TZRID_CMD_SCRIPTED", NTZR::NewValOfType(CVal::TYPE_NONE));
    App().AddButton(kReload, "TZRID_RELOAD_UI", "ReLoad", "Ctrl-R", "help", -1, -1);
    App().AddToggle(kSymmetry, "TZRID_SYMMETRY_UI", "Symmetry", "Alt-S", "help", -1, -1);
    App().AddRadio(kEdgeMode, "TZRID_EDGE_MODE_UI", CRef(), "Edge", "", "help", -1, -1);
    world->AddPanel(kPanel, "TZRID_PANEL_UI");
    // The button belongs to the panel, not to the application directly. Finding it by id therefore
    // needs the recursive lookup that Hotkey() uses.
    App().GetFeatureToSet(kPanel)->AddButton(kPanelButton, "TZRID_PANEL_BUTTON_UI", "Inner", "L",
                                             "help", -1, -1);
    // The keys the customiser reads, as the preferences hold them.
    CAppPrefs& prefs = App().GetPrefs();
    // Both keys are added when absent and otherwise left as they are, so the tests start from mode
    // 0 here unless the application already holds another value.
    if (!prefs.Exists("MousePresetMode")) prefs.Add("MousePresetMode", NTZR::NewVal(0));
    if (!prefs.Exists("CustomMousePreset")) {
      prefs.Add("CustomMousePreset", CMouseBindingTable().ToTable());
    }
  }

  // The first star opens the unique_ptr, the second is the wrapper's own operator that yields the
  // application. It must not be called after a skipped SetUp, where world is still null.
  NTZRAppTest::CBoxRecordingApp& App() { return **world; }
  // The lookup result is used without a null test, so the id must belong to a registered feature.
  std::string Hotkey(int id) { return App().FindFeatRecursive(id)->m_hotkey.utf8_string(); }
  // Joins the four hotkeys in a fixed order: reload, symmetry, edge mode, panel button. The
  // built-in state reads "Ctrl-R|Alt-S||L", where the empty third place is the radio without a
  // hotkey.
  std::string Hotkeys() {
    return Hotkey(kReload) + "|" + Hotkey(kSymmetry) + "|" + Hotkey(kEdgeMode) + "|" +
           Hotkey(kPanelButton);
  }

  std::unique_ptr<CAppWithWorker> world;
};

CRef HotkeyTable(std::initializer_list<std::pair<const char*, const char*>> entries) {
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [idName, hotkey] : entries) table->Add(idName, NTZR::NewVal(hotkey));
  return table;
}

// Walks the table in its own order and does not sort, so a comparison with this text checks the
// order of the entries as well as their values.
std::string Keys(const CVal& table) {
  std::string keys;
  for (auto entry = table.GetTable().begin(); entry != table.GetTable().end(); ++entry) {
    keys += entry.Key() + "=" + (*entry)->GetString() + ";";
  }
  return keys;
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, HotkeyTableListsEveryButtonToggleAndRadioInIdOrder) {
  // The order follows the numeric ids 50, 333, 407 and 900, not the names. The panel's button
  // comes last although its panel has id 296. The panel itself and the scripting command do not
  // appear.
  EXPECT_EQ(Keys(*Customizer::GetHotkeysTable(App(), false)),
            "TZRID_EDGE_MODE_UI=;TZRID_RELOAD_UI=Ctrl-R;TZRID_SYMMETRY_UI=Alt-S;"
            "TZRID_PANEL_BUTTON_UI=L;");
  // With true, features without a hotkey are left out, so the edge mode entry disappears and the
  // other three keep their order.
  EXPECT_EQ(Keys(*Customizer::GetHotkeysTable(App(), true)),
            "TZRID_RELOAD_UI=Ctrl-R;TZRID_SYMMETRY_UI=Alt-S;TZRID_PANEL_BUTTON_UI=L;");
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, SettingAHotkeyReportsItOnlyWhenAsked) {
  std::vector<std::string> info;
  // The handler writes into a local vector by reference, so the events must arrive before this
  // test returns. RunQueuedCalls below sees to that.
  App().Bind(EVT_LOG_INFO,
             [&](wxCommandEvent& event) { info.push_back(event.GetString().utf8_string()); });
  CFeature& reload = *App().FindFeatRecursive(kReload);
  App().SetFeatureHotkey(reload, "F5", true);
  App().SetFeatureHotkey(reload, "", true);
  // The third call passes false: it must add no message, yet still change the hotkey and the
  // tooltip, as the last two checks show.
  App().SetFeatureHotkey(reload, "Ctrl-L", false);
  world->RunQueuedCalls();
  EXPECT_EQ(info, (std::vector<std::string>{"New hotkey for feature 'ReLoad': F5",
                                            "The feature 'ReLoad' now has no hotkey."}));
  EXPECT_EQ(Hotkey(kReload), "Ctrl-L");
  EXPECT_NE(reload.GetToolTip().find("(Hotkey: Ctrl-L)"), std::string::npos);
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, ApplyingHotkeysClearsEveryFeatureTheTableDoesNotList) {
  // Three cases in one table: a feature that gains a key, a name that no feature has, which is
  // ignored, and an empty text, which clears. Symmetry and the panel button are not listed and
  // lose their keys too, leaving "||Ctrl-E|".
  Customizer::ApplyHotkeys(App(), *HotkeyTable({{"TZRID_EDGE_MODE_UI", "Ctrl-E"},
                                                {"TZRID_NO_SUCH_FEATURE", "Ctrl-Q"},
                                                {"TZRID_RELOAD_UI", ""}}));
  EXPECT_EQ(Hotkeys(), "||Ctrl-E|");
  // The full table (empty strings included) restores exactly what it lists.
  Customizer::ApplyHotkeys(App(), *HotkeyTable({{"TZRID_RELOAD_UI", ""},
                                                {"TZRID_SYMMETRY_UI", "L"},
                                                {"TZRID_EDGE_MODE_UI", ""},
                                                {"TZRID_PANEL_BUTTON_UI", ""}}));
  EXPECT_EQ(Hotkeys(), "|L||");
  // "L" moved from the panel button to the symmetry toggle. One match proves that the former
  // holder gave it up.
  EXPECT_EQ(App().FindFeatsByHotkey("L").size(), 1u);
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, HotkeyTableWithAWrongTypeChangesNoHotkey) {
  // The first entry is valid and the second is not. Edge mode staying empty at the end shows that
  // the types are checked before the first hotkey is changed.
  CRef mixed = HotkeyTable({{"TZRID_EDGE_MODE_UI", "Ctrl-E"}});
  mixed->Add("TZRID_SYMMETRY_UI", NTZR::NewVal(5));
  try {
    Customizer::ApplyHotkeys(App(), *mixed);
    ADD_FAILURE() << "no error";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "TZRID_SYMMETRY_UI");
  }
  // A value that is no table throws here, whereas ApplyConfigTable silently ignores one.
  EXPECT_THROW(Customizer::ApplyHotkeys(App(), *NTZR::NewVal(3)), CVal::CExBadType);
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
}

// A configuration table with the given entries.
CRef Config(CRef presetMode, CRef preset, CRef hotkeys) {
  CRef config = NTZR::NewValOfType(CVal::TYPE_TABLE);
  if (presetMode) config->Add("MousePresetMode", presetMode);
  if (preset) config->Add("MousePreset", preset);
  if (hotkeys) config->Add("Hotkeys", hotkeys);
  return config;
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, ConfigurationWithAWrongTypeAppliesNothing) {
  CMouseBindingTable bindings;
  CRef badPreset = bindings.ToTable();
  // The dotted path reaches into the nested ORBIT table. The integer is removed and a text put in
  // its place, so this one entry is the only fault in an otherwise complete preset.
  badPreset->Remove("ORBIT.KEYCODE");
  badPreset->Add("ORBIT.KEYCODE", NTZR::NewVal(std::string("S")));
  struct SCase {
    const char* what;
    CRef config;
    const char* name;
  };
  // Each case pairs one wrong part with valid parts that would leave a trace if applied. In the
  // last one the empty hotkey table would clear all four hotkeys, since unlisted features lose
  // theirs.
  const SCase cases[] = {
      {"hotkeys an int", Config(NTZR::NewVal(3), bindings.ToTable(), NTZR::NewVal(4)), "Hotkeys"},
      {"preset mode a text",
       Config(NTZR::NewVal(std::string("3")), CRef(), HotkeyTable({{"TZRID_RELOAD_UI", "F5"}})),
       "MousePresetMode"},
      {"key code a text", Config(NTZR::NewVal(11), badPreset, HotkeyTable({})), "KEYCODE"},
  };
  for (const SCase& c : cases) {
    try {
      Customizer::ApplyConfigTable(App(), *c.config, true);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CVal::CExBadType& error) {
      EXPECT_EQ(error.GetName(), c.name) << c.what;
    }
    // Runs whatever the failed call might have queued, so that a late change would show up in the
    // checks below.
    world->CollectUntilReady();
    EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L") << c.what;
    EXPECT_FALSE(App().IsComboPending()) << c.what;
    EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 0) << c.what;
  }
  // A value that is no table is no configuration.
  Customizer::ApplyConfigTable(App(), *NTZR::NewVal(3), true);
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, ExportedConfigurationImportsBackThroughItsTextForm) {
  CMouseBindingTable bindings;
  // Preset 4 serves as recognisable content, different from the default bindings the fixture
  // stored.
  bindings.SelectPreset(4);
  App().GetPrefs().GetIntRefByPath("MousePresetMode") = 11;
  // The old table is removed before the new one is added under the same key, so the stored preset
  // is replaced as a whole.
  App().GetPrefs().Remove("CustomMousePreset");
  App().GetPrefs().Add("CustomMousePreset", bindings.ToTable());
  App().SetFeatureHotkey(*App().FindFeatRecursive(kEdgeMode), "Ctrl-E", false);
  App().SetFeatureHotkey(*App().FindFeatRecursive(kReload), "", false);
  const CRef exported = Customizer::GetConfigTable(App());
  // A string stream stands in for a file, so the round trip covers the written text form and its
  // reader without touching the disk.
  std::stringstream file;
  exported->Write(file);

  // Everything changes before the import.
  App().GetPrefs().GetIntRefByPath("MousePresetMode") = 2;
  App().GetPrefs().GetIntRefByPath("CustomMousePreset.ORBIT.KEYCODE") = 'Q';
  App().SetFeatureHotkey(*App().FindFeatRecursive(kReload), "Ctrl-R", false);
  App().SetFeatureHotkey(*App().FindFeatRecursive(kEdgeMode), "", false);

  const CRef imported = CVal::ReadTyped(file, nullptr);
  Customizer::ApplyConfigTable(App(), *imported, true);
  world->CollectUntilReady();
  // Reload had "Ctrl-R" again just before the import and now has none: a cleared hotkey is
  // restored as cleared, not skipped.
  EXPECT_EQ(Hotkeys(), "|Alt-S|Ctrl-E|L");
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 11);
  // The comparison is of table contents, not of references, so the imported table may be a
  // different object.
  EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *bindings.ToTable());
}

TEST_F(CFeatureKeyboardMouseCustomizerTest,
       PresetChangesWaitForThePostAndUnknownOperationsAreDropped) {
  CRef preset = NTZR::NewValOfType(CVal::TYPE_TABLE);
  CRef orbit = NTZR::NewValOfType(CVal::TYPE_TABLE);
  orbit->Add("KEYCODE", NTZR::NewVal(int('O')));
  orbit->Add("Colour", NTZR::NewVal(2));
  preset->Add("ORBIT", orbit);
  preset->Add("NOT_AN_OPERATION", NTZR::NewVal(1));
  // The last argument is false, so the preset change is left pending and the preferences still
  // show mode 0. With true, as in the export test, the import finishes without a separate post.
  Customizer::ApplyConfigTable(App(), *Config(NTZR::NewVal(3), preset, CRef()), false);
  EXPECT_TRUE(App().IsComboPending());
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 0);
  // Hotkeys are not in this table: they stay.
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");

  // Posting hands over the pending change and collecting waits until it has been carried out.
  // Without both steps the preferences would still hold the old mode.
  App().PostPendingCombo(0);
  world->CollectUntilReady();
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 3);
  EXPECT_EQ(App().GetPrefs().GetIntByPath("CustomMousePreset.ORBIT.KEYCODE"), 'O');
  // The imported ORBIT table gave no mouse button. The stored one still has a value for it, so a
  // partial operation does not leave gaps in the preset.
  EXPECT_EQ(App().GetPrefs().GetStringByPath("CustomMousePreset.ORBIT.MB"), "LMB");
  EXPECT_FALSE(App().GetPrefs().Exists("CustomMousePreset.NOT_AN_OPERATION"));
}

// Hotkeys across a restart: each run registers the same features with
// their built-in hotkeys, stores the full built-in table as "Prefs.Hotkeys"
// as start-up does, then loads the preferences file of the settings folder.
class HotkeysRestartTest : public NTZRTest::CTempFolderTest {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    NTZRTest::CTempFolderTest::SetUp();
    // The settings folder is redirected before the first application is created, so loading and
    // saving stay inside the temporary folder.
    settings = std::make_unique<NTZRAppTest::CScopedSettingsFolder>(m_folder);
  }

  void TearDown() override {
    // The order matters: the application goes first, then the redirection it reads its folder
    // through, and last the temporary folder itself.
    world.reset();
    settings.reset();
    NTZRTest::CTempFolderTest::TearDown();
  }

  // A new run up to its loaded preferences.
  void Start() {
    // The old run is destroyed explicitly. Assigning the new pointer alone would build the second
    // application while the first still existed.
    world.reset();
    world = std::make_unique<CAppWithWorker>();
    CApp& app = **world;
    app.AddButton(kReload, "TZRID_RELOAD_UI", "ReLoad", "Ctrl-R", "help", -1, -1);
    app.AddToggle(kSymmetry, "TZRID_SYMMETRY_UI", "Symmetry", "Alt-S", "help", -1, -1);
    app.AddToggle(kScriptLog, "TZRID_SCRIPT_LOG_UI", "Script Log", "L", "help", -1, -1);
    // Stored before LoadPrefs, because the loaded file is laid over this full list. A feature the
    // file does not mention then keeps its built-in hotkey.
    app.GetPrefs().Add("Hotkeys", Customizer::GetHotkeysTable(app, false));
    app.LoadPrefs();
  }

  // Ends each hotkey with a separator, including the last, so three features give
  // "Ctrl-R|Alt-S|L|" and three cleared ones would give "|||".
  std::string Hotkeys() {
    CApp& app = **world;
    std::string text;
    for (int id : {kReload, kSymmetry, kScriptLog}) {
      text += app.FindFeatRecursive(id)->m_hotkey.utf8_string() + "|";
    }
    return text;
  }

  static constexpr int kScriptLog = 334;
  std::unique_ptr<NTZRAppTest::CScopedSettingsFolder> settings;
  std::unique_ptr<CAppWithWorker> world;
};

TEST_F(HotkeysRestartTest, ClearedAndMovedHotkeysStayAsSaved) {
  Start();
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S|L|");
  CApp& first = **world;
  // Script Log has to give up "L" and symmetry takes it. The next start registers "L" for Script
  // Log again, so the saved empty entry must win over the built-in one.
  first.SetFeatureHotkey(*first.FindFeatRecursive(kReload), "", false);
  first.SetFeatureHotkey(*first.FindFeatRecursive(kScriptLog), "", false);
  first.SetFeatureHotkey(*first.FindFeatRecursive(kSymmetry), "L", false);
  ASSERT_TRUE(first.SavePrefs());

  Start();
  EXPECT_EQ(Hotkeys(), "|L||");
  EXPECT_EQ((*world)->FindFeatsByHotkey("L").size(), 1u);
  // No message box appeared, so loading a moved hotkey is not reported as a conflict.
  EXPECT_TRUE((*world)->boxes.empty());
}

TEST_F(HotkeysRestartTest, LoadingAfterAResetKeepsTheFilesHotkeys) {
  Start();
  CApp& app = **world;
  app.SetFeatureHotkey(*app.FindFeatRecursive(kSymmetry), "F7", false);
  ASSERT_TRUE(app.SavePrefs());
  // "F8" is set after saving and exists in memory alone. Finding "F7" at the end therefore proves
  // that the value came from the file.
  app.SetFeatureHotkey(*app.FindFeatRecursive(kSymmetry), "F8", false);
  // The reset leaves "Hotkeys" empty; the load must not read the file's
  // entries into nothing and clear every feature.
  app.GetPrefs().BuildDefaults();
  app.LoadPrefs();
  EXPECT_EQ(Hotkeys(), "Ctrl-R|F7|L|");
}

TEST_F(HotkeysRestartTest, AFileWithAssignedHotkeysOnlyKeepsTheOtherBuiltIns) {
  // What saving wrote before it stored the full table: only the features
  // with a hotkey, and an identifier this program does not have.
  Start();
  CAppPrefs& prefs = (*world)->GetPrefs();
  prefs.Add("Hotkeys", HotkeyTable({{"TZRID_SYMMETRY_UI", "Alt-Q"}, {"TZRID_GONE_UI", "F2"}}));
  std::ostringstream text;
  prefs.Write(text);
  // The stream creates no folders, so "Tessora" must already exist here. The temporary stream
  // closes at the end of the statement, which puts the text on disk before the next Start reads
  // it.
  std::ofstream(m_folder / "Tessora" / "TessoraPrefs.0.3.33.txt", std::ios::binary) << text.str();

  Start();
  // The file names symmetry alone among the known features, so the other two keep their built-in
  // keys. The unknown identifier is passed over without a message box.
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-Q|L|");
  EXPECT_TRUE((*world)->boxes.empty());
}

// ---- The customiser's window, driven through its handlers ---------------------------------

constexpr int kCustomizerId = CFeatureKeyboardMouseCustomizer::kFeatureId;
// A full path from the application's root, as the SET command takes it. Reads through GetPrefs()
// leave out the leading "Prefs." instead.
constexpr const char* kShownPath = "Vars.UI.Display.DialogKeyboardMouseCustomizerShown";
using Table = CMouseBindingTable;

// The fixture's application with the customiser in its slot over a frame of
// its own, opened as the 606 toggle opens it (its window shown by its show
// binder, the snapshot taken).
class CustomizerWindowTest : public CFeatureKeyboardMouseCustomizerTest {
 protected:
  void SetUp() override {
    CFeatureKeyboardMouseCustomizerTest::SetUp();
    if (IsSkipped()) return;
    owner = new CFrame(App());
    customizer = new CFeatureKeyboardMouseCustomizer(owner, kCustomizerId);
    App().AddComposite(kCustomizerId, "TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI", customizer);
    // The binder ties the window's visibility to the flag, so it has to be in place before the
    // flag is set in the next line. Otherwise that change would not show the window.
    customizer->m_showBinder = CRef(new CBinder(kShownPath, CVal()));
    SetPreference(kShownPath, NTZR::NewVal(true));
    ASSERT_TRUE(customizer->GetWindow()->IsShown());
  }

  void TearDown() override {
    // The toolkit deletes a frame later, from its event loop, not inside Destroy(). Yielding for a
    // moment lets this happen while the application still exists. The pointer is null after a
    // skipped SetUp.
    if (owner != nullptr) owner->Destroy();
    NTZRAppTest::YieldFor(20);
    world.reset();
  }

  void Collect() { world->CollectUntilReady(); }
  // Changes the value through the SET command and not in the preferences directly, so whatever is
  // bound to the path reacts. Waiting afterwards makes the effect visible to the next line of a
  // test.
  void SetPreference(const std::string& path, const CRef& value) {
    App().ExecuteCommand(TZRID_CMD_SET, CTaskDataTreeChangeParam(path, value, false, false), false,
                         0, false);
    Collect();
  }
  // Fills the saved custom preset with a built-in preset's bindings. It does not switch to it: the
  // preset mode stays as it was until ChoosePreset.
  void UsePresetAsCustom(int preset) {
    CMouseBindingTable bindings;
    bindings.SelectPreset(preset);
    SetPreference("Prefs.CustomMousePreset", bindings.ToTable());
  }
  // A click on the preset choice's toggle for the value.
  void ChoosePreset(int value) {
    const std::vector<wxWindow*>& rows = customizer->GetFeatureToSet(613)->m_windows;
    // The toggles stand in three rows that begin at values 0, 6 and 11. Value 7 is in row 1 at
    // position 7 - 6 = 1, and the custom preset 11 is in row 2 at position 0.
    const std::size_t row = value < 6 ? 0 : value < 11 ? 1 : 2;
    const int first[] = {0, 6, 11};
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, value - first[row]);
    // From the toggle itself: the application's event filter sees where a
    // click comes from.
    click.SetEventObject(dynamic_cast<CTZRChoice&>(*rows[row]).GetToggles().at(value - first[row]));
    rows[row]->ProcessWindowEvent(click);
    Collect();
  }
  // A click on a button of the window: a child command's or a plain one.
  void Click(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    // Ids that belong to child features are handled by the child. The rest go to the customiser's
    // own handler, so a test can use either kind of id without knowing which it is.
    if (customizer->GetChildren().count(id) != 0) {
      customizer->GetFeatureToSet(id)->OnCommandEvent(click);
    } else {
      customizer->OnCommandEvent(click);
    }
    Collect();
  }
  // The customiser remembers the key as held until a matching key-up arrives, so it joins each
  // binding press made after this call.
  void HoldKey(int key) {
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    customizer->TrackKeyEvent(press);
  }
  // A press of the button on the binding button of the operation's row.
  void PressBinding(unsigned operation, wxEventType press, int modifiers) {
    wxButton* button = customizer->GetBindingButton(operation, 1);
    ASSERT_NE(button, nullptr) << operation;
    wxMouseEvent event(press);
    event.SetId(button->GetId());
    event.SetEventObject(button);
    // A double click also reports its button as down, so both kinds of event set the flag. The
    // event type alone tells them apart.
    event.SetLeftDown(press == wxEVT_LEFT_DOWN || press == wxEVT_LEFT_DCLICK);
    event.SetMiddleDown(press == wxEVT_MIDDLE_DOWN || press == wxEVT_MIDDLE_DCLICK);
    event.SetRightDown(press == wxEVT_RIGHT_DOWN || press == wxEVT_RIGHT_DCLICK);
    event.SetAltDown((modifiers & wxMOD_ALT) != 0);
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    customizer->OnBindingButtonMouse(event);
    Collect();
  }
  // Column 2 holds the feature id as text, which identifies a row wherever it stands. Returns -1
  // for a feature the grid does not list.
  int GridRowOf(int id) {
    wxGrid& grid = *customizer->GetGrid();
    for (int row = 0; row < grid.GetNumberRows(); ++row) {
      if (grid.GetCellValue(row, 2) == wxString::Format("%d", id)) return row;
    }
    return -1;
  }
  void ClickGridRow(int id, bool right) {
    const int row = GridRowOf(id);
    ASSERT_GE(row, 0) << id;
    wxGridEvent click(customizer->GetGrid()->GetId(),
                      right ? wxEVT_GRID_CELL_RIGHT_CLICK : wxEVT_GRID_CELL_LEFT_CLICK,
                      customizer->GetGrid(), row, 0);
    customizer->OnGridCellClick(click);
  }
  // The key event carries no row, so the tests click a row first to say which feature the key is
  // meant for.
  void TypeInGrid(int key, int modifiers) {
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    press.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    press.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    press.SetAltDown((modifiers & wxMOD_ALT) != 0);
    customizer->OnGridKeyDown(press);
  }
  // Returns a copy from the application's live table. The live binding and the stored preset are
  // separate, and several tests check both.
  SMouseBinding Live(unsigned operation) {
    return App().GetMouseBindingTable().CopyBinding(operation);
  }
  std::string LiveText(unsigned operation) {
    return Table::ToText(Live(operation), Table::PART_ALL);
  }
  std::string Instructions() { return customizer->GetInstructionLabel()->GetLabel().utf8_string(); }
  // Cloned because the stored table may change or be replaced later in the test. A plain reference
  // could change along with it and make the comparison meaningless.
  CRef SavedCustomPreset() { return CRef(App().GetPrefs().Get("CustomMousePreset")->Clone()); }

  // The main frame: the customiser's parent, and what the hotkey routing
  // needs to run.
  CFrame* owner = nullptr;
  CFeatureKeyboardMouseCustomizer* customizer = nullptr;
};

TEST_F(CustomizerWindowTest, BuiltInPresetHidesTheImportBoxAndIgnoresBindingClicks) {
  ChoosePreset(2);
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 2);
  EXPECT_FALSE(customizer->GetImportBox()->IsShown());
  // Maya: ADD_SELECT is Shift and the left button.
  EXPECT_EQ(LiveText(Table::OPERATION_ADD_SELECT), "LMB-Shift");
  EXPECT_EQ(customizer->GetBindingButton(Table::OPERATION_ADD_SELECT, 1)->GetLabel(), "LMB-Shift");
  const CRef saved = SavedCustomPreset();
  // On an editable preset this press would give the right button with Ctrl. Here neither the live
  // binding nor the saved custom preset may take it.
  PressBinding(Table::OPERATION_ORBIT, wxEVT_RIGHT_DOWN, wxMOD_CONTROL);
  EXPECT_EQ(LiveText(Table::OPERATION_ORBIT), "LMB-Alt");
  EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *saved);
}

TEST_F(CustomizerWindowTest, CustomizeShowsTheImportBoxAndLoadsTheSavedCustomPreset) {
  // Saved while another preset is active, so the orbit text checked below can come only from
  // choosing the custom preset.
  UsePresetAsCustom(4);
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 11);
  EXPECT_TRUE(customizer->GetImportBox()->IsShown());
  // Softimage orbits with the right button and S held.
  EXPECT_EQ(LiveText(Table::OPERATION_ORBIT), "RMB-S");
  EXPECT_EQ(customizer->GetBindingButton(Table::OPERATION_ORBIT, 0)->GetLabel(), "ORBIT");
  EXPECT_EQ(customizer->GetBindingButton(Table::OPERATION_ORBIT, 1)->GetLabel(), "RMB-S");
  // The paint tools follow SELECT and have no rows of their own.
  EXPECT_EQ(customizer->GetBindingButton(Table::OPERATION_PIN_PAINT, 1), nullptr);
}

TEST_F(CustomizerWindowTest, EditingSelectRebindsThePaintOperationsWithTheirOwnTools) {
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  // Held key, middle button and Alt combine to "MMB-Alt-W": the button first, then modifiers, then
  // the key.
  HoldKey('W');
  PressBinding(Table::OPERATION_SELECT, wxEVT_MIDDLE_DOWN, wxMOD_ALT);
  // Kept through the saved table and the refresh that read it back.
  EXPECT_EQ(App().GetPrefs().GetStringByPath("CustomMousePreset.SELECT.MB"), "MMB");
  EXPECT_EQ(App().GetPrefs().GetIntByPath("CustomMousePreset.SELECT.KEYCODE"), 'W');
  EXPECT_EQ(LiveText(Table::OPERATION_SELECT), "MMB-Alt-W");
  // The second value is the tool that each operation must keep. The chord is shared with SELECT,
  // but the tools differ, so copying SELECT's whole binding would fail here.
  const std::pair<unsigned, int> paints[] = {
      {Table::OPERATION_DENSITY_PAINT, 5}, {Table::OPERATION_OPTIMIZE_PAINT, 6},
      {Table::OPERATION_PIN_PAINT, 8},     {Table::OPERATION_PROTECT_PAINT, 7},
      {Table::OPERATION_UNFOLD_PAINT, 9},  {Table::OPERATION_SPREAD, 10},
      {Table::OPERATION_PINCH, 11},        {Table::OPERATION_DRAG, 12}};
  for (const auto& [operation, tool] : paints) {
    EXPECT_EQ(LiveText(operation), "MMB-Alt-W") << Table::GetOperationName(operation);
    EXPECT_EQ(Live(operation).tool, tool) << Table::GetOperationName(operation);
    EXPECT_TRUE(Live(operation).enabled) << Table::GetOperationName(operation);
  }
  EXPECT_EQ(customizer->GetBindingButton(Table::OPERATION_SELECT, 1)->GetLabel(), "MMB-Alt-W");
  // A released key is no longer part of the next chord.
  wxKeyEvent release(wxEVT_KEY_UP);
  release.m_keyCode = 'W';
  customizer->TrackKeyEvent(release);
  // The press has no modifiers and the held key is gone, so the text shrinks to "DLMB", the double
  // click of the left button.
  PressBinding(Table::OPERATION_SELECT, wxEVT_LEFT_DCLICK, 0);
  EXPECT_EQ(LiveText(Table::OPERATION_SELECT), "DLMB");
}

TEST_F(CustomizerWindowTest, ShortPathChordGivesThePreviewItsModifiersInTheSelectTool) {
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  struct SCase {
    int modifiers;
    bool previewEnabled;
    const char* previewText;
  };
  // Shift gives a preview of "Shift" without a mouse button. The second press, on the same window,
  // has no modifiers and must switch the preview off again rather than leave the first result.
  for (const SCase& c : {SCase{wxMOD_SHIFT, true, "Shift"}, SCase{0, false, ""}}) {
    PressBinding(Table::OPERATION_ADD_SELECT_SHORT_PATH, wxEVT_LEFT_DOWN, c.modifiers);
    const SMouseBinding preview = Live(Table::OPERATION_PREVIEW_SHORT_PATH);
    EXPECT_EQ(preview.enabled, c.previewEnabled) << c.previewText;
    EXPECT_EQ(Table::ToText(preview, Table::PART_ALL), c.previewText);
    EXPECT_EQ(preview.tool, 1);
  }
}

TEST_F(CustomizerWindowTest, HotkeyUsedByAMouseBindingIsRefused) {
  // Preset 0 moves the selection with the middle button and SPACE held.
  ClickGridRow(kReload, false);
  TypeInGrid(WXK_SPACE, 0);
  // The same check is reached by two routes, a key typed in the grid and this direct call. Each
  // adds its own box, which explains the count of two.
  EXPECT_FALSE(customizer->ResolveHotkeyConflict(kReload, "SPACE"));
  ASSERT_EQ(App().boxes.size(), 2u);
  // The typed key in the toolkit's spelling, then the text as given.
  EXPECT_EQ(App().boxes[0].first, "The hotkey: Space conflicts with SELECT_TRANSLATE");
  EXPECT_EQ(App().boxes[1].first, "The hotkey: SPACE conflicts with SELECT_TRANSLATE");
  for (const auto& box : App().boxes) {
    EXPECT_EQ(box.second, " Conflict with mouse interaction bindings detected");
  }
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
  // A modifier alone composes nothing.
  TypeInGrid(WXK_SHIFT, wxMOD_SHIFT);
  EXPECT_EQ(App().boxes.size(), 2u);
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
}

TEST_F(CustomizerWindowTest, GridKeyTakenByAnotherFeatureAsksBeforeReplacing) {
  App().SetFeatureHotkey(*App().FindFeatRecursive(kSymmetry), "Ctrl-Shift-S", false);
  // The hotkey was set on the application directly, so the grid is refreshed before its rows are
  // used.
  customizer->RefreshHotkeyGrid();
  ClickGridRow(kReload, false);
  // The grid may report a selected row either as a row or as a block, so the two counts are added
  // and must make exactly one.
  EXPECT_EQ(customizer->GetGrid()->GetSelectedRows().size() +
                customizer->GetGrid()->GetSelectionBlockTopLeft().size(),
            1u);
  TypeInGrid('S', wxMOD_CONTROL | wxMOD_SHIFT);  // answered Cancel
  ASSERT_EQ(App().questions.size(), 1u);
  EXPECT_EQ(App().questions[0].first,
            "The hotkey Ctrl-Shift-S is already binded to the feature:\nSymmetry");
  EXPECT_EQ(App().questions[0].second, "Hotkey Conflict Resolution");
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Ctrl-Shift-S||L");

  // Questions take their answers from this list, and with none queued they count as cancelled. One
  // OK is enough for the next conflict.
  App().answers.push_back(wxOK);
  ClickGridRow(kReload, false);
  TypeInGrid('S', wxMOD_CONTROL | wxMOD_SHIFT);
  // Replacing is a move: reload gets the key and symmetry is left without one, so the combination
  // never has two owners.
  EXPECT_EQ(Hotkeys(), "Ctrl-Shift-S|||L");
  EXPECT_EQ(Instructions(), "Hokey Ctrl-Shift-S successfully assigned to feature ReLoad");
  EXPECT_EQ(customizer->GetGrid()->GetCellValue(GridRowOf(kReload), 1), "Ctrl-Shift-S");
  // Typed again for the feature that has it: no question.
  ClickGridRow(kReload, false);
  TypeInGrid('S', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(App().questions.size(), 2u);
}

TEST_F(CustomizerWindowTest, RightClickUnassignsWithTheRoutingOffWhileTheMenuIsOpen) {
  ClickGridRow(kReload, true);  // nothing chosen
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
  App().menuAnswers.push_back("Unassign Hotkey");
  ClickGridRow(kReload, true);
  EXPECT_EQ(App().popupMenus,
            (std::vector<std::vector<std::string>>{{"Unassign Hotkey"}, {"Unassign Hotkey"}}));
  // One entry for each opened menu, recorded while it was open. Routing must be off then and, as
  // the next check shows, on again afterwards.
  EXPECT_EQ(App().hotkeyRoutingWhileAsked, (std::vector<bool>{false, false}));
  EXPECT_TRUE(App().IsHotkeyRoutingOn());
  EXPECT_EQ(Hotkeys(), "|Alt-S||L");
  EXPECT_EQ(Instructions(), "Feature ReLoad no longer has hotkey assigned");
  EXPECT_EQ(GridRowOf(kReload), -1);  // the grid lists assigned features only
  // A feature without hotkey still says so.
  EXPECT_TRUE(customizer->UnassignHotkey(kEdgeMode));
  EXPECT_EQ(Instructions(), "Feature Edge no longer has hotkey assigned");
  // No feature has this id, so the call reports false. A known feature without a hotkey still
  // gives true.
  EXPECT_FALSE(customizer->UnassignHotkey(4321));
}

TEST_F(CustomizerWindowTest, RevertButtonsAndCancelRestoreTheirHotkeysAndPresets) {
  // Set before the snapshot is renewed below. Saved and built-in state then differ, "F5" against
  // "Ctrl-R", which tells the two revert buttons apart.
  App().SetFeatureHotkey(*App().FindFeatRecursive(kReload), "F5", false);
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  const CRef shownPreset = SavedCustomPreset();
  // Shown again: this is the state to come back to.
  wxShowEvent shown(kCustomizerId, true);
  // Handling the show event takes a fresh snapshot. The one from SetUp holds neither "F5" nor the
  // custom preset mode.
  customizer->OnShow(shown);
  EXPECT_TRUE(App().IsCustomizerShown());
  EXPECT_EQ(Instructions(),
            "1: Please compose a hotkey using ALT|CTRL|SHIFT plus other any single key (i.e "
            "ALT+CTRL+F)");

  customizer->ResolveHotkeyConflict(kEdgeMode, "Ctrl-E");
  Click(614);  // Revert Built-In
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");
  Click(615);  // Revert Saved
  EXPECT_EQ(Hotkeys(), "F5|Alt-S||L");

  // Maya imported into the custom preset, then a built-in preset chosen.
  Click(618);
  EXPECT_EQ(LiveText(Table::OPERATION_ADD_SELECT), "LMB-Shift");
  EXPECT_FALSE(*App().GetPrefs().Get("CustomMousePreset") == *shownPreset);
  // Leaves three things to undo at once: the imported bindings, the preset mode and, after the
  // next line, a new hotkey.
  ChoosePreset(3);
  customizer->ResolveHotkeyConflict(kEdgeMode, "Ctrl-E");
  Click(612);  // Cancel and Close
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 11);
  EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *shownPreset);
  // The live binding is checked besides the preferences, since cancelling must also undo what the
  // viewports use.
  EXPECT_EQ(LiveText(Table::OPERATION_ADD_SELECT), "LMB-Ctrl");
  EXPECT_EQ(Hotkeys(), "F5|Alt-S||L");
  EXPECT_FALSE(App().GetBoolByPath(kShownPath));
  EXPECT_FALSE(customizer->GetWindow()->IsShown());
  EXPECT_FALSE(App().IsCustomizerShown());
}

TEST_F(CustomizerWindowTest, RefusedBindingChordLeavesTheLiveBindingAsItWas) {
  App().SetFeatureHotkey(*App().FindFeatRecursive(kSymmetry), "Ctrl-Shift-S", false);
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  const CRef saved = SavedCustomPreset();
  HoldKey('S');
  // The chord is written "Shift-Ctrl-S" and the hotkey "Ctrl-Shift-S". They must be recognised as
  // the same combination although the modifiers are in a different order.
  PressBinding(Table::OPERATION_SELECT, wxEVT_LEFT_DOWN, wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].first,
            "The keyboard combination: Shift-Ctrl-S conflicts with hotkey of action "
            "Symmetry\nPlease choose another keyboard combination");
  EXPECT_EQ(App().boxes[0].second, "Conflict with hotkey detected");
  // Before any refresh from the preferences too: the viewports read these.
  EXPECT_EQ(LiveText(Table::OPERATION_SELECT), "LMB");
  EXPECT_TRUE(Live(Table::OPERATION_SELECT).enabled);
  EXPECT_EQ(LiveText(Table::OPERATION_DENSITY_PAINT), "LMB");
  EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *saved);
  EXPECT_FALSE(App().IsComboPending());
}

TEST_F(CustomizerWindowTest, WhileShownKeysComposeAHotkeyAndAClickGivesItToTheButtonsFeature) {
  // A child of the main frame, outside the customiser. The filter treats a click on it differently
  // from one on the customiser's own controls.
  auto* outside = new wxButton(owner, wxID_ANY, "outside");
  wxWindow* inside = customizer->GetBindingButton(Table::OPERATION_ORBIT, 1);
  // Returns the event so that each caller keeps it in a named variable, from which its result can
  // be checked.
  const auto hook = [](wxWindow* window, int key, int modifiers) {
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    press.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    press.SetAltDown((modifiers & wxMOD_ALT) != 0);
    press.SetEventObject(window);
    return press;
  };
  const auto click = [](wxWindow* window, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window);
    return event;
  };

  wxKeyEvent composed = hook(outside, 'F', wxMOD_CONTROL | wxMOD_ALT);
  // A result of 1 means the event was handled and goes no further. A result of -1 lets it continue
  // to its normal handler.
  EXPECT_EQ(App().FilterEvent(composed), 1);
  const wxString key = App().GetLastKeyText();
  EXPECT_EQ(Instructions(), "2: Now please left click on a UI button you want the hotkey " +
                                key.utf8_string() + " be assigned to...");
  // The customiser's own controls work as usual.
  wxCommandEvent own = click(inside, 0);
  EXPECT_EQ(App().FilterEvent(own), -1);
  // A click elsewhere assigns the key instead of running the command.
  wxCommandEvent reload = click(outside, kReload);
  EXPECT_EQ(App().FilterEvent(reload), 1);
  EXPECT_EQ(Hotkey(kReload), key.utf8_string());
  // The composed key is used up by one assignment, so the next click does not hand it to another
  // feature.
  EXPECT_TRUE(App().GetLastKeyText().empty());
  wxCommandEvent menu(wxEVT_MENU, kSymmetry);
  // The command is held back although no key is waiting. With nothing to assign, the symmetry
  // toggle keeps "Alt-S".
  EXPECT_EQ(App().FilterEvent(menu), 1);
  EXPECT_EQ(Hotkey(kSymmetry), "Alt-S");

  // A key held over a binding button joins the chord it is clicked with.
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  wxKeyEvent held = hook(inside, 'W', 0);
  // The key passes through to the control but is remembered on the way, so it appears in the chord
  // of the next press.
  EXPECT_EQ(App().FilterEvent(held), -1);
  PressBinding(Table::OPERATION_ORBIT, wxEVT_LEFT_DOWN, wxMOD_ALT);
  EXPECT_EQ(LiveText(Table::OPERATION_ORBIT), "LMB-Alt-W");

  // With the routing off (a file selector of the customiser is open), and
  // once the customiser is closed, clicks run their commands again.
  {
    // The routing is off for as long as this object lives. The block ends its life before the
    // customiser is closed, so the two causes are tested separately.
    const CApp::CHotkeyRoutingOff off(App());
    wxCommandEvent again = click(outside, kSymmetry);
    EXPECT_EQ(App().FilterEvent(again), -1);
  }
  Click(612);
  wxCommandEvent after = click(outside, kSymmetry);
  EXPECT_EQ(App().FilterEvent(after), -1);
}

class CustomizerFileTest : public CustomizerWindowTest {
 protected:
  void SetUp() override {
    CustomizerWindowTest::SetUp();
    if (IsSkipped()) return;
    // The process id and the test name make the folder unique, so tests running side by side do
    // not share files.
    folder = std::filesystem::temp_directory_path() /
             ("tessora-kbd-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    CustomizerWindowTest::TearDown();
    // Removed after the window and the application are gone, so nothing is still using a file in
    // it.
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

TEST_F(CustomizerFileTest, ExportThenImportRestoresPresetBindingsAndHotkeys) {
  UsePresetAsCustom(4);
  ChoosePreset(CFeatureKeyboardMouseCustomizer::kCustomPreset);
  const CRef exportedPreset = SavedCustomPreset();
  App().SetFeatureHotkey(*App().FindFeatRecursive(kEdgeMode), "Ctrl-E", false);
  App().SetFeatureHotkey(*App().FindFeatRecursive(kReload), "", false);
  const std::string path = (folder / "mine.kbd").string();
  // The prepared answer for the next file selector. Without one, the selector counts as cancelled,
  // which the end of this test relies on.
  App().fileAnswers = {path};
  Click(609);
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(App().fileQuestions.size(), 1u);
  EXPECT_EQ(App().fileQuestions[0].title,
            "Save Choose a file to export the current configuration file");
  EXPECT_EQ(App().fileQuestions[0].wildcard, "*.kbd");

  // Everything changes before the import.
  ChoosePreset(2);
  // Overwrites the saved custom preset while a built-in preset is active, so both the mode and the
  // bindings have to come back from the file.
  UsePresetAsCustom(7);
  customizer->ResolveHotkeyConflict(kReload, "Ctrl-R");
  customizer->UnassignHotkey(kEdgeMode);

  App().fileAnswers = {path};
  Click(610);
  EXPECT_EQ(App().fileQuestions[1].title, "Load Choose a configuration file file");
  EXPECT_EQ(App().hotkeyRoutingWhileAsked, (std::vector<bool>{false, false}));
  EXPECT_TRUE(App().IsHotkeyRoutingOn());
  EXPECT_EQ(Hotkeys(), "|Alt-S|Ctrl-E|L");
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 11);
  EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *exportedPreset);
  EXPECT_EQ(LiveText(Table::OPERATION_ORBIT), "RMB-S");

  // Cancelled selectors change nothing.
  const std::string before = Hotkeys();
  Click(610);
  Click(609);
  EXPECT_EQ(Hotkeys(), before);
  // A default-built iterator marks the end, so this counts the entries. One means that the
  // cancelled export left no extra file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(CustomizerFileTest, ExportThatCannotBeWrittenSaysSoAndLeavesTheOldFile) {
  std::vector<std::string> errors;
  App().Bind(EVT_LOG_ERROR,
             [&](wxCommandEvent& event) { errors.push_back(event.GetString().utf8_string()); });
  const std::filesystem::path kept = folder / "kept.kbd";
  std::ofstream(kept) << "old";
  // The given permissions replace the old ones, which leaves the file readable but not writable
  // for its owner.
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
  // Two different failures: a parent folder that does not exist, which the export must not create,
  // and an existing file that may not be overwritten.
  for (const std::filesystem::path& path : {folder / "no-folder" / "mine.kbd", kept}) {
    App().fileAnswers = {path.string()};
    Click(609);
  }
  world->RunQueuedCalls();
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 can match nowhere but at the start, so this tests a prefix. Whatever
  // follows the path in the message is not compared.
  EXPECT_EQ(errors[0].rfind("The configuration could not be exported to " +
                                (folder / "no-folder" / "mine.kbd").string(),
                            0),
            0u)
      << errors[0];
  EXPECT_FALSE(std::filesystem::exists(folder / "no-folder"));
  std::ifstream old(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

// A file that is no configuration, or none at all, is an error naming it
// that changes nothing; a pipe is refused at once, never waited on.
TEST_F(CustomizerFileTest, UnreadableFileIsAnErrorAndChangesNothing) {
  std::ofstream(folder / "words.kbd") << "not a configuration";
  ASSERT_EQ(::mkfifo((folder / "pipe.kbd").c_str(), 0600), 0);
  // The expected texts are beginnings of messages, compared as prefixes below. The third ends at
  // "typeName: " and leaves open what follows.
  const std::pair<const char*, std::string> cases[] = {
      {"missing.kbd", "File not found: " + (folder / "missing.kbd").string()},
      {"pipe.kbd", "The path names a device, pipe or system file, not a regular file: " +
                       (folder / "pipe.kbd").string()},
      {"words.kbd", "Failed to build CVal data while reading stream. typeName: "},
  };
  for (const auto& [name, message] : cases) {
    App().fileAnswers = {(folder / name).string()};
    const CRef preset = SavedCustomPreset();
    try {
      // The exception comes out of the click handler itself, so the wait at the end of Click() is
      // not reached in these cases.
      Click(610);
      ADD_FAILURE() << name << ": no error";
    } catch (const NTZR::CEx& error) {
      EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
    // The error leaves the handler after the selector has switched the routing off, so it must be
    // switched on again on that path too.
    EXPECT_TRUE(App().IsHotkeyRoutingOn()) << name;
    EXPECT_FALSE(App().IsComboPending()) << name;
    EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L") << name;
    EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 0) << name;
    EXPECT_TRUE(*App().GetPrefs().Get("CustomMousePreset") == *preset) << name;
  }
}

}  // namespace
