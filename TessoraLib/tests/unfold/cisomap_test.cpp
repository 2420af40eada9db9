/*
 * Checks CIsomap's cotangent matrix, local targets, right-hand side, area, area gradient and
 * energy against independently built answers. Most tests build a mesh document, take its island 0,
 * flatten the surface with ComputeGeoTris, choose a layout, and pass both to the term under test.
 * Coordinate vectors, matrices and right-hand sides share one numbering: the vertex with island
 * index i has u at 2i and v at 2i + 1. The expected matrices and right-hand sides are summed per
 * triangle with the helpers below, so their angle rejection, clamp and fill-in rule must match
 * those of the code they check.
 */
#include "unfold/cisomap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"

namespace NTZR {
namespace {

using NTZRTest::MeshOf;

// Bound for quantities of order one; ExpectSameMatrix widens it in proportion to the expected
// entry.
constexpr double kTolerance = 1e-9;
// Clamp for the cotangent weights. The same value goes to CIsomap and to Cot, since a different
// clamp on one side would make sliver triangles disagree.
constexpr double kMinAngle = 1e-5;

using CDense = std::map<std::pair<std::uint32_t, std::uint32_t>, double>;

// The matrix as (row, column) -> value, repeated elements summed.
CDense ToDense(const CSMatrix& m) {
  // A missing key starts at 0.0 through the map's operator[], so the += sums repeated elements of
  // one position without a separate first-insert case.
  CDense dense;
  for (std::uint32_t c = 0; c < m.GetColumnCount(); ++c) {
    for (const CSElem& e : m.GetColumn(c)) dense[{e.row, c}] += e.value;
  }
  return dense;
}

// Turns corner k into the island's own vertex index, the one that addresses rows and coordinates.
// The mesh-wide vertex ID must not be used for that, because an island numbers its vertices
// separately.
std::uint32_t Corner(const CSubMesh& island, const CTriUV& tri, std::uint32_t k) {
  return island.GetVertSubID(tri.GetVertID(k));
}

// The 3D angle at corner k by atan2 of cross and dot: a second formulation
// beside the triangle's own arc cosine.
double Angle3D(const CTriUV& tri, std::uint32_t k) {
  // The cross product's length is never negative, so the result lies in 0 to pi without
  // normalising the edges. Edges (1,0,0) and (0,1,0) give atan2(1, 0), a right angle. A collapsed
  // edge gives atan2(0, 0) = 0, which Counts then rejects.
  const CVector3& p = tri.GetVert(k).GetXYZ();
  const CVector3 a = tri.GetVert((k + 1) % 3).GetXYZ() - p;
  const CVector3 b = tri.GetVert((k + 2) % 3).GetXYZ() - p;
  return std::atan2(a.Cross(b).Length(), a.Dot(b));
}

// Must be asked before Cot, which would turn an angle of 0 into a large finite weight instead of
// dropping it. Doubles near pi lie about 4e-16 apart, so the second test in effect requires the
// angle to be below pi.
bool Counts(double angle) {
  return angle > 1.1754943508222875e-38 && std::numbers::pi - angle > 1.1754943508222875e-38;
}

// Clamping keeps the sine away from zero, so the weight stays finite: with kMinAngle at 1e-5 its
// magnitude is at most about 1e5. Obtuse angles give negative weights.
double Cot(double angle) {
  const double clamped = std::min(std::numbers::pi - kMinAngle, std::max(kMinAngle, angle));
  return std::cos(clamped) / std::sin(clamped);
}

// Triangles flagged as fill-in weigh only when fillHole is set; the others take part either way.
bool TakesPart(const CTriUV& tri, bool fillHole) {
  return fillHole || !tri.HasProperty(CTriUV::PROPERTY_FILLIN);
}

// The cotangent Laplacian assembled triangle by triangle (each angle weights
// the edge opposite it), the usual way, to check the vertex-by-vertex build.
CDense TriangleAssembledLaplacian(const CSubMesh& island, bool fillHole) {
  // Each weight is subtracted at (a, b) and (b, a) and added to both diagonals, so the matrix is
  // symmetric and the rows of counted vertices sum to zero. A lone right isosceles triangle has
  // weights 0, 1 and 1: the right-angled corner gets diagonal 2, the other two get 1. An edge
  // shared by two triangles collects a weight from each.
  CDense dense;
  const std::uint32_t n = island.GetVertsNB();
  std::vector<double> diagonal(n, 0.0);
  std::vector<bool> counted(n, false);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (!TakesPart(tri, fillHole)) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const double angle = Angle3D(tri, k);
      if (!Counts(angle)) continue;
      const std::uint32_t a = Corner(island, tri, (k + 1) % 3);
      const std::uint32_t b = Corner(island, tri, (k + 2) % 3);
      // Recorded apart from the diagonal because cotangents can be zero or cancel, so a zero sum
      // does not prove that nothing was counted.
      counted[a] = counted[b] = true;
      const double w = Cot(angle);
      for (std::uint32_t c = 0; c < 2; ++c) {
        dense[{2 * a + c, 2 * b + c}] -= w;
        dense[{2 * b + c, 2 * a + c}] -= w;
      }
      diagonal[a] += w;
      diagonal[b] += w;
    }
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    // A vertex that no counted angle touches gets 1 on its diagonal, which keeps its two rows from
    // being empty.
    const double d = counted[v] ? diagonal[v] : 1.0;
    dense[{2 * v, 2 * v}] += d;
    dense[{2 * v + 1, 2 * v + 1}] += d;
  }
  return dense;
}

