/*
 * Runs the skeleton extraction on small built meshes and one scanned model, then checks the node
 * graph and border edge lists it returns. A test takes an island, makes one contracted position
 * per island vertex and passes both to ExtractSkeleton, or gets the contraction from ContractMesh.
 * LiveNodes and ReachedNodes then read the result: equal counts mean that the skeleton is
 * connected. The last two tests call BuildSegments and ComputeEdgeLineQuadrics directly and
 * compare them with answers worked out by hand or by an independent formula.
 */
#include "select/skeletonextraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "select/extremityfinder.h"
#include "select/meshcontraction.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/topologypatches.h"
#include "value/cprogress.h"

namespace {

using NTZR::CVector3;

// The result is indexed by island vertex sub-id, the order in which the tests hand contracted
// positions to ExtractSkeleton, so a test can move entry v without any lookup.
std::vector<CVector3> IslandPositions(const NTZR::CSubMesh& island) {
  std::vector<CVector3> out(island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) out[v] = island.GetVert(v).GetXYZ();
  return out;
}

// A skeleton slot whose ID is kNoID is not a node and is skipped. The values returned are slot
// indexes in ascending order, not IDs, so they can go straight back into GetVert and be compared
// with an ordered list.
std::vector<std::uint32_t> LiveNodes(const NTZR::CMeshUV& skeleton) {
  std::vector<std::uint32_t> nodes;
  for (std::uint32_t v = 0; v < skeleton.GetVertsNB(); ++v) {
    if (skeleton.GetVert(v).GetID() != NTZR::kNoID) nodes.push_back(v);
  }
  return nodes;
}

// Number of nodes reached from the first one along the branches.
std::size_t ReachedNodes(const NTZR::CMeshUV& skeleton) {
  const std::vector<std::uint32_t> nodes = LiveNodes(skeleton);
  if (nodes.empty()) return 0;
  std::vector<char> seen(skeleton.GetVertsNB(), 0);
  std::vector<std::uint32_t> stack{nodes.front()};
  // A node is marked when it is pushed, not when it is popped. Otherwise a node with two branches
  // leading to it could be pushed twice and counted twice.
  seen[nodes.front()] = 1;
  std::size_t reached = 0;
  while (!stack.empty()) {
    const std::uint32_t v = stack.back();
    stack.pop_back();
    ++reached;
    const NTZR::CVertexUV& vertex = skeleton.GetVert(v);
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const std::uint32_t w = vertex.GetVertID(i);
      if (!seen[w]) {
        seen[w] = 1;
        stack.push_back(w);
      }
    }
  }
  return reached;
}

TEST(ExtractSkeletonTest, TubeContractedOntoItsAxisGivesOneBranch) {
  const NTZR::CRef document = NTZRTest::BuildSoupDocument(NTZRTest::QuadCylinder(8, 12));
  const NTZR::CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  std::vector<CVector3> axis = IslandPositions(island);
  // Dropping x and y makes all vertices of equal z coincide, so the input is already a line and
  // the expected skeleton is known beforehand.
  for (CVector3& p : axis) p = CVector3(0.0, 0.0, p.z);

  NTZR::CProgress progress;
  NTZR::CMultiMeshUV skeleton(nullptr);
  std::vector<std::vector<std::uint32_t>> borders;
  ASSERT_TRUE(NTZR::CAutoTools::ExtractSkeleton(island, progress, axis, skeleton, borders));
  EXPECT_DOUBLE_EQ(progress.GetValue(), 1.0);

  // A line contracts to a chain, and pruning leaves its two ends.
  const std::vector<std::uint32_t> nodes = LiveNodes(skeleton);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(ReachedNodes(skeleton), 2u);
  // Each node sits at the centroid of its cluster: on the axis, one near
  // each half of the tube.
  const CVector3 a = skeleton.GetVert(nodes[0]).GetXYZ();
  const CVector3 b = skeleton.GetVert(nodes[1]).GetXYZ();
  EXPECT_NEAR(std::hypot(a.x, a.y), 0.0, 1e-9);
  EXPECT_NEAR(std::hypot(b.x, b.y), 0.0, 1e-9);
  // Two nodes on the axis could still lie almost on top of each other; the distance along z shows
  // that they cover different parts of the tube.
  EXPECT_GT(std::abs(a.z - b.z), 3.0);

  // Two segments sharing one border: a ring of edges around the tube.
  ASSERT_EQ(borders.size(), 2u);
  // An edge between two segments is listed for both of them, so with just two segments the lists
  // must be identical, order included.
  EXPECT_EQ(borders[0], borders[1]);
  EXPECT_GE(borders[0].size(), 8u);
}

