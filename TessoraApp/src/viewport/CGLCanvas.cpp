/*
 * Implements the core of an OpenGL viewport window: taking the context, answering paint and size
 * events, and drawing a frame. Redraw only invalidates the window or forces its paint; OnPaint
 * then draws either the pick image or, through Render, a frame. RenderFrame takes the context,
 * sets the GL state on its first run, rebuilds the widget list from the feature tree for the
 * compositor, then draws the overlays and swaps. All canvases share one record of who took the
 * context last, so GL work here must go through MakeCurrent or TryMakeCurrent to keep that record
 * true.
 */
#include "viewport/CGLCanvas.h"

#include <GL/gl.h>

#include <memory>
#include <new>

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "feature/CAppException.h"
#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "shell/ExceptionReports.h"
#include "value/cex.h"
#include "viewport/CFeatureMeshDisplay.h"

namespace {

// The context of canvases outside the application's frame (tests), made on
// the first such canvas; it lives until that canvas's top-level window is
// destroyed.
std::unique_ptr<wxGLContext> g_ownContext;
// The canvas on which a context was made current last, and that context.
const CGLCanvas* g_currentCanvas = nullptr;
const wxGLContext* g_currentContext = nullptr;

wxGLContext& GetOwnContext(CGLCanvas& canvas) {
  if (!g_ownContext) {
    g_ownContext = std::make_unique<wxGLContext>(&canvas);
    wxWindow* owner = wxGetTopLevelParent(&canvas);
    owner->Bind(wxEVT_DESTROY, [owner](wxWindowDestroyEvent& event) {
      event.Skip();
      // Destroy events of child windows propagate up to this handler too; only the top-level
      // window's own may end the context.
      if (event.GetEventObject() != owner) return;
      g_ownContext.reset();
      g_currentCanvas = nullptr;
      g_currentContext = nullptr;
    });
  }
  return *g_ownContext;
}

// Every canvas of the application shares the frame's context, so textures
// and display state made in one viewport serve the other.
wxGLContext& GetSharedContext(CGLCanvas& canvas) {
  // The cast gives null when the host is not a CApp; that case, like an application without a
  // frame, falls back to the own context.
  auto* app = dynamic_cast<CApp*>(&GetAppHost());
  if (app != nullptr && app->GetFrame() != nullptr) return *app->GetFrame()->GetGLContext(&canvas);
  return GetOwnContext(canvas);
}

}  // namespace