// Compares over the union of positions, reading an absent entry as zero. A stored explicit zero
// therefore passes, while a missing weight or a stray nonzero fails. The second loop is needed
// because the first sees only the expected positions.
void ExpectSameMatrix(const CDense& expected, const CDense& actual) {
  for (const auto& [key, value] : expected) {
    const auto found = actual.find(key);
    const double got = found == actual.end() ? 0.0 : found->second;
    EXPECT_NEAR(got, value, kTolerance * (1.0 + std::abs(value)))
        << "at (" << key.first << ", " << key.second << ")";
  }
  for (const auto& [key, value] : actual) {
    if (!expected.contains(key)) {
      EXPECT_NEAR(value, 0.0, kTolerance);
    }
  }
}

// Coordinates of every island vertex: f(XYZ).
template <class Map>
CFVector CoordsFromXYZ(const CSubMesh& island, Map map) {
  // Fills the layout in island vertex order, u before v, which is the order the matrix rows use.
  // The map receives the 3D position and returns the UV.
  CFVector coords(2 * island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVector2 p = map(island.GetVert(v).GetXYZ());
    coords[2 * v] = p.x;
    coords[2 * v + 1] = p.y;
  }
  return coords;
}

// The map x -> scale R(angle) x of the XY plane.
struct SRotationScale {
  // Ignores z, so it is a similarity only for surfaces flat in the XY plane. With angle pi/2 and
  // scale 2, (1, 0) goes to (0, 2). The determinant is scale squared, so orientation is kept.
  double angle;
  double scale;
  CVector2 operator()(const CVector3& p) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {scale * (c * p.x - s * p.y), scale * (s * p.x + c * p.y)};
  }
};

// Islands of different sizes, so that both the serial and the parallel
// loops (from 4096 triangles) run: a 3 x 3 grid and a 50 x 50 grid (5000
// triangles).
class CIsomapGridTest : public testing::TestWithParam<std::uint32_t> {};

