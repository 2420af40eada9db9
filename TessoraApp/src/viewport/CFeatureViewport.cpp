/*
 * Builds one viewport's panel, wires its canvas to the feature and serves what the application
 * asks of the view. The canvas pointer is the state the methods share: BuildUI sets it,
 * OnCanvasDestroyed and UnbindCanvas clear it, so the methods called from outside test it for
 * null. OnDataChanged adds a widget that draws the area outline while the mouse machine is in an
 * area state. BuildUI and UnbindCanvas mirror each other, and a handler bound in one has to be
 * unbound in the other.
 */
#include "viewport/CFeatureViewport.h"

#include <GL/gl.h>

#include <array>
#include <iterator>

#include <wx/sizer.h>

#include "feature/CAppHost.h"
#include "feature/CTZRGLWidget.h"
#include "feature/CTZRPanel.h"
#include "shell/CApp.h"
#include "value/cbox3d.h"
#include "viewport/CGLCanvas.h"

namespace {

constexpr unsigned kAreaOutlinePass = 15;
constexpr int kPolygonAreaTool = 1;
constexpr int kLassoAreaTool = 2;
// In pixels: the marker at a polygon's first point is 10 by 10.
constexpr double kPolygonStartHalfSide = 5.0;
const wxColour kBackground(40, 40, 40, 255);
const wxEventTypeTag<wxMouseEvent> kMouseEventTypes[] = {
    wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_LEFT_DOWN,
    wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN,    wxEVT_LEFT_UP,      wxEVT_MIDDLE_UP,
    wxEVT_RIGHT_UP,    wxEVT_MOTION,        wxEVT_MOUSEWHEEL,
};

// The attribute list of the deepest depth buffer the display offers; null
// when it offers none of them (the toolkit's default then).
const int* ChooseGLAttributes() {
  // Each list ends in 0, as the toolkit expects, and the first supported one wins, so 32 bits are
  // tried before 24 and 16. The lists are static because a pointer to one is returned.
  static const int kLists[][5] = {
      {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 32, 0},
      {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0},
      {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0},
  };
  for (const auto& list : kLists) {
    if (wxGLCanvas::IsDisplaySupported(list)) return list;
  }
  return nullptr;
}

}  // namespace

CFeatureViewport::CFeatureViewport(wxWindow* parent, int id, bool is3D) : is3D(is3D) {
  m_id = id;
  m_type = TYPE_COMPOSITE;
  m_longName = is3D ? "Viewport 3D" : "Viewport UV";
  m_toolTipFollowsHotkey = false;
  Add("LastKeyCode", NTZR::NewVal(0));
  // The commands and the machine are made before BuildUI, since a canvas can send mouse events
  // here once it is bound.
  AddCommands();
  BuildMachine();
  if (parent != nullptr) BuildUI(parent, id, 3, wxDefaultSize, "Viewport");
}

CFeatureViewport::~CFeatureViewport() { UnbindCanvas(); }

// ---- Feature operations --------------------------------------------------------------

