/*
 * Starts an application on an imported mesh and gives tests the means to aim a mouse at it and
 * read back the outcome. SetUp builds the application, and ShowDocument then makes the canvas that
 * ToWindow and SetMouse work on. Log echoes arrive through the application's queued calls, so
 * Echoes runs that queue before handing out the list.
 */
#include "viewport/gesturetest.h"

#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "shell/LogEvents.h"
#include "testsupport/meshfolder.h"

namespace NTZRAppTest {

void CGestureWindowTest::SetUp() {
  TESSORA_REQUIRE_MESH_FOLDER();
  CCanvasWindowTest::SetUp();
  // A skip raised in the base SetUp returns from that function alone, so it is tested again here.
  if (IsSkipped()) return;
  StartApp(CAppWithWorker::EWorker::Inline);
}

void CGestureWindowTest::StartApp(CAppWithWorker::EWorker worker) {
  // Destroys the old application before the new one is constructed; assignment alone would overlap
  // them.
  app.reset();
  app = std::make_unique<CAppWithWorker>(worker);
  // Built before the import: the mesh display builds its buffers from the
  // import's change report.
  (*app)->BuildFeatures();
  ASSERT_TRUE(ImportMesh("suzanne_uv.obj"));
  (*app)->Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
    echoes.push_back(std::string(event.GetString().utf8_str()));
  });
  app->RunQueuedCalls();
  // Drops the lines delivered so far, so tests start with an empty list.
  echoes.clear();
}

void CGestureWindowTest::ShowDocument(bool is3D) {
  MakeCanvas(400, 300, is3D);
  canvas->CenterViewOnAll(true);
}

std::vector<NTZR::CVector3> CGestureWindowTest::ReadUVWs() {
  std::vector<NTZR::CVector3> uvws;
  const NTZR::CMultiMeshUV& mesh = Document();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v)
      uvws.push_back(island.GetVert(v).GetUVW());
  }
  return uvws;
}

const NTZR::CTask* CGestureWindowTest::CurrentTask() {
  const NTZR::CTessora& lib = (*app)->GetLib();
  const std::int32_t position = lib.GetUndoPosition();
  return position >= 0 ? lib.GetTask(static_cast<std::uint32_t>(position)) : nullptr;
}

std::array<double, 2> CGestureWindowTest::ToWindow(const NTZR::CVector3& world) {
  canvas->SetProjection();
  const NTZR::CVector3 window = canvas->Project(world);
  // Flips y: in a canvas 300 high, a projected y of 50 becomes 250.
  return {window[0], canvas->GetHeight() - window[1]};
}

void CGestureWindowTest::SetMouse(double x, double y) {
  canvas->previousMouse[0] = canvas->currentMouse[0];
  canvas->previousMouse[1] = canvas->currentMouse[1];
  canvas->currentMouse[0] = x;
  canvas->currentMouse[1] = y;
}

const std::vector<std::string>& CGestureWindowTest::Echoes() {
  app->RunQueuedCalls();
  return echoes;
}

}  // namespace NTZRAppTest
