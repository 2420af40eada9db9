/*
 * Checks how features are named, found and described. Small trees are put together by hand and
 * queried by id, scripting name, window or hotkey; the rule that runs through these lookups is
 * that an ambiguous match throws instead of picking one. The help tests compare tooltips, script
 * lines and HTML with exact text, and write the help page to a temporary folder, where a recording
 * host notes what would have been opened or reported. Just the hotkey test with real windows needs
 * a display.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "feature/CFeature.h"
#include "feature/CFeatureWidget.h"
#include "support/gui.h"
#include "support/recordinghost.h"

using NTZRAppTest::CRecordingHost;

namespace {

// The tree takes over the new feature and deletes it with the parent, so the returned reference
// lasts as long as the parent does. Calls can be nested: adding 7 to the result of adding 1 puts 7
// below 1.
CFeature& AddFeature(CFeature& parent, int id, const char* longName) {
  auto* feature = new CFeature();
  feature->m_id = id;
  feature->m_longName = longName;
  parent.AddChild(feature);
  return *feature;
}

// A file that can't be opened gives an empty string, which then fails the content checks of the
// caller.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// With the prefix "TZRID_CMD_" the name becomes "Tzr" plus each remaining word capitalised. Other
// identifiers keep their first word, as "Tzrid", and a run of underscores separates words just
// like a single one.
TEST(CFeatureNames, ScriptingNamesFollowTheIdentifier) {
  const std::pair<const char*, const char*> cases[] = {
      {"TZRID_CMD_LOAD", "TzrLoad"},
      {"TZRID_CMD_GET_AS_STRING", "TzrGetAsString"},
      {"TZRID_CMD_SELECT_SIMILAR_ISLANDS", "TzrSelectSimilarIslands"},
      {"TZRID_ALIGN_LEFT_UI", "TzridAlignLeftUi"},
      {"TZRID_AUTOSELECT_BOX_FACE_XMYM_UI", "TzridAutoselectBoxFaceXmymUi"},
      {"TZRID__DOUBLE__UNDERSCORE", "TzridDoubleUnderscore"},
  };
  for (const auto& [idName, expected] : cases) {
    EXPECT_EQ(CFeature::MakeScriptingName(idName), expected) << idName;
  }
}

TEST(CFeatureNames, ChildrenByScriptingNameAndId) {
  CRecordingHost host;
  host.AddCommand(44, "TZRID_CMD_LOAD");
  EXPECT_EQ(host.root->GetChildIdByScriptingName("TzrLoad"), 44);
  // Names are case sensitive. The id lookup answers a miss with 5002, while the lookup of the
  // feature itself throws.
  EXPECT_EQ(host.root->GetChildIdByScriptingName("tzrload"), 5002);
  EXPECT_EQ(host.root->GetChildByScriptingName("TzrLoad")->m_id, 44);
  // Written as try and catch because the message is compared too; ADD_FAILURE catches the case
  // where nothing is thrown.
  try {
    host.root->GetChildByScriptingName("tzrload");
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_STREQ(error.what(), "Feature to get doesn't exist.");
  }
  try {
    host.root->GetFeatureToSet(45);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_STREQ(error.what(), "Feature to set doesn't exist.");
  }
  // A type number without a name gives an empty string, not an error.
  EXPECT_EQ(CFeature::GetTypeName(8), "");
  EXPECT_EQ(CFeature::GetTypeName(5), "Real Value");
}

// The same id sits under two parents. The plural lookup returns both, while the single one returns
// null for a miss and throws for a duplicate, so a caller can't act on the wrong feature
// unnoticed.
TEST(CFeatureLookup, RecursiveIdLookupRefusesDuplicates) {
  CFeature root;
  AddFeature(AddFeature(root, 1, "Left"), 7, "First");
  AddFeature(AddFeature(root, 2, "Right"), 7, "Second");
  EXPECT_EQ(root.FindFeatsRecursive(7).size(), 2u);
  EXPECT_EQ(root.FindFeatRecursive(8), nullptr);
  EXPECT_EQ(root.FindFeatRecursive(1)->m_longName, "Left");
  try {
    root.FindFeatRecursive(7);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& error) {
    // The message names one of the duplicates. Taking the name from the plural lookup keeps the
    // test independent of the order in which the tree is walked.
    const std::string first(root.FindFeatsRecursive(7).front()->m_longName.utf8_str());
    EXPECT_EQ(error.what(), "FindFeatRecursive: The feature '" + first +
                                "' is present more than one time. Use FindFeatsRecursive "
                                "instead or remove one of them.");
  }
}

TEST(CFeatureLookup, SameHotkeyAndTreeDistance) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Separators and the order of the modifiers don't matter, but the set of modifiers does. Two
  // empty hotkeys count as the same, so a search by hotkey has to rule out the empty text itself.
  const Case cases[] = {
      {"Ctrl-R", "Ctrl+R", true},
      {"Alt+Ctrl+E", "Ctrl-Alt-E", true},
      {"", "Ctrl-R", false},
      {"", "", true},
      {"Ctrl-R", "Ctrl-Shift-R", false},
      {"Ctrl-R", "Alt-R", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameHotkey(c.a, c.b), c.same) << c.a << " / " << c.b;

  CFeature root;
  CFeature& left = AddFeature(root, 1, "Left");
  CFeature& leftChild = AddFeature(left, 11, "LeftChild");
  CFeature& right = AddFeature(root, 2, "Right");
  EXPECT_EQ(GetTreeDistance(&leftChild, &leftChild), 0);
  EXPECT_EQ(GetTreeDistance(&leftChild, &left), 1);
  // Three steps: from leftChild up to left, up to the root, and down to right.
  EXPECT_EQ(GetTreeDistance(&leftChild, &right), 3);
  CFeature stranger;
  // Without a common ancestor both chains are counted in full: 1 for the stranger alone, and 3 for
  // leftChild, left and the root.
  EXPECT_EQ(GetTreeDistance(&leftChild, &stranger), 1 + 3);
}

TEST(CFeatureLookup, HotkeyGoesToTheFeatureNearestTheEventWindow) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "no display, or the toolkit did not start on it";
  CRecordingHost host;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "test");
  auto* leftWindow = new wxPanel(frame);
  auto* rightWindow = new wxPanel(frame);
  auto* leftText = new wxStaticText(leftWindow, wxID_ANY, "label");
  auto* rightText = new wxStaticText(rightWindow, wxID_ANY, "label");
  auto* outside = new wxPanel(frame);

  CFeature& left = AddFeature(*host.root, 1, "Left");
  // The window lists are filled by hand, since no UI is built here. The two reload features get no
  // window of their own and are reached through their parents.
  left.m_windows = {leftWindow};
  CFeature& right = AddFeature(*host.root, 2, "Right");
  right.m_windows = {rightWindow};
  CFeature& reloadLeft = AddFeature(left, 11, "ReloadLeft");
  CFeature& reloadRight = AddFeature(right, 12, "ReloadRight");
  // The two spellings differ on purpose: both must match a search for "Ctrl-R", so that distance
  // has to decide.
  reloadLeft.SetHotkey("Ctrl-R");
  reloadRight.SetHotkey("Ctrl+R");

  // The label belongs to no feature itself; the search climbs from it to leftWindow, which is in
  // the list of left.
  EXPECT_EQ(host.root->FindFeatByWindow(leftText), &left);
  EXPECT_EQ(host.root->FindFeatByWindow(outside), nullptr);
  // Starting at left, reloadLeft is 1 step away and reloadRight is 3, by way of the root and
  // right, so the nearer one wins.
  EXPECT_EQ(host.root->FindFeatByHotkey("Ctrl-R", leftText), &reloadLeft);
  EXPECT_EQ(host.root->FindFeatByHotkey("Ctrl-R", rightText), &reloadRight);
  EXPECT_EQ(host.root->FindFeatByHotkey("Ctrl-R", nullptr), nullptr);
  // Features without a hotkey would all equal the empty text, yet the answer must be null.
  EXPECT_EQ(host.root->FindFeatByHotkey("", leftText), nullptr);
  // No feature owns this window, so there is no starting point for measuring distance and the two
  // matches can't be told apart.
  EXPECT_THROW(host.root->FindFeatByHotkey("Ctrl-R", outside), NTZR::CEx);
  // Now leftWindow is in the lists of two features, and the climb from the label ends at an
  // ambiguous owner.
  right.m_windows.push_back(leftWindow);
  EXPECT_THROW(host.root->FindFeatByWindow(leftText), NTZR::CEx);
  // Destroying the frame also takes its child windows with it.
  frame->Destroy();
}

TEST(CFeatureHelp, TooltipShortcutAndEchoTexts) {
  CFeature feature;
  feature.m_longName = "Name";
  feature.m_help = "help";
  feature.m_scriptingName = "TzrFoo";
  EXPECT_EQ(feature.GetToolTip(), "Name\n\nhelp");
  EXPECT_EQ(feature.GetHelpWithShortcut(), "help");
  feature.SetHotkey("Ctrl-R");
  EXPECT_EQ(feature.GetToolTip(), "Name (Hotkey: Ctrl-R)\n\nhelp");
  EXPECT_EQ(feature.GetHelpWithShortcut(), "help (Shortcut : Ctrl-R)");
  NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  parameters->Add("Mode", NTZR::NewVal("X"));
  // The expected text comes from the value's own writer, so the test pins the name, brackets and
  // line end, not the layout of the table.
  std::ostringstream display;
  parameters->WriteValue(display, 1);
  EXPECT_EQ(feature.ToScriptLine(*parameters), "TzrFoo(" + display.str() + ")\n");
}

// Empty parts are left out: the first block has no help, shortcut or parameters, and the second
// shows where each of them goes once it is set.
TEST(CFeatureHelp, ScriptingReferenceBlock) {
  CFeature command;
  command.m_scriptingName = "TzrFoo";
  command.m_longName = "Foo";
  command.m_help = "";
  command.m_type = CFeature::TYPE_SCRIPT_COMMAND;
  EXPECT_EQ(command.GetScriptingHelpHtml(),
            "<h5>TzrFoo</h5><b>Long Name:</b> Foo<br>\n<b>UI Type:</b> Script Command<br>\n");

  NTZR::CRef defaults = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  defaults->Add("Mode", NTZR::NewVal("X"));
  defaults->Add("Size", NTZR::NewVal(2));
  command.m_defaultParameters = *defaults;
  command.m_help = "Does foo";
  command.SetHotkey("Ctrl-F");
  std::ostringstream rows;
  defaults->GetTable().WriteHtml(rows, 0);
  EXPECT_EQ(command.GetScriptingHelpHtml(),
            "<h5>TzrFoo</h5><i>Does foo</i><br>\n<b>Long Name:</b> Foo<br>\n"
            "<b>UI Type:</b> Script Command<br>\n<b>ShortCut:</b> Ctrl-F<br>\n"
            "<h6>Parameters:</h6>\n<table>" +
                rows.str() + "</table>\n");
}

TEST(CFeatureHelp, HelpPageIsWrittenToTheSettingsFolderAndOpened) {
  CRecordingHost host;
  const std::filesystem::path base = std::filesystem::path(testing::TempDir()) / "tessora-help";
  // Remains of an earlier run are removed so that showing the help has to create the folder
  // itself; otherwise the permission check could be looking at an old one.
  std::filesystem::remove_all(base);
  // The trailing slash is needed because the file name is appended as plain text.
  host.userDir = (base / "settings").string() + "/";
  CFeature& panel = AddFeature(*host.root, 300, "Panel");
  panel.m_help = "line one\nline two";
  CFeature& child = AddFeature(panel, 301, "Child");
  child.m_type = CFeature::TYPE_COLOR_MAP;
  child.m_help = "child help";
  auto* withIcon = new CFeatureWidget();
  // With its icon cell set to row 0 and column 0, the widget must get an image whose name joins
  // its scripting name and its id, 44.
  withIcon->m_id = 44;
  withIcon->m_scriptingName = "TzridLoadFileSelectorUi";
  withIcon->m_iconRow = 0;
  withIcon->m_iconColumn = 0;
  panel.AddChild(withIcon);

  panel.ShowHelp();
  const std::string path = host.userDir + "TessoraHelpTmp.htm";
  ASSERT_EQ(host.launches, std::vector<std::string>{path});
  EXPECT_TRUE(host.messages.empty());
  struct stat info {};
  ASSERT_EQ(::stat(host.userDir.c_str(), &info), 0);
  // The mask strips the file type bits; 0700 leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const std::string page = ReadFile(path);
  // rfind with position 0 can match just at the start, so this tests the beginning of the page.
  EXPECT_EQ(page.rfind("<head>\n<style>body {", 0), 0u);
  EXPECT_NE(page.find("<h1>Panel</h1><p>line one<br>line two</p>\n"), std::string::npos);
  EXPECT_NE(page.find("<h3></h3><h2>Child</h2><p>child help</p>\n"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"feat_TzridLoadFileSelectorUi_44.png\">\n"), std::string::npos);
  // The closing text is 15 characters long, newlines included, so nothing may follow it.
  EXPECT_EQ(page.substr(page.size() - 15), "</div>\n</body>\n");
  std::filesystem::remove_all(base);
}

TEST(CFeatureHelp, UnwritableSettingsFolderShowsTheMessageAndOpensNothing) {
  CRecordingHost host;
  // A folder below a plain file can be made by nobody, root included.
  const std::filesystem::path blocker = std::filesystem::path(testing::TempDir()) / "tessora-ro";
  std::filesystem::remove_all(blocker);
  // The temporary stream is closed at the end of this statement, leaving a plain file where the
  // path needs a folder.
  std::ofstream(blocker.string()) << "a file";
  host.userDir = (blocker / "settings").string() + "/";
  CFeature& panel = AddFeature(*host.root, 300, "Panel");
  panel.ShowHelp();
  const std::string path = host.userDir + "TessoraHelpTmp.htm";
  NTZRAppTest::ExpectOnlyHelpFileError(host, path);
  std::filesystem::remove_all(blocker);
}
