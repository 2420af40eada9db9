// The transform panel's registration, layout, axis toggles and numeric
// transform; its refresh, gizmo and drags are in CFeatureTransform_gizmo.cpp.
#include "toolpanels/CFeatureTransform.h"

#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "engine/deformpaintparams.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CEditModeBoolBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "panellogic/PanelBinders.h"
#include "value/cmatrix3.h"
#include "value/ctransform2.h"
#include "value/primtypes.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/GestureTasks.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector2;
using NTZR::NewVal;

// The value that the User radio writes to the center mode. The same constant decides when the
// center fields are shown and when a numeric transform moves the stored center; the other three
// modes are plain literals in the radio table.
constexpr int kUserCenterMode = 3;
// These numbers are stored in "Vars.EditMode.AxisEnableMode", so they cannot be renumbered here
// alone. They are modes, not the masks given to the axis toggles.
constexpr int kAxisUOnly = 0;
constexpr int kAxisVOnly = 1;
constexpr int kAxisBoth = 2;
constexpr int kCenterFieldWidth = 70;
constexpr int kFrameFieldWidth = 100;
// TransformToFrameValue writes the same two entries through the Vars tree, where their path has no
// "Vars." prefix. Renaming an entry means changing both spellings.
constexpr const char* kUserCenterUPath = "Vars.Transform.UserCenterU";
constexpr const char* kUserCenterVPath = "Vars.Transform.UserCenterV";
// Panel-local entries the five frame fields show.
constexpr const char* kScaleUKey = "ScaleU";
constexpr const char* kScaleVKey = "ScaleV";
constexpr const char* kTransUKey = "TransU";
constexpr const char* kTransVKey = "TransV";
// Holds degrees, as the field shows them; the transforms are built from radians, so each read is
// converted.
constexpr const char* kRotWKey = "RotW";
constexpr const char* kRefusedText =
    "Transform refused: the values give no finite transform (a value that is not a number?). "
    "Nothing was changed.";

// The smallest normal float: a frame size below it has no measurable extent.
constexpr double kSmallestExtent = FLT_MIN;

// The axis toggles read the axis mask of the edit mode and write nothing:
// the panel's handler runs the set command itself.
CRef NewAxisBinder(int mask) {
  return CRef(new CEditModeBoolBinder(CEditModeBoolBinder::ETested::AxisEnableMask, mask));
}

// One NaN or infinite entry is enough to fail. Finite input can still overflow: a typed size of
// 1e300 over a frame size of 1e-10 asks for a factor of 1e310, more than a double can hold.
bool IsFinite(const NTZR::CMatrix3& m) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (!std::isfinite(m(row, column))) return false;
    }
  }
  return true;
}

// The user-centre field's value; a typed value that is not finite is
// refused before anything is written, since every numeric transform and
// centre-mode drag reads it.
CRef NewUserCenterBinder(const char* path) {
  // The two lambdas keep the bare pointer, so the path must outlive the binder; the constants
  // passed in this file do.
  return CRef(new CCustomBinder(
      CVal::TYPE_DOUBLE,
      [path](CCustomBinder& binder) { binder.GetDoubleRef() = GetHostApp().GetDoubleByPath(path); },
      [path](CCustomBinder&, const CVal& value) {
        // Returning before the write leaves the stored center untouched, and the getter goes on
        // reading that old value.
        if (!std::isfinite(value.GetDouble())) {
          GetHostApp().LogError(
              "Transform: the user center must be a finite number; it is "
              "unchanged.");
          return;
        }
        // A temporary path binder does the actual write, so this binder adds just the finite check
        // in front of it.
        CBinder(path, CVal()).Set(value);
      }));
}