// Compares the built matrix with the triangle sum, then tests a property that needs no reference:
// moving the whole layout by a constant must not change L x.
TEST_P(CIsomapGridTest, CotanMatrixMatchesTriangleAssemblyAndAnnihilatesConstants) {
  const CRef doc = NTZRTest::BuildGrid(GetParam());
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CSMatrix matrix;
  CIsomap::ComputeCotanMatrix(island, matrix, kMinAngle, false);
  ASSERT_EQ(matrix.GetRowCount(), 2 * island.GetVertsNB());
  ASSERT_EQ(matrix.GetColumnCount(), 2 * island.GetVertsNB());
  ExpectSameMatrix(TriangleAssembledLaplacian(island, false), ToDense(matrix));

  // Multiplying by ones yields the row sums. The grid's vertices all touch counted angles, so none
  // has the substitute diagonal 1, which would show up here as a product of 1.
  CFastVector<double> ones;
  ones.Resize(matrix.GetColumnCount(), 1.0);
  CFastVector<double> product;
  matrix.Multiply(ones, product);
  for (std::uint32_t i = 0; i < product.GetSize(); ++i) EXPECT_NEAR(product[i], 0.0, 1e-12);
}

TEST_P(CIsomapGridTest, SimilarUVsGiveTheirOwnRotationAndScaleAsTargets) {
  const CRef doc = NTZRTest::BuildGrid(GetParam());
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, true);
  const double angle = 0.7;
  const CFVector coords = CoordsFromXYZ(island, SRotationScale{angle, 3.0});

  // Reference scaled by 1.5: the UVs are twice the scaled reference.
  struct SCase {
    double mix;
    double expectedScale;
  };
  // The layout scale 3 over the reference scale 1.5 is a ratio of 2. The expected target scale
  // blends that with the rigid scale 1 as (1 - mix) * 2 + mix * 1, so mix 0.25 gives 1.5 + 0.25 =
  // 1.75.
  for (const SCase c : {SCase{0.0, 2.0}, SCase{1.0, 1.0}, SCase{0.25, 1.75}}) {
    std::vector<CMatrix2> targets;
    CIsomap::ComputeLs(island, coords, targets, geo, c.mix, 1.5);
    ASSERT_EQ(targets.size(), island.GetTrisNB());
    for (std::uint32_t t = 0; t < targets.size(); ++t) {
      const CMatrix2& l = targets[t];
      // The relations b = -c and d = a admit only a rotation times a scale, and hypot(a, c) is
      // then that scale. A reflection would fail them.
      EXPECT_NEAR(std::hypot(l.a, l.c), c.expectedScale, kTolerance);
      EXPECT_NEAR(l.b, -l.c, kTolerance);
      EXPECT_NEAR(l.d, l.a, kTolerance);
      // With any other mix the target's scale is pulled towards 1, so it no longer carries the
      // reference onto the UVs.
      if (c.mix != 0.0) continue;
      // The similarity target maps the scaled reference onto the UVs.
      const CTriUV& tri = island.GetTri(t);
      const std::uint32_t c0 = Corner(island, tri, 0);
      // A target has no translation, so edges from corner 0 are compared, which relies on the
      // reference placing corner 0 at the origin.
      for (std::uint32_t k = 1; k < 3; ++k) {
        const std::uint32_t ck = Corner(island, tri, k);
        const CVector2 mapped = l * CVector2(1.5 * geo[t].p[k].x, 1.5 * geo[t].p[k].y);
        EXPECT_NEAR(mapped.x, coords[2 * ck] - coords[2 * c0], 1e-9);
        EXPECT_NEAR(mapped.y, coords[2 * ck + 1] - coords[2 * c0 + 1], 1e-9);
      }
    }
  }
}

