/*
 * Tests the cut and weld tasks on small flat grids whose answers can be counted by hand. The
 * helpers build a grid, pack the task parameters into a table, run the task through the engine's
 * Do and then find edges again by XYZ position, because a cut or weld may change edge and vertex
 * ids. Success is read from the mesh itself: the number of islands, the number of border edges,
 * and one or two edges lying at a given place. The weld fixtures are made by running the cut task
 * first, so a fault in cutting also shows up in the weld tests.
 */
#include "edit/ctaskcutweld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ndatamap.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskCut;
using NTZR::CTaskWeld;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::kNoID;

// A grid of w x h unit quads in z = 0 from x = x0; vertex (i, j) has id
// j (w + 1) + i. UVW starts equal to XYZ.
void BuildGrid(CTessora& lib, std::uint32_t w, std::uint32_t h, double x0) {
  // Positions go in row by row from the bottom, which is what makes the id formula hold. With w =
  // 2 and h = 1 the vertices are 0 1 2 below and 3 4 5 above.
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j <= h; ++j) {
    for (std::uint32_t i = 0; i <= w; ++i) positions.emplace_back(x0 + i, j, 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const std::uint32_t c = j * (w + 1) + i;
      // The corners run counterclockwise seen from +z. For w = 2 the first quad is 0, 1, 4, 3.
      quads.push_back({c, c + 1, c + w + 2, c + w + 1});
    }
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
}

// A null ids leaves "IDs" out of the table, and the tests that do so rely on what is selected in
// the mesh instead. An empty mode likewise leaves "Mode" out, as the cut tests do.
CRef Params(const std::string& primType, const std::vector<int>* ids,
            const std::string& mode = "") {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("PrimType", NTZR::NewVal(primType));
  if (ids != nullptr) params->Add("IDs", NTZR::NewVal(*ids));
  if (!mode.empty()) params->Add("Mode", NTZR::NewVal(mode));
  return params;
}

// Takes a task fresh from new and wraps it in a CRef at once; callers keep no pointer to it and do
// not delete it. Exceptions from Do pass through, which the bad input test depends on.
CRef RunTask(CTessora& lib, NTZR::CTask* task) {
  CDataRepport report;
  return lib.Do(CRef(task), report);
}

// The live edges whose ends lie at the XYZ positions p and q.
std::vector<std::uint32_t> EdgesAt(const CMultiMeshUV& mesh, const CVector3& p, const CVector3& q) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    // A slot whose edge does not carry its own index as id is no live edge and must not be
    // counted.
    if (edge.GetID() != e) continue;
    const CVector3& a = mesh.GetVert(edge.GetVertID(0)).GetXYZ();
    const CVector3& b = mesh.GetVert(edge.GetVertID(1)).GetXYZ();
    // Either direction matches, since the order of an edge's ends is not fixed. Exact comparison
    // is sound because the grid coordinates are small whole numbers, which doubles hold exactly.
    if ((a == p && b == q) || (a == q && b == p)) out.push_back(e);
  }
  return out;
}

std::uint32_t CountFrontierEdges(const CMultiMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    // A border edge has exactly one triangle. An uncut 4 x 2 grid has 12 of them, 4 + 4 along the
    // rows and 2 + 2 along the sides.
    if (mesh.GetEdge(e).GetID() == e && mesh.GetEdge(e).GetTrisNB() == 1) ++count;
  }
  return count;
}

// UVW of every vertex, by XYZ position: a form that survives renumbering.
std::vector<std::pair<CVector3, CVector3>> UVsByPosition(const CMultiMeshUV& mesh) {
  std::vector<std::pair<CVector3, CVector3>> out;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    out.emplace_back(mesh.GetVert(v).GetXYZ(), mesh.GetVert(v).GetUVW());
  }
  return out;
}

void Cut(CTessora& lib, std::vector<std::uint32_t> edges) {
  // The task table takes ids as int, so the unsigned edge ids are converted here.
  std::vector<int> ids(edges.begin(), edges.end());
  RunTask(lib, new CTaskCut(Params("Edge", &ids)));
}

// ---- Cut ----------------------------------------------------------------------------

