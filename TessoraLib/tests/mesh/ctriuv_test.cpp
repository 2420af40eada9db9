/*
 * Checks a mesh triangle that stores three edge ids and works out its corners from them. The early
 * tests cover corner lookup, its caching, edge edits and copying; the later ones cover angles,
 * areas, normals, planar layout and text output. Most build a one-triangle mesh through a small
 * fixture and compare with values known by hand, while one walks a real mesh and checks geometric
 * identities instead. Since corners come through the edges, a test that edits edges depends on
 * whether a corner was asked for beforehand.
 */
#include "mesh/ctriuv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZRTest::CElementTestMesh;
using NTZRTest::CodeExMessage;

constexpr double kPi = std::numbers::pi;

// Keeps corner order, so a comparison also catches a rotation or a reversed winding.
std::array<std::uint32_t, 3> Corners(const CTriUV& tri) {
  return {tri.GetVertID(0), tri.GetVertID(1), tri.GetVertID(2)};
}

// One triangle over three vertices placed at the given points (UVW = XYZ).
struct STriFixture {
  CElementTestMesh mesh;
  explicit STriFixture(const std::vector<CVector3>& points) {
    for (const CVector3& p : points) mesh.AddVert(p);
    // Needs at least three points. The edges get ids 0 (0-1), 1 (1-2) and 2 (2-0), which the text
    // test spells out.
    mesh.AddTriByVerts(0, 1, 2);
  }
  CTriUV& Tri() { return mesh.GetTri(0); }
};

TEST(CTriUV, CornersFollowTheEdgesWhicheverWayTheyPoint) {
  for (int orientation = 0; orientation < 8; ++orientation) {
    SCOPED_TRACE(orientation);
    CElementTestMesh mesh;
    // The points (0,0), (1,1) and (2,4) are not collinear, so the triangle has a real area.
    for (int i = 0; i < 3; ++i) mesh.AddVert(CVector3(i, i * i, 0));
    std::uint32_t e[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::uint32_t a = i, b = (i + 1) % 3;
      // Bit i of the orientation reverses edge i: 5 (binary 101) stores edges 1-0, 1-2 and 0-2.
      // Corner k is the vertex that edge k shares with the edge before it, whichever end that is.
      e[i] = (orientation >> i) & 1 ? mesh.AddEdge(b, a) : mesh.AddEdge(a, b);
    }
    EXPECT_EQ(Corners(mesh.GetTri(mesh.AddTri(e[0], e[1], e[2]))),
              (std::array<std::uint32_t, 3>{0, 1, 2}));
    // Starting the edge cycle elsewhere rotates the corners.
    EXPECT_EQ(Corners(mesh.GetTri(mesh.AddTri(e[1], e[2], e[0]))),
              (std::array<std::uint32_t, 3>{1, 2, 0}));
  }
}

TEST(CTriUV, EdgeEditsInvalidateTheCorners) {
  STriFixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  CTriUV& tri = f.Tri();
  ASSERT_EQ(Corners(tri), (std::array<std::uint32_t, 3>{0, 1, 2}));
  // Flipping swaps the first two corners and so reverses the winding; the second flip restores it,
  // leaving the closing edge 2-0 in slot 2 for the steps below.
  tri.Flip();
  EXPECT_EQ(Corners(tri), (std::array<std::uint32_t, 3>{1, 0, 2}));
  tri.Flip();

  // An edge that breaks the loop: the corners cannot be found, and stay
  // uncached so that a repair is seen.
  const std::uint32_t stray =
      f.mesh.AddEdge(f.mesh.AddVert(CVector3(5, 5, 0)), f.mesh.AddVert(CVector3(6, 5, 0)));
  const std::uint32_t closing = tri.GetEdgeID(2);
  EXPECT_TRUE(tri.ReplaceEdgeID(closing, stray));
  // The old id is gone after the first replacement, so there is nothing left to replace.
  EXPECT_FALSE(tri.ReplaceEdgeID(closing, stray));
  const std::string misformed = "Misformed triangle : edges doesn't make a closed loop on triangle";
  EXPECT_EQ(CodeExMessage([&] { tri.GetVertID(0); }), misformed);
  EXPECT_EQ(CodeExMessage([&] { tri.FindVert(0); }), misformed);
  tri.SetEdgeID(2, closing);
  EXPECT_EQ(Corners(tri), (std::array<std::uint32_t, 3>{0, 1, 2}));

  // Valid ids end at the edge count minus one, so the count itself is the first bad one. The next
  // check shows that the refused id did not overwrite slot 1.
  EXPECT_EQ(CodeExMessage([&] { tri.SetEdgeID(1, f.mesh.GetEdgesNB()); }), "Bad edgeID");
  EXPECT_EQ(tri.GetEdgeID(1), f.mesh.GetVert(1).FindEdgeTo(2));
  EXPECT_EQ(tri.FindEdge(closing), 2);
  EXPECT_EQ(tri.FindEdge(stray), -1);
  EXPECT_EQ(tri.FindVert(7), -1);
  EXPECT_EQ(&tri.GetVert(1), &f.mesh.GetVert(1));
  EXPECT_EQ(&tri.GetEdge(2), &f.mesh.GetEdge(closing));
}