// Half the UV canvas's width in UV units, which a screen-space fall-off
// distance is measured in; 1 while there is no UV canvas to measure.
double UVScreenToWorldFactor() {
  // The cast gives null both when no viewport has this id and when the one found is of another
  // type.
  auto* viewport =
      dynamic_cast<CFeatureViewport*>(GetHostApp().FindViewport(TZRID_CUSTOM_CANVASRIGHT));
  // The canvas is tested separately because a viewport can exist without one. A factor of 1 then
  // leaves the distance unscaled.
  if (viewport == nullptr || viewport->canvas == nullptr) return 1.0;
  return viewport->canvas->GetScreenToWorldFactor();
}

// x -> R(angle) diag(size) x + centre, the gizmo frame as a transform.
NTZR::CTransform2 FrameTransform(const CVector2& size, double angle, const CVector2& centre) {
  // Scales first, then rotates, then moves. With size (2, 1), angle 0 and center (5, 0), the point
  // (1, 1) goes to (2, 1) and then to (7, 1).
  return NTZR::CTransform2(size.x, size.y, angle, CVector2(0.0, 0.0), centre);
}

// The inverse of FrameTransform, built from its parts: a general inverse
// would take a frame of tiny (yet measurable) extent for a singular one.
NTZR::CTransform2 InverseFrameTransform(const CVector2& size, double angle,
                                        const CVector2& centre) {
  // Neither size may be zero, because both are divided by; TransformToFrameValue replaces sizes
  // below kSmallestExtent before it calls this. At that limit the reciprocal is about 8.5e37,
  // still finite.
  const NTZR::CTransform2 unscale(1.0 / size.x, 1.0 / size.y, 0.0, CVector2(0.0, 0.0),
                                  CVector2(0.0, 0.0));
  const NTZR::CRot2 unrotate(-angle, CVector2(0.0, 0.0));
  const NTZR::CTransl2 uncentre(-centre.x, -centre.y);
  // The innermost step runs first, so the order is the reverse of FrameTransform: take off the
  // center, turn back, then unscale. With size (2, 1), angle 0 and center (5, 0), the point (7, 1)
  // becomes (2, 1) and then (1, 1).
  return unscale.Compose(unrotate.Compose(uncentre));
}

}  // namespace

