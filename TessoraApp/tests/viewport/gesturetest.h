#pragma once

#include <array>
#include <string>
#include <vector>

#include "feature/CEditMode.h"
#include "mesh/cmultimeshuv.h"
#include "value/cvector3.h"
#include "viewport/canvastest.h"

namespace NTZRAppTest {

// A canvas in a frame of an application with its features (commands, mesh
// display) and suzanne_uv.obj as the document, whose echo channel is
// recorded: the ground of the brush-stroke and drag tests. The worker is the
// inline runner unless worker says otherwise.
class CGestureWindowTest : public CCanvasWindowTest {
 protected:
  void SetUp() override;
  // Replaces the application by one with that worker, document and echo
  // recording included.
  void StartApp(CAppWithWorker::EWorker worker);

  // A new 400 x 300 canvas showing the whole document.
  void ShowDocument(bool is3D);

  NTZR::CMultiMeshUV& Document() { return (*app)->GetLib().GetMesh(); }
  CEditMode& EditMode() { return (*app)->GetEditModeRef(); }
  NTZR::CVal& Vars() { return *(*app)->GetAppFeature().GetNode("Vars"); }
  NTZR::CVal& Prefs() { return *(*app)->GetAppFeature().GetNode("Prefs"); }

  // The UVWs of every island vertex, island by island.
  std::vector<NTZR::CVector3> ReadUVWs();
  // The task at the undo position; null for none.
  const NTZR::CTask* CurrentTask();
  // The window point (origin top-left) of a world point through the
  // canvas's projection.
  std::array<double, 2> ToWindow(const NTZR::CVector3& world);
  // The mouse of the canvas at a window point.
  void SetMouse(double x, double y);
  // Delivers the queued log lines; the echoed lines so far.
  const std::vector<std::string>& Echoes();

  std::vector<std::string> echoes;
};

}  // namespace NTZRAppTest
