#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::kNoID;

constexpr double kTolerance = 1e-12;

using SPolygonList = std::vector<std::vector<std::uint32_t>>;

// Builds from the caller's triangulation, each polygon fanned from its first
// corner, so that the triangle and edge order (and with it the sub-ids)
// follows the polygon list.
void BuildFanned(CMultiMeshUV& mesh, const std::vector<CVector3>& positions,
                 const SPolygonList& polygons, bool fillHoles) {
  std::vector<std::uint32_t> corners;
  for (const auto& polygon : polygons) {
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
      corners.insert(corners.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
  }
  CProgress progress;
  mesh.BuildFromTriangulatedPolygons(progress, positions, NTZRTest::MakePolygons(polygons), corners,
                                     fillHoles);
}

// Four quads around a square hole: outer corners 0..3 (side 3), inner
// corners 4..7 (side 1), all in z = 0 and counter-clockwise. Each quad
// starts at an inner corner, so that edge sub-id 0 lies on the hole.
const std::vector<CVector3> kRingPositions = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0},
                                              {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
const SPolygonList kRingQuads = {{5, 4, 0, 1}, {6, 5, 1, 2}, {7, 6, 2, 3}, {4, 7, 3, 0}};

// Global vertex ids of the island's outline, in walking order.
std::vector<std::uint32_t> OutlineVertices(const CSubMesh& island) {
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t sub : island.GetVertsOnOpening())
    ids.push_back(island.GetVert(sub).GetID());
  return ids;
}

// The same cycle read from any start.
bool SameCycle(std::vector<std::uint32_t> cycle, const std::vector<std::uint32_t>& expected) {
  if (cycle.size() != expected.size() || cycle.empty()) return cycle == expected;
  const auto start = std::find(cycle.begin(), cycle.end(), expected[0]);
  if (start == cycle.end()) return false;
  std::rotate(cycle.begin(), start, cycle.end());
  return cycle == expected;
}

// Origins of the loop's edges in walking order.
std::vector<std::uint32_t> LoopVertices(const CSubMesh& island, std::uint32_t startEdgeSub) {
  std::vector<std::uint32_t> edges;
  island.GetOpeningEdgeSubIDs(startEdgeSub, edges);
  std::vector<std::uint32_t> vertices;
  for (const std::uint32_t e : edges) vertices.push_back(island.GetEdge(e).GetOrigID());
  return vertices;
}

TEST(IslandOpenings, RingHoleIsFilledAndItsRimIsOnTheOpening) {
  CMultiMeshUV mesh(nullptr);
  BuildFanned(mesh, kRingPositions, kRingQuads, true);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const CSubMesh& island = mesh.GetIsland(0);

  // The hole still counts as a loop; the longer outer square is the outline
  // although the hole has the smaller edge sub-id.
  const std::vector<std::uint32_t> loops(island.GetOpeningEdgeSubIDs().begin(),
                                         island.GetOpeningEdgeSubIDs().end());
  ASSERT_EQ(loops, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_TRUE(SameCycle(OutlineVertices(island), {0, 1, 2, 3}));
  EXPECT_TRUE(island.HasOpening());

  // One hole-filling quad, triangulated, whose triangles follow the ring's
  // eight in the island's list.
  ASSERT_EQ(mesh.GetPolysNB(), 5u);
  EXPECT_TRUE(mesh.GetPoly(4).HasProperty(NTZR::CPolyUV::PROPERTY_FILLIN));
  EXPECT_EQ(island.GetPolysNB(), 5u);
  const CMultiMeshUV::CTriGroup& tris = mesh.GetTriGroupIDs()[0];
  ASSERT_EQ(tris.size(), 10u);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    EXPECT_EQ(mesh.GetTri(tris[i]).HasProperty(NTZR::CTriUV::PROPERTY_FILLIN), i >= 8) << i;
  }

  // The hole's rim is on the opening, not on the frontier; the outer border
  // the other way round. (The filling quad's own diagonal, between two
  // hole-filling triangles, answers like its rim.)
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    const bool hole = edge.GetVertID(0) >= 4 && edge.GetVertID(1) >= 4;
    const bool border = edge.GetVertID(0) < 4 && edge.GetVertID(1) < 4;
    EXPECT_EQ(island.IsEdgeOnOpening(e), hole) << edge.ToString(1);
    EXPECT_EQ(island.IsEdgeOnFrontier(e), border) << edge.ToString(1);
  }
  // The hole filling kept every table complete.
  EXPECT_EQ(mesh.CheckConsistency(), "");
}

TEST(IslandOpenings, WithoutFillingBothRingLoopsStayOpen) {
  CMultiMeshUV mesh(nullptr);
  BuildFanned(mesh, kRingPositions, kRingQuads, false);
  const CSubMesh& island = mesh.GetIsland(0);
  EXPECT_EQ(island.GetOpeningEdgeSubIDs().size(), 2u);
  EXPECT_EQ(mesh.GetPolysNB(), 4u);
  EXPECT_TRUE(SameCycle(OutlineVertices(island), {0, 1, 2, 3}));
  EXPECT_TRUE(SameCycle(LoopVertices(island, 0), {5, 4, 7, 6}));
  EXPECT_TRUE(island.IsEdgeOnFrontier(0));
  EXPECT_FALSE(island.IsEdgeOnOpening(0));
}