wxWindow* CFeatureViewport::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                    const wxString& name) {
  wxWindow* panel = CFeature::BuildUI(parent, id, mode, size, name);
  panel->SetToolTip(wxEmptyString);
  panel->SetHelpText(wxEmptyString);
  panel->SetBackgroundColour(kBackground);

  // On a second build this detaches the old canvas, which would otherwise keep sending its events
  // here after the pointer moved on to the new one.
  UnbindCanvas();
  canvas = new CGLCanvas(panel, wxID_ANY, ChooseGLAttributes(), wxDefaultPosition, wxDefaultSize,
                         wxWANTS_CHARS, "GLCanvas", is3D);
  RecordWindow(canvas);
  for (const auto& type : kMouseEventTypes) {
    canvas->Bind(type, &CFeatureViewport::OnMouse, this);
  }
  canvas->Bind(wxEVT_KEY_DOWN, &CFeatureViewport::OnKeyDown, this);
  canvas->Bind(wxEVT_KEY_UP, &CFeatureViewport::OnKeyUp, this);
  canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFeatureViewport::OnMouseCaptureLost, this);
  canvas->Bind(wxEVT_ENTER_WINDOW, &CFeatureViewport::OnEnterLeave, this);
  canvas->Bind(wxEVT_LEAVE_WINDOW, &CFeatureViewport::OnEnterLeave, this);
  canvas->Bind(wxEVT_KILL_FOCUS, &CFeatureViewport::OnKillFocus, this);
  canvas->Bind(wxEVT_DESTROY, &CFeatureViewport::OnCanvasDestroyed, this);
  canvas->showEdges = true;
  canvas->showFaces = true;
  canvas->textured = false;
  canvas->lighting = is3D;

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(BuildToolbar(!is3D, panel), 0, wxEXPAND);
  sizer->Add(canvas, 1, wxEXPAND);
  panel->SetSizer(sizer, true);
  sizer->Fit(parent);
  return panel;
}

void CFeatureViewport::UpdateWidgets() {
  if (canvas != nullptr) canvas->Redraw(CGLCanvas::REDRAW_QUEUE);
}

void CFeatureViewport::OnDataChanged(NTZR::CRef) {
  // Removes the previous outline first, so repeated changes do not pile up widgets.
  DeleteGLWidgets();
  auto* outline = new CTZRGLWidget(kAreaOutlinePass);
  // The canvas is read through this at each call, so the guard still works after the canvas is
  // replaced or destroyed. The cast to the compositor base gives both sides of the comparison the
  // same pointer type; another viewport's canvas fails the test.
  outline->m_guard = [this](CTZRGLWidgetCompositor& target, unsigned) {
    return canvas != nullptr && &target == static_cast<CTZRGLWidgetCompositor*>(canvas) &&
           IsDrawingArea();
  };
  CTZRGLWidget::CGLDrawable& drawable = outline->AddDrawable();
  drawable.m_style.m_colour = {1.0f, 1.0f, 1.0f, 1.0f};
  drawable.m_placement.m_screenSpace = true;
  drawable.m_drawOverride = [this](CTZRGLWidgetCompositor&, unsigned) {
    if (canvas != nullptr) DrawAreaOutline(*canvas);
  };
  m_glWidgets.emplace_back(outline);
}

// Matches by substring, so longer state names built on these count too. The search is
// case-sensitive: "DeselectArea" does not contain "SelectArea" and needs its own entry.
bool CFeatureViewport::IsDrawingArea() const {
  const std::string& state = machine.m_currentState;
  for (const char* name : {"SelectArea", "AddSelectArea", "DeselectArea"}) {
    if (state.find(name) != std::string::npos) return true;
  }
  return false;
}

void CFeatureViewport::DrawAreaOutline(CGLCanvas& target) const {
  const auto& area = target.selectionArea;
  if (area.empty()) return;
  const double height = target.GetHeight();
  const CEditMode& editMode = GetHostApp().GetEditMode();
  // The polygon and lasso tools show the outline open while it is drawn.
  const bool open = editMode.IsAreaTool(kPolygonAreaTool) || editMode.IsAreaTool(kLassoAreaTool);
  glBegin(GL_LINE_STRIP);
  // Area points count y downwards from the top, the drawing upwards from the bottom: at height
  // 600, y 10 becomes 590.
  for (const auto& point : area) glVertex2d(point[0], height - point[1]);
  if (!open) glVertex2d(area.front()[0], height - area.front()[1]);
  glEnd();
  // With 3 points or more a faint line hints at the missing closing edge; with 2 it would lie on
  // the one segment already drawn.
  if (open && area.size() >= 3) {
    glColor4d(1.0, 0.7, 0.4, 0.25);
    glBegin(GL_LINES);
    glVertex2d(area.front()[0], height - area.front()[1]);
    glVertex2d(area.back()[0], height - area.back()[1]);
    glEnd();
  }
  if (editMode.IsAreaTool(kPolygonAreaTool)) {
    const double x = area.front()[0], y = height - area.front()[1];
    const double d = kPolygonStartHalfSide;
    glColor4d(1.0, 0.7, 0.4, 1.0);
    glBegin(GL_LINE_LOOP);
    glVertex2d(x - d, y - d);
    glVertex2d(x + d, y - d);
    glVertex2d(x + d, y + d);
    glVertex2d(x - d, y + d);
    glEnd();
  }
}

