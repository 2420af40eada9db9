/*
 * Runs the export panel against a recording application and checks what it writes, asks and sends.
 * Preferences and the layout box go in; a refresh derives file names and image sizes from them; a
 * press of the export button writes the cropping box text and posts commands for the meshes, the
 * PostScript pages and the images. The fixture points the file pattern at a scratch folder, so the
 * results of real exports can be listed and read back. Questions and file dialogs take their
 * answers from queues filled beforehand, and a test that changes a variable directly has to
 * refresh before it reads a derived value.
 */
#include "layoutpanels/CFeatureExporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/event.h>

#include "engine/cmeshio.h"
#include "feature/CFeatureWidget.h"
#include "feature/FeatureIds.h"
#include "io/objfile.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "support/appids.h"
#include "support/gui.h"
#include "support/panelworld.h"
#include "support/settingsfolder.h"
#include "testsupport/meshfolder.h"
#include "testsupport/tempfoldertest.h"
#include "testsupport/valuedescription.h"
#include "value/cbox2d.h"
#include "value/cbox3d.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;

using E = CFeatureExporter;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using NTZRAppTest::CPanelWorld;

// Keys below Prefs.Stamper, one for each kind of export.
const std::vector<const char*> kAllExports = {
    "ExportCroppedObj", "ExportUVin3DObj", "ExportCroppingBoxInfotext", "ExportPS", "ExportTiff"};

// Gives the text form that CVal::ReadTyped reads, which the preferences test uses to write a file
// for LoadPrefs.
std::string ValueText(const CVal& value) {
  std::ostringstream text;
  value.Write(text);
  return text.str();
}

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Takes both U limits before the V limits, not corner by corner.
NTZR::CBox2D Box(double uMin, double uMax, double vMin, double vMax) {
  NTZR::CBox2D box;
  box.Set(uMin, uMax, vMin, vMax);
  return box;
}

TEST(CFeatureExporterFiles, CroppingBoxTextAsAStreamWritesDoubles) {
  EXPECT_EQ(E::MakeCroppingBoxText(Box(0, 1, 0, 1)),
            "UMin 0\nUMax 1\nVMin 0\nVMax 1\nUDim 1\nVDim 1\nScal U 1\nScal V 1\nTran U -0\n"
            "Tran V -0\n");
  EXPECT_EQ(E::MakeCroppingBoxText(Box(0, 3, 0, 2)),
            "UMin 0\nUMax 3\nVMin 0\nVMax 2\nUDim 3\nVDim 2\nScal U 0.333333\nScal V 0.5\n"
            "Tran U -0\nTran V -0\n");
  EXPECT_EQ(E::MakeCroppingBoxText(Box(1e-7, 1234567.0, -1, 1)),
            "UMin 1e-07\nUMax 1.23457e+06\nVMin -1\nVMax 1\nUDim 1.23457e+06\nVDim 2\n"
            "Scal U 8.10001e-07\nScal V 0.5\nTran U -8.10001e-14\nTran V 0.5\n");
}

// Column and row count from 0. Capital letters in the pattern print them from 1 and small letters
// from 0; other patterns fall back to the UDIM number, 1001 + column + 10 * row, so column 2 in
// row 1 is 1001 + 2 + 10 = 1013.
TEST(CFeatureExporterFiles, TileSuffixesAndThePatternOfALoadedFile) {
  EXPECT_EQ(E::GetTileSuffix(0, 0, "_U_V"), "._U1_V1");
  EXPECT_EQ(E::GetTileSuffix(2, 1, "_U_V"), "._U3_V2");
  EXPECT_EQ(E::GetTileSuffix(2, 1, "_u_v"), "._u2_v1");
  EXPECT_EQ(E::GetTileSuffix(0, 0, "UDim"), ".1001");
  EXPECT_EQ(E::GetTileSuffix(2, 1, "UDim"), ".1013");
  EXPECT_EQ(E::GetTileSuffix(2, 1, "anything"), ".1013");
  // The last dot after the last slash starts the extension: chair.v2.fbx loses .fbx alone, and the
  // dot in the folder maps.v1 is left untouched.
  EXPECT_EQ(E::RemoveExtension("/maps/chair.obj"), "/maps/chair");
  EXPECT_EQ(E::RemoveExtension("/maps/chair.v2.fbx"), "/maps/chair.v2");
  EXPECT_EQ(E::RemoveExtension("/maps.v1/chair"), "/maps.v1/chair");
  EXPECT_EQ(E::RemoveExtension("C:\\maps\\chair.obj"), "C:\\maps\\chair") << "'/' alone splits";
  EXPECT_EQ(E::RemoveExtension(""), "");
}