// Registers the children from small tables, one table per kind of control, so a new toggle, radio
// or field is a new row with its own id. The layout is left to BuildUI, which looks the children
// up by those ids.
CFeatureTransform::CFeatureTransform() {
  m_longName = "Transform";
  m_help =
      "The selection can be transformed in three ways: with the gizmo that the TAB key shows in "
      "the UV viewport, by pressing SPACE and dragging with a mouse button in a viewport, or by "
      "typing values into the fields of this panel (the typed text is an expression, so "
      "arithmetic on the current value is allowed). The D key with a mouse button transforms "
      "the island under the mouse pointer in every element mode.";
  // These five entries live in the panel itself. The frame fields below are bound to them through
  // this, and TransformToFrameValue reads them for the four values that the user did not type.
  for (const char* key : {kTransUKey, kTransVKey, kScaleUKey, kScaleVKey, kRotWKey}) {
    Add(key, NewVal(0.0));
  }

  struct SAxisToggle {
    int id;
    const char* idName;
    const char* label;
    int mask;
    const char* help;
  };
  // The scale and translation buttons of one axis carry the same mask, so both show the same state
  // and a click on either changes both.
  for (const SAxisToggle& toggle :
       {SAxisToggle{TZRID_TRANSFORM_SCALE_U_ENABLED_UI, "TZRID_TRANSFORM_SCALE_U_ENABLED_UI",
                    "Transform Enable Scaling in U axis", 5,
                    "Switch the scaling along U on or off (shared with the translation in U)."},
        SAxisToggle{TZRID_TRANSFORM_TRANS_U_ENABLED_UI, "TZRID_TRANSFORM_TRANS_U_ENABLED_UI",
                    "Transform Enable Translation in U axis", 5,
                    "Switch the translation along U on or off (shared with the scaling in U)."},
        SAxisToggle{TZRID_TRANSFORM_SCALE_V_ENABLED_UI, "TZRID_TRANSFORM_SCALE_V_ENABLED_UI",
                    "Transform Enable Scaling in V axis", 6,
                    "Switch the scaling along V on or off (shared with the translation in V)."},
        SAxisToggle{TZRID_TRANSFORM_TRANS_V_ENABLED_UI, "TZRID_TRANSFORM_TRANS_V_ENABLED_UI",
                    "Transform Enable Translation in V axis", 6,
                    "Switch the translation along V on or off (shared with the scaling in V)."}}) {
    AddBoundToggle(toggle.id, toggle.idName, NewAxisBinder(toggle.mask), toggle.label, "",
                   toggle.help, -1, -1);
  }
  // Bound straight to its variable, unlike the axis toggles above; OnCommandEvent returns without
  // touching this id.
  AddBoundToggle(TZRID_TRANSFORM_ROT_WI_ENABLED_UI, "TZRID_TRANSFORM_ROT_WI_ENABLED_UI",
                 NewPathBinder("Vars.EditMode.RotationByStep"),
                 "Transform Enable Rotation by angle increment", "",
                 "Interactive rotations turn by whole steps of the angle increment.", -1, -1);

  struct SRadio {
    int id;
    const char* idName;
    const char* label;
    const char* path;
    int reference;
    const char* help;
  };
  // Radios that share a path form one group, and each stands for one value of it: two for the box
  // mode, four for the center mode. Within a group the reference values must stay distinct, or two
  // radios would stand for the same choice.
  for (const SRadio& radio :
       {SRadio{TZRID_TRANSFORM_AXIS_MODE_LOCAL_UI, "TZRID_TRANSFORM_AXIS_MODE_LOCAL_UI",
               "Transform Local Axis", "Vars.EditMode.BoundingBoxMode", 0,
               "The gizmo follows the axes of the smallest box around the selection."},
        SRadio{TZRID_TRANSFORM_AXIS_MODE_WORLD_UI, "TZRID_TRANSFORM_AXIS_MODE_WORLD_UI",
               "Transform World Axis", "Vars.EditMode.BoundingBoxMode", 1,
               "The gizmo follows the U and V axes."},
        SRadio{TZRID_TRANSFORM_CENTER_MODE_MULTI_UI, "TZRID_TRANSFORM_CENTER_MODE_MULTI_UI",
               "Transform Multi Center", "Vars.EditMode.CenterMode", 0,
               "Each group of primitives or island is scaled and rotated about its own center."},
        SRadio{TZRID_TRANSFORM_CENTER_MODE_BOX_CENTER_UI,
               "TZRID_TRANSFORM_CENTER_MODE_BOX_CENTER_UI", "Transform Box Center",
               "Vars.EditMode.CenterMode", 1,
               "Scale and rotate about the center of the selection's bounding box."},
        SRadio{TZRID_TRANSFORM_CENTER_MODE_MOUSE_UI, "TZRID_TRANSFORM_CENTER_MODE_MOUSE_UI",
               "Transform Mouse Center", "Vars.EditMode.CenterMode", 2,
               "Scale and rotate about the mouse pointer."},
        SRadio{TZRID_TRANSFORM_CENTER_MODE_USER_UI, "TZRID_TRANSFORM_CENTER_MODE_USER_UI",
               "Transform User Center", "Vars.EditMode.CenterMode", kUserCenterMode,
               "Scale and rotate about the center typed in the center fields."}}) {
    AddRadio(radio.id, radio.idName, NewReferenceBinder(radio.path, radio.reference), radio.label,
             "", radio.help, -1, -1);
  }

  struct SField {
    int id;
    const char* idName;
    const char* label;
    const char* key;
    double step;
    const char* help;
  };
  // The fields hold absolute values, not changes: typing 2 into a size asks for a size of 2, not
  // for a doubling. The step is 0.1 for sizes and positions, and 1 for the angle in degrees.
  for (const SField& field :
       {SField{TZRID_TRANSFORM_SCALE_U_UI, "TZRID_TRANSFORM_SCALE_U_UI", "Transform Scale U ",
               kScaleUKey, 0.1, "Absolute size of the selection along the gizmo's U axis."},
        SField{TZRID_TRANSFORM_SCALE_V_UI, "TZRID_TRANSFORM_SCALE_V_UI", "Transform Scale V ",
               kScaleVKey, 0.1, "Absolute size of the selection along the gizmo's V axis."},
        SField{TZRID_TRANSFORM_TRANS_U_UI, "TZRID_TRANSFORM_TRANS_U_UI", "Transform Translate U ",
               kTransUKey, 0.1, "Absolute position in U of the transformation center."},
        SField{TZRID_TRANSFORM_TRANS_V_UI, "TZRID_TRANSFORM_TRANS_V_UI", "Transform Translate V ",
               kTransVKey, 0.1, "Absolute position in V of the transformation center."},
        SField{TZRID_TRANSFORM_ROT_W_UI, "TZRID_TRANSFORM_ROT_W_UI", "Transform Rotate W ",
               kRotWKey, 1.0, "Absolute orientation of the gizmo (W axis), in degrees."}}) {
    // The limits span the whole range of a double, so the field bounds do not keep extreme values
    // out; TransformToFrameValue tests the resulting matrix instead.
    AddRealValue(field.id, field.idName, CRef(new CBinder(this, field.key, CVal(), false)),
                 field.label, field.help, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, field.step);
  }
  // Stepping changes the increment by 45 degrees at a time. The value goes straight to its
  // variable, and OnSpinDoubleEvent ignores the id.
  AddRealValue(TZRID_TRANSFORM_ROT_WI_UI, "TZRID_TRANSFORM_ROT_WI_UI",
               NewPathBinder("Vars.Transform.RotWInc"), "Transform Rotate Inc W ",
               "Angle increment of the stepped rotations, in degrees.", -DBL_MAX, DBL_MAX, -DBL_MAX,
               DBL_MAX, 45.0);
  for (const auto& [id, idName, label, path] :
       {std::tuple{TZRID_TRANSFORM_CENTER_U_UI, "TZRID_TRANSFORM_CENTER_U_UI",
                   "Transform Center U ", kUserCenterUPath},
        std::tuple{TZRID_TRANSFORM_CENTER_V_UI, "TZRID_TRANSFORM_CENTER_V_UI",
                   "Transform Center V ", kUserCenterVPath}}) {
    // The show binder ties both center fields to the user center mode. In the other modes the
    // typed center stays stored but its fields are not shown.
    AddRealValue(id, idName, NewUserCenterBinder(path), label,
                 "User center of the scalings and rotations, in world (UV) space.", -DBL_MAX,
                 DBL_MAX, -DBL_MAX, DBL_MAX, 0.1)
        .m_showBinder =
        CRef(new CEditModeBoolBinder(CEditModeBoolBinder::ETested::CenterMode, kUserCenterMode));
  }
  BuildMachine();
}