// The local/global step's fixed point: a layout that is a rotated copy of the
// scaled surface is its own solution, so L x equals the right-hand side.
TEST_P(CIsomapGridTest, RigidLayoutSolvesItsOwnGlobalStep) {
  const CRef doc = NTZRTest::BuildGrid(GetParam());
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const double scale = 0.5;
  // The layout uses the same scale that is passed for the reference, so the fitted ratio is 1 and
  // the mix of 0.5 blends 1 with 1. The targets are then pure rotations.
  const CFVector coords = CoordsFromXYZ(island, SRotationScale{-1.2, scale});
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  std::vector<CMatrix2> targets;
  CIsomap::ComputeLs(island, coords, targets, geo, 0.5, scale);
  CFVector rhs;
  // The right-hand side and the matrix must be given the same minimum angle and the same fillHole,
  // otherwise their weights differ and the fixed point no longer holds.
  CIsomap::ComputeRhs(island, targets, geo, rhs, kMinAngle, scale, coords, false);
  CSMatrix matrix;
  CIsomap::ComputeCotanMatrix(island, matrix, kMinAngle, false);
  CFastVector<double> product;
  matrix.Multiply(coords, product);
  ASSERT_EQ(rhs.GetSize(), product.GetSize());
  for (std::uint32_t i = 0; i < rhs.GetSize(); ++i) EXPECT_NEAR(rhs[i], product[i], 1e-9);
}

TEST_P(CIsomapGridTest, AreaIgnoresOrientationAndGradientMatchesFiniteDifferences) {
  const std::uint32_t n = GetParam();
  const CRef doc = NTZRTest::BuildGrid(n);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const CFVector coords = CoordsFromXYZ(island, SRotationScale{0.3, 2.0});
  // Scaling by 2 multiplies the grid's area n * n by 4: 36 for n = 3. The tolerance grows with the
  // area.
  EXPECT_NEAR(CIsomap::ComputeSurf(island, coords), 4.0 * n * n, 1e-9 * n * n);
  // Mirroring reverses the orientation of the triangles, so a plain signed sum would come out
  // negative here.
  const CFVector mirrored =
      CoordsFromXYZ(island, [](const CVector3& p) { return CVector2(p.x, -p.y); });
  EXPECT_NEAR(CIsomap::ComputeSurf(island, mirrored), double(n) * n, 1e-9 * n * n);

  // Jitter so that the triangles differ, then compare with central
  // differences at a few vertices.
  std::mt19937 random(7);
  // The cells are 2 wide after scaling, so shifts of at most 0.2 per coordinate cannot flip a
  // triangle. That matters because the absolute area has a kink at zero, where finite differences
  // would not match a gradient.
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  CFVector moved = coords;
  for (std::uint32_t i = 0; i < moved.GetSize(); ++i) moved[i] += jitter(random);
  const CFVector gradient = CIsomap::ComputeSurfGrad(island, moved);
  ASSERT_EQ(gradient.GetSize(), 2 * island.GetVertsNB());
  const double h = 1e-6;
  // Samples about 40 coordinates, since each sample costs two full area sums. With fewer than 40
  // coordinates the division gives 0, and the max keeps the loop advancing.
  for (std::uint32_t i = 0; i < moved.GetSize();
       i += std::max<std::uint32_t>(1, moved.GetSize() / 40)) {
    CFVector plus = moved, minus = moved;
    plus[i] += h;
    minus[i] -= h;
    // A triangle's signed area is linear in any single coordinate, so the central difference has
    // no truncation error and only rounding remains. At an area of 10000 one rounding unit is
    // about 2e-12, or 1e-6 after dividing by 2h, hence the 1e-5 bound.
    const double numeric =
        (CIsomap::ComputeSurf(island, plus) - CIsomap::ComputeSurf(island, minus)) / (2 * h);
    EXPECT_NEAR(gradient[i], numeric, 1e-5) << "entry " << i;
  }
}