// The exporter of the program's registry on suzanne_uv.obj, the loaded
// file's pattern in a scratch folder: <scratch>/chair.
class CFeatureExporterTest : public NTZRTest::CTempFolderTest {
 protected:
  // The last loaded file is replaced after the load, because the export names derive from it.
  // Without this the exports would be named after the mesh that was loaded instead of a file in
  // the scratch folder.
  void SetUp() override {
    NTZRTest::CTempFolderTest::SetUp();
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    TESSORA_REQUIRE_MESH_FOLDER();
    world = std::make_unique<CPanelWorld>();
    world->Load("suzanne_uv.obj", true);
    world->SetVar("Prefs.LastLoadedFile", NewVal(PathOf("chair.obj")));
    Refresh();
  }

  E& Panel() { return dynamic_cast<E&>(*world->App().GetFeatureToSet(E::FEATURE_ID)); }
  NTZRAppTest::CCommandRecordingApp& App() { return world->App(); }
  // Runs the panel's reaction to changed data, which renews the file names and the linked sizes.
  // Variables set without it may leave those values behind.
  void Refresh() { Panel().OnDataChanged(NTZR::NewValOfType(CVal::TYPE_TABLE)); }
  // A preference as the dialog's fields write it, then the refresh after.
  void SetPref(const std::string& key, const NTZR::CRef& value) {
    world->SetVar("Prefs.Stamper." + key, value);
    Refresh();
  }
  // Reads the stored preference. While a size is imposed this differs from what the width and
  // height fields show.
  double Pref(const std::string& key) { return App().GetPrefs().GetDoubleByPath("Stamper." + key); }
  // Writes the root group's box directly and leaves the mesh alone. X and Y are the layout's width
  // and height; the depth of 1 is filler.
  void SetLayoutBox(double width, double height) {
    world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box",
                  NewVal(NTZR::CBox3D(0.0, width, 0.0, height, 0.0, 1.0)));
    Refresh();
  }
  // Adds to what is already on and switches nothing off. The single refresh comes after the last
  // key.
  void SwitchOn(const std::vector<const char*>& exports) {
    for (const char* key : exports)
      world->SetVar("Prefs.Stamper." + std::string(key), NewVal(true));
    Refresh();
  }
  // Goes through the real command, so the tile groups exist afterwards; the layout has one row.
  void MakeTiles(int columns) {
    world->World().RunCommand(TZRID_CMD_ISLAND_GROUPS,
                              *Table({{"Mode", NewVal("SetMultiTileLayout")},
                                      {"TileColumns", NewVal(columns)},
                                      {"TileRows", NewVal(1)}}));
    Refresh();
  }
  // A click of "Export All Enabled Files", and its request run.
  void Export() { world->Press(E::FEATURE_ID, TZRID_EXPORTER_EXPORT); }
  const CVal& Parameters(std::size_t i) { return *App().issued.at(i).parameters; }
  std::vector<std::string> Files() const { return NTZRTest::ListFileNames(m_folder); }

  std::unique_ptr<CPanelWorld> world;
};

