/*
 * Checks the mesh helpers that split triangles, polygons, vertices and edges into connected
 * groups, order island edges into chains, and turn edges into polygon and side-index pairs and
 * back. The larger grouping tests pick a set of ids, call the helper and pass the result to
 * ExpectComponents with a neighbour function written here from the mesh's adjacency, so the result
 * is judged against a separate definition of connection. The grouping tests use mesh-wide ids,
 * while the chain tests take rings of edges around interior vertices and use island sub-ids. Tests
 * that load a mesh file call TESSORA_REQUIRE_MESH_FOLDER before loading; the others build small
 * meshes in memory.
 */
#include "mesh/ngeomtools_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZR::NGeomTools::IdGroups;
using IdSet = std::unordered_set<std::uint32_t>;
using Neighbours = std::function<std::vector<std::uint32_t>(std::uint32_t)>;

// The groups must be exactly the connected components of `set` under
// `neighbours`: every member once, each group connected, no neighbour pair
// split between groups.
void ExpectComponents(const IdSet& set, const IdGroups& groups, const Neighbours& neighbours) {
  // Records the group index of every id seen. A failed emplace means the id came up before, so an
  // id repeated inside one group is reported here as well.
  std::unordered_map<std::uint32_t, std::size_t> groupOf;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_FALSE(groups[g].empty()) << "group " << g;
    for (const std::uint32_t id : groups[g]) {
      EXPECT_TRUE(set.contains(id)) << id << " is not in the set";
      EXPECT_TRUE(groupOf.emplace(id, g).second) << id << " is in two groups";
    }
  }
  // With membership and uniqueness checked above, equal counts mean that no id of the set was left
  // out. Every lookup below then finds an entry, instead of operator[] inserting group 0 for a
  // missing id. The assertion leaves only this helper, not the calling test.
  ASSERT_EQ(groupOf.size(), set.size());

  // Catches groups that are too small: two neighbours that are both in the set must carry the same
  // group index. Neighbours outside the set are ignored, since they may not connect anything.
  for (const std::uint32_t id : set) {
    for (const std::uint32_t n : neighbours(id)) {
      if (set.contains(n)) {
        EXPECT_EQ(groupOf[n], groupOf[id]) << id << " and " << n;
      }
    }
  }
  for (const auto& group : groups) {
    // An empty group has already been reported above, and front() on it would be undefined.
    if (group.empty()) continue;
    const IdSet members(group.begin(), group.end());
    // Catches groups that are too large by flooding from the first member through this group's ids
    // only. If 1 and 2 are neighbours and 5 touches neither, the group {1, 2, 5} reaches two ids
    // out of three and fails. Queuing an id only on its first insertion makes the loop end.
    IdSet reached = {group.front()};
    std::vector<std::uint32_t> queue = {group.front()};
    while (!queue.empty()) {
      const std::uint32_t id = queue.back();
      queue.pop_back();
      for (const std::uint32_t n : neighbours(id)) {
        if (members.contains(n) && reached.insert(n).second) queue.push_back(n);
      }
    }
    EXPECT_EQ(reached.size(), group.size())
        << "a group starting at " << group.front() << " is not connected";
  }
}

// Triangles across edges with exactly two triangles.
Neighbours TriNeighbours(const CMultiMeshUV& mesh) {
  // The returned function keeps a reference to the mesh, so the mesh must outlive it. Skipping
  // edges without exactly two triangles means that neither a border nor an edge shared by three or
  // more triangles connects anything.
  return [&mesh](std::uint32_t t) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CEdgeUV& edge = mesh.GetEdge(mesh.GetTri(t).GetEdgeID(i));
      if (edge.GetTrisNB() != 2) continue;
      for (std::uint32_t k = 0; k < 2; ++k) {
        if (edge.GetTriID(k) != t) out.push_back(edge.GetTriID(k));
      }
    }
    return out;
  };
}

