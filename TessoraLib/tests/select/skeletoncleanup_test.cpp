#include "select/skeletoncleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "testsupport/testdocuments.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// A skeleton over the island of a flat 4 x 4 grid (25 vertices): skeleton
// vertex i sits at island vertex sub-id i. Nodes are the listed vertices;
// every other vertex is removed and handed to the node of the given cluster
// owner, as the collapse loop leaves it.
struct SSkeletonFixture {
  NTZR::CRef document = NTZRTest::BuildGrid(4);
  NTZR::CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  NTZR::CMeshUV skeleton;
  std::vector<std::vector<std::uint32_t>> collapseLists;
  std::vector<bool> removed;

  SSkeletonFixture(const Ids& nodes,
                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& branches,
                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& absorbed) {
    const std::uint32_t n = island.GetVertsNB();
    for (std::uint32_t v = 0; v < n; ++v) skeleton.AddVert(island.GetVert(v).GetXYZ());
    for (const auto& [a, b] : branches) skeleton.AddEdge(a, b, 0);
    collapseLists.assign(n, {});
    removed.assign(n, true);
    for (const std::uint32_t v : nodes) removed[v] = false;
    for (const auto& [vertex, owner] : absorbed) collapseLists[owner].push_back(vertex);
  }

  Ids Survivors() const {
    NTZR::CAutoTools::SkeletonClusters clusters;
    Ids survivors;
    NTZR::CAutoTools::BuildClusters(removed, collapseLists, clusters, survivors);
    return survivors;
  }
  std::uint32_t Degree(std::uint32_t v) const { return skeleton.GetVert(v).GetEdgesNB(); }
  bool Adjacent(std::uint32_t a, std::uint32_t b) const {
    return skeleton.FindEdge(a, b) != NTZR::kNoID;
  }
};