void CFeatureViewport::SetOrbitBlocked(bool block, bool redraw) {
  if (canvas == nullptr) return;
  const bool wasEnabled = canvas->rotationEnabled;
  if (block) std::fill(std::begin(canvas->turntableAngles), std::end(canvas->turntableAngles), 0.0);
  canvas->rotationEnabled = !block;
  // Repaints only when the switch really changed: blocking twice asks for one repaint.
  if (redraw && wasEnabled != canvas->rotationEnabled) Redraw();
}

// ---- CAppViewport --------------------------------------------------------------------

int CFeatureViewport::UnderMouse(int elementMode, int firstPass, int lastPass) {
  return canvas == nullptr ? -1 : canvas->UnderMouse(elementMode, firstPass, lastPass);
}

bool CFeatureViewport::IsActive() const { return canvas != nullptr && canvas->IsActive(); }

void CFeatureViewport::FrameBox(const NTZR::CBox3D& box) {
  if (canvas != nullptr) canvas->CenterViewOnBox(box, true);
}

// Both times have to come from the same clock. With a command started at 100, a camera move at 120
// keeps the user's view, while one at 90 or exactly 100 lets the box be framed.
void CFeatureViewport::FrameResult(const NTZR::CBox3D& box, double commandStart) {
  // A view the user set while the command ran is the user's.
  if (canvas == nullptr || canvas->lastUserCameraMove > commandStart) return;
  canvas->CenterViewOnBox(box, false);
  canvas->Redraw(CGLCanvas::REDRAW_QUEUE);
}

void CFeatureViewport::ShowNewUserTexture() {
  if (canvas == nullptr) return;
  // The canvas builds the texture anew from the new image when it is
  // selected.
  canvas->SelectTexture(CViewportTextures::kUserImage);
  Redraw();
}

// ---- Canvas lifetime -----------------------------------------------------------------

void CFeatureViewport::OnCanvasDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  // Destroy events can travel up from child windows, so the sender is compared before the pointer
  // is dropped.
  if (event.GetEventObject() == canvas) canvas = nullptr;
}

void CFeatureViewport::UnbindCanvas() {
  if (canvas == nullptr) return;
  // The canvas outlives the feature only in teardown orders that destroy
  // features first; its events must not reach a feature that is gone.
  canvas->Unbind(wxEVT_DESTROY, &CFeatureViewport::OnCanvasDestroyed, this);
  for (const auto& type : kMouseEventTypes) {
    canvas->Unbind(type, &CFeatureViewport::OnMouse, this);
  }
  canvas->Unbind(wxEVT_ENTER_WINDOW, &CFeatureViewport::OnEnterLeave, this);
  canvas->Unbind(wxEVT_LEAVE_WINDOW, &CFeatureViewport::OnEnterLeave, this);
  canvas->Unbind(wxEVT_KEY_DOWN, &CFeatureViewport::OnKeyDown, this);
  canvas->Unbind(wxEVT_KEY_UP, &CFeatureViewport::OnKeyUp, this);
  canvas->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CFeatureViewport::OnMouseCaptureLost, this);
  canvas->Unbind(wxEVT_KILL_FOCUS, &CFeatureViewport::OnKillFocus, this);
  // Only the link is dropped here; the canvas itself is not destroyed. A second call finds null
  // and does nothing.
  canvas = nullptr;
}