// Polygons across sides with exactly two triangles, unless the side is
// blocked.
Neighbours PolyNeighbours(const CMultiMeshUV& mesh, const IdSet& blocked) {
  // Both the mesh and the blocked set are held by reference and must outlive the returned
  // function. Blocked ids are compared with the polygon's edge ids, so the set has to hold
  // mesh-wide edge ids, not side indices.
  return [&mesh, &blocked](std::uint32_t p) {
    std::vector<std::uint32_t> out;
    const auto& poly = mesh.GetPoly(p);
    for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
      const CEdgeUV& edge = poly.GetEdge(i);
      if (blocked.contains(poly.GetEdgeID(i)) || edge.GetTrisNB() != 2) continue;
      for (std::uint32_t k = 0; k < 2; ++k) {
        if (edge.GetPolyID(k) != p) out.push_back(edge.GetPolyID(k));
      }
    }
    return out;
  };
}

CVector3 TriCentroid(const CMultiMeshUV& mesh, std::uint32_t t) {
  const auto& tri = mesh.GetTri(t);
  return (tri.GetVert(0).GetXYZ() + tri.GetVert(1).GetXYZ() + tri.GetVert(2).GetXYZ()) * (1.0 / 3);
}

// ---- Triangle groups over real meshes ----------------------------------------------

class TriGroupsOnRealMesh : public testing::TestWithParam<const char*> {};

// Runs once per listed mesh on a set chosen to break up into pieces, so that joining too much and
// joining too little would both show.
TEST_P(TriGroupsOnRealMesh, PartitionTheSetIntoItsConnectedComponents) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument(GetParam());
  const CVector3 centre = mesh->GetBox3dByPath("BBox3D").GetCenter();

  // Half the mesh cut by a plane, plus scattered triangles of the other half:
  // many groups, some of a single triangle.
  IdSet tris;
  for (std::uint32_t t = 0; t < mesh->GetTrisNB(); ++t) {
    // Triangles 0, 7, 14 and so on are taken wherever they lie; on the far side of the plane they
    // form a group of their own unless a neighbour was picked too.
    if (TriCentroid(*mesh, t).x > centre.x || t % 7 == 0) tris.insert(t);
  }
  // Copied before the call, so that the comparison afterwards shows whether the helper changed the
  // set it was given.
  const IdSet callersSet = tris;
  IdGroups groups = {{12345}};  // stale content must go
  NTZR::NGeomTools::GetTriGroups(*mesh, tris, groups);
  EXPECT_EQ(tris, callersSet);
  EXPECT_GT(groups.size(), 1u);
  ExpectComponents(tris, groups, TriNeighbours(*mesh));
}

TEST_P(TriGroupsOnRealMesh, OfAllTrianglesAreTheIslands) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument(GetParam());
  IdSet all;
  // With every triangle in the set nothing is cut away, so the groups have to agree with the
  // grouping that the mesh itself keeps.
  for (std::uint32_t t = 0; t < mesh->GetTrisNB(); ++t) all.insert(t);
  IdGroups groups;
  NTZR::NGeomTools::GetTriGroups(*mesh, all, groups);

  // Sets of sets compare content alone: neither the order of the groups nor the order of ids
  // inside a group matters.
  std::set<std::set<std::uint32_t>> fromGroups, fromIslands;
  for (const auto& group : groups) fromGroups.emplace(group.begin(), group.end());
  for (const auto& island : mesh->GetTriGroupIDs()) {
    // An empty island has no triangle to put in the input set, so no group could match it.
    if (!island.empty()) fromIslands.emplace(island.begin(), island.end());
  }
  EXPECT_EQ(fromGroups, fromIslands);
}

