// The view drags of CGLCanvas: orbit, pan and zoom while a button is held.
#include <cmath>

#include <wx/event.h>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "viewport/CGLCanvas.h"
#include "viewport/NAppTools.h"

namespace {

// Pixels of turntable drag per two radians.
constexpr double kTurntablePixels = 300.0;
// Pan: the view follows the mouse at twice the pixel scale.
constexpr double kPanScale = 2.0;
// Zoom drag: pixel sizes per pixel moved.
constexpr double kZoomDragFactor = 5.0;

// The window position as the trackball's unit square, y up.
void ToTrackballPoint(double x, double y, const wxSize& size, float& u, float& v) {
  u = float(2.0 * x / size.GetWidth() - 1.0);
  v = float(-(2.0 * y / size.GetHeight() - 1.0));
}

}  // namespace

void CGLCanvas::OrbitDrag(const wxMouseEvent& event) {
  const double x = event.GetX(), y = event.GetY();
  if (GetAppHost().GetAppFeature().GetBoolByPath("Prefs.Viewport.TrackBallMode")) {
    const wxSize size = GetClientSize();
    if (size.GetWidth() > 0 && size.GetHeight() > 0) {
      float p0x, p0y, p1x, p1y;
      ToTrackballPoint(previousMouse[0], previousMouse[1], size, p0x, p0y);
      ToTrackballPoint(x, y, size, p1x, p1y);
      float step[4];
      AppTools::Trackball(step, p0x, p0y, p1x, p1y);
      AppTools::AddQuaternions(step, trackball, trackball);
    }
  } else {
    turntableAngles[0] -= 2.0 * (y - previousMouse[1]) / kTurntablePixels;
    turntableAngles[1] -= 2.0 * (x - previousMouse[0]) / kTurntablePixels;
  }
  NoteUserCameraMove();
  Redraw(REDRAW_NOW);
}

void CGLCanvas::PanDrag(const wxMouseEvent& event) {
  MakeCurrent();
  const double pixel = std::abs(GetPixelWorldSize(target));
  const NTZR::CVector3 step(-(event.GetX() - previousMouse[0]) * kPanScale * pixel,
                            (event.GetY() - previousMouse[1]) * kPanScale * pixel, 0.0);
  target += GetRotationMatrix(rotationEnabled) * step;
  NoteUserCameraMove();
  Redraw(REDRAW_NOW);
}

void CGLCanvas::ZoomDrag(const wxMouseEvent& event) {
  MakeCurrent();
  const double moved = (event.GetY() - previousMouse[1]) + (event.GetX() - previousMouse[0]);
  ZoomAt(pressPoint[0], pressPoint[1], kZoomDragFactor * moved);
  Redraw(REDRAW_NOW);
}