TEST(CTaskCut, CutsTheGivenEdgeAndItsMirrorAndConsumesTheEdgeSelection) {
  for (const bool symmetric : {false, true}) {
    CTessora lib;
    // Gives the undo history room for the cut that Undo takes back below.
    lib.SetTaskQueueSize(4);
    BuildGrid(lib, 4, 2, -2.0);  // x from -2 to 2: mirror-symmetric about x = 0
    CMultiMeshUV& mesh = lib.GetMesh();
    if (symmetric) {
      mesh.GetBoolRefByPath("SymPlane.Enabled") = true;
      mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
      mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);
    }
    // The slit runs from the top border down to an inner vertex, so it opens the grid without
    // splitting it into two islands. Its mirror image lies at x = 1.
    const std::vector<std::uint32_t> slit = EdgesAt(mesh, {-1, 2, 0}, {-1, 1, 0});
    ASSERT_EQ(slit.size(), 1u);
    // This selected edge is not among the ids to be cut, so the check below shows that the cut
    // clears the selection even when it was given explicit ids.
    mesh.GetEdge(EdgesAt(mesh, {0, 0, 0}, {1, 0, 0})[0]).SetProperty(CEdgeUV::PROPERTY_SELECTED);
    const std::uint32_t frontier = CountFrontierEdges(mesh);

    Cut(lib, slit);
    // Each cut edge becomes two border edges, sisters of each other.
    EXPECT_EQ(CountFrontierEdges(mesh), frontier + (symmetric ? 4u : 2u)) << symmetric;
    // At x = -1 there must be two edges in both rounds. At x = 1 there are two with symmetry on
    // and still one with it off.
    for (const double x : {-1.0, 1.0}) {
      const std::vector<std::uint32_t> sides = EdgesAt(mesh, {x, 2, 0}, {x, 1, 0});
      const bool cut = x < 0 || symmetric;
      ASSERT_EQ(sides.size(), cut ? 2u : 1u) << x;
      if (cut) {
        EXPECT_EQ(mesh.GetEdge(sides[0]).GetSisterEdgeID(), sides[1]);
      }
    }
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      EXPECT_FALSE(mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED)) << e;
    }
    EXPECT_EQ(lib.GetUndoTaskName(), "Cut");
    CDataRepport report;
    lib.Undo(report);
    // The mesh is fetched from the engine again after the undo instead of through the earlier
    // reference.
    EXPECT_EQ(CountFrontierEdges(lib.GetMesh()), frontier);
  }
}

TEST(CTaskCut, AnEdgeOnTheSymmetryPlaneIsItsOwnMirrorAndIsCutOnce) {
  CTessora lib;
  BuildGrid(lib, 4, 2, -2.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  mesh.GetBoolRefByPath("SymPlane.Enabled") = true;
  mesh.GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  mesh.GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);
  const std::uint32_t frontier = CountFrontierEdges(mesh);
  const std::vector<std::uint32_t> onPlane = EdgesAt(mesh, {0, 2, 0}, {0, 1, 0});
  ASSERT_EQ(onPlane.size(), 1u);
  const std::vector<int> ids = {static_cast<int>(onPlane[0])};
  // The list holds the given edge followed by its mirror, here the same id twice. The cut has to
  // cope with that repeat: the border count below grows by 2, as for a single edge.
  EXPECT_EQ(CTaskCut::CollectEdges(mesh, NTZR::PRIMTYPE_EDGE, &ids),
            (std::vector<std::uint32_t>{onPlane[0], onPlane[0]}));
  Cut(lib, onPlane);
  EXPECT_EQ(CountFrontierEdges(mesh), frontier + 2);
  EXPECT_EQ(EdgesAt(mesh, {0, 2, 0}, {0, 1, 0}).size(), 2u);
}

TEST(CTaskCut, ATriangleSelectionIsCutAlongItsBorderOnly) {
  CTessora lib;
  BuildGrid(lib, 3, 1, 0.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  // Every triangle selected: no border inside the island, nothing cut.
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) mesh.GetTri(t).SetProperty(2);
  // With no ids given, the task works from the triangles selected just above.
  RunTask(lib, new CTaskCut(Params("Triangle", nullptr)));
  EXPECT_EQ(mesh.GetIslandsNB(), 1u);

  // The middle quad only: the island falls into three.
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    // UVW equals XYZ in this grid, so the centroid has the same x in either space. The triangles
    // of the middle quad have theirs at 4/3 and 5/3, those of the outer quads at 1/3, 2/3, 7/3 and
    // 8/3, whichever diagonal splits the quads.
    const double x = mesh.GetTri(t).GetCentroid(true).x;
    // Only the outer triangles are cleared. The middle ones must still be selected from the first
    // step, so the test also relies on a cut leaving the triangle selection alone.
    if (x < 1.0 || x > 2.0) mesh.GetTri(t).ClearProperty(2);
  }
  RunTask(lib, new CTaskCut(Params("Triangle", nullptr)));
  EXPECT_EQ(mesh.GetIslandsNB(), 3u);
  // A kind that names no cut changes nothing.
  RunTask(lib, new CTaskCut(Params("Polygon", nullptr)));
  EXPECT_EQ(mesh.GetIslandsNB(), 3u);
}