INSTANTIATE_TEST_SUITE_P(Meshes, TriGroupsOnRealMesh,
                         testing::Values("suzanne_uv.obj", "utah_teapot.obj",
                                         "motor_cad_broken.obj", "spot_control_mesh.obj"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest does not accept a dot in a parameter name, so the file
                           // extension is cut off: "suzanne_uv.obj" becomes "suzanne_uv".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// ---- Polygon groups -----------------------------------------------------------------

TEST(GetPolyGroups, AClosedMeshIsOneGroupAndACutLoopSplitsIt) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  IdSet all;
  for (std::uint32_t p = 0; p < mesh->GetPolysNB(); ++p) all.insert(p);
  IdGroups groups;
  NTZR::NGeomTools::GetPolyGroups(*mesh, all, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), all.size());

  // Cut along the sides between the polygons above a height and the rest.
  const double height = mesh->GetBox3dByPath("BBox3D").GetCenterZ();
  // The first triangle decides for the whole polygon, so a polygon crossing the height still falls
  // on one side and the cut runs along polygon sides.
  const auto above = [&](std::uint32_t p) {
    return TriCentroid(*mesh, mesh->GetPoly(p).GetTriID(0)).z > height;
  };
  IdSet cut;
  // Collects two-triangle edges whose polygons lie on different sides of the height. A diagonal
  // has the same polygon on both sides, so it cannot get into the cut.
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh->GetEdge(e);
    if (edge.GetTrisNB() == 2 && above(edge.GetPolyID(0)) != above(edge.GetPolyID(1))) {
      cut.insert(e);
    }
  }
  // An empty cut would leave the mesh in one piece and say nothing about blocked sides.
  ASSERT_FALSE(cut.empty());
  // The vector still holds the single group of the first call, so leftovers would show up as ids
  // in two groups.
  NTZR::NGeomTools::GetPolyGroupsWithin(*mesh, all, cut, groups);
  // A lower bound only, because the part above or below the height may itself fall into several
  // pieces.
  EXPECT_GE(groups.size(), 2u);
  ExpectComponents(all, groups, PolyNeighbours(*mesh, cut));
  for (const auto& group : groups) {
    for (const std::uint32_t p : group) EXPECT_EQ(above(p), above(group.front()));
  }
}

TEST(GetPolyGroups, PolygonsSharingOnlyAVertexAreSeparate) {
  // Two triangles that have just vertex 0 in common, the first using vertices 1 and 2, the second
  // 3 and 4. No edge is shared, so grouping across edges must keep them apart.
  const auto mesh = NTZRTest::BuildDocument(
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
  IdGroups groups;
  NTZR::NGeomTools::GetPolyGroups(*mesh, {0, 1}, groups);
  EXPECT_EQ(groups.size(), 2u);
  NTZR::NGeomTools::GetTriGroups(*mesh, {0, 1}, groups);
  EXPECT_EQ(groups.size(), 2u);
}

TEST(GetPolyGroups, EmptySetsAndMeshesWithoutTrianglesGiveNoGroup) {
  const CMultiMeshUV empty(nullptr);
  // Refilled before each call, so that a helper returning early without clearing its output would
  // be caught. The ids 0 and 1 name nothing in this mesh and must not be looked up.
  IdGroups groups = {{1, 2}};
  NTZR::NGeomTools::GetPolyGroups(empty, {0, 1}, groups);
  EXPECT_TRUE(groups.empty());
  groups = {{1, 2}};
  NTZR::NGeomTools::GetPolyGroupsWithin(empty, {0, 1}, {}, groups);
  EXPECT_TRUE(groups.empty());
  groups = {{1, 2}};
  NTZR::NGeomTools::GetTriGroups(empty, {0, 1}, groups);
  EXPECT_TRUE(groups.empty());

  const auto mesh = NTZRTest::BuildQuadGrid(2);
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the
  // list would hold four different closure types, and the loop could not deduce one element type.
  for (auto fill :
       {+[](const CMultiMeshUV&m, IdGroups&g) { NTZR::NGeomTools::GetPolyGroups(m, {}, g); },
        +[](const CMultiMeshUV&m, IdGroups&g) { NTZR::NGeomTools::GetTriGroups(m, {}, g); },
        +[](const CMultiMeshUV&m, IdGroups&g) {
          NTZR::NGeomTools::GetVertGroupsInsideSeams(m, {}, g, false);
        },
        +[](const CMultiMeshUV&m, IdGroups&g) { NTZR::NGeomTools::GetEdgeGroups(m, {}, g); }}) {
    groups = {{1, 2}};
    fill(*mesh, groups);
    EXPECT_TRUE(groups.empty());
  }
}

// ---- Vertex groups ------------------------------------------------------------------

TEST(GetVertGroupsInsideSeams, PolygonDiagonalsDoNotConnect) {
  // A single quad has four corners and one interior diagonal, the smallest mesh in which two
  // vertices share an edge that must not join them.
  const auto mesh = NTZRTest::BuildQuadGrid(1);
  std::uint32_t diagonal = kNoID;
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    if (mesh->GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) diagonal = e;
  }
  ASSERT_NE(diagonal, kNoID);
  const std::uint32_t a = mesh->GetEdge(diagonal).GetVertID(0);
  const std::uint32_t b = mesh->GetEdge(diagonal).GetVertID(1);
  IdGroups groups;
  // The two ends of the diagonal have no side in common, so they stay apart. In the second call
  // the other two corners are in the set as well, and the sides lead from corner to corner around
  // the quad, giving one group.
  NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, {a, b}, groups, false);
  EXPECT_EQ(groups.size(), 2u);
  NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, {0, 1, 2, 3}, groups, false);
  EXPECT_EQ(groups.size(), 1u);
}

