#pragma once

#include <array>
#include <memory>

#include <wx/glcanvas.h>

#include "support/windowtest.h"

namespace NTZRAppTest {

// A shown 64 x 64 OpenGL canvas in the test frame with its own context made
// current (under Xvfb: Mesa llvmpipe, a compatibility context), cleared to
// black, with an orthographic projection over [0, 1] x [0, 1]: the world
// point (x, y) is the pixel (64 x, 64 y) from the lower left. Tests draw,
// then read the back buffer. Skips without a display.
class CGLCanvasTest : public CWindowTest {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override;
  void TearDown() override;

  // Clears the colour buffer to black and sets the matrices as above.
  void ClearToBlack();
  // RGBA of the back-buffer pixel (x, y), origin lower left.
  std::array<unsigned char, 4> ReadPixel(int x, int y);
  // Pixels of the back buffer that are not black.
  int CountLitPixels();

  wxGLCanvas* canvas = nullptr;
  std::unique_ptr<wxGLContext> context;
};

}  // namespace NTZRAppTest
