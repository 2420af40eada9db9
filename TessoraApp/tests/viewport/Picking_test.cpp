#include "viewport/PickScanner.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "feature/CAppException.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CAppVars.h"
#include "support/appids.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CGLCanvas.h"
#include "viewport/canvastest.h"
#include "viewport/idstampwidget.h"
#include "viewport/uvtriangles.h"

namespace {

using namespace NTZRAppTest::AppIds;
using Ids = std::vector<unsigned>;

// ---- Scanning a buffer made by hand ------------------------------------------------------------

// Pixels of a block: block coordinates (x right, y up).
using NTZRAppTest::SPixel;

struct SScanCase {
  const char* name;
  // The rectangle asked for and the flags.
  int x0, y0, x1, y1;
  unsigned flags;
  // Every pixel of the block holds this id when not NO_ID ...
  unsigned fill;
  // ... then these, at offsets from the scan centre ((x0 + x1) / 2, ...).
  std::vector<SPixel> pixels;
  Ids expected;
};

Ids ScanByHand(const SScanCase& c) {
  const SPickBlock block = PickScanner::MakeBlock(c.x0, c.y0, c.x1, c.y1, c.flags);
  const int width = block.GetWidth();
  std::vector<unsigned char> buffer(std::size_t(width) * block.GetHeight() * 4, 255);
  const auto put = [&](int x, int y, unsigned id) {
    unsigned char* at =
        &buffer[(std::size_t(x - block.x0) + std::size_t(y - block.y0) * width) * 4];
    at[0] = id & 0xFF;
    at[1] = (id >> 8) & 0xFF;
    at[2] = (id >> 16) & 0xFF;
    at[3] = 0;  // alpha is not part of the id
  };
  for (int y = block.y0; y <= block.y1; ++y)
    for (int x = block.x0; x <= block.x1; ++x)
      if (c.fill != PickScanner::NO_ID) put(x, y, c.fill);
  const int cx = (block.x0 + block.x1) / 2, cy = (block.y0 + block.y1) / 2;
  for (const SPixel& p : c.pixels) put(cx + p.x, cy + p.y, p.id);
  return PickScanner(block, std::move(buffer)).Scan(c.flags);
}

class PickScan : public testing::TestWithParam<SScanCase> {};

TEST_P(PickScan, FindsTheIdsInRingOrder) { EXPECT_EQ(ScanByHand(GetParam()), GetParam().expected); }

constexpr unsigned kNone = PickScanner::NO_ID;

INSTANTIATE_TEST_SUITE_P(
    Cases, PickScan,
    testing::Values(
        // The 13 x 13 block scans rings 0 to 5: 5 pixels right is the last.
        SScanCase{"FivePixelsRightIsOnRingFive", 50, 50, 50, 50, 0x102, kNone, {{5, 0, 7}}, {7}},
        SScanCase{"SixPixelsRightIsNotScanned", 50, 50, 50, 50, 0x102, kNone, {{6, 0, 7}}, {}},
        SScanCase{"AboveBeatsBelowAtTheSameDistance",
                  50,
                  50,
                  50,
                  50,
                  0x102,
                  kNone,
                  {{0, -3, 8}, {0, 3, 7}},
                  {7}},
        SScanCase{"NearerRingBeatsAnEarlierRun",
                  50,
                  50,
                  50,
                  50,
                  0x102,
                  kNone,
                  {{0, 5, 8}, {4, -4, 7}},
                  {7}},
        SScanCase{"LargestWideningWins", 50, 50, 50, 50, 0x10A, kNone, {{5, 0, 7}}, {7}},
        SScanCase{"OnePixelWithoutFlagsScansNothing", 10, 10, 10, 10, 0, 7, {}, {}},
        // Side 3: ring 0 only, the centre tested four times.
        SScanCase{"ThreeByThreeScansTheCentreOnly",
                  50,
                  50,
                  50,
                  50,
                  0x8,
                  kNone,
                  {{0, 0, 7}, {1, 0, 8}},
                  {7, 7, 7, 7}},
        // The last row and column never count.
        SScanCase{"SingleRowFindsNothing", 10, 10, 20, 10, 0, 7, {}, {}},
        SScanCase{"SingleColumnFindsNothing", 10, 10, 10, 20, 0, 7, {}, {}},
        SScanCase{"SinglePixelMadeTwoByTwo", 10, 10, 10, 10, 0x6, 7, {}, {7}},
        // Without stopping every hit is kept, in ring and run order.
        SScanCase{"EveryHitInScanOrder",
                  50,
                  50,
                  50,
                  50,
                  0x10,
                  kNone,
                  {{0, 0, 9}, {0, -1, 8}, {0, 1, 7}},
                  {9, 9, 9, 9, 7, 8}},
        SScanCase{"CornersInAnyOrder", 12, 12, 8, 8, 0x2, kNone, {{1, 0, 7}}, {7}}),
    [](const testing::TestParamInfo<SScanCase>& info) { return info.param.name; });

TEST(PickScanner, BlockIsOrderedThenMadeTwoByTwoThenWidened) {
  struct SCase {
    int x0, y0, x1, y1;
    unsigned flags;
    int bx0, by0, bx1, by1;
  };
  const SCase cases[] = {
      {10, 10, 10, 10, 0x102, 4, 4, 16, 16},
      {12, 20, 8, 10, 0, 8, 10, 12, 20},
      {10, 10, 10, 10, 0x4, 10, 10, 11, 11},
      // 2 x 2 widened around its truncated centre.
      {10, 10, 10, 10, 0xC, 9, 9, 11, 11},
      // Too large to widen in one direction: stays.
      {0, 0, 20, 2, 0x100, 0, 0, 20, 2},
      // Negative centres truncate towards zero.
      {-2, -2, -1, -1, 0x8, -2, -2, 0, 0},
  };
  for (const SCase& c : cases) {
    const SPickBlock b = PickScanner::MakeBlock(c.x0, c.y0, c.x1, c.y1, c.flags);
    EXPECT_EQ((std::vector<int>{b.x0, b.y0, b.x1, b.y1}),
              (std::vector<int>{c.bx0, c.by0, c.bx1, c.by1}))
        << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1 << " flags " << c.flags;
  }
}

TEST(PickScanner, BufferShorterThanTheBlockIsRefused) {
  EXPECT_THROW(PickScanner({0, 0, 2, 2}, std::vector<unsigned char>(35, 255)), NTZR::CEx);
}

// ---- Pick images of a canvas -------------------------------------------------------------------

using NTZRAppTest::CIdStampWidget;

class PickingWindowTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  // A stamping widget in a new feature of the id below the application.
  CIdStampWidget& AddStampWidget(int featureId) {
    auto* feature = new CFeature();
    feature->m_id = featureId;
    auto* widget = new CIdStampWidget();
    feature->m_glWidgets.emplace_back(widget);
    (*app)->AddChild(feature);
    return *widget;
  }