TEST(GetVertGroupsInsideSeams, FollowsOnlySelectedEdgesWhenAsked) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("suzanne_uv.obj");
  IdSet verts;
  for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
    // Part of the mesh is left out on purpose: an edge leading to a vertex outside the set must
    // not carry a connection.
    if (mesh->GetVert(v).GetXYZ().x > 0.1) verts.insert(v);
  }
  IdGroups groups;
  NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, verts, groups, true);
  EXPECT_EQ(groups.size(), verts.size());  // nothing is selected yet

  // Select every edge along x (roughly): the groups are the rows they join.
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    const CVector3 d = mesh->GetEdge(e).GetVector(true);
    // Strict comparisons pick edges whose x extent is the largest: (0.3, 0.1, -0.2) is selected,
    // while (0.1, 0.1, 0) is a tie and is not. Polygon diagonals may be selected here too, but the
    // neighbour function below drops them before it looks at the selection.
    if (std::abs(d.x) > std::abs(d.y) && std::abs(d.x) > std::abs(d.z)) {
      mesh->GetEdge(e).SetProperty(CEdgeUV::PROPERTY_SELECTED);
    }
  }
  // Builds the expected connection for either mode. The flag is captured by value because the
  // returned function outlives this call's parameter.
  const auto neighbours = [&](bool selectedOnly) -> Neighbours {
    return [&mesh, selectedOnly](std::uint32_t v) {
      std::vector<std::uint32_t> out;
      const auto& vertex = mesh->GetVert(v);
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
        const CEdgeUV& edge = vertex.GetEdge(i);
        if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
        if (selectedOnly && !edge.HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
        out.push_back(edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0));
      }
      return out;
    };
  };
  for (bool selectedOnly : {false, true}) {
    NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, verts, groups, selectedOnly);
    ExpectComponents(verts, groups, neighbours(selectedOnly));
  }
  NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, verts, groups, true);
  const std::size_t selectedGroups = groups.size();
  NTZR::NGeomTools::GetVertGroupsInsideSeams(*mesh, verts, groups, false);
  // Dropping the selection filter must merge groups, and the selected edges must have joined at
  // least two vertices. Otherwise both modes could agree without the flag being tested.
  EXPECT_LT(groups.size(), selectedGroups);
  EXPECT_LT(selectedGroups, verts.size());
}