// The energy, its largest density and the area come out to the same bits
// with one thread as with four (the optimiser's line search compares them),
// and a rigid layout's densities are all the isometric 4.
TEST_P(CIsomapGridTest, EnergyAndAreaDoNotDependOnTheThreadCount) {
  const CRef doc = NTZRTest::BuildGrid(GetParam());
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  // Equal weights summing to 1 make the energy a mean of the densities, which the last check of
  // this test depends on.
  const std::vector<double> weights(island.GetTrisNB(), 1.0 / island.GetTrisNB());
  const CFVector rigid = CoordsFromXYZ(island, SRotationScale{0.4, 1.0});
  EXPECT_NEAR(CIsomap::ComputeLargestEnergyDensity(island, rigid, geo, weights, 1.0, 1.0), 4.0,
              kTolerance);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> jitter(-0.1, 0.1);
  CFVector moved = rigid;
  for (std::uint32_t i = 0; i < moved.GetSize(); ++i) moved[i] += jitter(random);
  // omp_set_num_threads outlasts this test, so the caller's count is saved here and restored
  // before the comparisons.
  const int callerThreads = omp_get_max_threads();
  std::vector<double> figures;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    figures.push_back(CIsomap::ComputeEnergy(island, moved, geo, weights, 0.7, 1.0));
    figures.push_back(CIsomap::ComputeLargestEnergyDensity(island, moved, geo, weights, 0.7, 1.0));
    figures.push_back(CIsomap::ComputeSurf(island, moved));
  }
  omp_set_num_threads(callerThreads);
  // Entries 0 to 2 come from one thread and 3 to 5 from four, in the same order. EXPECT_EQ demands
  // identical values, because a tolerance would hide a sum that depends on how the loop was split.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(figures[k], figures[k + 3]) << k;
  // A mean cannot exceed its largest term, and the jitter makes the densities differ, so the
  // inequality is strict.
  EXPECT_GT(figures[1], figures[0]);
}

INSTANTIATE_TEST_SUITE_P(SerialAndParallel, CIsomapGridTest, testing::Values(3u, 50u));

TEST(CIsomapTest, FillInTrianglesWeighOnlyWithFillHoleButAlwaysCountInTheArea) {
  const CRef doc = NTZRTest::BuildRing(true);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  // Without a fill-in triangle both settings of fillHole would give the same matrix and the test
  // would prove nothing.
  ASSERT_GT(island.CountWithProperty(PRIMTYPE_TRIANGLE, CTriUV::PROPERTY_FILLIN), 0u);
  for (const bool fillHole : {false, true}) {
    CSMatrix matrix;
    CIsomap::ComputeCotanMatrix(island, matrix, kMinAngle, fillHole);
    ExpectSameMatrix(TriangleAssembledLaplacian(island, fillHole), ToDense(matrix));
  }
  // The flat ring with its hole filled covers the whole 4 x 4 square.
  const CFVector coords = CoordsFromXYZ(island, SRotationScale{0.0, 1.0});
  EXPECT_NEAR(CIsomap::ComputeSurf(island, coords), 16.0, 1e-12);

  // Targets only reach the right-hand side through the triangles that take
  // part: doubling the fill-in targets changes nothing without fillHole.
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  std::vector<CMatrix2> targets;
  CIsomap::ComputeLs(island, coords, targets, geo, 0.5, 1.0);
  std::vector<CMatrix2> changed = targets;
  // Only the fill-in targets are altered, so any difference between the paired right-hand sides
  // below comes from those triangles.
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    if (island.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN)) changed[t] = changed[t] * 2.0;
  }
  CFVector rhs, rhsChanged, rhsFilled, rhsFilledChanged;
  CIsomap::ComputeRhs(island, targets, geo, rhs, kMinAngle, 1.0, coords, false);
  CIsomap::ComputeRhs(island, changed, geo, rhsChanged, kMinAngle, 1.0, coords, false);
  CIsomap::ComputeRhs(island, targets, geo, rhsFilled, kMinAngle, 1.0, coords, true);
  CIsomap::ComputeRhs(island, changed, geo, rhsFilledChanged, kMinAngle, 1.0, coords, true);
  double changedWithFill = 0.0;
  for (std::uint32_t i = 0; i < rhs.GetSize(); ++i) {
    // Exact equality is meant: without fillHole the altered targets must not enter the sum at all.
    // The filled pair accumulates absolute differences so that opposite signs cannot cancel.
    EXPECT_EQ(rhs[i], rhsChanged[i]);
    changedWithFill += std::abs(rhsFilled[i] - rhsFilledChanged[i]);
  }
  EXPECT_GT(changedWithFill, 0.1);
}

