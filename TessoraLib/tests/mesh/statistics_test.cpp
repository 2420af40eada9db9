/*
 * Compares the figures a mesh document returns by path, such as "SMax" or "Quality.SPlus", with
 * values worked out separately from it. One test sums them from the raw triangles of an OBJ file;
 * the others use small quads whose lengths and areas can be worked out by hand. A test builds a
 * document, often overwrites its texture coordinates or flags, and then reads the figures. Stretch
 * is the square root of a triangle's UV area over its 3D area, so it is a length factor. The last
 * tests cover a mesh with no islands, a filled hole, recomputation after changes and a value of
 * the wrong type.
 */
#include "mesh/cmultimeshuv_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cbox3d.h"
#include "value/cprogress.h"

namespace {

using NTZR::CBox3D;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
using NTZRTest::BuildDocument;
using NTZRTest::BuildRing;
using NTZRTest::MeshOf;

constexpr double kLargestDouble = std::numeric_limits<double>::max();

// The tolerance is relative above magnitude 1 and absolute below it: with 1e-9, an expected 200
// may be off by 2e-7, while an expected 0.01 may be off by 1e-9.
void ExpectRelativelyNear(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::abs(expected))) << what;
}

// ---- A real mesh, against the OBJ file ---------------------------------------------------

// The texture coordinates the test gives every vertex: a projection onto the
// x-z plane, under which most of the surface faces away (clockwise) and some
// of it does not.
CVector3 ProjectedUV(const CVector3& p) { return {p.x, p.z, 0.0}; }

// Twice the signed area of the triangle in x and y, positive when a, b, c run counter-clockwise:
// (0,0), (1,0), (0,1) gives 1. Callers halve it.
double Cross2D(const CVector3& a, const CVector3& b, const CVector3& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Everything the statistics should come to, summed straight from the file's
// triangles and edges.
struct SExpected {
  double area3D = 0.0;
  // Sums magnitudes, so clockwise triangles add to it instead of cancelling the others.
  double areaUV = 0.0;
  // Sum over the clockwise triangles alone, kept signed, so it is zero or less.
  double negativeUVArea = 0.0;
  // Summed per triangle, so an edge shared by two triangles counts twice.
  double perimeters = 0.0;
  double border3D = 0.0;
  double borderUV = 0.0;
  CBox3D box3D;
  CBox3D boxUV;
  std::vector<double> stretch;  // signed, one per triangle
};

// One pass over the faces gathers areas, stretches, perimeters and boxes and counts how often each
// edge is used; a second pass over those counts picks out the border.
SExpected ComputeFromSoup(const NTZRTest::SObjSoup& soup) {
  SExpected expected;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edgeUses;
  for (const auto& face : soup.polygons) {
    // ASSERT_EQ cannot be used in a function that returns a value, so a face of another size is
    // recorded as a failure and the loop carries on with its first three corners.
    EXPECT_EQ(face.size(), 3u) << "a triangle mesh is needed for exact areas";
    const CVector3& a = soup.positions[face[0]];
    const CVector3& b = soup.positions[face[1]];
    const CVector3& c = soup.positions[face[2]];
    const double area = 0.5 * (b - a).Cross(c - a).Length();
    const double areaUV = 0.5 * Cross2D(ProjectedUV(a), ProjectedUV(b), ProjectedUV(c));
    expected.area3D += area;
    expected.areaUV += std::abs(areaUV);
    if (areaUV < 0.0) expected.negativeUVArea += areaUV;
    // UVs at twice the size give four times the area and a stretch of 2. The sign records the
    // orientation. The division relies on no triangle having zero 3D area.
    expected.stretch.push_back(std::copysign(std::sqrt(std::abs(areaUV) / area), areaUV));
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t from = face[k];
      const std::uint32_t to = face[(k + 1) % 3];
      expected.perimeters += (soup.positions[to] - soup.positions[from]).Length();
      // The smaller id goes first, so the two triangles sharing an edge reach the same entry
      // although they usually run along it in opposite directions.
      ++edgeUses[{std::min(from, to), std::max(from, to)}];
      expected.box3D.Extend(soup.positions[from]);
      expected.boxUV.Extend(ProjectedUV(soup.positions[from]));
    }
  }
  for (const auto& [edge, uses] : edgeUses) {
    // An edge used by a single triangle lies on the border.
    if (uses != 1) continue;
    const CVector3& a = soup.positions[edge.first];
    const CVector3& b = soup.positions[edge.second];
    expected.border3D += (b - a).Length();
    expected.borderUV += (ProjectedUV(b) - ProjectedUV(a)).Length();
  }
  return expected;
}