  Ids RenderAt(int x, int y, unsigned flags, EPickScope scope) {
    wxMouseEvent event(wxEVT_MOTION);
    event.SetPosition(wxPoint(x, y));
    Ids ids{12345};
    RenderPickIds(*canvas, ids, event, flags, -1, -1, scope);
    return ids;
  }
};

// The read-back meets the pixels the pick pass drew where the window has
// them: exactly under the pointer for one pixel, in rings for the block.
TEST_F(PickingWindowTest, ReadBackFindsTheDrawnIdsAroundThePointer) {
  CGLCanvas& uv = MakeCanvas(200, 160, false);
  CIdStampWidget& mesh = AddStampWidget(TZRID_CUSTOM_MESH_DISPLAY_UI);
  struct SCase {
    SPixel stamp;
    int x, y;
    unsigned flags;
    Ids expected;
  };
  const SCase cases[] = {
      // Without stopping, ring 0 meets the centre four times.
      {{100, 80, 5}, 100, 80, 0x5, {5, 5, 5, 5}},
      {{100, 80, 5}, 100, 80, 0x6, {5}},
      {{101, 80, 5}, 100, 80, 0x5, {}},
      {{100, 81, 5}, 100, 80, 0x5, {}},
      {{105, 80, 0x123456}, 100, 80, 0x102, {0x123456}},
      {{106, 80, 5}, 100, 80, 0x102, {}},
      {{100, 76, 5}, 100, 80, 0x102, {5}},
      // The top-left pixel of the window.
      {{0, 0, 9}, 0, 0, 0x6, {9}},
  };
  for (const SCase& c : cases) {
    mesh.stamps = {c.stamp};
    uv.Redraw(CGLCanvas::REDRAW_PICK);
    EXPECT_EQ(uv.ReadPickIds(c.x, c.y, c.x, c.y, c.flags), c.expected)
        << "stamp at " << c.stamp.x << "," << c.stamp.y << ", flags " << c.flags;
  }
}

