// The preferences: their defaults, reading a file over them, the recent
// paths, and the application's load and save of the preferences file.
#include "shell/CAppPrefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/settingsfolder.h"
#include "testsupport/tempfoldertest.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;

// Writes the value with its type name in front, "table {...}" for a table, which is the form the
// preferences reader expects.
std::string TextOf(const CVal& value) {
  std::ostringstream text;
  value.Write(text);
  return text.str();
}

// Goes by entry index, so the keys come in the table's own order; the order checks below depend on
// that.
std::vector<std::string> KeysOf(const NTZR::CTable& table) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < table.Size(); ++i) keys.push_back(table.GetEntry(i).key);
  return keys;
}

// Binary mode keeps every byte, so saved and set-aside files can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is fully written before the
// caller loads it.
void WriteWholeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A preferences text written from a default table that changes first.
template <class Change>
std::string PrefsText(Change&& change) {
  // Starting from a complete default table means the text has every declared key and the sentinel,
  // so a test can change or damage one thing and leave the rest valid.
  CAppPrefs prefs;
  change(prefs);
  return TextOf(prefs);
}

// Reads text over fresh defaults; the table afterwards and the verdict.
bool ReadOverDefaults(const std::string& text, CRef& prefs) {
  // The caller's reference is replaced, so no value survives from an earlier read. After a false
  // verdict the table may already hold some of the file's values, since entries are merged as they
  // are read.
  prefs = CRef(new CAppPrefs());
  std::istringstream stream(text);
  return CAppPrefs::Read(prefs, stream);
}

TEST(CAppPrefs, DefaultsInDeclarationOrderEndWithTheSentinel) {
  const CAppPrefs prefs;
  // The order matters as well as the names: ZSentinel has to be the last key, so that a text cut
  // short anywhere before it lacks the marker.
  const std::vector<std::string> expected = {"RecentListOpen3D",
                                             "FileSuffix",
                                             "UndoHistorySize",
                                             "RecentPaths",
                                             "LastLoadedFile",
                                             "MousePresetMode",
                                             "CustomMousePreset",
                                             "Hotkeys",
                                             "UnfoldIte",
                                             "Optimize",
                                             "Grid",
                                             "Deform",
                                             "AutoPinOn",
                                             "PackOptions",
                                             "Viewport",
                                             "RoomSpace",
                                             "PolygonMagicWand",
                                             "Similar",
                                             "EdgeLoopMaxAngle",
                                             "EdgeLoopMaxAngleEnable",
                                             "EdgeLoopMaxNum",
                                             "EdgeLoopMaxNumEnable",
                                             "EdgeLoopGeometryBased",
                                             "EdgeLoopPreview",
                                             "TriangleFlipsOn",
                                             "BorderIntersectionsOn",
                                             "RemoteControlFilePath",
                                             "RemoteControlFileMonitoringOn",
                                             "RemoteControlFileMonitoringImmediateOn",
                                             "RectangleCrossingOn",
                                             "Stamper",
                                             "UI",
                                             "File",
                                             "3Dize",
                                             "Load3D",
                                             "Texture",
                                             "SetFeaturesDefaultsAtNextLoad",
                                             "ZSentinel"};
  EXPECT_EQ(KeysOf(prefs.GetTable()), expected);
  // The recent list has a fixed length of eight, with empty strings for unused places.
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths"), std::vector<std::string>(8));
  EXPECT_EQ(prefs.GetIntByPath("UndoHistorySize"), 30);
  EXPECT_EQ(prefs.GetDoubleByPath("Viewport.NearPlane"), 0.01);
  EXPECT_EQ(prefs.GetStringByPath("Viewport.TileIDDisplay"), "_U_V");
  EXPECT_EQ(prefs.GetVector3dByPath("Texture.Tiling"), NTZR::CVector3(10, 10, 1));
  EXPECT_EQ(prefs.GetTableByPath("UI.Display").Size(), 27u);
  EXPECT_EQ(prefs.GetStringByPath("ZSentinel"), CAppPrefs::kValidityMarker);

  // The copy must still be a CAppPrefs, not a plain table, equal in content and attached to no
  // parent.
  const std::unique_ptr<CVal> clone(prefs.Clone());
  ASSERT_NE(dynamic_cast<CAppPrefs*>(clone.get()), nullptr);
  EXPECT_TRUE(*clone == prefs);
  EXPECT_EQ(clone->GetParent(), nullptr);
}

