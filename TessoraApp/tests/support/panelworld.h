#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CAppViewport.h"
#include "support/appwithworker.h"
#include "value/cref.h"
#include "value/cvector3.h"

namespace NTZRAppTest {

// One ExecuteCommand call as a panel made it (RunCommand included).
struct SIssuedCommand {
  int id = 0;
  NTZR::CRef parameters;
  bool echo = false;
  unsigned postFlags = 0;
};

// The test application that keeps every command the panels issue, then runs
// it as the program does.
class CCommandRecordingApp : public CBoxRecordingApp {
 public:
  CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                 unsigned postFlags, bool skipRepeat) override;

  std::vector<SIssuedCommand> issued;
};

// A viewport that stands in for the UV viewport's picking: active, with the
// element under the pointer set by the test per element mode (-1: nothing).
class CHoverViewport : public CFeature, public CAppViewport {
 public:
  CHoverViewport();

  void DeliverHeldEvents() override {}
  int UnderMouse(int elementMode, int, int) override;
  bool IsActive() const override { return true; }
  void FrameBox(const NTZR::CBox3D&) override {}
  void FrameResult(const NTZR::CBox3D&, double) override {}
  void ShowNewUserTexture() override {}

  std::map<int, int> hovered;
};

// The application with its whole registry (the panels among it), the worker
// inline, the issued commands and the echoed script lines kept, and the UV
// viewport replaced by a CHoverViewport.
class CPanelWorld {
 public:
  CPanelWorld();

  CCommandRecordingApp& App() { return dynamic_cast<CCommandRecordingApp&>(*m_world); }
  CAppWithWorker& World() { return m_world; }
  NTZR::CMultiMeshUV& Mesh() { return App().GetLib().GetMesh(); }
  CHoverViewport& Viewport() { return *m_viewport; }

  // The shared mesh becomes the document, with its UV coordinates or
  // without (every island then waits for its first unfold).
  void Load(const std::string& file, bool uvs);
  void SetVar(const std::string& path, const NTZR::CRef& value);
  void SetElementMode(int mode) { SetVar("Vars.EditMode.ElementMode", NTZR::NewVal(mode)); }
  // Selects exactly the islands (island mode must be set by the caller for
  // the panels to count them).
  void SelectIslands(const std::vector<int>& islands);
  // Selects exactly the edges.
  void SelectEdges(const std::vector<int>& edges);
  // Selects exactly the elements of the kind ("Vertex", "Edge", "Triangle",
  // "Island").
  void Select(const char* primType, const std::vector<int>& ids);
  // Selects exactly the vertices.
  void SelectVertices(const std::vector<int>& vertices);
  // Clicks the panel's child as its window does; the event climbs from the
  // child, carrying value (a toggle's new state). Then collects the
  // worker's result. Forgets what was issued before.
  void Press(int panelId, int childId, int value = 0);
  // The click alone: the handler runs (and with it, inline, the requests it
  // posts) but the result is not collected. Forgets what was issued before.
  void Click(int panelId, int childId, int value = 0);

  // The ids of the commands issued by the last Press, in order.
  std::vector<int> IssuedIds();
  const std::vector<std::string>& Echoes() const { return m_echoes; }
  const std::vector<std::string>& Errors() const { return m_errors; }

 private:
  CAppWithWorker m_world;
  CHoverViewport* m_viewport = nullptr;
  std::vector<std::string> m_echoes;
  std::vector<std::string> m_errors;
};

// Whether some triangle of the document runs clockwise in UV.
bool HasFlippedTriangle(const NTZR::CMultiMeshUV& mesh);
// The global id of the island's first edge that is a polygon side (the
// diagonals inside polygons take no selection); -1 when it has none.
int FirstPolygonSide(const NTZR::CSubMesh& island);
// The UVWs of the island's vertices, in sub-id order.
std::vector<NTZR::CVector3> IslandUVs(const NTZR::CSubMesh& island);
// The ids of the visible triangles (fill-ins left out) of visible islands
// whose UV triangle overlaps another such one: every pair tested with the
// layout measures' separating-axis test, so O(n^2).
std::set<int> FindOverlappingTrianglesByBruteForce(const NTZR::CMultiMeshUV& mesh);

}  // namespace NTZRAppTest
