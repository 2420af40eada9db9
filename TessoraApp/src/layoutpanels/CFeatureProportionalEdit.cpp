/*
 * Edits the proportional-editing settings and draws the fall-off circle that shows their reach
 * around the pointer. The constructor binds one child to each setting under "Vars.Proportional",
 * and BuildUI places the fields that belong in the panel's body. Whenever data changes,
 * OnDataChanged replaces the circle, fixing its radius and its scaling mode at that moment.
 * Visibility, scale and position are instead worked out per canvas through the two callbacks,
 * ShowsFallOffCircle and PlaceFallOffCircle, so they follow focus, tool and mouse without a
 * rebuild.
 */
#include "layoutpanels/CFeatureProportionalEdit.h"

#include <cfloat>

#include <wx/arrstr.h>
#include <wx/sizer.h>

#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRGLWidget.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "panellogic/PanelBinders.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"

namespace {

// Shared by the enable toggle, the enable binders of the other children and the circle's
// visibility test, so all of them switch together.
constexpr const char* kEnablePath = "Vars.Proportional.Enabled";
constexpr int kTabKeyCode = 9;
constexpr int kFieldWidth = 80;
// The low alpha keeps the UVs under the disc readable.
constexpr CTZRGLWidget::RGBA kCircleColour = {1.0f, 1.0f, 1.0f, 0.35f};

const NTZR::CVal& AppTree() { return GetAppHost().GetAppFeature(); }

// The UV viewport records the key held over it.
bool IsTabHeldOverUVViewport() {
  // Looked up on each call, so a viewport that is not registered simply counts as no key held.
  const CFeature::ChildMap& children = GetAppHost().GetAppFeature().GetChildren();
  const auto viewport = children.find(TZRID_CUSTOM_CANVASRIGHT);
  // The existence test must come first: until a key has been recorded there is no "LastKeyCode" to
  // read.
  return viewport != children.end() && viewport->second->Exists("LastKeyCode") &&
         viewport->second->GetIntByPath("LastKeyCode") == kTabKeyCode;
}

}  // namespace

CFeatureProportionalEdit::CFeatureProportionalEdit() {
  m_longName = "Proportional Edit";
  m_help =
      "Enable it, select points, edges or polygons and transform them with the transform "
      "tools: the primitives around the selection follow, the less the farther they are. The "
      "distance used to propagate the transformation is the mesh based distance.";
  // Makes a new binder per call, because each dependent child is given its own in m_enableBinder.
  // The enable toggle gets none, otherwise it could not be switched back on.
  const auto enabled = [] { return NewPathBinder(kEnablePath); };
  AddBoundToggle(TZRID_PROPORTIONAL_EDITING_ENABLE_UI, "TZRID_PROPORTIONAL_EDITING_ENABLE_UI",
                 NewPathBinder(kEnablePath), "Enable Proportional Falloff Edit", "",
                 "Soft propagation of the transforms within the \"Falloff\" distance, "
                 "attenuated by the \"Falloff Profile\".",
                 -1, -1);
  AddRealValue(TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_UI,
               "TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_UI",
               NewPathBinder("Vars.Proportional.FallOffDistance"),
               "Set The Proportional Falloff Distance", "The fall-off distance.", 0.0, DBL_MAX, 0.0,
               1.0, 0.01)
      .m_enableBinder = enabled();
  AddBoundToggle(TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_SCREEN_SPACE_UI,
                 "TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_SCREEN_SPACE_UI",
                 NewPathBinder("Vars.Proportional.FallOffDistanceScreenSpace"),
                 "Set The Proportional Falloff Distance to Screen Space Mode", "",
                 "The distance is measured in the viewport's space (1 is half its width) "
                 "instead of world space.",
                 -1, -1)
      .m_enableBinder = enabled();
  // The bounds 0 to 5 match the six profile names listed in BuildUI; adding a profile means
  // changing both places.
  AddBoundInteger(TZRID_PROPORTIONAL_EDITING_FALLOFF_TYPE_UI,
                  "TZRID_PROPORTIONAL_EDITING_FALLOFF_TYPE_UI",
                  NewPathBinder("Vars.Proportional.FallOffProfileType"),
                  "Set The Proportional Falloff Type", "The curve of the attenuation.", 0, 5, 0, 5)
      .m_enableBinder = enabled();
  AddBoundToggle(TZRID_TRANSFORM_PROPORTIONAL_EDITING_PIN_MAP_ENABLED_UI,
                 "TZRID_TRANSFORM_PROPORTIONAL_EDITING_PIN_MAP_ENABLED_UI",
                 NewPathBinder("Vars.Proportional.PinMapEnabled"),
                 "Enable/Disable Pin Map Primitive For Proportional Mode", "",
                 "The Pin map damps the motion: the darker a vertex in the Pin map, the less it "
                 "moves. Off lets pinned primitives move without clearing the map.",
                 3, 4)
      .m_enableBinder = enabled();
}

