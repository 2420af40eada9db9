/*
 * Drives two layout panels with real pointer clicks and checks the result outside the panel. For
 * the packing properties, the lock button must change the pixels of a UV canvas: the island's
 * border is sampled before and after the click. For the exporter, the button must write a known
 * set of files to a temporary folder, and closing the dialog must only hide it. In both, worker
 * results have to be collected before the outcome is read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "feature/CTZRGLWidget.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureExporter.h"
#include "layoutpanels/CFeaturePackProperties.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "shell/CApp.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "testsupport/tempfoldertest.h"
#include "testsupport/valuedescription.h"
#include "viewport/canvastest.h"

namespace {

namespace fs = std::filesystem;

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using P = CFeaturePackProperties;
using E = CFeatureExporter;

// The point is in the button's client coordinates, so the window's position on the screen does not
// matter.
void ClickCentre(wxWindow& button) {
  NTZRAppTest::ClickAt(button, wxPoint(button.GetClientSize().x / 2, button.GetClientSize().y / 2));
}

// The packing properties panel in a shown frame beside a UV canvas of the
// same application, suzanne_uv.obj loaded; "Lock" clicked with the real
// pointer, the canvas read back.
class PackPropertiesWindowExclusiveTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  static constexpr int kSize = 400;

  void SetUp() override {
    // Both requirements are checked ahead of the base fixture, so an unsuitable environment ends
    // the set-up before a canvas or application is made.
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    TESSORA_REQUIRE_MESH_FOLDER();
    CCanvasWindowTest::SetUp();
    if (IsSkipped()) return;
    // The features have to exist before the panel is looked up by its id further down.
    App().BuildFeatures();
    MakeCanvas(kSize, kSize, false);
    ASSERT_TRUE(ImportMesh("suzanne_uv.obj"));
    panelFrame = new wxFrame(nullptr, wxID_ANY, "Packing Properties", wxPoint(0, 430));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        App().GetFeatureToSet(P::FEATURE_ID)->BuildUI(panelFrame, wxID_ANY, 0, wxDefaultSize, ""));
    panelFrame->SetSizerAndFit(sizer);
    panelFrame->Show();
    Yield();
  }
  void TearDown() override {
    // Null when SetUp ended early. The frame goes first, while the base fixture that holds the
    // application is still up.
    if (panelFrame != nullptr) panelFrame->Destroy();
    CCanvasWindowTest::TearDown();
  }

  CApp& App() { return **app; }
  // The refresh after a request, as the idle pass runs it.
  void Refresh() {
    App().UpdateDataRecursive(NTZR::NewValOfType(CVal::TYPE_TABLE));
    App().UpdateUIRecursive();
    Yield();
  }
  wxImage Frame(const std::string& name) {
    canvas->Render();
    return ReadFramePixels(name);
  }
  // The image position (top row first) of a UV point.
  wxPoint PixelOf(const NTZR::CVector3& uv) {
    // The projection depends on the canvas's current context and matrices, so both are set before
    // the point is projected.
    canvas->MakeCurrent();
    canvas->SetProjection();
    // Window coordinates count rows from the bottom, the image from the top. On the 400-pixel
    // canvas a window y of 100 becomes row 400 - 1 - 100 = 299.
    const NTZR::CVector3 window = canvas->Project(uv);
    return {static_cast<int>(std::lround(window.x)),
            kSize - 1 - static_cast<int>(std::lround(window.y))};
  }
  // Of the points, those drawn black.
  int CountBlack(const wxImage& image, const std::vector<wxPoint>& points) {
    // Only exact black counts; a pixel with any channel above 0, such as a blended edge, does not.
    return static_cast<int>(std::count_if(points.begin(), points.end(), [&](const wxPoint& p) {
      return image.GetRed(p.x, p.y) == 0 && image.GetGreen(p.x, p.y) == 0 &&
             image.GetBlue(p.x, p.y) == 0;
    }));
  }

  wxFrame* panelFrame = nullptr;
};

TEST_F(PackPropertiesWindowExclusiveTest, LockShowsTheIslandsBlackOutline) {
  // The lock acts on selected islands, so island 2 is selected in island mode, and the refresh
  // then updates the button's enabled state.
  app->SetValue("Vars.EditMode.ElementMode", NewVal(kIslandMode));
  app->RunCommand(TZRID_CMD_SELECT, *Table({{"PrimType", NewVal("Island")},
                                            {"IDs", NewVal(std::vector<int>{2})},
                                            {"List", NewVal(true)},
                                            {"Select", NewVal(true)},
                                            {"ResetBefore", NewVal(true)}}));
  Refresh();
  wxWindow& lock = *App()
                        .GetFeatureToSet(P::FEATURE_ID)
                        ->GetFeatureToSet(TZRID_PACK_PROPERTIES_LOCK_ENABLED_UI)
                        ->m_windows.at(0);
  ASSERT_TRUE(lock.IsEnabled());

  // The middles of the island's border edges, where the outline runs.
  std::vector<wxPoint> border;
  const NTZR::CSubMesh& island = App().GetLib().GetMesh().GetIsland(2);
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    // Edges without a frontier bit lie inside the island, where no outline is drawn.
    if ((edge.GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK) == 0) continue;
    const NTZR::CVector3 a = edge.GetVert(0).GetUVW(), b = edge.GetVert(1).GetUVW();
    const wxPoint p = PixelOf((a + b) * 0.5);
    // Points outside the canvas have no pixel to read and are left out.
    if (p.x >= 0 && p.y >= 0 && p.x < kSize && p.y < kSize) border.push_back(p);
  }
  // With too few samples the quarter and three-quarter limits below would mean little.
  ASSERT_GT(border.size(), 10u);
  const int blackBefore = CountBlack(Frame("pack_properties_unlocked"), border);

  ClickCentre(lock);
  // The worker's result is collected first, then the calls it queued are run, then window events
  // are handled; the next frame must be drawn after all of these.
  app->CollectUntilReady();
  app->RunQueuedCalls();
  Yield();
  EXPECT_TRUE(island.GetBoolByPath("TopoStable.Pack.Locked"));
  const int blackAfter = CountBlack(Frame("pack_properties_locked"), border);
  // With 40 border points, fewer than 10 may be black before the click and more than 30 must be
  // after it.
  EXPECT_LT(blackBefore, static_cast<int>(border.size()) / 4);
  // The tile's label, drawn in the same pass, covers a few of them.
  EXPECT_GT(blackAfter, static_cast<int>(border.size()) * 3 / 4)
      << blackAfter << " of " << border.size() << " border points black";
}

// The exporter dialog shown over a frame of the program's registry, every
// export on for a two-tile layout of suzanne_uv.obj; its button clicked
// with the real pointer.
class ExporterWindowExclusiveTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  ExporterWindowExclusiveTest() : CPanelWindowTest(EDisplay::Exclusive, "suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder; the next step clears anything left under the same name.
    folder = fs::temp_directory_path() / ("tessora_exporter_window_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    world->World().RunCommand(TZRID_CMD_ISLAND_GROUPS,
                              *Table({{"Mode", NewVal("SetMultiTileLayout")},
                                      {"TileColumns", NewVal(2)},
                                      {"TileRows", NewVal(1)}}));
    // The exported files take their folder and the stem "chair" from this path. No chair.obj is
    // written here, so it is not in the expected list.
    world->SetVar("Prefs.LastLoadedFile", NewVal((folder / "chair.obj").string()));
    for (const char* key : {"ExportCroppedObj", "ExportUVin3DObj", "ExportCroppingBoxInfotext",
                            "ExportPS", "ExportTiff"}) {
      world->SetVar("Prefs.Stamper." + std::string(key), NewVal(true));
    }
    dialog = Exporter().BuildUI(frame, E::FEATURE_ID, 3, wxDefaultSize, "File Exporter Dialog");
    // Visibility follows this variable: the refresh after it brings the dialog up, and the test
    // later sees it go false on closing.
    world->SetVar("Vars.UI.Display.DialogExporterShown", NewVal(true));
    RefreshWithData();
  }
  void TearDown() override {
    // The dialog goes with its parent frame.
    CPanelWindowTest::TearDown();
    fs::remove_all(folder);
  }

  // Casting to a reference throws if the feature has another type, so no null check is needed.
  E& Exporter() { return dynamic_cast<E&>(*world->App().GetFeatureToSet(E::FEATURE_ID)); }
  std::vector<std::string> Files() const { return NTZRTest::ListFileNames(folder); }

  wxWindow* dialog = nullptr;
  fs::path folder;
};

TEST_F(ExporterWindowExclusiveTest, ExportButtonWritesTheFilesAndTheCloseBoxHides) {
  ASSERT_TRUE(dialog->IsShown());
  EXPECT_FALSE(
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*dialog), "exporter_dialog").empty());
  Click(Window(E::FEATURE_ID, TZRID_EXPORTER_EXPORT));
  EXPECT_EQ(world->IssuedIds().size(), 6u);
  // Compared with the folder's whole listing, so an unexpected extra file fails the test just as a
  // missing one does.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"chair._U1_V1.ps", "chair._U1_V1.tiff", "chair.exported.obj",
                                      "chair.txt", "chair.uvin3d.obj"}));
  EXPECT_TRUE(world->Errors().empty());

  dialog->Close();
  // The variable is read only after pending work has been collected and the panels refreshed.
  world->World().CollectUntilReady();
  RefreshWithData();
  EXPECT_FALSE(world->App().GetBoolByPath("Vars.UI.Display.DialogExporterShown"));
  EXPECT_FALSE(dialog->IsShown()) << "hidden, not destroyed";
}

}  // namespace