TEST_F(CFeatureExporterTest, FileNamesFollowTheLoadedFileOrTheCustomPath) {
  const std::string pattern = PathOf("chair");
  EXPECT_EQ(App().GetStringByPath("Vars.Stamper.FilePath"), pattern);
  EXPECT_EQ(Panel().GetStringByPath("CroppedObjFilePath"), pattern + ".exported.obj");
  EXPECT_EQ(Panel().GetStringByPath("UVin3DOBJFilePath"), pattern + ".uvin3d.obj");
  EXPECT_EQ(Panel().GetStringByPath("TextBoxFilePath"), pattern + ".txt");
  EXPECT_EQ(Panel().GetStringByPath("TiffFilePath"), pattern + "._U#_V#.tiff");
  EXPECT_EQ(Panel().GetStringByPath("PsFilePath"), pattern + "._U#_V#.ps");
  // The tile placeholder follows the viewport's style of tile names, so the same setting governs
  // both display and files.
  world->SetVar("Prefs.Viewport.TileIDDisplay", NewVal("UDim"));
  Refresh();
  EXPECT_EQ(Panel().GetStringByPath("TiffFilePath"), pattern + ".<UDIM>.tiff");

  // A custom path is kept as typed or picked, its extension too.
  SetPref("CustomFilePathOn", NewVal(true));
  EXPECT_TRUE(Panel().GetFeatureToSet(TZRID_EXPORTER_PATH_FILEBROWSE)->m_enableBinder->GetBool());
  // One answer is queued for two presses. The second press finds the queue empty, which counts as
  // a cancelled dialog and must send nothing.
  App().fileAnswers.push_back(PathOf("out/table.png"));
  world->Press(E::FEATURE_ID, TZRID_EXPORTER_PATH_FILEBROWSE);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  ASSERT_EQ(App().fileQuestions.size(), 1u);
  EXPECT_EQ(App().fileQuestions[0].title, "Please select file for data export (without suffix)");
  // The press changed the preferences; the pattern in use is derived from them in a refresh.
  Refresh();
  EXPECT_EQ(App().GetStringByPath("Vars.Stamper.FilePath"), PathOf("out/table.png"));
  EXPECT_EQ(Panel().GetStringByPath("TextBoxFilePath"), PathOf("out/table.png.txt"));
  world->Press(E::FEATURE_ID, TZRID_EXPORTER_PATH_FILEBROWSE);
  EXPECT_TRUE(world->IssuedIds().empty()) << "cancelled";
}

TEST_F(CFeatureExporterTest, SizeFollowsTheRatioAndTheUnits) {
  // Imposing would take the size from the layout box and hide the link between the two fields that
  // is tested here.
  SetPref("ImposeWH", NewVal(false));
  SetPref("Width", NewVal(1024.0));
  SetLayoutBox(3.0, 1.0);
  EXPECT_DOUBLE_EQ(Pref("Height"), 1024.0 / 3.0) << "Tile Shape";
  // The field changed last leads: a height of 100 in a 3:1 box gives a width of 300, where before
  // the width of 1024 gave the height.
  SetPref("Height", NewVal(100.0));
  EXPECT_DOUBLE_EQ(Pref("Width"), 300.0) << "a typed height moves the width";

  // A box without height has no ratio: the size stays finite.
  SetLayoutBox(3.0, 0.0);
  // Dividing by the height of 0 would make the ratio infinite, so both sizes must stay as they
  // were.
  EXPECT_DOUBLE_EQ(Pref("Width"), 300.0);
  EXPECT_DOUBLE_EQ(Pref("Height"), 100.0);
  SetPref("RatioMode", NewVal(2));
  SetPref("Width", NewVal(1024.0));
  EXPECT_DOUBLE_EQ(Pref("Height"), 100.0) << "Free links nothing";
  // This mode takes its ratio from a user texture. There is none, so the height jumps from 100 to
  // the width's 1024.
  SetPref("RatioMode", NewVal(1));
  EXPECT_DOUBLE_EQ(Pref("Height"), 1024.0) << "no user texture: 1:1";

  SetPref("Height", NewVal(1024.0));
  SetPref("PrintResolution", NewVal(72.0));
  SetPref("PrintResolutionUnit", NewVal(2));
  SetPref("WidthHeightUnit", NewVal(2));
  // A change of unit converts the stored size: 1024 px / 72 px per inch = 14.2222 in.
  EXPECT_NEAR(Pref("Width"), 14.2222, 1e-4);
  EXPECT_NEAR(Pref("Height"), 14.2222, 1e-4);
  SetPref("WidthHeightUnit", NewVal(0));
  // Compared exactly: going to inches and back must not leave a rounding error in the user's size.
  EXPECT_EQ(Pref("Width"), 1024.0);
  EXPECT_EQ(Pref("Height"), 1024.0);
  SetPref("PrintResolutionUnit", NewVal(0));
  // The resolution is converted from inches to centimetres: 72 / 2.54 = 28.3465.
  EXPECT_NEAR(Pref("PrintResolution"), 28.3465, 1e-4);

  // A resolution of 0 (only a script can store one) converts nothing.
  SetPref("PrintResolution", NewVal(0.0));
  SetPref("WidthHeightUnit", NewVal(1));
  // 1024 / 0 would be infinite, and no later change of unit could bring the number back.
  EXPECT_EQ(Pref("Width"), 1024.0);
  SetPref("PrintResolutionUnit", NewVal(2));
  EXPECT_EQ(Pref("PrintResolution"), 0.0);
  EXPECT_GT(
      dynamic_cast<CFeatureWidget&>(*Panel().GetFeatureToSet(TZRID_EXPORTER_RESOLUTION)).m_min, 0.0)
      << "the field takes no 0";
}

