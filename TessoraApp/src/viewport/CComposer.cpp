#include "viewport/CComposer.h"

#include <GL/gl.h>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "viewport/CGLCanvas.h"

namespace {

void SetSmoothing(bool on) {
  for (GLenum capability : {GL_BLEND, GL_POINT_SMOOTH, GL_LINE_SMOOTH}) {
    if (on) {
      glEnable(capability);
    } else {
      glDisable(capability);
    }
  }
}

// Mode 0 never smooths; mode 2 only while the display stays light enough.
bool ShouldSmooth(CGLCanvas& canvas) {
  const int mode = GetAppHost().GetAppFeature().GetIntByPath("Prefs.Viewport.AntialiasMode");
  if (mode == 0) return false;
  if (mode == 2 && canvas.displayedTriangleCount) {
    return canvas.displayedTriangleCount() <= CComposer::kSmoothTriangleLimit;
  }
  return true;
}

void ClearToBackground() {
  glClearColor(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// What the render and the pick passes 3, 5 and 12 share: the camera, then
// the mesh drawn with depth (from 5) and the overlays above it (from 12).
void SetSceneState(CGLCanvas& canvas, unsigned pass) {
  switch (pass) {
    case 3:
      canvas.SetProjection();
      break;
    case 5:
      canvas.SetProjection();
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      break;
    case 12:
      glDisable(GL_DEPTH_TEST);
      canvas.SetProjection();
      break;
    default:
      break;
  }
}

}  // namespace

CComposer::CComposer(CGLCanvas& canvas) : m_canvas(canvas) {}

std::vector<unsigned> CComposer::GetRenderPasses() const { return {1, 2, 3, 4, 5, 9, 11, 12, 16}; }

std::vector<unsigned> CComposer::GetPickPasses() const { return {1, 2, 3, 5, 12, 17}; }

// The compositor hands in the canvas it draws; the composer always belongs
// to that canvas, so it works on its own reference.
void CComposer::Render(CTZRGLWidgetCompositor&, unsigned pass) {
  CGLCanvas* canvas = &m_canvas;
  switch (pass) {
    case 1:
      glShadeModel(GL_SMOOTH);
      glRenderMode(GL_RENDER);
      SetSmoothing(true);
      break;
    case 2:
      glDisable(GL_DEPTH_TEST);
      if (canvas->rotationEnabled) {
        canvas->DrawBackground();
      } else {
        ClearToBackground();
      }
      break;
    case 5:
      if (!ShouldSmooth(*canvas)) SetSmoothing(false);
      SetSceneState(*canvas, pass);
      break;
    case 9:
      SetSmoothing(true);
      break;
    default:
      SetSceneState(*canvas, pass);
      break;
  }
}

void CComposer::Pick(CTZRGLWidgetCompositor&, unsigned pass) {
  CGLCanvas* canvas = &m_canvas;
  switch (pass) {
    case 1:
      // White is "no id" in the pick image.
      glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      for (GLenum capability : {GL_BLEND, GL_DITHER, GL_FOG, GL_LIGHTING, GL_TEXTURE_1D,
                                GL_TEXTURE_2D, GL_POINT_SMOOTH, GL_LINE_SMOOTH}) {
        glDisable(capability);
      }
      glShadeModel(GL_FLAT);
      glLineWidth(1.0f);
      glPointSize(1.0f);
      break;
    case 2:
      glDisable(GL_DEPTH_TEST);
      break;
    case 17:
      glFlush();
      break;
    default:
      SetSceneState(*canvas, pass);
      break;
  }
}
