/*
 * Tests edge weighting and shortest-path search over the edges of one island, mostly on a flat
 * grid of 8 by 8 quads. A test fills a cost list with one entry per edge sub-id, hands it to a
 * path search, and checks the result by hand-counted lengths, by walking the edges, or against
 * Boost's Dijkstra. Costs and paths use island sub-ids, while the ends stored in an edge are
 * document ids, so the helpers convert between the two. Edge paths run from the source onward,
 * whereas vertex paths run from the target back to the source.
 */
#include "mesh/ngeomtools_paths.h"

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/splitmix64.h"
#include "testsupport/testdocuments.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZR::NGeomTools::ComputeEdgeCosts;
using NTZR::NGeomTools::ComputeGroupDistances;
using NTZR::NGeomTools::ComputeShortestPath;
using NTZR::NGeomTools::IdGroups;
using NTZR::NGeomTools::kBlockedCost;

constexpr std::uint32_t kGrid = 8;

// Vertex (i, j) of a GridQuads grid of n cells, as a sub-id of island 0.
std::uint32_t GridVert(const CSubMesh& island, std::uint32_t n, std::uint32_t i, std::uint32_t j) {
  // Vertices are numbered row by row with n + 1 to a row: on the 8-cell grid, (3, 3) is document
  // vertex 3 * 9 + 3 = 30.
  return island.GetVertSubID(j * (n + 1) + i);
}

// The sub-id of the edge joining two vertex sub-ids.
std::uint32_t EdgeBetween(const CSubMesh& island, std::uint32_t a, std::uint32_t b) {
  // FindEdgeTo takes and returns document ids, hence the conversion on the way in and again on the
  // way out. The two vertices must be neighbours.
  return island.GetEdgeSubID(island.GetVert(a).FindEdgeTo(island.GetVert(b).GetID()));
}

// True for an edge that bounds a polygon, false for a diagonal that only splits one into
// triangles. Paths may use sides only.
bool IsSide(const CSubMesh& island, std::uint32_t e) {
  return !island.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR);
}

// An empty path sums to 0. Between distinct vertices with positive costs no real path does, so a
// lost path shows up as a wrong sum.
double SumOf(const std::vector<double>& costs, const std::vector<std::uint32_t>& edges) {
  double sum = 0.0;
  for (const std::uint32_t e : edges) sum += costs[e];
  return sum;
}

// An edge path from `from` to `to`: each edge joins the end of the previous
// one to the next vertex, and it ends at `to`.
void ExpectEdgeChain(const CSubMesh& island, const std::vector<std::uint32_t>& edges,
                     std::uint32_t from, std::uint32_t to) {
  // The walk keeps a document id because that is what the edge ends hold; comparing them with a
  // sub-id would mix two numberings.
  std::uint32_t at = island.GetVert(from).GetID();
  for (const std::uint32_t e : edges) {
    const CEdgeUV& edge = island.GetEdge(e);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its remaining
    // checks.
    ASSERT_TRUE(edge.GetVertID(0) == at || edge.GetVertID(1) == at) << "edge " << e;
    EXPECT_TRUE(IsSide(island, e)) << "a diagonal was crossed: " << e;
    // Step to the other end, whichever way round the edge stores its two vertices.
    at = edge.GetVertID(0) == at ? edge.GetVertID(1) : edge.GetVertID(0);
  }
  // With no edges the walk never moves, so an empty path passes only when both ends are the same
  // vertex.
  EXPECT_EQ(at, island.GetVert(to).GetID());
}

