// The viewport's mouse state machine, driven with synthetic viewport events
// on the viewports of an application with suzanne_uv.obj loaded: which
// gesture each chord of the bindings starts, the view drags, the wheel
// steps, the clicked polygon outline and the edge-path preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/event.h>
#include <wx/uiaction.h>

#include "feature/CTZRGLMouseEvent.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CApp.h"
#include "shell/CMouseBindingTable.h"
#include "support/appids.h"
#include "support/window.h"
#include "testsupport/flaggedelements.h"
#include "value/cval.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/gesturetest.h"
#include "viewport/uvtriangles.h"

namespace {

using namespace NTZRAppTest::AppIds;
using Table = CMouseBindingTable;

constexpr int k3D = TZRID_CUSTOM_CANVASLEFT;
constexpr int kUV = TZRID_CUSTOM_CANVASRIGHT;
constexpr int kWidth = 400;
constexpr int kHeight = 320;
constexpr int kNotch = 120;

// One mouse event of a viewport canvas: its type, position, the buttons and
// modifiers held, the wheel turn and the keyboard key held.
struct SMouse {
  // A default event is a motion at (200, 150) with nothing held, so dispatching {} lets go of the
  // current gesture and the cases below name only what differs. Wheel cases keep the motion type
  // too; only the wheel field tells them apart.
  wxEventType type = wxEVT_MOTION;
  int x = 200;
  int y = 150;
  bool left = false;
  bool middle = false;
  bool right = false;
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  int wheel = 0;
  int key = 0;
};

// Events go straight from Dispatch into the machine of a viewport built by Show, so these tests
// need no real pointer and can check the state after each event. View changes can be read at once,
// while tests call CollectUntilReady before they read variables, echoes or the mesh that a command
// changes.
class ViewportMachineTest : public NTZRAppTest::CGestureWindowTest {
 protected:
  CApp& App() { return **app; }
  CFeatureViewport& Viewport(int id) {
    // The cast is to a reference, so a feature of another type throws std::bad_cast here instead
    // of handing a null pointer to the test.
    return dynamic_cast<CFeatureViewport&>(*App().GetFeatureToSet(id));
  }

  // Builds the viewport's panel into the test frame; its canvas becomes the
  // test's canvas.
  CFeatureViewport& Show(int id) {
    CFeatureViewport& viewport = Viewport(id);
    wxWindow* window = viewport.BuildUI(panel, id, 0, wxDefaultSize, "");
    // Sizes are set from the frame inwards, so that Layout divides the final 400 by 320 area.
    // Yield then lets pending events be handled before a test reads the canvas.
    frame->SetClientSize(kWidth, kHeight);
    panel->SetSize(0, 0, kWidth, kHeight);
    window->SetSize(0, 0, kWidth, kHeight);
    window->Layout();
    Yield();
    // The last Show wins: once the 3D view and then the UV view are shown, helpers that go through
    // this member work on the UV canvas. Dispatch takes the canvas of the viewport passed to it
    // instead.
    canvas = viewport.canvas;
    return viewport;
  }

  // The event as the viewport hands it to its machine (the application's
  // edit mode, the canvas, the mouse recorded on the canvas) run through
  // the machine; the state after it.
  std::string Dispatch(CFeatureViewport& viewport, const SMouse& mouse) {
    wxMouseEvent event(mouse.type);
    event.SetPosition(wxPoint(mouse.x, mouse.y));
    event.SetLeftDown(mouse.left);
    event.SetMiddleDown(mouse.middle);
    event.SetRightDown(mouse.right);
    event.SetAltDown(mouse.alt);
    event.SetControlDown(mouse.ctrl);
    event.SetShiftDown(mouse.shift);
    event.m_wheelRotation = mouse.wheel;
    // The number of steps in a wheel event is its rotation over its delta, so kNotch gives 120 /
    // 120 = 1 step and -kNotch one step back.
    event.m_wheelDelta = kNotch;
    event.SetEventObject(viewport.canvas);
    // Set before the dispatch and equal to the event's own position, so a state that reads the
    // pointer from the canvas and one that reads it from the event see the same point.
    viewport.canvas->currentMouse[0] = mouse.x;
    viewport.canvas->currentMouse[1] = mouse.y;
    // The edit mode is fetched for each event, so a SetModes call between two events takes effect
    // with the next one.
    CTZRGLMouseEvent viewportEvent(event, mouse.key, App().GetEditMode());
    viewportEvent.m_canvas = viewport.canvas;
    return viewport.machine.Dispatch(viewportEvent);
  }

  // A call with two arguments also puts the area tool back to 0; the outline tests pass 1. The
  // area tool is written through the reference that GetIntRefByPath returns, so the assignment
  // lands in the edit mode itself.
  void SetModes(int tool, int element, int areaTool = 0) {
    EditMode().SetToolMode(tool);
    EditMode().SetElementMode(element);
    EditMode().GetIntRefByPath("AreaTool") = areaTool;
  }

  double VarsDouble(const std::string& path) { return Vars().GetDoubleByPath(path); }