wxBEGIN_EVENT_TABLE(CGLCanvas, wxGLCanvas) EVT_SIZE(CGLCanvas::OnSize) EVT_PAINT(CGLCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(CGLCanvas::OnEraseBackground) wxEND_EVENT_TABLE()

        CGLCanvas::CGLCanvas(wxWindow* parent, wxWindowID id, const int* attributes,
                             const wxPoint& position, const wxSize& size, long style,
                             const wxString& name, bool is3D)
    : wxGLCanvas(parent, id, attributes, position, size, style | wxFULL_REPAINT_ON_RESIZE, name),
      rotationEnabled(is3D),
      is3D(is3D),
      primDisplayMode((is3D ? 1u : 2u) | 8u),
      displayedTriangleCount(&CountDisplayedTriangles) {}

CGLCanvas::~CGLCanvas() {
  // The maps hold the composer, a member that dies before the compositor
  // base: let go of every entry while all of them still live.
  ClearWidgets(true);
  ClearWidgets(false);
  // A later canvas could be allocated at this same address and would then pass for current without
  // ever having taken the context.
  if (g_currentCanvas == this) {
    g_currentCanvas = nullptr;
    g_currentContext = nullptr;
  }
}

void CGLCanvas::MakeCurrent() { TryMakeCurrent(); }

bool CGLCanvas::TryMakeCurrent() {
  if (!IsShownOnScreen()) return false;
  wxGLContext& context = GetSharedContext(*this);
  // Both must match: the canvases share a context, so an unchanged context may still be bound to
  // another canvas's window.
  if (g_currentCanvas != this || g_currentContext != &context) {
    SetCurrent(context);
    g_currentCanvas = this;
    g_currentContext = &context;
  }
  return true;
}

void CGLCanvas::BuildTexture(int id) {
  MakeCurrent();
  GetTextures().Build(id);
}

void CGLCanvas::SelectTexture(int id) {
  MakeCurrent();
  GetTextures().Select(id, lighting);
}

int CGLCanvas::GetTextureId() const {
  // Asking for the id does not create the textures; until the first texture call the answer is the
  // checker.
  return m_textures ? m_textures->GetSelectedId() : CViewportTextures::kChecker;
}

CViewportTextures& CGLCanvas::GetTextures() {
  if (!m_textures) m_textures = std::make_unique<CViewportTextures>(GetHostApp());
  return *m_textures;
}

void CGLCanvas::Redraw(unsigned flags) {
  if (!IsShown()) return;
  if ((flags & REDRAW_PICK) != 0) {
    pickRenderPending = true;
    Refresh();
    // Update runs the pending paint before it returns, so OnPaint has seen pickRenderPending by
    // the time the caller goes on.
    Update();
  } else if ((flags & REDRAW_QUEUE) != 0) {
    Refresh();
  } else if ((flags & REDRAW_NOW) != 0) {
    Refresh();
    Update();
  }
}

void CGLCanvas::CollectWidgets(CFeature& feature, bool pick, const CFeature* leftOut) {
  if (&feature == leftOut) return;
  for (const auto& widget : feature.m_glWidgets) AddWidget(*widget, pick);
  for (CFeature* child : feature.GetChildrenInRegistrationOrder())
    CollectWidgets(*child, pick, leftOut);
}

bool CGLCanvas::IsActive() const { return HasFocus() || HasCapture(); }

int CGLCanvas::GetWidth() const { return GetClientSize().GetWidth(); }

int CGLCanvas::GetHeight() const { return GetClientSize().GetHeight(); }

// Dividing by 2.0 keeps the half pixel of an odd width: 801 gives 400.5.
double CGLCanvas::GetHalfWidth() const { return GetWidth() / 2.0; }

void CGLCanvas::DrawBitmapText3D(double x, double y, double z, GlutFonts::Font font,
                                 const char* text) {
  // The current matrices transform this position, and if it is clipped, GL draws none of the text.
  glRasterPos3d(x, y, z);
  GlutFonts::DrawBitmapText(font, text);
}

// ---- Events ---------------------------------------------------------------------------------

void CGLCanvas::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!TryMakeCurrent()) return;
  const wxSize size = GetClientSize();
  glViewport(0, 0, size.GetWidth(), size.GetHeight());
  glMatrixMode(GL_PROJECTION);
  // SetPerspective multiplies onto the current matrix, so without this reset each resize would
  // pile on another projection.
  glLoadIdentity();
  SetPerspective();
  if (glInitialised) Redraw(REDRAW_QUEUE);
}

void CGLCanvas::OnEraseBackground(wxEraseEvent&) {
  // Every paint covers the whole window: erasing first would only flicker.
}

void CGLCanvas::OnPaint(wxPaintEvent&) {
  // Needed even if nothing gets drawn: constructing it validates the window, which would otherwise
  // be asked to paint again and again.
  wxPaintDC dc(this);
  try {
    if (pickRenderPending) {
      RenderPickImage();
    } else {
      Render();
    }
  } catch (const NTZR::CEx& exception) {
    GetAppHost().LogInfo(exception.what());
  } catch (const CAppException&) {
    GetAppHost().ShowMessage(BuildProgramExceptionReport(), "OnPaint Error", wxOK | wxICON_ERROR);
  } catch (const std::exception& exception) {
    GetAppHost().ShowMessage(exception.what(), "OnPaint Error", wxOK | wxICON_ERROR);
  } catch (...) {
    GetAppHost().ShowMessage("OnPaint exception catch", "OnPaint Error", wxOK | wxICON_ERROR);
  }
}

// ---- Frame ----------------------------------------------------------------------------------

void CGLCanvas::Render() {
  try {
    RenderFrame();
  } catch (const NTZR::CCodeEx& exception) {
    ReportFrameError(BuildCodeExceptionReport(exception), "Exception");
  } catch (const NTZR::CEx& exception) {
    GetAppHost().LogError(exception.what());
  } catch (const CAppException&) {
    // Of the handlers below, bad_alloc must stay ahead of std::exception, its base class, which
    // would otherwise catch it.
    ReportFrameError(BuildProgramExceptionReport(), "Exception");
  } catch (const std::bad_alloc&) {
    ReportFrameError("Not enough memory ", "Exception");
  } catch (const std::exception& exception) {
    ReportFrameError(exception.what(), "Exception");
  } catch (...) {
    ReportFrameError("unknown exception", "Exception");
  }
}

