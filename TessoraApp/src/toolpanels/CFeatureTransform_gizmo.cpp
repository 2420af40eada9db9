// The transform panel's refresh (the gizmo frame of the selection), the
// gizmo widget of the UV view and the mouse machine that turns a drag on one
// of its handles into the viewport's interactive transform.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <wx/defs.h>

#include "feature/CEditMode.h"
#include "feature/CTZRGLWidget.h"
#include "geometry/ngeomtools_fitting.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "toolpanels/CFeatureTransform.h"
#include "value/ctransform2.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"

namespace {

using NTZR::CVector2;
using NTZR::CVector3;
using RGBA = CTZRGLWidget::RGBA;
using MouseEvent = CTZRGLMouseEvent;

constexpr const char* kInitial = "Initial";
constexpr const char* kDragging = "GizmoTransform";
constexpr RGBA kGizmoColour = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr int kTriangles = 1;
constexpr int kLines = 2;
// The copy of the edit mode a drag runs with centres on the point it gives.
constexpr int kGivenCenterMode = 4;
// From this many positions on, the box is computed on all cores.
constexpr std::int64_t kParallelPositions = 4096;
// Values this close to 0 show as 0: rounding noise of a frame.
constexpr double kShownZero = 1e-10;

// Sizes in pixels.
constexpr float kOutlineWidth = 1.5f;
constexpr double kCrossHalfLength = 25.0;
constexpr double kAngleArcRadius = 22.5;
constexpr double kHandleHalfSide = 7.0;
constexpr double kDiscOffset = 70.0;
constexpr float kDiscRadius = 10.5f;
constexpr unsigned kDiscStepsPerTurn = 20;
constexpr double kArrowOffset = 21.0;
constexpr double kArrowHalfHeight = 14.0;
// The arrow is a third longer than it is high.
constexpr double kArrowLength = kArrowHalfHeight * (4.0 / 3.0);

bool IsScaleHandle(int id) {
  return id >= CFeatureTransform::kFirstScaleHandle && id <= CFeatureTransform::kLastScaleHandle;
}

bool IsGizmoHandle(int id) {
  return id >= CFeatureTransform::kFirstScaleHandle && id <= CFeatureTransform::kArrowV;
}

// Scale handle positions in the gizmo frame, as multiples of the half size,
// counter-clockwise from the (-U, -V) corner; each handle's pivot is the
// opposite point.
constexpr double kHandleDirections[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                            {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

CVector2 HandleOffset(int id, const CVector2& size) {
  const double* direction = kHandleDirections[id - CFeatureTransform::kFirstScaleHandle];
  return {direction[0] * size.x / 2.0, direction[1] * size.y / 2.0};
}

bool IsCornerHandle(int id) { return (id - CFeatureTransform::kFirstScaleHandle) % 2 == 0; }

// The edge middles on the V sides (0, -h/2) and (0, +h/2).
bool IsVSideHandle(int id) {
  return id == CFeatureTransform::kFirstScaleHandle + 1 ||
         id == CFeatureTransform::kFirstScaleHandle + 5;
}

// The UV positions of the vertices of the selected visible elements of the
// kind (islands: of the selected visible islands), a vertex once per element
// that holds it.
std::vector<CVector2> CollectSelectedPositions(const NTZR::CMultiMeshUV& mesh,
                                               NTZR::PRIMTYPES kind) {
  std::vector<CVector2> positions;
  mesh.GetUVsOfPrims(positions, kind, kind == NTZR::PRIMTYPE_ISLAND, true, false, true);
  return positions;
}

// The axis-aligned box of the positions: the refresh of every drag step
// runs it, on all cores from 4096 positions.
NTZR::CBox2D BoundingBox(const std::vector<CVector2>& positions) {
  if (positions.empty()) return {};
  double xmin = positions[0].x, xmax = xmin, ymin = positions[0].y, ymax = ymin;
  const auto count = static_cast<std::int64_t>(positions.size());
#pragma omp parallel for schedule(static) reduction(min           \
                                                    : xmin, ymin) \
    reduction(max                                                 \
              : xmax, ymax) if (count >= kParallelPositions)
  for (std::int64_t i = 0; i < count; ++i) {
    const CVector2& p = positions[static_cast<std::size_t>(i)];
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  return {xmin, xmax, ymin, ymax};
}

double ShownValue(double value) { return std::fabs(value) < kShownZero ? 0.0 : value; }

CVector3 OnPlane(const CVector2& point) { return {point.x, point.y, 0.0}; }

// Drawn in window pixels from the point's projection.
CTZRGLWidget::SPlacement ScreenPlacementAt(const CVector2& point) {
  CTZRGLWidget::SPlacement placement;
  placement.m_screenSpace = true;
  placement.m_anchor = NTZR::NewVal(OnPlane(point));
  return placement;
}

// A gizmo drawable of the UV view: red, in every pass of the widget.
CTZRGLWidget::CGLDrawable& AddGizmoDrawable(CTZRGLWidget& widget, float size) {
  CTZRGLWidget::CGLDrawable& drawable = widget.AddDrawable();
  drawable.m_uvOnly = true;
  drawable.m_style.m_colour = kGizmoColour;
  drawable.m_style.m_size = size;
  return drawable;
}

// The cross through the centre and the arc from angle 0 to the gizmo
// angle, in |degrees| / 5 + 1 equal steps.
void AddCentreMark(CTZRGLWidget& widget, const CVector2& centre, double angle) {
  CTZRGLWidget::CGLDrawable& mark = AddGizmoDrawable(widget, 1.0f);
  mark.m_placement = ScreenPlacementAt(centre);
  CVBO<float>& points = mark.m_primSet.GetPositionsUV();
  points.AddPoint2D(-kCrossHalfLength, 0.0);
  points.AddPoint2D(kCrossHalfLength, 0.0);
  points.AddPoint2D(0.0, -kCrossHalfLength);
  points.AddPoint2D(0.0, kCrossHalfLength);
  int segments = 2;
  const double steps = std::fabs(angle * 180.0 / std::numbers::pi) / 5.0 + 1.0;
  const double step = angle / steps;
  for (int k = 0; k < steps; ++k, ++segments) {
    for (const double a : {k * step, (k + 1) * step}) {
      points.AddPoint2D(kAngleArcRadius * std::cos(a), kAngleArcRadius * std::sin(a));
    }
  }
  mark.m_primSet.SetPrimitives(kLines, 0, segments);
}

}  // namespace

// ---- Refresh ---------------------------------------------------------------------------

void CFeatureTransform::OnDataChanged(NTZR::CRef) {
  CApp& app = GetHostApp();
  const CEditMode& editMode = app.GetEditMode();
  // An element mode a script stored outside 0 to 3 has no elements to
  // frame; the commands that need its kind report it.
  const int elementMode = editMode.GetElementMode();
  std::vector<CVector2> positions;
  if (elementMode >= CEditMode::ELEMENT_POINT && elementMode <= CEditMode::ELEMENT_ISLAND) {
    positions = CollectSelectedPositions(app.GetLib().GetMesh(), editMode.GetPrimType());
  }
  const NTZR::CBox2D box = BoundingBox(positions);
  const int count = static_cast<int>(positions.size());
  double angle = 0.0;
  CVector2 size(0.0, 0.0), centre(0.0, 0.0);
  if (editMode.IsBoundingBoxMode(0)) {
    NTZR::NGeomTools::ComputePrincipalAxes(positions, angle, size, centre, true);
  } else if (box.IsValid()) {
    // The world frame is the axis-aligned box itself.
    size = box.GetSize();
    centre = box.GetCenter();
  }
  app.SetGizmoFrame(box, centre, size, angle, count);
  ShowFrameValues();
  RebuildGizmo();
}

void CFeatureTransform::ShowFrameValues() {
  CApp& app = GetHostApp();
  const CVector2 centre = app.GetTransformCenter();
  const CVector2& size = app.GetGizmoSize();
  for (const auto& [key, value] :
       {std::pair{"TransU", centre.x}, std::pair{"TransV", centre.y}, std::pair{"ScaleU", size.x},
        std::pair{"ScaleV", size.y},
        std::pair{"RotW", app.GetGizmoAngle() * 180.0 / std::numbers::pi}}) {
    GetDoubleRefByPath(key) = ShownValue(value);
  }
}

CVector2 CFeatureTransform::FramePoint(const CVector2& offset) const {
  const CApp& app = GetHostApp();
  const double angle = app.GetGizmoAngle();
  const CVector2& centre = app.GetGizmoCenter();
  return {centre.x + std::cos(angle) * offset.x - std::sin(angle) * offset.y,
          centre.y + std::sin(angle) * offset.x + std::cos(angle) * offset.y};
}

bool CFeatureTransform::IsGizmoShown() {
  CApp& app = GetHostApp();
  if (app.GetGizmoCount() == 0) return false;
  if (app.GetBoolByPath("Vars.Transform.ShowTool")) return true;
  if (app.GetEditMode().IsToolMode(CEditMode::TOOL_GIZMO)) return true;
  if (m_machine.m_currentState != kInitial) return false;
  const auto uv = app.GetChildren().find(TZRID_CUSTOM_CANVASRIGHT);
  return uv != app.GetChildren().end() && uv->second->Exists("LastKeyCode") &&
         uv->second->GetIntByPath("LastKeyCode") == WXK_TAB;
}

void CFeatureTransform::RebuildGizmo() {
  DeleteGLWidgets();
  const CApp& app = GetHostApp();
  const CVector2& size = app.GetGizmoSize();
  const CVector2& centre = app.GetGizmoCenter();
  const double angle = app.GetGizmoAngle();
  CTZRGLWidgetPtr owner(new CTZRGLWidget(kGizmoPass));
  auto& widget = static_cast<CTZRGLWidget&>(*owner);
  widget.AddPickPass(kGizmoPass);
  widget.m_guard = [this](CTZRGLWidgetCompositor&, unsigned) { return IsGizmoShown(); };

  const NTZR::CTransform2 frame(size.x, size.y, angle, CVector2(0.0, 0.0), centre);
  CVector2 corners[4];
  for (unsigned i = 0; i < 4; ++i) {
    const CVector2 unit = NTZR::CBox2D(-0.5, 0.5, -0.5, 0.5).GetCorner(i);
    corners[i] = frame.Apply(unit);
  }
  CTZRGLWidget::CGLDrawable& outline = AddGizmoDrawable(widget, kOutlineWidth);
  for (unsigned i = 0; i < 4; ++i) {
    outline.m_primSet.GetPositionsUV().AddVertex(OnPlane(corners[i]));
    outline.m_primSet.GetPositionsUV().AddVertex(OnPlane(corners[(i + 1) % 4]));
  }
  outline.m_primSet.SetPrimitives(kLines, 0, 4);

  CTZRGLWidget::CGLDrawableBase area;
  area.m_uvOnly = true;
  for (const unsigned i : {0u, 1u, 2u, 0u, 2u, 3u}) {
    area.m_primSet.GetPositionsUV().AddVertex(OnPlane(corners[i]));
  }
  area.m_primSet.SetPrimitives(kTriangles, 0, 2);
  widget.AddPickDrawable(area, kTranslateArea, kGizmoPass);

  AddCentreMark(widget, centre, angle);

  const NTZR::CRot2 turned(angle, CVector2(0.0, 0.0));
  const NTZR::CBox2D handle(-kHandleHalfSide, kHandleHalfSide, -kHandleHalfSide, kHandleHalfSide);
  for (int id = kFirstScaleHandle; id <= kLastScaleHandle; ++id) {
    widget.AddBox(OnPlane(FramePoint(HandleOffset(id, size))), turned, kGizmoColour, id, handle,
                  kGizmoPass, kGizmoPass);
  }
  const CVector2 vSide = FramePoint(CVector2(0.0, size.y / 2.0));
  const NTZR::CRot2 alongV(angle + std::numbers::pi / 2.0, CVector2(0.0, 0.0));
  widget.AddArc(ScreenPlacementAt(vSide), alongV.Compose(NTZR::CTransl2(kDiscOffset, 0.0)),
                kGizmoColour, kRotateDisc, 0.0f, kDiscRadius, 0.0f,
                static_cast<float>(2.0 * std::numbers::pi), kDiscStepsPerTurn, kGizmoPass,
                kGizmoPass);
  widget.AddTriangles(OnPlane(FramePoint(CVector2(size.x / 2.0, 0.0))),
                      turned.Compose(NTZR::CTransl2(kArrowOffset, 0.0)), kGizmoColour, kArrowU,
                      kArrowHalfHeight, kArrowLength, kGizmoPass, kGizmoPass);
  widget.AddTriangles(OnPlane(vSide), alongV.Compose(NTZR::CTransl2(kArrowOffset, 0.0)),
                      kGizmoColour, kArrowV, kArrowHalfHeight, kArrowLength, kGizmoPass,
                      kGizmoPass);

  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN,
        wxEVT_RIGHT_UP, wxEVT_MOTION}) {
    widget.Bind(type, &CFeatureTransform::OnGizmoMouse, this);
  }
  m_glWidgets.push_back(std::move(owner));
}

