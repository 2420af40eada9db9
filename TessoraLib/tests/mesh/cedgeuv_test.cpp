#include "mesh/cedgeuv.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZRTest::CElementTestMesh;
using NTZRTest::CodeExMessage;

constexpr std::uint32_t kFrontier = CEdgeUV::PROPERTY_FRONTIER;
constexpr std::uint32_t kOpening = CEdgeUV::PROPERTY_OPENING;

// Vertices 0..3 and a spare edge 0-1 without triangles; triangles are added
// on it by hand.
struct SEdgeFixture {
  CElementTestMesh mesh;
  std::uint32_t e;
  SEdgeFixture() {
    for (int i = 0; i < 5; ++i) mesh.AddVert(CVector3(i, i % 2, 0));
    e = mesh.AddEdge(0, 1);
  }
  // A triangle (0, 1, apex) or, reversed, (1, 0, apex) on the edge.
  std::uint32_t AddTriOnEdge(std::uint32_t apex, bool reversed, std::uint32_t flags = 0) {
    return reversed ? mesh.AddTriByVerts(1, 0, apex, flags) : mesh.AddTriByVerts(0, 1, apex, flags);
  }
  CEdgeUV& Edge() { return mesh.GetEdge(e); }
};

TEST(CEdgeUV, FrontierAndOpeningFollowTheTriangles) {
  SEdgeFixture f;
  EXPECT_EQ(f.Edge().GetProperties(), 9u);
  const std::uint32_t t0 = f.AddTriOnEdge(2, false);
  EXPECT_TRUE(f.Edge().HasProperty(kFrontier));
  const std::uint32_t t1 = f.AddTriOnEdge(3, true, CTriUV::PROPERTY_FILLIN);
  EXPECT_FALSE(f.Edge().HasProperty(kFrontier));
  EXPECT_TRUE(f.Edge().HasProperty(kOpening));  // one fill-in, one real triangle
  f.Edge().AddTriID(t1, true);                  // already listed: nothing
  EXPECT_EQ(f.Edge().GetTrisNB(), 2u);

  f.mesh.GetTri(t0).SetProperty(CTriUV::PROPERTY_FILLIN);
  f.Edge().RemoveTriID(t1);
  f.Edge().AddTriID(t1, false);
  EXPECT_FALSE(f.Edge().HasProperty(kOpening));  // two fill-ins
  EXPECT_FALSE(f.Edge().HasProperty(kFrontier));

  f.Edge().RemoveTriID(t0);
  EXPECT_TRUE(f.Edge().HasProperty(kFrontier | kOpening));
  f.Edge().RemoveTriID(t1);
  EXPECT_TRUE(f.Edge().HasProperty(kFrontier));
  EXPECT_FALSE(f.Edge().HasProperty(kOpening));  // no triangle at all

  f.Edge().AddTriID(t0, false);
  f.Edge().AddTriID(t1, false);
  f.Edge().SetProperty(kOpening);
  f.Edge().ClearTriIDs();
  EXPECT_EQ(f.Edge().GetTrisNB(), 0u);
  EXPECT_TRUE(f.Edge().HasProperty(kFrontier));
}

TEST(CEdgeUV, PropertyOperationsReportThePreviousState) {
  CEdgeUV edge;  // visible and frontier: 9
  EXPECT_TRUE(edge.HasProperty(0));
  EXPECT_FALSE(edge.SetProperty(0x3));  // 0x2 was missing
  EXPECT_TRUE(edge.SetProperty(0x3));
  EXPECT_TRUE(edge.ClearProperty(0x2));
  EXPECT_FALSE(edge.ClearProperty(0x6));
  EXPECT_EQ(edge.GetProperties(), 9u);
  EXPECT_TRUE(edge.ToggleProperty(0x6));  // none set: both set now
  EXPECT_EQ(edge.GetProperties(), 0xFu);
  EXPECT_FALSE(edge.ToggleProperty(0x6));  // all set: cleared
  EXPECT_EQ(edge.GetProperties(), 9u);
  EXPECT_TRUE(edge.ToggleProperty(0x9 | 0x2));  // partly set: all set
  EXPECT_EQ(edge.GetProperties(), 0xBu);
}