// An imposed size comes from the layout box in the model's unit, once: a
// change of unit must not convert it a second time. It is what the fields
// show and the export uses, while the user's own size stays stored.
TEST_F(CFeatureExporterTest, ImposedSizeIsTheLayoutBoxInTheChosenUnit) {
  // The user's size is stored while imposing is off and the ratio is free, so neither number moves
  // the other. These 1000 by 600 are what must reappear at the end.
  SetPref("ImposeWH", NewVal(false));
  SetPref("RatioMode", NewVal(2));
  SetPref("Width", NewVal(1000.0));
  SetPref("Height", NewVal(600.0));
  SetPref("PrintResolution", NewVal(254.0));
  SetPref("PrintResolutionUnit", NewVal(2));
  SetPref("Input3DUVUnit", NewVal(1));
  SetPref("ImposeWH", NewVal(true));
  SetLayoutBox(20.0, 10.0);
  // Compares the fields and the size the export uses against the same numbers, so the two cannot
  // drift apart.
  const auto expectShown = [&](double width, double height) {
    EXPECT_NEAR(Panel().GetFeatureToSet(TZRID_EXPORTER_WIDTH)->m_valueBinder->GetDouble(), width,
                1e-9);
    EXPECT_NEAR(Panel().GetFeatureToSet(TZRID_EXPORTER_HEIGHT)->m_valueBinder->GetDouble(), height,
                1e-9);
    EXPECT_NEAR(E::GetImageSize().width, width, 1e-9);
    EXPECT_NEAR(E::GetImageSize().height, height, 1e-9);
  };
  // 254 px per inch is 10 px per mm, so the box of 20 by 10 mm becomes 200 by 100 px.
  expectShown(200.0, 100.0);  // 20 mm at 254 px/in
  EXPECT_EQ(Pref("Width"), 1000.0) << "the user's own size";
  EXPECT_EQ(Pref("Height"), 600.0);
  EXPECT_FALSE(Panel().GetFeatureToSet(TZRID_EXPORTER_WIDTH)->m_enableBinder->GetBool());

  SwitchOn({"ExportTiff", "ExportPS"});
  Export();
  // Pages come before images whatever the order of switching on, so index 0 is the PostScript
  // request and index 1 the raster one.
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_PS_EXPORT, TZRID_CMD_RASTER_EXPORT}));
  EXPECT_NEAR(Parameters(0).GetDoubleByPath("SizeX"), 200.0, 1e-9) << "pixels are points";
  EXPECT_NEAR(Parameters(1).GetDoubleByPath("Width"), 200.0, 1e-9);
  EXPECT_NEAR(Parameters(1).GetDoubleByPath("Height"), 100.0, 1e-9);

  SetPref("WidthHeightUnit", NewVal(1));
  // Back in mm the box shows its own numbers. Converting the 20 mm as if they were pixels would
  // give 2. The user's 1000 px, in contrast, are converted, to 100 mm.
  expectShown(20.0, 10.0);
  EXPECT_NEAR(Pref("Width"), 100.0, 1e-9) << "the user's size follows the unit";
  SetPref("WidthHeightUnit", NewVal(0));
  SetPref("ImposeWH", NewVal(false));
  expectShown(1000.0, 600.0);
}