TEST(CTriUV, AssignmentRecomputesCornersCopyConstructionKeepsThem) {
  STriFixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // This lookup fills the corner cache before the copies are made; without it the copy-constructed
  // triangle would have no old corner to keep.
  ASSERT_EQ(f.Tri().GetVertID(2), 2u);
  const CTriUV copied(f.Tri());
  CTriUV assigned;
  assigned = f.Tri();
  EXPECT_TRUE(assigned.HasSameEdges(f.Tri()));
  EXPECT_EQ(assigned.GetProperties(), f.Tri().GetProperties());

  // Vertex 2 handed over to a new vertex: the mesh's triangle hears of it
  // through the edges, the free copies do not.
  const std::uint32_t moved = f.mesh.AddVert(CVector3(0, 2, 0));
  const NTZR::CVertexUV& old = f.mesh.GetVert(2);
  for (std::uint32_t i = 0; i < old.GetEdgesNB(); ++i) {
    NTZR::CEdgeUV& edge = old.GetEdge(i);
    edge.SetVertID(edge.GetVertID(0) == 2 ? 0 : 1) = moved;
  }
  EXPECT_EQ(f.Tri().GetVertID(2), moved);
  // No corner of this copy was asked for before the edit, so it is found only now, through the
  // changed edges.
  EXPECT_EQ(assigned.GetVertID(2), moved);
  EXPECT_EQ(copied.GetVertID(2), 2u);
}

