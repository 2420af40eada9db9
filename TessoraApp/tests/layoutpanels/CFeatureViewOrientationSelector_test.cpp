#include "layoutpanels/CFeatureViewOrientationSelector.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include <wx/image.h>
#include <wx/statusbr.h>

#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "viewport/canvastest.h"

namespace {

using Selector = CFeatureViewOrientationSelector;

constexpr int kNoId = 0xFFFFFF;
constexpr int kBottom = Selector::kFirstCellId + 3;
constexpr int kFace = Selector::kFirstCellId + 4;

// The cube net drawn by a 3D canvas of an application with the whole
// registry and a main frame (for its status bar); pixels are read back from
// the canvas's back buffer.
class CFeatureViewOrientationSelectorTest : public NTZRAppTest::CCanvasWindowTest {
 protected:
  void SetUp() override {
    CCanvasWindowTest::SetUp();
    if (IsSkipped()) return;
    (*app)->BuildFeatures();
    // Before the canvas: the canvas then draws with the frame's context.
    appFrame = new CFrame(**app);
    appFrame->CreateStatusBar(1);
  }
  void TearDown() override {
    if (canvas != nullptr) canvas->Destroy();
    canvas = nullptr;
    if (appFrame != nullptr) appFrame->Destroy();
    Yield();
    CCanvasWindowTest::TearDown();
  }

  // The image position (top row first) of the middle of the cell of an id.
  wxPoint CellMiddle(int id) {
    const wxPoint corner =
        Selector::GetCellCorner(*Selector::FindCell(id), canvas->GetWidth(), canvas->GetHeight());
    const int half = Selector::kCellSize / 2;
    return {corner.x + half, canvas->GetHeight() - 1 - (corner.y + half)};
  }
  wxImage PickImage(const std::string& name) {
    EXPECT_TRUE(canvas->DrawPickImage(EPickScope::Widgets, CTZRGLWidgetCompositor::OPEN_BOUND,
                                      CTZRGLWidgetCompositor::OPEN_BOUND));
    return ReadFramePixels(name);
  }
  wxImage Frame(const std::string& name) {
    canvas->Render();
    return ReadFramePixels(name);
  }
  static int IdAt(const wxImage& pick, const wxPoint& p) {
    return pick.GetRed(p.x, p.y) | (pick.GetGreen(p.x, p.y) << 8) | (pick.GetBlue(p.x, p.y) << 16);
  }
  static int GreyAt(const wxImage& image, const wxPoint& p) { return image.GetRed(p.x, p.y); }
  // Inside the cell of an id, away from its label in the lower left.
  wxPoint CellInside(int id) { return CellMiddle(id) + wxPoint(5, -5); }
  // A left press routed as the viewport routes it: over the picked id.
  void PressOver(int id) {
    // The viewport picks at every mouse event: the widgets join the maps.
    PickImage("view-orientation-press-pick");
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(CellMiddle(id));
    press.m_leftDown = true;
    press.SetEventObject(static_cast<wxGLCanvas*>(canvas));
    canvas->OnMouse(press, 0, (*app)->GetEditMode(), id);
  }

  CFrame* appFrame = nullptr;
};

TEST_F(CFeatureViewOrientationSelectorTest, CellsLieSixteenPixelsFromTheTopRightCornerAtAnySize) {
  for (const wxSize size : {wxSize(300, 200), wxSize(420, 360)}) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    MakeCanvas(size.x, size.y, true);
    const wxImage pick = PickImage("view-orientation-pick");
    for (int id = Selector::kFirstCellId; id < Selector::kFirstCellId + Selector::kCellCount;
         ++id) {
      EXPECT_EQ(IdAt(pick, CellMiddle(id)), id);
    }
    // The face cell's corner is three cells from the right and the top.
    const wxPoint corner = Selector::GetCellCorner(*Selector::FindCell(kFace), size.x, size.y);
    EXPECT_EQ(corner, wxPoint(size.x - 48, size.y - 48));
    const int top = size.y - 1 - (corner.y + 16 * 2);
    EXPECT_EQ(IdAt(pick, wxPoint(corner.x + 8, top - 1)), kNoId) << "above the top cell";
  }
}

TEST_F(CFeatureViewOrientationSelectorTest, TheHoveredCellIsOpaqueTheOthersFaint) {
  MakeCanvas(300, 200, true);
  canvas->hoveredId = kFace;
  const wxImage image = Frame("view-orientation-hover");
  EXPECT_EQ(GreyAt(image, CellInside(kFace)), 255);
  EXPECT_LT(GreyAt(image, CellInside(kBottom)), 200);
  EXPECT_GT(GreyAt(image, CellInside(kBottom)), GreyAt(image, CellMiddle(kFace) + wxPoint(0, -24)))
      << "a faint cell is lighter than the background beside the net";
}

TEST_F(CFeatureViewOrientationSelectorTest, TheLowerBTurnsTheViewToTheBottom) {
  MakeCanvas(300, 200, true);
  canvas->turntableAngles[2] = 0.5;
  PressOver(kBottom);
  EXPECT_DOUBLE_EQ(canvas->turntableAngles[0], std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(canvas->turntableAngles[1], 0.0);
  EXPECT_DOUBLE_EQ(canvas->turntableAngles[2], 0.5) << "the third angle stays";
  EXPECT_EQ(appFrame->GetStatusBar()->GetStatusText(0), "View Bottom");

  // The other "B" is the rear view.
  PressOver(Selector::kFirstCellId + 2);
  EXPECT_DOUBLE_EQ(canvas->turntableAngles[0], -std::numbers::pi);
  EXPECT_EQ(appFrame->GetStatusBar()->GetStatusText(0), "View Rear");
}

TEST_F(CFeatureViewOrientationSelectorTest, WithOrbitingBlockedNothingIsDrawnOrPicked) {
  MakeCanvas(300, 200, true);
  const wxImage shown = Frame("view-orientation-orbiting");
  canvas->rotationEnabled = false;
  const wxImage blocked = Frame("view-orientation-blocked");
  const wxImage pick = PickImage("view-orientation-blocked-pick");
  for (int id = Selector::kFirstCellId; id < Selector::kFirstCellId + Selector::kCellCount; ++id) {
    EXPECT_EQ(IdAt(pick, CellMiddle(id)), kNoId) << id;
    EXPECT_GT(GreyAt(shown, CellInside(id)), GreyAt(blocked, CellInside(id))) << id;
  }
  // Neither is the UV canvas's, which never orbits.
  MakeCanvas(300, 200, false);
  EXPECT_EQ(IdAt(PickImage("view-orientation-uv-pick"), CellMiddle(kFace)), kNoId);
}

}  // namespace
