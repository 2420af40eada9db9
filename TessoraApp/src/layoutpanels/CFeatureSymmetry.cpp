/*
 * Lets the user set the mesh's symmetry plane and shows it in the viewports. OnDataChanged reads
 * the plane from the mesh into the GL widget, whose m_plane then serves both as what is drawn and
 * as the working state for edits. The orientation, position and tolerance handlers change that
 * plane and send it whole through SendPlane, while the field bindings write their values directly.
 * Rendering draws the mirror axis in UV canvases, the plane's disc in 3D canvases, and the points
 * that break the symmetry. Closing the dialog only clears its shown flag.
 */
#include "layoutpanels/CFeatureSymmetry.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <string>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRGLWidgetCompositor.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureMultiTile.h"
#include "mesh/cmultimeshuv.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/cvector3.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CDisplaySubMesh.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/GestureTasks.h"

namespace {

using NTZR::CVector3;

constexpr const char* kEnabledPath = "Lib.Mesh.SymPlane.Enabled";
constexpr const char* kShownPath = "Vars.UI.Display.DialogSymmetryShown";
constexpr const char* kCentredText = "Symmetry axis centered on last highlighted primitive.";
constexpr int kSymmetryProblemSlot = 11;
constexpr int kSelectedFlag = 2;
constexpr int kSpacing = 10;
constexpr int kWrapWidth = 400;
constexpr int kFieldWidth = 70;
// A field with a slider under it.
constexpr int kWithSlider = 1;
// One segment covers 6 degrees; DrawDisc uses the count for the fill and for the outline.
constexpr int kDiscSegments = 60;
// The disc's rim angles use this value, in single precision.
constexpr float kRimPi = 3.1416f;

// The orientations of SetNormalAxis.
constexpr int kAxisXY = 0;
constexpr int kAxisYZ = 1;
constexpr int kAxisZX = 2;

// The height of every row of UV tiles: the mirror axis runs along them.
double TileColumnHeight() {
  // Takes one tile's height and multiplies it by the "NV" row count. Without the multi-tile
  // feature, or before it has an "NV" value, one row is assumed. A tile of height 1 with "NV" at 3
  // gives 3.
  const double height = GetTileBox(true).GetSizeY();
  const auto& children = GetHostApp().GetChildren();
  const auto multiTile = children.find(CFeatureMultiTile::FEATURE_ID);
  const int rows = multiTile == children.end() || !multiTile->second->Exists("NV")
                       ? 1
                       : multiTile->second->GetIntByPath("NV");
  return height * rows;
}

}  // namespace

// ---- Widget ------------------------------------------------------------------------------

CFeatureSymmetry::CGLWidget::CGLWidget() : CTZRGLWidgetBase(kPass), m_plane(false, 0.01) {}

// Left empty on purpose: the line and the disc are display only and can't be picked.
void CFeatureSymmetry::CGLWidget::Pick(CTZRGLWidgetCompositor&, unsigned) {}

// Each element has its own condition. The mirror line needs a UV canvas and symmetry enabled, but
// not the dialog; the problem points need the dialog and symmetry enabled; the disc needs the
// dialog and a 3D canvas, and shows even while symmetry is off, so the plane can be seen before
// enabling it.
void CFeatureSymmetry::CGLWidget::Render(CTZRGLWidgetCompositor& canvas, unsigned) {
  // The translucent line and disc blend whatever smoothing the composer
  // chose for the passes around them.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.0f);
  // Must precede the drawing below, whose vertices are in mesh or UV coordinates.
  canvas.SetProjection();
  const bool enabled = m_plane.IsEnabled();
  if (!canvas.Is3D() && enabled) DrawMirrorLine();
  if (m_dialogShown) {
    // Size and colour are set before the set is displayed, to give the red points that the
    // dialog's text tells the user to look for.
    glPointSize(4.0f);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    if (enabled) {
      GetDisplayMesh(GetHostApp())
          .DisplayPrimSet(kSymmetryProblemSlot, canvas.GetPrimDisplayMode(), -1,
                          CDisplaySubMesh::PROPERTY_VISIBLE);
    }
    if (canvas.Is3D()) DrawDisc();
  }
  // Balances the push above. A return added in between would leak an attribute stack entry on
  // every frame.
  glPopAttrib();
}