// A library whose cancel answer the test sets.
class CCancellableTessora : public NTZR::CTessora {
 public:
  // Counts every poll, whatever the answer, so that a test can tell how often the extraction
  // asked.
  bool IsCancelled() override {
    ++Polls;
    return Cancelled;
  }
  bool Cancelled = false;
  int Polls = 0;
};

TEST(ExtractSkeletonTest, CancelStopsTheCollapsesAndLeavesTheBorders) {
  CCancellableTessora lib;
  NTZRTest::BuildLibraryDocument(lib, NTZRTest::QuadCylinder(8, 6));
  const NTZR::CSubMesh& island = lib.GetMesh().GetIsland(0);
  const std::vector<CVector3> positions = IslandPositions(island);
  NTZR::CProgress progress;
  NTZR::CMultiMeshUV skeleton(nullptr);
  // The lists start filled, so a cancelled run that cleared them would be noticed as well as one
  // that wrote to them.
  const std::vector<std::vector<std::uint32_t>> before{{1, 2}, {3}};
  std::vector<std::vector<std::uint32_t>> borders = before;

  lib.Cancelled = true;
  EXPECT_FALSE(NTZR::CAutoTools::ExtractSkeleton(island, progress, positions, skeleton, borders));
  // Exactly one poll: the first positive answer ends the work without asking again.
  EXPECT_EQ(lib.Polls, 1);
  EXPECT_EQ(borders, before);

  // Uncancelled, the same library is polled once per collapse.
  lib.Cancelled = false;
  // Without this reset, the poll of the cancelled run would already satisfy the check for more
  // than zero. The skeleton and border objects are reused as the cancelled run left them.
  lib.Polls = 0;
  EXPECT_TRUE(NTZR::CAutoTools::ExtractSkeleton(island, progress, positions, skeleton, borders));
  EXPECT_GT(lib.Polls, 0);
  EXPECT_EQ(borders.size(), LiveNodes(skeleton).size());
}

TEST(ExtractSkeletonTest, EveryBorderEdgeLiesBetweenTwoSegments) {
  // The tube bent by hand: its contracted shape an L, so the skeleton has a
  // corner and several segments.
  const NTZR::CRef document = NTZRTest::BuildSoupDocument(NTZRTest::QuadCylinder(8, 16));
  const NTZR::CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  std::vector<CVector3> bent = IslandPositions(island);
  // A vertex at z = 5 goes to (0, 0, 5) and one at z = 11 to (3, 0, 8). At z = 8 the second case
  // gives (0, 0, 8), where the first arm ends, so the two arms meet without a gap.
  for (CVector3& p : bent) p = p.z < 8.0 ? CVector3(0.0, 0.0, p.z) : CVector3(p.z - 8.0, 0.0, 8.0);

  NTZR::CProgress progress;
  NTZR::CMultiMeshUV skeleton(nullptr);
  std::vector<std::vector<std::uint32_t>> borders;
  ASSERT_TRUE(NTZR::CAutoTools::ExtractSkeleton(island, progress, bent, skeleton, borders));
  const std::vector<std::uint32_t> nodes = LiveNodes(skeleton);
  EXPECT_EQ(ReachedNodes(skeleton), nodes.size());
  ASSERT_EQ(borders.size(), nodes.size());
  // Counts how many segments list each edge. An edge inside a segment appears in no list and so
  // never enters the map; one listed by a single segment, or by three, fails the check below.
  std::map<std::uint32_t, int> listed;
  for (const auto& list : borders) {
    for (const std::uint32_t e : list) ++listed[e];
  }
  for (const auto& [edge, count] : listed) EXPECT_EQ(count, 2) << "edge " << edge;
}