// The least cost from source to target by Boost Graph's Dijkstra over the
// same crossable edges and costs; kBlockedCost when unreachable.
double BoostDistance(const CSubMesh& island, const std::vector<double>& costs, std::uint32_t source,
                     std::uint32_t target) {
  using Graph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                            boost::property<boost::edge_weight_t, double>>;
  // Graph vertices are numbered by vertex sub-id, so source and target can be used as they are.
  Graph graph(island.GetVertsNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    // Blocked edges are left out of the graph instead of being added at a huge weight, so a vertex
    // behind them counts as unreachable.
    if (!IsSide(island, e) || costs[e] == kBlockedCost) continue;
    const CEdgeUV& edge = island.GetEdge(e);
    boost::add_edge(island.GetVertSubID(edge.GetVertID(0)), island.GetVertSubID(edge.GetVertID(1)),
                    costs[e], graph);
  }
  std::vector<double> distance(island.GetVertsNB());
  // Unreachable vertices keep the value given as distance_inf, which makes them compare equal to
  // kBlockedCost in the callers.
  boost::dijkstra_shortest_paths(
      graph, source,
      boost::distance_map(boost::make_iterator_property_map(distance.begin(),
                                                            boost::get(boost::vertex_index, graph)))
          .distance_inf(kBlockedCost));
  return distance[target];
}

// Costs drawn in [0.1, 10): wide enough that the first edge to touch a vertex
// is seldom the cheapest way in.
std::vector<double> RandomCosts(const CSubMesh& island, std::uint64_t seed) {
  NTZRTest::CSplitMix64 random(seed);
  std::vector<double> costs(island.GetEdgesNB());
  // The lower bound of 0.1 keeps every cost positive, as Dijkstra's early settling needs. A draw
  // of 0.5 gives 0.1 + 4.95 = 5.05. The seed makes a failing run repeatable.
  for (double& cost : costs) cost = 0.1 + 9.9 * random.Uniform();
  return costs;
}

// Builds a fresh grid for each test, so a value added to the island by one test can't leak into
// another. The grid has 9 * 9 = 81 vertices, all in island 0.
class GridPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The height is 0 everywhere, so the grid has no creases that could affect the costs.
    m_mesh = NTZRTest::BuildDocument(NTZRTest::GridPositions(kGrid, [](auto, auto) { return 0.0; }),
                                     NTZRTest::GridQuads(kGrid));
  }
  const CSubMesh& Island() const { return m_mesh->GetIsland(0); }
  std::uint32_t Vert(std::uint32_t i, std::uint32_t j) const {
    return GridVert(Island(), kGrid, i, j);
  }

  // Owns the document. References returned by Island() stay valid only as long as it does.
  std::unique_ptr<CMultiMeshUV> m_mesh;
};

TEST_F(GridPathsTest, WithoutWeightingEveryCostIsOneAndPathsHaveTheFewestEdges) {
  std::vector<double> costs;
  // Zero factors, no value name and no seeds leave nothing to weigh, so each edge keeps the base
  // cost of 1.
  ComputeEdgeCosts(Island(), costs, 0.0, 0.0, 0.0, "", false, {}, false, true, {}, 0.0);
  ASSERT_EQ(costs.size(), Island().GetEdgesNB());
  EXPECT_TRUE(std::all_of(costs.begin(), costs.end(), [](double c) { return c == 1.0; }));

  std::vector<std::uint32_t> path;
  ComputeShortestPath(Island(), Vert(0, 0), Vert(kGrid, kGrid), costs, path, true, false);
  // Without diagonals, going from corner to corner takes 8 steps along and 8 steps up, 16 edges in
  // all.
  EXPECT_EQ(path.size(), 2 * kGrid);
  ExpectEdgeChain(Island(), path, Vert(0, 0), Vert(kGrid, kGrid));
}

TEST_F(GridPathsTest, LoopsThroughASeedGetCheaperOncePerSeed) {
  std::vector<double> costs;
  // Vertex (3, 3) twice: its two loops (row 3 and column 3) are walked twice.
  ComputeEdgeCosts(Island(), costs, 0.5, 0.0, 0.0, "", false, {Vert(3, 3), Vert(3, 3)}, false, true,
                   {}, 0.0);
  for (std::uint32_t i = 0; i < kGrid; ++i) {
    // Factor 0.5 halves the cost on each walk of the loop: 1 becomes 0.5 for the first seed and
    // 0.25 for its duplicate. Duplicate seeds are thus not merged.
    EXPECT_DOUBLE_EQ(costs[EdgeBetween(Island(), Vert(i, 3), Vert(i + 1, 3))], 0.25) << i;
    EXPECT_DOUBLE_EQ(costs[EdgeBetween(Island(), Vert(3, i), Vert(3, i + 1))], 0.25) << i;
    // Row 4 only meets the column loop at a vertex and lies on neither loop, so its edges keep the
    // cost 1.
    EXPECT_DOUBLE_EQ(costs[EdgeBetween(Island(), Vert(i, 4), Vert(i + 1, 4))], 1.0) << i;
  }
}