// ---- Edge groups --------------------------------------------------------------------

TEST(GetEdgeGroups, GroupsEdgesThroughSharedEnds) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("utah_teapot.obj");
  // Border and rim edges, plus scattered others.
  IdSet edges;
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    if (mesh->GetEdge(e).IsFrontier() || e % 11 == 0) edges.insert(e);
  }
  IdGroups groups;
  NTZR::NGeomTools::GetEdgeGroups(*mesh, edges, groups);
  EXPECT_GT(groups.size(), 1u);
  // Two edges are neighbours when they meet at a vertex. The list also contains the edge itself,
  // once for each end, and edges outside the set; ExpectComponents tolerates the first and filters
  // out the second.
  ExpectComponents(edges, groups, [&](std::uint32_t e) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t end = 0; end < 2; ++end) {
      const auto& vertex = mesh->GetEdge(e).GetVert(end);
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) out.push_back(vertex.GetEdgeID(i));
    }
    return out;
  });
}

// ---- Edge chains ----------------------------------------------------------------------

// The edges (sub-ids) of the ring around an interior vertex, in ring order: a
// closed loop on which every vertex carries exactly two ring edges.
std::vector<std::uint32_t> RingAround(const CSubMesh& island, std::uint32_t vertexSub) {
  // Each triangle around the vertex has one side that does not touch it, and those sides form the
  // ring. Ends are compared by mesh-wide vertex id, while the collected edges are converted to
  // island sub-ids, as GetEdgeChains is given here. On a border vertex the sides would not close
  // into a loop.
  const auto& vertex = island.GetVert(vertexSub);
  std::vector<std::uint32_t> ring;
  for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
    const auto& tri = vertex.GetTri(k);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CEdgeUV& edge = tri.GetEdge(i);
      if (edge.GetVertID(0) != vertex.GetID() && edge.GetVertID(1) != vertex.GetID()) {
        ring.push_back(island.GetEdgeSubID(edge.GetID()));
      }
    }
  }
  return ring;
}

// Mixes two kinds of id: the edge is an island sub-id, the vertex a mesh-wide id as returned by
// GetVertID.
bool Touch(const CSubMesh& island, std::uint32_t edgeSub, std::uint32_t vertexID) {
  const CEdgeUV& edge = island.GetEdge(edgeSub);
  return edge.GetVertID(0) == vertexID || edge.GetVertID(1) == vertexID;
}

bool ShareAnEnd(const CSubMesh& island, std::uint32_t a, std::uint32_t b) {
  return Touch(island, b, island.GetEdge(a).GetVertID(0)) ||
         Touch(island, b, island.GetEdge(a).GetVertID(1));
}

// An interior vertex sub-id of the island with at least `valence` edges,
// after `skip` such vertices.
std::uint32_t InteriorVertex(const CSubMesh& island, std::uint32_t valence, std::uint32_t skip) {
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const auto& vertex = island.GetVert(v);
    // The decrement comes last in the condition, so short-circuiting counts down only on vertices
    // that qualify. With skip 1 the first match compares 1 with 0 and moves on, and the second
    // match is returned.
    if (vertex.IsInterior() && vertex.GetEdgesNB() >= valence && skip-- == 0) return v;
  }
  return kNoID;
}