TEST(MeshStatistics, RealMeshAgainstItsOwnTriangles) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // An open single-island scan of 49954 triangles with one border loop: no
  // hole is filled and no triangle is degenerate, so every figure follows
  // from the file alone.
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("pizza_uv.obj");
  CRef ref(new CMultiMeshUV(nullptr));
  CMultiMeshUV& mesh = MeshOf(ref);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  // Each UV is derived from the vertex's own position, so this does not depend on how the mesh
  // numbers its vertices compared with the file.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    mesh.GetVert(v).SetUVW(ProjectedUV(mesh.GetVert(v).GetXYZ()));
  }
  // Three different vertices are marked, which the count of 3 below relies on; the OR keeps their
  // other flags.
  for (const std::uint32_t v : {3u, 50u, 700u}) {
    mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() |
                                  NTZR::CVertexUV::PROPERTY_SELECTED);
  }

  const SExpected expected = ComputeFromSoup(soup);
  double smallest = kLargestDouble;
  double largest = 0.0;
  double sum = 0.0;
  // Signs are dropped here: a clockwise triangle counts by the size of its stretch.
  for (const double s : expected.stretch) {
    smallest = std::min(smallest, std::abs(s));
    largest = std::max(largest, std::abs(s));
    sum += std::abs(s);
  }
  // One island: the area-weighted mean is the island's own mean.
  const double average = sum / static_cast<double>(expected.stretch.size());
  double minusSum = 0.0;
  double plusSum = 0.0;
  int minusCount = 0;
  int plusCount = 0;
  // Triangles below the average and those at or above it are averaged separately, each stretch
  // first divided by the average.
  for (const double s : expected.stretch) {
    const double t = s / average;
    (t < 1.0 ? minusSum : plusSum) += t;
    ++(t < 1.0 ? minusCount : plusCount);
  }
  // Both counts are divisors below, and a negative area makes sure the mesh really has clockwise
  // triangles to test.
  ASSERT_GT(minusCount, 0);
  ASSERT_GT(plusCount, 0);
  ASSERT_LT(expected.negativeUVArea, 0.0);

  constexpr double kTolerance = 1e-9;
  EXPECT_EQ(mesh.GetIntByPath("NonFillInPolysNB"), static_cast<int>(soup.polygons.size()));
  ExpectRelativelyNear(mesh.GetDoubleByPath("Area3D"), expected.area3D, kTolerance, "Area3D");
  ExpectRelativelyNear(mesh.GetDoubleByPath("AreaUV"), expected.areaUV, kTolerance, "AreaUV");
  // Box bounds are coordinates picked out, not sums, so they are compared exactly.
  EXPECT_EQ(mesh.GetBox3dByPath("BBox3D"), expected.box3D);
  EXPECT_EQ(mesh.GetBox3dByPath("BBoxUV"), expected.boxUV);
  ExpectRelativelyNear(mesh.GetDoubleByPath("SMin"), smallest, kTolerance, "SMin");
  ExpectRelativelyNear(mesh.GetDoubleByPath("SMax"), largest, kTolerance, "SMax");
  ExpectRelativelyNear(mesh.GetDoubleByPath("SAvg"), average, kTolerance, "SAvg");
  ExpectRelativelyNear(mesh.GetDoubleByPath("SNormMin"), smallest / average, kTolerance,
                       "SNormMin");
  ExpectRelativelyNear(mesh.GetDoubleByPath("SNormMax"), largest / average, kTolerance, "SNormMax");
  ExpectRelativelyNear(mesh.GetDoubleByPath("SQ"), std::sqrt(smallest / largest), kTolerance, "SQ");

  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.TotalBorderL3D"), expected.border3D,
                       kTolerance, "TotalBorderL3D");
  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.TotalBorderLUV"), expected.borderUV,
                       kTolerance, "TotalBorderLUV");
  EXPECT_EQ(mesh.GetIntByPath("Quality.NumSelectedVert"), 3);
  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.SMinus"), minusSum / minusCount, kTolerance,
                       "SMinus");
  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.SPlus"), plusSum / plusCount, kTolerance,
                       "SPlus");
  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.NegativeUVArea"), expected.negativeUVArea,
                       kTolerance, "NegativeUVArea");
  ExpectRelativelyNear(mesh.GetDoubleByPath("Quality.PolygonPerimeterSum3D"), expected.perimeters,
                       kTolerance, "PolygonPerimeterSum3D");
}

// ---- Combining islands -----------------------------------------------------------------