TEST(CTaskCut, VertexMapsFollowTheirVerticesAndEndIslandBased) {
  CTessora lib;
  BuildGrid(lib, 2, 2, 0.0);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The map has to be mesh based while its values are written, because "Data" is the single array
  // with one value per mesh vertex. It goes back to the islands before the cut, so that the cut
  // starts from the island based form.
  NTZR::NDataMap::MoveToMesh(mesh, "Pin");
  std::vector<double> values;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    // Each value encodes its vertex's position, for example 12 at (2, 1). After the cut a value
    // can be checked against the vertex that holds it, whatever the new ids are.
    values.push_back(mesh.GetVert(v).GetXYZ().x + 10 * mesh.GetVert(v).GetXYZ().y);
  }
  mesh.GetDoublesRefByPath("Maps.Pin.Data") = values;
  NTZR::NDataMap::MoveToIslands(mesh, "Pin");

  // The middle column, across the whole grid: two islands.
  Cut(lib, {EdgesAt(mesh, {1, 0, 0}, {1, 1, 0})[0], EdgesAt(mesh, {1, 1, 0}, {1, 2, 0})[0]});
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  EXPECT_FALSE(mesh.Get("Maps.Pin")->Exists("Data"));  // island based again
  const std::vector<double> after =
      NTZR::NDataMap::GetMeshBased(mesh, "Pin")->GetDoublesByPath("Data");
  // The cut doubles the three vertices of the middle column, taking the grid from 9 to 12. Both
  // copies of a vertex keep one position and so must hold the same value.
  ASSERT_EQ(after.size(), mesh.GetVertsNB());
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    EXPECT_DOUBLE_EQ(after[v], p.x + 10 * p.y) << v;
  }
}

// ---- Weld ---------------------------------------------------------------------------

// A strip of two quads cut apart along x = 1, the right island moved by 5 in U.
struct SCutStrip {
  CTessora lib;
  SCutStrip() {
    BuildGrid(lib, 2, 1, 0.0);
    Cut(lib, EdgesAt(lib.GetMesh(), {1, 0, 0}, {1, 1, 0}));
    CMultiMeshUV& mesh = lib.GetMesh();
    // EXPECT is used because the ASSERT macros return from the function they are in and cannot be
    // used in a constructor.
    EXPECT_EQ(mesh.GetIslandsNB(), 2u);
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      CSubMesh& island = mesh.GetIsland(i);
      double x = 0.0;
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) x += island.GetVert(v).GetXYZ().x;
      // The mean x tells the islands apart without relying on their order: 0.5 for the left quad
      // and 1.5 for the right one.
      if (x / island.GetVertsNB() > 1.0) {
        island.TransformUV(NTZR::CTransl2(5.0, 0.0));
      }
    }
  }
  // The seam edge on the left island.
  std::uint32_t LeftSeamEdge() {
    // Both seam edges share their XYZ positions, so only U separates them: 1 on the left and 1 + 5
    // = 6 on the right. One end is enough to test, as the seam is vertical and both ends have the
    // same U.
    for (const std::uint32_t e : EdgesAt(lib.GetMesh(), {1, 0, 0}, {1, 1, 0})) {
      if (lib.GetMesh().GetVert(lib.GetMesh().GetEdge(e).GetVertID(0)).GetU() < 2.0) return e;
    }
    return kNoID;
  }
};