TEST(CIsomapTest, CotanWeightClampsSmallAnglesAndDropsZeroAndStraightOnes) {
  // Exact 0 and pi must be dropped before clamping, since the clamp would lift them to 0.1 and pi
  // - 0.1. The angle 0.01 is clamped instead and weighs 1 / tan(0.1), about 9.97; its mirror near
  // pi weighs the negative of that.
  EXPECT_EQ(CIsomap::CotanWeight(0.0, 0.1), 0.0);
  EXPECT_EQ(CIsomap::CotanWeight(std::numbers::pi, 0.1), 0.0);
  EXPECT_NEAR(CIsomap::CotanWeight(0.01, 0.1), 1.0 / std::tan(0.1), 1e-12);
  EXPECT_NEAR(CIsomap::CotanWeight(std::numbers::pi - 0.01, 0.1), -1.0 / std::tan(0.1), 1e-12);
  EXPECT_NEAR(CIsomap::CotanWeight(std::numbers::pi / 3, 0.1), 1.0 / std::sqrt(3.0), 1e-12);
}

// A triangle flat in 3D (corners on a line): its angles are 0, pi and 0, so
// nothing counts, every vertex gets the diagonal 1, and its degenerate
// reference gives the identity target.
TEST(CIsomapTest, DegenerateTriangleGivesIdentityRowsAndIdentityTarget) {
  // Built by hand: the document build would nudge the corners apart.
  NTZRTest::CHandBuiltDocument doc;
  doc.BuildPolygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  doc.LayOutIslands({{0}});
  const CSubMesh& island = doc.GetIsland(0);
  CSMatrix matrix;
  CIsomap::ComputeCotanMatrix(island, matrix, kMinAngle, false);
  CDense identity;
  // Three vertices with two coordinates each make six rows.
  for (std::uint32_t i = 0; i < 6; ++i) identity[{i, i}] = 1.0;
  ExpectSameMatrix(identity, ToDense(matrix));

  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  // The layout is collinear as well: the corners land on (0, 0), (0, 5) and (0, 10). The identity
  // must come out despite the stretch by 5 and the mix of 0.3.
  const CFVector coords =
      CoordsFromXYZ(island, [](const CVector3& p) { return CVector2(p.y, p.x * 5); });
  std::vector<CMatrix2> targets;
  CIsomap::ComputeLs(island, coords, targets, geo, 0.3, 1.0);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(targets[0].IsIdentity());
  // The zero-area triangle differentiates as a counter-clockwise one.
  const std::uint32_t c0 = Corner(island, island.GetTri(0), 0);
  const std::uint32_t c1 = Corner(island, island.GetTri(0), 1);
  const std::uint32_t c2 = Corner(island, island.GetTri(0), 2);
  // Puts the corners at u = 0, 1 and 2 on one horizontal line, so the signed area is exactly zero
  // and its sign cannot decide the gradient's direction.
  CFVector flat(6);
  flat[2 * c1] = 1.0;
  flat[2 * c2] = 2.0;
  const CFVector gradient = CIsomap::ComputeSurfGrad(island, flat);
  // Counter-clockwise: d|A|/dv0 = (u2 - u1) / 2; clockwise would give -1/2.
  EXPECT_EQ(gradient[2 * c0 + 1], 0.5);
  // From the same signed-area formula, corner 2 gets (u1 - u0) / 2 = 0.5 and corner 1 gets (u0 -
  // u2) / 2 = -1. The three sum to zero, as shifting the whole triangle leaves its area unchanged.
  EXPECT_EQ(gradient[2 * c2 + 1], 0.5);
  EXPECT_EQ(gradient[2 * c1 + 1], -1.0);
}