// Vertical line at the plane's U position, from V 0 to the top of the last tile row.
void CFeatureSymmetry::CGLWidget::DrawMirrorLine() {
  const double u = m_plane.GetDoubleByPath("UPos");
  glColor4f(0.0f, 1.0f, 0.0f, 0.5f);
  glBegin(GL_LINES);
  glVertex3d(u, 0.0, 0.0);
  glVertex3d(u, TileColumnHeight(), 0.0);
  glEnd();
}

// Builds the disc from two directions lying in the plane. The rim is a circle of m_discRadius only
// if the normal and its orthogonal are unit vectors, as nothing here normalises them.
void CFeatureSymmetry::CGLWidget::DrawDisc() {
  const CVector3 point = m_plane.GetVector3dByPath("Point");
  const CVector3 normal = m_plane.GetVector3dByPath("Normal");
  CVector3 a(0.0, 0.0, 0.0);
  CVector3::GetOrthogonal(normal, a);
  const CVector3 b = normal.Cross(a);
  CVector3 rim[kDiscSegments + 1];
  // Computes 61 points for 60 segments, so that segment i can use rim[i] and rim[i + 1] without
  // wrapping the index. The last angle is 6.2832, within 0.00002 of a full turn, so the ring
  // closes without a visible gap.
  for (int i = 0; i <= kDiscSegments; ++i) {
    const float angle = (2.0f * static_cast<float>(i) / kDiscSegments) * kRimPi;
    rim[i] = point + (b * std::cos(angle) + a * std::sin(angle)) * m_discRadius;
  }
  glColor4f(0.0f, 1.0f, 0.0f, 0.15f);
  glBegin(GL_TRIANGLES);
  // A fan of triangles around the plane's point.
  for (int i = 0; i < kDiscSegments; ++i) {
    for (const CVector3& corner : {point, rim[i], rim[i + 1]}) {
      glVertex3d(corner.x, corner.y, corner.z);
    }
  }
  glEnd();
  // The outline has the same translucent colour as the fill and blends over it, which makes the
  // rim stand out.
  glBegin(GL_LINES);
  for (int i = 0; i < kDiscSegments; ++i) {
    for (const CVector3& end : {rim[i], rim[i + 1]}) glVertex3d(end.x, end.y, end.z);
  }
  glEnd();
}

// ---- Panel -------------------------------------------------------------------------------

CFeatureSymmetry::CFeatureSymmetry(wxWindow* parent, int id) {
  m_id = id;
  m_longName = "Symmetry";
  struct SButton {
    int id;
    const char* idName;
    const char* label;
    const char* help;
  };
  // The five buttons share one enable rule and have no binder for a value; their clicks are
  // handled in OnCommandEvent.
  for (const SButton& button :
       {SButton{TZRID_SYMMETRY_SET_XY_UI, "TZRID_SYMMETRY_SET_XY_UI", "Symmetry XY",
                "Orient the symmetry plane along the XY plane."},
        SButton{TZRID_SYMMETRY_SET_YZ_UI, "TZRID_SYMMETRY_SET_YZ_UI", "Symmetry YZ",
                "Orient the symmetry plane along the YZ plane."},
        SButton{TZRID_SYMMETRY_SET_ZX_UI, "TZRID_SYMMETRY_SET_ZX_UI", "Symmetry ZX",
                "Orient the symmetry plane along the ZX plane."},
        SButton{TZRID_SYMMETRY_SET_WORLDORIGIN_UI, "TZRID_SYMMETRY_SET_WORLDORIGIN_UI",
                "Symmetry World Origin", "Put the symmetry plane through the world origin."},
        SButton{TZRID_SYMMETRY_SET_BBOXCENTER_UI, "TZRID_SYMMETRY_SET_BBOXCENTER_UI",
                "Symmetry B.Box Center",
                "Put the symmetry plane through the center of the bounding box of the object or "
                "of the selection."}}) {
    AddButton(button.id, button.idName, button.label, "", button.help, -1, -1).m_enableBinder =
        NewPathBinder(kEnabledPath);
  }
  AddRealValue(TZRID_SYMMETRY_SET_TOLERANCE_UI, "TZRID_SYMMETRY_SET_TOLERANCE_UI",
               NewPathBinder("Lib.Mesh.SymPlane.Threshold"), "Symmetry Point Tolerance",
               "Largest distance at which a vertex and the mirror image of another count as "
               "symmetric.",
               0.0, 1.0, 0.0, 0.1, 0.001)
      .m_enableBinder = NewPathBinder(kEnabledPath);
  // Needs no handler in this class: the binder writes "UPos", and the mirror line moves once
  // OnDataChanged has read the plane again.
  AddRealValue(TZRID_SYMMETRY_SET_U_POSITION_UI, "TZRID_SYMMETRY_SET_U_POSITION_UI",
               NewPathBinder("Lib.Mesh.SymPlane.UPos"), "Symmetry UV Space Axis Position",
               "U position of the mirror axis of the symmetric islands in UV space.", 0.0, DBL_MAX,
               0.0, 10.0, 1.0)
      .m_enableBinder = NewPathBinder(kEnabledPath);
  // Runs before m_widget is set, so BuildUI must not use the widget.
  if (parent != nullptr) BuildUI(parent, id, 3, wxDefaultSize, "Symmetry Dialog");
  auto* widget = new CGLWidget();
  // A plain alias to the widget that m_glWidgets holds. Emptying that list would leave it
  // dangling, so refreshes update this widget's fields instead of replacing it.
  m_widget = widget;
  m_glWidgets.push_back(CTZRGLWidgetPtr(widget));
}

