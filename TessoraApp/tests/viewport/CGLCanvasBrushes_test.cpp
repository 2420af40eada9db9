/*
 * Drives the canvas's brush strokes (optimise, unfold, deform and paint) and checks what each
 * leaves behind: the record in canvas->brushStroke, the echoed command line, the current task, and
 * the document's UVs or maps. A stroke is a press (phase 0), moves (phase 1) and a release (phase
 * 2), and each phase reads the mouse as it stands at the call, so the mouse must be set first. The
 * plain fixture shows the UV view with the mouse at (200, 150); the parameterised one repeats a
 * sequence of strokes on an inline and on a threaded worker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "edit/ctaskpaint.h"
#include "engine/ctask.h"
#include "mesh/csubmesh.h"
#include "shell/CBrushApp.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "viewport/CGLCanvas.h"
#include "viewport/gesturetest.h"

namespace {

using NTZRAppTest::CAppWithWorker;

// Values for SetToolMode: with 10 a deform stroke scales about the point under the mouse, with 12
// it translates.
constexpr int kSpreadTool = 10, kDragTool = 12;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CanvasBrushWindowTest : public NTZRAppTest::CGestureWindowTest {
 protected:
  void SetUp() override {
    CGestureWindowTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so without this
    // test the lines below would go on with a window that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    ShowDocument(false);
    SetMouse(200, 150);
    SetMouse(200, 150);
  }

  // The arrays of the map in the islands that have one.
  std::vector<std::vector<double>> ReadMap(const std::string& name) {
    std::vector<std::vector<double>> values;
    for (std::uint32_t i = 0; i < Document().GetIslandsNB(); ++i) {
      const NTZR::CSubMesh& island = Document().GetIsland(i);
      // Islands without the map are left out, so an index into the result is not an island id, and
      // an empty result means that no island has the map.
      if (island.Exists(name)) values.push_back(island.GetDoublesByPath(name));
    }
    return values;
  }

  // The echoed line of the stroke that just ended.
  std::string LastEcho() {
    const std::vector<std::string>& lines = Echoes();
    // With nothing echoed the empty string makes the prefix and content checks fail with a
    // message, where back() on an empty vector would be undefined.
    return lines.empty() ? std::string() : lines.back();
  }

  // A stroke of the brush: the press, moves to the points, the release.
  template <class STROKE>
  void Stroke(STROKE phase, const std::vector<std::array<double, 2>>& moves) {
    // For optimise, unfold and paint strokes the press already records brush0 at the current
    // mouse, so two moves give brush0 to brush2. A deform stroke records its moves only, from
    // entry 0 on.
    phase(0);
    // Collecting after every phase lets the work of that phase finish before the mouse moves on,
    // and before a test reads the document or the echoes.
    app->CollectUntilReady();
    for (const auto& point : moves) {
      SetMouse(point[0], point[1]);
      phase(1);
      app->CollectUntilReady();
    }
    phase(2);
    app->CollectUntilReady();
  }
};

TEST_F(CanvasBrushWindowTest, OneClickOptimiseStrokeRunsItsOneBrushAndEchoesIt) {
  // Kept only to compare addresses; it must not be dereferenced once the stroke has put another
  // task in its place.
  const NTZR::CTask* before = CurrentTask();
  Stroke([this](int phase) { canvas->OptimizeBrushStroke(phase); }, {});

  ASSERT_NE(dynamic_cast<const NTZR::CTaskOptimize*>(CurrentTask()), nullptr);
  EXPECT_NE(CurrentTask(), before);
  // The record holds the one brush, without the settings' own entry.
  ASSERT_EQ(canvas->brushStroke.GetTable().Size(), 1u);
  ASSERT_TRUE(canvas->brushStroke.Exists("brush0"));
  EXPECT_FALSE(canvas->brushStroke.Exists("brush0.__PinMapEnabled"));

  const std::string echo = LastEcho();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the echo begins with the command's name.
  EXPECT_EQ(echo.rfind("TzrOptimize({", 0), 0u) << echo;
  // The commas after the numbers are part of the match: "Iterations=1," does not accept an echo
  // with Iterations=10.
  for (const char* part : {"KeepMetric=true", "Iterations=1,", "AngleDistanceMix=1,",
                           "ProcessUsingBrushes=true", "BrushStroke={brush0={Radius="}) {
    EXPECT_TRUE(Contains(echo, part)) << part << " in " << echo;
  }
  EXPECT_FALSE(Contains(echo, "brush1")) << echo;
  EXPECT_FALSE(Contains(echo, "__PinMapEnabled")) << echo;
}

TEST_F(CanvasBrushWindowTest, UnfoldStrokeTakesItsIterationsAndPinMapFromTheSettings) {
  // Three differs from the single iteration of the optimise stroke, so the echo shows that the
  // number came from the preferences.
  Prefs().GetIntRefByPath("UnfoldIte") = 3;
  // The flag decides whether the request names a pin map. It shows in the echo as PinMapName, and
  // must not itself appear among the brush entries.
  Vars().GetBoolRefByPath("Brushes.Unfold.__PinMapEnabled") = true;
  Stroke([this](int phase) { canvas->UnfoldBrushStroke(phase); }, {{205, 150}});
  ASSERT_NE(dynamic_cast<const NTZR::CTaskUnfold*>(CurrentTask()), nullptr);
  const std::string echo = LastEcho();
  EXPECT_EQ(echo.rfind("TzrUnfold({", 0), 0u) << echo;
  for (const char* part : {"Iterations=3,", "PinMapName=\"Pin\"", "Mix=0.5,", "brush1={"}) {
    EXPECT_TRUE(Contains(echo, part)) << part << " in " << echo;
  }
  EXPECT_FALSE(Contains(echo, "__PinMapEnabled")) << echo;
}

TEST_F(CanvasBrushWindowTest, DeformClickEchoesAnEmptyStroke) {
  EditMode().SetToolMode(kSpreadTool);
  const std::vector<NTZR::CVector3> uvws = ReadUVWs();
  // Press and release without a move: there is no step to record, so the stroke ends with an empty
  // table but is still echoed.
  Stroke([this](int phase) { canvas->DeformBrushStroke(EditMode(), phase); }, {});
  EXPECT_EQ(canvas->brushStroke.GetTable().Size(), 0u);
  const std::string echo = LastEcho();
  EXPECT_EQ(echo.rfind("TzrDeform({", 0), 0u) << echo;
  EXPECT_TRUE(Contains(echo, "BrushStroke={}")) << echo;
  // The comparison has no tolerance, so even a transform by the identity that only rounded the
  // coordinates would fail here.
  EXPECT_EQ(ReadUVWs(), uvws);
}

// Each move of a spread stroke scales the region under the brush by 1.1
// about the point under the mouse; a drag with "AxisEnableMode" 0 moves along
// the frame's first axis only.
TEST_F(CanvasBrushWindowTest, DeformMovesSendTheStepAsTheBrushTransform) {
  EditMode().SetToolMode(kSpreadTool);
  const std::vector<NTZR::CVector3> uvws = ReadUVWs();
  // The one move goes to where the mouse already is. A spread step depends on the move event and
  // not on the distance, so it still scales by 1.1.
  Stroke([this](int phase) { canvas->DeformBrushStroke(EditMode(), phase); }, {{200, 150}});
  ASSERT_TRUE(canvas->brushStroke.Exists("0"));
  const NTZR::CMatrix3 spread = canvas->brushStroke.GetMatrix3dByPath("0.Value");
  EXPECT_NEAR(spread(0, 0), 1.1, 1e-12);
  EXPECT_NEAR(spread(1, 1), 1.1, 1e-12);
  // The fixed point is the point under the mouse.
  const NTZR::CVector3 centre = canvas->brushStroke.GetVector3dByPath("0.Center");
  // The scale and the translation in the third column together must map the centre to itself,
  // which makes the translation -0.1 times the centre. For a centre at 2 that is 1.1 * 2 - 0.2 =
  // 2.
  EXPECT_NEAR(spread(0, 0) * centre[0] + spread(0, 2), centre[0], 1e-9);
  EXPECT_NEAR(spread(1, 1) * centre[1] + spread(1, 2), centre[1], 1e-9);
  EXPECT_TRUE(Contains(LastEcho(), "BrushStroke={0={")) << LastEcho();
  EXPECT_NE(ReadUVWs(), uvws);

  EditMode().SetToolMode(kDragTool);
  EditMode().GetIntRefByPath("AxisEnableMode") = 0;
  // Both moves are diagonal, 20 pixels in x and in y, so a y part would show if the limit to the
  // first axis did not hold.
  Stroke([this](int phase) { canvas->DeformBrushStroke(EditMode(), phase); },
         {{220, 130}, {240, 110}});
  // The press starts a new record. Had the spread stroke's entry been kept, there would be three.
  EXPECT_EQ(canvas->brushStroke.GetTable().Size(), 2u);
  EXPECT_GT(canvas->dragTranslation.x, 0.0);
  EXPECT_EQ(canvas->dragTranslation.y, 0.0);
  const NTZR::CMatrix3 drag = canvas->brushStroke.GetMatrix3dByPath("1.Value");
  // Entry 1 belongs to the last move, so its matrix must hold the translation that the canvas
  // still has in dragTranslation.
  EXPECT_NEAR(drag(0, 2), canvas->dragTranslation.x, 1e-12);
  EXPECT_EQ(drag(1, 2), 0.0);
}

TEST_F(CanvasBrushWindowTest, SettingsRadiusOfOneHalfIsAQuarterOfTheCanvasWidth) {
  // A setting of 0.5 comes to 0.5 * width / 2 on the screen: 100 pixels for a canvas 400 wide, in
  // both views.
  Vars().GetDoubleRefByPath("Brushes.Optimize.Radius") = 0.5;
  for (const bool is3D : {false, true}) {
    SCOPED_TRACE(is3D ? "3D" : "UV");
    ShowDocument(is3D);
    SetMouse(170, 120);
    canvas->OptimizeBrushStroke(0);
    app->CollectUntilReady();
    canvas->OptimizeBrushStroke(2);
    app->CollectUntilReady();
    const NTZR::CVector3 centre = canvas->brushStroke.GetVector3dByPath("brush0.Center");
    const double radius = canvas->brushStroke.GetDoubleByPath("brush0.Radius");
    // Measured along the screen's x axis at the centre's depth.
    const NTZR::CVector3 right = canvas->Unproject(171, 120, canvas->Project(centre)[2]);
    // One pixel to the right gives a direction in the document's space; divided by its length it
    // is a unit vector, so centre + axis * radius is a point on the brush's rim.
    const NTZR::CVector3 axis = (right - centre) / (right - centre).Length();
    const std::array<double, 2> a = ToWindow(centre), b = ToWindow(centre + axis * radius);
    // Projected back, the centre must land on the mouse pixel, and the rim point 100 pixels away
    // from it.
    EXPECT_NEAR(a[0], 170, 0.01);
    EXPECT_NEAR(a[1], 120, 0.01);
    EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1]), 100.0, 0.01);
  }
}

TEST_F(CanvasBrushWindowTest, PaintStrokeUsesThreeDimensionsOnlyInTheThreeDimensionalCanvas) {
  for (const bool is3D : {false, true}) {
    SCOPED_TRACE(is3D ? "3D" : "UV");
    ShowDocument(is3D);
    SetMouse(200, 150);
    Stroke([this](int phase) { canvas->PaintBrushStroke(phase, "Pin"); }, {{210, 150}});
    ASSERT_NE(dynamic_cast<const NTZR::CTaskPaint*>(CurrentTask()), nullptr);
    const std::string echo = LastEcho();
    EXPECT_EQ(echo.rfind("TzrPaintMap({", 0), 0u) << echo;
    EXPECT_TRUE(Contains(echo, is3D ? "Use3D=true" : "Use3D=false")) << echo;
    for (const char* part : {"PaintMode=1", "MapName=\"Pin\"", "Occlusion=", "brush1={"}) {
      EXPECT_TRUE(Contains(echo, part)) << part << " in " << echo;
    }
    // The pyramid from the eye: its apex and depth travel with each brush.
    EXPECT_TRUE(canvas->brushStroke.Exists("brush1.Apex"));
    // This is read from the brush of the move, not of the press, and in both views: the UV view
    // has to supply an apex and a height too.
    EXPECT_GT(canvas->brushStroke.GetDoubleByPath("brush1.Height"), 0.0);
  }
}

// A zero-radius brush and a map without brush settings are user input: the
// first touches nothing, the second fails before anything is posted.
TEST_F(CanvasBrushWindowTest, BadBrushesLeaveTheDocumentAsItWas) {
  Vars().GetDoubleRefByPath("Brushes.Optimize.Radius") = 0.0;
  const std::vector<NTZR::CVector3> uvws = ReadUVWs();
  Stroke([this](int phase) { canvas->OptimizeBrushStroke(phase); }, {{210, 150}});
  EXPECT_EQ(ReadUVWs(), uvws);
  // The zero reaches the echo, so the stroke ran to its end and changed nothing; it was not
  // refused.
  EXPECT_TRUE(Contains(LastEcho(), "Radius=0")) << LastEcho();

  const NTZR::CTask* before = CurrentTask();
  const std::size_t echoed = Echoes().size();
  // The settings have no brush of this name, so the press throws. That differs from a map with
  // brush settings that the mesh lacks, where the press goes through and the task fails.
  EXPECT_THROW(canvas->PaintBrushStroke(0, "Nothing"), NTZR::CVal::CExNotFound);
  // Collected so that a task posted by mistake would have run, and would show in the comparisons
  // below.
  app->CollectUntilReady();
  EXPECT_EQ(CurrentTask(), before);
  EXPECT_EQ(Echoes().size(), echoed);
  EXPECT_EQ(ReadUVWs(), uvws);
}

// The stroke protocol on either worker: the moves reach the stroke's own
// task only, never one filed before it.
class CanvasBrushWorkerWindowTest : public CanvasBrushWindowTest,
                                    public testing::WithParamInterface<CAppWithWorker::EWorker> {
 protected:
  void SetUp() override {
    CanvasBrushWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The base fixture's application is kept for the inline case; only the other worker needs a
    // new one.
    if (GetParam() == CAppWithWorker::EWorker::Inline) return;
    // A fatal failure inside StartApp returns from StartApp alone, hence the wrapper. The new
    // application has neither view nor mouse position, so both are set again below.
    ASSERT_NO_FATAL_FAILURE(StartApp(GetParam()));
    ShowDocument(false);
    SetMouse(200, 150);
  }
};

TEST_P(CanvasBrushWorkerWindowTest, MovesFeedTheStrokesOwnTaskOnly) {
  const std::vector<NTZR::CVector3> uvws = ReadUVWs();
  Stroke([this](int phase) { canvas->OptimizeBrushStroke(phase); }, {{205, 150}, {210, 152}});
  ASSERT_NE(dynamic_cast<const NTZR::CTaskOptimize*>(CurrentTask()), nullptr);
  // One brush from the press and one from each of the two moves.
  EXPECT_EQ(canvas->brushStroke.GetTable().Size(), 3u);
  EXPECT_TRUE(Contains(LastEcho(), "brush2={")) << LastEcho();
  EXPECT_NE(ReadUVWs(), uvws);

  Stroke([this](int phase) { canvas->PaintBrushStroke(phase, "Pin"); }, {{200, 150}});
  const NTZR::CTask* painted = CurrentTask();
  ASSERT_NE(dynamic_cast<const NTZR::CTaskPaint*>(painted), nullptr);
  const std::vector<std::vector<double>> pins = ReadMap("Pin");
  // Without a painted map the comparison at the end would hold between two empty lists and prove
  // nothing.
  ASSERT_FALSE(pins.empty());

  // A paint stroke whose task fails at the press (the mesh has no such
  // map): its moves, elsewhere and with another value, and its end must not
  // reach the paint task filed before it.
  Vars().Add("Brushes.Missing", NTZR::CRef(new CBrushApp(0.5, 1.0, NTZR::NewVal(0.25))));
  // The last move returns to (200, 150), where the stroke before painted "Pin". A brush that
  // wrongly reached that task would lay the value 0.25 over it and change the map.
  Stroke([this](int phase) { canvas->PaintBrushStroke(phase, "Missing"); },
         {{120, 100}, {280, 200}, {200, 150}});
  // The same address means that the failed task did not take the place of the paint task.
  EXPECT_EQ(CurrentTask(), painted);
  EXPECT_EQ(ReadMap("Pin"), pins);
}

// The last argument gives the instances readable names; without it they would be numbered 0 and 1.
INSTANTIATE_TEST_SUITE_P(Workers, CanvasBrushWorkerWindowTest,
                         testing::Values(CAppWithWorker::EWorker::Inline,
                                         CAppWithWorker::EWorker::Thread),
                         [](const testing::TestParamInfo<CAppWithWorker::EWorker>& info) {
                           return info.param == CAppWithWorker::EWorker::Inline ? "Inline"
                                                                                : "Thread";
                         });

}  // namespace
