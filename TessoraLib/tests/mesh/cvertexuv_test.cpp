#include "mesh/cvertexuv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::kNoID;
using NTZRTest::CElementTestMesh;
using NTZRTest::CodeExMessage;

// A soup of unconnected triangles holds three vertex records per triangle:
// two positions, two inline id lists and the mesh link, nothing more.
static_assert(sizeof(CVertexUV) <= 120, "a vertex record grew past its positions and id lists");

std::set<std::uint32_t> EdgeSet(const CVertexUV& v) {
  std::set<std::uint32_t> edges;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges.insert(v.GetEdgeID(i));
  return edges;
}

std::vector<std::uint32_t> EdgeList(const CVertexUV& v) {
  std::vector<std::uint32_t> edges;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges.push_back(v.GetEdgeID(i));
  return edges;
}

bool TriHasEdge(const NTZR::CTriUV& tri, std::uint32_t e) { return tri.FindEdge(e) >= 0; }

// After sorting, triangle k of a vertex lies between its edges k and k + 1,
// and turning around the vertex steps from each edge to the next.
void ExpectRingOrder(const CVertexUV& v) {
  const std::uint32_t n = v.GetEdgesNB();
  const std::uint32_t pairs = v.IsInterior() ? n : n - 1;
  ASSERT_EQ(v.GetTrisNB(), pairs) << v.ToString(2);
  for (std::uint32_t k = 0; k < pairs; ++k) {
    const std::uint32_t next = v.GetEdgeID((k + 1) % n);
    EXPECT_TRUE(TriHasEdge(v.GetTri(k), v.GetEdgeID(k))) << v.ToString(2);
    EXPECT_TRUE(TriHasEdge(v.GetTri(k), next)) << v.ToString(2);
    EXPECT_EQ(v.NextEdgeID(v.GetEdgeID(k)), next) << v.ToString(2);
  }
}

TEST(CVertexUV, SortEdgesPutsEveryRingOfAClosedMeshInOrder) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Triangles, quads and pentagons, closed and consistently oriented.
  CElementTestMesh mesh;
  const auto obj = NTZRTest::ReadObjPolygons("spot_control_mesh.obj");
  NTZRTest::BuildFromObj(mesh, obj, false);
  std::vector<std::set<std::uint32_t>> before;
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) before.push_back(EdgeSet(mesh.GetVert(i)));
  mesh.RefreshAdjacency();

  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const CVertexUV& v = mesh.GetVert(i);
    EXPECT_TRUE(v.IsInterior());
    EXPECT_EQ(EdgeSet(v), before[i]);
    ExpectRingOrder(v);
  }
}

TEST(CVertexUV, BorderRingsStartWhereTheFanLeaves) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CElementTestMesh mesh;
  NTZRTest::BuildFromObj(mesh, NTZRTest::ReadObjPolygons("suzanne_uv.obj"));
  int borderVertices = 0;
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const CVertexUV& v = mesh.GetVert(i);
    bool touchesFrontier = false;
    for (std::uint32_t k = 0; k < v.GetEdgesNB(); ++k) touchesFrontier |= v.GetEdge(k).IsFrontier();
    EXPECT_EQ(v.IsInterior(), !touchesFrontier);
    ExpectRingOrder(v);
    if (v.IsInterior()) continue;
    ++borderVertices;
    const std::uint32_t last = v.GetEdgesNB() - 1;
    EXPECT_TRUE(v.GetEdge(0).IsFrontier());
    EXPECT_TRUE(v.GetEdge(last).IsFrontier());
    EXPECT_EQ(v.NextEdgeID(v.GetEdgeID(last)), kNoID);
  }
  EXPECT_EQ(borderVertices, 42);  // as many as the file's boundary edges
}

TEST(CVertexUV, SortEdgesRefusesWhatIsNotOneFan) {
  struct SCase {
    const char* name;
    std::vector<std::array<std::uint32_t, 3>> tris;  // over v = 0 and 1..24
    std::string message;
  };
  // Two closed fans of twelve triangles each: a ring long enough to be
  // walked with a set of the edges met.
  std::vector<std::array<std::uint32_t, 3>> twoLongFans;
  for (std::uint32_t k = 0; k < 12; ++k) {
    twoLongFans.push_back({0, 1 + k, 1 + (k + 1) % 12});
    twoLongFans.push_back({0, 13 + k, 13 + (k + 1) % 12});
  }
  const std::vector<SCase> cases = {
      {"two long closed fans", twoLongFans, "Non manifold vertex, Bad mesh input ?"},
      {"two fans touching", {{0, 1, 2}, {0, 3, 4}}, "Non manifold vertex, Bad mesh input ?"},
      {"edge with three triangles",
       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
       "Non manifold edge in CVertex::SortEdges, bad mesh input ?"},
      // Each closed on its own: no border edge tells them apart.
      {"two closed fans",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 4, 5}, {0, 5, 6}, {0, 6, 4}},
       "Non manifold vertex, Bad mesh input ?"},
      {"fan with disagreeing triangles",
       {{0, 1, 2}, {2, 0, 3}},
       "Non manifold vertex, Bad mesh input ?"},
      // Both border edges arrive at v: no fan starts here.
      {"no border edge leaves", {{1, 0, 2}, {3, 0, 2}}, "Implementation problem"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CElementTestMesh mesh;
    for (int i = 0; i < 25; ++i) mesh.AddVert(CVector3(std::cos(i), std::sin(i), 0));
    for (const auto& t : c.tris) mesh.AddTriByVerts(t[0], t[1], t[2]);
    CVertexUV& v = mesh.GetVert(0);
    v.SetProperties(v.GetProperties() | CVertexUV::PROPERTY_INTERIOR);
    const std::vector<std::uint32_t> order = EdgeList(v);
    EXPECT_EQ(CodeExMessage([&] { v.SortEdges(); }), c.message);
    EXPECT_EQ(EdgeList(v), order);
    // Only the edge-level error leaves the property word alone.
    EXPECT_EQ(v.IsInterior(), c.message.find("edge") != std::string::npos);
  }
}