// The preferences file keeps the user's size through a session with
// imposing on: the panel's refresh after every request writes no imposed
// size into it.
TEST_F(CFeatureExporterTest, ImposingLeavesTheStoredSizeInThePreferencesFile) {
  // Has to stand before the path is asked for and last until the file has been read back, since it
  // decides where the settings live.
  const NTZRAppTest::CScopedSettingsFolder settings(m_folder);
  const fs::path prefsPath = CApp::GetPrefsFilePath().utf8_string();
  CAppPrefs stored;
  stored.GetDoubleRefByPath("Stamper.Width") = 512.0;
  stored.GetDoubleRefByPath("Stamper.Height") = 512.0;
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before LoadPrefs reads it.
  std::ofstream(prefsPath, std::ios::binary) << ValueText(stored);
  App().LoadPrefs();
  // Imposing is not set here but expected from the defaults. Without it the rest of the test would
  // prove nothing.
  ASSERT_TRUE(App().GetPrefs().GetBoolByPath("Stamper.ImposeWH"));
  world->Load("suzanne_uv.obj", true);
  SetLayoutBox(1.0, 1.0);
  // 72 / 25.4 = 2.83465 px. This imposed size is what must not turn up in the saved file in place
  // of 512.
  EXPECT_NEAR(Panel().GetFeatureToSet(TZRID_EXPORTER_WIDTH)->m_valueBinder->GetDouble(), 2.83465,
              1e-5)
      << "shown: 1 mm at 72 dpi";

  ASSERT_TRUE(App().SavePrefs());
  std::istringstream text(ReadText(prefsPath));
  const NTZR::CRef saved = CVal::ReadTyped(text, nullptr);
  EXPECT_EQ(saved->GetDoubleByPath("Stamper.Width"), 512.0);
  EXPECT_EQ(saved->GetDoubleByPath("Stamper.Height"), 512.0);
}

TEST_F(CFeatureExporterTest, CloseBoxClearsTheShownFlag) {
  world->SetVar("Vars.UI.Display.DialogExporterShown", NewVal(true));
  App().issued.clear();
  wxCloseEvent close(wxEVT_CLOSE_WINDOW);
  // The handler sends a command instead of changing the flag itself, so the flag can be read after
  // the command has been collected.
  Panel().OnCloseWindow(close);
  world->World().CollectUntilReady();
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET});
  EXPECT_FALSE(App().GetBoolByPath("Vars.UI.Display.DialogExporterShown"));
}