TEST(CEdgeUV, OrientationInItsTriangles) {
  struct SCase {
    const char* name;
    std::vector<bool> reversed;  // one triangle per entry
    std::vector<int> sides;
    bool conflict;
  };
  const std::vector<SCase> cases = {
      {"one forward", {false}, {0}, false},
      {"forward and backward", {false, true}, {0, 3}, false},
      {"both forward", {false, false}, {0, 0}, true},
      {"both backward", {true, true}, {3, 3}, true},
      {"three triangles", {false, true, true}, {0, 3, 3}, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SEdgeFixture f;
    for (std::size_t i = 0; i < c.reversed.size(); ++i) f.AddTriOnEdge(2 + i, c.reversed[i]);
    for (std::size_t i = 0; i < c.sides.size(); ++i)
      EXPECT_EQ(f.Edge().GetSideInTri(i), c.sides[i]);
    EXPECT_EQ(f.Edge().HasOrientationConflict(), c.conflict);
  }
  // The edge at slot 1 of a triangle (2, 0, 1) is used forward from corner 1.
  SEdgeFixture f;
  f.mesh.AddTriByVerts(2, 0, 1);
  EXPECT_EQ(f.Edge().GetSideInTri(0), 1);
}

// Follows GetNextID from every frontier edge; returns the loops as the
// origins of their edges, and checks the walk on the way.
std::vector<std::vector<std::uint32_t>> WalkFrontierLoops(const CElementTestMesh& mesh) {
  std::set<std::uint32_t> frontier, visited;
  for (std::uint32_t i = 0; i < mesh.GetEdgesNB(); ++i) {
    if (mesh.GetEdge(i).IsFrontier()) frontier.insert(i);
  }
  std::vector<std::vector<std::uint32_t>> loops;
  for (std::uint32_t start : frontier) {
    if (visited.count(start)) continue;
    loops.emplace_back();
    std::uint32_t e = start;
    do {
      EXPECT_TRUE(visited.insert(e).second) << "edge met twice " << e;
      if (loops.back().size() > frontier.size()) return loops;
      const CEdgeUV& edge = mesh.GetEdge(e);
      const std::uint32_t next = edge.GetNextID();
      EXPECT_EQ(mesh.GetEdge(next).GetOrigID(), edge.GetDestID());
      EXPECT_EQ(mesh.GetEdge(next).GetPrevID(), e);
      // The loop runs the way the real (first) triangle runs along the edge.
      const int side = edge.GetSideInTri(0);
      EXPECT_EQ(edge.GetOrigID(), side < 3 ? edge.GetVertID(0) : edge.GetVertID(1));
      loops.back().push_back(edge.GetOrigID());
      e = next;
    } while (e != start);
  }
  EXPECT_EQ(visited, frontier);
  return loops;
}

TEST(CEdgeUV, FrontierWalksCloseEveryBorderLoop) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CElementTestMesh mesh;
  NTZRTest::BuildFromObj(mesh, NTZRTest::ReadObjPolygons("suzanne_uv.obj"));
  std::uint32_t frontierEdges = 0;
  for (std::uint32_t i = 0; i < mesh.GetEdgesNB(); ++i)
    frontierEdges += mesh.GetEdge(i).IsFrontier();
  EXPECT_EQ(frontierEdges, 42u);
  const auto loops = WalkFrontierLoops(mesh);
  ASSERT_GE(loops.size(), 2u);

  // Fill every hole with a fill-in fan running against the loop: the border
  // edges become openings, walks give the same loops, and the border
  // vertices count as interior.
  const std::uint32_t firstFillIn = mesh.GetPolysNB();
  for (const auto& loop : loops) {
    mesh.AddFanPolygon(std::vector<std::uint32_t>(loop.rbegin(), loop.rend()),
                       CTriUV::PROPERTY_FILLIN);
  }
  for (std::uint32_t i = 0; i < mesh.GetEdgesNB(); ++i) {
    const CEdgeUV& edge = mesh.GetEdge(i);
    EXPECT_FALSE(edge.HasProperty(kFrontier));
    EXPECT_FALSE(edge.HasOrientationConflict());
  }
  for (std::uint32_t p = firstFillIn; p < mesh.GetPolysNB(); ++p) {
    const NTZR::CPolyUV& fill = mesh.GetPoly(p);
    for (std::uint32_t i = 0; i < fill.GetEdgesNB(); ++i) {
      EXPECT_TRUE(fill.GetEdge(i).HasProperty(kOpening));
    }
  }
  EXPECT_EQ(WalkFrontierLoops(mesh), loops);
  mesh.RefreshAdjacency();
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) EXPECT_TRUE(mesh.GetVert(i).IsInterior());
}

TEST(CEdgeUV, FrontierWalksSkipFillInsAndRefuseInnerEdges) {
  SEdgeFixture f;
  f.AddTriOnEdge(2, true, CTriUV::PROPERTY_FILLIN);  // 1 -> 0 in the hole
  f.AddTriOnEdge(3, false);                          // 0 -> 1 on the surface
  EXPECT_EQ(f.Edge().GetOrigID(), 0u);
  EXPECT_EQ(f.Edge().GetDestID(), 1u);
  EXPECT_EQ(f.Edge().GetDestID(0), 0u);  // named triangle, no frontier test

  f.mesh.GetTri(1).SetProperty(CTriUV::PROPERTY_FILLIN);
  EXPECT_EQ(CodeExMessage([&] { f.Edge().GetOrigID(); }),
            "The current edge is not on a frontier but connected to two FILLIN TRIANGLE");
  EXPECT_EQ(f.Edge().GetDestID(1), 1u);
  f.AddTriOnEdge(4, false);
  EXPECT_EQ(CodeExMessage([&] { f.Edge().GetNextID(); }), "The current edge is not on a frontier");

  SEdgeFixture lone;
  EXPECT_EQ(CodeExMessage([&] { lone.Edge().GetDestID(); }),
            "The current edge is not on a frontier");
  // A frontier edge whose end has no other frontier edge.
  CElementTestMesh fan;
  for (int i = 0; i < 4; ++i) fan.AddVert(CVector3(i, i * i, 0));
  fan.AddTriByVerts(0, 1, 2);
  fan.AddTriByVerts(0, 2, 3);
  fan.AddTriByVerts(0, 3, 1);
  const CEdgeUV& rim = fan.GetEdge(fan.GetVert(1).FindEdgeTo(2));
  fan.GetEdge(fan.GetVert(2).FindEdgeTo(3)).ClearProperty(kFrontier);
  EXPECT_EQ(CodeExMessage([&] { rim.GetNextID(); }), "Implementation problem");
}

