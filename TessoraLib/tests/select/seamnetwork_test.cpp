/*
 * Checks how seed vertices of an island are joined by edge paths into one network. FindNetwork
 * takes the seeds as vertex sub-ids, replaces the contents of the output vector and drives the
 * progress to its end. On a curved grid its path is compared with a direct group search, and
 * forbidden edges, protected vertices and seeds on a line are tried. Seeds at one position, or one
 * seed given twice, must yield no edges. CSpanningTree, which picks the pairs of seeds to join
 * from a distance matrix, is tested alone.
 */
#include "select/seamnetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_paths.h"
#include "testsupport/testdocuments.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CAutoTools::CSpanningTree;
using NTZR::CAutoTools::FindNetwork;
using NTZR::CAutoTools::SNetworkParams;

// Quads along each side, so a row has kGrid + 1 = 9 vertices.
constexpr std::uint32_t kGrid = 8;
// Marks a pair of seeds with no path between them.
constexpr double kFar = std::numeric_limits<double>::max();

// An edge path from `from` to `to` (vertex sub-ids): each edge joins the end
// of the previous one to the next vertex.
void ExpectEdgeChain(const CSubMesh& island, const std::vector<std::uint32_t>& edges,
                     std::uint32_t from, std::uint32_t to) {
  // Edges name their ends by document-wide ids, so the walk uses those and converts the sub-ids.
  // An empty list passes only when both ends are the same vertex. A failed assertion in the loop
  // leaves just this helper; the calling test goes on.
  std::uint32_t at = island.GetVert(from).GetID();
  for (const std::uint32_t e : edges) {
    const CEdgeUV& edge = island.GetEdge(e);
    ASSERT_TRUE(edge.GetVertID(0) == at || edge.GetVertID(1) == at) << "edge " << e;
    at = edge.GetVertID(0) == at ? edge.GetVertID(1) : edge.GetVertID(0);
  }
  EXPECT_EQ(at, island.GetVert(to).GetID());
}

std::set<std::uint32_t> EndsOf(const CSubMesh& island, const std::vector<std::uint32_t>& edges) {
  std::set<std::uint32_t> ends;
  for (const std::uint32_t e : edges) {
    ends.insert(island.GetVertSubID(island.GetEdge(e).GetVertID(0)));
    ends.insert(island.GetVertSubID(island.GetEdge(e).GetVertID(1)));
  }
  return ends;
}

class NetworkGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A gently curved sheet, so creases and 3D lengths vary.
    m_mesh = NTZRTest::BuildDocument(
        NTZRTest::GridPositions(
            kGrid, [](auto i, auto j) { return 0.3 * std::sin(0.7 * i) * std::cos(0.5 * j); }),
        NTZRTest::GridQuads(kGrid));
  }
  CSubMesh& Island() { return m_mesh->GetIsland(0); }
  // Vertices are numbered row by row: (4, 1) is 1 * 9 + 4 = 13, which is then turned into the
  // island's sub-id.
  std::uint32_t Vert(std::uint32_t i, std::uint32_t j) {
    return Island().GetVertSubID(j * (kGrid + 1) + i);
  }
  std::vector<std::uint32_t> Network(const std::vector<std::uint32_t>& seeds,
                                     const SNetworkParams& params = {},
                                     const std::string& protect = "") {
    // The leftover value shows whether FindNetwork clears the vector before it writes.
    std::vector<std::uint32_t> out{12345};
    CProgress progress;
    FindNetwork(Island(), progress, seeds, out, params, protect);
    EXPECT_DOUBLE_EQ(progress.GetValue(), 1.0);
    return out;
  }

  std::unique_ptr<CMultiMeshUV> m_mesh;
};

TEST_F(NetworkGridTest, TwoSeedsGiveTheGroupSearchPath) {
  SNetworkParams params;
  params.LoopFactor = 0.3;
  params.SharpFactor = 0.9;
  const std::vector<std::uint32_t> seeds{Vert(1, 1), Vert(6, 5)};
  const std::vector<std::uint32_t> out = Network(seeds, params);

  // The same costs and search by hand.
  std::vector<double> costs;
  // 0.3 and 0.9 repeat LoopFactor and SharpFactor from above; with other costs the two searches
  // could take different paths.
  NTZR::NGeomTools::ComputeEdgeCosts(Island(), costs, 0.3, 0.9, 0.0, "", true, seeds, true, true,
                                     {}, 0.999);
  NTZR::NGeomTools::IdGroups paths;
  NTZR::NGeomTools::ComputeGroupDistances(Island(), 0, {{seeds[0]}, {seeds[1]}}, costs, paths, true,
                                          false, true);
  ASSERT_FALSE(paths[1].empty());
  EXPECT_EQ(out, paths[1]);
  ExpectEdgeChain(Island(), out, seeds[0], seeds[1]);
}

TEST_F(NetworkGridTest, ThreeSeedsOnALineTakeTheTwoShortPaths) {
  // Row 4 is straight in 3D; the middle seed splits it in two.
  const std::vector<std::uint32_t> out = Network({Vert(1, 4), Vert(7, 4), Vert(4, 4)});
  // The seeds are passed out of order, as columns 1, 7 and 4. Joining 1 to 4 and 4 to 7 takes 3 +
  // 3 = 6 edges, while the pair 1 to 7 would need at least 6 by itself.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(std::set<std::uint32_t>(out.begin(), out.end()).size(), 6u) << "an edge twice";
  std::set<std::uint32_t> expectedEnds;
  for (std::uint32_t i = 1; i <= 7; ++i) expectedEnds.insert(Vert(i, 4));
  EXPECT_EQ(EndsOf(Island(), out), expectedEnds);
}