// Ignores which values changed and rebuilds from the current settings, so it gives the same result
// however often it runs.
void CFeatureProportionalEdit::OnDataChanged(NTZR::CRef) {
  const NTZR::CVal& tree = AppTree();
  const bool screenSpace = tree.GetBoolByPath("Vars.Proportional.FallOffDistanceScreenSpace");
  const auto radius = static_cast<float>(tree.GetDoubleByPath("Vars.Proportional.FallOffDistance"));
  // Without this, each refresh would add one more circle on top of the previous ones.
  DeleteGLWidgets();
  auto* widget = new CTZRGLWidget(kCirclePass);
  m_glWidgets.emplace_back(widget);
  // Asked with the canvas at hand, since one widget serves several canvases and only some of them
  // may show it. It captures nothing, so it keeps no reference to this panel.
  widget->m_guard = [](CTZRGLWidgetCompositor& canvas, unsigned) {
    // The pointer form of the cast gives null for a compositor that is not a viewport canvas,
    // which hides the circle there. PlaceFallOffCircle relies on this, as its reference cast would
    // throw.
    const auto* viewportCanvas = dynamic_cast<const CGLCanvas*>(&canvas);
    return viewportCanvas != nullptr &&
           ShowsFallOffCircle(viewportCanvas->IsActive(), viewportCanvas->Is3D());
  };
  CTZRGLWidget::SPlacement placement;
  // Set in both modes, because the matrix always maps to canvas pixels. The user's screen-space
  // setting only selects the scale inside PlaceFallOffCircle.
  placement.m_screenSpace = true;
  placement.m_transform = [screenSpace](CTZRGLWidgetCompositor& canvas, double* matrix) {
    PlaceFallOffCircle(canvas, screenSpace, matrix);
  };
  CTZRGLWidget::SDrawStyle style;
  style.m_colour = kCircleColour;
  // The radius is the raw distance; the placement matrix turns it into pixels. With a distance of
  // 0.5 in screen-space mode on a canvas 800 pixels wide, the scale is 400 and the circle's radius
  // is 200 pixels.
  widget->AddDisc(placement, style, -1, radius, kCircleSegments, kCirclePass,
                  CTZRGLWidget::NO_PASS);
}

wxWindow* CFeatureProportionalEdit::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                            const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  m_frame = new CTZRStaticBoxSizer(wxVERTICAL, window, "", m_boxBorder, 0);
  auto* distance = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 1 lets the distance field take the spare width, while the "S" toggle keeps its own
  // size.
  distance->Add(NewCtrlDouble(m_frame, TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_UI,
                              wxSize(kFieldWidth, -1), CTZRCtrlDouble::STYLE_SLIDER, "Falloff"),
                1, wxSHRINK | wxALIGN_CENTER_VERTICAL);
  distance->Add(
      NewButton(m_frame, TZRID_PROPORTIONAL_EDITING_FALLOFF_DISTANCE_SCREEN_SPACE_UI, "S"), 0);
  m_frame->AddSizer(distance, 1, wxEXPAND, 0);
  m_frame->AddSpacer(m_itemBorder);
  wxArrayString profiles;
  // The order matters: a name's position, 0 for "Con" up to 5 for "Smo", lines up with the profile
  // type's range.
  for (const char* profile : {"Con", "Lin", "Sha", "Roo", "Spe", "Smo"}) profiles.Add(profile);
  m_frame->AddWindow(
      NewChoice(m_frame, TZRID_PROPORTIONAL_EDITING_FALLOFF_TYPE_UI, profiles, "Falloff Profile"),
      0, wxEXPAND, 0);
  m_frame->AddSpacer(m_itemBorder);
  m_frame->AddWindow(
      NewBitmapButton(m_frame, TZRID_TRANSFORM_PROPORTIONAL_EDITING_PIN_MAP_ENABLED_UI), 0, 0, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(m_frame, 0, wxEXPAND | wxALL, m_itemBorder);
  window->SetSizer(column);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  window->Layout();
  return window;
}

// Rejects on the canvas state first, which needs no lookup in the application.
bool CFeatureProportionalEdit::ShowsFallOffCircle(bool canvasActive, bool canvasIs3D) {
  if (!canvasActive || canvasIs3D) return false;
  CApp& app = GetHostApp();
  const CEditMode& editMode = app.GetEditMode();
  if (!app.GetBoolByPath(kEnablePath) || editMode.IsElementMode(CEditMode::ELEMENT_ISLAND)) {
    return false;
  }
  // Tab is the way to see the circle while another tool is active.
  return editMode.IsToolMode(CEditMode::TOOL_SELECT) || IsTabHeldOverUVViewport();
}

void CFeatureProportionalEdit::PlaceFallOffCircle(CTZRGLWidgetCompositor& compositor,
                                                  bool screenSpace, double* matrix) {
  // Throws std::bad_cast for any other compositor, hence the guard set in OnDataChanged.
  auto& canvas = dynamic_cast<CGLCanvas&>(compositor);
  const double scale = screenSpace
                           ? canvas.GetHalfWidth()
                           : canvas.WorldSpaceToScreenSpaceSizeFactor(NTZR::CVector3(0, 0, 0));
  // The world factor set the canvas's view projection: back to the overlay.
  canvas.SetOrthoProjection();
  // Reads the mouse position at drawing time, so the circle follows the pointer although the
  // widget is rebuilt only on data changes.
  CGLCanvas::PointerOverlayMatrix(scale, canvas.GetHeight(), canvas.currentMouse[0],
                                  canvas.currentMouse[1], matrix);
}
