#include "shell/CFeatureKeyboardMouseCustomizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CAppPrefs.h"
#include "shell/CMouseBindingTable.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/settingsfolder.h"
#include "testsupport/tempfoldertest.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZRAppTest::CAppWithWorker;
using Customizer = CFeatureKeyboardMouseCustomizer;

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
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>();
    world->AddCommand(TZRID_CMD_SET, "TZRID_CMD_SET", CTaskDataTreeChangeParam::BuildDefaults());
    world->AddCommand(kScriptCommand, "TZRID_CMD_SCRIPTED", NTZR::NewValOfType(CVal::TYPE_NONE));
    App().AddButton(kReload, "TZRID_RELOAD_UI", "ReLoad", "Ctrl-R", "help", -1, -1);
    App().AddToggle(kSymmetry, "TZRID_SYMMETRY_UI", "Symmetry", "Alt-S", "help", -1, -1);
    App().AddRadio(kEdgeMode, "TZRID_EDGE_MODE_UI", CRef(), "Edge", "", "help", -1, -1);
    world->AddPanel(kPanel, "TZRID_PANEL_UI");
    App().GetFeatureToSet(kPanel)->AddButton(kPanelButton, "TZRID_PANEL_BUTTON_UI", "Inner", "L",
                                             "help", -1, -1);
    // The keys the customiser reads, as the preferences hold them.
    CAppPrefs& prefs = App().GetPrefs();
    if (!prefs.Exists("MousePresetMode")) prefs.Add("MousePresetMode", NTZR::NewVal(0));
    if (!prefs.Exists("CustomMousePreset")) {
      prefs.Add("CustomMousePreset", CMouseBindingTable().ToTable());
    }
  }

  CApp& App() { return **world; }
  std::string Hotkey(int id) { return App().FindFeatRecursive(id)->m_hotkey.utf8_string(); }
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

std::string Keys(const CVal& table) {
  std::string keys;
  for (auto entry = table.GetTable().begin(); entry != table.GetTable().end(); ++entry) {
    keys += entry.Key() + "=" + (*entry)->GetString() + ";";
  }
  return keys;
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, HotkeyTableListsEveryButtonToggleAndRadioInIdOrder) {
  EXPECT_EQ(Keys(*Customizer::GetHotkeysTable(App(), false)),
            "TZRID_EDGE_MODE_UI=;TZRID_RELOAD_UI=Ctrl-R;TZRID_SYMMETRY_UI=Alt-S;"
            "TZRID_PANEL_BUTTON_UI=L;");
  EXPECT_EQ(Keys(*Customizer::GetHotkeysTable(App(), true)),
            "TZRID_RELOAD_UI=Ctrl-R;TZRID_SYMMETRY_UI=Alt-S;TZRID_PANEL_BUTTON_UI=L;");
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, SettingAHotkeyReportsItOnlyWhenAsked) {
  std::vector<std::string> info;
  App().Bind(EVT_LOG_INFO,
             [&](wxCommandEvent& event) { info.push_back(event.GetString().utf8_string()); });
  CFeature& reload = *App().FindFeatRecursive(kReload);
  App().SetFeatureHotkey(reload, "F5", true);
  App().SetFeatureHotkey(reload, "", true);
  App().SetFeatureHotkey(reload, "Ctrl-L", false);
  world->RunQueuedCalls();
  EXPECT_EQ(info, (std::vector<std::string>{"New hotkey for feature 'ReLoad': F5",
                                            "The feature 'ReLoad' now has no hotkey."}));
  EXPECT_EQ(Hotkey(kReload), "Ctrl-L");
  EXPECT_NE(reload.GetToolTip().find("(Hotkey: Ctrl-L)"), std::string::npos);
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, ApplyingHotkeysClearsEveryFeatureTheTableDoesNotList) {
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
  EXPECT_EQ(App().FindFeatsByHotkey("L").size(), 1u);
}