TEST(GetEdgeChains, AClosedLoopIsOneChainFromTheSeedAroundTheLoop) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_control_mesh.obj");
  const CSubMesh& island = mesh->GetIsland(0);
  const std::uint32_t v = InteriorVertex(island, 5, 0);
  ASSERT_NE(v, kNoID);
  std::vector<std::uint32_t> ring = RingAround(island, v);
  // The shuffling below indexes up to ring[3], so the ring must be long enough before it starts.
  ASSERT_GE(ring.size(), 5u);
  // For a ring a b c d e the rotation gives c d e a b and the swap c a e d b: the seed becomes c,
  // and listed neighbours no longer need to touch.
  std::rotate(ring.begin(), ring.begin() + 2, ring.end());  // any seed
  std::swap(ring[1], ring[3]);                              // any listing order

  IdGroups chains = {{77}};  // kept: chains are appended
  NTZR::NGeomTools::GetEdgeChains(island, ring, chains);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0], std::vector<std::uint32_t>{77});
  const std::vector<std::uint32_t>& chain = chains[1];
  ASSERT_EQ(chain.size(), ring.size());
  // Multisets show that each ring edge appears exactly once in the chain, whatever the order; the
  // checks below deal with the order.
  EXPECT_EQ(std::multiset<std::uint32_t>(chain.begin(), chain.end()),
            std::multiset<std::uint32_t>(ring.begin(), ring.end()));
  const std::uint32_t seed = ring.front();
  EXPECT_EQ(chain.front(), seed);
  // The walk leaves the seed through its vertex 1 and comes back to its vertex 0, which fixes the
  // direction around the loop.
  EXPECT_TRUE(Touch(island, chain[1], island.GetEdge(seed).GetVertID(1)));
  EXPECT_TRUE(Touch(island, chain.back(), island.GetEdge(seed).GetVertID(0)));
  for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
    EXPECT_TRUE(ShareAnEnd(island, chain[k], chain[k + 1])) << k;
  }
}

TEST(GetEdgeChains, AnOpenPathSeededInTheMiddleRunsFromTheDestinationSideFirst) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_control_mesh.obj");
  const CSubMesh& island = mesh->GetIsland(0);
  const std::uint32_t v = InteriorVertex(island, 5, 0);
  ASSERT_NE(v, kNoID);
  // The ring in walking order, opened by dropping one edge.
  std::vector<std::uint32_t> ring = RingAround(island, v);
  std::vector<std::uint32_t> path = {ring.front()};
  std::vector<std::uint32_t> left(ring.begin() + 1, ring.end());
  while (!left.empty()) {
    // The next edge must touch the end of the walk but not the edge before it, which keeps the
    // walk going one way round. The last remaining edge needs only the first condition, since it
    // closes the loop.
    const auto next = std::find_if(left.begin(), left.end(), [&](std::uint32_t e) {
      return ShareAnEnd(island, e, path.back()) &&
             (path.size() < 2 || !ShareAnEnd(island, e, path[path.size() - 2]) || left.size() == 1);
    });
    ASSERT_NE(next, left.end());
    path.push_back(*next);
    left.erase(next);
  }
  // The last edge walked joins both ends, so removing it leaves an open path: a ring of five gives
  // a path of four.
  path.pop_back();
  ASSERT_GE(path.size(), 4u);

  // The seed's two sides, each walked outwards from the seed.
  const std::size_t middle = path.size() / 2;
  const std::uint32_t seed = path[middle];
  std::vector<std::uint32_t> before(path.begin(), path.begin() + middle);
  std::reverse(before.begin(), before.end());
  std::vector<std::uint32_t> after(path.begin() + middle + 1, path.end());
  const bool afterAtDestination = Touch(island, after.front(), island.GetEdge(seed).GetVertID(1));
  std::vector<std::uint32_t> expected = {seed};
  for (const auto* side :
       afterAtDestination ? std::vector{&after, &before} : std::vector{&before, &after}) {
    expected.insert(expected.end(), side->begin(), side->end());
  }

  std::vector<std::uint32_t> listed = path;
  std::swap(listed[0], listed[middle]);  // the seed is the first listed edge
  IdGroups chains;
  NTZR::NGeomTools::GetEdgeChains(island, listed, chains);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0], expected);
}