CFeatureTransform::~CFeatureTransform() = default;

// Places three boxes side by side: axis mode, center mode and the frame values. The third has
// proportion 1, so it takes the extra width when the panel grows.
wxWindow* CFeatureTransform::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                     const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // " ": a frame without a title line.
  auto* axes = new CTZRStaticBoxSizer(wxVERTICAL, window, " ", m_boxBorder, 0);
  for (const auto& [radio, label] : {std::pair{TZRID_TRANSFORM_AXIS_MODE_LOCAL_UI, "Local"},
                                     std::pair{TZRID_TRANSFORM_AXIS_MODE_WORLD_UI, "World"}}) {
    axes->AddWindow(NewButton(axes, radio, label), 1, wxEXPAND, 0);
  }
  row->Add(axes, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* centres = new CTZRStaticBoxSizer(wxVERTICAL, window, " ", m_boxBorder, 0);
  // The grid fills row by row, so the order of the Add calls decides the places: Center, Mouse and
  // the U field above, Multi, User and the V field below. Column indices start at 0, so the
  // growing column is the third, which holds the fields.
  auto* centreGrid = new wxFlexGridSizer(2, 3, m_itemBorder, m_itemBorder);
  centreGrid->AddGrowableCol(2, 1);
  const wxSize centreField(kCenterFieldWidth, -1);
  centreGrid->Add(NewButton(centres, TZRID_TRANSFORM_CENTER_MODE_BOX_CENTER_UI, "Center"), 0,
                  wxEXPAND);
  centreGrid->Add(NewButton(centres, TZRID_TRANSFORM_CENTER_MODE_MOUSE_UI, "Mouse"), 0, wxEXPAND);
  centreGrid->Add(NewCtrlDouble(centres, TZRID_TRANSFORM_CENTER_U_UI, centreField), 1, wxEXPAND);
  centreGrid->Add(NewButton(centres, TZRID_TRANSFORM_CENTER_MODE_MULTI_UI, "Multi"), 0, wxEXPAND);
  centreGrid->Add(NewButton(centres, TZRID_TRANSFORM_CENTER_MODE_USER_UI, "User"), 0, wxEXPAND);
  centreGrid->Add(NewCtrlDouble(centres, TZRID_TRANSFORM_CENTER_V_UI, centreField), 1, wxEXPAND);
  centres->AddSizer(centreGrid, 1, wxEXPAND, 0);
  row->Add(centres, 0, wxEXPAND | wxALL, m_itemBorder);

  auto* frame = new CTZRStaticBoxSizer(wxVERTICAL, window, " ", m_boxBorder, 0);
  // Six columns hold three pairs of a button or label and its field, and the odd columns, the
  // fields, share the growth. The top row reads Tu, Su, Rw and the bottom row Tv, Sv, In.
  auto* frameGrid = new wxFlexGridSizer(2, 6, m_itemBorder, m_itemBorder);
  for (const int column : {1, 3, 5}) frameGrid->AddGrowableCol(column, 1);
  const wxSize frameField(kFrameFieldWidth, -1);
  frameGrid->Add(NewButton(frame, TZRID_TRANSFORM_TRANS_U_ENABLED_UI, "Tu"), 0, wxEXPAND);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_TRANS_U_UI, frameField), 1, wxEXPAND);
  frameGrid->Add(NewButton(frame, TZRID_TRANSFORM_SCALE_U_ENABLED_UI, "Su"), 0, wxEXPAND);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_SCALE_U_UI, frameField), 1, wxEXPAND);
  // Plain text and not a button, because the rotation has no on/off toggle of its own.
  frameGrid->Add(new wxStaticText(frame, kRotWLabel, "Rw"), 0, wxALIGN_CENTER_VERTICAL);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_ROT_W_UI, frameField), 1, wxEXPAND);
  frameGrid->Add(NewButton(frame, TZRID_TRANSFORM_TRANS_V_ENABLED_UI, "Tv"), 0, wxEXPAND);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_TRANS_V_UI, frameField), 1, wxEXPAND);
  frameGrid->Add(NewButton(frame, TZRID_TRANSFORM_SCALE_V_ENABLED_UI, "Sv"), 0, wxEXPAND);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_SCALE_V_UI, frameField), 1, wxEXPAND);
  frameGrid->Add(NewButton(frame, TZRID_TRANSFORM_ROT_WI_ENABLED_UI, "In"), 0, wxEXPAND);
  frameGrid->Add(NewCtrlDouble(frame, TZRID_TRANSFORM_ROT_WI_UI, frameField), 1, wxEXPAND);
  frame->AddSizer(frameGrid, 1, wxEXPAND, 0);
  row->Add(frame, 1, wxEXPAND | wxALL, m_itemBorder);

  window->SetSizer(row);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