TEST(CIsomapTest, ReferenceTrianglesKeepEdgeLengthsAndTakeTheDensity) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef doc = NTZRTest::BuildObjDocument("suzanne_uv.obj");
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  ASSERT_EQ(geo.size(), island.GetTrisNB());
  const auto length = [](const CVector2& a, const CVector2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    const auto side = [&](std::uint32_t i, std::uint32_t j) {
      return (tri.GetVert(j).GetXYZ() - tri.GetVert(i).GetXYZ()).Length();
    };
    // These two zeros pin the reference frame, with corner 1 level with the x axis; the three side
    // lengths that follow then fix the shape up to a mirror image.
    EXPECT_EQ(geo[t].p[0].x, 0.0);
    EXPECT_EQ(geo[t].p[1].y, 0.0);
    EXPECT_NEAR(length(geo[t].p[0], geo[t].p[1]), side(0, 1), 1e-12);
    EXPECT_NEAR(length(geo[t].p[0], geo[t].p[2]), side(0, 2), 1e-12);
    EXPECT_NEAR(length(geo[t].p[1], geo[t].p[2]), side(1, 2), 1e-12);
  }

  std::vector<double> density(island.GetPolysNB());
  // Cycles through 1, 2 and 3 by polygon, so reading a neighbouring polygon's density would change
  // the result.
  for (std::uint32_t p = 0; p < density.size(); ++p) density[p] = 1.0 + p % 3;
  island.Add("Density", CRef(new CVal(density)));
  std::vector<CIsomap::CGeoTri2> dense;
  CIsomap::ComputeGeoTris(island, dense, true, true);
  std::vector<CIsomap::CGeoTri2> ignored;
  CIsomap::ComputeGeoTris(island, ignored, true, false);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    // Density is stored per polygon in island order, so the triangle's mesh-wide polygon ID has to
    // be converted first. The factor multiplies lengths, which means a density of 2 gives four
    // times the reference area.
    const double factor = density[island.GetPolySubID(island.GetTri(t).GetPolyID())];
    for (std::uint32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(dense[t].p[k].x, factor * geo[t].p[k].x, 1e-12);
      EXPECT_NEAR(dense[t].p[k].y, factor * geo[t].p[k].y, 1e-12);
      // The attribute is present on the island in this call too, so equality shows that the last
      // argument alone switches it off.
      EXPECT_EQ(ignored[t].p[k].x, geo[t].p[k].x);
    }
  }
}