  // Counts lines that contain the text, not occurrences, and looks at all echoes collected so far.
  // Counts therefore add up within a test: two selections one after the other give 1 and then 2.
  std::size_t CountEchoes(const std::string& text) {
    const std::vector<std::string>& lines = Echoes();
    return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
};

// ---- Which gesture a chord starts ------------------------------------------------------

struct SChordCase {
  const char* name;
  SMouse press;
  // The tool also decides the view: a case with a tool other than kSelectTool runs in the UV view,
  // the rest in the 3D view.
  int tool;
  int element;
  // What Dispatch must return for the press; "Initial" means that the chord starts no gesture.
  const char* state;
};

// Preset 0 in the 3D view; each case is let go by a motion with nothing held.
const SChordCase kChordCases[] = {
    {"AltLeftOrbits", {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true}, 1, 2, "Orbit"},
    {"AltMiddlePans", {.type = wxEVT_MIDDLE_DOWN, .middle = true, .alt = true}, 1, 2, "Pan"},
    {"AltRightZooms", {.type = wxEVT_RIGHT_DOWN, .right = true, .alt = true}, 1, 2, "Zoom"},
    // Shift, Alt and Ctrl are never the held key.
    {"HeldShiftKeyIsNoKey",
     {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true, .key = WXK_SHIFT},
     1,
     2,
     "Orbit"},
    {"HeldAltKeyIsNoKey",
     {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true, .key = WXK_ALT},
     1,
     2,
     "Orbit"},
    {"HeldCtrlKeyIsNoKey",
     {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true, .key = WXK_CONTROL},
     1,
     2,
     "Orbit"},
    {"HeldOtherKeyIsPartOfTheChord",
     {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true, .key = 'Q'},
     1,
     2,
     "Initial"},
    {"AltCtrlLeftIsNeitherOrbitNorAdd",
     {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true, .ctrl = true},
     1,
     2,
     "Initial"},
    {"LeftSelectsAnArea", {.type = wxEVT_LEFT_DOWN, .left = true}, 1, 2, "SelectArea"},
    {"CtrlLeftAddsAnArea",
     {.type = wxEVT_LEFT_DOWN, .left = true, .ctrl = true},
     1,
     2,
     "AddSelectArea"},
    {"CtrlShiftLeftDeselectsAnArea",
     {.type = wxEVT_LEFT_DOWN, .left = true, .ctrl = true, .shift = true},
     1,
     2,
     "DeselectArea"},
    {"ShiftLeftAddsAShortPath",
     {.type = wxEVT_LEFT_DOWN, .left = true, .shift = true},
     1,
     1,
     "AddSelectShortPath"},
    {"LeftDoubleClickSelectsALoop",
     {.type = wxEVT_LEFT_DCLICK, .left = true},
     1,
     1,
     "SelectLoopPath"},
    {"MiddleWithSpaceTranslatesTheSelection",
     {.type = wxEVT_MIDDLE_DOWN, .middle = true, .key = ' '},
     1,
     2,
     "SelectTranslate"},
    {"RightWithCtrlSpaceAddsAndRotates",
     {.type = wxEVT_RIGHT_DOWN, .right = true, .ctrl = true, .key = ' '},
     1,
     2,
     "AddSelectRotate"},
    {"LeftWithDScalesTheIsland",
     {.type = wxEVT_LEFT_DOWN, .left = true, .key = 'D'},
     1,
     3,
     "IslandScale"},
    {"OptimizeToolPaintsInTheOptimizeBrush",
     {.type = wxEVT_LEFT_DOWN, .left = true},
     6,
     2,
     "OptimizePaint"},
    {"WheelZooms", {.wheel = kNotch}, 1, 2, "ZoomWheel"},
    {"CtrlWheelSizesTheBrush", {.ctrl = true, .wheel = -kNotch}, 1, 2, "BrushSizeWheel"},
    {"ShiftWheelStepsTheAbsoluteAngle",
     {.shift = true, .wheel = kNotch},
     1,
     2,
     "MagicWandAbsoluteSizeWheel"},
    {"AltWheelStepsTheRelativeAngle",
     {.alt = true, .wheel = kNotch},
     1,
     2,
     "MagicWandRelativeSizeWheel"},
    {"CtrlWinsOverShift", {.ctrl = true, .shift = true, .wheel = kNotch}, 1, 2, "BrushSizeWheel"},
    {"ShiftWinsOverAlt",
     {.alt = true, .shift = true, .wheel = kNotch},
     1,
     2,
     "MagicWandAbsoluteSizeWheel"},
    {"WheelWithLeftHeldIsNoStep", {.left = true, .wheel = kNotch}, 1, 2, "Initial"},
};

TEST_F(ViewportMachineTest, EachChordOfTheDefaultPresetStartsItsGesture) {
  // The brush tools act as the select tool in the 3D view only: the
  // optimise case needs the UV view.
  for (const int id : {k3D, kUV}) {
    CFeatureViewport& viewport = Show(id);
    for (const SChordCase& chord : kChordCases) {
      const bool brushTool = chord.tool != kSelectTool;
      // Each case runs in exactly one of the two passes. With the select tool brushTool is false,
      // which equals id == kUV only in the 3D pass; with another tool it is true, which holds only
      // in the UV pass.
      if (brushTool != (id == kUV)) continue;
      SCOPED_TRACE(chord.name);
      SetModes(chord.tool, chord.element);
      // An assertion rather than an expectation: a case left in some gesture would make the
      // results of the cases after it meaningless.
      ASSERT_EQ(viewport.machine.m_currentState, "Initial");
      EXPECT_EQ(Dispatch(viewport, chord.press), chord.state);
      // For the cases that expect "Initial" this also checks that the following motion does not
      // start a gesture late.
      EXPECT_EQ(Dispatch(viewport, {.x = chord.press.x + 1}), "Initial");
    }
  }
}

TEST_F(ViewportMachineTest, PressMatchingOrbitAndSelectTakesOrbit) {
  CFeatureViewport& viewport = Show(k3D);
  SetModes(kSelectTool, kPolygonMode);
  Table& table = App().GetMouseBindingTable();
  // Both operations now hold the same Alt and left button chord, so the press matches two bindings
  // and the state it returns shows which one is tried first.
  table.GetBinding(Table::OPERATION_SELECT) = table.CopyBinding(Table::OPERATION_ORBIT);
  EXPECT_EQ(Dispatch(viewport, {.type = wxEVT_LEFT_DOWN, .left = true, .alt = true}), "Orbit");
}

TEST_F(ViewportMachineTest, IslandTransformsInThe3DViewMoveNothing) {
  CFeatureViewport& viewport = Show(k3D);
  SetModes(kSelectTool, 3);
  const auto before = ReadUVWs();
  const std::int32_t undoPosition = App().GetLib().GetUndoPosition();
  // The state is entered in the 3D view as well, so the state alone proves nothing here. What
  // counts is that neither the UVs nor the undo position differ after the release.
  EXPECT_EQ(Dispatch(viewport, {.type = wxEVT_MIDDLE_DOWN, .middle = true, .key = 'D'}),
            "IslandTranslate");
  Dispatch(viewport, {.x = 260, .y = 100, .middle = true, .key = 'D'});
  EXPECT_EQ(Dispatch(viewport, {.type = wxEVT_MIDDLE_UP, .x = 260, .y = 100, .key = 'D'}),
            "Initial");
  // Collected before comparing, as a command still under way could otherwise change the UVs after
  // the check has passed.
  app->CollectUntilReady();
  EXPECT_EQ(ReadUVWs(), before);
  EXPECT_EQ(App().GetLib().GetUndoPosition(), undoPosition);
}

// ---- View drags ------------------------------------------------------------------------

TEST_F(ViewportMachineTest, OrbitTurnsTheTurntableOrTheTrackball) {
  CFeatureViewport& viewport = Show(k3D);
  CGLCanvas& view = *viewport.canvas;
  const double pitch = view.turntableAngles[0], yaw = view.turntableAngles[1];
  // The three events share one chord: press goes down at x = 50 and drag moves to x = 350, which
  // makes the 300 pixels. The y of 150 never changes, so the first angle must keep its value.
  const SMouse held{.left = true, .alt = true};
  SMouse press = held;
  press.type = wxEVT_LEFT_DOWN;
  press.x = 50;
  Dispatch(viewport, press);
  SMouse drag = held;
  drag.x = 350;
  Dispatch(viewport, drag);
  // 300 pixels to the right lower the second angle by 2.
  EXPECT_NEAR(view.turntableAngles[1], yaw - 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(view.turntableAngles[0], pitch);
  Dispatch(viewport, {.x = 350});
  EXPECT_EQ(viewport.machine.m_currentState, "Initial");

  // A trackball step without motion is no rotation.
  Prefs().GetBoolRefByPath("Viewport.TrackBallMode") = true;
  // Copied into a vector because trackball is an array that the orbit changes in place; a pointer
  // to it would compare the rotation with itself.
  const std::vector<float> start(view.trackball, view.trackball + 4);
  Dispatch(viewport, press);
  SMouse still = held;
  still.x = press.x;
  // The press and this motion are both at x = 50, so the step runs between two equal points, for
  // which the trackball gives the identity. The small tolerance allows for rounding when the step
  // is composed and the result renormalised.
  Dispatch(viewport, still);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(view.trackball[k], start[k], 1e-6f) << k;
  Dispatch(viewport, drag);
  EXPECT_GT(std::abs(view.trackball[1] - start[1]), 0.1f) << "a drag across turns about y";
}

TEST_F(ViewportMachineTest, PanFollowsTheMouseAndZoomCountsBothAxes) {
  CFeatureViewport& viewport = Show(k3D);
  CGLCanvas& view = *viewport.canvas;
  // With both angles at zero the view's axes line up with the world's x and y, so each direction
  // of the drag shows up in a single coordinate of the target.
  view.turntableAngles[0] = view.turntableAngles[1] = 0.0;
  Dispatch(viewport, {.type = wxEVT_MIDDLE_DOWN, .middle = true, .alt = true});
  // The target is copied and the pixel size measured before the motion, since view refers to the
  // live canvas and its target changes with the pan.
  const NTZR::CVector3 target = view.target;
  const double pixel = view.GetPixelWorldSize(view.target);
  // From (200, 150) to (210, 145) is 10 pixels right and 5 up. Window y grows downwards, so the
  // content moves right and up while the target goes the other way, by 2 * 10 = 20 pixel sizes in
  // x and 2 * 5 = 10 in y.
  Dispatch(viewport, {.x = 210, .y = 145, .middle = true, .alt = true});
  // Twice the pixel scale: the view follows the mouse.
  EXPECT_NEAR(view.target[0], target[0] - 20.0 * pixel, 1e-9);
  EXPECT_NEAR(view.target[1], target[1] - 10.0 * pixel, 1e-9);
  Dispatch(viewport, {.x = 210, .y = 145});

  const NTZR::CVector3 offset = view.cameraOffset;
  Dispatch(viewport, {.type = wxEVT_RIGHT_DOWN, .right = true, .alt = true});
  // Down and left by as much: no zoom.
  Dispatch(viewport, {.x = 190, .y = 160, .right = true, .alt = true});
  // From (200, 150) to (190, 160) the steps are -10 in x and +10 in y, which cancel out. The next
  // motion adds 20 in y and none in x, so the zoom must change.
  EXPECT_DOUBLE_EQ(view.cameraOffset[2], offset[2]);
  Dispatch(viewport, {.x = 190, .y = 180, .right = true, .alt = true});
  EXPECT_NE(view.cameraOffset[2], offset[2]);
}

// A command's result frames the UV view on its layout, unless the user
// zoomed (or panned, or centred) after the command started.
TEST_F(ViewportMachineTest, AResultFramesTheUVViewUnlessTheUserMovedItMeanwhile) {
  CFeatureViewport& viewport = Show(kUV);
  CGLCanvas& view = *viewport.canvas;
  const NTZR::CBox3D tile(0, 1, 0, 1, 0, 0);
  // The second argument stands for the time the command started. Nobody has moved the view since,
  // so the tile is framed and the target goes to its centre, (0.5, 0.5).
  viewport.FrameResult(tile, SteadyClockSeconds());
  EXPECT_NEAR(view.target[0], 0.5, 1e-12);
  EXPECT_NEAR(view.target[1], 0.5, 1e-12);
  const NTZR::CVector3 framed = view.cameraOffset;

  // Taken before the wheel step, so that the zoom counts as later than the command's start.
  const double start = SteadyClockSeconds();
  EXPECT_EQ(Dispatch(viewport, {.x = 120, .y = 90, .wheel = kNotch}), "ZoomWheel");
  const NTZR::CVector3 zoomed = view.cameraOffset, zoomedTarget = view.target;
  // This box is deliberately not the tile: framing it would bring the target to (2, 2), so a view
  // framed by mistake cannot pass for an untouched one.
  viewport.FrameResult(NTZR::CBox3D(0, 4, 0, 4, 0, 0), start);
  EXPECT_EQ(view.cameraOffset, zoomed) << "the user's view stays";
  EXPECT_EQ(view.target, zoomedTarget);
  // The next command, started after the zoom, frames again.
  viewport.FrameResult(tile, SteadyClockSeconds());
  // Framing the same tile again must give the same camera offset as the first time, whatever zoom
  // lies in between.
  EXPECT_NEAR((view.cameraOffset - framed).Length(), 0.0, 1e-12);
}

TEST_F(ViewportMachineTest, WheelZoomsAtTheMouseUntilTheNextMotion) {
  CFeatureViewport& viewport = Show(k3D);
  CGLCanvas& view = *viewport.canvas;
  const NTZR::CVector3 offset = view.cameraOffset, target = view.target;
  // The world point under the pointer, at the target's depth.
  view.SetProjection();
  const NTZR::CVector3 pointed = view.Unproject(120, 90, view.Project(target)[2]);

  // A notch brings the camera 1.2 times closer and keeps that point under
  // the pointer.
  EXPECT_EQ(Dispatch(viewport, {.x = 120, .y = 90, .wheel = kNotch}), "ZoomWheel");
  // Closer means that the offset is divided by 1.2: a distance of 6 becomes 5, and 5 * 1.2 is 6
  // again.
  EXPECT_NEAR(view.cameraOffset[2] * 1.2, offset[2], 1e-12);
  // The zoom has moved the camera since the last call, so the projection is set up again before
  // the point is projected.
  view.SetProjection();
  const NTZR::CVector3 seen = view.Project(pointed);
  EXPECT_NEAR(seen[0], 120.0, 0.01);
  // Project counts y from the bottom of the window and the mouse counts it from the top, hence the
  // height minus the projected y.
  EXPECT_NEAR(view.GetClientSize().GetHeight() - seen[1], 90.0, 0.01);
  // A turn back in the state zooms out through its update, to the view
  // before.
  EXPECT_EQ(Dispatch(viewport, {.x = 120, .y = 90, .wheel = -kNotch}), "ZoomWheel");
  EXPECT_NEAR((view.cameraOffset - offset).Length(), 0.0, 1e-12);
  EXPECT_NEAR((view.target - target).Length(), 0.0, 1e-12);
  const NTZR::CVector3 afterSteps = view.cameraOffset;
  // A motion without a wheel turn only leaves the state; the camera has to stay exactly where the
  // last step put it.
  EXPECT_EQ(Dispatch(viewport, {.x = 121, .y = 90}), "Initial");
  EXPECT_EQ(view.cameraOffset, afterSteps);
}

// ---- Wheel steps of the settings ----------------------------------------------------------

TEST_F(ViewportMachineTest, CtrlWheelStepsTheBrushSizeOfTheToolWithAnEchoedSet) {
  CFeatureViewport& viewport = Show(kUV);
  SetModes(kSelectTool, kPolygonMode);
  const double falloff = VarsDouble("Proportional.FallOffDistance");
  Dispatch(viewport, {.ctrl = true, .wheel = kNotch});
  app->CollectUntilReady();
  EXPECT_NEAR(VarsDouble("Proportional.FallOffDistance"), falloff * 1.2, 1e-12);
  // Both counts are 1 because the step is sent as a single set command whose one echoed line names
  // the variable.
  EXPECT_EQ(CountEchoes("TzrSet"), 1u);
  EXPECT_EQ(CountEchoes("Vars.Proportional.FallOffDistance"), 1u);
  Dispatch(viewport, {.ctrl = true, .wheel = -kNotch});
  app->CollectUntilReady();
  // A step back multiplies by 0.8 and does not divide by 1.2, so up and down do not cancel out: a
  // distance of 1 goes to 1.2 and then to 0.96. The view zoom above differs, as it returns to its
  // start.
  EXPECT_NEAR(VarsDouble("Proportional.FallOffDistance"), falloff * 1.2 * 0.8, 1e-12);
  // Leaves the wheel state before the tool changes, so that the next step enters it anew under
  // tool 5, where the same chord scales the radius of the density brush.
  Dispatch(viewport, {});

  SetModes(5, kPolygonMode);
  const double radius = VarsDouble("Brushes.Density.Radius");
  Dispatch(viewport, {.ctrl = true, .wheel = kNotch});
  app->CollectUntilReady();
  EXPECT_NEAR(VarsDouble("Brushes.Density.Radius"), radius * 1.2, 1e-12);
}

TEST_F(ViewportMachineTest, WheelStepInAToolWithoutBrushIsANotFoundErrorThatChangesNothing) {
  CFeatureViewport& viewport = Show(kUV);
  const double falloff = VarsDouble("Proportional.FallOffDistance");
  for (const int tool : {0, 2, 3, 4}) {
    SCOPED_TRACE(tool);
    SetModes(tool, kPolygonMode);
    EXPECT_THROW(Dispatch(viewport, {.ctrl = true, .wheel = kNotch}), NTZR::CVal::CExNotFound);
    // The exception has left Dispatch early; a motion with nothing held brings the machine back to
    // its start before the next tool is tried.
    Dispatch(viewport, {});
  }
  // A set sent by mistake would only show after collecting, so this comes before the comparisons.
  // They are exact, as no step may have written the value.
  app->CollectUntilReady();
  EXPECT_EQ(VarsDouble("Proportional.FallOffDistance"), falloff);
  EXPECT_EQ(CountEchoes("TzrSet"), 0u);
  EXPECT_EQ(viewport.machine.m_currentState, "Initial");
}

TEST_F(ViewportMachineTest, ShiftAndAltWheelStepTheMagicWandAnglesByOneDegree) {
  CFeatureViewport& viewport = Show(k3D);
  SetModes(kSelectTool, kPolygonMode);
  const double absolute = Prefs().GetDoubleByPath("PolygonMagicWand.MaxAbsoluteAngle");
  const double relative = Prefs().GetDoubleByPath("PolygonMagicWand.MaxRelativeAngle");
  Dispatch(viewport, {.shift = true, .wheel = kNotch});
  Dispatch(viewport, {.shift = true, .wheel = kNotch});
  // Ends the Shift wheel state, so that the Alt step starts from the initial state. Two steps up
  // on one angle and one step down on the other give the +2 and -1 checked below.
  Dispatch(viewport, {});
  Dispatch(viewport, {.alt = true, .wheel = -kNotch});
  EXPECT_FALSE(App().IsComboPending()) << "the set went to the worker with the preview";
  app->CollectUntilReady();
  EXPECT_DOUBLE_EQ(Prefs().GetDoubleByPath("PolygonMagicWand.MaxAbsoluteAngle"), absolute + 2.0);
  EXPECT_DOUBLE_EQ(Prefs().GetDoubleByPath("PolygonMagicWand.MaxRelativeAngle"), relative - 1.0);
}

// ---- Clicked polygon outline ----------------------------------------------------------

class ViewportPolygonOutlineTest : public ViewportMachineTest {
 protected:
  void SetUp() override {
    ViewportMachineTest::SetUp();
    // A skip in the base class only returns from the base SetUp. Without this check the code below
    // would run on an application that may not have been set up.
    if (IsSkipped()) return;
    viewport = &Show(kUV);
    // With area tool 1 a left press starts the outline made of clicked points instead of the plain
    // area drag.
    SetModes(kSelectTool, kPolygonMode, 1);
  }

  std::string Press(int x, int y) {
    return Dispatch(*viewport, {.type = wxEVT_LEFT_DOWN, .x = x, .y = y, .left = true});
  }
  std::string Release(int x, int y) {
    return Dispatch(*viewport, {.type = wxEVT_LEFT_UP, .x = x, .y = y});
  }
  // Moves to each point and presses and releases the left button there,
  // the first starting the outline.
  void ClickPoints(std::initializer_list<std::pair<int, int>> points) {
    for (const auto& [x, y] : points) {
      // The motion comes before the press, as with a real mouse, so the point that follows the
      // pointer is already at the place of the click.
      Dispatch(*viewport, {.x = x, .y = y});
      Press(x, y);
      Release(x, y);
    }
  }
  // The flag picks the held button, the middle one when true and the right one when false, and has
  // to agree with the event types passed in. The result is the state after the release; the one
  // after the press is dropped.
  std::string Other(wxEventType press, wxEventType release, int x, int y, bool middle) {
    Dispatch(*viewport, {.type = press, .x = x, .y = y, .middle = middle, .right = !middle});
    return Dispatch(*viewport, {.type = release, .x = x, .y = y});
  }
  // Refers to the canvas's live list in window pixels. While the outline waits, its last entry is
  // not a clicked point but the one that follows the mouse.
  const std::vector<std::array<double, 2>>& Outline() { return viewport->canvas->selectionArea; }

  CFeatureViewport* viewport = nullptr;
};

constexpr const char* kWaiting = "SelectAreaPolyLineSpecializedWaiting";

TEST_F(ViewportPolygonOutlineTest, PressesAddPointsAndTheMouseDrawsTheNextEdge) {
  EXPECT_EQ(Press(100, 100), "SelectAreaPolyLineSpecializedEntering");
  EXPECT_EQ(Release(100, 100), kWaiting);
  Dispatch(*viewport, {.x = 220, .y = 110});
  EXPECT_EQ(Press(220, 110), "SelectAreaPolyLineSpecializedAddPoint");
  EXPECT_EQ(Release(220, 110), kWaiting);
  Dispatch(*viewport, {.x = 230, .y = 200});
  using Point = std::array<double, 2>;
  // Only the first two points were clicked; (230, 200) is the end of the edge still being drawn to
  // the pointer.
  EXPECT_EQ(Outline(), (std::vector<Point>{{100, 100}, {220, 110}, {230, 200}}));
}

TEST_F(ViewportPolygonOutlineTest, MiddlePressRemovesTheLastPointButNeverTheFirst) {
  ClickPoints({{100, 100}, {220, 110}, {230, 200}});
  // The three clicked points and the one that follows the mouse.
  ASSERT_EQ(Outline().size(), 4u);
  // One point goes, which leaves (100, 100), (220, 110) and a moving point; the moving point then
  // takes the pointer's position, (150, 250).
  EXPECT_EQ(Other(wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, 150, 250, true), kWaiting);
  using Point = std::array<double, 2>;
  // The last clicked point now follows the mouse.
  EXPECT_EQ(Outline(), (std::vector<Point>{{100, 100}, {220, 110}, {150, 250}}));
  // Only one more clicked point can go, so the remaining presses meet an outline that is down to
  // its first point. They must leave that point in place and the list not empty.
  for (int k = 0; k < 3; ++k) Other(wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, 150, 250, true);
  ASSERT_FALSE(Outline().empty());
  EXPECT_EQ(Outline().front(), (Point{100, 100}));
}

TEST_F(ViewportPolygonOutlineTest, RightPressAbandonsWithoutSelecting) {
  ClickPoints({{100, 100}, {220, 110}, {230, 200}});
  EXPECT_EQ(Other(wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, 150, 150, false), "Initial");
  app->CollectUntilReady();
  // Three points are enough to select, as the double click in the next test shows, so the missing
  // command is due to the right press and not to a short outline.
  EXPECT_EQ(CountEchoes("TzrSelect"), 0u);
}

TEST_F(ViewportPolygonOutlineTest, PressNearTheFirstPointOrDoubleClickSelects) {
  ClickPoints({{100, 100}, {220, 110}, {230, 200}});
  // 4 pixels off in x and in y is near; 5 is not.
  EXPECT_EQ(Press(105, 100), "SelectAreaPolyLineSpecializedAddPoint");
  Release(105, 100);
  // Nearness is tested on each axis by itself: this point is 4 pixels off in x and in y, about 5.7
  // pixels in a straight line, and still closes the outline. The click at (105, 100) before it was
  // 5 off in x and only added a point.
  EXPECT_EQ(Press(104, 96), "SelectAreaPolyLineSpecializedFinalize");
  EXPECT_EQ(Release(104, 96), "Initial");
  app->CollectUntilReady();
  EXPECT_EQ(CountEchoes("TzrSelect"), 1u);

  // A new outline, finished this time by a double click far from its first point. The echoes are
  // not cleared, so the count below rises to 2.
  ClickPoints({{100, 100}, {220, 110}, {230, 200}});
  EXPECT_EQ(Dispatch(*viewport, {.type = wxEVT_LEFT_DCLICK, .x = 230, .y = 200, .left = true}),
            "SelectAreaPolyLineSpecializedFinalize");
  EXPECT_EQ(Release(230, 200), "Initial");
  app->CollectUntilReady();
  EXPECT_EQ(CountEchoes("TzrSelect"), 2u);
}

// ---- Edge paths -------------------------------------------------------------------------

TEST_F(ViewportMachineTest, HeldPreviewChordBecomesASelectionWithTheButton) {
  CFeatureViewport& viewport = Show(kUV);
  SetModes(kSelectTool, kEdgeMode);
  EXPECT_EQ(Dispatch(viewport, {.shift = true}), "PreviewShortPath");
  EXPECT_EQ(Dispatch(viewport, {.x = 210, .shift = true}), "PreviewShortPath");
  EXPECT_EQ(Dispatch(viewport, {.type = wxEVT_LEFT_DOWN, .x = 210, .left = true, .shift = true}),
            "AddSelectShortPath");
  // Shift is still down at the release, yet the machine returns to its start. The preview comes
  // back only with the next motion, and ends once Shift is let go.
  EXPECT_EQ(Dispatch(viewport, {.type = wxEVT_LEFT_UP, .x = 210, .shift = true}), "Initial");
  EXPECT_EQ(Dispatch(viewport, {.x = 211, .shift = true}), "PreviewShortPath");
  EXPECT_EQ(Dispatch(viewport, {.x = 212}), "Initial");
}

}  // namespace

struct SPathCase {
  const char* name;
  SMouse press;
  int element;
  // Written to Viewport.ShortcutPathAsPrimary before the press. It decides whether a Shift press
  // sends a shortest path or a loop; the double clicks send a loop or an arc even when it is true.
  bool shortestPathFirst;
  // Entries the echoed select command has, and has not; none: no command.
  std::vector<std::string> present;
  // Names without an equals sign, such as "Loop", must not turn up anywhere in the echoed line,
  // whatever their value would be.
  std::vector<std::string> absent;
};

const SPathCase kPathCases[] = {
    {"DoubleClickSelectsTheLoopAlone",
     {.type = wxEVT_LEFT_DCLICK, .left = true},
     kEdgeMode,
     true,
     {"Select=true", "ResetBefore=true", "Loop="},
     {"ShortestPath", "Arc"}},
    {"CtrlDoubleClickAddsTheLoop",
     {.type = wxEVT_LEFT_DCLICK, .left = true, .ctrl = true},
     kEdgeMode,
     true,
     {"Select=true", "Loop="},
     {"ResetBefore", "ShortestPath"}},
    {"CtrlShiftDoubleClickDeselectsTheArc",
     {.type = wxEVT_LEFT_DCLICK, .left = true, .ctrl = true, .shift = true},
     kEdgeMode,
     true,
     {"DeSelect=true", "Arc="},
     {"Loop", "ShortestPath"}},
    {"ShiftPressAddsTheShortestPath",
     {.type = wxEVT_LEFT_DOWN, .left = true, .shift = true},
     kEdgeMode,
     true,
     {"Select=true", "ShortestPath="},
     {"Loop"}},
    {"ShiftPressAddsTheLoopWhenLoopsComeFirst",
     {.type = wxEVT_LEFT_DOWN, .left = true, .shift = true},
     kEdgeMode,
     false,
     {"Select=true", "Loop="},
     {"ShortestPath"}},
    {"PathsOutsideEdgeModeDoNothing",
     {.type = wxEVT_LEFT_DCLICK, .left = true},
     kPolygonMode,
     true,
     {},
     {}},
};

TEST_F(ViewportMachineTest, EachPathGestureSendsItsEntriesOnAnEdge) {
  CFeatureViewport& viewport = Show(kUV);
  // The middle of a drawn edge: the first side of the largest triangle.
  const NTZR::CMultiMeshUV& mesh = Document();
  const NTZR::CTriUV& triangle = mesh.GetTri(NTZRAppTest::FindLargestUVTriangle(mesh));
  // Halfway between the triangle's first two vertices, the point of the side farthest from both
  // ends. The largest triangle gives a long side, so the pick is less likely to meet another edge
  // there.
  const std::array<double, 2> onEdge = ToWindow((mesh.GetVert(triangle.GetVertID(0)).GetUVW() +
                                                 mesh.GetVert(triangle.GetVertID(1)).GetUVW()) /
                                                2.0);
  for (const SPathCase& path : kPathCases) {
    SCOPED_TRACE(path.name);
    SetModes(kSelectTool, path.element);
    // Set for each case, as the value of the case before would otherwise still hold.
    Vars().GetBoolRefByPath("Viewport.ShortcutPathAsPrimary") = path.shortestPathFirst;
    SMouse press = path.press;
    press.x = int(onEdge[0]);
    press.y = int(onEdge[1]);
    // Lines of earlier cases stay in the list, so each case compares with the length before its
    // own press: one line more for a command, none for a path outside edge mode.
    const std::size_t echoed = Echoes().size();
    Dispatch(viewport, press);
    Dispatch(viewport, {.type = wxEVT_LEFT_UP, .x = press.x, .y = press.y});
    app->CollectUntilReady();
    ASSERT_EQ(viewport.machine.m_currentState, "Initial");
    const std::vector<std::string>& lines = Echoes();
    if (path.present.empty()) {
      EXPECT_EQ(lines.size(), echoed);
      continue;
    }
    ASSERT_EQ(lines.size(), echoed + 1);
    const std::string& echo = lines.back();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the line begins with the command.
    EXPECT_EQ(echo.rfind("TzrSelect({", 0), 0u) << echo;
    EXPECT_TRUE(echo.find("IDs={") != std::string::npos || echo.find("EndID=") != std::string::npos)
        << "an edge was under the mouse: " << echo;
    EXPECT_EQ(echo.find("Null"), std::string::npos) << echo;
    for (const std::string& entry : path.present) {
      EXPECT_NE(echo.find(entry), std::string::npos) << entry << " in " << echo;
    }
    for (const std::string& entry : path.absent) {
      EXPECT_EQ(echo.find(entry), std::string::npos) << entry << " in " << echo;
    }
  }
}

// ---- The real viewport under the simulated mouse -------------------------------------------

// spot_quadrangulated.obj in the UV view, clicked and dragged through the
// toolkit: the events take the viewport's own way to the machine.
class ViewportGesturesExclusiveTest : public ViewportMachineTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    ViewportMachineTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(ImportMesh("spot_quadrangulated.obj"));
    viewport = &Show(kUV);
    // Done after the import, so that the view is fitted to the new mesh, and followed by a redraw
    // at once, so that the clicks meet a canvas that already shows it.
    canvas->CenterViewOnAll(true);
    canvas->Redraw(CGLCanvas::REDRAW_NOW);
    NTZRAppTest::YieldFor(50);
    // Drops the lines echoed during the set-up, so that a test starts from an empty list.
    echoes.clear();
  }