TEST_F(CFeatureExporterTest, EveryExportOfATwoTileLayoutIsOneRequest) {
  MakeTiles(2);
  // These are set without a refresh of their own; SwitchOn below refreshes once for the lot.
  for (const char* key : {"NormalizeExported", "NormalizeUVIn3D", "ExportUVin3DObjAddsQuad"}) {
    world->SetVar("Prefs.Stamper." + std::string(key), NewVal(true));
  }
  SwitchOn(kAllExports);
  Export();
  const std::string pattern = PathOf("chair");
  // The panel writes this file itself during the press, so no command for it appears in the list
  // that follows.
  EXPECT_EQ(ReadText(pattern + ".txt"),
            "UMin 0\nUMax 1\nVMin 0\nVMax 1\nUDim 1\nVDim 1\nScal U 1\nScal V 1\nTran U -0\n"
            "Tran V -0\n");
  // The order is fixed by kind and then by tile: two meshes, two pages, two images. The indices 0,
  // 1, 2 + t and 4 + t used below rest on it.
  ASSERT_EQ(
      world->IssuedIds(),
      (std::vector<int>{TZRID_CMD_SAVE, TZRID_CMD_SAVE, TZRID_CMD_PS_EXPORT, TZRID_CMD_PS_EXPORT,
                        TZRID_CMD_RASTER_EXPORT, TZRID_CMD_RASTER_EXPORT}));
  for (const NTZRAppTest::SIssuedCommand& command : App().issued) {
    EXPECT_EQ(command.postFlags, CApp::POST_COMBINE) << command.id << ": collected";
  }
  EXPECT_FALSE(App().IsComboPending()) << "posted as one request";
  EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();

  EXPECT_EQ(Parameters(0).GetStringByPath("File.Path"), pattern + ".exported.obj");
  EXPECT_TRUE(Parameters(0).GetBoolByPath("File.UVWProps"));
  EXPECT_TRUE(Parameters(0).Exists("ReframeBox"));
  EXPECT_EQ(Parameters(1).GetStringByPath("File.Path"), pattern + ".uvin3d.obj");
  EXPECT_TRUE(Parameters(1).Exists("File.UVWInXYZ.CroppingBox"));
  const char* const tiles[] = {"._U1_V1", "._U2_V1"};
  // Tile t covers U from t to t + 1, so the second page is cropped from 1 and the second image
  // ends at 2.
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(tiles[t]);
    const CVal& ps = Parameters(2 + t);
    EXPECT_EQ(ps.GetStringByPath("FilePath"), pattern + tiles[t] + ".ps");
    EXPECT_EQ(ps.GetIntByPath("Flags"), 14);
    EXPECT_EQ(ps.GetBox2dByPath("CropBox").GetXMin(), t);
    const CVal& raster = Parameters(4 + t);
    EXPECT_EQ(raster.GetStringByPath("FilePath"), pattern + tiles[t] + ".tiff");
    EXPECT_TRUE(raster.GetBoolByPath("NoExportIfEmpty"));
    EXPECT_EQ(raster.GetStringByPath("WidthHeightUnit"), "px");
    EXPECT_EQ(raster.GetStringByPath("PrintResolutionUnit"), "px/in");
    EXPECT_EQ(raster.GetBox2dByPath("CroppingBox").GetXMax(), t + 1.0);
  }
  // Suzanne lies in the first tile: the second gives no images.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"chair._U1_V1.ps", "chair._U1_V1.tiff", "chair.exported.obj",
                                      "chair.txt", "chair.uvin3d.obj"}));

  // Reads the result back to show that the export kept the geometry: as many points and polygons
  // as the source, and the same number of corners in each polygon.
  NTZR::CMeshIO source, exported;
  ASSERT_EQ(ReadOBJ(source, NTZRTest::MeshPath("suzanne_uv.obj")), 0);
  ASSERT_EQ(ReadOBJ(exported, pattern + ".exported.obj"), 0);
  EXPECT_EQ(exported.Positions.size(), source.Positions.size());
  // Has to stop the test on failure, as the loop uses one index for both meshes.
  ASSERT_EQ(exported.Polygons.size(), source.Polygons.size());
  for (std::size_t p = 0; p < source.Polygons.size(); ++p) {
    ASSERT_EQ(exported.Polygons[p].size(), source.Polygons[p].size()) << p;
  }

  // A larger root box changes only the text; "Selected Tiles" with one tile
  // selected exports that one, and the per-tile flags follow.
  fs::remove_all(m_folder);
  // An empty folder keeps the second export free of overwrite questions, for which no answer is
  // queued, and free of files from the first.
  fs::create_directories(m_folder);
  world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box",
                NewVal(NTZR::CBox3D(0.0, 3.0, 0.0, 2.0, 0.0, 1.0)));
  // Tile_1_0 is column 1 in row 0, hence 1001 + 1 = 1002 in the file names below.
  world->SetVar("Lib.Mesh.RootGroup.Children.Tile_1_0.TopoStable.Selected", NewVal(true));
  world->SetVar("Vars.Stamper.BoxMode", NewVal(1));
  world->SetVar("Prefs.Viewport.TileIDDisplay", NewVal("UDim"));
  Refresh();
  Export();
  const std::string text = ReadText(pattern + ".txt");
  // The box is now 3 by 2, which gives scales of 1 / 3 and 1 / 2 while the tiles keep their size.
  EXPECT_NE(text.find("Scal U 0.333333\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Scal V 0.5\n"), std::string::npos) << text;
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SAVE, TZRID_CMD_SAVE,
                                                  TZRID_CMD_PS_EXPORT, TZRID_CMD_RASTER_EXPORT}));
  EXPECT_EQ(Parameters(2).GetStringByPath("FilePath"), pattern + ".1002.ps");
  // 14 - 8 = 6: one flag is gone compared with the export of the whole layout, just as
  // NoExportIfEmpty is missing from the image request.
  EXPECT_EQ(Parameters(2).GetIntByPath("Flags"), 6);
  EXPECT_FALSE(Parameters(3).Exists("NoExportIfEmpty"));
  EXPECT_TRUE(fs::exists(pattern + ".1002.tiff")) << "an empty selected tile has its image";
}

