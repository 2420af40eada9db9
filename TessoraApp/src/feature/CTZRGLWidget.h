#pragma once

// An in-viewport OpenGL widget of a feature; the feature owns it and deletes
// it through this base. The drawing and mouse interface grows with the
// viewport overlays.
class CTZRGLWidget {
 public:
  virtual ~CTZRGLWidget() = default;
};