// Three unit quads far apart, one island each, laid out at 2, 5 and 3 times
// their size: each island's stretch is that factor everywhere, and its UV
// area the factor squared.
CRef BuildThreeScaledQuads() {
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t q = 0; q < 3; ++q) {
    const double x = 10.0 * q;
    for (const CVector3& p :
         {CVector3(x, 0, 0), CVector3(x + 1, 0, 0), CVector3(x + 1, 1, 0), CVector3(x, 1, 0)}) {
      positions.push_back(p);
    }
    // The quads share no vertex ids (the second uses 4 to 7), which is what keeps them separate
    // islands.
    quads.push_back({4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3});
  }
  CRef ref = BuildDocument(positions, quads, false);
  CMultiMeshUV& mesh = MeshOf(ref);
  const double factors[3] = {2.0, 5.0, 3.0};
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh.GetVert(v);
    // The quads start at x = 0, 10 and 20 and are 1 wide, so truncating x / 10 gives the quad's
    // index: x = 21 gives 2.
    const double factor = factors[static_cast<int>(vertex.GetXYZ().x / 10.0)];
    // The offset is scaled along with the shape, so in U the quads span 0 to 2, 50 to 55 and 60 to
    // 63.
    vertex.SetUVW(vertex.GetXYZ() * factor);
  }
  return ref;
}

TEST(MeshStatistics, StretchFiguresCombineTheIslands) {
  const CRef ref = BuildThreeScaledQuads();
  const CMultiMeshUV& mesh = MeshOf(ref);
  ASSERT_EQ(mesh.GetIslandsNB(), 3u);
  // Weighted by UV area: (4 * 2 + 25 * 5 + 9 * 3) / (4 + 25 + 9).
  const double average = 160.0 / 38.0;
  constexpr double kTolerance = 1e-12;
  EXPECT_NEAR(mesh.GetDoubleByPath("AreaUV"), 38.0, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("Area3D"), 3.0, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("SMax"), 5.0, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("SMin"), 2.0, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("SAvg"), average, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("SNormMin"), 2.0 / average, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("SNormMax"), 5.0 / average, kTolerance);
  // Stretch is uniform within each island, so each island's own ratio is 1. The extremes of the
  // whole mesh would give sqrt(2 / 5), about 0.63.
  EXPECT_NEAR(mesh.GetDoubleByPath("SQ"), 1.0, kTolerance);
  // Two triangles per island: those at 2 and 3 fall below the average.
  EXPECT_NEAR(mesh.GetDoubleByPath("Quality.SMinus"), (2.0 + 3.0) / 2.0 / average, kTolerance);
  EXPECT_NEAR(mesh.GetDoubleByPath("Quality.SPlus"), 5.0 / average, kTolerance);
  EXPECT_EQ(mesh.GetBox3dByPath("BBoxUV"), CBox3D(0, 63, 0, 5, 0, 0));
  // Three unit squares with a perimeter of 4 each; the diagonals that split them into triangles
  // are not polygon sides.
  EXPECT_NEAR(mesh.GetDoubleByPath("Quality.PolygonPerimeterSum3D"), 12.0, kTolerance);
}

TEST(MeshStatistics, IslandsWithoutTextureAreaGiveFiniteNormalisedFigures) {
  // Every UV at the origin: the average stretch is 0, and the figures divided
  // by it come out as 0 rather than inf or NaN.
  const CRef ref = BuildThreeScaledQuads();
  CMultiMeshUV& mesh = MeshOf(ref);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) mesh.GetVert(v).SetUVW(0.0, 0.0, 0.0);
  ASSERT_EQ(mesh.GetDoubleByPath("SAvg"), 0.0);
  // Comparing with 0.0 also catches NaN, which equals nothing.
  for (const char* key : {"SNormMin", "SNormMax", "Quality.SMinus", "Quality.SPlus"}) {
    EXPECT_EQ(mesh.GetDoubleByPath(key), 0.0) << key;
  }
}