  // Simulated input at a window point of the canvas, each step answered by
  // the toolkit and by the application's idle pass (which the test's
  // application, not being the toolkit's, gets from here only).
  void Answer() {
    // The order matters: the toolkit first delivers the input, which may start commands, and only
    // then are their results collected. The other way round, the commands of this step could still
    // be pending on return.
    NTZRAppTest::YieldFor(30);
    app->CollectUntilReady();
  }
  void MoveTo(const wxPoint& point) {
    simulator.MouseMove(canvas->ClientToScreen(point));
    Answer();
  }
  void Drag(const wxPoint& from, const wxPoint& to, int button) {
    MoveTo(from);
    simulator.MouseDown(button);
    Answer();
    // The stop halfway gives the gesture at least two motions with the button held, as in a real
    // drag, and not a single jump to the end.
    MoveTo((from + to) / 2);
    MoveTo(to);
    simulator.MouseUp(button);
    Answer();
  }

  wxPoint PixelOf(const NTZR::CVector3& uv) {
    const std::array<double, 2> window = ToWindow(uv);
    // Rounds down and not towards zero: a point at -0.5, just outside the window, becomes pixel
    // -1, where a plain cast would put it on pixel 0 inside.
    return wxPoint(int(std::floor(window[0])), int(std::floor(window[1])));
  }