// Builds the dialog from top to bottom as three titled panels: enabling, detection and UV space.
// The controls are made from ids registered in the constructor, except two toggles that come from
// the application.
wxWindow* CFeatureSymmetry::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                    const wxString& name) {
  wxWindow* frame = CFeature::BuildUI(parent, id, mode, size, name);
  CApp& app = GetHostApp();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const auto newPanel = [frame](const char* title) {
    return new CTZRPanel(wxVERTICAL, frame, title, -1, CTZRPanel::STYLE_NO_PIN, wxEXPAND | wxALL,
                         0);
  };
  const auto addBox = [](CTZRPanel* panel, CTZRStaticBoxSizer* box) {
    panel->AddWindow(box, 0, wxEXPAND | wxALL, kSpacing, CTZRPanel::COLUMN_CENTRE);
  };
  // In the dialog's own font: inside a titled panel a text would take the
  // panel's larger title font, which its wrapping was not measured in.
  const auto wrappedText = [frame](wxWindow* parentWindow, const char* text, long style) {
    auto* label =
        new wxStaticText(parentWindow, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    label->SetFont(frame->GetFont());
    // Wrapping measures the text in the label's current font, so it has to follow SetFont.
    label->Wrap(kWrapWidth);
    return label;
  };

  CTZRPanel* enabling = newPanel("Enable / Disable Symmetry");
  // Asked of the application and not of this panel, because the enable toggle is not among the
  // children registered here.
  enabling->AddWindow(app.NewButton(enabling, TZRID_SYMMETRY_ENABLED_UI, "Enable"), 0,
                      wxEXPAND | wxALL, kSpacing, CTZRPanel::COLUMN_CENTRE);
  sizer->Add(enabling, 0, wxEXPAND | wxALL, kSpacing);

  CTZRPanel* detection = newPanel("Symmetry Detection");
  auto* note = new CTZRStaticBoxSizer(wxHORIZONTAL, detection, "Note :", m_boxBorder, 0);
  note->AddWindow(wrappedText(note,
                              "Symmetry detection works if the mesh is perfectly symmetric. "
                              "Under your 3D software at modeling stage, use appropriate tools "
                              "to force the geometry to be symmetric. Then use the smallest "
                              "point tolerance possible that allows symmetry.",
                              0),
                  1, wxEXPAND, 0);
  addBox(detection, note);
  auto* orientation =
      new CTZRStaticBoxSizer(wxHORIZONTAL, detection, "Symmetry Plane Orientation", m_boxBorder, 0);
  // Ordered by the plane's normal, X then Y then Z: the YZ plane faces along X, the ZX plane along
  // Y and the XY plane along Z.
  for (const auto& [button, label] :
       {std::pair{TZRID_SYMMETRY_SET_YZ_UI, "YZ"}, std::pair{TZRID_SYMMETRY_SET_ZX_UI, "ZX"},
        std::pair{TZRID_SYMMETRY_SET_XY_UI, "XY"}}) {
    orientation->AddWindow(NewButton(orientation, button, label), 1, wxEXPAND | wxALL, kSpacing);
  }
  addBox(detection, orientation);
  auto* position =
      new CTZRStaticBoxSizer(wxHORIZONTAL, detection, "Symmetry Plane Position", m_boxBorder, 0);
  for (const auto& [button, label] :
       {std::pair{TZRID_SYMMETRY_SET_WORLDORIGIN_UI, "World Origin"},
        std::pair{TZRID_SYMMETRY_SET_BBOXCENTER_UI, "Mesh Bounding Box Center"}}) {
    position->AddWindow(NewButton(position, button, label), 1, wxEXPAND | wxALL, kSpacing);
  }
  addBox(detection, position);
  auto* tolerance = new CTZRStaticBoxSizer(wxVERTICAL, detection, "Point Tolerance", kSpacing, 0);
  tolerance->AddWindow(NewCtrlDouble(tolerance, TZRID_SYMMETRY_SET_TOLERANCE_UI,
                                     wxSize(kFieldWidth, -1), kWithSlider),
                       0, wxEXPAND, 0);
  tolerance->AddSpacer(kSpacing);
  tolerance->AddWindow(wrappedText(tolerance,
                                   "Red points indicate problem in symmetry. Use the "
                                   "\"wireframe displaying\" mode to easily find them in "
                                   "viewports.",
                                   wxALIGN_CENTRE_HORIZONTAL),
                       0, wxEXPAND, 0);
  addBox(detection, tolerance);
  // No top border, as the panel above already leaves its bottom one; with both, the gap would
  // double to 20 pixels.
  sizer->Add(detection, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kSpacing);

  CTZRPanel* uvSpace = newPanel("UV Space");
  auto* mirror =
      new CTZRStaticBoxSizer(wxVERTICAL, uvSpace, "Mirror Position in U direction", kSpacing, 0);
  mirror->AddWindow(
      NewCtrlDouble(mirror, TZRID_SYMMETRY_SET_U_POSITION_UI, wxSize(kFieldWidth, -1), kWithSlider),
      0, wxEXPAND, 0);
  addBox(uvSpace, mirror);
  auto* local = new CTZRStaticBoxSizer(wxVERTICAL, uvSpace, "Local Mode", kSpacing, 0);
  // Another toggle that belongs to the application, like the enable button at the top.
  local->AddWindow(app.NewButton(local, TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI, "Enable"), 0, wxEXPAND,
                   0);
  addBox(uvSpace, local);
  sizer->Add(uvSpace, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kSpacing);

  frame->SetSizer(sizer);
  // Has to come after all the panels are added, since it sizes the frame to their minimum size.
  sizer->Fit(frame);
  // The binding keeps a pointer to this panel, which must therefore outlive the frame or unbind
  // first.
  frame->Bind(wxEVT_CLOSE_WINDOW, &CFeatureSymmetry::OnClose, this);
  return frame;
}

void CFeatureSymmetry::OnDataChanged(NTZR::CRef) {
  CApp& app = GetHostApp();
  // A panel without a show binder counts as hidden.
  m_widget->m_dialogShown = m_showBinder && m_showBinder->GetBool();
  const NTZR::CMultiMeshUV& mesh = app.GetLib().GetMesh();
  // Replaces the working plane, so an edit that was made but not sent is lost at the next refresh.
  m_widget->m_plane = NTZR::CSymPlane(*mesh.GetNode("SymPlane"));
  // Skips the bounding box while symmetry is off. The plane has been updated by now, so a visible
  // disc still moves, with the last radius.
  if (!m_widget->m_plane.IsEnabled()) return;
  NTZR::CBox3D box;
  mesh.GetPrimsBBox(box, true, NTZR::PRIMTYPE_ISLAND, true, true, true);
  // Sizes the disc to the mesh's largest extent. An invalid box, as with nothing to measure, or
  // one of zero extent falls back to a radius of 1, so the disc never collapses to a point.
  const float radius = box.IsValid() ? static_cast<float>(box.GetMaxExtent()) : 0.0f;
  m_widget->m_discRadius = radius == 0.0f ? 1.0f : radius;
}

void CFeatureSymmetry::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // Relies on the five button ids being consecutive, from the XY one to the bounding box one. An
  // id inserted between them would reach the default case below and centre the plane.
  if (id < TZRID_SYMMETRY_SET_XY_UI || id > TZRID_SYMMETRY_SET_BBOXCENTER_UI) return;
  CApp& app = GetHostApp();
  // A click during a running task is dropped, not queued.
  if (app.IsBusy()) return;
  // The id is captured by value, so the action doesn't depend on the event object.
  app.RunGuardedAction([this, id] {
    NTZR::CSymPlane& plane = m_widget->m_plane;
    switch (id) {
      case TZRID_SYMMETRY_SET_XY_UI:
        // The orientation cases change only the normal; the plane keeps the point it passes
        // through.
        plane.SetNormalAxis(kAxisXY);
        break;
      case TZRID_SYMMETRY_SET_YZ_UI:
        plane.SetNormalAxis(kAxisYZ);
        break;
      case TZRID_SYMMETRY_SET_ZX_UI:
        plane.SetNormalAxis(kAxisZX);
        break;
      case TZRID_SYMMETRY_SET_WORLDORIGIN_UI:
        // The reverse of the orientation cases: the plane moves and its normal stays.
        plane.GetVector3dRefByPath("Point") = CVector3(0.0, 0.0, 0.0);
        break;
      // Given the range test above, this is the bounding box button. It sends the plane itself and
      // returns, so that the message is queued after the command and the shared send below doesn't
      // run a second time.
      default:
        if (!CentreOnSelection()) return;
        SendPlane();
        // After the command's echo, which the status bar shows too.
        GetHostApp().CallAfter([] { GestureTasks::ShowStatus(kCentredText); });
        return;
    }
    SendPlane();
  });
}

