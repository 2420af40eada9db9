/*
 * Runs the application's features over an inline worker, so that tests can load a mesh, select
 * parts of it and press panel children without a real click. Click empties the lists of commands,
 * echoes and errors before it sends its event, so what they hold afterwards came after that press
 * began. The free functions at the end only read the mesh or island they are given, and serve as
 * independent measures of a result.
 */
#include "support/panelworld.h"

#include <array>

#include "mesh/cedgeuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CTaskDataTreeChange.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"

namespace NTZRAppTest {

namespace {


}  // namespace

CCommandRequest CCommandRecordingApp::ExecuteCommand(int id, const NTZR::CVal& parameters,
                                                     bool echo, unsigned postFlags,
                                                     bool skipRepeat) {
  // Recording comes before executing, so a command issued from inside this one lands after it in
  // the list. The entry is made whatever the base class then does with the request; skipRepeat is
  // passed on but not recorded.
  issued.push_back({id, NTZR::CRef(parameters.Clone()), echo, postFlags});
  return CBoxRecordingApp::ExecuteCommand(id, parameters, echo, postFlags, skipRepeat);
}

CHoverViewport::CHoverViewport() {
  m_id = TZRID_CUSTOM_CANVASRIGHT;
  m_type = TYPE_COMPOSITE;
}

// The position is ignored: the answer is what the test stored in hovered for that element mode.
// With only 3 mapped to 7, mode 3 gives 7 and any other mode gives -1.
int CHoverViewport::UnderMouse(int elementMode, int, int) {
  const auto found = hovered.find(elementMode);
  return found == hovered.end() ? -1 : found->second;
}

CPanelWorld::CPanelWorld()
    : m_world(CAppWithWorker::EWorker::Inline,
              [] { return std::make_unique<CCommandRecordingApp>(); }) {
  // The features have to be there before the viewport is added, since it takes over a slot that
  // the registry filled.
  App().BuildFeatures();
  m_viewport = new CHoverViewport();
  // The registry's UV viewport gives way: its slot now answers the picks.
  App().AddChild(m_viewport);
  App().Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
    m_echoes.push_back(std::string(event.GetString().utf8_str()));
  });
  App().Bind(EVT_LOG_ERROR, [this](wxCommandEvent& event) {
    m_errors.push_back(std::string(event.GetString().utf8_str()));
  });
}

void CPanelWorld::Load(const std::string& file, bool uvs) {
  NTZR::CVal import(NTZR::CVal::TYPE_TABLE);
  import.Add("File.Path", NTZR::NewVal(NTZRTest::MeshPath(file)));
  import.Add(uvs ? "File.XYZUVW" : "File.XYZ", NTZR::NewVal(true));
  m_world.RunCommand(TZRID_CMD_LOAD, import);
}

void CPanelWorld::SetVar(const std::string& path, const NTZR::CRef& value) {
  m_world.SetValue(path, value);
}

void CPanelWorld::SelectIslands(const std::vector<int>& islands) { Select("Island", islands); }

void CPanelWorld::SelectEdges(const std::vector<int>& edges) { Select("Edge", edges); }

void CPanelWorld::SelectVertices(const std::vector<int>& vertices) { Select("Vertex", vertices); }

void CPanelWorld::Select(const char* primType, const std::vector<int>& ids) {
  NTZR::CVal select(NTZR::CVal::TYPE_TABLE);
  select.Add("PrimType", NTZR::NewVal(primType));
  select.Add("IDs", NTZR::NewVal(ids));
  select.Add("List", NTZR::NewVal(true));
  select.Add("Select", NTZR::NewVal(true));
  select.Add("ResetBefore", NTZR::NewVal(true));
  m_world.RunCommand(TZRID_CMD_SELECT, select);
}

// Click stops once the event is handled; Press also collects the result and runs queued calls, so
// log lines queued on the way have reached the lists when it returns.
void CPanelWorld::Press(int panelId, int childId, int value) {
  Click(panelId, childId, value);
  m_world.CollectUntilReady();
  m_world.RunQueuedCalls();
}

void CPanelWorld::Click(int panelId, int childId, int value) {
  App().issued.clear();
  m_echoes.clear();
  m_errors.clear();
  wxCommandEvent event(wxEVT_BUTTON, childId);
  event.SetInt(value);
  // The event goes straight to the child feature's handler, so the panel's windows need not be
  // built.
  App().GetFeatureToSet(panelId)->GetFeatureToSet(childId)->OnCommandEvent(event);
}

std::vector<int> CPanelWorld::IssuedIds() {
  std::vector<int> ids;
  for (const SIssuedCommand& command : App().issued) {
    ids.push_back(command.id);
  }
  return ids;
}

bool HasFlippedTriangle(const NTZR::CMultiMeshUV& mesh) {
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      if (island.GetTri(t).IsFlippedUV()) return true;
    }
  }
  return false;
}

// Gives the ID of the first edge not marked as polygon interior, which need not equal its index e
// in the island. An island without such an edge, or without edges, gives -1.
int FirstPolygonSide(const NTZR::CSubMesh& island) {
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    if (!island.GetEdge(e).HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      return static_cast<int>(island.GetEdge(e).GetID());
    }
  }
  return -1;
}

// The values are copied in vertex order, so lists taken before and after a command can be compared
// entry by entry while the island keeps that order.
std::vector<NTZR::CVector3> IslandUVs(const NTZR::CSubMesh& island) {
  std::vector<NTZR::CVector3> uvs;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) uvs.push_back(island.GetVert(v).GetUVW());
  return uvs;
}

std::set<int> FindOverlappingTrianglesByBruteForce(const NTZR::CMultiMeshUV& mesh) {
  using NTZRTest::LayoutMeasuresDetail::SPoint;
  std::vector<std::array<SPoint, 3>> corners;
  std::vector<int> ids;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE)) continue;
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      const NTZR::CTriUV& tri = island.GetTri(t);
      // Skipped triangles enter neither list, which keeps corners[n] and ids[n] on the same
      // triangle.
      if (!tri.HasProperty(NTZR::CTriUV::PROPERTY_VISIBLE) ||
          tri.HasProperty(NTZR::CTriUV::PROPERTY_FILLIN)) {
        continue;
      }
      std::array<SPoint, 3> triangle;
      for (std::uint32_t k = 0; k < 3; ++k) {
        const NTZR::CVector3 uv = tri.GetVert(k).GetUVW();
        triangle[k] = {uv.x, uv.y};
      }
      corners.push_back(triangle);
      ids.push_back(static_cast<int>(tri.GetID()));
    }
  }
  std::set<int> overlapping;
  for (std::size_t a = 0; a < corners.size(); ++a) {
    // Starting at a + 1 tests each pair once and no triangle against itself: 4 triangles take 6
    // tests. Pairs across islands count too. If triangle 4 meets both 7 and 9, the set holds 4, 7
    // and 9, with 4 entered once.
    for (std::size_t b = a + 1; b < corners.size(); ++b) {
      if (NTZRTest::LayoutMeasuresDetail::InsidesMeet(corners[a].data(), corners[b].data(), 0.0)) {
        overlapping.insert(ids[a]);
        overlapping.insert(ids[b]);
      }
    }
  }
  return overlapping;
}

}  // namespace NTZRAppTest