// ---- Mouse machine -------------------------------------------------------------------

void CFeatureTransform::BuildMachine() {
  m_machine.AddState(kInitial);
  m_machine.AddState(
      kDragging, [this](MouseEvent& event) { StartDrag(event); },
      [this](MouseEvent& event) { StepDrag(event); },
      [this](MouseEvent& event) { EndDrag(event); });
  m_machine.AddTransition(
      [](const MouseEvent& event) { return event.LeftDown() && IsGizmoHandle(event.GetId()); }, "",
      kDragging);
  m_machine.AddTransition([](const MouseEvent& event) { return !event.LeftIsDown(); }, kDragging,
                          kInitial);
  m_machine.m_currentState = kInitial;
}

void CFeatureTransform::OnGizmoMouse(wxMouseEvent& event) {
  auto& glEvent = dynamic_cast<MouseEvent&>(event);
  const bool wasIdle = m_machine.m_currentState == kInitial;
  const bool idle = m_machine.Dispatch(glEvent) == kInitial;
  // The gizmo keeps the mouse while a drag runs.
  glEvent.m_capturedId = idle ? -1 : event.GetId();
  // What the gizmo had no use for (a pan over its box) is the viewport's.
  if (wasIdle && idle) event.Skip();
}

namespace {

CGLCanvas* CanvasOf(const MouseEvent& event) { return dynamic_cast<CGLCanvas*>(event.m_canvas); }

}  // namespace