TEST_F(NetworkGridTest, ForbiddenEdgesAreNeverCrossed) {
  SNetworkParams params;
  // Closes the four edges of row 4 between columns 2 and 6, so the straight way from column 1 to 7
  // is blocked and the path has to leave the row.
  for (std::uint32_t i = 2; i < 6; ++i) {
    params.ForbiddenEdges.push_back(Island().GetEdgeSubID(
        Island().GetVert(Vert(i, 4)).FindEdgeTo(Island().GetVert(Vert(i + 1, 4)).GetID())));
  }
  const std::vector<std::uint32_t> out = Network({Vert(1, 4), Vert(7, 4)}, params);
  ASSERT_FALSE(out.empty());
  ExpectEdgeChain(Island(), out, Vert(1, 4), Vert(7, 4));
  for (const std::uint32_t e : params.ForbiddenEdges) {
    EXPECT_EQ(std::count(out.begin(), out.end(), e), 0) << "forbidden edge " << e;
  }
}

TEST_F(NetworkGridTest, ProtectedSeedIsLeftOutAndAMapOfTheWrongSizeIsIgnored) {
  const std::uint32_t walled = Vert(4, 1);
  std::vector<double> protect(Island().GetVertsNB(), 0.0);
  // The block covers the seed at (4, 1) and its eight surrounding vertices, so every way to it
  // runs through protected ones.
  for (std::uint32_t i = 3; i <= 5; ++i) {
    for (std::uint32_t j = 0; j <= 2; ++j) protect[Vert(i, j)] = 1.0;
  }
  Island().Add("Protect", NTZR::NewVal(protect), true);
  const std::vector<std::uint32_t> seeds{Vert(1, 6), Vert(7, 6), walled};

  const std::vector<std::uint32_t> out = Network(seeds, {}, "Protect");
  ASSERT_FALSE(out.empty());
  ExpectEdgeChain(Island(), out, seeds[0], seeds[1]);
  EXPECT_EQ(EndsOf(Island(), out).count(walled), 0u);

  // One value short: read by sub-id it would run past its end; it is no map.
  protect.pop_back();
  Island().Add("Short", NTZR::NewVal(protect), true);
  // With the map ignored the seed is joined again, and the network equals the one found without a
  // map.
  EXPECT_EQ(EndsOf(Island(), Network(seeds, {}, "Short")).count(walled), 1u);
  EXPECT_EQ(Network(seeds, {}, "Short"), Network(seeds));
}

TEST(NetworkTest, SeedsOnOnePositionGiveNothing) {
  // A strip whose middle column is moved onto its left one after the build
  // (which would nudge it apart): the two seeds are joined only by edges of
  // length 0.
  const std::vector<NTZR::CVector3> positions{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                              {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
  const NTZR::CRef doc =
      NTZRTest::BuildDocument(positions, {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}}, false);
  CMultiMeshUV& mesh = NTZRTest::MeshOf(doc);
  // Vertices 2 and 6 land on 1 and 5, which leaves the middle quad with no width.
  mesh.GetIsland(0).GetVert(mesh.GetIsland(0).GetVertSubID(2)).SetXYZ({1, 0, 0});
  mesh.GetIsland(0).GetVert(mesh.GetIsland(0).GetVertSubID(6)).SetXYZ({1, 1, 0});
  const CSubMesh& island = mesh.GetIsland(0);
  const std::uint32_t a = island.GetVertSubID(1);
  const std::uint32_t b = island.GetVertSubID(2);
  ASSERT_EQ(island.GetEdge(island.GetEdgeSubID(island.GetVert(a).FindEdgeTo(2))).GetLength3D(),
            0.0);

  std::vector<std::uint32_t> out{7};
  CProgress progress;
  FindNetwork(island, progress, {a, b}, out, {}, "");
  EXPECT_TRUE(out.empty());
  // A seed given twice is one seed.
  FindNetwork(island, progress, {a, a}, out, {}, "");
  EXPECT_TRUE(out.empty());
}

TEST(SpanningTreeTest, KeepsTheCheapestPairsAndSkipsUnreachableSeeds) {
  struct SCase {
    const char* Name;
    std::vector<std::vector<double>> Distances;
    bool Built;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Tree;
  };
  // In the triangle the pairs cost 1 (0-2), 1.5 (1-2) and 3 (0-1). The first two already connect
  // all three seeds, so 0-1 would close a loop and is left out.
  const std::vector<SCase> cases = {
      {"triangle", {{0, 3, 1}, {3, 0, 1.5}, {1, 1.5, 0}}, true, {{0, 2}, {1, 2}}},
      {"seed 2 apart", {{0, 2, kFar}, {2, 0, kFar}, {kFar, kFar, 0}}, true, {{0, 1}}},
      {"only the diagonal", {{0, kFar}, {kFar, 0}}, true, {}},
      {"nothing", {}, false, {}},
  };
  for (const SCase& c : cases) {
    CSpanningTree tree;
    // Having no pair to join isn't a failure: Build then returns true with an empty tree, and of
    // these cases only the empty matrix gives false.
    EXPECT_EQ(tree.Build(c.Distances), c.Built) << c.Name;
    EXPECT_EQ(tree.GetTreeEdges(), c.Tree) << c.Name;
  }

  // Paths are collected in tree order.
  CSpanningTree tree;
  tree.Build(cases[0].Distances);
  NTZR::CAutoTools::SeedPaths paths(3, NTZR::CAutoTools::SeedPaths::value_type(3));
  // Only entries with the smaller seed first are filled, which is how the tree names its pairs.
  paths[0][2] = {10, 11};
  paths[1][2] = {20};
  std::vector<std::uint32_t> out{99};
  tree.CollectPaths(paths, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{10, 11, 20}));
}

}  // namespace