TEST(CVertexUV, SortEdgesStopsAtAnEdgeWithoutTriangle) {
  CElementTestMesh mesh;
  for (int i = 0; i < 4; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(0, 1, 2);
  mesh.AddTriByVerts(0, 2, 3);
  mesh.AddEdge(3, 0);
  mesh.AddTriByVerts(0, 3, 1);  // closes the fan: v would be interior
  CVertexUV& v = mesh.GetVert(0);
  v.SetProperties(v.GetProperties() | CVertexUV::PROPERTY_INTERIOR);
  const std::vector<std::uint32_t> order = EdgeList(v);
  v.SortEdges();
  EXPECT_EQ(EdgeList(v), order);
  EXPECT_FALSE(v.IsInterior());
}

TEST(CVertexUV, SettersTellTheMeshBeforeAnyChange) {
  CElementTestMesh mesh;
  CVertexUV& v = mesh.GetVert(mesh.AddVert(CVector3(1, 2, 3)));
  auto& log = mesh.notifications;

  v.SetUVW(CVector3(1, 2, 3));
  v.SetUVWFromXYZ();
  v.InitUVW(0, 0, 3);
  v.TranslateUVW(CVector3());
  v.SetW(3);
  v.BlendUVW(CVector3(5, 5, 5), 0.0);
  v.BlendUVW(CVector3(0, 0, 3), 0.5);
  v.SetXYZ(CVector3(1, 2, 3));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(v.GetUVW(), CVector3(0, 0, 3));

  v.SetUVW(4, 5, 6);
  v.TranslateUVW(CVector3(1, 0, 0));
  v.SetW(2);
  v.BlendUVW(CVector3(7, 5, 4), 0.5);
  v.SetUVWFromXYZ();
  v.SetXYZ(CVector3(0, 0, 1));
  ASSERT_EQ(log.size(), 6u);
  const std::vector<CVector3> uvwBefore = {{0, 0, 3}, {4, 5, 6}, {5, 5, 6},
                                           {5, 5, 2}, {6, 5, 3}, {1, 2, 3}};
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].uv, i < 5) << i;
    EXPECT_EQ(log[i].vertex, v.GetID());
    EXPECT_EQ(log[i].uvwBefore, uvwBefore[i]) << i;
  }
  EXPECT_EQ(log[5].xyzBefore, CVector3(1, 2, 3));
  EXPECT_EQ(v.GetUVW(), CVector3(1, 2, 3));
  EXPECT_EQ(v.GetXYZ(), CVector3(0, 0, 1));
  EXPECT_EQ(v.GetCoord(true), v.GetXYZ());
  EXPECT_EQ(v.GetCoord(false), v.GetUVW());
}

TEST(CVertexUV, NormalWeighsTrianglesByTheirAngle) {
  // A cube corner whose bottom face is split in two: weighted by angle, each
  // face counts once, so the split face does not pull the normal.
  CElementTestMesh mesh;
  const std::uint32_t v = mesh.AddVert(CVector3(0, 0, 0));
  const std::uint32_t a = mesh.AddVert(CVector3(1, 0, 0));
  const std::uint32_t b = mesh.AddVert(CVector3(0, 1, 0));
  const std::uint32_t c = mesh.AddVert(CVector3(0, 0, 1));
  const std::uint32_t m = mesh.AddVert(CVector3(1, 1, 0));
  mesh.AddTriByVerts(v, a, m);
  mesh.AddTriByVerts(v, m, b);
  mesh.AddTriByVerts(v, b, c);
  mesh.AddTriByVerts(v, c, a);
  mesh.RefreshAdjacency();
  CVertexUV& corner = mesh.GetVert(v);
  ASSERT_EQ(corner.GetTrisNB(), 4u);

  const double s = 1.0 / std::sqrt(3.0);
  const CVector3 normal = corner.GetNormal(true);
  EXPECT_NEAR(normal.x, s, 1e-12);
  EXPECT_NEAR(normal.y, s, 1e-12);
  EXPECT_NEAR(normal.z, s, 1e-12);

  // Both normals follow every move: the record keeps none.
  mesh.GetVert(c).SetXYZ(CVector3(0, 0, -1));
  mesh.GetVert(c).SetUVW(CVector3(0, 0, -1));
  EXPECT_NEAR(corner.GetNormal(true).x, -s, 1e-12);
  EXPECT_NEAR(corner.GetNormal(false).x, -s, 1e-12);
  EXPECT_NEAR(corner.ComputeNormal(true).x, -s, 1e-12);
}