TEST(CAppPrefs, RebuiltDefaultsKeepPlacesAndForeignKeys) {
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // The preferences are placed inside a root table, as a live table would be, so the rebuild is
  // tested on an attached node and not on a free one.
  root->Add("Prefs", CRef(new CAppPrefs()));
  auto& prefs = dynamic_cast<CAppPrefs&>(*root->GetNodeForWrite("Prefs"));
  const std::vector<std::string> order = KeysOf(prefs.GetTable());
  prefs.AddRecentPath("/meshes/a.obj");
  prefs.GetIntRefByPath("UndoHistorySize") = 5;
  // Hotkeys is a declared entry that is empty by default, so a key added inside it must go in the
  // rebuild. The undeclared top-level key Foreign must stay.
  prefs.Add("Hotkeys.TZRID_CMD_UNDO", NTZR::NewVal("Ctrl-Z"));
  prefs.Add("Foreign", NTZR::NewVal(1));

  prefs.BuildDefaults();
  // Declared keys keep their positions even though their values are replaced, and Foreign remains
  // behind them, after ZSentinel.
  std::vector<std::string> expected = order;
  expected.push_back("Foreign");
  EXPECT_EQ(KeysOf(prefs.GetTable()), expected);
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths"), std::vector<std::string>(8));
  EXPECT_EQ(prefs.GetIntByPath("UndoHistorySize"), 30);
  EXPECT_TRUE(prefs.GetTableByPath("Hotkeys").IsEmpty());
  // The rebuilt entries belong to the live table.
  EXPECT_EQ(prefs.GetNode("UI.Frame")->GetParent()->GetParent(), &prefs);
}

TEST(CAppPrefs, ReadMergesAFileOverThePreferences) {
  CRef prefs;
  // Only some keys, plus one that no version declares, an int where a double
  // is declared, and the sentinel.
  ASSERT_TRUE(
      ReadOverDefaults("table {UndoHistorySize int 12 Viewport table {FarPlane int 40 } "
                       "Unknown int 3 ZSentinel string \"" +
                           std::string(CAppPrefs::kValidityMarker) + "\" }",
                       prefs));
  EXPECT_EQ(prefs->GetIntByPath("UndoHistorySize"), 12);
  // The file says "FarPlane int 40"; the declared type wins, so the value is stored as the double
  // 40.0 and later reads as a double still work.
  EXPECT_EQ(prefs->GetNode("Viewport.FarPlane")->GetType(), CVal::TYPE_DOUBLE);
  EXPECT_EQ(prefs->GetDoubleByPath("Viewport.FarPlane"), 40.0);
  // NearPlane is missing from the file's Viewport table, so its default must remain: nested tables
  // are merged key by key, not replaced whole.
  EXPECT_EQ(prefs->GetDoubleByPath("Viewport.NearPlane"), 0.01);
  EXPECT_FALSE(prefs->Exists("Unknown"));
  EXPECT_EQ(TextOf(*prefs).find("Unknown"), std::string::npos);
}

TEST(CAppPrefs, ReadForcesTheOneRunOptionsWhateverTheFileHolds) {
  const std::string text = PrefsText([](CAppPrefs& prefs) {
    // The first four options are set to the opposite of what the read must force, so each check
    // can pass only if the file's value was overridden. The last two are controls that have to
    // come through unchanged.
    prefs.GetBoolRefByPath("UI.DisplayRealDim") = false;
    prefs.GetBoolRefByPath("3Dize.Rescale") = true;
    prefs.GetBoolRefByPath("Load3D.RescaleUV") = true;
    prefs.GetBoolRefByPath("RemoteControlFileMonitoringImmediateOn") = true;
    prefs.GetBoolRefByPath("RemoteControlFileMonitoringOn") = true;
    prefs.GetBoolRefByPath("UI.WarningBox.BestFit") = false;
  });
  CRef prefs;
  ASSERT_TRUE(ReadOverDefaults(text, prefs));
  EXPECT_TRUE(prefs->GetBoolByPath("UI.DisplayRealDim"));
  EXPECT_FALSE(prefs->GetBoolByPath("3Dize.Rescale"));
  EXPECT_FALSE(prefs->GetBoolByPath("Load3D.RescaleUV"));
  EXPECT_FALSE(prefs->GetBoolByPath("RemoteControlFileMonitoringImmediateOn"));
  // Monitoring itself is a lasting choice, and so is every other option.
  EXPECT_TRUE(prefs->GetBoolByPath("RemoteControlFileMonitoringOn"));
  EXPECT_FALSE(prefs->GetBoolByPath("UI.WarningBox.BestFit"));
}

