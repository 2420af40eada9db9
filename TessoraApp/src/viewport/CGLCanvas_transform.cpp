// The interactive transforms of CGLCanvas: move, rotate and scale of the
// selection or of one island as one deform task from the press to the
// release, and the snapping of the drag to the UV grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "edit/ctaskdeform.h"
#include "engine/deformpaintparams.h"
#include "engine/selectparams.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CApp.h"
#include "value/primtypes.h"
#include "viewport/CGLCanvas.h"
#include "viewport/GestureTasks.h"
#include "viewport/UVTileBox.h"

namespace {

using NTZR::CRef;
using NTZR::CVector2;
using NTZR::NewVal;

constexpr double kNoGuide = std::numeric_limits<double>::max();

const NTZR::CVal& AppTree() { return GetAppHost().GetAppFeature(); }

double Dot(const CVector2& a, const CVector2& b) { return a.x * b.x + a.y * b.y; }
CVector2 Minus(const CVector2& a, const CVector2& b) { return {a.x - b.x, a.y - b.y}; }
double Length(const CVector2& a) { return std::sqrt(Dot(a, a)); }

// The scale that carries from onto to, or 1 when from is within a pixel of
// nothing: a press on the drag centre (or on an axis through it) has no
// measurable distance to scale.
double ScaleRatio(double to, double from, double pixel) {
  // Only the test uses the absolute value. The ratio keeps its sign, so a mouse that crosses to
  // the other side of the centre gives a negative scale, which mirrors.
  return std::fabs(from) < pixel ? 1.0 : to / from;
}

// The fractional grid position of one snap candidate on one axis, shifted by
// a quarter step so that a point within a quarter step either side of a line
// gets a fraction below one half.
double GridFraction(double position, double origin, double step) {
  // With origin 0 and step 0.1, position 0.32 gives 3.45 and so the fraction 0.45, and 0.28 gives
  // 3.05 and so 0.05. Both are below one half and belong to the line at 0.3; 0.36 gives 0.85 and
  // does not snap. SnapDragToGrid subtracts the quarter again to get the distance from the line.
  const double f = (position - origin) / step + 0.25;
  // Rounding down, not towards zero, keeps the fraction from going negative for positions below
  // the origin.
  return f - std::floor(f);
}

}  // namespace

// Moves a point into the frame at dragCenter turned by dragFrameAngle, applies the drag there and
// moves it back; the innermost transform acts first. With centre (0.5, 0.5), angle 0 and scale 2,
// the point (0.6, 0.5) becomes (0.1, 0), then (0.2, 0), and ends at (0.7, 0.5). dragTranslation is
// therefore measured along the frame's axes, not along U and V.
NTZR::CTransform2 CGLCanvas::ComposeDragTransform() const {
  const NTZR::CTransform2 local(dragScale.x, dragScale.y, dragRotation, CVector2(0.0, 0.0),
                                dragTranslation);
  const NTZR::CTransform2 frame(dragFrameAngle, CVector2(0.0, 0.0), dragCenter);
  return frame.Compose(local.Compose(frame.GetInverse()));
}

// Serves both ends of the gesture: BeginTransform builds the task from it, and EndTransform the
// command that is echoed. A parameter added here reaches both.
NTZR::CRef CGLCanvas::BuildSelectionDragParams(const CEditMode& editMode, bool beginning,
                                               const NTZR::CTransform2& transform) {
  using Keys = NTZR::CTaskDeformParams;
  const std::string primTypeName = NTZR::PrimTypeName(editMode.GetPrimType());
  CRef parameters = GestureTasks::NewDeformParams(primTypeName);
  parameters->Add(Keys::kProcessSelection, NewVal(true));
  // For this mode BeginTransform puts dragCenter at the origin, so the matrix brings no centre of
  // its own and the task is told the centre mode by name.
  if (editMode.GetCenterMode() == 0) {
    parameters->Add(Keys::kCenterMode, NewVal(std::string("MultiCOG")));
  }
  parameters->Add(Keys::kTransform, NewVal(transform.GetMatrix3()));
  // Islands go without the proportional fall-off and the real-time optimize settings, which apply
  // to the other element modes.
  if (editMode.IsElementMode(CEditMode::ELEMENT_ISLAND)) return parameters;
  GestureTasks::AddProportionalFallOff(*parameters, GetScreenToWorldFactor());
  GestureTasks::AddRealTimeOptimize(*parameters, primTypeName, beginning);
  return parameters;
}

