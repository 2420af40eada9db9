#pragma once

#include <GL/gl.h>

#include <vector>

#include "feature/CAppException.h"
#include "feature/CTZRGLWidgetBase.h"
#include "viewport/CGLCanvas.h"

namespace NTZRAppTest {

// A pixel of a pick image (window pixels, origin top-left, or block
// coordinates where a test says so) and its id.
struct SPixel {
  int x, y;
  unsigned id;
};

// Draws ids at window pixels (origin top-left) in its pick pass, as the mesh
// display and the overlays do, and remembers the element mode the canvas
// asked for.
class CIdStampWidget : public CTZRGLWidgetBase {
 public:
  CIdStampWidget() { AddPickPass(7); }
  void Render(CTZRGLWidgetCompositor&, unsigned) override {}
  void Pick(CTZRGLWidgetCompositor& compositor, unsigned) override {
    auto& canvas = dynamic_cast<CGLCanvas&>(compositor);
    ++picks;
    elementModeSeen = canvas.pickElementMode;
    if (throws) throw CAppException("CIdStampWidget::Pick", "test", 1);
    glEnable(GL_SCISSOR_TEST);
    for (const SPixel& p : stamps) {
      glScissor(p.x, canvas.GetHeight() - 1 - p.y, 1, 1);
      glClearColor((p.id & 0xFF) / 255.0f, ((p.id >> 8) & 0xFF) / 255.0f,
                   ((p.id >> 16) & 0xFF) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  std::vector<SPixel> stamps;
  int picks = 0;
  int elementModeSeen = -2;
  bool throws = false;
};

}  // namespace NTZRAppTest