// Relies on the export switches being off in a new world, and checks that the button then opens no
// dialog either.
TEST_F(CFeatureExporterTest, NothingSwitchedOnWritesAndSendsNothing) {
  Export();
  EXPECT_TRUE(world->IssuedIds().empty());
  EXPECT_TRUE(App().boxes.empty());
  EXPECT_TRUE(App().questions.empty());
  EXPECT_TRUE(Files().empty());
}

// Without a loaded file and a custom path the pattern is empty: the files
// would land as ".exported.obj" and the like in the working folder.
TEST_F(CFeatureExporterTest, NoPatternIsRefused) {
  world->SetVar("Prefs.LastLoadedFile", NewVal(std::string()));
  SwitchOn(kAllExports);
  Export();
  EXPECT_TRUE(world->IssuedIds().empty());
  // One message answers for five exports. It comes before the text file is written, which the
  // relative paths below check in the working folder.
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_NE(App().boxes[0].first.find("custom file path"), std::string::npos);
  EXPECT_FALSE(fs::exists(".txt"));
  EXPECT_FALSE(fs::exists(".exported.obj"));
}

TEST_F(CFeatureExporterTest, OverwritingIsAskedOncePerKind) {
  MakeTiles(3);
  SwitchOn({"ExportTiff", "ExportCroppingBoxInfotext"});
  const std::string third = PathOf("chair._U3_V1.tiff");
  // The existing file belongs to the last of three tiles. Refusing it must also hold back the
  // first two, so the question has to be settled before any image is requested.
  std::ofstream(third) << "old";
  const fs::file_time_type stamp = fs::last_write_time(third);

  App().answers.push_back(wxNO);
  Export();
  ASSERT_EQ(App().questions.size(), 1u);
  EXPECT_EQ(App().questions[0].first,
            "The file chair._U3_V1.tiff already exists, would you like to overwrite all exported "
            "files ?");
  EXPECT_EQ(App().questions[0].second, "Overwrite Confirmation");
  const long style = App().questionStyles[0];
  EXPECT_EQ(style & (wxYES_NO | wxCANCEL | wxICON_WARNING), wxYES_NO | wxCANCEL | wxICON_WARNING);
  EXPECT_TRUE(world->IssuedIds().empty()) << "no TIFF at all";
  EXPECT_TRUE(fs::exists(PathOf("chair.txt"))) << "the other kinds go ahead";

  // Yes: asking opened nothing; the export then replaces the file.
  App().questions.clear();
  App().answers.push_back(wxYES);
  // Asks directly, without an export, to show that a yes returns true and leaves contents and time
  // stamp unchanged; replacing the file is left to the export.
  EXPECT_TRUE(Panel().ConfirmOverwrite(third));
  EXPECT_EQ(ReadText(third), "old");
  EXPECT_EQ(fs::last_write_time(third), stamp);

  // A folder of the file's name cannot be replaced.
  fs::remove(third);
  fs::create_directory(third);
  App().questions.clear();
  // Two answers are needed, because the first export left chair.txt behind: one question is for
  // the text file and one for the image. The yes does not help against a folder, so the message
  // follows and no image is requested.
  App().answers.assign({wxYES, wxYES});
  Export();
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].second, "File in use");
  EXPECT_EQ(App().boxes[0].first,
            "The action can't be completed because the file is open in another program or you "
            "don't have permission to overwrite it\n\n Please close the file chair._U3_V1.tiff "
            "and try again");
  EXPECT_TRUE(world->IssuedIds().empty());
  EXPECT_TRUE(fs::is_directory(third));
}