TEST(CAppPrefs, FeatureDefaultsAtNextLoadApplyOnceThenTurnOff) {
  const std::string text = PrefsText([](CAppPrefs& prefs) {
    // Everything changed here except UndoHistorySize must be reset by the request; the history
    // size of 7 has to survive it.
    prefs.GetStringRefByPath("Viewport.TileIDDisplay") = "UDim";
    prefs.GetBoolRefByPath("PackOptions.__BestFit") = true;
    prefs.GetBoolRefByPath("Stamper.ImposeWH") = false;
    for (const char* key :
         {"UI.WarningBox.Squarify", "UI.WarningBox.BestFit", "UI.WarningBox.ScaleTool",
          "UI.Display.TileSizeOffset", "EdgeLoopGeometryBased"}) {
      prefs.GetBoolRefByPath(key) = false;
    }
    prefs.GetIntRefByPath("UndoHistorySize") = 7;
    prefs.GetBoolRefByPath("SetFeaturesDefaultsAtNextLoad") = true;
  });
  CRef prefs;
  ASSERT_TRUE(ReadOverDefaults(text, prefs));
  // Comparing whole tables covers every reset at once: defaults plus a history size of 7 is the
  // full expected result, including the request flag being off again.
  CAppPrefs defaults;
  defaults.GetIntRefByPath("UndoHistorySize") = 7;
  EXPECT_TRUE(*prefs == defaults) << TextOf(*prefs);
  EXPECT_FALSE(prefs->GetBoolByPath("SetFeaturesDefaultsAtNextLoad"));

  // Without the request the file's choices stay.
  const std::string kept = PrefsText(
      [](CAppPrefs& prefs) { prefs.GetStringRefByPath("Viewport.TileIDDisplay") = "UDim"; });
  ASSERT_TRUE(ReadOverDefaults(kept, prefs));
  EXPECT_EQ(prefs->GetStringByPath("Viewport.TileIDDisplay"), "UDim");
}

TEST(CAppPrefs, InvalidFilesReadAsInvalid) {
  const std::string valid = PrefsText([](CAppPrefs&) {});
  const std::string marker = std::string("\"") + CAppPrefs::kValidityMarker + "\"";
  const std::size_t sentinel = valid.find("ZSentinel");
  // If the key were not found, substr(0, npos) below would return the whole valid text and that
  // case would test nothing.
  ASSERT_NE(sentinel, std::string::npos);
  std::string otherMarker = valid;
  otherMarker.replace(otherMarker.find(marker), marker.size(), "\"an older marker\"");
  std::string stringForInt = valid;
  // The 22 characters replaced are exactly "UndoHistorySize int 30", so this text depends on the
  // default being 30.
  stringForInt.replace(stringForInt.find("UndoHistorySize int 30"), 22,
                       "UndoHistorySize string \"30\"");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut before the sentinel", valid.substr(0, sentinel)},
      {"cut inside a table", valid.substr(0, valid.find("Grid"))},
      {"another sentinel text", otherMarker},
      {"a string where an int is declared", stringForInt},
      {"a type name that names no type", "tabel {}"},
      {"a single value, not a table", "int 3"},
      {"a table where a value is declared",
       "table {UndoHistorySize table {} ZSentinel string " + marker + " }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRef prefs;
    EXPECT_FALSE(ReadOverDefaults(c.text, prefs));
  }
  CRef prefs;
  // The undamaged text must read as valid; without this, a reader that refused everything would
  // pass all the cases above.
  EXPECT_TRUE(ReadOverDefaults(valid, prefs));
}

