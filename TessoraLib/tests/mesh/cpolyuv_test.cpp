/*
 * Checks how a polygon, which stores its side edges, derives the rest from the mesh: corners from
 * sides that share a vertex, triangles and neighbours from what lies along its sides. Small meshes
 * are built by hand or as grids, and one test compares against polygons read from an OBJ file.
 * Flags, normals and the text form are checked after changing triangles or vertices directly, so
 * that the polygon has to look at current mesh data. Polygons built loose, outside the mesh's
 * list, cover sides that do not connect or are missing.
 */
#include "mesh/cpolyuv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CPolyUV;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZRTest::CElementTestMesh;
using NTZRTest::CodeExMessage;

// Copies by index, so the order in which the polygon reports its triangles survives and tests can
// compare it.
std::vector<std::uint32_t> TriList(const CPolyUV& p) {
  const auto ids = p.GetTriIDs();
  std::vector<std::uint32_t> list;
  for (std::uint32_t i = 0; i < ids.size(); ++i) list.push_back(ids[i]);
  return list;
}

TEST(CPolyUV, QuadFindsItsTwoTrianglesWhicheverDiagonal) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 1, 1);  // quad 0, 1, 3, 2, diagonal from corner 0 to 2
  const CPolyUV& fromCorner0 = mesh.GetPoly(0);
  // Pins down the layout the test relies on: triangle 0 also holds side 1, so the diagonal leaves
  // from corner 0.
  ASSERT_EQ(mesh.GetTri(0).FindEdge(fromCorner0.GetEdgeID(1)), 1);
  EXPECT_EQ(TriList(fromCorner0), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(fromCorner0.GetTriID(0), 0u);
  EXPECT_EQ(fromCorner0.GetTriID(2), 1u);

  // The same quad split by the other diagonal, from corner 1 to corner 3.
  CElementTestMesh other;
  // Vertices are added in id order, so ids 0 to 3 mean the same corners in both meshes.
  for (std::uint32_t i = 0; i < 4; ++i) other.AddVert(mesh.GetVert(i).GetXYZ());
  const std::uint32_t s0 = other.AddEdge(0, 1), s1 = other.AddEdge(1, 3);
  const std::uint32_t s2 = other.AddEdge(3, 2), s3 = other.AddEdge(2, 0);
  // The diagonal is marked as interior and left out of the side list below; it belongs to the two
  // triangles alone.
  const std::uint32_t diagonal = other.AddEdge(1, 2, CEdgeUV::PROPERTY_POLY_INTERIOR);
  const std::uint32_t quad = other.AddPolygon({s0, s1, s2, s3});
  const std::uint32_t first = other.AddTri(s0, diagonal, s3, quad);   // (0, 1, 2)
  const std::uint32_t second = other.AddTri(s1, s2, diagonal, quad);  // (1, 3, 2)
  // Here side 1 lies in the second triangle, while in the first mesh it lay in triangle 0. Sides 0
  // and 2 are in different triangles under either diagonal, so the expected order stays the same.
  EXPECT_EQ(TriList(other.GetPoly(quad)), (std::vector<std::uint32_t>{first, second}));
}