// Moves the working plane's point to the centre of the selected primitives' box, taken for the
// current edit mode's primitive type. Returns false, with the plane untouched, when the box can't
// be computed; the caller does the sending.
bool CFeatureSymmetry::CentreOnSelection() {
  CApp& app = GetHostApp();
  NTZR::CBox3D box;
  try {
    const CEditMode& editMode = app.GetEditMode();
    app.GetLib().GetMesh().GetPrimsBBoxWithProperty(
        box, true, editMode.GetPrimType(), kSelectedFlag,
        editMode.IsElementMode(CEditMode::ELEMENT_ISLAND), true, true);
  } catch (const NTZR::CEx& error) {
    // A plane moved to the origin for a box never computed would hide the
    // failure: the plane stays and nothing is sent.
    app.LogError(std::string("Symmetry: the bounding box center can't be computed: ") +
                 error.what());
    return false;
  }
  // Reached only when the box call didn't throw, so a failure can't leave the plane half changed.
  m_widget->m_plane.GetVector3dRefByPath("Point") = box.GetCenter();
  return true;
}

// Sends every field of the plane and not just the edited one, so m_plane must be up to date in all
// of them before the call.
void CFeatureSymmetry::SendPlane() {
  const NTZR::CSymPlane plane(m_widget->m_plane);
  GetHostApp().ExecuteCommand(TZRID_CMD_SYMMETRY_SET, plane, true, 0, false);
}