TEST(CTriUV, DegenerateAndSimpleTriangles) {
  {
    SCOPED_TRACE("two equal corners");
    STriFixture f({{1, 1, 0}, {1, 1, 0}, {4, 5, 0}});
    // The ends of the zero-length side get a right angle each and the far corner gets zero, so the
    // sum is still pi.
    EXPECT_DOUBLE_EQ(f.Tri().GetAngle(0, true), kPi / 2);
    EXPECT_DOUBLE_EQ(f.Tri().GetAngle(1, true), kPi / 2);
    EXPECT_DOUBLE_EQ(f.Tri().GetAngle(2, true), 0.0);
  }
  {
    SCOPED_TRACE("all corners equal");
    STriFixture f({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(f.Tri().GetAngle(k, true), kPi / 3);
    EXPECT_EQ(f.Tri().GetArea(true, false), 0.0);
    // With no area there is no direction to normalise: the second flag chooses between a fixed
    // unit vector and the zero vector.
    EXPECT_EQ(f.Tri().GetNormal(true, false), CVector3(1, 0, 0));
    EXPECT_EQ(f.Tri().GetNormal(true, true), CVector3(0, 0, 0));
  }
  {
    SCOPED_TRACE("right triangle");
    STriFixture f({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}});
    double x1 = 0, x2 = 0, y2 = 0;
    EXPECT_DOUBLE_EQ(f.Tri().GetPlanarCoords(x1, x2, y2, true), 1.0);
    // Corner 0 is the origin, corner 1 lies at (x1, 0) and corner 2 at (x2, y2).
    EXPECT_DOUBLE_EQ(x1, 2.0);
    EXPECT_DOUBLE_EQ(x2, 0.0);
    EXPECT_DOUBLE_EQ(y2, 1.0);
    CVector3 e1, e2, n;
    EXPECT_DOUBLE_EQ(f.Tri().GetLocalFrame(e1, e2, n, true), 2.0);
    EXPECT_EQ(e1, CVector3(1, 0, 0));
    EXPECT_EQ(e2, CVector3(0, 1, 0));
    EXPECT_EQ(n, CVector3(0, 0, 1));
    EXPECT_DOUBLE_EQ(f.Tri().GetArea(true, true), 1.0);
    EXPECT_FALSE(f.Tri().IsFlippedUV());
    EXPECT_EQ(f.Tri().GetCentroid(true), CVector3(2.0 / 3.0, 1.0 / 3.0, 0));
  }
  {
    SCOPED_TRACE("clockwise in UV");
    STriFixture f({{0, 0, 0}, {0, 1, 0}, {2, 0, 0}});
    f.mesh.GetVert(2).InitUVW(2, 0, 5);  // W takes part in the UVW geometry
    EXPECT_TRUE(f.Tri().IsFlippedUV());
    EXPECT_LT(f.Tri().GetArea(false, true), 0.0);
    EXPECT_GT(f.Tri().GetArea(false, false), 0.0);
    EXPECT_DOUBLE_EQ(f.Tri().GetArea(true, false), 1.0);
    // In UVW the sides are (0,1,0) and (2,0,5), with cross product (5,0,-2), so the area is
    // sqrt(29)/2, about 2.69. UV alone would give 1.
    EXPECT_GT(f.Tri().GetArea(false, false), 1.0);
  }
}

TEST(CTriUV, GeometryOfRealTrianglesAgreesWithItself) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Angles add up to pi; the planar layout keeps the three side lengths and
  // the area; the normal is a unit vector orthogonal to the sides.
  CElementTestMesh mesh;
  NTZRTest::BuildFromObj(mesh, NTZRTest::ReadObjPolygons("wingnut.obj"), false);
  ASSERT_EQ(mesh.GetTrisNB(), 6090u);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    const CVector3& p0 = tri.GetVert(0).GetXYZ();
    const CVector3& p1 = tri.GetVert(1).GetXYZ();
    const CVector3& p2 = tri.GetVert(2).GetXYZ();
    // Makes the length tolerances relative to the triangle's size; areas use its square. The side
    // left out is at most twice this long.
    const double scale = std::max(p0.Distance(p1), p0.Distance(p2));
    EXPECT_NEAR(tri.GetAngle(0, true) + tri.GetAngle(1, true) + tri.GetAngle(2, true), kPi, 1e-9);
    double x1 = 0, x2 = 0, y2 = 0;
    tri.GetPlanarCoords(x1, x2, y2, true);
    EXPECT_NEAR(x1, p0.Distance(p1), 1e-12 * scale);
    EXPECT_NEAR(std::hypot(x2, y2), p0.Distance(p2), 1e-9 * scale);
    EXPECT_NEAR(std::hypot(x2 - x1, y2), p1.Distance(p2), 1e-9 * scale);
    EXPECT_NEAR(x1 * y2 / 2, tri.GetArea(true, false), 1e-9 * scale * scale);
    const CVector3 n = tri.GetNormal(true, false);
    EXPECT_NEAR(n.Length(), 1.0, 1e-12);
    EXPECT_NEAR(n.Dot(p1 - p0), 0.0, 1e-9 * scale);
    EXPECT_NEAR(n.Dot(p2 - p0), 0.0, 1e-9 * scale);
  }
}

TEST(CTriUV, TextForms) {
  STriFixture f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  f.Tri().SetProperty(CTriUV::PROPERTY_SELECTED);
  EXPECT_EQ(f.Tri().ToString(0), "T0");
  EXPECT_EQ(f.Tri().ToString(1), "T0 Eab 0 Ebc 1 Eca 2");
  EXPECT_EQ(f.Tri().ToString(2), "T0 Properties [0 1 ] Eab 0 Ebc 1 Eca 2 Va 0 Vb 1 Vc 2");
  // A default triangle prints the largest 32-bit value as its id and leaves out edges and corners.
  EXPECT_EQ(CTriUV().ToString(1), "T4294967295");
  EXPECT_EQ(CTriUV().ToString(2), "T4294967295 Properties [0 ]");
  EXPECT_TRUE(f.Tri().ClearProperty(CTriUV::PROPERTY_SELECTED));
  // The results fit the state before the call: clearing a set property gave true, setting unset
  // ones gives false.
  EXPECT_FALSE(f.Tri().SetProperty(CTriUV::PROPERTY_SELECTED | CTriUV::PROPERTY_FILLIN));
  EXPECT_EQ(f.Tri().GetPolyID(), kNoID);
}

}  // namespace