// ---- Axis toggles ----------------------------------------------------------------------

int CFeatureTransform::ToggleAxis(int mode, bool forU) {
  // A mode outside the three known values is treated as both axes on. With mode 7 and the U
  // button, the mode is first taken as 2, and the result is 1, V only.
  if (mode != kAxisUOnly && mode != kAxisVOnly) mode = kAxisBoth;
  // With both axes on, a click switches its own axis off, which leaves the other one.
  if (mode == kAxisBoth) return forU ? kAxisVOnly : kAxisUOnly;
  const bool ownAxisOn = forU ? mode == kAxisUOnly : mode == kAxisVOnly;
  // The last axis that is on cannot be switched off: U only stays U only when U is clicked.
  // Clicking V in that state turns V on and gives both, so there is no state with neither axis.
  return ownAxisOn ? mode : kAxisBoth;
}

// Serves the four axis buttons only. The radios and the rotation-step toggle have binders to their
// own variables and need no request from here.
void CFeatureTransform::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  const bool forU =
      id == TZRID_TRANSFORM_SCALE_U_ENABLED_UI || id == TZRID_TRANSFORM_TRANS_U_ENABLED_UI;
  const bool forV =
      id == TZRID_TRANSFORM_SCALE_V_ENABLED_UI || id == TZRID_TRANSFORM_TRANS_V_ENABLED_UI;
  if (!forU && !forV) return;
  CApp& app = GetHostApp();
  // A click during other work is dropped, and the axis mode stays as it was.
  if (app.IsBusy()) return;
  app.RunGuardedAction([&app, forU] {
    // The mode is read when the action runs, so the toggle starts from the current state. With
    // both axes on, mode 2, a click on a U button sends 1.
    const int mode = ToggleAxis(app.GetEditMode().GetAxisEnableMode(), forU);
    const CRef parameters =
        MakeDataTreeChangeParam("Vars.EditMode.AxisEnableMode", NewVal(mode), false, false);
    app.ExecuteCommand(TZRID_CMD_SET, *parameters, true, 0, false);
  });
}