TEST(IslandOpenings, OutlineIsTheLongerBorderInXYZAndTheEarlierOneOnATie) {
  // Open tubes of four quads from a bottom square (0..3) to a top square
  // (4..7): of equal sides the first loop found is the outline and the other
  // is filled; with the bottom twice as wide the bottom is the outline.
  for (const double top : {1.0, 0.5}) {
    SCOPED_TRACE(top);
    const double low = 0.5 - top / 2, high = 0.5 + top / 2;
    const std::vector<CVector3> positions = {{0, 0, 0},       {1, 0, 0},     {1, 1, 0},
                                             {0, 1, 0},       {low, low, 1}, {high, low, 1},
                                             {high, high, 1}, {low, high, 1}};
    // Each quad starts on the top, so the top loop is met first.
    const SPolygonList quads = {{4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}};
    for (const bool fill : {false, true}) {
      CMultiMeshUV mesh(nullptr);
      BuildFanned(mesh, positions, quads, fill);
      const CSubMesh& island = mesh.GetIsland(0);
      ASSERT_EQ(island.GetOpeningEdgeSubIDs().size(), 2u);
      const std::vector<std::uint32_t> outline = OutlineVertices(island);
      if (top == 1.0) {
        EXPECT_TRUE(SameCycle(outline, LoopVertices(island, island.GetOpeningEdgeSubIDs()[0])));
      } else {
        EXPECT_TRUE(SameCycle(outline, {1, 0, 3, 2}));
      }
      EXPECT_EQ(mesh.GetPolysNB(), fill ? 5u : 4u);
    }
  }
}

TEST(IslandOpenings, SingleQuadOutlineIsItsFourUVCorners) {
  CMultiMeshUV mesh(nullptr);
  BuildFanned(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, true);
  const CSubMesh& island = mesh.GetIsland(0);
  EXPECT_EQ(island.GetOpeningEdgeSubIDs().size(), 1u);
  ASSERT_TRUE(SameCycle(OutlineVertices(island), {0, 1, 2, 3}));
  const std::vector<CVector2> outline = island.GetOutline();
  ASSERT_EQ(outline.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const CVector3& uvw = island.GetVert(island.GetVertsOnOpening()[i]).GetUVW();
    EXPECT_EQ(outline[i].x, uvw.x);
    EXPECT_EQ(outline[i].y, uvw.y);
  }

  // Lengths follow the coordinates asked for: XYZ stays, UVW doubles.
  EXPECT_NEAR(island.Integrate(0, 0), 6.0, kTolerance);
  mesh.GetIsland(0).TransformUV(NTZR::CScale2(2.0, 0.0, 0.0));
  EXPECT_NEAR(island.Integrate(0, 0), 6.0, kTolerance);
  EXPECT_NEAR(island.Integrate(0, 1), 12.0, kTolerance);
}

// (Umin, Vmin), (Umax, Vmin), (Umax, Vmax), (Umin, Vmax) of the island's
// UVW box.
std::vector<std::pair<double, double>> BoxCorners(const CSubMesh& island) {
  const NTZR::CBox3D box = island.GetBox3dByPath("BBoxUV");
  return {{box.GetXMin(), box.GetYMin()},
          {box.GetXMax(), box.GetYMin()},
          {box.GetXMax(), box.GetYMax()},
          {box.GetXMin(), box.GetYMax()}};
}

std::vector<std::pair<double, double>> Points(const std::vector<CVector2>& outline) {
  std::vector<std::pair<double, double>> points;
  for (const CVector2& p : outline) points.emplace_back(p.x, p.y);
  return points;
}

TEST(IslandOpenings, WithoutAFlatOpeningTheOutlineIsTheUVBox) {
  // A closed cube: no loop at all.
  CMultiMeshUV cube(nullptr);
  BuildFanned(
      cube,
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, true);
  const CSubMesh& closed = cube.GetIsland(0);
  EXPECT_TRUE(closed.GetOpeningEdgeSubIDs().empty());
  EXPECT_TRUE(closed.GetVertsOnOpening().empty());
  EXPECT_FALSE(closed.HasOpening());
  EXPECT_EQ(Points(closed.GetOutline()), BoxCorners(closed));

  // A quad with one vertex lifted just past flat in W.
  CMultiMeshUV quad(nullptr);
  BuildFanned(quad, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, true);
  quad.GetVert(2).SetW(1.1e-7);
  const CSubMesh& lifted = quad.GetIsland(0);
  EXPECT_TRUE(lifted.HasOpening());
  EXPECT_EQ(Points(lifted.GetOutline()),
            (std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
}

TEST(IslandOpenings, ALoopOfTwoEdgesIsNeverFilled) {
  // A slit cut into a 3 x 3 grid (vertex (i, j) is 4 j + i) along the inner
  // edge 5-6: a loop of two sister edges beside the outer border.
  std::vector<CVector3> positions;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) positions.emplace_back(i, j, 0.0);
  }
  SPolygonList quads;
  for (std::uint32_t j = 0; j < 3; ++j) {
    for (std::uint32_t i = 0; i < 3; ++i)
      quads.push_back({4 * j + i, 4 * j + i + 1, 4 * j + i + 5, 4 * j + i + 4});
  }
  CMultiMeshUV mesh(nullptr);
  BuildFanned(mesh, positions, quads, true);
  mesh.CheckEdges({mesh.FindEdge(5, 6)}, false);
  mesh.RebuildIslands(true);
  const CSubMesh& island = mesh.GetIsland(0);
  EXPECT_EQ(island.GetOpeningEdgeSubIDs().size(), 2u);
  EXPECT_EQ(mesh.GetPolysNB(), 9u);
  std::vector<std::uint32_t> frontier;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    if (island.IsEdgeOnFrontier(e)) frontier.push_back(e);
  }
  EXPECT_EQ(frontier.size(), 12u + 2u);
}