TEST_F(GridPathsTest, ProtectAboveNineTenthsBlocksAndNoPathCrossesIt) {
  // Column 4 protected except its top vertex: the straight way up it is shut.
  std::vector<double> protect(Island().GetVertsNB(), 0.0);
  // The loop stops before row 8, so (4, 8) stays at 0 while both ends of the path searched below
  // are protected.
  for (std::uint32_t j = 0; j < kGrid; ++j) protect[Vert(4, j)] = 0.95;
  // The value is found by name, so this must match the name passed to ComputeEdgeCosts, and it has
  // to be added before that call.
  m_mesh->GetIsland(0).Add("Protect", NTZR::NewVal(protect), true);

  std::vector<double> costs;
  ComputeEdgeCosts(Island(), costs, 0.0, 0.0, 0.0, "Protect", false, {}, false, true, {}, 0.0);
  // An edge takes the mean of its two ends. Here that is 0.95, above the 0.9 limit, so the edge is
  // shut altogether.
  EXPECT_EQ(costs[EdgeBetween(Island(), Vert(4, 0), Vert(4, 1))], kBlockedCost);
  // One protected end: m = 0.475 makes it dearer, not blocked.
  EXPECT_NEAR(costs[EdgeBetween(Island(), Vert(3, 0), Vert(4, 0))], 1.0 / (1.0 - 0.99 * 0.475),
              1e-12);

  std::vector<std::uint32_t> path;
  ComputeShortestPath(Island(), Vert(4, 0), Vert(4, kGrid - 1), costs, path, true, false);
  ExpectEdgeChain(Island(), path, Vert(4, 0), Vert(4, kGrid - 1));
  for (const std::uint32_t e : path) EXPECT_NE(costs[e], kBlockedCost);
  // Straight up would be 7 edges. The detour steps aside to column 3 or 5, climbs 7 edges and
  // steps back, which makes 9. The two side steps cost about 1.89 each but are open.
  EXPECT_GT(path.size(), kGrid - 1);
}

TEST_F(GridPathsTest, EndsAndInputsThatGiveNoPath) {
  std::vector<double> costs;
  ComputeEdgeCosts(Island(), costs, 0.0, 0.0, 0.0, "", false, {}, false, true, {}, 0.0);
  std::vector<std::uint32_t> path;

  ComputeShortestPath(Island(), Vert(2, 2), Vert(2, 2), costs, path, false, false);
  // A vertex path includes both ends, so when they coincide it holds that one vertex. The edge
  // path of the same request has nothing to hold.
  EXPECT_EQ(path, std::vector<std::uint32_t>{Vert(2, 2)});
  path.clear();
  ComputeShortestPath(Island(), Vert(2, 2), Vert(2, 2), costs, path, true, false);
  EXPECT_TRUE(path.empty());

  // Column 4 walled off: the two halves are apart.
  std::vector<double> walled = costs;
  // Shuts the side edges from column 4 to columns 3 and 5 in all nine rows. Edges within column 4
  // stay open but lead to neither half. The diagonals keep their cost of 1, and must not serve as
  // a way through.
  for (std::uint32_t j = 0; j <= kGrid; ++j) {
    for (std::uint32_t i : {3u, 5u})
      walled[EdgeBetween(Island(), Vert(i, j), Vert(4, j))] = kBlockedCost;
  }
  ComputeShortestPath(Island(), Vert(0, 0), Vert(kGrid, 0), walled, path, false, false);
  EXPECT_TRUE(path.empty());

  // One entry short of the edge count. The request must give no path even though its two vertices
  // are direct neighbours.
  const std::vector<double> tooShort(costs.begin(), costs.end() - 1);
  ComputeShortestPath(Island(), Vert(0, 0), Vert(1, 0), tooShort, path, false, false);
  EXPECT_TRUE(path.empty());
  // GetVertsNB() is the first id past the last vertex. As a target it gives no path, and neither
  // does kNoID as a source.
  ComputeShortestPath(Island(), Vert(0, 0), Island().GetVertsNB(), costs, path, false, false);
  ComputeShortestPath(Island(), kNoID, Vert(0, 0), costs, path, false, false);
  EXPECT_TRUE(path.empty());
}