// Each kind's failure is its own: a text file that cannot be written says
// so; an image size the TIFF writer cannot take sends no image request.
TEST_F(CFeatureExporterTest, BadSettingsAreRefusedWithTheirMessage) {
  SwitchOn({"ExportCroppingBoxInfotext", "ExportPS", "ExportTiff"});
  SetPref("CustomFilePathOn", NewVal(true));
  // Set after the custom path is switched on; otherwise the refresh would put the loaded file's
  // pattern back.
  world->SetVar("Vars.Stamper.FilePath", NewVal(PathOf("missing/chair")));
  Refresh();
  Export();
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_NE(App().boxes[0].first.find("chair.txt"), std::string::npos) << App().boxes[0].first;
  // The text file fails in the panel and gets the message. The other two kinds are still sent, and
  // their tasks fail on their own.
  EXPECT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_PS_EXPORT, TZRID_CMD_RASTER_EXPORT}));
  EXPECT_FALSE(world->Errors().empty()) << "the tasks report the missing folder";
  EXPECT_FALSE(fs::exists(PathOf("missing")));

  world->SetVar("Vars.Stamper.FilePath", NewVal(PathOf("chair")));
  SetPref("ImposeWH", NewVal(false));
  SetPref("RatioMode", NewVal(2));
  // PostScript and TIFF are still on from above, so an empty list of requests in the loop means
  // that a bad size stops both.
  SwitchOn({"ExportCroppingBoxInfotext"});
  // 0 is less than one pixel and 1e12 is above 4294967295, the largest 32-bit number. NaN compares
  // false with both limits, so it gets through a test that looks for too small or too large.
  for (const double width : {0.0, 1e12, std::nan("")}) {
    SCOPED_TRACE(width);
    App().boxes.clear();
    world->SetVar("Prefs.Stamper.Width", NewVal(width));
    Export();
    EXPECT_TRUE(world->IssuedIds().empty());
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].first,
              "The image size must be at least one pixel and at most 4294967295 pixels.");
  }
  // The text file does not depend on the image size and is written in spite of the refusals.
  EXPECT_EQ(Files(), std::vector<std::string>{"chair.txt"});

  // Units only a script can store reach the raster task as "Undef".
  world->SetVar("Prefs.Stamper.Width", NewVal(512.0));
  // One unit lies above the known range and one below it, so both ends of the lookup are covered.
  world->SetVar("Prefs.Stamper.WidthHeightUnit", NewVal(7));
  world->SetVar("Prefs.Stamper.PrintResolutionUnit", NewVal(-1));
  Refresh();
  Export();
  // The panel does not hold these back: the requests go out, and the raster task is the one to
  // report the error.
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_PS_EXPORT, TZRID_CMD_RASTER_EXPORT}));
  EXPECT_EQ(Parameters(1).GetStringByPath("WidthHeightUnit"), "Undef");
  EXPECT_EQ(Parameters(1).GetStringByPath("PrintResolutionUnit"), "Undef");
  // Stops here when there is no error, since back() on an empty list is undefined.
  ASSERT_FALSE(world->Errors().empty());
  EXPECT_NE(world->Errors().back().find("print resolution unit"), std::string::npos)
      << world->Errors().back();
}

// The PostScript page is measured in points: a size in mm or in is printed
// at that size, pixels count one point each.
TEST_F(CFeatureExporterTest, PostScriptPageSizeIsInPoints) {
  SwitchOn({"ExportPS"});
  SetPref("ImposeWH", NewVal(false));
  SetPref("RatioMode", NewVal(2));
  struct SCase {
    int unit;
    double width;
    double height;
    double sizeX;
    double sizeY;
  };
  // A point is 1/72 inch: 210 mm / 25.4 * 72 = 595.2756 and 2 in * 72 = 144, while 640 px stay
  // 640.
  const SCase cases[] = {{0, 640.0, 480.0, 640.0, 480.0},
                         {1, 210.0, 297.0, 595.2755906, 841.8897638},
                         {2, 2.0, 1.5, 144.0, 108.0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.unit);
    // The unit goes first, as a change of unit after the sizes would convert them.
    world->SetVar("Prefs.Stamper.WidthHeightUnit", NewVal(c.unit));
    world->SetVar("Prefs.Stamper.Width", NewVal(c.width));
    world->SetVar("Prefs.Stamper.Height", NewVal(c.height));
    // Must have no influence: if pixels were converted at 300 per inch, 640 would become 153.6
    // points instead of 640.
    world->SetVar("Prefs.Stamper.PrintResolution", NewVal(300.0));
    // The pages go to the same file in each pass, so from the second pass on the question about
    // overwriting needs a yes.
    App().answers.push_back(wxYES);
    Export();
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_PS_EXPORT});
    EXPECT_NEAR(Parameters(0).GetDoubleByPath("SizeX"), c.sizeX, 1e-6);
    EXPECT_NEAR(Parameters(0).GetDoubleByPath("SizeY"), c.sizeY, 1e-6);
  }
}

}  // namespace