// Names the islands by ID and does not ask for the selection to be processed, so an island drag
// leaves the selection out of it. The list is empty when the press hit no island.
NTZR::CRef CGLCanvas::BuildIslandDragParams(const NTZR::CTransform2& transform) const {
  CRef parameters = GestureTasks::NewDeformParams(NTZR::PrimTypeName(NTZR::PRIMTYPE_ISLAND));
  parameters->Add(NTZR::CTaskDeformParams::kIDs, NewVal(dragIslandIDs));
  parameters->Add(NTZR::CTaskDeformParams::kTransform, NewVal(transform.GetMatrix3()));
  return parameters;
}

void CGLCanvas::BeginTransform(const CEditMode& editMode, bool resetIfUnselected,
                               const NTZR::CVector2& point) {
  // The select command is issued before the deform task is posted, because the task works on the
  // selection.
  if (editMode.GetSelectBeforeMoveTransRot()) {
    NTZR::CTaskSelectParams select(NTZR::CVal::FLAG_ADD_DEFAULT);
    if (resetIfUnselected) select.Enable("ResetBeforeIfUnselected");
    select.Enable("Select");
    switch (editMode.GetElementMode()) {
      case 0:
        SelectPointUnderMouse(select);
        break;
      case 1:
        SelectEdgeUnderMouse(select);
        break;
      case 2:
        SelectPolygonUnderMouse(select);
        break;
      case 3:
        SelectIslandUnderMouse(select);
        break;
      default:
        break;
    }
  }
  const CRef parameters = BuildSelectionDragParams(editMode, true, NTZR::CTransform2());
  GestureTasks::PostGestureTask(CRef(new NTZR::CTaskDeform(parameters)));

  // Each drag method writes just its own one of these values, while ComposeDragTransform uses all
  // three. The others must be neutral, or an earlier gesture would leak into this one.
  dragTranslation = {0.0, 0.0};
  dragScale = {1.0, 1.0};
  dragRotation = 0.0;
  const CApp& app = GetHostApp();
  // The centre is fixed at the press: the gizmo's centre, the pressed point, the user's stored
  // centre or the point the caller passed. An unlisted mode keeps the previous centre.
  switch (editMode.GetCenterMode()) {
    case 0:
      dragCenter = {0.0, 0.0};
      break;
    case 1:
      dragCenter = app.GetGizmoCenter();
      break;
    case 2: {
      const NTZR::CVector3 pressed = UnprojectAtOriginDepth(pressPoint[0], pressPoint[1]);
      dragCenter = {pressed[0], pressed[1]};
      break;
    }
    case 3:
      dragCenter = {AppTree().GetDoubleByPath("Vars.Transform.UserCenterU"),
                    AppTree().GetDoubleByPath("Vars.Transform.UserCenterV")};
      break;
    case 4:
      dragCenter = point;
      break;
    default:
      break;
  }
  // In bounding box mode 0 the drag axes follow the gizmo's angle; otherwise they are U and V.
  dragFrameAngle = editMode.IsBoundingBoxMode(0) ? app.GetGizmoAngle() : 0.0;
  // Snapping adds the whole translation since the press to these, so they must stay at their
  // values from the press and not follow the drag.
  dragStartCenter = app.GetGizmoCenter();
  dragStartBox = app.GetGizmoBox();
}

void CGLCanvas::DragTranslate(const CEditMode& editMode) {
  // Measured from the press, not from the last event, so errors do not add up and a skipped event
  // loses nothing. The y difference is reversed because window y grows downwards.
  const CVector2 step = GestureTasks::PixelStepInFrame(
      currentMouse[0] - pressPoint[0], pressPoint[1] - currentMouse[1], dragFrameAngle,
      editMode.GetAxisEnableMode());
  const NTZR::CVector3 world = PixelsToWorld(step.x, step.y);
  dragTranslation = {world[0], world[1]};
  GestureTasks::ShowStatus("Relative Translation U=" + GestureTasks::FormatNumber(world[0]) +
                           " V=" + GestureTasks::FormatNumber(world[1]));
  // Translation is the one drag that may snap; rotation and scale pass false.
  ApplyRelativeTransform(editMode, AppTree().GetBoolByPath("Prefs.Grid.SnapOn"));
}

void CGLCanvas::DragRotate(const CEditMode& editMode) {
  // An update skipped while the host is busy is made good by the next one, since the angle is
  // computed afresh from the press.
  if (GetAppHost().IsBusy()) return;
  // 800 pixels up turn by about one full turn.
  dragRotation = static_cast<double>(6.28f) * (pressPoint[1] - currentMouse[1]) / 800.0;
  const double stepDegrees = AppTree().GetDoubleByPath("Vars.Transform.RotWInc");
  // Truncation makes the angle wait until a full step is reached, in both directions. With steps
  // of 15 degrees, 120 pixels up give about 54 degrees, which becomes 45. A step of zero is
  // excluded because it would divide by zero.
  if (editMode.GetRotationByStep() && stepDegrees != 0.0) {
    const double step = stepDegrees * std::numbers::pi / 180.0;
    dragRotation = std::trunc(dragRotation / step) * step;
  }
  GestureTasks::ShowStatus("Relative Rotation " +
                           GestureTasks::FormatNumber(dragRotation * 180.0 / std::numbers::pi) +
                           " degrees");
  ApplyRelativeTransform(editMode, false);
}