TEST(CPolyUV, RealPolygonsKnowTheirCornersTrianglesAndNeighbours) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Triangles, quads and pentagons of a closed mesh.
  const auto obj = NTZRTest::ReadObjPolygons("spot_control_mesh.obj");
  CElementTestMesh mesh;
  NTZRTest::BuildFromObj(mesh, obj);
  std::set<std::size_t> sizes;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const CPolyUV& poly = mesh.GetPoly(p);
    const auto& corners = obj.polygons[p];
    const std::uint32_t n = poly.GetEdgesNB();
    ASSERT_EQ(n, corners.size());
    sizes.insert(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(poly.GetVertID(i), corners[i]);
      EXPECT_EQ(poly.FindVert(corners[i]), i);
      // The side's own triangle, and the polygon on its other side, which
      // sees this one across the same edge.
      EXPECT_GE(poly.GetTri(i).FindEdge(poly.GetEdgeID(i)), 0);
      EXPECT_EQ(poly.GetTri(i).GetPolyID(), p);
      const std::uint32_t q = poly.GetNeighbourPolyID(i);
      // The mesh is closed, so a side without a neighbour would mean broken connectivity, not a
      // border.
      ASSERT_NE(q, kNoID);
      ASSERT_NE(q, p);
      const CPolyUV& neighbour = mesh.GetPoly(q);
      EXPECT_EQ(neighbour.GetNeighbourPolyID(neighbour.FindEdge(poly.GetEdgeID(i))), p);
    }
    const auto tris = TriList(poly);
    // Cutting an n-gon along diagonals gives n - 2 triangles: 1, 2 and 3 for the sizes met here.
    EXPECT_EQ(std::set<std::uint32_t>(tris.begin(), tris.end()).size(), n - 2);
    for (std::uint32_t t : tris) EXPECT_EQ(mesh.GetTri(t).GetPolyID(), p);
    std::unordered_set<std::uint32_t> asSet;
    poly.GetTris(asSet);
    EXPECT_EQ(asSet.size(), n - 2);
    EXPECT_EQ(poly.GetTris().size(), n - 2);
    EXPECT_TRUE(poly.HasSameEdges(poly));
  }
  // Makes sure the loop really met the three sizes; otherwise the checks above could pass without
  // covering one of them.
  EXPECT_EQ(sizes, (std::set<std::size_t>{3, 4, 5}));
}

TEST(CPolyUV, LargePolygonsAreFloodFilled) {
  for (std::uint32_t n : {6u, 40u}) {
    SCOPED_TRACE(n);
    CElementTestMesh mesh;
    std::vector<std::uint32_t> corners;
    for (std::uint32_t i = 0; i < n; ++i) {
      // Steps of 0.1 radian keep even 40 corners within 3.9 radians, less than a full turn, so no
      // corners coincide.
      corners.push_back(mesh.AddVert(CVector3(std::cos(i * 0.1), std::sin(i * 0.1), 0)));
    }
    mesh.AddFanPolygon(corners);
    // A triangle on the far side of edge 0-1, walked in the opposite direction. The fill must stop
    // at that edge: with n = 6 the polygon owns triangles 0 to 3 and nothing beyond.
    mesh.AddFanPolygon({corners[1], corners[0], mesh.AddVert(CVector3(1, -1, 0))});
    const auto tris = TriList(mesh.GetPoly(0));
    EXPECT_EQ(std::set<std::uint32_t>(tris.begin(), tris.end()), [&] {
      std::set<std::uint32_t> all;
      for (std::uint32_t t = 0; t < n - 2; ++t) all.insert(t);
      return all;
    }());
    // The set comparison above would hide a triangle listed twice; the plain count does not.
    EXPECT_EQ(tris.size(), n - 2);
  }
}