// Right-hand side on a curved real surface against a triangle-by-triangle
// assembly with arbitrary targets; the bunny's 69k triangles run the
// parallel path, and its filled holes stay out.
TEST(CIsomapTest, RhsMatchesTriangleAssemblyOnTheBunny) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef doc = NTZRTest::BuildObjDocument("stanford_bunny.obj");
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  // Guards the purpose of the test: a smaller mesh would no longer reach the parallel path.
  ASSERT_GE(island.GetTrisNB(), CIsomap::kParallelTris);
  std::vector<CIsomap::CGeoTri2> geo;
  CIsomap::ComputeGeoTris(island, geo, true, false);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<CMatrix2> targets(island.GetTrisNB());
  for (CMatrix2& l : targets)
    l = CMatrix2({value(random), value(random)}, {value(random), value(random)});
  const double scale = 2.5;
  CFVector rhs;
  // An empty layout is enough here, as the sum built below draws only on the targets, the
  // reference triangles and the angles.
  CIsomap::ComputeRhs(island, targets, geo, rhs, kMinAngle, scale, CFVector(), false);

  std::vector<double> expected(2 * island.GetVertsNB(), 0.0);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    if (!TakesPart(tri, false)) continue;
    for (std::uint32_t k = 0; k < 3; ++k) {
      // The mesh's own angle: the scan has near-degenerate triangles whose
      // angles round to 0 one way and to a tiny positive value another.
      const double angle = tri.GetAngle(k, true);
      if (!Counts(angle)) continue;
      const std::uint32_t ca = (k + 1) % 3, cb = (k + 2) % 3;
      // The reference edge runs from cb to ca. Its mapped image, weighted by the cotangent of the
      // opposite angle k, is added at ca and subtracted at cb, so each triangle's contributions
      // sum to zero.
      const CVector2 q(geo[t].p[ca].x - geo[t].p[cb].x, geo[t].p[ca].y - geo[t].p[cb].y);
      const CVector2 mapped = targets[t] * q;
      const double w = scale * Cot(angle);
      const std::uint32_t a = Corner(island, tri, ca), b = Corner(island, tri, cb);
      expected[2 * a] += w * mapped.x;
      expected[2 * a + 1] += w * mapped.y;
      expected[2 * b] -= w * mapped.x;
      expected[2 * b + 1] -= w * mapped.y;
    }
  }
  ASSERT_EQ(rhs.GetSize(), expected.size());
  for (std::uint32_t i = 0; i < rhs.GetSize(); ++i) {
    EXPECT_NEAR(rhs[i], expected[i], 1e-6 * (1.0 + std::abs(expected[i]))) << "entry " << i;
  }
}

// An island whose vertex table lost its last vertex: its triangles name a
// vertex it does not own, serially and inside the parallel loops.
TEST(CIsomapTest, CornerNotOwnedThrowsFromEveryTermThatReadsCorners) {
  // The two sizes put the failure in the serial and in the parallel loops. OpenMP does not let an
  // exception leave a parallel region, so the loops have to carry it out to the caller for the
  // catch below to see it.
  for (const std::uint32_t n : {3u, 50u}) {
    const CRef doc = NTZRTest::BuildGrid(n);
    CSubMesh& island = MeshOf(doc).GetIsland(0);
    std::vector<CIsomap::CGeoTri2> geo;
    CIsomap::ComputeGeoTris(island, geo, true, false);
    // Computed while the vertex table is still complete, because building the layout afterwards
    // would leave out the last vertex's coordinates.
    const CFVector coords = CoordsFromXYZ(island, SRotationScale{0.0, 1.0});
    std::vector<std::uint32_t> verts, edges, polys;
    // Writing v + 1 < count drops the last vertex without subtracting from an unsigned count,
    // which would wrap at zero.
    for (std::uint32_t v = 0; v + 1 < island.GetVertsNB(); ++v)
      verts.push_back(island.GetVert(v).GetID());
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e)
      edges.push_back(island.GetEdge(e).GetID());
    for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p)
      polys.push_back(island.GetPoly(p).GetID());
    // Only the vertex table shrinks. Edges and polygons are passed back complete, so the triangles
    // still refer to the removed vertex.
    island.SetSubIDTables(island.GetIslandID(), verts, edges, polys);

    // Fails when nothing is thrown and when the message is a different one. Only CCodeEx is
    // caught, so another exception type escapes and fails the test by itself.
    const auto expectNotOwned = [](auto call) {
      try {
        call();
        ADD_FAILURE() << "no exception";
      } catch (const CCodeEx& ex) {
        EXPECT_NE(std::string(ex.GetMessage()).find("Vertex not owned by subMesh"),
                  std::string::npos);
      }
    };
    std::vector<CMatrix2> targets;
    expectNotOwned([&] { CIsomap::ComputeLs(island, coords, targets, geo, 0.0, 1.0); });
    expectNotOwned([&] { CIsomap::ComputeSurf(island, coords); });
    expectNotOwned([&] { CIsomap::ComputeSurfGrad(island, coords); });
  }
}

}  // namespace
}  // namespace NTZR