// Compares the mouse with the press, both seen from dragCenter and projected onto the frame's
// axes. A press 0.2 from the centre along an axis and a mouse at 0.3 give a scale of 1.5 on that
// axis.
void CGLCanvas::DragScale(const CEditMode& editMode) {
  if (GetAppHost().IsBusy()) return;
  const NTZR::CVector3 pressed = UnprojectAtOriginDepth(pressPoint[0], pressPoint[1]);
  const NTZR::CVector3 current = UnprojectAtOriginDepth(currentMouse[0], currentMouse[1]);
  const CVector2 a = Minus({pressed[0], pressed[1]}, dragCenter);
  const CVector2 b = Minus({current[0], current[1]}, dragCenter);
  const CVector2 axisX(std::cos(dragFrameAngle), std::sin(dragFrameAngle));
  const CVector2 axisY(std::cos(dragFrameAngle + std::numbers::pi / 2.0),
                       std::sin(dragFrameAngle + std::numbers::pi / 2.0));
  // One pixel in world units is the smallest press distance that ScaleRatio divides by. Anything
  // nearer would make the scale jump wildly.
  const double pixel = GetOriginPixelWorldSize();
  double su = ScaleRatio(Dot(b, axisX), Dot(a, axisX), pixel);
  double sv = ScaleRatio(Dot(b, axisY), Dot(a, axisY), pixel);
  // Mode 0 scales along the first axis only and mode 1 along the second. Modes 4 and 5 apply one
  // axis's ratio to both, and unlisted modes keep the two ratios independent.
  switch (editMode.GetAxisEnableMode()) {
    case 0:
      sv = 1.0;
      break;
    case 1:
      su = 1.0;
      break;
    case 2:
      // Lengths carry no sign, so unlike the per-axis ratios this one cannot mirror.
      su = sv = ScaleRatio(Length(b), Length(a), pixel);
      break;
    case 4:
      sv = su;
      break;
    case 5:
      su = sv;
      break;
    case 6: {
      // Screen-space uniform: 100 pixels right or up double the size.
      const double dx = currentMouse[0] - pressPoint[0];
      const double dy = currentMouse[1] - pressPoint[1];
      // The two directions are averaged: 100 pixels right alone give s1 = 2 and s2 = 1, so a scale
      // of 1.5, and another 100 up make it 2. Each part stops at zero, so dragging far left or
      // down shrinks to nothing but never mirrors.
      const double s1 = std::max(0.0, 2.0 * dx / 200.0 + 1.0);
      const double s2 = std::max(0.0, 1.0 - 2.0 * dy / 200.0);
      su = sv = (s1 + s2) / 2.0;
      break;
    }
    default:
      break;
  }
  dragScale = {su, sv};
  GestureTasks::ShowStatus("Relative Scale SU=" + GestureTasks::FormatNumber(su) +
                           " SV=" + GestureTasks::FormatNumber(sv));
  ApplyRelativeTransform(editMode, false);
}