  // The centroid of the document's largest drawn triangle: well inside it.
  NTZR::CVector3 InsidePoint(std::uint32_t& triangleId) {
    triangleId = NTZRAppTest::FindLargestUVTriangle(Document());
    return NTZRAppTest::UVCentroid(Document(), triangleId);
  }

  // The island's UV box on the window, top-left to bottom-right.
  wxRect WindowBox(const NTZR::CSubMesh& island) {
    // UV y grows upwards and window y downwards, so the top-left corner takes the largest y. Both
    // corner pixels belong to the rectangle: corners at x = 10 and x = 20 give a width of 11.
    const NTZR::CBox3D box = island.GetBox3dByPath("BBoxUV");
    return wxRect(PixelOf({box.GetXMin(), box.GetYMax(), 0.0}),
                  PixelOf({box.GetXMax(), box.GetYMin(), 0.0}));
  }

  // Whether a vertex of an island other than the one lies in the window
  // rectangle.
  bool HoldsPointOfAnotherIsland(const wxRect& rectangle, std::uint32_t island) {
    const NTZR::CMultiMeshUV& mesh = Document();
    for (std::uint32_t j = 0; j < mesh.GetIslandsNB(); ++j) {
      if (j == island) continue;
      const NTZR::CSubMesh& other = mesh.GetIsland(j);
      for (std::uint32_t v = 0; v < other.GetVertsNB(); ++v) {
        // Only vertices are tested, so a triangle that crosses the rectangle with all its corners
        // outside goes unnoticed. This is why the caller also reads the pick image.
        if (rectangle.Contains(PixelOf(other.GetVert(v).GetUVW()))) return true;
      }
    }
    return false;
  }

