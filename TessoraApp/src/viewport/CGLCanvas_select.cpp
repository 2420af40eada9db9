// Selection under the mouse: the click operations pick one element from the
// element pick image and the area operation builds the frustum from the eye
// through the outline; each completes its caller's select parameters and runs
// the select command once. GUI thread.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/ctessora.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "value/cmatrix3.h"
#include "value/paramschema.h"
#include "viewport/CGLCanvas.h"
#include "viewport/PickScanner.h"
#include "viewport/PolyMagicWand.h"

namespace {

namespace NSelect = NTZR::NParamSchema::NSelect;

// Vertices and edges are thin: the id nearest the pointer in a 13 x 13
// block. Faces and islands cover the pixel under the pointer.
constexpr unsigned kThinElementFlags = PickScanner::FLAG_WIDEN_13X13 | PickScanner::FLAG_FIRST_ONLY;
constexpr unsigned kAreaElementFlags =
    PickScanner::FLAG_SINGLE_PIXEL_AS_2X2 | PickScanner::FLAG_FIRST_ONLY;

// An outline narrower and lower than this many pixels is a click.
constexpr double kClickSizedOutline = 4.0;
// The frustum reaches past anything a viewport shows.
constexpr double kFrustumHeight = 1e10;

// The outline areas, by the edit mode's "AreaTool".
constexpr int kRectangleArea = 0;
constexpr int kCircleArea = 3;
constexpr double kCircleStep = std::numbers::pi / 18.0;

const NTZR::CMultiMeshUV& DocumentMesh() { return GetHostApp().GetLib().GetMesh(); }

const NTZR::CVal& Prefs() { return *GetAppHost().GetAppFeature().GetNode("Prefs"); }

void EnableAutoHideWhenSet(NTZR::CTaskSelectParams& parameters) {
  if (GetHostApp().GetEditMode().GetAutoHideMode()) parameters.Enable(NSelect::kAutoHideIslands);
}

void AddClickedId(NTZR::CTaskSelectParams& parameters, unsigned id) {
  parameters.AddID(static_cast<std::int32_t>(id));
  parameters.Enable(NSelect::kList);
}

// The select command (the command takes its own copy of the parameters);
// its result is not waited for: the mesh display shows the selection when it
// arrives.
void RunSelectCommand(const NTZR::CTaskSelectParams& parameters, bool echo) {
  GetAppHost().ExecuteCommand(TZRID_CMD_SELECT, parameters, echo, 0, true);
}

// The loop limits the preferences switch on.
void AddLoopLimits(NTZR::CTaskSelectParams& parameters) {
  const NTZR::CVal& prefs = Prefs();
  if (prefs.GetBoolByPath("EdgeLoopMaxAngleEnable")) {
    parameters.Add(NSelect::kLoop_MaxAngle,
                   NTZR::NewVal(prefs.GetDoubleByPath("EdgeLoopMaxAngle")));
  }
  if (prefs.GetBoolByPath("EdgeLoopMaxNumEnable")) {
    parameters.Add(NSelect::kLoop_MaxNum, NTZR::NewVal(prefs.GetIntByPath("EdgeLoopMaxNum")));
  }
  if (prefs.GetBoolByPath("EdgeLoopGeometryBased")) parameters.Enable(NSelect::kLoop_GeometryBased);
}

// The eye and the viewing direction in world space: the translation and the
// negated third column of the inverse model-view. The model-view is rigid
// (translations and a rotation), so its inverse is the affine one.
void ReadEye(NTZR::CVector3& apex, NTZR::CVector3& viewingDirection) {
  GLdouble modelView[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  NTZR::CMatrix3 linear;
  for (unsigned row = 0; row < 3; ++row)
    for (unsigned column = 0; column < 3; ++column)
      linear(row, column) = modelView[column * 4 + row];
  bool singular = false;
  const NTZR::CMatrix3 inverse = linear.Inverse(singular, 0.0);
  const NTZR::CVector3 translation(modelView[12], modelView[13], modelView[14]);
  apex = -(inverse * translation);
  viewingDirection = -inverse.GetColumnZ();
}

}  // namespace

void CGLCanvas::SelectPointUnderMouse(NTZR::CTaskSelectParams parameters) {
  EnableAutoHideWhenSet(parameters);
  parameters.SetPrimType(NTZR::PRIMTYPE_VERTEX);
  if (const auto id = PickIdAtMouse(CEditMode::ELEMENT_POINT, kThinElementFlags))
    AddClickedId(parameters, *id);
  RunSelectCommand(parameters, true);
}

void CGLCanvas::SelectPolygonUnderMouse(NTZR::CTaskSelectParams parameters) {
  // Faces are picked by triangle: the select task widens them to polygons.
  parameters.SetPrimType(NTZR::PRIMTYPE_TRIANGLE);
  EnableAutoHideWhenSet(parameters);
  if (const auto id = PickIdAtMouse(CEditMode::ELEMENT_POLYGON, kAreaElementFlags))
    AddClickedId(parameters, *id);
  RunSelectCommand(parameters, !parameters.Exists(NSelect::kHighlight));
}

void CGLCanvas::SelectIslandUnderMouse(NTZR::CTaskSelectParams parameters) {
  parameters.SetPrimType(NTZR::PRIMTYPE_ISLAND);
  EnableAutoHideWhenSet(parameters);
  // UV tiles (ids from 0x400000) and other widgets draw ids above the island
  // count: such an id still runs the command, without an island.
  const auto id = PickIdAtMouse(CEditMode::ELEMENT_ISLAND, kAreaElementFlags);
  if (id && *id < DocumentMesh().GetIslandsNB()) AddClickedId(parameters, *id);
  RunSelectCommand(parameters, true);
}

void CGLCanvas::SelectEdgeUnderMouse(NTZR::CTaskSelectParams parameters) {
  EnableAutoHideWhenSet(parameters);
  parameters.SetPrimType(NTZR::PRIMTYPE_EDGE);
  if (is3D) parameters.Enable(NSelect::kXYZSpace);
  const bool highlight = parameters.IsEnabled(NSelect::kHighlight);
  const auto id = PickIdAtMouse(CEditMode::ELEMENT_EDGE, kThinElementFlags);
  if (!id) {
    // A click into the void still runs, so that a reset or a highlight is
    // cleared, but never as a loop or a path.
    if (highlight || (!parameters.IsEnabled(NSelect::kResetBeforeIfUnselected) &&
                      !parameters.IsEnabled(NSelect::kResetBefore))) {
      parameters.Remove(NSelect::kLoop);
      parameters.Remove(NSelect::kShortestPath);
    }
  } else {
    const NTZR::CMultiMeshUV& mesh = DocumentMesh();
    // Another widget's id.
    if (*id >= mesh.GetEdgesNB()) return;
    if (parameters.IsEnabled(NSelect::kLoop)) {
      parameters.AddID(static_cast<std::int32_t>(*id));
      if (highlight && mesh.GetEdge(*id).HasProperty(NTZR::CEdgeUV::PROPERTY_SELECTED)) {
        // A highlighted loop from a selected edge follows the arc instead.
        parameters.Remove(NSelect::kLoop, true);
        parameters.Add(NSelect::kArc, NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
      } else {
        AddLoopLimits(parameters);
      }
    } else if (parameters.IsEnabled(NSelect::kShortestPath)) {
      // No start: the select task starts the path at the last selected (or
      // highlighted) edge only when the request names none.
      parameters.Add(NSelect::kShortestPath_EndID, NTZR::NewVal(static_cast<int>(*id)));
    } else {
      parameters.AddID(static_cast<std::int32_t>(*id));
      if (!parameters.IsEnabled(NSelect::kArc)) parameters.Enable(NSelect::kList);
    }
  }
  RunSelectCommand(parameters, !highlight);
}

void CGLCanvas::SelectInArea(bool select, bool resetBefore) {
  // Nothing was outlined: there is no area and no click to fall back to.
  if (selectionArea.empty()) return;
  Redraw(REDRAW_PICK);
  const CEditMode& editMode = GetHostApp().GetEditMode();
  const int elementMode = editMode.GetElementMode();
  if (elementMode < CEditMode::ELEMENT_POINT || elementMode > CEditMode::ELEMENT_ISLAND) return;
  NTZR::CTaskSelectParams parameters(static_cast<std::uint32_t>(NTZR::CVal::FLAG_ADD_DEFAULT));
  parameters.SetPrimType(editMode.GetPrimType());
  if (resetBefore) parameters.Enable(NSelect::kResetBefore);
  parameters.Enable(select ? NSelect::kSelect : NSelect::kDeSelect);
  if (is3D) parameters.Enable(NSelect::kXYZSpace);
  EnableAutoHideWhenSet(parameters);
  if (elementMode == CEditMode::ELEMENT_POLYGON) AddWandParams(parameters);

  const auto [xMin, xMax] = std::minmax_element(
      selectionArea.begin(), selectionArea.end(),
      [](const std::array<double, 2>& a, const std::array<double, 2>& b) { return a[0] < b[0]; });
  const auto [yMin, yMax] = std::minmax_element(
      selectionArea.begin(), selectionArea.end(),
      [](const std::array<double, 2>& a, const std::array<double, 2>& b) { return a[1] < b[1]; });
  if ((*xMax)[0] - (*xMin)[0] < kClickSizedOutline &&
      (*yMax)[1] - (*yMin)[1] < kClickSizedOutline) {
    switch (elementMode) {
      case CEditMode::ELEMENT_POINT:
        SelectPointUnderMouse(parameters);
        break;
      case CEditMode::ELEMENT_EDGE:
        SelectEdgeUnderMouse(parameters);
        break;
      case CEditMode::ELEMENT_POLYGON:
        SelectPolygonUnderMouse(parameters);
        break;
      default:
        SelectIslandUnderMouse(parameters);
        break;
    }
    return;
  }
  // Fewer than three points enclose nothing: a two-point lasso is a stroke,
  // not an area.
  if (selectionArea.size() < 3) return;

  parameters.Enable(NSelect::kFilterIslandVisible);
  SetProjection();
  std::vector<double> section;
  section.reserve(selectionArea.size() * 3);
  for (const auto& point : selectionArea) {
    const NTZR::CVector3 onNearPlane = Unproject(point[0], point[1], 0.0);
    section.insert(section.end(), {onNearPlane[0], onNearPlane[1], onNearPlane[2]});
  }
  parameters.Add(NSelect::kPyramidalFrustum_Section, NTZR::NewVal(section));
  NTZR::CVector3 apex, viewingDirection;
  ReadEye(apex, viewingDirection);
  parameters.Add(NSelect::kPyramidalFrustum_SectionNormal, NTZR::NewVal(viewingDirection));
  parameters.Add(NSelect::kPyramidalFrustum_Height, NTZR::NewVal(kFrustumHeight));
  parameters.Add(NSelect::kPyramidalFrustum_Apex, NTZR::NewVal(apex));
  // With faces shown only the front surface is selected.
  if (showFaces) parameters.Enable(NSelect::kRaycast);
  parameters.Enable(NSelect::kCrossing);
  RunSelectCommand(parameters, true);
}

void CGLCanvas::StartSelectionArea() { selectionArea = {{currentMouse[0], currentMouse[1]}}; }

void CGLCanvas::UpdateSelectionArea(const CEditMode& editMode) {
  const double pressX = pressPoint[0], pressY = pressPoint[1];
  const double mouseX = currentMouse[0], mouseY = currentMouse[1];
  switch (editMode.GetIntByPath("AreaTool")) {
    case kRectangleArea:
      selectionArea = {{pressX, pressY}, {mouseX, pressY}, {mouseX, mouseY}, {pressX, mouseY}};
      break;
    case kCircleArea: {
      const double radius = std::hypot(mouseX - pressX, mouseY - pressY);
      selectionArea.clear();
      // The angle is accumulated, not multiplied: after 36 steps it is just
      // below a full turn, which gives the 37th point beside the first.
      for (double angle = 0.0; angle < 2.0 * std::numbers::pi; angle += kCircleStep) {
        selectionArea.push_back(
            {pressX + radius * std::cos(angle), pressY + radius * std::sin(angle)});
      }
      break;
    }
    default:
      selectionArea.push_back({mouseX, mouseY});
      break;
  }
}

void CGLCanvas::MoveSelectionAreaLastPoint() {
  if (selectionArea.size() == 1) {
    selectionArea.push_back({currentMouse[0], currentMouse[1]});
  } else if (!selectionArea.empty()) {
    selectionArea.back() = {currentMouse[0], currentMouse[1]};
  }
}