// Corrects dragTransform in place and sets the guides, so ComposeDragTransform must have run and
// the guides must have been cleared. Each early return leaves the drag unsnapped.
void CGLCanvas::SnapDragToGrid(int axisEnableMode) {
  const std::optional<NTZR::CBox3D> tile = ReadUVTileBox(AppTree());
  if (!tile) return;
  // The distance between grid lines: a tile 1 wide with 10 subdivisions gives 0.1.
  const double stepU = tile->GetSizeX() / AppTree().GetDoubleByPath("Prefs.Grid.SubdivU");
  const double stepV = tile->GetSizeY() / AppTree().GetDoubleByPath("Prefs.Grid.SubdivV");
  // A flat tile or a zero subdivision has no grid to snap to.
  if (!std::isfinite(stepU) || !std::isfinite(stepV) || stepU <= 0.0 || stepV <= 0.0) return;
  const NTZR::CVector3 origin = tile->GetCorner(0);

  const CVector2 boxCenter = dragStartBox.GetCenter();
  const CVector2 half(dragStartBox.GetSizeX() / 2.0, dragStartBox.GetSizeY() / 2.0);
  // Three points can catch a line: the gizmo's centre and two opposite corners of the box, all as
  // they were at the press. Adding the translation alone is enough, because the drag that snaps
  // neither scales nor rotates.
  const CVector2 candidates[] = {dragStartCenter, boxCenter + half, Minus(boxCenter, half)};
  const CVector2 translation = dragTransform.GetTranslation();
  double bestU = 1.0, bestV = 1.0;
  CVector2 atU, atV;
  // U and V choose their candidates separately, so the centre may snap in U while a corner snaps
  // in V. The smallest fraction wins.
  for (const CVector2& candidate : candidates) {
    const double fracU = GridFraction(candidate.x + translation.x, origin[0], stepU);
    const double fracV = GridFraction(candidate.y + translation.y, origin[1], stepV);
    if (fracU < bestU) {
      bestU = fracU;
      atU = candidate;
    }
    if (fracV < bestV) {
      bestV = fracV;
      atV = candidate;
    }
  }
  CVector2 snapped = translation;
  // A drag limited to the second axis must not be shifted along U, nor one limited to the first
  // along V. For the fraction 0.45 and step 0.1 the shift is 0.02 back, which takes 0.32 to 0.30.
  if (bestU < 0.5 && axisEnableMode != 1) {
    snapped.x -= (bestU - 0.25) * stepU;
    // The snapped translation plus the candidate's start position is the grid line itself, which
    // is where the guide is drawn.
    snapGuide[0] = snapped.x + atU.x;
  }
  if (bestV < 0.5 && axisEnableMode != 0) {
    snapped.y -= (bestV - 0.25) * stepV;
    snapGuide[1] = snapped.y + atV.y;
  }
  // The shift applied after the drag's transform moves its translation only.
  dragTransform = NTZR::CTransform2(Minus(snapped, translation)).Compose(dragTransform);
}

// The common last step of the three drags. It posts the whole transform since the press, not an
// increment, and keeps it in dragTransform for the end of the gesture. While the host is busy, the
// previous transform and guides stay in force.
void CGLCanvas::ApplyRelativeTransform(const CEditMode& editMode, bool snap) {
  if (GetAppHost().IsBusy()) return;
  dragTransform = ComposeDragTransform();
  // Cleared before snapping, so that a guide disappears as soon as the drag leaves its line.
  snapGuide[0] = snapGuide[1] = kNoGuide;
  if (snap) SnapDragToGrid(editMode.GetAxisEnableMode());
  GestureTasks::PostUpdate(NewVal(dragTransform.GetMatrix3()));
}

void CGLCanvas::EndTransform(const CEditMode& editMode) {
  // Uses the stored dragTransform, which includes the snap shift, and does not compose it anew, so
  // the echoed command matches the last update posted.
  const CRef parameters = BuildSelectionDragParams(editMode, false, dragTransform);
  GestureTasks::EchoCommand(TZRID_CMD_DEFORM, *parameters);
  GestureTasks::PostEndDo();
  snapGuide[0] = snapGuide[1] = kNoGuide;
}

void CGLCanvas::BeginIslandDrag() {
  // Must run before the task is created, because BuildIslandDragParams reads the list filled from
  // this result.
  const int id = UnderMouse(CEditMode::ELEMENT_ISLAND, -1, -1);
  dragIslandIDs.clear();
  if (id != -1) dragIslandIDs.push_back(id);
  // Posted even when no island was hit, with an empty ID list, so that EndIslandDrag has a task to
  // end.
  GestureTasks::PostGestureTask(
      CRef(new NTZR::CTaskDeform(BuildIslandDragParams(NTZR::CTransform2()))));
  dragTranslation = {0.0, 0.0};
  dragScale = {1.0, 1.0};
  dragRotation = 0.0;
  if (id == -1) return;
  const NTZR::CSubMesh& island =
      GetHostApp().GetLib().GetMesh().GetIsland(static_cast<std::uint32_t>(id));
  // The island's own UV box takes the place of the gizmo's box and centre, which BeginTransform
  // uses. The frame is not turned, so the axes are U and V.
  const NTZR::CBox3D box = island.Get("BBoxUV")->GetBox3d();
  dragStartBox = NTZR::CBox2D(box.GetXMin(), box.GetXMax(), box.GetYMin(), box.GetYMax());
  dragCenter = dragStartBox.GetCenter();
  dragFrameAngle = 0.0;
  dragStartCenter = dragCenter;
}

// The counterpart of EndTransform for BeginIslandDrag: the echoed command names the island by the
// IDs stored at the press, whatever is under the mouse by now.
void CGLCanvas::EndIslandDrag() {
  GestureTasks::EchoCommand(TZRID_CMD_DEFORM, *BuildIslandDragParams(dragTransform));
  GestureTasks::PostEndDo();
  snapGuide[0] = snapGuide[1] = kNoGuide;
}