// Acts on the tolerance field alone; the U position field's event is ignored here because its
// binder already does all it needs.
void CFeatureSymmetry::OnSpinDoubleEvent(wxSpinDoubleEvent& event) {
  // The field's own set of the threshold has just been posted: the busy
  // filter already ran before it.
  if (event.GetId() != TZRID_SYMMETRY_SET_TOLERANCE_UI) return;
  // Read before the action is built, which then carries the number and not the event.
  const double threshold = event.GetValue();
  GetHostApp().RunGuardedAction([this, threshold] {
    // The working plane may still hold the tolerance of the last refresh, and SendPlane would then
    // put that old value back over the new one.
    m_widget->m_plane.GetDoubleRefByPath("Threshold") = threshold;
    SendPlane();
  });
}

void CFeatureSymmetry::OnClose(wxCloseEvent&) {
  // The window is never destroyed: the flag hides it at the next refresh and
  // the toolbar's toggle shows it again.
  const NTZR::CRef parameters =
      MakeDataTreeChangeParam(kShownPath, NTZR::NewVal(false), false, false);
  // Goes through the set command like any other change of a value, so the toggle bound to the same
  // flag can follow it.
  GetHostApp().ExecuteCommand(TZRID_CMD_SET, *parameters, true, 0, false);
}
