/*
 * Sends mouse events through the UV viewport to the transform gizmo and checks which handle is
 * picked, which transform steps the canvas is asked for and how a drag ends. The recording canvas
 * notes a step and then passes it to CGLCanvas, so one drag gives both a list of calls and a real
 * change of the mesh. Window points are worked out from the application's current gizmo centre and
 * size, so they have to be taken after the selection is made. PressAndMove clears the record and
 * starts a drag; Release ends it and adds to the same record.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <wx/event.h>

#include "edit/ctaskdeform.h"
#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "feature/CEditMode.h"
#include "shell/CApp.h"
#include "support/window.h"
#include "toolpanels/CFeatureTransform.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/gesturetest.h"

namespace {

using NTZR::CVector2;
using NTZR::CVector3;
using T = CFeatureTransform;

constexpr int kWorldBox = 1;
constexpr int kGivenCenterMode = 4;
// One pixel around the point: the viewport's hover test.
constexpr unsigned kOnePixelPick = 0x5;

// The UV canvas of the drags: it records what the gizmo asks of it, then
// carries it out as the program's canvas does.
class CRecordingCanvas : public CGLCanvas {
 public:
  using CGLCanvas::CGLCanvas;

  // Record fills this by position, so the order of the fields has to match the braces there. The
  // modes default to -1, which is none of the values the tests expect.
  struct SCall {
    std::string name;
    int axisMode = -1;
    int centerMode = -1;
    bool selectFirst = true;
    // Begin: the given centre; Scale: the scale centre when called.
    CVector2 centre;
  };

  // Records the point passed in, not dragCenter, since the base class has not begun the drag yet
  // at this moment.
  void BeginTransform(const CEditMode& editMode, bool resetIfUnselected,
                      const CVector2& point) override {
    Record("Begin", editMode, point);
    CGLCanvas::BeginTransform(editMode, resetIfUnselected, point);
  }
  void DragTranslate(const CEditMode& editMode) override {
    Record("Translate", editMode, dragCenter);
    CGLCanvas::DragTranslate(editMode);
  }
  void DragRotate(const CEditMode& editMode) override {
    Record("Rotate", editMode, dragCenter);
    CGLCanvas::DragRotate(editMode);
  }
  // Recorded before the base call, so the centre is the one the step starts with, whatever the
  // step itself does to dragCenter.
  void DragScale(const CEditMode& editMode) override {
    Record("Scale", editMode, dragCenter);
    CGLCanvas::DragScale(editMode);
  }
  void EndTransform(const CEditMode& editMode) override {
    Record("End", editMode, dragCenter);
    CGLCanvas::EndTransform(editMode);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SCall& call : calls) names.push_back(call.name);
    return names;
  }

  std::vector<SCall> calls;

 private:
  // Copies the modes out of the edit mode at the time of the call; the tests look at them after
  // later steps may have changed it.
  void Record(const char* name, const CEditMode& editMode, const CVector2& centre) {
    calls.push_back({name, editMode.GetAxisEnableMode(), editMode.GetCenterMode(),
                     editMode.GetSelectBeforeMoveTransRot(), centre});
  }
};

// suzanne_uv.obj's first island selected in island mode, world box, the
// gizmo shown; a recording canvas is the UV viewport's canvas, and mouse
// events go through the viewport as the toolkit's would.
class CFeatureTransformGizmoTest : public NTZRAppTest::CGestureWindowTest {
 protected:
  void SetUp() override {
    CGestureWindowTest::SetUp();
    // A skip or a fatal failure in the base class's SetUp returns only from that function, so this
    // one has to stop by itself before it touches the window.
    if (IsSkipped() || HasFatalFailure()) return;
    recorder = &MakeCanvasOf<CRecordingCanvas>(400, 300, false);
    Viewport().canvas = recorder;
    // A hidden gizmo cannot be picked, so no drag could start without this.
    Vars().GetBoolRefByPath("Transform.ShowTool") = true;
    EditMode().SetElementMode(CEditMode::ELEMENT_ISLAND);
    EditMode().GetIntRefByPath("BoundingBoxMode") = kWorldBox;
    SelectIsland(0);
    // The view is set before any window point is computed, because such a point is right only for
    // the view it was computed in.
    canvas->CenterViewOnAll(true);
  }
  // The check of `app` covers a set-up that stopped early.
  void TearDown() override {
    // The canvas goes first: the viewport must not keep it.
    if (app) Viewport().canvas = nullptr;
    CGestureWindowTest::TearDown();
  }

  CFeatureViewport& Viewport() {
    // The cast to a reference throws if the id leads to a feature of another type, so a wrong id
    // does not go unnoticed.
    return dynamic_cast<CFeatureViewport&>(*(*app)->GetFeatureToSet(TZRID_CUSTOM_CANVASRIGHT));
  }
  T& Panel() { return dynamic_cast<T&>(*(*app)->GetFeatureToSet(T::FEATURE_ID)); }
  CApp& App() { return **app; }

  void SelectIsland(int island) {
    NTZR::CRef select = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    select->Add("PrimType", NTZR::NewVal(std::string("Island")));
    select->Add("IDs", NTZR::NewVal(std::vector<int>{island}));
    select->Add("List", NTZR::NewVal(true));
    select->Add("Select", NTZR::NewVal(true));
    // Replaces whatever was selected before, so the gizmo frames this island alone.
    select->Add("ResetBefore", NTZR::NewVal(true));
    app->RunCommand(38, *select);
  }

  // The window point (origin top-left) of a point given in the gizmo frame
  // (world box: no angle), shifted by pixels (y down).
  std::array<double, 2> AtFrame(double u, double v, double dx = 0.0, double dy = 0.0) {
    const CVector2& c = App().GetGizmoCenter();
    const CVector2& size = App().GetGizmoSize();
    // u and v run from -1 to 1 across the frame, with (0, 0) at its centre. For a centre of (0.4,
    // 0.5) and a size of (0.2, 0.4), u = 1 gives 0.4 + 0.1 = 0.5 and v = -1 gives 0.5 - 0.2 = 0.3.
    const std::array<double, 2> at =
        ToWindow(CVector3(c.x + u * size.x / 2.0, c.y + v * size.y / 2.0, 0.0));
    // The shift is added after the conversion, so it stays the same number of pixels at any zoom;
    // a dy of -70 lies 70 pixels above the point.
    return {at[0] + dx, at[1] + dy};
  }
  // The window point of a scale handle.
  std::array<double, 2> AtHandle(int id) {
    // In the order of the ids: from the lower left corner counter-clockwise, corners at even
    // offsets and side middles at odd ones. The handle opposite to offset n is four further on,
    // modulo eight.
    static const double directions[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                            {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
    // The index is not checked, so the id has to lie between kFirstScaleHandle and
    // kLastScaleHandle.
    const double* d = directions[id - T::kFirstScaleHandle];
    return AtFrame(d[0], d[1]);
  }
  // The same point as AtFrame gives, but left in UV space, to be compared with recorded centres.
  CVector2 FrameUV(double u, double v) {
    const CVector2& c = App().GetGizmoCenter();
    const CVector2& size = App().GetGizmoSize();
    return {c.x + u * size.x / 2.0, c.y + v * size.y / 2.0};
  }

  // A mouse event of the canvas, given to the viewport; the result is
  // collected before the next.
  void Send(wxEventType type, const std::array<double, 2>& at, bool leftHeld, bool shift = false,
            bool alt = false) {
    wxMouseEvent event(type);
    // Mouse positions are whole pixels. Rounding takes 99.6 to 100, where a plain cast would give
    // 99 and could miss a thin shape.
    event.SetPosition(wxPoint(int(std::lround(at[0])), int(std::lround(at[1]))));
    // Given apart from the event type, because a motion or another button's event also tells
    // whether the left button is still down.
    event.SetLeftDown(leftHeld);
    event.SetShiftDown(shift);
    event.SetAltDown(alt);
    event.SetEventObject(canvas);
    Viewport().OnMouse(event);
    // Waits until the frame is up to date, since the next point may be computed from it.
    app->CollectUntilReady();
  }
  // A press at the point, a move by (dx, dy) pixels, with the modifiers.
  void PressAndMove(const std::array<double, 2>& at, double dx, double dy, bool shift = false,
                    bool alt = false) {
    // Makes the lists in the tests start with this drag's Begin.
    recorder->calls.clear();
    Send(wxEVT_LEFT_DOWN, at, true, shift, alt);
    Send(wxEVT_MOTION, {at[0] + dx, at[1] + dy}, true, shift, alt);
  }
  void Release(const std::array<double, 2>& at) { Send(wxEVT_LEFT_UP, at, false); }

  // The pick id under the window point.
  int PickAt(const std::array<double, 2>& at) {
    wxMouseEvent event(wxEVT_MOTION);
    event.SetPosition(wxPoint(int(std::lround(at[0])), int(std::lround(at[1]))));
    std::vector<unsigned> ids;
    RenderPickIds(*canvas, ids, event, kOnePixelPick, -1, -1, EPickScope::Widgets);
    // An empty list means that nothing lies under the point, which is reported as -1.
    return ids.empty() ? -1 : int(ids.front());
  }

  CRecordingCanvas* recorder = nullptr;
};

void ExpectNear(const CVector2& a, const CVector2& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST_F(CFeatureTransformGizmoTest, ThePickPassGivesEachHandleItsId) {
  for (int id = T::kFirstScaleHandle; id <= T::kLastScaleHandle; ++id) {
    EXPECT_EQ(PickAt(AtHandle(id)), id) << id;
  }
  EXPECT_EQ(PickAt(AtFrame(0.0, 0.0)), T::kTranslateArea);
  // The disc and the V arrow lie on the same vertical line above the frame's top side, 70 and 27
  // pixels away from it; the distances tell them apart.
  EXPECT_EQ(PickAt(AtFrame(0.0, 1.0, 0.0, -70.0)), T::kRotateDisc);
  EXPECT_EQ(PickAt(AtFrame(1.0, 0.0, 27.0, 0.0)), T::kArrowU);
  EXPECT_EQ(PickAt(AtFrame(0.0, 1.0, 0.0, -27.0)), T::kArrowV);
  // Hidden, it takes no part in picking.
  Vars().GetBoolRefByPath("Transform.ShowTool") = false;
  // The same point gave kTranslateArea a moment ago, so the difference comes from ShowTool alone.
  EXPECT_EQ(PickAt(AtFrame(0.0, 0.0)), -1);
}

TEST_F(CFeatureTransformGizmoTest, HeldTabShowsTheGizmoInTheFrameRead) {
  const auto countRed = [this](const std::string& name) {
    canvas->Render();
    const wxImage image = ReadFramePixels(name);
    int red = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) {
      // The image holds three bytes per pixel, red, green and blue, row after row: pixel 10 starts
      // at byte 30.
      const unsigned char* p = image.GetData() + 3 * i;
      // Counts pure red only, so pixels blended with the background at the edge of a shape are
      // left out.
      if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++red;
    }
    return red;
  };
  // With the tool off, the held key is the one thing that changes between the two counts.
  Vars().GetBoolRefByPath("Transform.ShowTool") = false;
  EXPECT_EQ(countRed("gizmo_hidden"), 0);
  // Set directly in the viewport's value; 9 is the code of TAB.
  Viewport().GetIntRefByPath("LastKeyCode") = 9;
  EXPECT_GT(countRed("gizmo_with_tab"), 500) << "outline, handles, disc and arrows";
}

TEST_F(CFeatureTransformGizmoTest, CornerWithShiftScalesFreelyAboutTheOppositeCorner) {
  // The first handle is the lower left corner, and (-20, 15) with y down pulls it outwards. Shift
  // turns axis mode 2, which the same corner has without it, into 3.
  PressAndMove(AtHandle(T::kFirstScaleHandle), -20, 15, true);
  ASSERT_EQ(recorder->Names(), (std::vector<std::string>{"Begin", "Scale"}));
  const CRecordingCanvas::SCall& begin = recorder->calls[0];
  EXPECT_EQ(begin.centerMode, kGivenCenterMode);
  EXPECT_FALSE(begin.selectFirst);
  // The opposite corner is the fixed point of this scaling, so its place does not depend on
  // whether the frame has already followed the first step.
  ExpectNear(begin.centre, FrameUV(1.0, 1.0));
  EXPECT_EQ(recorder->calls[1].axisMode, 3);
  ExpectNear(recorder->calls[1].centre, FrameUV(1.0, 1.0));
  EXPECT_EQ(Panel().GetGizmoState(), "GizmoTransform");
  Release(AtHandle(T::kFirstScaleHandle));
  EXPECT_EQ(recorder->Names(), (std::vector<std::string>{"Begin", "Scale", "End"}));
  EXPECT_EQ(Panel().GetGizmoState(), "Initial");
  EXPECT_EQ(canvas->GetCapturedId(), -1);
}

TEST_F(CFeatureTransformGizmoTest, AltScalesAboutTheGizmoCentreOfThePress) {
  // A copy taken before the press, because the frame may change once the drag runs.
  const CVector2 centre = App().GetGizmoCenter();
  PressAndMove(AtHandle(T::kFirstScaleHandle + 4), 20, -15, true, true);
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[1].axisMode, 3);
  // Without Alt the centre would be the opposite corner, as the previous test shows for another
  // handle.
  ExpectNear(canvas->dragCenter, centre);
  Release(AtHandle(T::kFirstScaleHandle + 4));
}

TEST_F(CFeatureTransformGizmoTest, HandlesChooseTheirAxisModes) {
  struct SCase {
    int id;
    bool shift;
    double dx, dy;
    const char* step;
    int axisMode;
  };
  // Without Shift a corner gives 2, a lower side 5 and a right side 4; with Shift the sides give 1
  // and 0. Shift on the translate area keeps the larger part of the movement: (30, 5) gives 0 for
  // U, (5, -30) gives 1 for V. The arrows keep their own axis even for the diagonal (30, 30).
  const SCase cases[] = {
      {T::kFirstScaleHandle, false, -20, 15, "Scale", 2},
      {T::kFirstScaleHandle + 1, false, 0, 20, "Scale", 5},
      {T::kFirstScaleHandle + 5, true, 0, -20, "Scale", 1},
      {T::kFirstScaleHandle + 3, false, 20, 0, "Scale", 4},
      {T::kFirstScaleHandle + 7, true, -20, 0, "Scale", 0},
      {T::kTranslateArea, true, 30, 5, "Translate", 0},
      {T::kTranslateArea, true, 5, -30, "Translate", 1},
      {T::kTranslateArea, false, 30, 5, "Translate", 2},
      {T::kArrowU, false, 30, 30, "Translate", 0},
      {T::kArrowV, false, 30, 30, "Translate", 1},
      {T::kRotateDisc, false, 0, -40, "Rotate", 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.shift ? " shift" : ""));
    // The frame's centre serves the translate area; the other handles replace it below.
    std::array<double, 2> at = AtFrame(0.0, 0.0);
    // Relies on the other ids lying above kLastScaleHandle, as a smaller one would index outside
    // the table in AtHandle.
    if (c.id <= T::kLastScaleHandle) at = AtHandle(c.id);
    if (c.id == T::kRotateDisc) at = AtFrame(0.0, 1.0, 0.0, -70.0);
    if (c.id == T::kArrowU) at = AtFrame(1.0, 0.0, 27.0, 0.0);
    if (c.id == T::kArrowV) at = AtFrame(0.0, 1.0, 0.0, -27.0);
    // Makes sure that the point hits the wanted handle, so a wrong axis mode below cannot come
    // from a missed press.
    ASSERT_EQ(PickAt(at), c.id);
    PressAndMove(at, c.dx, c.dy, c.shift);
    ASSERT_EQ(recorder->Names(), (std::vector<std::string>{"Begin", c.step}));
    EXPECT_EQ(recorder->calls[1].axisMode, c.axisMode);
    Release({at[0] + c.dx, at[1] + c.dy});
    EXPECT_EQ(recorder->calls.back().name, "End");
    // Each case starts from the same frame.
    app->RunCommand(4, NTZR::CVal(NTZR::CVal::TYPE_TABLE));
  }
}

TEST_F(CFeatureTransformGizmoTest, OtherButtonsOnlyStepWhileTheLeftIsHeld) {
  const std::array<double, 2> at = AtHandle(T::kFirstScaleHandle + 2);
  PressAndMove(at, 10, 10);
  // With the left button still held, events of the other buttons count as movement: one Scale from
  // PressAndMove and one from each of these two events make three.
  Send(wxEVT_RIGHT_DOWN, {at[0] + 15, at[1] + 12}, true);
  Send(wxEVT_MIDDLE_UP, {at[0] + 18, at[1] + 14}, true);
  EXPECT_EQ(recorder->Names(), (std::vector<std::string>{"Begin", "Scale", "Scale", "Scale"}));
  // The right button's release with the left one up ends it: one End.
  Send(wxEVT_RIGHT_UP, {at[0] + 18, at[1] + 14}, false);
  // The drag is already over, so this release must not add a second End.
  Send(wxEVT_LEFT_UP, {at[0] + 18, at[1] + 14}, false);
  EXPECT_EQ(recorder->Names(),
            (std::vector<std::string>{"Begin", "Scale", "Scale", "Scale", "End"}));
}

// The viewport also hands the gizmo wheel turns and double clicks: during a
// drag they keep the mouse with it, so the release far from the handle still
// ends the drag.
TEST_F(CFeatureTransformGizmoTest, WheelAndDoubleClicksDuringADragKeepTheMouse) {
  for (const wxEventType type : {wxEVT_MOUSEWHEEL, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DCLICK}) {
    SCOPED_TRACE(type);
    const std::array<double, 2> at = AtHandle(T::kFirstScaleHandle + 2);
    PressAndMove(at, 10, 10);
    Send(type, {at[0] + 10, at[1] + 10}, true);
    // Had the event dropped the capture, the far movement below would no longer reach the gizmo.
    EXPECT_EQ(canvas->GetCapturedId(), T::kFirstScaleHandle + 2);
    Send(wxEVT_MOTION, {at[0] + 150, at[1] + 120}, true);
    Release({at[0] + 150, at[1] + 120});
    // back() on an empty vector is undefined, hence the ASSERT.
    ASSERT_FALSE(recorder->calls.empty());
    EXPECT_EQ(recorder->calls.back().name, "End");
    EXPECT_EQ(Panel().GetGizmoState(), "Initial");
    app->RunCommand(4, NTZR::CVal(NTZR::CVal::TYPE_TABLE));
  }
}

TEST_F(CFeatureTransformGizmoTest, ALostCaptureEndsTheDragAsAReleaseDoes) {
  PressAndMove(AtHandle(T::kFirstScaleHandle), -20, 15);
  // Releasing a capture the window does not hold trips an assertion in wxWidgets, so it is asked
  // for first.
  if (canvas->HasCapture()) canvas->ReleaseMouse();
  wxMouseCaptureLostEvent lost;
  Viewport().OnMouseCaptureLost(lost);
  // The handler is called directly and not through Send, so the result has to be collected here.
  app->CollectUntilReady();
  EXPECT_EQ(recorder->Names(), (std::vector<std::string>{"Begin", "Scale", "End"}));
  EXPECT_EQ(Panel().GetGizmoState(), "Initial");
  EXPECT_EQ(canvas->GetCapturedId(), -1);
}

TEST_F(CFeatureTransformGizmoTest, ACornerDragIsOneUndoStepThatScalesTheIsland) {
  const NTZR::CTessora& lib = App().GetLib();
  // Two movements and a release follow; the position may still rise by one only.
  const std::int32_t before = lib.GetUndoPosition();
  const CVector2 size = App().GetGizmoSize();
  const std::array<double, 2> at = AtHandle(T::kFirstScaleHandle + 4);
  PressAndMove(at, 30, -30);
  Send(wxEVT_MOTION, {at[0] + 40, at[1] - 40}, true);
  Release({at[0] + 40, at[1] - 40});
  EXPECT_EQ(lib.GetUndoPosition(), before + 1);
  ASSERT_NE(CurrentTask(), nullptr);
  // The cast gives null if the current task is of another kind.
  EXPECT_NE(dynamic_cast<const NTZR::CTaskDeform*>(CurrentTask()), nullptr);
  // Asks for more than five percent of growth, so rounding cannot pass for a scaling: a width of
  // 0.4 has to exceed 0.42.
  EXPECT_GT(App().GetGizmoSize().x, size.x * 1.05) << "the refresh shows the scaled frame";
  ASSERT_FALSE(Echoes().empty());
  EXPECT_NE(Echoes().back().find("Deform"), std::string::npos) << Echoes().back();
}

}  // namespace
