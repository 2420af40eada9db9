/*
 * Exercises CVertexMoves::GeometricalMoves by building small grid meshes, placing UVs and
 * selections on them, and comparing the returned records with targets worked out by hand. UVs and
 * selection must be in place before the call, since the move reads both from the mesh. A record
 * names its vertex by island and island-local index, so the checks go back through the island to
 * find the vertex and take the target from the record. A table of cases covers the align, crush,
 * flip, grid and line-fitting modes; separate tests cover the projections, whose expected values
 * depend on the triangle winding, and refused input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "pack/cvertexmoves.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CTessora;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::CVertexIOs;
using NTZR::CVertexMoves;
using NTZRTest::VertAt;

constexpr double kTolerance = 1e-12;
// Passed as the axis of a flip to ask for the middle of the selection. Zero could not serve for
// that, because it is a valid axis of its own, as the FlipAboutZero case shows.
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr const char* kNotImplemented =
    "TaskMove parameter combination not implemented in GeometricalMoves.";

// Bit 2u marks a vertex as selected. It is ORed in so that the vertex's other property bits
// survive.
void SelectAllVerts(CMultiMeshUV& mesh) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() | 2u);
  }
}

// Looks the vertex up by XYZ, so it still finds the right one after a case has moved the UVs or
// given two vertices the same UV, as SnapToGrid does.
void SelectVert(CMultiMeshUV& mesh, const CVector3& xyz) {
  NTZR::CVertexUV& vert = mesh.GetVert(VertAt(mesh, xyz));
  vert.SetProperties(vert.GetProperties() | 2u);
}

// The UV a move gives the vertex at XYZ p (fails when it gives none).
CVector3 TargetOf(const CMultiMeshUV& mesh, const CVertexIOs& records, const CVector3& p) {
  const std::uint32_t vertex = VertAt(mesh, p);
  for (const NTZR::CVertexIO& record : records) {
    // SubVertID counts within the island while VertAt gives a mesh-wide index, so the record's
    // vertex is turned into its mesh-wide ID before the comparison.
    if (mesh.GetIsland(record.SubMeshID).GetVert(record.SubVertID).GetID() == vertex) {
      return record.xyz;
    }
  }
  // ADD_FAILURE does not end the test, so the caller gets a zero vector and its comparisons still
  // run.
  ADD_FAILURE() << "no record for (" << p.x << ", " << p.y << ", " << p.z << ")";
  return {};
}

// A case is data plus one callback, so the test body needs no branch per mode. Vertices missing
// from the expected list are not checked; a case lists just those that tell a right result from a
// wrong one.
struct SMoveCase {
  // Used as the test's name suffix, so it must be unique in the table and hold only letters,
  // digits or underscores, as GoogleTest requires.
  std::string name;
  // Columns, rows and origin of each patch. Cases that leave the UVs alone rely on them starting
  // out equal to X and Y.
  std::vector<NTZRTest::SGridPatch> patches;
  // Selects and places UVs before the move.
  std::function<void(CMultiMeshUV&)> prepare;
  NTZR::PRIMTYPES kind;
  std::string mode;
  // Cell size in U and V for the SnapToGrid and FitToGrid modes, where both parts must be positive
  // and finite.
  CVector2 grid;
  // Coordinate a flip mirrors about: a U for FlipHorizontal, a V for FlipVertical.
  double axis;
  // Vertex XYZ -> expected UVW after the move.
  std::vector<std::pair<CVector3, CVector3>> expected;
};

class GeometricalMovesTest : public testing::TestWithParam<SMoveCase> {};

TEST_P(GeometricalMovesTest, MovesTheSelection) {
  const SMoveCase& c = GetParam();
  CTessora lib;
  NTZRTest::BuildPatches(lib, c.patches);
  CMultiMeshUV& mesh = lib.GetMesh();
  c.prepare(mesh);
  const CVertexIOs records =
      CVertexMoves::GeometricalMoves(c.kind, true, c.mode, mesh, c.grid, c.axis);
  for (const auto& [xyz, uvw] : c.expected) {
    const CVector3 got = TargetOf(mesh, records, xyz);
    EXPECT_NEAR(got.x, uvw.x, kTolerance) << xyz.x << "," << xyz.y;
    EXPECT_NEAR(got.y, uvw.y, kTolerance) << xyz.x << "," << xyz.y;
    EXPECT_NEAR(got.z, uvw.z, kTolerance) << xyz.x << "," << xyz.y;
  }
}

void SetUV(CMultiMeshUV& mesh, const CVector3& xyz, double u, double v) {
  mesh.GetVert(VertAt(mesh, xyz)).SetUVW(u, v, 0.0);
}

// A unit quad whose UVs are the box [u0, u1] x [v0, v1], all selected.
std::function<void(CMultiMeshUV&)> QuadWithUVBox(double u0, double u1, double v0, double v1) {
  // Captured by value because the returned function runs when the test does, after this call's
  // parameters are gone.
  return [=](CMultiMeshUV& mesh) {
    SetUV(mesh, {0, 0, 0}, u0, v0);
    SetUV(mesh, {1, 0, 0}, u1, v0);
    SetUV(mesh, {1, 1, 0}, u1, v1);
    SetUV(mesh, {0, 1, 0}, u0, v1);
    SelectAllVerts(mesh);
  };
}

// Two islands of different height, so a shift per island can be told from one shift for the whole
// selection. They span U 0 to 1 and 3 to 4, V 0 to 1 and 2 to 5. AlignBottom lowers the tall one
// by 2, so V 5 becomes 3. AlignHorizontal brings both centres to U 2: the square goes from 0.5 by
// +1.5, the tall one from 3.5 by -1.5.
const std::vector<NTZRTest::SGridPatch> kSquareAndTall = {{1, 1, {0, 0, 0}}, {1, 3, {3, 2, 0}}};
const std::vector<NTZRTest::SGridPatch> kQuad = {{1, 1, {0, 0, 0}}};

// A flip maps a coordinate to twice the axis minus itself: about 0, U 1 becomes -1; about 1, V 0
// becomes 2; about the quad's middle 0.5, U 0 becomes 1. The FitToGrid cases stretch the UV box to
// whole cells. A side shorter than a cell still gets a full one, even for FitToGridSmaller, where
// the width 0.5 becomes 1 and not 0, so the box cannot collapse.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometricalMovesTest,
    testing::Values(
        SMoveCase{"AlignBottom",
                  kSquareAndTall,
                  SelectAllVerts,
                  NTZR::PRIMTYPE_VERTEX,
                  "AlignBottom",
                  {},
                  0.0,
                  {{{0, 0, 0}, {0, 0, 0}},
                   {{1, 1, 0}, {1, 1, 0}},
                   {{3, 2, 0}, {3, 0, 0}},
                   {{4, 5, 0}, {4, 3, 0}}}},
        SMoveCase{"AlignHorizontal",
                  kSquareAndTall,
                  SelectAllVerts,
                  NTZR::PRIMTYPE_VERTEX,
                  "AlignHorizontal",
                  {},
                  0.0,
                  {{{0, 0, 0}, {1.5, 0, 0}},
                   {{1, 1, 0}, {2.5, 1, 0}},
                   {{3, 2, 0}, {1.5, 2, 0}},
                   {{4, 5, 0}, {2.5, 5, 0}}}},
        SMoveCase{
            "CrushLeft",
            {{3, 1, {0, 0, 0}}},
            [](CMultiMeshUV& mesh) {
              // Three different U and V values: CrushLeft must bring each U to the smallest, 0.2,
              // and leave the V values 0.0, 0.1 and 0.2 as they are.
              SetUV(mesh, {0, 0, 0}, 0.2, 0.0);
              SetUV(mesh, {1, 0, 0}, 0.5, 0.1);
              SetUV(mesh, {2, 0, 0}, 0.9, 0.2);
              SelectVert(mesh, {0, 0, 0});
              SelectVert(mesh, {1, 0, 0});
              SelectVert(mesh, {2, 0, 0});
            },
            NTZR::PRIMTYPE_VERTEX,
            "CrushLeft",
            {},
            0.0,
            {{{0, 0, 0}, {0.2, 0, 0}}, {{1, 0, 0}, {0.2, 0.1, 0}}, {{2, 0, 0}, {0.2, 0.2, 0}}}},
        SMoveCase{"FlipAboutTheCentre",
                  kQuad,
                  SelectAllVerts,
                  NTZR::PRIMTYPE_VERTEX,
                  "FlipHorizontal",
                  {},
                  kLargest,
                  {{{0, 0, 0}, {1, 0, 0}}, {{1, 1, 0}, {0, 1, 0}}}},
        SMoveCase{"FlipAboutZero",
                  kQuad,
                  SelectAllVerts,
                  NTZR::PRIMTYPE_VERTEX,
                  "FlipHorizontal",
                  {},
                  0.0,
                  {{{0, 0, 0}, {0, 0, 0}}, {{1, 1, 0}, {-1, 1, 0}}}},
        SMoveCase{"FlipVerticalAboutOne",
                  kQuad,
                  SelectAllVerts,
                  NTZR::PRIMTYPE_VERTEX,
                  "FlipVertical",
                  {},
                  1.0,
                  {{{0, 0, 0}, {0, 2, 0}}, {{1, 1, 0}, {1, 1, 0}}}},
        SMoveCase{"SnapToGrid",
                  {{2, 2, {0, 0, 0}}},
                  [](CMultiMeshUV& mesh) {
                    // In cells of 0.5 x 0.25 this is (1.48, 1.2), which lands on cell (1, 1), so
                    // (0.5, 0.25).
                    SetUV(mesh, {0, 0, 0}, 0.74, 0.30);
                    // Exactly half a cell below zero in both directions. The expected result is
                    // cell -1, so (-0.5, -0.25); cutting off the fraction would give 0 instead.
                    SetUV(mesh, {1, 0, 0}, -0.25, -0.125);
                    SetUV(mesh, {1, 1, 0}, 0.74, 0.30);  // inside the island
                    SelectVert(mesh, {0, 0, 0});
                    SelectVert(mesh, {1, 0, 0});
                    // The middle vertex of the 2 x 2 patch is selected too, yet it keeps its UV
                    // because it is not on the island's border. It still needs a record, or
                    // TargetOf fails.
                    SelectVert(mesh, {1, 1, 0});
                  },
                  NTZR::PRIMTYPE_VERTEX,
                  "SnapToGrid",
                  {0.5, 0.25},
                  0.0,
                  {{{0, 0, 0}, {0.5, 0.25, 0}},
                   {{1, 0, 0}, {-0.5, -0.25, 0}},
                   {{1, 1, 0}, {0.74, 0.30, 0}}}},
        SMoveCase{"FitToGridLarger",
                  kQuad,
                  QuadWithUVBox(0.2, 0.7, 0.1, 0.4),
                  NTZR::PRIMTYPE_VERTEX,
                  "FitToGridLarger",
                  {1, 1},
                  0.0,
                  {{{0, 0, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 1, 0}}}},
        SMoveCase{"FitToGridSmaller",
                  kQuad,
                  QuadWithUVBox(0.2, 0.7, 0.1, 0.4),
                  NTZR::PRIMTYPE_VERTEX,
                  "FitToGridSmaller",
                  {1, 1},
                  0.0,
                  {{{0, 0, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 1, 0}}}},
        SMoveCase{"FitToGridClosest",
                  kQuad,
                  QuadWithUVBox(0.2, 0.4, 0.0, 1.0),
                  NTZR::PRIMTYPE_VERTEX,
                  "FitToGridClosest",
                  {1, 1},
                  0.0,
                  {{{0, 0, 0}, {0, 0, 0}}, {{1, 1, 0}, {1, 1, 0}}}},
        SMoveCase{"SingleEdgeHorizontalize",
                  kQuad,
                  [](CMultiMeshUV& mesh) {
                    // In XYZ this edge is vertical; the UVs make it a diagonal from (0, 0) to (1,
                    // 1). Horizontalize then puts both ends at the mean V 0.5 and keeps their U,
                    // so the ends stay apart.
                    SetUV(mesh, {1, 1, 0}, 1.0, 1.0);
                    SetUV(mesh, {1, 0, 0}, 0.0, 0.0);
                    // For the edge kind the selection is read from the edge, so no vertex is
                    // selected here.
                    mesh.GetEdge(NTZRTest::EdgeAt(mesh, {1, 0, 0}, {1, 1, 0}))
                        .SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
                  },
                  NTZR::PRIMTYPE_EDGE,
                  "Horizontalize",
                  {},
                  0.0,
                  {{{1, 0, 0}, {0, 0.5, 0}}, {{1, 1, 0}, {1, 0.5, 0}}}},
        SMoveCase{"VertexVerticalize",
                  {{2, 1, {0, 0, 0}}},
                  [](CMultiMeshUV& mesh) {
                    // Opposite corners of the strip, with no edge between them, still form one
                    // set: both go to the mean U of 0 and 2, which is 1, and keep their V.
                    SelectVert(mesh, {0, 0, 0});
                    SelectVert(mesh, {2, 1, 0});
                  },
                  NTZR::PRIMTYPE_VERTEX,
                  "Verticalize",
                  {},
                  0.0,
                  {{{0, 0, 0}, {1, 0, 0}}, {{2, 1, 0}, {1, 1, 0}}}},
        SMoveCase{"VertexAlign",
                  {{2, 1, {0, 0, 0}}},
                  [](CMultiMeshUV& mesh) {
                    // Lifts the middle of three points, giving (0, 0), (1, 0.3) and (2, 0). The
                    // best-fitting line through them is level at the mean V, 0.3 / 3 = 0.1, and
                    // the points drop onto it with U unchanged.
                    SetUV(mesh, {1, 0, 0}, 1.0, 0.3);
                    SelectVert(mesh, {0, 0, 0});
                    SelectVert(mesh, {1, 0, 0});
                    SelectVert(mesh, {2, 0, 0});
                  },
                  NTZR::PRIMTYPE_VERTEX,
                  "Align",
                  {},
                  0.0,
                  {{{0, 0, 0}, {0, 0.1, 0}}, {{1, 0, 0}, {1, 0.1, 0}}, {{2, 0, 0}, {2, 0.1, 0}}}}),
    [](const testing::TestParamInfo<SMoveCase>& info) { return info.param.name; });

// The scale is the square root of UV area over 3D area, sqrt(1 / 4) = 0.5, and the UV centre (3.5,
// 1.5) is kept. A vertex at X 2 therefore gets U 0.5 * (2 - 1) + 3.5 = 4.
TEST(GeometricalMoves, ProjectAvgNormalLaysTheGroupOutByItsPlaneKeepingTheUVArea) {
  CTessora lib;
  // Four unit quads in z = 0: 3D area 4; UVs halved: UV area 1.
  NTZRTest::BuildPatches(lib, {{2, 2, {0, 0, 0}}});
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    // W starts at 0.7 so that the check for exactly 0 further down proves the projection resets
    // it.
    mesh.GetVert(v).SetUVW(p.x * 0.5 + 3.0, p.y * 0.5 + 1.0, 0.7);
  }
  SelectAllVerts(mesh);
  const NTZR::CTriUV& tri = mesh.GetTri(0);
  const CVector3 a = mesh.GetVert(tri.GetVertID(0)).GetXYZ();
  // The winding BuildPatches produces is not assumed; the facing is measured from the first
  // triangle and the expected V sign follows from it.
  const CVector3 normal = (mesh.GetVert(tri.GetVertID(1)).GetXYZ() - a)
                              .Cross(mesh.GetVert(tri.GetVertID(2)).GetXYZ() - a);
  // Facing -Z the layout comes out mirrored in V.
  const double side = normal.z > 0.0 ? 1.0 : -1.0;
  const CVertexIOs records = CVertexMoves::GeometricalMoves(NTZR::PRIMTYPE_VERTEX, true,
                                                            "ProjectAvgNormal", mesh, {}, 0.0);
  ASSERT_EQ(records.size(), mesh.GetVertsNB());
  for (const NTZR::CVertexIO& record : records) {
    const CVector3 p = mesh.GetIsland(0).GetVert(record.SubVertID).GetXYZ();
    EXPECT_NEAR(record.xyz.x, 0.5 * (p.x - 1.0) + 3.5, kTolerance);
    EXPECT_NEAR(record.xyz.y, side * 0.5 * (p.y - 1.0) + 1.5, kTolerance);
    EXPECT_EQ(record.xyz.z, 0.0);
  }
}

TEST(GeometricalMoves, ProjectBoxPicksTheNearestAxisAndAFlatSetStays) {
  CTessora lib;
  // A quad standing in the plane y = 0 (normal +-Y), turned about Z so that
  // its normal becomes +-(0.6, 0.8, 0): the box direction is +-(0, 1, 0).
  NTZRTest::BuildPatches(lib, {{1, 1, {0, 0, 0}, true}});
  CMultiMeshUV& mesh = lib.GetMesh();
  // Cosine and sine of the turn. Their squares, 0.64 and 0.36, add up to 1, so the quad keeps its
  // 3D area of 1.
  const double c = 0.8;
  const double s = -0.6;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetXYZ(CVector3(c * p.x - s * p.y, s * p.x + c * p.y, p.z));
    // Uses the position from before the turn, so the UVs form the upright unit square with area 1
    // and centre (0.5, 0.5).
    mesh.GetVert(v).SetUVW(p.x, p.z, 0.0);
  }
  SelectAllVerts(mesh);
  const NTZR::CTriUV& tri = mesh.GetTri(0);
  const CVector3 a = mesh.GetVert(tri.GetVertID(0)).GetXYZ();
  CVector3 normal = (mesh.GetVert(tri.GetVertID(1)).GetXYZ() - a)
                        .Cross(mesh.GetVert(tri.GetVertID(2)).GetXYZ() - a);
  normal.Normalize();
  // Makes sure the setup really is tilted with Y as the larger part; otherwise the choice of the Y
  // axis below would prove nothing.
  ASSERT_NEAR(std::fabs(normal.x), 0.6, 1e-9);
  ASSERT_NEAR(std::fabs(normal.y), 0.8, 1e-9);
  const double side = normal.y > 0.0 ? 1.0 : -1.0;
  const CVertexIOs records =
      CVertexMoves::GeometricalMoves(NTZR::PRIMTYPE_VERTEX, true, "ProjectBox", mesh, {}, 0.0);
  // n = (0, side, 0): u = (1, 0, 0), v = n x u = (0, 0, -side); k = sqrt(Auv / A3)
  // with the UVs the quad's original unit square (area 1) and A3 = 1.
  double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    minX = std::min(minX, mesh.GetVert(v).GetXYZ().x);
    maxX = std::max(maxX, mesh.GetVert(v).GetXYZ().x);
    minZ = std::min(minZ, mesh.GetVert(v).GetXYZ().z);
    maxZ = std::max(maxZ, mesh.GetVert(v).GetXYZ().z);
  }
  for (const NTZR::CVertexIO& record : records) {
    const NTZR::CVertexUV& vert = mesh.GetIsland(0).GetVert(record.SubVertID);
    const CVector3 p = vert.GetXYZ();
    // After the turn X spans 0 to 0.8, so U runs from 0.1 to 0.9. The width shrinks because the
    // scale uses the quad's true area 1 and not its projected area 0.8.
    EXPECT_NEAR(record.xyz.x, p.x - (minX + maxX) / 2.0 + 0.5, 1e-9);
    EXPECT_NEAR(record.xyz.y, -side * (p.z - (minZ + maxZ) / 2.0) + 0.5, 1e-9);
  }

  // Without 3D area there is nothing to project on: the UVs stay.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) mesh.GetVert(v).SetXYZ(CVector3(1, 2, 3));
  const std::vector<CVector3> before = NTZRTest::ReadUVWs(mesh);
  for (const char* mode : {"ProjectBox", "ProjectAvgNormal"}) {
    const CVertexIOs flat =
        CVertexMoves::GeometricalMoves(NTZR::PRIMTYPE_VERTEX, true, mode, mesh, {}, 0.0);
    for (const NTZR::CVertexIO& record : flat) {
      const CVector3 uvw = mesh.GetIsland(0).GetVert(record.SubVertID).GetUVW();
      EXPECT_EQ(record.xyz, uvw) << mode;
      // With all vertices on one point the 3D area is 0, and a scale of sqrt(Auv / 0) would bring
      // infinities or NaN into the UVs.
      EXPECT_TRUE(std::isfinite(record.xyz.x)) << mode;
    }
  }
}

TEST(GeometricalMoves, UnsupportedCombinationsAndBadGridSizesAreRefused) {
  CTessora lib;
  NTZRTest::BuildPatches(lib, kQuad);
  CMultiMeshUV& mesh = lib.GetMesh();
  SelectAllVerts(mesh);
  const auto message = [&](NTZR::PRIMTYPES kind, const char* mode, CVector2 grid) {
    return NTZRTest::ThrownMessage(
        [&] { CVertexMoves::GeometricalMoves(kind, true, mode, mesh, grid, 0.0); });
  };
  // Kind and mode are matched as a pair and with case: AlignLeft is refused for polygons, and its
  // lower-case spelling is refused for vertices.
  EXPECT_EQ(message(NTZR::PRIMTYPE_VERTEX, "Parallelize", {}), kNotImplemented);
  EXPECT_EQ(message(NTZR::PRIMTYPE_POLYGON, "AlignLeft", {}), kNotImplemented);
  EXPECT_EQ(message(NTZR::PRIMTYPE_VERTEX, "alignleft", {}), kNotImplemented);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const char* mode : {"SnapToGrid", "FitToGridLarger", "FitToGridClosest"}) {
    // The bad value sits in U in one size and in V in others, so both parts must be tested. NaN
    // needs care: a check written as size <= 0 is false for it and would let it through.
    for (const CVector2 grid :
         {CVector2(0, 0), CVector2(1, -1), CVector2(nan, 1), CVector2(1, inf)}) {
      // rfind with position 0 can match at the start alone, so this compares the beginning of the
      // message and leaves the rest free.
      EXPECT_EQ(
          message(NTZR::PRIMTYPE_VERTEX, mode, grid).rfind("The grid size must be positive", 0), 0u)
          << mode << " " << grid.x << " " << grid.y;
    }
  }
  // Snapping far from the origin does not pass through 32-bit integers.
  SetUV(mesh, {0, 0, 0}, 3e12 + 0.3, -5e11 - 0.6);
  const CVertexIOs snapped =
      CVertexMoves::GeometricalMoves(NTZR::PRIMTYPE_VERTEX, true, "SnapToGrid", mesh, {1, 1}, 0.0);
  const CVector3 far = TargetOf(mesh, snapped, {0, 0, 0});
  // Exact comparison is possible because doubles hold whole numbers up to 2^53, about 9e15,
  // without loss, while 3e12 is far beyond the 32-bit limit of about 2.1e9.
  EXPECT_EQ(far.x, 3e12);
  EXPECT_EQ(far.y, -5e11 - 1.0);
}

}  // namespace