void CGLCanvas::RenderFrame() {
  if (GetParent() != nullptr && !GetParent()->IsShown()) return;
  // A canvas that is not on screen cannot take the context: drawing on
  // would land in whichever canvas holds it.
  if (!TryMakeCurrent()) return;
  // The flag belongs to the canvas, so each canvas runs InitGL once even on a shared context. It
  // is set afterwards, so an InitGL that throws is tried again at the next frame.
  if (!glInitialised) {
    InitGL();
    glInitialised = true;
  }
  ClearWidgets(false);
  AddWidget(composer, false);
  CollectWidgets(GetAppHost().GetAppFeature(), false);
  // The qualified name calls the base class's pass loop; a plain Render would be the canvas's own
  // and recurse.
  CTZRGLWidgetCompositor::Render(*this);
  DrawAxisGizmo();
  if (!is3D && !rotationEnabled) {
    DrawSnapGuides();
    DrawRulers();
  }
  DrawBorder();
  if (GetAppHost().GetAppFeature().GetBoolByPath("Prefs.Viewport.DisplayFPS")) DrawFrameRate();
  glFlush();
  SwapBuffers();
}

void CGLCanvas::ReportFrameError(const std::string& text, const std::string& title) {
  // The text is recorded before the box opens, so a repaint caused by the box that fails the same
  // way only logs. The same text under another title counts as new.
  if (m_reportedErrors.insert(title + '\n' + text).second) {
    GetAppHost().ShowMessage(text, title, wxOK | wxICON_ERROR);
  } else {
    GetAppHost().LogError(text);
  }
}

void CGLCanvas::InitGL() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f);
  // Image rows are read without padding. With GL's default of 4, a 15-byte row (5 RGB pixels)
  // would be read as 16 and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDepthMask(GL_TRUE);
  glEnable(GL_DITHER);
  glShadeModel(GL_SMOOTH);

  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
  glLineWidth(1.0f);
  glPointSize(5.0f);

  // Set up but left off: a display option may turn it on.
  const GLfloat fogColour[4] = {0.4515625f, 0.4515625f, 0.4515625f, 1.0f};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogf(GL_FOG_DENSITY, 0.05f);
  glHint(GL_FOG_HINT, GL_FASTEST);
  glFogf(GL_FOG_START, 0.4f);
  glFogf(GL_FOG_END, 1.0f);
  glDisable(GL_FOG);

  // Two directional lights from far away; the mesh display switches
  // lighting on per draw.
  glDisable(GL_LIGHTING);
  const GLfloat noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat keyPosition[4] = {-1000000.0f, 1000000.0f, 1000000.0f, 0.0f};
  // GL clamps the summed colour, not the light, so 1.5 keeps a white surface at full brightness
  // until it is turned about 48 degrees away (1.5 x 0.67 = 1).
  const GLfloat keyDiffuse[4] = {1.5f, 1.5f, 1.5f, 1.0f};
  const GLfloat fillPosition[4] = {1000000.0f, -1000000.0f, 1000000.0f, 0.0f};
  const GLfloat fillDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  // GL stores the position transformed by the model-view matrix of this moment, so later camera
  // changes alone do not move the lights.
  glLightfv(GL_LIGHT0, GL_POSITION, keyPosition);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, keyDiffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, noAmbient);
  glLightfv(GL_LIGHT1, GL_POSITION, fillPosition);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, fillDiffuse);
  glLightfv(GL_LIGHT1, GL_AMBIENT, noAmbient);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
  // Culling is off, so back faces can be seen; this lights them with the reversed normal.
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);

  glEnable(GL_NORMALIZE);
  // Takes effect only where polygon offset is enabled: it pushes sloped faces back in depth, so
  // lines drawn on them stay visible.
  glPolygonOffset(1.0f, 0.0f);
  SelectTexture(CViewportTextures::kChecker);
  // Lets a later pass draw over an earlier one at equal depth, which GL's default GL_LESS would
  // reject.
  glDepthFunc(GL_LEQUAL);
}
