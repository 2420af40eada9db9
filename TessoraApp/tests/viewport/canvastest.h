#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <wx/image.h>

#include "support/appwithworker.h"
#include "support/windowtest.h"
#include "viewport/CGLCanvas.h"

namespace NTZRAppTest {

// A shown frame whose only content is one canvas of a chosen client size,
// with an application (preferences, the feature tree) behind it. Skips
// without a display.
class CCanvasWindowTest : public CWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the canvas by a new one of that client size.
  CGLCanvas& MakeCanvas(int width, int height, bool is3D) {
    return MakeCanvasOf<CGLCanvas>(width, height, is3D);
  }
  // The same with a canvas of a test's own class (CGLCanvas's constructor).
  template <class CANVAS>
  CANVAS& MakeCanvasOf(int width, int height, bool is3D) {
    DropCanvas();
    auto* made = new CANVAS(panel, wxID_ANY, GetCanvasAttributes(), wxPoint(0, 0),
                            wxSize(width, height), wxWANTS_CHARS, "GLCanvas", is3D);
    PlaceCanvas(*made, width, height);
    return *made;
  }
  // The canvas's last frame, read with glReadPixels from the back buffer
  // (Mesa under Xvfb keeps the swapped picture there, while its front
  // buffer reads black), top row first; saved as "<name>.png" among the
  // test screenshots.
  wxImage ReadFramePixels(const std::string& name);

  // Imports the shared mesh file (XYZ and UVW) into the document through
  // the worker; the failure names the error the import returned.
  testing::AssertionResult ImportMesh(const std::string& fileName);

  std::unique_ptr<CAppWithWorker> app;
  CGLCanvas* canvas = nullptr;

 private:
  static const int* GetCanvasAttributes();
  void DropCanvas();
  // The new canvas fills the frame's client area of that size.
  void PlaceCanvas(CGLCanvas& made, int width, int height);
};

}  // namespace NTZRAppTest