TEST(CAppPrefs, RecentPathsNewestFirstEightAtMost) {
  CAppPrefs prefs;
  auto& recent = prefs.GetStringsRefByPath("RecentPaths");
  // Three entries in place of eight: the next AddRecentPath has to put the new path first and pad
  // the list to eight with empty strings.
  recent = {"/a", "/b", "/c"};
  prefs.AddRecentPath("/n");
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths"),
            (std::vector<std::string>{"/n", "/a", "/b", "/c", "", "", "", ""}));

  // A known path keeps its place; the comparison is exact.
  prefs.AddRecentPath("/b");
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths")[2], "/b");
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths")[0], "/n");
  prefs.AddRecentPath("/B");
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths")[0], "/B");

  // A full list: adding one more path shifts the others down and drops "/8". The new path has
  // non-ASCII letters to show that it is stored as UTF-8.
  prefs.GetStringsRefByPath("RecentPaths") = {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
  prefs.AddRecentPath(wxString::FromUTF8("/Müller/ü.obj"));
  EXPECT_EQ(prefs.GetStringsByPath("RecentPaths"),
            (std::vector<std::string>{"/Müller/ü.obj", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}));
}

// The application's load and save, with a settings folder of the test's own.
class AppPrefsFileTest : public NTZRTest::CTempFolderTest {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    // The order matters: the base class provides m_folder, the settings folder is then pointed at
    // it, and the application is created last so that it finds that folder and not the user's own.
    NTZRTest::CTempFolderTest::SetUp();
    settings = std::make_unique<NTZRAppTest::CScopedSettingsFolder>(m_folder);
    prefsPath = m_folder / "Tessora" / "TessoraPrefs.0.3.33.txt";
    app = std::make_unique<NTZRAppTest::CAppWithWorker>();
  }

  void TearDown() override {
    // The reverse of SetUp: the application goes while the test's settings folder is still in
    // force, and the temporary folder is removed after both.
    app.reset();
    settings.reset();
    NTZRTest::CTempFolderTest::TearDown();
  }

  CAppPrefs& Prefs() { return (*app)->GetPrefs(); }
  // The first * goes through the unique_ptr and the second through CAppWithWorker to the
  // application, which records the text and title of each message box as a pair.
  const std::vector<std::pair<std::string, std::string>>& Boxes() { return (**app).boxes; }

  // The outcome shared by the unusable files: a single box naming the file, and preferences equal
  // to the defaults in every entry, so nothing merged before the failure may remain. The size
  // check is fatal because the box is indexed next.
  void ExpectCorruptedBoxAndDefaults() {
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, "Preferences file : " + prefsPath.string() +
                                    " seems corrupted. Default preferences loaded.");
    EXPECT_EQ(Boxes()[0].second, "Preferences file error");
    EXPECT_TRUE(Prefs() == CAppPrefs()) << TextOf(Prefs());
  }

  std::unique_ptr<NTZRAppTest::CScopedSettingsFolder> settings;
  fs::path prefsPath;
  std::unique_ptr<NTZRAppTest::CAppWithWorker> app;
};

TEST_F(AppPrefsFileTest, NoFileGivesTheDefaultsSilently) {
  // Confirms that the application looks at the path this fixture writes to; otherwise the tests
  // below would prepare a file that nobody reads.
  EXPECT_EQ(CApp::GetPrefsFilePath().utf8_string(), prefsPath.string());
  // A missing file still resets declared preferences, so 4 goes back to 30, while the undeclared
  // Foreign keeps its value.
  Prefs().GetIntRefByPath("UndoHistorySize") = 4;
  Prefs().Add("Foreign", NTZR::NewVal(2));
  (*app)->LoadPrefs();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 30);
  EXPECT_EQ(Prefs().GetIntByPath("Foreign"), 2);
  EXPECT_FALSE(fs::exists(prefsPath.string() + ".bad"));
}

TEST_F(AppPrefsFileTest, ACorruptedFileGivesTheBoxTheDefaultsAndIsKeptAsBad) {
  const std::string valid = PrefsText([](CAppPrefs&) {});
  const std::string earlyChange =
      PrefsText([](CAppPrefs& prefs) { prefs.GetIntRefByPath("UndoHistorySize") = 3; });
  // UndoHistorySize comes before UnfoldIte in the file, so its 3 is merged before the bad entry
  // stops the read. The comparison with the defaults then fails unless that 3 is undone.
  std::string stringForInt = earlyChange;
  // The file's early entries were already merged when the bad one comes.
  stringForInt.replace(stringForInt.find("UnfoldIte int 1"), 15, "UnfoldIte string \"one\"");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"empty", ""},
               {"cut before the sentinel", valid.substr(0, valid.find("ZSentinel"))},
               {"a string where an int is declared", stringForInt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (**app).boxes.clear();
    // The rounds share one folder, so a .bad file left from the round before could satisfy the
    // check on this one.
    fs::remove(prefsPath.string() + ".bad");
    WriteWholeFile(prefsPath, c.text);
    (*app)->LoadPrefs();
    ExpectCorruptedBoxAndDefaults();
    // The file must have been moved, not copied: its old name is gone and the .bad name holds the
    // same bytes, so the user can still recover the content.
    EXPECT_FALSE(fs::exists(prefsPath));
    EXPECT_EQ(ReadWholeFile(prefsPath.string() + ".bad"), c.text);
  }
}