TEST(CTaskWeld, WeldAllMovesTheUnselectedSideOntoTheSelectedOne) {
  SCutStrip strip;
  CTessora& lib = strip.lib;
  lib.SetTaskQueueSize(4);
  CMultiMeshUV& mesh = lib.GetMesh();
  // Selecting one side of the seam decides which side stays in place; the other is moved onto it.
  mesh.GetEdge(strip.LeftSeamEdge()).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  const auto before = UVsByPosition(mesh);

  RunTask(lib, new CTaskWeld(Params("Edge", nullptr, "All")));
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  // The cut strip has 8 vertices, 4 per quad, and the weld merges the two pairs along the seam.
  ASSERT_EQ(mesh.GetVertsNB(), 6u);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    const CVector3& uvw = mesh.GetVert(v).GetUVW();
    // The seam takes the left side's UVs; the right quad's far corners keep
    // theirs, bit for bit.
    const CVector3 expected = p.x > 1.5 ? CVector3(p.x + 5.0, p.y, 0.0) : p;
    EXPECT_EQ(uvw, expected) << p.x << ", " << p.y;
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    EXPECT_FALSE(mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED));
  }

  CDataRepport report;
  lib.Undo(report);
  EXPECT_EQ(lib.GetMesh().GetIslandsNB(), 2u);
  // The pairs are compared index by index, so the undo has to restore the vertex order along with
  // the UVs.
  const auto restored = UVsByPosition(lib.GetMesh());
  ASSERT_EQ(restored.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(restored[k].first, before[k].first);
    EXPECT_EQ(restored[k].second, before[k].second);
  }
}

// A 3 x 2 grid cut through at x = 1 (two islands) and slit from the top at
// x = 2 down to the inner vertex (2, 1): a seam inside the right island.
struct SSeams {
  CTessora lib;
  SSeams() {
    BuildGrid(lib, 3, 2, 0.0);
    const CMultiMeshUV& mesh = lib.GetMesh();
    // All three ids are looked up before Cut is called, while the mesh is still whole. Cutting one
    // edge at a time would mean finding the others again after each cut.
    Cut(lib, {EdgesAt(mesh, {1, 0, 0}, {1, 1, 0})[0], EdgesAt(mesh, {1, 1, 0}, {1, 2, 0})[0],
              EdgesAt(mesh, {2, 1, 0}, {2, 2, 0})[0]});
    EXPECT_EQ(mesh.GetIslandsNB(), 2u);
  }
  // Watches only the lower of the two edges along x = 1. Here and for the slit, 2 means open and 1
  // means welded.
  std::size_t EdgesAtSeam() { return EdgesAt(lib.GetMesh(), {1, 0, 0}, {1, 1, 0}).size(); }
  std::size_t EdgesAtSlit() { return EdgesAt(lib.GetMesh(), {2, 1, 0}, {2, 2, 0}).size(); }
  // Selects every island, so the mode alone decides which seams the weld closes.
  void SelectIslands() {
    for (std::uint32_t i = 0; i < lib.GetMesh().GetIslandsNB(); ++i) {
      lib.GetMesh().GetIsland(i).SetProperty(CSubMesh::PROPERTY_SELECTED);
    }
  }
};

TEST(CTaskWeld, IslandModesCloseSeamsAcrossOrWithinIslands) {
  {
    // Each mode gets a fixture of its own, because a weld changes the mesh it runs on.
    SSeams seams;
    seams.SelectIslands();
    RunTask(seams.lib, new CTaskWeld(Params("Island", nullptr, "AcrossIslands")));
    EXPECT_EQ(seams.lib.GetMesh().GetIslandsNB(), 1u);
    EXPECT_EQ(seams.EdgesAtSeam(), 1u);
    EXPECT_EQ(seams.EdgesAtSlit(), 2u);  // the island's own seam stays open
  }
  {
    SSeams seams;
    seams.SelectIslands();
    RunTask(seams.lib, new CTaskWeld(Params("Island", nullptr, "SelfIslands")));
    // The cut at x = 1 has a different island on each side, so this mode leaves it open and the
    // island count stays at 2.
    EXPECT_EQ(seams.lib.GetMesh().GetIslandsNB(), 2u);
    EXPECT_EQ(seams.EdgesAtSeam(), 2u);
    EXPECT_EQ(seams.EdgesAtSlit(), 1u);
  }
  {
    // An unknown mode welds nothing.
    SSeams seams;
    seams.SelectIslands();
    RunTask(seams.lib, new CTaskWeld(Params("Island", nullptr, "Elsewhere")));
    EXPECT_EQ(seams.EdgesAtSeam(), 2u);
    EXPECT_EQ(seams.EdgesAtSlit(), 2u);
  }
}