TEST(SkeletonCleanupTest, ClustersFollowTheCollapseListsRecursively) {
  SSkeletonFixture fixture({0, 5}, {{0, 5}}, {{1, 0}, {2, 1}, {3, 2}, {6, 5}});
  NTZR::CAutoTools::SkeletonClusters clusters;
  Ids survivors;
  NTZR::CAutoTools::BuildClusters(fixture.removed, fixture.collapseLists, clusters, survivors);
  ASSERT_EQ(survivors, (Ids{0, 5}));
  EXPECT_EQ(clusters[0], (std::unordered_set<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(clusters[1], (std::unordered_set<std::uint32_t>{5, 6}));

  NTZR::CAutoTools::PlaceNodesAtCentroids(fixture.island, fixture.skeleton, survivors, clusters);
  NTZR::CVector3 mean(0.0, 0.0, 0.0);
  for (const std::uint32_t v : {0u, 1u, 2u, 3u}) mean += fixture.island.GetVert(v).GetXYZ();
  mean = mean / 4.0;
  EXPECT_NEAR((fixture.skeleton.GetVert(0).GetXYZ() - mean).Length(), 0.0, 1e-12);

  // The spread against an independent sum over the six island positions.
  const NTZR::CVector3 mid =
      (fixture.skeleton.GetVert(0).GetXYZ() + fixture.skeleton.GetVert(5).GetXYZ()) * 0.5;
  double sum = 0.0;
  for (const std::uint32_t v : {0u, 1u, 2u, 3u, 5u, 6u}) {
    sum += (fixture.island.GetVert(v).GetXYZ() - mid).SquaredLength();
  }
  EXPECT_NEAR(
      NTZR::CAutoTools::ClusterSpread(fixture.island, fixture.skeleton, 0, 1, survivors, clusters),
      std::sqrt(sum / 4.0), 1e-12);
}

TEST(SkeletonCleanupTest, OneVertexJunctionsAreNeverMerged) {
  // Junctions 6 and 8, each with two end nodes of their own.
  const Ids nodes{6, 8, 0, 2, 4, 12};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> branches{
      {6, 8}, {6, 0}, {6, 2}, {8, 4}, {8, 12}};
  SSkeletonFixture lone(nodes, branches, {});
  NTZR::CAutoTools::MergeJunctions(lone.island, lone.skeleton, lone.collapseLists, lone.removed);
  EXPECT_EQ(lone.Survivors(), (Ids{0, 2, 4, 6, 8, 12}));

  // With a second vertex in one cluster the spread is finite: the first
  // junction goes into the second one.
  SSkeletonFixture wider(nodes, branches, {{7, 6}});
  NTZR::CAutoTools::MergeJunctions(wider.island, wider.skeleton, wider.collapseLists,
                                   wider.removed);
  EXPECT_EQ(wider.Survivors(), (Ids{0, 2, 4, 8, 12}));
  EXPECT_EQ(wider.Degree(8), 4u);
  EXPECT_EQ(wider.collapseLists[8], (Ids{6}));
}

TEST(SkeletonCleanupTest, JunctionsOfATriangleOfBranchesStay) {
  // Junctions 6, 8 and 16 joined pairwise, each with one end node; every
  // cluster wide enough for a finite spread.
  SSkeletonFixture fixture({6, 8, 16, 0, 4, 20},
                           {{6, 8}, {8, 16}, {16, 6}, {6, 0}, {8, 4}, {16, 20}},
                           {{1, 6}, {7, 8}, {15, 16}, {5, 0}, {9, 4}, {21, 20}});
  NTZR::CAutoTools::MergeJunctions(fixture.island, fixture.skeleton, fixture.collapseLists,
                                   fixture.removed);
  EXPECT_EQ(fixture.Survivors(), (Ids{0, 4, 6, 8, 16, 20}));
}

TEST(SkeletonCleanupTest, StraightChainShrinksToItsEnds) {
  SSkeletonFixture fixture({0, 1, 2, 3, 4}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
                           {{5, 0}, {6, 1}, {7, 2}, {8, 3}, {9, 4}});
  NTZR::CAutoTools::PruneChainNodes(fixture.island, fixture.skeleton, fixture.collapseLists,
                                    fixture.removed);
  EXPECT_EQ(fixture.Survivors(), (Ids{0, 4}));
  EXPECT_TRUE(fixture.Adjacent(0, 4));
  EXPECT_EQ(fixture.Degree(0), 1u);
  EXPECT_EQ(fixture.Degree(4), 1u);
  // Every island vertex of the chain still belongs to one of the two nodes.
  NTZR::CAutoTools::SkeletonClusters clusters;
  Ids survivors;
  NTZR::CAutoTools::BuildClusters(fixture.removed, fixture.collapseLists, clusters, survivors);
  EXPECT_EQ(clusters[0].size() + clusters[1].size(), 10u);
}

TEST(SkeletonCleanupTest, ChainNodeBetweenJunctionsJoinsThem) {
  // Junctions 6 and 8 with the chain node 7 between them.
  SSkeletonFixture fixture({6, 7, 8, 0, 2, 4, 14},
                           {{6, 7}, {7, 8}, {6, 0}, {6, 2}, {8, 4}, {8, 14}},
                           {{1, 6}, {12, 7}, {3, 8}});
  NTZR::CAutoTools::PruneChainNodes(fixture.island, fixture.skeleton, fixture.collapseLists,
                                    fixture.removed);
  EXPECT_EQ(fixture.Survivors(), (Ids{0, 2, 4, 6, 8, 14}));
  EXPECT_TRUE(fixture.Adjacent(6, 8));
}

TEST(SkeletonCleanupTest, ChainPruningSendsATieToTheSecondNeighbour) {
  // One-vertex clusters everywhere: both spreads are infinite.
  SSkeletonFixture fixture({0, 1, 2}, {{0, 1}, {1, 2}}, {});
  NTZR::CAutoTools::PruneChainNodes(fixture.island, fixture.skeleton, fixture.collapseLists,
                                    fixture.removed);
  EXPECT_EQ(fixture.collapseLists[2], (Ids{1}));
  EXPECT_TRUE(fixture.collapseLists[0].empty());
}

}  // namespace