// A cheap dead end next to the source is settled first; it must not end the
// search.
TEST_F(GridPathsTest, ADeadEndDoesNotEndTheSearch) {
  std::vector<double> costs(Island().GetEdgesNB(), 1.0);
  const std::uint32_t deadEnd = Vert(1, 0);
  const NTZR::CVertexUV& vertex = Island().GetVert(deadEnd);
  // Shuts every edge of the dead end, diagonals included. The edge to the source is reopened
  // afterwards; in the reverse order this loop would shut it again.
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    costs[Island().GetEdgeSubID(vertex.GetEdgeID(i))] = kBlockedCost;
  }
  // At 0.1 against 1.0 elsewhere, this vertex is the nearest to the source and gets settled before
  // any vertex on the real path.
  costs[EdgeBetween(Island(), Vert(0, 0), deadEnd)] = 0.1;

  std::vector<std::uint32_t> path;
  ComputeShortestPath(Island(), Vert(0, 0), Vert(0, 2), costs, path, false, false);
  // Vertex paths are listed from the target back to the source.
  EXPECT_EQ(path, (std::vector<std::uint32_t>{Vert(0, 2), Vert(0, 1), Vert(0, 0)}));
}

// Random costs make later improvements common: every path must cost what
// Boost finds, and every group path what the cheapest way into its group
// costs.
TEST_F(GridPathsTest, PathsAndGroupPathsAreCheapestUnderRandomCosts) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const std::vector<double> costs = RandomCosts(Island(), seed);
    const std::uint32_t source = Vert(0, 0);
    std::vector<std::uint32_t> targets;
    // Takes rows 1, 4 and 7 of the last column.
    for (std::uint32_t j = 1; j <= kGrid; j += 3) targets.push_back(Vert(kGrid, j));

    // Group 0 holds the source. Each target then gets a group of its own, so the group search can
    // be held against the single searches.
    IdGroups groups = {{source}};
    for (const std::uint32_t t : targets) {
      std::vector<std::uint32_t> path;
      ComputeShortestPath(Island(), source, t, costs, path, true, false);
      ExpectEdgeChain(Island(), path, source, t);
      // Compares costs, not edges, since equally cheap paths may differ. The tolerance covers
      // rounding from adding the same numbers in another order.
      EXPECT_NEAR(SumOf(costs, path), BoostDistance(Island(), costs, source, t), 1e-9)
          << "seed " << seed;
      groups.push_back({t});
    }
    // A group of two: its cheaper member is the way in.
    groups.push_back({Vert(kGrid / 2, kGrid), Vert(kGrid - 2, kGrid - 2)});

    IdGroups paths;
    // The argument 0 picks the group to start from, and paths[g] answers for groups[g]. The first
    // flag asks for edges instead of vertices.
    ComputeGroupDistances(Island(), 0, groups, costs, paths, true, false, false);
    ASSERT_EQ(paths.size(), groups.size());
    // The starting group keeps its slot, left empty, so that indices still match the groups.
    EXPECT_TRUE(paths[0].empty());
    for (std::size_t g = 1; g < groups.size(); ++g) {
      double best = kBlockedCost;
      for (const std::uint32_t v : groups[g]) {
        // The distance to a group is that of its nearest member. For the last group this is the
        // lesser of those to (4, 8) and (6, 6).
        best = std::min(best, BoostDistance(Island(), costs, source, v));
      }
      EXPECT_NEAR(SumOf(costs, paths[g]), best, 1e-9) << "seed " << seed << " group " << g;
    }

    IdGroups vertPaths;
    ComputeGroupDistances(Island(), 0, groups, costs, vertPaths, false, false, false);
    for (std::size_t g = 1; g < groups.size(); ++g) {
      ASSERT_FALSE(vertPaths[g].empty());
      // As in the single search, the list starts at the group member that was reached and ends at
      // the source.
      EXPECT_EQ(vertPaths[g].back(), source);
      EXPECT_NE(std::find(groups[g].begin(), groups[g].end(), vertPaths[g].front()),
                groups[g].end());
      // A path of n edges passes n + 1 vertices, so both forms must describe paths of matching
      // length.
      EXPECT_EQ(vertPaths[g].size(), paths[g].size() + 1);
    }
  }
}