  CFeatureViewport* viewport = nullptr;
  wxUIActionSimulator simulator;
};

TEST_F(ViewportGesturesExclusiveTest, ClickSelectsThePolygonUnderThePointerAndTheVoidClears) {
  SetModes(kSelectTool, kPolygonMode);
  std::uint32_t triangle = 0;
  NTZRAppTest::ClickAt(*canvas, PixelOf(InsidePoint(triangle)));
  app->CollectUntilReady();
  // The click lands in a triangle, but the selection lists polygons, so the expected value is the
  // ID of the polygon that the triangle belongs to.
  EXPECT_EQ(NTZRTest::SelectedPolys(Document()),
            std::vector<std::uint32_t>{Document().GetTri(triangle).GetPolyID()});

  NTZRAppTest::ClickAt(*canvas, wxPoint(2, 2));
  app->CollectUntilReady();
  // The pointer still rests where the click was, so -1 shows that the click met no polygon and
  // that the selection was cleared by the void.
  ASSERT_EQ(canvas->UnderMouse(kPolygonMode, -1, -1), -1) << "the corner is empty";
  EXPECT_TRUE(NTZRTest::SelectedPolys(Document()).empty());
}

TEST_F(ViewportGesturesExclusiveTest, RectangleAroundOneIslandSelectsThatIslandOnly) {
  SetModes(kSelectTool, 3);
  const NTZR::CMultiMeshUV& mesh = Document();
  ASSERT_GT(mesh.GetIslandsNB(), 1u);
  // An island whose box, with a margin, lies inside the canvas, holds no
  // point of another island (an island beside it may reach into the margin
  // without showing on the pick image's border) and shows no other island
  // in the island pick image. A tight margin is tried where a wide one
  // takes in a neighbour.
  const wxRect client(wxPoint(0, 0), canvas->GetClientSize());
  // Drawn once, after the island mode is set, so that the reads in the loop give island numbers;
  // each candidate only reads its own rectangle from this image.
  ASSERT_TRUE(
      canvas->DrawPickImage(EPickScope::Elements, CGLCanvas::OPEN_BOUND, CGLCanvas::OPEN_BOUND));
  std::optional<std::uint32_t> chosen;
  wxRect around;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB() && !chosen; ++i) {
    for (const int margin : {4, 2}) {
      const wxRect box = WindowBox(mesh.GetIsland(i)).Inflate(margin);
      // Boxes that leave the canvas could not be dragged around, and those under 10 pixels are too
      // small for a clear drag.
      if (!client.Contains(box) || box.width < 10 || box.height < 10) continue;
      if (HoldsPointOfAnotherIsland(box, i)) continue;
      std::vector<unsigned> ids =
          canvas->ReadPickIds(box.GetLeft(), box.GetTop(), box.GetRight(), box.GetBottom(), 0);
      // Numbers from the island count upwards name no island, such as those of empty pixels, and
      // are dropped: with 8 islands 0 to 7 stay.
      std::erase_if(ids, [&mesh](unsigned id) { return id >= mesh.GetIslandsNB(); });
      // The check for an empty list is needed because all_of is true for an empty range, which
      // would accept a box where no island was drawn.
      if (!ids.empty() &&
          std::all_of(ids.begin(), ids.end(), [i](unsigned id) { return id == i; })) {
        chosen = i;
        around = box;
        break;
      }
    }
  }
  ASSERT_TRUE(chosen) << "no island stands apart in the view";
  Drag(around.GetTopLeft(), around.GetBottomRight(), wxMOUSE_BTN_LEFT);
  EXPECT_EQ(NTZRTest::SelectedIslands(Document()), std::vector<std::uint32_t>{*chosen});
}