// ---- Numeric transform -----------------------------------------------------------------

void CFeatureTransform::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  // Lets through the five frame fields, whose change must transform the selection.
  const int id = event.GetId();
  // The increment and the user centre only store their own value.
  if (id != TZRID_TRANSFORM_SCALE_U_UI && id != TZRID_TRANSFORM_SCALE_V_UI &&
      id != TZRID_TRANSFORM_TRANS_U_UI && id != TZRID_TRANSFORM_TRANS_V_UI &&
      id != TZRID_TRANSFORM_ROT_W_UI)
    return;
  CApp& app = GetHostApp();
  if (app.IsBusy()) return;
  // Copied out of the event first, so the guarded action works on a plain number and holds no
  // reference to the event.
  const double value = event.GetValue();
  app.RunGuardedAction([this, id, value] { TransformToFrameValue(id, value); });
}

// Builds the matrix that carries the current gizmo frame onto the frame described by the fields,
// and sends it as one deform request. Example: with size (2, 1), angle 0 and center (5, 0), typing
// 4 as the U size takes the point (6, 0) to (0.5, 0) in the unit frame and then to (7, 0). Its
// distance from the center doubles from 1 to 2, as the size does.
void CFeatureTransform::TransformToFrameValue(int id, double value) {
  CApp& app = GetHostApp();
  // Start from what the fields show. The typed value comes as an argument and replaces its entry
  // in the switch, so the result does not depend on whether the field has stored it yet.
  double su = GetDoubleByPath(kScaleUKey);
  double sv = GetDoubleByPath(kScaleVKey);
  double tu = GetDoubleByPath(kTransUKey);
  double tv = GetDoubleByPath(kTransVKey);
  double rotation = GetDoubleByPath(kRotWKey) * std::numbers::pi / 180.0;
  switch (id) {
    case TZRID_TRANSFORM_SCALE_U_UI:
      su = value;
      break;
    case TZRID_TRANSFORM_SCALE_V_UI:
      sv = value;
      break;
    case TZRID_TRANSFORM_TRANS_U_UI:
      tu = value;
      break;
    case TZRID_TRANSFORM_TRANS_V_UI:
      tv = value;
      break;
    // OnSpinDoubleEvent passes on five ids and four are handled above, so this is the rotation
    // field, typed in degrees: 90 becomes about 1.571.
    default:
      rotation = value * std::numbers::pi / 180.0;
      break;
  }

  // The current frame and the wanted one; a flat frame keeps its flat axis
  // as a unit, so a typed size leaves collinear points on their line.
  CVector2 size = app.GetGizmoSize();
  // Example: points on a horizontal line have a V size of 0, which becomes 1 here. Their V offset
  // of 0 is then divided by 1 and multiplied by a typed 3, and stays 0; without the replacement
  // the inverse would divide by zero.
  if (size.x < kSmallestExtent) size.x = 1.0;
  if (size.y < kSmallestExtent) size.y = 1.0;
  const NTZR::CTransform2 wanted = FrameTransform(CVector2(su, sv), rotation, CVector2(tu, tv));
  // The inverse is applied first and the wanted frame second; swapped, the result would no longer
  // map one frame onto the other. If just the U position changes from 5 to 8, size and angle
  // cancel out and every point moves by 3 in U.
  const NTZR::CTransform2 transform =
      wanted.Compose(InverseFrameTransform(size, app.GetGizmoAngle(), app.GetTransformCenter()));
  const NTZR::CMatrix3 matrix = transform.GetMatrix3();
  // Tested before the user center is written and before the request is built, so a refusal changes
  // neither the stored center nor the mesh.
  if (!IsFinite(matrix)) {
    // A NaN matrix would write NaN UVs: the fields go back to the frame.
    app.LogError(kRefusedText);
    // Puts the real frame back into the fields. A refused value left there would be read again as
    // part of the next numeric transform.
    ShowFrameValues();
    return;
  }

  const CEditMode& editMode = app.GetEditMode();
  // Runs for any of the five fields, not just the positions. When a size or the angle was typed,
  // tu and tv are the positions that the fields already showed.
  if (editMode.IsCenterMode(kUserCenterMode)) {
    // The user centre follows the selection it centres.
    app.GetVarsRef().GetDoubleRefByPath("Transform.UserCenterU") = tu;
    app.GetVarsRef().GetDoubleRefByPath("Transform.UserCenterV") = tv;
  }
  using Keys = NTZR::CTaskDeformParams;
  // The name is kept because both the request and its real-time optimise settings need the same
  // primitive type.
  const std::string primType = NTZR::PrimTypeName(editMode.GetPrimType());
  CRef parameters = GestureTasks::NewDeformParams(primType);
  parameters->Add(Keys::kTransform, NewVal(matrix));
  parameters->Add(Keys::kProcessSelection, NewVal(true));
  // In island mode the request stays a plain transform of the selection. In the other modes,
  // neighbouring geometry can be involved, so the fall-off and the optimise settings are added.
  if (!editMode.IsElementMode(CEditMode::ELEMENT_ISLAND)) {
    // The fall-off distance is measured on screen, so it needs the canvas factor to become a UV
    // distance.
    GestureTasks::AddProportionalFallOff(*parameters, UVScreenToWorldFactor());
    GestureTasks::AddRealTimeOptimize(*parameters, primType, false);
  }
  // Sent once the matrix, the selection flag and the optional settings are all in place, so a
  // typed value results in a single deform command.
  app.ExecuteCommand(TZRID_CMD_DEFORM, *parameters, true, 0, false);
}