TEST_F(GridPathsTest, GroupSearchWithTheSourceGroupAloneOrUnreachableGroups) {
  const std::vector<double> costs(Island().GetEdgesNB(), 1.0);
  IdGroups paths;
  ComputeGroupDistances(Island(), 0, {{Vert(0, 0), Vert(1, 0)}}, costs, paths, true, false, false);
  // One group gives one empty list, not an empty result, even though the group has two members.
  EXPECT_EQ(paths, IdGroups(1));

  // Interior vertices are off the border: a border-only search never gets
  // there, but still reaches the corner.
  ComputeGroupDistances(Island(), 0, {{Vert(0, 0)}, {Vert(4, 4)}, {Vert(kGrid, kGrid)}}, costs,
                        paths, true, true, false);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_TRUE(paths[1].empty());
  // Two sides of the grid, 8 edges each, make up the shortest border route, so the restriction
  // costs nothing for this corner.
  EXPECT_EQ(paths[2].size(), 2 * kGrid);
}

// With the junction rule, a vertex with two blocked edges among more than two
// is left only through its first edge.
TEST_F(GridPathsTest, TheJunctionRuleLeavesABlockedJunctionByItsFirstEdge) {
  std::vector<double> costs(Island().GetEdgesNB(), 1.0);
  const std::uint32_t junction = Vert(4, 4);
  const NTZR::CVertexUV& vertex = Island().GetVert(junction);
  // First in the vertex's own edge order, which may turn out to be a diagonal. The checks below
  // allow for both cases.
  const std::uint32_t first = Island().GetEdgeSubID(vertex.GetEdgeID(0));
  std::vector<std::uint32_t> others;
  // Starts at 1, so the two edges blocked below can never include the first one.
  for (std::uint32_t i = 1; i < vertex.GetEdgesNB(); ++i) {
    const std::uint32_t e = Island().GetEdgeSubID(vertex.GetEdgeID(i));
    if (IsSide(Island(), e)) others.push_back(e);
  }
  // An inner grid vertex has four sides and at most one of them is the first edge, which leaves
  // three or more here.
  ASSERT_GE(others.size(), 3u);
  costs[others[0]] = kBlockedCost;
  costs[others[1]] = kBlockedCost;
  const IdGroups groups = {{junction}, {Vert(0, 0)}, {Vert(kGrid, kGrid)}, {Vert(0, kGrid)}};

  IdGroups paths;
  ComputeGroupDistances(Island(), 0, groups, costs, paths, true, false, true);
  for (std::size_t g = 1; g < groups.size(); ++g) {
    // If the first edge is a side, every path has to begin with it. If it is a diagonal it can't
    // be crossed, so the junction has no way out and all paths stay empty.
    if (IsSide(Island(), first)) {
      ASSERT_FALSE(paths[g].empty()) << g;
      EXPECT_EQ(paths[g].front(), first) << g;
    } else {
      EXPECT_TRUE(paths[g].empty()) << g;
    }
  }
  // Without it the unblocked edges all lead on.
  ComputeGroupDistances(Island(), 0, groups, costs, paths, true, false, false);
  std::set<std::uint32_t> firstEdges;
  // Taking front() needs non-empty paths. Two of the four sides are still open, so each corner can
  // be reached.
  for (std::size_t g = 1; g < groups.size(); ++g) firstEdges.insert(paths[g].front());
  EXPECT_GT(firstEdges.size(), 1u);
}

