#pragma once

#include <cstddef>
#include <vector>

#include "feature/CTZRGLWidgetBase.h"

class CGLCanvas;

// The canvas's own widget, registered before every other one: it sets the
// OpenGL state that the widgets of the following passes rely on (clearing,
// background, projection, depth test, smoothing). The passes between its
// own are free for the features' widgets.
//
// GUI thread only.
class CComposer : public CTZRGLWidgetBase {
 public:
  // "Viewport.AntialiasMode" 2 switches smoothing off above this many
  // displayed triangles.
  static constexpr std::size_t kSmoothTriangleLimit = 100000;

  // canvas: the canvas that owns the composer and that it sets up.
  explicit CComposer(CGLCanvas& canvas);

  void Render(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
  std::vector<unsigned> GetRenderPasses() const override;
  void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
  std::vector<unsigned> GetPickPasses() const override;

 private:
  CGLCanvas& m_canvas;
};
