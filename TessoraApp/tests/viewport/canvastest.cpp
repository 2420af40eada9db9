/*
 * Builds a canvas test's world in layers and takes it down in reverse. The base window comes
 * first, then the application, then canvases that tests create on demand, each replacing the last.
 * Tests can import a mesh into the application and read the drawn frame back as an image.
 */
#include "viewport/canvastest.h"

#include <GL/gl.h>

#include <vector>

#include "io/ctaskimportexport.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"

namespace NTZRAppTest {

void CCanvasWindowTest::SetUp() {
  CWindowTest::SetUp();
  // A skip in the base SetUp returns only from that call, so it must be checked here too.
  if (IsSkipped()) return;
  app = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
}

void CCanvasWindowTest::TearDown() {
  // TearDown also runs after a skip, when no canvas exists.
  if (canvas != nullptr) canvas->Destroy();
  canvas = nullptr;
  CWindowTest::TearDown();
  app.reset();
}

const int* CCanvasWindowTest::GetCanvasAttributes() {
  // Static because the caller receives a pointer; the final 0 ends the list.
  static const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};
  return attributes;
}

void CCanvasWindowTest::DropCanvas() {
  if (canvas != nullptr) canvas->Destroy();
  canvas = nullptr;
}

void CCanvasWindowTest::PlaceCanvas(CGLCanvas& made, int width, int height) {
  canvas = &made;
  frame->SetClientSize(width, height);
  panel->SetSize(0, 0, width, height);
  canvas->SetSize(0, 0, width, height);
  Yield();
}

wxImage CCanvasWindowTest::ReadFramePixels(const std::string& name) {
  canvas->MakeCurrent();
  const int w = canvas->GetWidth(), h = canvas->GetHeight();
  std::vector<unsigned char> pixels(std::size_t(w) * h * 3);
  // Rows must be tightly packed to fit the vector: at width 5 a row is 15 bytes, but the default
  // alignment of 4 would pad it to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  wxImage image(w, h);
  // GL rows start at the bottom.
  for (int y = 0; y < h; ++y) {
    std::copy_n(pixels.data() + std::size_t(h - 1 - y) * w * 3, std::size_t(w) * 3,
                image.GetData() + std::size_t(y) * w * 3);
  }
  SaveScreenshot(image, name);
  return image;
}

testing::AssertionResult CCanvasWindowTest::ImportMesh(const std::string& fileName) {
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(NTZRTest::MeshPath(fileName)));
  params->Add("File.XYZUVW", NTZR::NewVal(true));
  auto imported = (*app)->PostTask(NTZR::CRef(new NTZR::CTaskImport(params)), 0,
                                   NTZR::CThreadTask::KIND_IMPORT);
  app->CollectUntilReady();
  if (!imported.valid()) return testing::AssertionFailure() << "no import result";
  if (imported.get()->Exists("Error"))
    return testing::AssertionFailure() << imported.get()->ToString();
  return testing::AssertionSuccess();
}

}  // namespace NTZRAppTest