TEST_F(GridPathsTest, EdgeGroupsJoinAtTheirNearestEnds) {
  const std::vector<double> costs(Island().GetEdgesNB(), 1.0);
  const IdGroups edgeGroups = {{EdgeBetween(Island(), Vert(0, 0), Vert(1, 0)),
                                EdgeBetween(Island(), Vert(1, 0), Vert(2, 0))},
                               {EdgeBetween(Island(), Vert(5, 0), Vert(6, 0))}};
  IdGroups paths;
  NTZR::NGeomTools::GetEdgeGroupPaths(Island(), 0, edgeGroups, costs, paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths[0].empty());
  // The first group covers (0, 0) to (2, 0) and the second starts at (5, 0), so the shortest link
  // has 5 - 2 = 3 edges. Edges of the groups themselves are not part of it.
  ASSERT_EQ(paths[1].size(), 3u);
  ExpectEdgeChain(Island(), paths[1], Vert(2, 0), Vert(5, 0));
}

TEST(EdgeCostsTest, ASharpRightAngleCreaseWithFactorOneHalvesTheCost) {
  // Two unit quads folded by a right angle along the edge (1,0,0)-(1,1,0).
  const std::vector<CVector3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                           {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
  const auto mesh = NTZRTest::BuildDocument(positions, {{0, 1, 2, 3}, {1, 4, 5, 2}});
  const CSubMesh& island = mesh->GetIsland(0);
  std::vector<double> costs;
  ComputeEdgeCosts(island, costs, 0.0, 1.0, 0.0, "", false, {}, true, true, {}, 0.0);
  // FindEdge works on the whole document, while costs are indexed by the island's edge sub-ids.
  const std::uint32_t fold = island.GetEdgeSubID(mesh->FindEdge(1, 2));
  EXPECT_NEAR(costs[fold], 0.5, 1e-12);
  // This edge belongs to one quad only, so there is no angle across it and its cost stays 1.
  const std::uint32_t flat = island.GetEdgeSubID(mesh->FindEdge(0, 1));
  EXPECT_DOUBLE_EQ(costs[flat], 1.0);
}

// The seam costs of the selection on a real scan: the path between two far
// vertices costs what an independent Dijkstra finds.
TEST(EdgeCostsTest, BunnyPathBetweenFarVerticesCostsWhatBoostFinds) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("stanford_bunny.obj");
  // A scan may fall into several islands, and a path can't leave its own. On equal vertex counts
  // the first island is kept.
  std::uint32_t largest = 0;
  for (std::uint32_t i = 1; i < mesh->GetIslandsNB(); ++i) {
    if (mesh->GetIsland(i).GetVertsNB() > mesh->GetIsland(largest).GetVertsNB()) largest = i;
  }
  const CSubMesh& island = mesh->GetIsland(largest);
  const std::uint32_t source = 0;
  std::uint32_t target = 0;
  double farthest = 0.0;
  // Picks the vertex farthest from the source in a straight line, which is enough to get a long
  // path without measuring along the surface.
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const double d = island.GetVert(v).GetXYZ().Distance(island.GetVert(source).GetXYZ());
    if (d > farthest) {
      farthest = d;
      target = v;
    }
  }

  std::vector<double> costs;
  // Both path ends also serve as seeds, so the loops through them are made cheaper.
  ComputeEdgeCosts(island, costs, 0.5, 0.1, 0.5, "Protect", true, {source, target}, true, true, {},
                   0.999);
  std::vector<std::uint32_t> edges;
  ComputeShortestPath(island, source, target, costs, edges, true, false);
  ASSERT_FALSE(edges.empty());
  ExpectEdgeChain(island, edges, source, target);
  const double expected = BoostDistance(island, costs, source, target);
  // The tolerance scales with the total because rounding grows with the many edges added up.
  EXPECT_NEAR(SumOf(costs, edges), expected, 1e-9 * expected);

  // The selection's wrapper finds the same path with the same costs.
  std::vector<std::uint32_t> wrapped;
  // The wrapper takes the same weights in another order: the value name comes second here, but
  // after all three factors in ComputeEdgeCosts.
  NTZR::NGeomTools::GetVertPath(island, source, target, wrapped, 0.5, "Protect", 0.1, 0.5, true,
                                true, true);
  // The wrapper's path is priced with the costs computed above, so a different weighting inside it
  // would show as a dearer path.
  EXPECT_NEAR(SumOf(costs, wrapped), expected, 1e-9 * expected);
}

}  // namespace