TEST(CVertexUV, LoopsAcrossQuadVertices) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 3, 3);
  const auto edge = [&](std::uint32_t a, std::uint32_t b) { return mesh.GetVert(a).FindEdgeTo(b); };

  // Interior vertex 5: four loop edges and two diagonals.
  const CVertexUV& center = mesh.GetVert(5);
  ASSERT_EQ(center.GetEdgesNB(), 6u);
  EXPECT_EQ(center.GetOppositeEdgeID(edge(5, 6)), edge(5, 4));
  EXPECT_EQ(center.GetOppositeEdgeID(edge(5, 1)), edge(5, 9));
  // Border vertex 1: three loop edges, two of them on the border.
  const CVertexUV& border = mesh.GetVert(1);
  EXPECT_EQ(border.GetOppositeEdgeID(edge(1, 0)), edge(1, 2));
  EXPECT_EQ(border.GetOppositeEdgeID(edge(1, 5)), kNoID);
  EXPECT_EQ(border.GetStraightestEdgeID(edge(1, 0), true), edge(1, 2));
  // Corner vertex 0: two loop edges.
  EXPECT_EQ(mesh.GetVert(0).GetOppositeEdgeID(edge(0, 1)), kNoID);

  // Bend the loop so that the diagonal 5-10 points straighter than the loop
  // edge 5-9: diagonals are never taken.
  mesh.GetVert(9).SetXYZ(CVector3(2.5, 2, 0));
  EXPECT_EQ(center.GetStraightestEdgeID(edge(1, 5), true), edge(5, 9));
  EXPECT_EQ(center.GetStraightestEdgeID(edge(4, 5), false), edge(5, 6));
  EXPECT_EQ(mesh.GetVert(3).GetStraightestEdgeID(edge(3, 2), true), kNoID);  // two edges only

  // Neighbours of the east edge in its two triangles (quad (1, 0) first).
  EXPECT_EQ(center.GetAdjacentEdgeIDs(edge(5, 6)),
            (std::array<std::uint32_t, 2>{edge(5, 1), edge(5, 10)}));
  EXPECT_EQ(border.GetAdjacentEdgeIDs(edge(1, 0)),
            (std::array<std::uint32_t, 2>{edge(1, 5), kNoID}));
}

TEST(CVertexUV, RingQueriesAndTheirErrors) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 1, 1);
  CVertexUV& v = mesh.GetVert(0);
  std::set<std::uint32_t> neighbours;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) {
    neighbours.insert(v.GetVertID(i));
    EXPECT_EQ(&v.GetVert(i), &mesh.GetVert(v.GetVertID(i)));
  }
  EXPECT_EQ(neighbours, (std::set<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(v.FindEdgeTo(3), v.GetEdgeID(v.FindEdge(v.FindEdgeTo(3))));
  EXPECT_EQ(mesh.GetVert(1).FindEdgeTo(2), kNoID);

  const std::uint32_t far = mesh.GetVert(1).FindEdgeTo(3);
  EXPECT_EQ(CodeExMessage([&] { v.NextEdgeID(far); }), "The edgeID is not connected to the vertex");
  v.AddEdgeID(far, true);
  v.AddEdgeID(far, true);  // listed once only
  EXPECT_EQ(v.GetEdgesNB(), 4u);
  EXPECT_EQ(CodeExMessage([&] { v.GetVertID(3); }), "Connectivity problem");
  v.RemoveEdgeID(far);
  v.RemoveEdgeID(far);  // absent: nothing
  EXPECT_EQ(v.GetEdgesNB(), 3u);
}

TEST(CVertexUV, TextForms) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 1, 1);
  const CVertexUV& v = mesh.GetVert(2);  // a border corner
  std::string edges, tris;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges += " " + std::to_string(v.GetEdgeID(i));
  for (std::uint32_t i = 0; i < v.GetTrisNB(); ++i) tris += " " + std::to_string(v.GetTriID(i));
  EXPECT_EQ(v.ToString(0), "V 2");
  EXPECT_EQ(v.ToString(1), "V 2 Edges" + edges);
  EXPECT_EQ(v.ToString(2), "V 2 Props [0 ] Int 0 Tris" + tris + " Edges" + edges);
  EXPECT_EQ(CVertexUV().ToString(0), "V 4294967295");
}

}  // namespace