TEST(CPolyUV, PropertiesTranslateToTheTriangles) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 2, 1);
  CPolyUV& poly = mesh.GetPoly(0);
  // With the bit gone from both triangles, a polygon that answers "visible" would not be reading
  // its triangles.
  for (std::uint32_t t = 0; t < 2; ++t) mesh.GetTri(t).ClearProperty(CTriUV::PROPERTY_VISIBLE);

  EXPECT_TRUE(poly.HasProperty(0));
  EXPECT_TRUE(poly.HasAnyProperty(0));
  EXPECT_FALSE(poly.HasProperty(CPolyUV::PROPERTY_VISIBLE));
  EXPECT_FALSE(poly.SetProperty(CPolyUV::PROPERTY_VISIBLE));  // own word lacked it
  // The return value tells whether the polygon's own word had the bit before the call, so the same
  // call now gives true.
  EXPECT_TRUE(poly.SetProperty(CPolyUV::PROPERTY_VISIBLE));
  for (std::uint32_t t = 0; t < 2; ++t)
    EXPECT_TRUE(mesh.GetTri(t).HasProperty(CTriUV::PROPERTY_VISIBLE));
  EXPECT_FALSE(mesh.GetTri(2).HasProperty(CTriUV::PROPERTY_SELECTED));  // other polygon untouched

  // One selected triangle selects the polygon.
  EXPECT_FALSE(poly.HasProperty(CPolyUV::PROPERTY_SELECTED));
  mesh.GetTri(1).SetProperty(CTriUV::PROPERTY_SELECTED);
  EXPECT_TRUE(poly.HasProperty(CPolyUV::PROPERTY_SELECTED | CPolyUV::PROPERTY_VISIBLE));
  // HasProperty needs the whole mask, HasAnyProperty one bit of it. The selection comes from
  // triangle 1 and the fill-in bit is unset, so the two differ here.
  EXPECT_FALSE(poly.HasProperty(CPolyUV::PROPERTY_SELECTED | CPolyUV::PROPERTY_FILLIN));
  EXPECT_TRUE(poly.HasAnyProperty(CPolyUV::PROPERTY_SELECTED | CPolyUV::PROPERTY_FILLIN));
  // Returns false although the polygon counted as selected: the bit was on triangle 1, not in the
  // own word. The triangle is cleared all the same.
  EXPECT_FALSE(poly.ClearProperty(CPolyUV::PROPERTY_SELECTED));
  EXPECT_FALSE(mesh.GetTri(1).HasProperty(CTriUV::PROPERTY_SELECTED));

  // Other bits live in the own word but are never answered.
  poly.SetProperty(0x8 | CPolyUV::PROPERTY_FILLIN);
  EXPECT_EQ(poly.GetProperties() & 0x9, 0x9u);
  EXPECT_FALSE(poly.HasProperty(0x8));
  EXPECT_FALSE(poly.HasAnyProperty(0x8));
  // Bit 0x8 drops out of the question when an answerable bit comes with it, yet 0x8 alone gives
  // false, unlike a mask of 0.
  EXPECT_TRUE(poly.HasProperty(0x8 | CPolyUV::PROPERTY_FILLIN));
  EXPECT_TRUE(poly.ClearProperty(0x8 | CPolyUV::PROPERTY_FILLIN));
  EXPECT_FALSE(poly.HasAnyProperty(CPolyUV::PROPERTY_FILLIN));
}

TEST(CPolyUV, ErrorsOfTheSideAndCornerQueries) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 2, 1);  // quads 0, 1, 4, 3 and 1, 2, 5, 4
  const CPolyUV& quad = mesh.GetPoly(0);
  // Indices run from 0 to 3 on a quad, so 4 is the first one past the end.
  EXPECT_EQ(CodeExMessage([&] { quad.GetEdgeID(4); }), "Bad edgeCtdID");
  EXPECT_EQ(CodeExMessage([&] { quad.GetVertID(4); }), "Bad vertCtdID");
  EXPECT_EQ(quad.GetNeighbourPolyID(0), kNoID);  // border
  EXPECT_EQ(quad.GetNeighbourPolyID(1), 1u);
  // The opposite side is two steps round the quad: from side 3 to side 1. An edge that is not a
  // side gives kNoID.
  EXPECT_EQ(quad.GetOppositeEdgeID(quad.GetEdgeID(3)), quad.GetEdgeID(1));
  EXPECT_EQ(quad.GetOppositeEdgeID(mesh.GetPoly(1).GetEdgeID(1)), kNoID);

  // Sides that do not close, and sides without triangles of this polygon.
  CPolyUV open(&mesh, 2);
  open.AddEdgeID(quad.GetEdgeID(0));
  open.AddEdgeID(quad.GetEdgeID(2));
  EXPECT_EQ(open.GetVertID(0), kNoID);
  EXPECT_EQ(CodeExMessage([&] { open.GetVert(1); }), "Polygon is not closed : bad connectivity ?");
  // Edge 0-1 does have a triangle, but it belongs to polygon 0 and this polygon's id is 2. For the
  // same reason polygon 0 is reported as the neighbour below.
  EXPECT_EQ(open.GetTriID(0), kNoID);
  EXPECT_EQ(CodeExMessage([&] { open.GetTri(0); }), "No triangle connected to the edge.");
  EXPECT_EQ(open.GetNeighbourPolyID(0), 0u);
  EXPECT_EQ(open.GetTriIDs().size(), 0u);
  EXPECT_EQ(open.GetOppositeEdgeID(quad.GetEdgeID(0)), kNoID);
  // A two-corner polygon whose second side is missing.
  CPolyUV twoCorners(&mesh, 3);
  twoCorners.AddEdgeID(quad.GetEdgeID(0));
  twoCorners.AddEdgeID(kNoID);
  EXPECT_EQ(twoCorners.GetVertID(1), kNoID);
  EXPECT_EQ(twoCorners.GetTriID(1), kNoID);
  EXPECT_EQ(twoCorners.GetNeighbourPolyID(1), kNoID);
}