TEST(ExtractSkeletonTest, ArmadilloSkeletonIsConnectedWithEndsAtTheLimbTips) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("armadillo.obj");
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  const NTZR::CSubMesh& island = mesh->GetIsland(0);
  NTZR::CAutoTools::SContraction contraction;
  NTZR::CProgress progress;
  ASSERT_TRUE(NTZR::CAutoTools::ContractMesh(contraction, island, progress, -1));

  NTZR::CMultiMeshUV skeleton(nullptr);
  std::vector<std::vector<std::uint32_t>> borders;
  ASSERT_TRUE(NTZR::CAutoTools::ExtractSkeleton(island, progress, contraction, skeleton, borders));
  const std::vector<std::uint32_t> nodes = LiveNodes(skeleton);
  EXPECT_EQ(ReachedNodes(skeleton), nodes.size());
  ASSERT_EQ(borders.size(), nodes.size());

  std::vector<std::uint32_t> tips;
  NTZR::CAutoTools::FindExtremitySubIDs(contraction, island, 0.5, 1.0, tips, true);
  std::vector<std::uint32_t> ends;
  for (const std::uint32_t v : nodes) {
    // A node with a single branch is an end of the skeleton; chain nodes and junctions have two or
    // more.
    if (skeleton.GetVert(v).GetEdgesNB() == 1) ends.push_back(v);
  }
  // Limbs, head, ears and tail: the tips found on the contracted shape.
  ASSERT_GE(tips.size(), 6u);
  ASSERT_GE(ends.size(), 6u);
  // Both corners start at a real vertex rather than at zero, so the box stays tight even if the
  // model lies away from the origin.
  CVector3 low = island.GetVert(0).GetXYZ();
  CVector3 high = low;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVector3& p = island.GetVert(v).GetXYZ();
    low = CVector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = CVector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  // Measuring against the diagonal makes the tolerance independent of the model's units: a
  // diagonal of 100 allows a distance of 8.
  const double diagonal = (high - low).Length();
  // Every tip has an end node nearby (the farthest lies at about 6 % of the
  // box diagonal, most within 2 %).
  for (const std::uint32_t tip : tips) {
    double nearest = std::numeric_limits<double>::max();
    for (const std::uint32_t end : ends) {
      nearest = std::min(nearest,
                         (skeleton.GetVert(end).GetXYZ() - island.GetVert(tip).GetXYZ()).Length());
    }
    EXPECT_LT(nearest, 0.08 * diagonal) << "tip " << tip;
  }
}

