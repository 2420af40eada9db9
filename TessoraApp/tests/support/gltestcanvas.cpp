/*
 * Gives each test a shown canvas with a current OpenGL context and reads the drawing back from the
 * back buffer. SetUp lays the window out before it makes the context current, then clears to a
 * known state. Buffers are not swapped here, so drawing and reading meet in the same buffer.
 */
#include "support/gltestcanvas.h"

#include <GL/gl.h>

#include <vector>

namespace NTZRAppTest {

void CGLCanvasTest::SetUp() {
  CWindowTest::SetUp();
  if (IsSkipped()) return;
  const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
  canvas = new wxGLCanvas(panel, wxID_ANY, attributes, wxDefaultPosition, wxSize(kSize, kSize));
  Layout();
  // A context can be made current only on a canvas shown on screen.
  ASSERT_TRUE(canvas->IsShownOnScreen());
  context = std::make_unique<wxGLContext>(canvas);
  ASSERT_TRUE(canvas->SetCurrent(*context));
  ClearToBlack();
}

void CGLCanvasTest::TearDown() {
  context.reset();
  CWindowTest::TearDown();
}

void CGLCanvasTest::ClearToBlack() {
  glViewport(0, 0, kSize, kSize);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  // Depth is left uncleared, which does not matter while the depth test is off.
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
}

std::array<unsigned char, 4> CGLCanvasTest::ReadPixel(int x, int y) {
  std::array<unsigned char, 4> pixel{};
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

int CGLCanvasTest::CountLitPixels() {
  std::vector<unsigned char> pixels(kSize * kSize * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int lit = 0;
  // Four bytes make one pixel and alpha is ignored: (0, 0, 0, 255) adds 0, (0, 9, 0, 255) adds 1.
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] || pixels[i + 1] || pixels[i + 2];
  return lit;
}

}  // namespace NTZRAppTest