void CFeatureTransform::StartDrag(MouseEvent& event) {
  CApp& app = GetHostApp();
  CEditMode saved(event.m_editMode);
  saved.SetSelectBeforeMoveTransRot(false);
  saved.SetCenterMode(kGivenCenterMode);
  app.RefEditModeBeginOperation() = saved;
  m_savedGizmoCenter = app.GetGizmoCenter();
  CGLCanvas* canvas = CanvasOf(event);
  if (canvas == nullptr) return;
  const int id = event.GetId();
  // A scale handle scales about its opposite point; the rest turn and move
  // about the centre.
  CVector2 pivot = m_savedGizmoCenter;
  if (IsScaleHandle(id)) {
    const CVector2 offset = HandleOffset(id, app.GetGizmoSize());
    pivot = FramePoint(CVector2(-offset.x, -offset.y));
  }
  canvas->currentMouse[0] = canvas->pressPoint[0] = event.GetX();
  canvas->currentMouse[1] = canvas->pressPoint[1] = event.GetY();
  canvas->BeginTransform(saved, false, pivot);
}

void CFeatureTransform::StepDrag(MouseEvent& event) {
  CGLCanvas* canvas = CanvasOf(event);
  if (canvas == nullptr) return;
  canvas->currentMouse[0] = event.GetX();
  canvas->currentMouse[1] = event.GetY();
  CEditMode scratch(GetHostApp().GetEditModeBeginOperation());
  const int id = event.GetId();
  switch (id) {
    case kTranslateArea:
      if (event.ShiftDown()) {
        // Shift keeps the translation to the axis the mouse moved most along.
        const int dx = std::abs(event.GetX() - canvas->pressPoint[0]);
        const int dy = std::abs(event.GetY() - canvas->pressPoint[1]);
        scratch.SetAxisEnableMode(dx > dy ? 0 : 1);
      }
      canvas->DragTranslate(scratch);
      return;
    case kArrowU:
    case kArrowV:
      scratch.SetAxisEnableMode(id == kArrowU ? 0 : 1);
      canvas->DragTranslate(scratch);
      return;
    case kRotateDisc:
      canvas->DragRotate(scratch);
      return;
    default:
      break;
  }
  if (!IsScaleHandle(id)) return;
  if (event.AltDown()) canvas->dragCenter = m_savedGizmoCenter;
  // Shift: free scaling (corners) or one axis (edge middles); otherwise
  // uniform, driven by the distance along the handle's own axis.
  int axisMode = 0;
  if (IsCornerHandle(id)) {
    axisMode = event.ShiftDown() ? 3 : 2;
  } else if (IsVSideHandle(id)) {
    axisMode = event.ShiftDown() ? 1 : 5;
  } else {
    axisMode = event.ShiftDown() ? 0 : 4;
  }
  scratch.SetAxisEnableMode(axisMode);
  canvas->DragScale(scratch);
}

void CFeatureTransform::EndDrag(MouseEvent& event) {
  if (CGLCanvas* canvas = CanvasOf(event)) {
    canvas->EndTransform(GetHostApp().GetEditModeBeginOperation());
  }
}