// With nothing to combine, sums and maxima read 0 and minima read the largest double. "SNormMin"
// keeps that value too, although the average is 0.
TEST(MeshStatistics, MeshWithoutIslands) {
  CRef ref(new CMultiMeshUV(nullptr));
  CMultiMeshUV& mesh = MeshOf(ref);
  EXPECT_EQ(mesh.GetDoubleByPath("SMax"), 0.0);
  EXPECT_EQ(mesh.GetDoubleByPath("SMin"), kLargestDouble);
  EXPECT_EQ(mesh.GetDoubleByPath("SAvg"), 0.0);
  EXPECT_EQ(mesh.GetDoubleByPath("SNormMax"), 0.0);
  EXPECT_EQ(mesh.GetDoubleByPath("SNormMin"), kLargestDouble);
  EXPECT_EQ(mesh.GetDoubleByPath("SQ"), kLargestDouble);
  EXPECT_EQ(mesh.GetDoubleByPath("Area3D"), 0.0);
  EXPECT_EQ(mesh.GetDoubleByPath("AreaUV"), 0.0);
  EXPECT_FALSE(mesh.GetBox3dByPath("BBox3D").IsValid());
  EXPECT_FALSE(mesh.GetBox3dByPath("BBoxUV").IsValid());
  EXPECT_EQ(mesh.GetIntByPath("NonFillInPolysNB"), 0);
  EXPECT_EQ(mesh.GetDoubleByPath("Quality.TotalBorderL3D"), 0.0);
  EXPECT_EQ(mesh.GetIntByPath("SizeInMem"), static_cast<int>(mesh.GetSizeInMem()));
}

TEST(MeshStatistics, FilledHoleRimIsNoBorderAndNoOwnPolygon) {
  // Four quads around a square hole of side 2 inside a square of side 4; the
  // inner loop is filled.
  const CRef ref = BuildRing(true);
  const CMultiMeshUV& mesh = MeshOf(ref);
  ASSERT_EQ(mesh.GetPolysNB(), 5u);
  EXPECT_EQ(mesh.GetIntByPath("NonFillInPolysNB"), 4);
  // Only the outer square counts, 4 sides of 4; the hole's rim would add another 8. The UV length
  // is the same because BuildDocument starts UVW equal to XYZ.
  EXPECT_DOUBLE_EQ(mesh.GetDoubleByPath("Quality.TotalBorderL3D"), 16.0);
  EXPECT_DOUBLE_EQ(mesh.GetDoubleByPath("Quality.TotalBorderLUV"), 16.0);
  // The filling polygon's sides are the rim: 4 x 4 trapezoid sides plus 8.
  const double trapezoids = 4.0 * (4.0 + 2.0 + 2.0 * std::sqrt(2.0));
  // Each trapezoid has sides 4 and 2 and two slanted ones of sqrt(2), so the four come to about
  // 35.31 and the total to about 43.31.
  EXPECT_DOUBLE_EQ(mesh.GetDoubleByPath("Quality.PolygonPerimeterSum3D"), trapezoids + 8.0);
}

TEST(MeshStatistics, QualityIsComputedAtEveryReadAndAreasOnlyAfterAChange) {
  const CRef ref = BuildThreeScaledQuads();
  CMultiMeshUV& mesh = MeshOf(ref);
  EXPECT_EQ(mesh.GetIntByPath("Quality.NumSelectedVert"), 0);
  // The value is read before its version is taken, so that the stamp belongs to an up-to-date
  // area.
  const std::uint32_t areaStamp = [&mesh] {
    mesh.GetDoubleByPath("AreaUV");
    return mesh.GetNode("AreaUV")->GetVersion();
  }();
  // A flag moves no stamp; "Quality" sees it all the same.
  mesh.GetVert(0).SetProperties(mesh.GetVert(0).GetProperties() |
                                NTZR::CVertexUV::PROPERTY_SELECTED);
  EXPECT_EQ(mesh.GetIntByPath("Quality.NumSelectedVert"), 1);
  // Another read gives the area a chance to be recomputed; the unchanged version shows that it was
  // not.
  mesh.GetDoubleByPath("AreaUV");
  EXPECT_EQ(mesh.GetNode("AreaUV")->GetVersion(), areaStamp);
  // A UV move reaches the sum through the island's marker.
  mesh.GetVert(0).SetUVW(-1.0, 0.0, 0.0);
  EXPECT_NE(mesh.GetDoubleByPath("AreaUV"), 38.0);
  EXPECT_NE(mesh.GetNode("AreaUV")->GetVersion(), areaStamp);
}

TEST(MeshStatistics, IslandValueOfAnotherTypeIsATypeError) {
  const CRef ref = BuildThreeScaledQuads();
  CMultiMeshUV& mesh = MeshOf(ref);
  // Puts text where the sum over the islands needs a number, in the middle island only.
  mesh.GetIsland(1).Add("AreaUV", NTZR::NewVal("none"));
  try {
    mesh.GetDoubleByPath("AreaUV");
    // Reached only if the read returns normally; without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE() << "no exception";
  } catch (const CVal::CExBadType& error) {
    EXPECT_EQ(error.GetName(), "AreaUV");
  }
}

}  // namespace