TEST(CTaskWeld, CollectsOpenBorderEdgesInModeAllAndLeavesThemAsTheyAre) {
  CTessora lib;
  BuildGrid(lib, 2, 1, 0.0);
  const CMultiMeshUV& mesh = lib.GetMesh();
  const std::uint32_t border = EdgesAt(mesh, {0, 0, 0}, {1, 0, 0})[0];
  // The search ends because the quads are split into triangles, so the mesh has edges in the
  // interior of a polygon.
  std::uint32_t diagonal = 0;
  while (!mesh.GetEdge(diagonal).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) ++diagonal;
  const std::vector<int> ids = {static_cast<int>(border), static_cast<int>(diagonal)};

  // The border edge is collected in mode All only. The diagonal is refused in all three modes even
  // though its id is given.
  for (const std::string mode : {"All", "SelfIslands", "AcrossIslands"}) {
    std::unordered_set<std::uint32_t> candidates;
    const auto edges = CTaskWeld::CollectEdges(mesh, NTZR::PRIMTYPE_EDGE, mode, &ids, candidates);
    EXPECT_EQ(edges, (mode == "All" ? std::unordered_set<std::uint32_t>{border}
                                    : std::unordered_set<std::uint32_t>{}))
        << mode;
  }
  const auto before = UVsByPosition(mesh);
  const std::uint32_t edgesBefore = mesh.GetEdgesNB();
  // Mode All did collect the border edge, but it has no other side to join, so running the task
  // must leave the edges and UVs as they were.
  RunTask(lib, new CTaskWeld(Params("Edge", &ids, "All")));
  EXPECT_EQ(lib.GetMesh().GetEdgesNB(), edgesBefore);
  const auto after = UVsByPosition(lib.GetMesh());
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(after[k], before[k]);
}

// ---- Bad input ----------------------------------------------------------------------

TEST(CutAndWeld, OutOfRangeIdsAreRefusedBeforeAnythingChanges) {
  CTessora lib;
  lib.SetTaskQueueSize(4);
  BuildGrid(lib, 2, 1, 0.0);
  const std::uint32_t edges = lib.GetMesh().GetEdgesNB();
  // Records which form the pin map is in, so that a task which converts the map and then fails is
  // noticed.
  const bool pinMeshBased = lib.GetMesh().Get("Maps.Pin")->Exists("Data");
  // A valid interior edge. It comes before the bad id in the cut cases, so a task that checked ids
  // while cutting would already have cut this one when it threw.
  const int good = static_cast<int>(EdgesAt(lib.GetMesh(), {1, 0, 0}, {1, 1, 0})[0]);
  struct SCase {
    bool cut;
    std::string primType;
    std::vector<int> ids;
    std::string message;
  };
  const std::string edgeText = std::to_string(edges);
  // Each case steps just outside the valid range where it can: the two quads give triangles 0 to 3
  // and a single island 0, and the first edge id past the end is the edge count itself.
  const SCase cases[] = {
      {true, "Edge", {good, -1}, "Cut: edge -1 is not an edge of the mesh"},
      {true,
       "Edge",
       {good, static_cast<int>(edges)},
       "Cut: edge " + edgeText + " is not an edge of the mesh"},
      {false,
       "Edge",
       {static_cast<int>(edges) + 7},
       "Weld: edge " + std::to_string(edges + 7) + " is not an edge of the mesh"},
      {false, "Triangle", {4}, "Weld: triangle 4 is not a triangle of the mesh"},
      {false, "Island", {0, 1}, "Weld: island 1 is not an island of the mesh"},
  };
  for (const SCase& c : cases) {
    // The cast is needed because the two branches of the conditional have unrelated pointer types;
    // with one made a CTask pointer, the other converts to it.
    NTZR::CTask* task = c.cut ? static_cast<NTZR::CTask*>(new CTaskCut(Params(c.primType, &c.ids)))
                              : new CTaskWeld(Params(c.primType, &c.ids, "All"));
    try {
      RunTask(lib, task);
      // Reached only when the task did not throw.
      ADD_FAILURE() << c.message;
    } catch (const NTZR::CEx& error) {
      EXPECT_EQ(error.GetMessage(), c.message);
    }
    EXPECT_EQ(lib.GetMesh().GetEdgesNB(), edges);
    EXPECT_EQ(lib.GetMesh().GetIslandsNB(), 1u);
    // -1 means that no task was filed for undo. The cases share one engine and mesh, so a change
    // left by one case would also fail the checks of those after it.
    EXPECT_EQ(lib.GetUndoPosition(), -1);
    EXPECT_EQ(lib.GetMesh().Get("Maps.Pin")->Exists("Data"), pinMeshBased);
  }
}

}  // namespace