TEST(GetEdgeChains, SeparateLoopsAndEdgesJoinedOnlyByAnUnlistedEdgeAreSeparateChains) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_control_mesh.obj");
  const CSubMesh& island = mesh->GetIsland(0);

  // Two rings far apart: two chains, in the order of their first listed edge.
  std::uint32_t v1 = InteriorVertex(island, 4, 0);
  std::uint32_t v2 = kNoID;
  const CVector3 p1 = island.GetVert(v1).GetXYZ();
  double farthest = 0.0;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    if (!island.GetVert(v).IsInterior()) continue;
    const double d = island.GetVert(v).GetXYZ().Distance(p1);
    // The strict comparison starting from zero keeps v1 itself from being chosen.
    if (d > farthest) farthest = d, v2 = v;
  }
  const std::vector<std::uint32_t> ring1 = RingAround(island, v1);
  const std::vector<std::uint32_t> ring2 = RingAround(island, v2);
  // The second ring is listed first, so chain order has to follow the listing and not the order in
  // which the rings were found.
  std::vector<std::uint32_t> listed = ring2;
  listed.insert(listed.end(), ring1.begin(), ring1.end());
  IdGroups chains;
  NTZR::NGeomTools::GetEdgeChains(island, listed, chains);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0].front(), ring2.front());
  EXPECT_EQ(chains[1].front(), ring1.front());
  EXPECT_EQ(chains[0].size(), ring2.size());
  EXPECT_EQ(chains[1].size(), ring1.size());

  // Ring edges 0 and 2 meet only through edge 1.
  chains.clear();
  NTZR::NGeomTools::GetEdgeChains(island, {ring1[0], ring1[2]}, chains);
  EXPECT_EQ(chains, (IdGroups{{ring1[0]}, {ring1[2]}}));

  chains.clear();
  NTZR::NGeomTools::GetEdgeChains(island, {}, chains);
  EXPECT_TRUE(chains.empty());
}

// ---- Edge pairs ----------------------------------------------------------------------

TEST(EdgesToPolyCorners, PairsRoundTripToTheSameEdgesInSetOrder) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_control_mesh.obj");
  IdSet sides;
  std::uint32_t diagonal = kNoID;
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    if (mesh->GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      diagonal = e;
    } else if (e % 3 == 0) {
      // Takes non-diagonal edges whose id is divisible by three; the branch above keeps the last
      // diagonal for the failure case at the end.
      sides.insert(e);
    }
  }
  const std::vector<std::uint32_t> pairs = NTZR::NGeomTools::EdgesToPolyCorners(*mesh, sides);
  ASSERT_EQ(pairs.size(), 2 * sides.size());
  std::size_t k = 0;
  // Walks the unmodified set again, which yields the same order as before, so edge k belongs to
  // entries 2k and 2k + 1: the polygon, then the index of the side within it. Three edges would
  // give six entries.
  for (const std::uint32_t e : sides) {
    EXPECT_EQ(pairs[2 * k], mesh->GetEdge(e).GetPolyID(0));
    EXPECT_EQ(mesh->GetPoly(pairs[2 * k]).GetEdgeID(pairs[2 * k + 1]), e);
    ++k;
  }
  EXPECT_EQ(NTZR::NGeomTools::PolyCornersToEdges(*mesh, pairs),
            std::vector<std::uint32_t>(sides.begin(), sides.end()));

  // A diagonal is no side of its polygon: its index is all bits set, and
  // turning that back into an edge fails loudly.
  ASSERT_NE(diagonal, kNoID);
  const std::vector<std::uint32_t> diagonalPair =
      NTZR::NGeomTools::EdgesToPolyCorners(*mesh, {diagonal});
  ASSERT_EQ(diagonalPair.size(), 2u);
  EXPECT_EQ(diagonalPair[1], kNoID);
  // Caught by hand because the message is checked as well as the type. ADD_FAILURE is reached only
  // when nothing was thrown.
  try {
    NTZR::NGeomTools::PolyCornersToEdges(*mesh, diagonalPair);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Bad edgeCtdID");
  }
}

}  // namespace