TEST(CPolyUV, CornerCacheFollowsTheSides) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 2, 1);
  CPolyUV& quad = mesh.GetPoly(0);
  // This read fills the corner cache before the copies are made.
  ASSERT_EQ(quad.GetVertID(1), 1u);
  const CPolyUV copied(quad);
  CPolyUV assigned;
  assigned = quad;
  EXPECT_TRUE(assigned.HasSameEdges(quad));
  EXPECT_FALSE(assigned.HasSameEdges(mesh.GetPoly(1)));

  // Side 0 (0-1) and side 1 (1-4) become 0-2 and 2-5 of the next quad: the
  // cached copy still reports corner 1, the others look again.
  const CPolyUV& next = mesh.GetPoly(1);
  EXPECT_TRUE(quad.ReplaceEdgeID(quad.GetEdgeID(1), next.GetEdgeID(1)));
  EXPECT_FALSE(quad.ReplaceEdgeID(kNoID - 1, 0));
  assigned.ReplaceEdgeID(assigned.GetEdgeID(1), next.GetEdgeID(1));
  // Corner i is the vertex shared by side i - 1 and side i, so replacing side 1 must discard the
  // remembered corner 1.
  EXPECT_EQ(quad.GetVertID(1), kNoID);  // 0-1 and 2-5 share nothing
  EXPECT_EQ(assigned.GetVertID(1), kNoID);
  EXPECT_EQ(copied.GetVertID(1), 1u);
  const std::uint32_t sides = quad.GetEdgesNB();
  quad.AddEdgeID(next.GetEdgeID(0));
  EXPECT_EQ(quad.GetEdgesNB(), sides + 1);
  // Corner 0 depends on the last side, so appending one changes it: 3-0 with 0-1 gave vertex 0,
  // 1-2 with 0-1 gives vertex 1.
  EXPECT_EQ(quad.GetVertID(0), 1u);  // between the new last side 1-2 and side 0-1
}

// The polygon keeps no normal: after a move in XYZ it has the new one.
TEST(CPolyUV, NormalFollowsTheCorners) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 1, 1);
  const CPolyUV& quad = mesh.GetPoly(0);
  EXPECT_EQ(quad.GetNormal(true), CVector3(0, 0, 1));
  // Lifts one corner out of the plane, so the normal can no longer be straight up.
  mesh.GetVert(3).SetXYZ(CVector3(1, 1, 1));
  const CVector3 moved = quad.GetNormal(true);
  EXPECT_EQ(moved, quad.ComputeNormal(true));
  EXPECT_NEAR(moved.Length(), 1.0, 1e-12);
  EXPECT_LT(moved.z, 0.99);
  // The flag picks the coordinates: true reads XYZ, false reads UVW, which was still flat until
  // this line.
  mesh.GetVert(3).SetUVW(CVector3(1, 1, 1));
  const CVector3 uv = quad.GetNormal(false);
  EXPECT_EQ(uv, quad.ComputeNormal(false));
  EXPECT_LT(uv.z, 0.99);
}

TEST(CPolyUV, TextForm) {
  CElementTestMesh mesh;
  NTZRTest::BuildGrid(mesh, 2, 1);
  const CPolyUV& quad = mesh.GetPoly(0);
  std::string edges, tris;
  for (std::uint32_t i = 0; i < 4; ++i) {
    edges += " " + std::to_string(quad.GetEdgeID(i));
    tris += " " + std::to_string(quad.GetTriID(i));
  }
  // Triangles and neighbours are listed per side, so a quad names each of its two triangles twice.
  // 4294967295 is kNoID, printed for the three border sides.
  EXPECT_EQ(quad.ToString(), "Poly 0 Verts 0 1 4 3 Edges" + edges + " Tris" + tris +
                                 " Polys 4294967295 1 4294967295 4294967295");
  // The size grows with the sides: eight bytes for each of four, plus 12, makes 44.
  EXPECT_EQ(quad.GetSizeInMem(), 12u + 4 * (4 + 4));
}

}  // namespace