TEST_F(CFeatureKeyboardMouseCustomizerTest, HotkeyTableWithAWrongTypeChangesNoHotkey) {
  CRef mixed = HotkeyTable({{"TZRID_EDGE_MODE_UI", "Ctrl-E"}});
  mixed->Add("TZRID_SYMMETRY_UI", NTZR::NewVal(5));
  try {
    Customizer::ApplyHotkeys(App(), *mixed);
    ADD_FAILURE() << "no error";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "TZRID_SYMMETRY_UI");
  }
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
  badPreset->Remove("ORBIT.KEYCODE");
  badPreset->Add("ORBIT.KEYCODE", NTZR::NewVal(std::string("S")));
  struct SCase {
    const char* what;
    CRef config;
    const char* name;
  };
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
  bindings.SelectPreset(4);
  App().GetPrefs().GetIntRefByPath("MousePresetMode") = 11;
  App().GetPrefs().Remove("CustomMousePreset");
  App().GetPrefs().Add("CustomMousePreset", bindings.ToTable());
  App().SetFeatureHotkey(*App().FindFeatRecursive(kEdgeMode), "Ctrl-E", false);
  App().SetFeatureHotkey(*App().FindFeatRecursive(kReload), "", false);
  const CRef exported = Customizer::GetConfigTable(App());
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
  EXPECT_EQ(Hotkeys(), "|Alt-S|Ctrl-E|L");
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 11);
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
  Customizer::ApplyConfigTable(App(), *Config(NTZR::NewVal(3), preset, CRef()), false);
  EXPECT_TRUE(App().IsComboPending());
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 0);
  // Hotkeys are not in this table: they stay.
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-S||L");

  App().PostPendingCombo(0);
  world->CollectUntilReady();
  EXPECT_EQ(App().GetPrefs().GetIntByPath("MousePresetMode"), 3);
  EXPECT_EQ(App().GetPrefs().GetIntByPath("CustomMousePreset.ORBIT.KEYCODE"), 'O');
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
    settings = std::make_unique<NTZRAppTest::CScopedSettingsFolder>(m_folder);
  }

  void TearDown() override {
    world.reset();
    settings.reset();
    NTZRTest::CTempFolderTest::TearDown();
  }

  // A new run up to its loaded preferences.
  void Start() {
    world.reset();
    world = std::make_unique<CAppWithWorker>();
    CApp& app = **world;
    app.AddButton(kReload, "TZRID_RELOAD_UI", "ReLoad", "Ctrl-R", "help", -1, -1);
    app.AddToggle(kSymmetry, "TZRID_SYMMETRY_UI", "Symmetry", "Alt-S", "help", -1, -1);
    app.AddToggle(kScriptLog, "TZRID_SCRIPT_LOG_UI", "Script Log", "L", "help", -1, -1);
    app.GetPrefs().Add("Hotkeys", Customizer::GetHotkeysTable(app, false));
    app.LoadPrefs();
  }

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
  first.SetFeatureHotkey(*first.FindFeatRecursive(kReload), "", false);
  first.SetFeatureHotkey(*first.FindFeatRecursive(kScriptLog), "", false);
  first.SetFeatureHotkey(*first.FindFeatRecursive(kSymmetry), "L", false);
  ASSERT_TRUE(first.SavePrefs());

  Start();
  EXPECT_EQ(Hotkeys(), "|L||");
  EXPECT_EQ((*world)->FindFeatsByHotkey("L").size(), 1u);
  EXPECT_TRUE((*world)->boxes.empty());
}

TEST_F(HotkeysRestartTest, LoadingAfterAResetKeepsTheFilesHotkeys) {
  Start();
  CApp& app = **world;
  app.SetFeatureHotkey(*app.FindFeatRecursive(kSymmetry), "F7", false);
  ASSERT_TRUE(app.SavePrefs());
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
  std::ofstream(m_folder / "Tessora" / "TessoraPrefs.0.3.33.txt", std::ios::binary) << text.str();

  Start();
  EXPECT_EQ(Hotkeys(), "Ctrl-R|Alt-Q|L|");
  EXPECT_TRUE((*world)->boxes.empty());
}

}  // namespace