TEST_F(AppPrefsFileTest, WhatIsNoPreferencesFileIsInvalidAndNeverRead) {
  // A folder, a pipe nobody writes to (reading it would hang), a file past
  // the size cap.
  fs::create_directory(prefsPath);
  (*app)->LoadPrefs();
  ExpectCorruptedBoxAndDefaults();
  // A folder gives the same box as a corrupted file but stays where it is. The same goes for the
  // pipe below; neither is renamed to .bad.
  EXPECT_TRUE(fs::is_directory(prefsPath));
  fs::remove(prefsPath);

  (**app).boxes.clear();
  ASSERT_EQ(mkfifo(prefsPath.c_str(), 0600), 0);
  (*app)->LoadPrefs();
  ExpectCorruptedBoxAndDefaults();
  EXPECT_TRUE(fs::is_fifo(prefsPath));
  fs::remove(prefsPath);

  (**app).boxes.clear();
  std::string huge = PrefsText([](CAppPrefs&) {});
  // Adds 5 << 20 = 5,242,880 spaces before the last character. The content is otherwise a complete
  // preferences text, so size is the reason it is refused. Being a regular file, it is set aside
  // as .bad.
  huge.insert(huge.size() - 1, std::string(5 << 20, ' '));
  WriteWholeFile(prefsPath, huge);
  (*app)->LoadPrefs();
  ExpectCorruptedBoxAndDefaults();
  EXPECT_TRUE(fs::exists(prefsPath.string() + ".bad"));
}

// A file edited by hand, with CR LF line ends and tab indentation (also
// before a closing brace), is read as it stands: the user's values stay.
TEST_F(AppPrefsFileTest, AFileWithCarriageReturnsAndTabsIsRead) {
  std::string text = PrefsText([](CAppPrefs& prefs) {
    prefs.GetIntRefByPath("UndoHistorySize") = 11;
    prefs.AddRecentPath("/meshes/a.obj");
  });
  std::string edited;
  // Each opening brace is followed, and each closing brace preceded, by CR LF and a tab. Both must
  // count as plain white space between tokens and must not end up inside names or values.
  for (const char c : text) {
    if (c == '{') {
      edited += "{\r\n\t";
    } else if (c == '}') {
      edited += "\r\n\t}";
    } else {
      edited += c;
    }
  }
  WriteWholeFile(prefsPath, edited);
  (*app)->LoadPrefs();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 11);
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths")[0], "/meshes/a.obj");
  EXPECT_FALSE(fs::exists(prefsPath.string() + ".bad"));
}

TEST_F(AppPrefsFileTest, AReadOnlyFileIsRead) {
  WriteWholeFile(prefsPath, PrefsText([](CAppPrefs& prefs) {
                   prefs.GetIntRefByPath("UndoHistorySize") = 11;
                 }));
  // Loading must not need write access: the values are taken, no box appears and the file is not
  // set aside.
  fs::permissions(prefsPath, fs::perms::owner_read | fs::perms::group_read);
  (*app)->LoadPrefs();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 11);
}