TEST_F(ViewportGesturesExclusiveTest, IslandDragMovesItsUVsByTheDraggedAmountAndUndoRestoresThem) {
  SetModes(kSelectTool, 3);
  std::uint32_t triangle = 0;
  const wxPoint press = PixelOf(InsidePoint(triangle));
  // UnderMouse reads the real pointer, so it has to be over the island before the call below.
  MoveTo(press);
  const int island = canvas->UnderMouse(3, -1, -1);
  ASSERT_NE(island, -1);
  const std::vector<NTZR::CVector3> before = ReadUVWs();
  const NTZR::CSubMesh& moved = Document().GetIsland(std::uint32_t(island));
  // The positions are kept as pixels now, because the drag changes the vertices they come from.
  std::vector<wxPoint> pixelsBefore;
  for (std::uint32_t v = 0; v < moved.GetVertsNB(); ++v) {
    pixelsBefore.push_back(PixelOf(moved.GetVert(v).GetUVW()));
  }

  // Translate island: the middle button with D held.
  const wxPoint step(37, -23);
  // The key goes down and is answered before the button is pressed, since the chord is matched at
  // the press and needs D to be held by then.
  simulator.KeyDown('D');
  Answer();
  Drag(press, press + step, wxMOUSE_BTN_MIDDLE);
  simulator.KeyUp('D');
  Answer();
  EXPECT_EQ(viewport->machine.m_currentState, "Initial");

  // The other islands stay where they were.
  std::size_t first = 0;
  // The UVs are compared as one list ordered island by island, so the moved block starts after the
  // vertices of the islands before it: with 10 and 20 vertices in the first two, island 2 starts
  // at 30.
  for (int i = 0; i < island; ++i) first += Document().GetIsland(std::uint32_t(i)).GetVertsNB();
  const std::vector<NTZR::CVector3> dragged = ReadUVWs();
  ASSERT_EQ(dragged.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (k < first || k >= first + pixelsBefore.size()) {
      ASSERT_EQ(dragged[k], before[k]) << k;
    }
  }
  // Fetched again instead of using the reference from before the drag, so the check does not rely
  // on the command having kept that object.
  const NTZR::CSubMesh& after = Document().GetIsland(std::uint32_t(island));
  ASSERT_EQ(after.GetVertsNB(), pixelsBefore.size());
  for (std::uint32_t v = 0; v < after.GetVertsNB(); ++v) {
    const NTZR::CVector3 uv = after.GetVert(v).GetUVW();
    const std::array<double, 2> window = ToWindow(uv);
    // PixelOf rounded the start down, so half a pixel is added to aim at the middle of that pixel.
    // A vertex at 100.9 was stored as 100 and is expected at 137.5; its true place is 137.9,
    // within the tolerance of one pixel.
    ASSERT_NEAR(window[0], pixelsBefore[v].x + 0.5 + step.x, 1.0) << "vertex " << v;
    ASSERT_NEAR(window[1], pixelsBefore[v].y + 0.5 + step.y, 1.0) << "vertex " << v;
  }

  App().ExecuteCommand(4, NTZR::CVal(NTZR::CVal::TYPE_TABLE), false, 0, false);
  app->CollectUntilReady();
  // Compared without a tolerance: every UV has to come back with its exact earlier value, not
  // merely close to it.
  EXPECT_EQ(ReadUVWs(), before);
}
