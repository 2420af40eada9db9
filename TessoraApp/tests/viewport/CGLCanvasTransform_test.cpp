/*
 * Runs the UV canvas's drag gestures against a loaded mesh and checks the state and the commands
 * they leave behind. A typical test sets edit-mode and preference values, calls Begin, places the
 * simulated mouse, calls one of the canvas's Drag methods and then End. The Drag calls take no
 * coordinates: they work from the canvas's press point and the mouse position, so both must be set
 * first. Work started by a gesture finishes asynchronously, so results are read after
 * CollectUntilReady. Checks look at the canvas's drag fields, the UVs read back from the document,
 * rendered frames and the echoed command text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "edit/ctaskdeform.h"
#include "engine/ctask.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/window.h"
#include "value/cbox3d.h"
#include "viewport/CGLCanvas.h"
#include "viewport/UVTileBox.h"
#include "viewport/gesturetest.h"
#include "viewport/uvtriangles.h"

namespace {

using namespace NTZRAppTest::AppIds;

// The value snapGuide holds on an axis without a guide. Tests compare it with exact equality, so
// it must stay the same number the canvas uses.
constexpr double kNoGuide = std::numeric_limits<double>::max();
constexpr int kPressX = 200, kPressY = 150;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsFinite(const NTZR::CMatrix3& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m(r, c))) return false;
  return true;
}

bool AllFinite(const std::vector<NTZR::CVector3>& points) {
  for (const NTZR::CVector3& p : points)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  return true;
}

// A UV canvas over suzanne_uv.obj with a drag pressed at its centre.
class CanvasTransformWindowTest : public NTZRAppTest::CGestureWindowTest {
 protected:
  void SetUp() override {
    CGestureWindowTest::SetUp();
    // A skip or fatal failure in the base set-up only returns from that function, so it has to be
    // checked here before the canvas is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    ShowDocument(false);
    // Off, so that a press does not change the selection; the one test about selecting under the
    // press turns it back on.
    EditMode().GetBoolRefByPath("SelectBeforeMoveTransRot") = false;
    canvas->pressPoint[0] = kPressX;
    canvas->pressPoint[1] = kPressY;
    // Mouse and press point coincide at the start, so a drag made without MoveBy has no mouse step
    // of its own. The snap tests depend on this.
    SetMouse(kPressX, kPressY);
  }

  void Begin() {
    canvas->BeginTransform(EditMode(), false, {0.0, 0.0});
    app->CollectUntilReady();
  }
  // The mouse moved by (dx, dy) pixels from the press point (y down).
  void MoveBy(double dx, double dy) { SetMouse(kPressX + dx, kPressY + dy); }
  void End() {
    canvas->EndTransform(EditMode());
    app->CollectUntilReady();
  }

  // Presses the drag at the window point.
  void PressAt(const std::array<double, 2>& point) {
    // The press point holds whole pixels. The mouse is set from the rounded values, not from the
    // argument, so that no fraction of a pixel enters the drag's step.
    canvas->pressPoint[0] = int(std::lround(point[0]));
    canvas->pressPoint[1] = int(std::lround(point[1]));
    SetMouse(canvas->pressPoint[0], canvas->pressPoint[1]);
  }
};

// One drag of up pixels, negative for downwards, and the signed angle it must give. The step
// counts only when byStep is set and stepDegrees is not zero.
struct SRotationCase {
  const char* name;
  bool byStep;
  double stepDegrees;
  double up;
  double expectedDegrees;
};

class CanvasRotationWindowTest : public CanvasTransformWindowTest,
                                 public testing::WithParamInterface<SRotationCase> {};

TEST_P(CanvasRotationWindowTest, TurnsByTheMouseHeightInWholeSteps) {
  const SRotationCase& c = GetParam();
  EditMode().GetBoolRefByPath("RotationByStep") = c.byStep;
  Vars().GetDoubleRefByPath("Transform.RotWInc") = c.stepDegrees;
  Begin();
  // Window y grows downwards, so moving up is a negative dy.
  MoveBy(0, -c.up);
  canvas->DragRotate(EditMode());
  app->CollectUntilReady();
  EXPECT_NEAR(canvas->dragRotation * 180.0 / std::numbers::pi, c.expectedDegrees, 1e-9);
  const NTZR::CMatrix3 m = canvas->dragTransform.GetMatrix3();
  // The first column must be (cos, sin), which fixes the direction of the turn as well as its
  // size: a transposed matrix would fail on the sine.
  EXPECT_NEAR(m(0, 0), std::cos(canvas->dragRotation), 1e-12);
  EXPECT_NEAR(m(1, 0), std::sin(canvas->dragRotation), 1e-12);
  End();
}

// 6.28 (single precision) x 100 / 800 radians: 2.998 steps of 15 degrees.
const double kRawDegrees = double(6.28f) * 100.0 / 800.0 * 180.0 / std::numbers::pi;

// A drag of 100 pixels gives about 44.98 degrees, just short of three 15 degree steps, and must
// yield 30: steps are cut off, not rounded. The downward case must yield -30, so the cut is
// towards zero; rounding down would give -45. A zero step falls back to the raw angle.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRotationWindowTest,
    testing::Values(SRotationCase{"FifteenDegreeStepsUp", true, 15.0, 100.0, 30.0},
                    SRotationCase{"FifteenDegreeStepsDown", true, 15.0, -100.0, -30.0},
                    SRotationCase{"NoSteps", false, 15.0, 100.0, kRawDegrees},
                    SRotationCase{"ZeroStep", true, 0.0, 100.0, kRawDegrees}),
    [](const testing::TestParamInfo<SRotationCase>& info) { return info.param.name; });

// The expected value agrees with 1 + (right + up) / 200, here 1 + 200 / 200 = 2. The last row of
// the table in the next test fits too: 1 + 40 / 200 = 1.2.
TEST_F(CanvasTransformWindowTest, ScreenSpaceUniformScaleDoublesForAHundredPixelsRightAndUp) {
  EditMode().GetIntRefByPath("AxisEnableMode") = 6;
  Begin();
  MoveBy(100, -100);
  canvas->DragScale(EditMode());
  app->CollectUntilReady();
  EXPECT_DOUBLE_EQ(canvas->dragScale.x, 2.0);
  EXPECT_DOUBLE_EQ(canvas->dragScale.y, 2.0);
  End();
}

// A press on the drag centre (or on an axis through it) has no distance to
// scale by: the scale stays 1 on that axis and every matrix sent is finite.
TEST_F(CanvasTransformWindowTest, ScaleDragPressedOnTheCentrePostsFiniteMatricesOnly) {
  // Everything selected, so that a non-finite matrix would reach the UVs.
  NTZR::CRef all = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  all->Add("PrimType", NTZR::NewVal(std::string("Vertex")));
  all->Add("Select", NTZR::NewVal(true));
  all->Add("All", NTZR::NewVal(true));
  (*app)->ExecuteCommand(TZRID_CMD_SELECT, *all, false, 0, false);
  app->CollectUntilReady();
  EditMode().SetElementMode(0);
  struct SCase {
    int centerMode;
    int axisMode;
    double dx, dy;
    double su, sv;
  };
  // Centre mode 2 is the world point under the press point.
  const SCase cases[] = {
      {2, 3, 40, -30, 1.0, 1.0},
      {2, 2, 40, -30, 1.0, 1.0},
      {2, 6, 40, 0, 1.2, 1.2},
  };
  // Each round is a complete drag, and dragScale is measured from that drag's own start, so
  // earlier rounds do not add to the expected values.
  for (const SCase& c : cases) {
    SCOPED_TRACE("axis mode " + std::to_string(c.axisMode));
    EditMode().GetIntRefByPath("CenterMode") = c.centerMode;
    EditMode().GetIntRefByPath("AxisEnableMode") = c.axisMode;
    Begin();
    MoveBy(c.dx, c.dy);
    canvas->DragScale(EditMode());
    app->CollectUntilReady();
    EXPECT_NEAR(canvas->dragScale.x, c.su, 1e-12);
    EXPECT_NEAR(canvas->dragScale.y, c.sv, 1e-12);
    EXPECT_TRUE(IsFinite(canvas->dragTransform.GetMatrix3()));
    EXPECT_TRUE(AllFinite(ReadUVWs()));
    End();
  }

  // A press on the frame's second axis through the centre: no measurable
  // extent along the first, so only V scales.
  const NTZR::CVector3 press = canvas->Unproject(kPressX, kPressY, canvas->Project({})[2]);
  EditMode().GetIntRefByPath("CenterMode") = 3;
  EditMode().GetIntRefByPath("AxisEnableMode") = 3;
  // The centre shares the press point's U exactly and lies 0.25 below it in V. The distance to
  // scale by is therefore zero along U and 0.25 along V.
  Vars().GetDoubleRefByPath("Transform.UserCenterU") = press[0];
  Vars().GetDoubleRefByPath("Transform.UserCenterV") = press[1] - 0.25;
  Begin();
  MoveBy(30, -40);
  canvas->DragScale(EditMode());
  app->CollectUntilReady();
  EXPECT_EQ(canvas->dragScale.x, 1.0);
  const NTZR::CVector3 now = canvas->Unproject(kPressX, kPressY - 40, canvas->Project({})[2]);
  // The V scale is the mouse's present distance from the centre over its distance at the press.
  // The 30 pixels moved sideways must have no effect.
  EXPECT_NEAR(canvas->dragScale.y, (now[1] - (press[1] - 0.25)) / 0.25, 1e-9);
  EXPECT_TRUE(AllFinite(ReadUVWs()));
  End();
}

// The gizmo's lower-left corner starts offset steps right of a grid line;
// its centre and upper-right corner, and every V position, stay farther
// than a quarter step from any line.
class CanvasSnapWindowTest : public CanvasTransformWindowTest {
 protected:
  void SetUp() override {
    CanvasTransformWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Prefs().GetBoolRefByPath("Grid.SnapOn") = true;
    Prefs().GetDoubleRefByPath("Grid.SubdivU") = 10.0;
    Prefs().GetDoubleRefByPath("Grid.SubdivV") = 10.0;
    // Grid lines are counted from the tile's corner, ten steps to a side. Without a tile the
    // assertion ends the set-up, and the test body does not run.
    const std::optional<NTZR::CBox3D> tile = ReadUVTileBox((*app)->GetAppFeature());
    ASSERT_TRUE(tile);
    origin = tile->GetCorner(0);
    stepU = tile->GetSizeX() / 10.0;
    stepV = tile->GetSizeY() / 10.0;
  }

  // The grid line the corner starts right of.
  double LineU() const { return origin[0] + 3.0 * stepU; }

  // Puts a gizmo box 0.4 steps wide in place of the real one. With offset 0.2 its left, centre and
  // right lie at 0.2, 0.4 and 0.6 steps, so only the corner is within a quarter step of a line.
  // With 0.3 they lie at 0.3, 0.5 and 0.7 and none is. In V they lie at 2.3, 2.5 and 2.7, also out
  // of reach.
  void DragGizmoWithCornerAt(double offsetSteps) {
    Begin();
    const double xmin = LineU() + offsetSteps * stepU;
    const double ymin = origin[1] + 2.3 * stepV;
    canvas->dragStartBox = NTZR::CBox2D(xmin, xmin + 0.4 * stepU, ymin, ymin + 0.4 * stepV);
    // The centre is a snap candidate as well, so it has to be moved together with the box.
    canvas->dragStartCenter = canvas->dragStartBox.GetCenter();
    canvas->DragTranslate(EditMode());
    app->CollectUntilReady();
  }

  NTZR::CVector3 origin;
  double stepU = 0.0, stepV = 0.0;
};

TEST_F(CanvasSnapWindowTest, CornerAFifthOfAStepRightOfALineLandsOnItWithTheGuide) {
  DragGizmoWithCornerAt(0.2);
  EXPECT_NEAR(canvas->dragTransform.GetTranslation().x, -0.2 * stepU, 1e-12);
  EXPECT_EQ(canvas->dragTransform.GetTranslation().y, 0.0);
  EXPECT_NEAR(canvas->snapGuide[0], LineU(), 1e-12);
  EXPECT_EQ(canvas->snapGuide[1], kNoGuide);

  // The guide is drawn: the column of the line is lighter with it.
  const int column = int(std::lround(ToWindow({LineU(), 0.0, 0.0})[0]));
  // The first frame must be taken before End, which clears the guide. The second then serves as
  // the reference, and whatever is drawn alike in both cancels out.
  canvas->Render();
  const wxImage guided = ReadFramePixels("snap_guide");
  End();
  EXPECT_EQ(canvas->snapGuide[0], kNoGuide);
  canvas->Render();
  const wxImage plain = ReadFramePixels("snap_guide_gone");
  int lighter = 0;
  for (int y = 0; y < plain.GetHeight(); ++y) {
    int best = 0;
    // Looks one column to either side, as the line may be rasterised next to the rounded position.
    for (int x = column - 1; x <= column + 1; ++x)
      best = std::max(best, int(guided.GetRed(x, y)) - int(plain.GetRed(x, y)));
    if (best > 10) ++lighter;
  }
  EXPECT_GT(lighter, plain.GetHeight() * 3 / 4);
}

TEST_F(CanvasSnapWindowTest, CornerThreeTenthsOfAStepRightOfALineStays) {
  DragGizmoWithCornerAt(0.3);
  EXPECT_EQ(canvas->dragTransform.GetTranslation().x, 0.0);
  EXPECT_EQ(canvas->snapGuide[0], kNoGuide);
  EXPECT_EQ(canvas->snapGuide[1], kNoGuide);
  End();
}

// The polygon under the press point is selected first and then moved by
// the mouse's step; the echo replays the drag.
TEST_F(CanvasTransformWindowTest, MoveDragSelectsUnderThePressAndMovesTheSelection) {
  EditMode().GetBoolRefByPath("SelectBeforeMoveTransRot") = true;
  EditMode().SetElementMode(kPolygonMode);
  // Read before Begin, so that the comparison spans the whole gesture, including the selection it
  // makes.
  const std::vector<NTZR::CVector3> before = ReadUVWs();
  PressAt(ToWindow(
      NTZRAppTest::UVCentroid(Document(), NTZRAppTest::FindLargestUVTriangle(Document()))));
  Begin();
  SetMouse(canvas->pressPoint[0] + 40, canvas->pressPoint[1] - 20);
  canvas->DragTranslate(EditMode());
  app->CollectUntilReady();
  // The mouse went 20 pixels up the window, which is -20 in window y but +20 for PixelsToWorld.
  const NTZR::CVector3 step = canvas->PixelsToWorld(40, 20);
  EXPECT_NEAR(canvas->dragTranslation.x, step[0], 1e-12);
  EXPECT_NEAR(canvas->dragTranslation.y, step[1], 1e-12);
  End();
  // The cast also gives null when there is no current task, so this covers both a missing and a
  // wrong one.
  ASSERT_NE(dynamic_cast<const NTZR::CTaskDeform*>(CurrentTask()), nullptr);

  const std::vector<NTZR::CVector3> after = ReadUVWs();
  ASSERT_EQ(after.size(), before.size());
  int moved = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Exact comparison is intended: a UV outside the selection must keep its very bits, and one
    // that differs at all must have moved by the full step.
    if (after[i] == before[i]) continue;
    ++moved;
    EXPECT_NEAR(after[i][0] - before[i][0], step[0], 1e-9);
    EXPECT_NEAR(after[i][1] - before[i][1], step[1], 1e-9);
  }
  // A polygon has at least three corners, so fewer moved UVs would mean that nothing was properly
  // selected.
  EXPECT_GE(moved, 3);
  const std::string echo = Echoes().empty() ? std::string() : Echoes().back();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(echo.rfind("TzrDeform({", 0), 0u) << echo;
  EXPECT_TRUE(Contains(echo, "ProcessSelection=true")) << echo;
}

// The proportional fall-off (in screen space: half the canvas width per
// unit) and the real-time optimisation go with selection drags, never with
// island-mode ones.
TEST_F(CanvasTransformWindowTest, EndEchoCarriesFallOffAndRealTimeSettingsOutsideIslandMode) {
  Vars().GetBoolRefByPath("Proportional.Enabled") = true;
  Vars().GetDoubleRefByPath("Proportional.FallOffDistance") = 0.5;
  Prefs().GetBoolRefByPath("Deform.RealTimeOn") = true;
  Prefs().GetBoolRefByPath("Deform.RestartModeOn") = true;
  Prefs().GetIntRefByPath("Deform.IterationsNB") = 4;
  EditMode().GetIntRefByPath("CenterMode") = 0;
  const double expectedDistance = 0.5 * 200.0 * canvas->GetPixelWorldSize({});
  // Both modes run with identical settings, so differences in the echo come from the mode alone.
  // Mode 3 is the island mode.
  for (const int elementMode : {0, 3}) {
    SCOPED_TRACE("element mode " + std::to_string(elementMode));
    EditMode().SetElementMode(elementMode);
    Begin();
    MoveBy(10, 0);
    canvas->DragTranslate(EditMode());
    End();
    const std::string echo = Echoes().back();
    EXPECT_TRUE(Contains(echo, "CenterMode=\"MultiCOG\"")) << echo;
    EXPECT_FALSE(Contains(echo, "ApplyOptimizeOnUpdate=true")) << echo;
    const std::size_t distance = echo.find("FallOffDistance=");
    if (elementMode == 3) {
      EXPECT_EQ(distance, std::string::npos) << echo;
      EXPECT_FALSE(Contains(echo, "Optimize={")) << echo;
      continue;
    }
    ASSERT_NE(distance, std::string::npos) << echo;
    // 16 is the length of "FallOffDistance=", and stod stops at the first character after the
    // number. The tolerance is relative, to allow for digits lost in the printed text.
    EXPECT_NEAR(std::stod(echo.substr(distance + 16)), expectedDistance, 1e-5 * expectedDistance);
    for (const char* part : {"FallOffProfileType=5", "PinMapName=\"Pin\"", "ElasticMode=true",
                             "Optimize={PrimType=\"Vertex\", Iterations=4"}) {
      EXPECT_TRUE(Contains(echo, part)) << part << " in " << echo;
    }
  }
}

// The island under the real pointer is dragged; over empty space the drag
// still runs, with no island.
class CanvasIslandDragExclusiveTest : public CanvasTransformWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    CanvasTransformWindowTest::SetUp();
  }

  // Moves the real pointer, because BeginIslandDrag is given no position. The coordinates are
  // relative to the canvas and become screen coordinates here; Yield lets the resulting events be
  // handled before the drag begins.
  void PointAt(double x, double y) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(canvas->ClientToScreen(wxPoint(int(x), int(y))));
    Yield();
  }
};

TEST_F(CanvasIslandDragExclusiveTest, OverEmptySpaceTheDragHasNoIslandAndKeepsItsCentre) {
  // Arbitrary values that binary floating point holds exactly, so the equality checks below show
  // that the drag left the centre untouched.
  canvas->dragCenter = {0.125, 0.25};
  PointAt(2, 2);
  canvas->BeginIslandDrag();
  app->CollectUntilReady();
  EXPECT_TRUE(canvas->dragIslandIDs.empty());
  EXPECT_EQ(canvas->dragCenter.x, 0.125);
  EXPECT_EQ(canvas->dragCenter.y, 0.25);
  canvas->EndIslandDrag();
  app->CollectUntilReady();
  const std::string echo = Echoes().empty() ? std::string() : Echoes().back();
  EXPECT_EQ(echo.rfind("TzrDeform({", 0), 0u) << echo;
  EXPECT_TRUE(Contains(echo, "PrimType=\"Island\"")) << echo;
  EXPECT_TRUE(Contains(echo, "IDs={ }")) << echo;
}

TEST_F(CanvasIslandDragExclusiveTest, OverAnIslandTheDragMovesThatIslandAboutItsBoxCentre) {
  const std::uint32_t largest = NTZRAppTest::FindLargestUVTriangle(Document());
  const int expected = Document().GetTriGlobIDToDoubleSubID()[largest].IslandID;
  const std::array<double, 2> at = ToWindow(NTZRAppTest::UVCentroid(Document(), largest));
  PointAt(at[0], at[1]);
  canvas->BeginIslandDrag();
  app->CollectUntilReady();
  // Fatal on a mismatch, since the box checked next belongs to the expected island.
  ASSERT_EQ(canvas->dragIslandIDs, std::vector<int>{expected});
  const int id = expected;
  const NTZR::CBox3D box = Document().GetIsland(std::uint32_t(id)).Get("BBoxUV")->GetBox3d();
  EXPECT_DOUBLE_EQ(canvas->dragCenter.x, (box.GetXMin() + box.GetXMax()) / 2.0);
  EXPECT_DOUBLE_EQ(canvas->dragCenter.y, (box.GetYMin() + box.GetYMax()) / 2.0);
  canvas->EndIslandDrag();
  app->CollectUntilReady();
  // The list is echoed with a space after the brace and none before the closing one; an empty
  // list, as in the test above, is just the space.
  EXPECT_TRUE(Contains(Echoes().back(), "IDs={ " + std::to_string(id) + "}")) << Echoes().back();
}

}  // namespace