TEST_F(AppPrefsFileTest, ASaveWritesTheSentinelLastAndReadsBack) {
  fs::remove_all(m_folder / "Tessora");  // the save makes the folder
  Prefs().GetIntRefByPath("UndoHistorySize") = 17;
  Prefs().AddRecentPath("/meshes/a.obj");
  // Foreign lands after ZSentinel in the live table. The saved file must still end with the
  // sentinel, because its presence tells a later read that the text is complete.
  Prefs().Add("Foreign", NTZR::NewVal(2));
  ASSERT_TRUE((*app)->SavePrefs());
  EXPECT_TRUE(Boxes().empty());
  // The folder and the file are the user's alone: the file names a script
  // that Tessora runs.
  const auto mode = [](const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
  };
  EXPECT_EQ(mode(m_folder / "Tessora"), fs::perms::owner_all);
  EXPECT_EQ(mode(prefsPath), fs::perms::owner_read | fs::perms::owner_write);
  // Also a file an older version left readable by all.
  fs::permissions(prefsPath, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  // Saving over an existing file must also narrow its permissions and not carry over the old ones.
  ASSERT_TRUE((*app)->SavePrefs());
  EXPECT_EQ(mode(prefsPath), fs::perms::owner_read | fs::perms::owner_write);

  std::istringstream text(ReadWholeFile(prefsPath));
  // Parsed as a plain typed value and not through CAppPrefs::Read, which merges into the declared
  // order and would hide the order actually written.
  const CRef saved = CVal::ReadTyped(text, nullptr);
  EXPECT_EQ(saved->GetTable().GetEntry(saved->GetTable().Size() - 1).key, "ZSentinel");

  // Puts the history size back to 30 in memory, so the 17 checked below can only have come from
  // the file.
  Prefs().BuildDefaults();
  (*app)->LoadPrefs();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 17);
  EXPECT_EQ(Prefs().GetStringsByPath("RecentPaths")[0], "/meshes/a.obj");
}

TEST_F(AppPrefsFileTest, AFailedSaveLeavesThePreviousFile) {
  const std::string previous = PrefsText([](CAppPrefs&) {});
  WriteWholeFile(prefsPath, previous);
  Prefs().GetIntRefByPath("UndoHistorySize") = 17;
  // Starts as true, so the check after the limited save fails unless SavePrefs really reported the
  // failure.
  bool saved = true;
  // The disk fills up half way through the new text.
  NTZRTest::WithFileSizeLimit(512, [&] { saved = (*app)->SavePrefs(); });
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadWholeFile(prefsPath), previous);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].second, "Preferences file error");
  EXPECT_NE(Boxes()[0].first.find(prefsPath.string()), std::string::npos);
  // The folder holds just the previous preferences file, so the failed save left no partial or
  // temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(prefsPath.parent_path()), {}), 1);

  // A read-only file is not replaced either.
  (**app).boxes.clear();
  // The same bytes must survive when the file itself refuses writing, this time with a message
  // about access rights.
  fs::permissions(prefsPath, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE((*app)->SavePrefs());
  EXPECT_EQ(ReadWholeFile(prefsPath), previous);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].first, "Sorry, the preferences file : " + prefsPath.string() +
                                  "  could not be opened for writing. Verify that you have "
                                  "correct access rights.");
}

TEST_F(AppPrefsFileTest, PreferenceAndStateCommandsActAtOnce) {
  const CRef none = NTZR::NewValOfType(CVal::TYPE_NONE);
  app->AddCommand(TZRID_CMD_RESET_VARS, "TZRID_CMD_RESET_VARS", none);
  CAppVars& vars = (*app)->GetVarsRef();
  vars.GetIntRefByPath("EditMode.ToolMode") = 7;
  // A key that the defaults do not have. The comparison with a fresh CAppVars shows that resetting
  // the variables removes such keys, whereas rebuilding the preferences keeps undeclared ones.
  vars.Add("Added.AtRunTime", NTZR::NewVal(1));
  (*app)->ExecuteCommand(TZRID_CMD_RESET_VARS, *none, false, 0, false);
  EXPECT_TRUE((*app)->GetVars() == CAppVars());

  app->AddCommand(TZRID_CMD_SAVE_PREFERENCES, "TZRID_CMD_SAVE_PREFERENCES", none);
  app->AddCommand(TZRID_CMD_LOAD_PREFS, "TZRID_CMD_LOAD_PREFS", none);
  app->AddCommand(TZRID_CMD_RESET_PREFS, "TZRID_CMD_RESET_PREFS", none);
  // The 9 is saved, then reset to 30 in memory, then loaded again. Getting 9 back shows that the
  // reset changed the live table without touching the file.
  Prefs().GetIntRefByPath("UndoHistorySize") = 9;
  (*app)->ExecuteCommand(TZRID_CMD_SAVE_PREFERENCES, *none, false, 0, false);
  ASSERT_TRUE(fs::exists(prefsPath));

  (*app)->ExecuteCommand(TZRID_CMD_RESET_PREFS, *none, false, 0, false);
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 30);
  app->CollectUntilReady();
  (*app)->ExecuteCommand(TZRID_CMD_LOAD_PREFS, *none, false, 0, false);
  EXPECT_EQ(Prefs().GetIntByPath("UndoHistorySize"), 9);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