// Mesh ids reach the overlays' ranges on large meshes: an element pick must
// never see an overlay, nor the hover pick a mesh element.
TEST_F(PickingWindowTest, ElementAndWidgetPicksDrawOnlyTheirOwnWidgets) {
  MakeCanvas(200, 160, false);
  CIdStampWidget& gizmo = AddStampWidget(9001);
  gizmo.stamps = {{100, 80, 0x3FFFF1}};
  EXPECT_EQ(RenderAt(100, 80, 0x102, EPickScope::Elements), Ids{}) << "no mesh display";
  EXPECT_EQ(gizmo.picks, 0);

  CIdStampWidget& mesh = AddStampWidget(TZRID_CUSTOM_MESH_DISPLAY_UI);
  mesh.stamps = {{100, 80, 17}};
  EXPECT_EQ(RenderAt(100, 80, 0x6, EPickScope::Elements), Ids{17});
  EXPECT_EQ(RenderAt(100, 80, 0x6, EPickScope::Widgets), Ids{0x3FFFF1});
  EXPECT_EQ(mesh.picks, 1);
  EXPECT_EQ(gizmo.picks, 1);

  canvas->Redraw(CGLCanvas::REDRAW_PICK);
  EXPECT_EQ(canvas->ReadPickIds(100, 80, 100, 80, 0x6), Ids{17});
  EXPECT_EQ(gizmo.picks, 1) << "the selection's pick render draws elements only";
}

TEST_F(PickingWindowTest, HiddenCanvasPicksNothing) {
  CGLCanvas& uv = MakeCanvas(200, 160, false);
  CIdStampWidget& mesh = AddStampWidget(TZRID_CUSTOM_MESH_DISPLAY_UI);
  mesh.stamps = {{100, 80, 5}};
  uv.Hide();
  EXPECT_EQ(RenderAt(100, 80, 0x6, EPickScope::Elements), Ids{});
  EXPECT_EQ(mesh.picks, 0);
}

// UnderMouse reads the pointer: the display to ourselves.
class PickingExclusiveTest : public PickingWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    PickingWindowTest::SetUp();
  }

  // The pointer over the canvas pixel.
  void PointAt(int x, int y) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(canvas->ClientToScreen(wxPoint(x, y)));
    Yield();
  }

  const NTZR::CVal& EditMode() { return *(*app)->GetVars().GetNode("EditMode"); }
};

TEST_F(PickingExclusiveTest, UnderMouseGivesElementsOfTheModeAndLeavesTheEditModeAlone) {
  TESSORA_REQUIRE_MESH_FOLDER();
  ASSERT_TRUE(ImportMesh("suzanne_uv.obj"));
  const NTZR::CMultiMeshUV& document = (*app)->GetLib().GetMesh();
  const unsigned triangles = document.GetTrisNB();
  CGLCanvas& uv = MakeCanvas(200, 160, false);
  CIdStampWidget& mesh = AddStampWidget(TZRID_CUSTOM_MESH_DISPLAY_UI);
  PointAt(100, 80);
  (*app)->GetEditModeRef().GetIntRefByPath("ElementMode") = 1;
  const std::uint32_t version = EditMode().GetVersion();

  struct SCase {
    unsigned id;
    int mode;
    int expected;
  };
  const SCase cases[] = {
      {triangles - 1, 2, int(triangles - 1)},
      // Ids past the mode's elements are no element.
      {triangles, 2, -1},
      {document.GetIslandsNB() - 1, 3, int(document.GetIslandsNB() - 1)},
      {document.GetIslandsNB(), 3, -1},
      {0, 0, 0},
  };
  for (const SCase& c : cases) {
    mesh.stamps = {{102, 78, c.id}};
    EXPECT_EQ(uv.UnderMouse(c.mode, -1, -1), c.expected) << "id " << c.id << " mode " << c.mode;
    EXPECT_EQ(mesh.elementModeSeen, c.mode);
    EXPECT_EQ(uv.pickElementMode, -1);
  }
  EXPECT_EQ(EditMode().GetVersion(), version);
  EXPECT_EQ(EditMode().GetIntByPath("ElementMode"), 1);

  // A failing render passes its error on and still leaves nothing changed.
  mesh.throws = true;
  EXPECT_THROW(uv.UnderMouse(2, -1, -1), CAppException);
  EXPECT_EQ(uv.pickElementMode, -1);
  EXPECT_EQ(EditMode().GetVersion(), version);
}