TEST(ExtractSkeletonTest, IslandWithoutTrianglesKeepsEveryVertexAsANode) {
  const auto mesh = NTZRTest::BuildQuadGrid(2);
  // Vertices only: no triangle list, but a way to the mesh.
  NTZR::CSubMesh island(mesh->GetNodeForWrite("Islands"));
  // Five vertex sub-ids and empty lists for the rest, so the extraction has nothing to collapse.
  island.SetSubIDTables(-1, {0, 1, 2, 3, 4}, {}, {});
  ASSERT_EQ(island.GetTrisNB(), 0u);

  NTZR::CProgress progress;
  NTZR::CMultiMeshUV skeleton(nullptr);
  // The stale entry must be gone afterwards: the result is one empty list for each of the five
  // nodes.
  std::vector<std::vector<std::uint32_t>> borders{{7}};
  ASSERT_TRUE(NTZR::CAutoTools::ExtractSkeleton(island, progress, IslandPositions(island), skeleton,
                                                borders));
  EXPECT_EQ(LiveNodes(skeleton), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(skeleton.GetEdgesNB(), 0u);
  EXPECT_EQ(borders, std::vector<std::vector<std::uint32_t>>(5));
}

TEST(ExtractSkeletonTest, ContractedPositionsMustMatchTheIsland) {
  const NTZR::CRef document = NTZRTest::BuildGrid(2);
  const NTZR::CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  NTZR::CProgress progress;
  NTZR::CMultiMeshUV skeleton(nullptr);
  std::vector<std::vector<std::uint32_t>> borders;
  // A grid of 2 x 2 cells has nine vertices, so a single position must be refused.
  EXPECT_THROW(
      NTZR::CAutoTools::ExtractSkeleton(island, progress, {CVector3(0, 0, 0)}, skeleton, borders),
      NTZR::CEx);
  std::vector<CVector3> positions = IslandPositions(island);
  // The count is right this time and just one coordinate is NaN, so checking the size alone would
  // not catch it.
  positions[3].y = std::nan("");
  EXPECT_THROW(NTZR::CAutoTools::ExtractSkeleton(island, progress, positions, skeleton, borders),
               NTZR::CEx);
  EXPECT_TRUE(borders.empty());
}

TEST(BuildSegmentsTest, EvenSplitGoesToTheFirstCluster) {
  // A 2 x 2 quad grid, vertex (i, j) of id 3 j + i: the quads of the left
  // column have two corners at x = 0 and two at x = 1.
  const auto mesh = NTZRTest::BuildQuadGrid(2);
  const NTZR::CSubMesh& island = mesh->GetIsland(0);
  // Clusters hold island sub-ids, while the grid is described by mesh vertex ids, so each id is
  // translated first.
  const auto cluster = [&](std::initializer_list<std::uint32_t> ids) {
    std::unordered_set<std::uint32_t> out;
    for (const std::uint32_t id : ids) out.insert(island.GetVertSubID(id));
    return out;
  };
  // The quad 0, 1, 4, 3 has corners 0 and 3 in the left cluster and 1 and 4 in the right one, a
  // two-to-two tie. The quads of the right column have all four corners in the right cluster.
  const auto left = cluster({0, 3, 6});
  const auto right = cluster({1, 2, 4, 5, 7, 8});
  std::vector<std::uint32_t> middle{island.GetEdgeSubID(mesh->FindEdge(1, 4)),
                                    island.GetEdgeSubID(mesh->FindEdge(4, 7))};
  // Sub-ids need not follow the order in which the edges were looked up, and the comparisons below
  // depend on order.
  std::sort(middle.begin(), middle.end());

  std::vector<std::uint32_t> all;
  std::vector<std::vector<std::uint32_t>> borders;
  // Left first: the left quads tie and join it; the middle line is the border.
  NTZR::CAutoTools::BuildSegments(island, {left, right}, all, borders);
  EXPECT_EQ(all, middle);
  EXPECT_EQ(borders, (std::vector<std::vector<std::uint32_t>>{middle, middle}));
  // Right first: every quad joins it, nothing is left between segments.
  NTZR::CAutoTools::BuildSegments(island, {right, left}, all, borders);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(borders, (std::vector<std::vector<std::uint32_t>>{{}, {}}));
}

TEST(ComputeEdgeLineQuadricsTest, MeasuresSquaredDistancesToTheEdgeLines) {
  const NTZR::CRef document = NTZRTest::BuildGrid(2);
  const NTZR::CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  NTZR::CProgress progress;
  NTZR::CMeshUV mesh;
  NTZR::CAutoTools::BuildTriangleMesh(progress, island, mesh);
  // Contracted positions away from the mesh, so that the lines do not pass
  // through the mesh's own vertices.
  std::vector<CVector3> contracted = IslandPositions(island);
  for (std::uint32_t v = 0; v < contracted.size(); ++v) {
    contracted[v] = contracted[v] * 0.5 + CVector3(0.1 * v, -0.2, 0.3 * v);
  }
  // One matrix per mesh vertex, sized before the call. Vertex i of this mesh is paired with
  // contracted position i.
  std::vector<NTZR::CMatrix4> quadrics(mesh.GetVertsNB());
  NTZR::CAutoTools::ComputeEdgeLineQuadrics(mesh, contracted, quadrics);

  const CVector3 probe(0.7, -1.3, 2.1);
  const NTZR::CVector4 p(probe.x, probe.y, probe.z, 1.0);
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    double expected = 0.0;
    const NTZR::CVertexUV& vertex = mesh.GetVert(i);
    for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
      const CVector3 direction =
          (mesh.GetVert(vertex.GetVertID(k)).GetXYZ() - vertex.GetXYZ()).Normalized();
      // The line passes through the contracted position but keeps the direction of the
      // uncontracted edge. Taking away the part of the offset along it leaves the perpendicular:
      // for direction (1, 0, 0) and offset (3, 4, 0) that is (0, 4, 0), which adds 16.
      const CVector3 offset = probe - contracted[i];
      expected += (offset - direction * offset.Dot(direction)).SquaredLength();
    }
    // With w = 1, the product p · Q p yields the summed squared distances for the probe point in
    // one evaluation.
    EXPECT_NEAR(p.Dot(quadrics[i].Multiply(p)), expected, 1e-9) << "vertex " << i;
  }
}

}  // namespace