TEST(IslandOpenings, LoopWalkFollowsTheRealTrianglesAndTheOutlineFollowsXYZOnly) {
  CMultiMeshUV mesh(nullptr);
  BuildFanned(mesh, kRingPositions, kRingQuads, false);
  CSubMesh& island = mesh.GetIsland(0);
  for (const std::uint32_t start : island.GetOpeningEdgeSubIDs()) {
    std::vector<std::uint32_t> loop;
    island.GetOpeningEdgeSubIDs(start, loop);
    ASSERT_EQ(loop.size(), 4u);
    EXPECT_EQ(loop[0], start);
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const CEdgeUV& edge = island.GetEdge(loop[i]);
      EXPECT_EQ(edge.GetDestID(), island.GetEdge(loop[(i + 1) % 4]).GetOrigID());
    }
  }
  // Blown up in UV, the hole becomes the longer loop there; the outline is
  // chosen in XYZ and stays.
  for (std::uint32_t v = 4; v < 8; ++v) {
    const CVector3 uvw = mesh.GetVert(v).GetUVW();
    mesh.GetVert(v).SetUVW(uvw * 10.0);
  }
  EXPECT_GT(island.Integrate(0, 1), island.Integrate(3, 1));
  const std::vector<std::uint32_t> loops(island.GetOpeningEdgeSubIDs().begin(),
                                         island.GetOpeningEdgeSubIDs().end());
  EXPECT_EQ(island.FindOpeningEdgeSubID(loops), 3u);
  EXPECT_EQ(island.FindOpeningEdgeSubID({}), kNoID);
}

TEST(IslandOpenings, AHoleTheMeshCannotCloseStaysAFrontierLoop) {
  // The ring's hole 4-5-6-7 with both its diagonals already edges, of two
  // closed tetrahedra standing on opposite corners: every triangulation of
  // the hole would reuse one, so the mesh refuses the hole-filling polygon.
  std::vector<CVector3> positions = kRingPositions;
  for (const double z : {1.0, 2.0, -1.0, -2.0}) positions.emplace_back(1.5, 1.5, z);
  SPolygonList polygons = kRingQuads;
  for (const auto& solid : SPolygonList{{4, 6, 8, 9}, {5, 7, 10, 11}}) {
    const std::uint32_t a = solid[0], b = solid[1], c = solid[2], d = solid[3];
    polygons.insert(polygons.end(), {{a, b, c}, {b, a, d}, {a, c, d}, {b, d, c}});
  }
  CMultiMeshUV mesh(nullptr);
  // The corners shared with the solids are not manifold, which the final
  // adjacency refresh of the rebuild refuses; the islands are complete by
  // then.
  try {
    BuildFanned(mesh, positions, polygons, true);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "Non manifold vertex, Bad mesh input ?");
  }
  ASSERT_EQ(mesh.GetIslandsNB(), 3u);
  const CSubMesh& ring = mesh.GetIsland(0);
  EXPECT_EQ(ring.GetOpeningEdgeSubIDs().size(), 2u);
  EXPECT_EQ(mesh.GetPolysNB(), polygons.size());
  EXPECT_EQ(ring.GetPolysNB(), 4u);
  EXPECT_EQ(ring.GetTrisNB(), 8u);
  EXPECT_TRUE(ring.IsEdgeOnFrontier(0));
}

TEST(IslandOpenings, ALoopWalkDoesNotWanderIntoAnotherIsland) {
  // Two triangles touching at vertex 0, given with their own triangulation
  // (so nothing splits the vertex): the second island's border reaches
  // vertex 0, where the first frontier edge listed belongs to the first
  // island.
  CMultiMeshUV mesh(nullptr);
  try {
    BuildFanned(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                {{0, 1, 2}, {0, 3, 4}}, true);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "The frontier loop leaves the island");
  }
  EXPECT_EQ(mesh.GetIslandsNB(), 1u);
}

}  // namespace