TEST(CEdgeUV, SisterWalks) {
  // Two triangles on the two sister edges of a cut between vertices 0 and 1.
  CElementTestMesh mesh;
  for (int i = 0; i < 4; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(0, 1, 2);  // runs 0 -> 1 along edge a = 0 -> 1
  const std::uint32_t a = mesh.GetVert(0).FindEdgeTo(1);
  EXPECT_EQ(mesh.GetEdge(a).GetSisterOrigID(), kNoID);
  EXPECT_EQ(mesh.GetEdge(a).GetSisterDestID(), kNoID);
  const std::uint32_t b = mesh.AddEdge(1, 0);
  mesh.AddTri(b, mesh.EdgeBetween(0, 3), mesh.EdgeBetween(3, 1));  // runs 1 -> 0
  mesh.GetEdge(a).SetSisterEdgeID(b);
  mesh.GetEdge(b).SetSisterEdgeID(a);
  EXPECT_EQ(mesh.GetEdge(a).GetSisterOrigID(), 1u);
  EXPECT_EQ(mesh.GetEdge(a).GetSisterDestID(), 0u);
  EXPECT_EQ(mesh.GetEdge(b).GetSisterOrigID(), 0u);
  EXPECT_EQ(mesh.GetEdge(b).GetSisterDestID(), 1u);
}

TEST(CEdgeUV, MovingAnEndDropsTheCornerCaches) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 1, 1);  // quad 0, 1, 3, 2 split by 0-3
  const std::uint32_t moved = mesh.AddVert(CVector3(2, 1, 0));
  NTZR::CPolyUV& quad = mesh.GetPoly(0);
  ASSERT_EQ(quad.GetVertID(2), 3u);
  const int corners[2] = {mesh.GetTri(0).FindVert(3), mesh.GetTri(1).FindVert(3)};
  ASSERT_EQ(corners[0], 2);
  ASSERT_EQ(corners[1], 1);
  // A free-standing copy keeps its cache: only the mesh's records are reached
  // through the edges.
  const CTriUV copy = mesh.GetTri(0);

  // Vertex 3 handed over to the new vertex, edge by edge.
  const NTZR::CVertexUV& old = mesh.GetVert(3);
  for (std::uint32_t i = 0; i < old.GetEdgesNB(); ++i) {
    CEdgeUV& edge = old.GetEdge(i);
    edge.SetVertID(edge.GetVertID(0) == 3 ? 0 : 1) = moved;
  }
  EXPECT_EQ(quad.GetVertID(2), moved);
  for (std::uint32_t t = 0; t < 2; ++t) EXPECT_EQ(mesh.GetTri(t).FindVert(moved), corners[t]);
  EXPECT_EQ(copy.FindVert(3), 2);

  CEdgeUV& side = mesh.GetEdge(quad.GetEdgeID(0));
  EXPECT_EQ(CodeExMessage([&] { side.SetVertID(2); }), "Bad vertCtdID");
}

TEST(CEdgeUV, GeometryAndText) {
  SEdgeFixture f;
  f.mesh.GetVert(1).SetXYZ(CVector3(4, 3, 0));
  EXPECT_EQ(f.Edge().GetVector(true), CVector3(4, 3, 0));
  EXPECT_DOUBLE_EQ(f.Edge().GetLength3D(), 5.0);
  EXPECT_DOUBLE_EQ(f.Edge().GetLengthUV(), std::sqrt(2.0));
  EXPECT_TRUE(f.Edge().Connects(1, 0));
  EXPECT_FALSE(f.Edge().Connects(0, 2));
  EXPECT_EQ(&f.Edge().GetOtherVert(0), &f.mesh.GetVert(1));
  EXPECT_EQ(&f.Edge().GetOtherVert(7), &f.mesh.GetVert(0));

  f.AddTriOnEdge(2, false);
  f.AddTriOnEdge(3, true);
  EXPECT_EQ(f.Edge().ToString(0), "E0");
  EXPECT_EQ(f.Edge().ToString(1), "E0 VA 0 VB 1 Tris 0 1 ");
  EXPECT_EQ(f.Edge().ToString(2), "E0 Properties [0 ] VA 0 VB 1 Tris 0 1 ");
  EXPECT_EQ(CEdgeUV().ToString(1), "E4294967295 VA 4294967295 VB 4294967295 Tris ");
}

}  // namespace