TEST_F(PickingExclusiveTest, UnderMouseOutsideTheCanvasOrInAnUnknownModeDrawsNothing) {
  CGLCanvas& uv = MakeCanvas(200, 160, false);
  CIdStampWidget& mesh = AddStampWidget(TZRID_CUSTOM_MESH_DISPLAY_UI);
  mesh.stamps = {{100, 80, 0}};
  PointAt(100, 80);
  try {
    uv.UnderMouse(4, -1, -1);
    ADD_FAILURE() << "mode 4 accepted";
  } catch (const NTZR::CEx& e) {
    EXPECT_STREQ(e.what(), "UnderMouse not implemented for current element Mode");
  }
  EXPECT_THROW(uv.UnderMouse(-1, -1, -1), NTZR::CEx);
  EXPECT_EQ(mesh.picks, 0);

  PointAt(-5, 80);
  EXPECT_EQ(uv.UnderMouse(0, -1, -1), -1);
  PointAt(200, 80);
  EXPECT_EQ(uv.UnderMouse(0, -1, -1), -1);
  EXPECT_EQ(mesh.picks, 0);
}

// The application's own mesh display draws the element ids.
class PickingMeshExclusiveTest : public PickingExclusiveTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    PickingExclusiveTest::SetUp();
    if (IsSkipped()) return;
    (*app)->BuildFeatures();
    ASSERT_TRUE(ImportMesh("suzanne_uv.obj"));
  }

  const NTZR::CMultiMeshUV& Document() { return (*app)->GetLib().GetMesh(); }

  std::uint32_t FindLargestTriangle(std::uint32_t island) {
    return NTZRAppTest::FindLargestUVTriangle(Document(), island);
  }

  // The pointer over the UV centroid of the triangle.
  void PointAtCentroid(std::uint32_t triangle) {
    const NTZR::CVector3 centroid = NTZRAppTest::UVCentroid(Document(), triangle);
    canvas->SetProjection();
    const NTZR::CVector3 window = canvas->Project(centroid);
    PointAt(int(window[0]), canvas->GetHeight() - 1 - int(window[1]));
  }

  void HideIsland(int island) {
    NTZR::CRef parameters = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    parameters->Add("PrimType", NTZR::NewVal(std::string("Island")));
    parameters->Add("Hide", NTZR::NewVal(true));
    parameters->Add("UseList", NTZR::NewVal(std::vector<int>{island}));
    const CCommandRequest request =
        (*app)->ExecuteCommand(TZRID_CMD_HIDE, *parameters, false, 0, false);
    app->CollectUntilReady();
    ASSERT_TRUE(request.workerResult.valid());
    ASSERT_FALSE(request.workerResult.get()->Exists("Error"));
  }
};

TEST_F(PickingMeshExclusiveTest, PolygonAndIslandModesFindTheElementUnderThePointer) {
  CGLCanvas& uv = MakeCanvas(400, 400, false);
  uv.CenterViewOnAll(true);
  ASSERT_GE(Document().GetIslandsNB(), 3u);
  const std::uint32_t version = EditMode().GetVersion();
  const int elementMode = EditMode().GetIntByPath("ElementMode");
  for (std::uint32_t island = 0; island < 3; ++island) {
    const std::uint32_t triangle = FindLargestTriangle(island);
    PointAtCentroid(triangle);
    EXPECT_EQ(uv.UnderMouse(2, -1, -1), int(triangle)) << "island " << island;
    EXPECT_EQ(uv.UnderMouse(3, -1, -1), int(island));
  }
  EXPECT_EQ(EditMode().GetVersion(), version);
  EXPECT_EQ(EditMode().GetIntByPath("ElementMode"), elementMode);

  // A hidden island is neither drawn nor picked.
  ASSERT_NO_FATAL_FAILURE(HideIsland(1));
  PointAtCentroid(FindLargestTriangle(1));
  EXPECT_EQ(uv.UnderMouse(3, -1, -1), -1);
  EXPECT_EQ(uv.UnderMouse(2, -1, -1), -1);

  PointAt(-5, 200);
  EXPECT_EQ(uv.UnderMouse(3, -1, -1), -1);
}

}  // namespace
