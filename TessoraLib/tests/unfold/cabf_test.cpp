#include "unfold/cabf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshpropset.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsesystem.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objuvseams.h"
#include "testsupport/testdocuments.h"
#include "unfold/csmatrix.h"

namespace {

using NTZR::CABF;
using NTZR::CFVector;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSMatrix;
using NTZR::CSubMesh;
using NTZR::CVector3;
using NTZRTest::BuildDocument;
using NTZRTest::MeshOf;

constexpr double kPi = std::numbers::pi;
constexpr double kMinAngle = 0.00001;

// The corner angles of a sub-mesh's triangles summed at each vertex.
std::vector<double> VertexAngleSums(const CSubMesh& subMesh, const CFVector& angles) {
  std::vector<double> sums(subMesh.GetVertsNB(), 0.0);
  for (std::uint32_t t = 0; t < subMesh.GetTrisNB(); ++t) {
    const NTZR::CTriUV& tri = subMesh.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k) {
      sums[subMesh.GetVertSubID(tri.GetVertID(k))] += angles[3 * t + k];
    }
  }
  return sums;
}

// The largest |sum of log(sin previous / sin next)| over the interior
// vertices: zero when the angles close up around every vertex.
double LargestWheelError(const CSubMesh& subMesh, const CFVector& angles) {
  double largest = 0.0;
  for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
    if (!subMesh.IsVertInterior(v)) continue;
    const NTZR::CVertexUV& vertex = subMesh.GetVert(v);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
      sum += std::log(std::sin(angles[CABF::GetAngleIndex(subMesh, vertex, k, 2)]) /
                      std::sin(angles[CABF::GetAngleIndex(subMesh, vertex, k, 1)]));
    }
    largest = std::max(largest, std::abs(sum));
  }
  return largest;
}

// The largest residual of the wheel rows linearised at start, evaluated for
// the step start -> angles.
double LargestLinearisedWheelError(const CSubMesh& subMesh, const CFVector& start,
                                   const CFVector& angles) {
  double largest = 0.0;
  for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
    if (!subMesh.IsVertInterior(v)) continue;
    const NTZR::CVertexUV& vertex = subMesh.GetVert(v);
    double residual = 0.0;
    for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
      const std::uint32_t next = CABF::GetAngleIndex(subMesh, vertex, k, 1);
      const std::uint32_t previous = CABF::GetAngleIndex(subMesh, vertex, k, 2);
      residual += std::log(std::sin(start[previous]) / std::sin(start[next])) +
                  (angles[previous] - start[previous]) / std::tan(start[previous]) -
                  (angles[next] - start[next]) / std::tan(start[next]);
    }
    largest = std::max(largest, std::abs(residual));
  }
  return largest;
}

// ---------------------------------------------------------------------------
// Reference and start angles

TEST(CABFTest, FlatThirtySixtyNinetyTriangleNeedsNoStep) {
  const CRef doc =
      BuildDocument({{0, 0, 0}, {std::sqrt(3.0), 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const NTZR::CTriUV& tri = island.GetTri(0);

  CFVector angles(5);
  EXPECT_EQ(CABF::PreIterate(island, kMinAngle, angles, 5), 0u);
  ASSERT_EQ(angles.GetSize(), 3u);
  std::multiset<long> degrees;
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(angles[k], tri.GetAngle(k, true), 1e-12);
    degrees.insert(std::lround(angles[k] * 180.0 / kPi));
  }
  EXPECT_EQ(degrees, (std::multiset<long>{30, 60, 90}));
}

struct SLiftCase {
  const char* name;
  double a0, a1;  // the third angle is pi - a0 - a1
  std::uint32_t smallest, middle, largest;
};

class CABFLiftTest : public ::testing::TestWithParam<SLiftCase> {};

// Only the smallest angle is lifted, even when the middle one is below the
// minimum too, and the sum stays pi.
TEST_P(CABFLiftTest, LiftsTheSmallestAngleAndKeepsTheSum) {
  const SLiftCase& c = GetParam();
  // Corner 0 at the origin with angle a0, corner 1 at (1, 0, 0), corner 2
  // where the law of sines puts it.
  const double a2 = kPi - c.a0 - c.a1;
  const double side = std::sin(c.a1) / std::sin(a2);
  // The document build nudges needles apart, so the third point moves in
  // afterwards.
  const CRef doc = BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  MeshOf(doc).GetVert(2).SetXYZ({side * std::cos(c.a0), side * std::sin(c.a0), 0});
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const NTZR::CTriUV& tri = island.GetTri(0);
  // The triangle record may start at another corner: cornerOf[i] is the
  // corner of point i.
  double measured[3];
  std::uint32_t cornerOf[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    cornerOf[i] = std::uint32_t(tri.FindVert(MeshOf(doc).GetVert(i).GetID()));
    measured[i] = tri.GetAngle(cornerOf[i], true);
  }
  ASSERT_NEAR(measured[0], c.a0, 1e-9);

  CFVector w;
  CABF::ComputeMeshAngles(island, kMinAngle, w, true);
  ASSERT_EQ(w.GetSize(), 3u);
  const double lift = kMinAngle - measured[c.smallest];
  EXPECT_NEAR(w[cornerOf[c.smallest]], kMinAngle, 1e-15);
  EXPECT_NEAR(w[cornerOf[c.middle]], measured[c.middle] + lift, 1e-15);
  EXPECT_NEAR(w[cornerOf[c.largest]], measured[c.largest] - 2.0 * lift, 1e-15);
  EXPECT_NEAR(w[0] + w[1] + w[2], measured[0] + measured[1] + measured[2], 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Triangles, CABFLiftTest,
                         ::testing::Values(SLiftCase{"OneTinyAngle", 0.000001, 1.57, 0, 1, 2},
                                           SLiftCase{"TwoTinyAngles", 0.000004, 0.000002, 1, 0, 2}),
                         [](const ::testing::TestParamInfo<SLiftCase>& info) {
                           return info.param.name;
                         });

// A closed fan of n triangles around an apex at height h over a unit circle
// (h 0 gives a flat disk), the rim left open.
CRef BuildFan(std::uint32_t n, double height) {
  std::vector<CVector3> positions{{0, 0, height}};
  std::vector<std::vector<std::uint32_t>> tris;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * i / n;
    positions.emplace_back(std::cos(a), std::sin(a), 0.0);
    tris.push_back({0, 1 + i, 1 + (i + 1) % n});
  }
  return BuildDocument(positions, tris, false);
}

struct SStartCase {
  const char* name;
  std::uint32_t n;
  double height;
  double apexSum;  // of the 3D angles
  double scale;    // of the apex angles
};

class CABFStartAnglesTest : public ::testing::TestWithParam<SStartCase> {};

TEST_P(CABFStartAnglesTest, InteriorVertexScalesTowardsTwoPi) {
  const SStartCase& c = GetParam();
  const CRef doc = BuildFan(c.n, c.height);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector w;
  CABF::ComputeMeshAngles(island, kMinAngle, w, true);
  CFVector s;
  CABF::ComputeStartAngles(island, kMinAngle, w, s);
  ASSERT_EQ(s.GetSize(), w.GetSize());

  const std::uint32_t apex = island.GetVertSubID(0);
  ASSERT_TRUE(island.IsVertInterior(apex));
  EXPECT_NEAR(VertexAngleSums(island, w)[apex], c.apexSum, 1e-12);
  const NTZR::CVertexUV& vertex = island.GetVert(apex);
  std::set<std::uint32_t> apexAngles;
  for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
    apexAngles.insert(CABF::GetAngleIndex(island, vertex, k, 0));
  }
  for (std::uint32_t j = 0; j < w.GetSize(); ++j) {
    const double expected = apexAngles.count(j) != 0 ? c.scale * w[j] : w[j];
    EXPECT_NEAR(s[j], expected, 1e-12) << "angle " << j;
  }
}

// A cone whose apex angles sum to pi: 2 cos(pi / 2n) is the slant length
// that makes each apex angle pi / n.
double ConeHeightForApexSumPi(std::uint32_t n) {
  const double slant = 2.0 * std::cos(kPi / (2.0 * n));
  return std::sqrt(slant * slant - 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Fans, CABFStartAnglesTest,
    ::testing::Values(SStartCase{"FlatDiskKeepsItsAngles", 6, 0.0, 2.0 * kPi, 1.0},
                      SStartCase{"ConeWithSumPiIsDoubled", 6, ConeHeightForApexSumPi(6), kPi, 2.0}),
    [](const ::testing::TestParamInfo<SStartCase>& info) { return info.param.name; });

TEST(CABFTest, StartAnglesAreClampedToTheDomain) {
  const CRef doc = BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector w(3);
  w[0] = 1e-7;
  w[1] = kPi - 1e-7;
  w[2] = 0.0;
  CFVector s;
  CABF::ComputeStartAngles(island, kMinAngle, w, s);
  ASSERT_EQ(s.GetSize(), 3u);
  EXPECT_EQ(s[0], kMinAngle);
  EXPECT_EQ(s[1], kPi - kMinAngle);
  EXPECT_EQ(s[2], kMinAngle);
  // W must hold three angles per triangle.
  EXPECT_THROW(CABF::ComputeStartAngles(island, kMinAngle, CFVector(4), s), NTZR::CCodeEx);
}

TEST(CABFTest, ZeroStepsSolveNothingAndLeaveZeros) {
  const CRef doc = BuildFan(5, 0.5);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector angles(15);
  for (double& a : angles) a = 1.0;
  EXPECT_EQ(CABF::PreIterate(island, kMinAngle, angles, 0), 0u);
  EXPECT_EQ(angles.GetSize(), 15u);
  for (double a : angles) EXPECT_EQ(a, 0.0);
  CFVector none;
  EXPECT_EQ(CABF::PreIterate(island, kMinAngle, none, 0), 0u);
  EXPECT_TRUE(none.IsEmpty());
}

// ---------------------------------------------------------------------------
// Steps

// Half a fan around a boundary vertex: the apex (point 0) at height h over a
// half circle of n triangles, so its two border edges run along the x axis
// (the symmetry plane of a half mesh). The apex and its two border edges
// carry the plane flags.
CRef BuildHalfFanOnPlane(std::uint32_t n, double height) {
  std::vector<CVector3> positions{{0, 0, height}};
  std::vector<std::vector<std::uint32_t>> tris;
  for (std::uint32_t i = 0; i <= n; ++i) {
    const double a = kPi * i / n;
    positions.emplace_back(std::cos(a), std::sin(a), 0.0);
    if (i < n) tris.push_back({0, 1 + i, 2 + i});
  }
  CRef doc = BuildDocument(positions, tris, false);
  CMultiMeshUV& mesh = MeshOf(doc);
  NTZR::CVertexUV& apex = mesh.GetVert(0);
  apex.SetProperties(apex.GetProperties() | NTZR::CVertexUV::PROPERTY_SYM_ON_PLANE);
  for (std::uint32_t i = 0; i < apex.GetEdgesNB(); ++i) {
    NTZR::CEdgeUV& edge = apex.GetEdge(i);
    const std::uint32_t other = edge.GetVertID(0) == 0 ? edge.GetVertID(1) : edge.GetVertID(0);
    if (other == 1 || other == n + 1) edge.SetProperty(NTZR::CEdgeUV::PROPERTY_SYM_ON_PLANE);
  }
  return doc;
}

// Runs one step from the start angles; returns the step's angles.
CFVector OneStep(const CSubMesh& subMesh) {
  CFVector w;
  CABF::ComputeMeshAngles(subMesh, kMinAngle, w, true);
  CFVector s;
  CABF::ComputeStartAngles(subMesh, kMinAngle, w, s);
  CFVector a;
  EXPECT_FALSE(CABF::NewtonStep(subMesh, kMinAngle, w, s, a));
  return a;
}

TEST(CABFTest, SymmetricHalfMeshStraightensItsPlaneVertex) {
  const std::uint32_t n = 6;
  const CRef doc = BuildHalfFanOnPlane(n, 0.8);
  CMultiMeshUV& mesh = MeshOf(doc);
  const CSubMesh& island = mesh.GetIsland(0);
  const std::uint32_t apex = island.GetVertSubID(0);
  CFVector w;
  CABF::ComputeMeshAngles(island, kMinAngle, w, true);
  const double apexSum3D = VertexAngleSums(island, w)[apex];
  ASSERT_LT(apexSum3D, kPi - 0.1);

  // Without the half-mesh mode nothing asks for a straight border: the
  // triangles already sum to pi, so the step changes nothing.
  CFVector free = OneStep(island);
  EXPECT_NEAR(VertexAngleSums(island, free)[apex], apexSum3D, 1e-12);

  mesh.GetIntRefByPath("CreationInfo.Mode") = 1;
  CFVector straight = OneStep(island);
  EXPECT_NEAR(VertexAngleSums(island, straight)[apex], kPi, 1e-12);
  for (std::uint32_t t = 0; t < n; ++t) {
    EXPECT_NEAR(straight[3 * t] + straight[3 * t + 1] + straight[3 * t + 2], kPi, 1e-12);
  }

  // A patch holding only some triangles of the plane vertex: the others have
  // no angles in the patch and are left out of its row.
  CRef patches;
  mesh.CreateSubMeshPropSets(patches, {0, 1, 2});
  const CSubMesh& patch = static_cast<const CSubMesh&>(*patches->GetNode("0"));
  ASSERT_EQ(patch.GetTrisNB(), 3u);
  const NTZR::CVertexUV& apexRecord = patch.GetVert(patch.GetVertSubID(0));
  EXPECT_EQ(CABF::GetAngleIndex(patch, apexRecord, 5, 0), CABF::kNoAngle);
  CFVector inPatch = OneStep(patch);
  EXPECT_NEAR(VertexAngleSums(patch, inPatch)[patch.GetVertSubID(0)], kPi, 1e-12);

  // The mode must be readable as an int; the step keeps nothing otherwise.
  CFVector s;
  CABF::ComputeStartAngles(island, kMinAngle, w, s);
  CFVector untouched(2);
  mesh.Remove("CreationInfo.Mode");
  EXPECT_THROW(CABF::NewtonStep(island, kMinAngle, w, s, untouched), NTZR::CVal::CExNotFound);
  mesh.Add("CreationInfo.Mode", NTZR::NewVal("one"));
  EXPECT_THROW(CABF::NewtonStep(island, kMinAngle, w, s, untouched), NTZR::CVal::CExBadType);
  EXPECT_EQ(untouched.GetSize(), 2u);
}

// The step computed the plain way, as an independent check of the step's
// elimination of the triangle rows: the full normal system
// (J D)(J D)^T y = r over every row (triangles, vertex sums, wheels) and
// delta = D^2 J^T y, without clamps.
CFVector FullSystemStep(const CSubMesh& subMesh, const CFVector& w, const CFVector& s) {
  const std::uint32_t angleCount = 3 * subMesh.GetTrisNB();
  std::vector<std::vector<std::pair<std::uint32_t, double>>> rows;
  std::vector<double> r;
  for (std::uint32_t t = 0; t < subMesh.GetTrisNB(); ++t) {
    rows.push_back({{3 * t, 1.0}, {3 * t + 1, 1.0}, {3 * t + 2, 1.0}});
    r.push_back(kPi - s[3 * t] - s[3 * t + 1] - s[3 * t + 2]);
  }
  for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
    if (!subMesh.IsVertInterior(v)) continue;
    const NTZR::CVertexUV& vertex = subMesh.GetVert(v);
    std::vector<std::pair<std::uint32_t, double>> sumRow;
    std::vector<std::pair<std::uint32_t, double>> wheelRow;
    double sum = 0.0;
    double logRatio = 0.0;
    for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
      const std::uint32_t at = CABF::GetAngleIndex(subMesh, vertex, k, 0);
      const std::uint32_t next = CABF::GetAngleIndex(subMesh, vertex, k, 1);
      const std::uint32_t previous = CABF::GetAngleIndex(subMesh, vertex, k, 2);
      sumRow.push_back({at, 1.0});
      sum += s[at];
      wheelRow.push_back({next, 1.0 / std::tan(s[next])});
      wheelRow.push_back({previous, -1.0 / std::tan(s[previous])});
      logRatio += std::log(std::sin(s[previous]) / std::sin(s[next]));
    }
    rows.push_back(sumRow);
    r.push_back(2.0 * kPi - sum);
    rows.push_back(wheelRow);
    r.push_back(logRatio);
  }
  const auto rowCount = std::uint32_t(rows.size());
  CSMatrix jd;
  jd.Init(rowCount, angleCount, 0);
  for (std::uint32_t i = 0; i < rowCount; ++i) {
    for (const auto& [angle, value] : rows[i]) jd.Append(i, angle, value * w[angle]);
  }
  CSMatrix normal;
  jd.MultiplyByTranspose(jd, normal);
  CFVector rhs(rowCount);
  for (std::uint32_t i = 0; i < rowCount; ++i) rhs[i] = r[i];
  CFVector y;
  EXPECT_EQ(normal.Solve(y, rhs, true), NTZR::kSolveSuccess);
  CFVector x;
  jd.MultiplyTransposed(y, x);
  CFVector a(angleCount);
  for (std::uint32_t j = 0; j < angleCount; ++j) a[j] = s[j] + w[j] * x[j];
  return a;
}

class CABFStepTest : public ::testing::TestWithParam<std::uint32_t> {};

// A bumpy n x n grid: the step (which factors only the vertex rows) agrees
// with the full system, on the small-system path and on the large one.
TEST_P(CABFStepTest, StepMatchesTheFullNormalSystem) {
  const std::uint32_t n = GetParam();
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> tris;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      positions.emplace_back(i, j, 0.7 * std::sin(0.9 * i) * std::cos(0.7 * j));
    }
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = j * (n + 1) + i;
      tris.push_back({a, a + 1, a + n + 2});
      tris.push_back({a, a + n + 2, a + n + 1});
    }
  }
  const CRef doc = BuildDocument(positions, tris, false);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector w;
  CABF::ComputeMeshAngles(island, kMinAngle, w, true);
  CFVector s;
  CABF::ComputeStartAngles(island, kMinAngle, w, s);
  CFVector a;
  ASSERT_FALSE(CABF::NewtonStep(island, kMinAngle, w, s, a));
  const CFVector expected = FullSystemStep(island, w, s);
  ASSERT_EQ(a.GetSize(), expected.GetSize());
  double largestChange = 0.0;
  for (std::uint32_t j = 0; j < a.GetSize(); ++j) {
    EXPECT_NEAR(a[j], expected[j], 1e-10) << j;
    largestChange = std::max(largestChange, std::abs(a[j] - s[j]));
  }
  // The bumps give the step something to do.
  EXPECT_GT(largestChange, 1e-3);
}

// 6: 50 vertex rows (SuperLU); 40: 3042 (the large-system solver).
INSTANTIATE_TEST_SUITE_P(Grids, CABFStepTest, ::testing::Values(6u, 40u));

// A vertex at NaN: the system holds NaN and no solution comes out. The step
// must say so instead of handing back angles.
TEST(CABFTest, AFailedSolveIsReportedAndLeavesTheAnglesAlone) {
  const CRef doc = BuildFan(5, 0.3);
  MeshOf(doc).GetVert(2).SetXYZ({std::nan(""), 0.0, 0.0});
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector w;
  CABF::ComputeMeshAngles(island, kMinAngle, w, true);
  CFVector s;
  CABF::ComputeStartAngles(island, kMinAngle, w, s);
  CFVector a(15);
  try {
    CABF::NewtonStep(island, kMinAngle, w, s, a);
    ADD_FAILURE() << "no exception";
  } catch (const CABF::CExSolveFailed& e) {
    EXPECT_EQ(e.GetSolveResult(), NTZR::kSolveFailure);
    EXPECT_FALSE(e.GetMessage().empty());
  }
  for (double angle : a) EXPECT_EQ(angle, 0.0);
  CFVector angles;
  EXPECT_THROW(CABF::PreIterate(island, kMinAngle, angles, 3), CABF::CExSolveFailed);
}

// ---------------------------------------------------------------------------
// Positions system

// The sine-law equations hold for any similar copy of a flat layout whose
// angles they were built from: N x = 0 for the grid turned, scaled and moved,
// and N is symmetric positive semi-definite.
TEST(CABFTest, PositionSystemVanishesOnSimilarCopiesOfAFlatLayout) {
  const CRef doc = NTZRTest::BuildGrid(4);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector angles;
  CABF::ComputeMeshAngles(island, kMinAngle, angles, true);
  CSMatrix n;
  CFVector b(3);
  CABF::BuildPositionSystem(island, kMinAngle, angles, n, b);
  const std::uint32_t unknowns = 2 * island.GetVertsNB();
  ASSERT_EQ(n.GetColumnCount(), unknowns);
  ASSERT_EQ(n.GetRowCount(), unknowns);
  ASSERT_EQ(b.GetSize(), unknowns);
  for (double value : b) EXPECT_EQ(value, 0.0);

  const double turn = 0.7;
  const double scale = 2.5;
  CFVector x(unknowns);
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVector3& p = island.GetVert(v).GetXYZ();
    x[2 * v] = scale * (std::cos(turn) * p.x - std::sin(turn) * p.y) + 3.0;
    x[2 * v + 1] = scale * (std::sin(turn) * p.x + std::cos(turn) * p.y) - 1.0;
  }
  CFVector nx;
  n.Multiply(x, nx);
  for (double value : nx) EXPECT_NEAR(value, 0.0, 1e-12);
  // A layout that is not similar (one vertex moved) is penalised.
  x[0] += 0.1;
  n.Multiply(x, nx);
  double energy = 0.0;
  for (std::uint32_t i = 0; i < unknowns; ++i) energy += x[i] * nx[i];
  EXPECT_GT(energy, 1e-4);

  CSMatrix transposed;
  n.Transpose(transposed);
  for (std::uint32_t j = 0; j < unknowns; ++j) {
    for (const NTZR::CSElem& e : n.GetColumn(j)) {
      double mirrored = 0.0;
      for (const NTZR::CSElem& f : n.GetColumn(e.row)) {
        if (f.row == j) mirrored += f.value;
      }
      EXPECT_NEAR(e.value, mirrored, 1e-12);
    }
  }

  EXPECT_THROW(CABF::BuildPositionSystem(island, kMinAngle, CFVector(5), n, b), NTZR::CCodeEx);
}

// ---------------------------------------------------------------------------
// Real meshes

struct SRealCase {
  const char* file;
  bool uvIslands;
};

// The complex position system of the sub-mesh is the real one n in complex
// form: entry H(i, j) = a + i b stands for [[a, -b], [b, a]] on the unknowns
// 2i, 2i + 1 and 2j, 2j + 1, and the two agree on every entry either holds.
void ExpectComplexFormOf(const CSubMesh& subMesh, const CFVector& angles, CSMatrix n) {
  NTZR::SCompressedColumns real;
  n.ToCompressedArrays(real.values, real.pointers, real.indices, 0);
  NTZR::SCompressedColumns h;
  CABF::BuildComplexPositionSystem(subMesh, kMinAngle, angles, h);
  ASSERT_EQ(h.columnCount, subMesh.GetVertsNB());
  ASSERT_EQ(h.values.size(), 2 * h.indices.size());
  double largest = 0.0;
  for (const double value : real.values) largest = std::max(largest, std::abs(value));
  const double tolerance = 1e-12 * largest;
  // The complex entry that real entry (r, c) comes from, or zero.
  const auto fromComplex = [&](std::uint32_t r, std::uint32_t c) {
    const std::uint32_t j = c / 2;
    const auto first = h.indices.begin() + h.pointers[j];
    const auto last = h.indices.begin() + h.pointers[j + 1];
    const auto at = std::lower_bound(first, last, std::int32_t(r / 2));
    if (at == last || *at != std::int32_t(r / 2)) return 0.0;
    const auto e = std::size_t(at - h.indices.begin());
    const double re = h.values[2 * e];
    const double im = h.values[2 * e + 1];
    if (r % 2 == c % 2) return re;
    return r % 2 == 1 ? im : -im;
  };
  for (std::uint32_t c = 0; c < real.columnCount; ++c) {
    for (std::int32_t e = real.pointers[c]; e < real.pointers[c + 1]; ++e) {
      ASSERT_NEAR(fromComplex(std::uint32_t(real.indices[e]), c), real.values[e], tolerance)
          << "row " << real.indices[e] << ", column " << c;
    }
  }
  // And every part of H where n holds no entry is zero (it cancelled).
  const auto fromReal = [&](std::uint32_t r, std::uint32_t c) {
    const auto first = real.indices.begin() + real.pointers[c];
    const auto last = real.indices.begin() + real.pointers[c + 1];
    const auto at = std::lower_bound(first, last, std::int32_t(r));
    if (at == last || *at != std::int32_t(r)) return 0.0;
    return real.values[std::size_t(at - real.indices.begin())];
  };
  for (std::uint32_t j = 0; j < h.columnCount; ++j) {
    for (std::int32_t e = h.pointers[j]; e < h.pointers[j + 1]; ++e) {
      const auto i = std::uint32_t(h.indices[e]);
      for (std::uint32_t r = 2 * i; r < 2 * i + 2; ++r) {
        for (std::uint32_t c = 2 * j; c < 2 * j + 2; ++c) {
          ASSERT_NEAR(fromComplex(r, c), fromReal(r, c), tolerance) << "row " << r << ", column " << c;
        }
      }
    }
  }
}

class CABFRealMeshTest : public ::testing::TestWithParam<SRealCase> {};

// Every open island: the angles stay within the clamps; a first step inside
// the domain meets its linearised conditions, further steps converge, and
// the sine-law system built from its angles lays the island out with no
// triangle flipped.
TEST_P(CABFRealMeshTest, FlattensEveryOpenIslandIntoAFlipFreeLayout) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SRealCase& c = GetParam();
  const CRef doc = c.uvIslands ? NTZRTest::BuildSoupDocument(NTZRTest::CutAtUVSeams(c.file))
                               : NTZRTest::BuildObjDocument(c.file);
  CMultiMeshUV& mesh = MeshOf(doc);
  std::uint32_t flattened = 0;
  std::uint32_t inDomain = 0;
  for (std::uint32_t island = 0; island < mesh.GetIslandsNB(); ++island) {
    const CSubMesh& subMesh = mesh.GetIsland(island);
    if (!subMesh.HasOpening()) continue;
    SCOPED_TRACE("island " + std::to_string(island));
    ++flattened;
    const std::uint32_t triCount = subMesh.GetTrisNB();

    CFVector w;
    CABF::ComputeMeshAngles(subMesh, kMinAngle, w, true);
    CFVector start;
    CABF::ComputeStartAngles(subMesh, kMinAngle, w, start);
    CFVector angles;
    const unsigned steps = CABF::PreIterate(subMesh, kMinAngle, angles, 5);
    ASSERT_EQ(angles.GetSize(), 3 * triCount);
    for (double angle : angles) {
      ASSERT_GE(angle, kMinAngle);
      ASSERT_LE(angle, kPi - kMinAngle);
    }
    // A first step inside the domain was not clamped, so it meets its
    // linearised conditions: the sums exactly, the wheel rows to first order
    // around the start angles.
    if (steps == 0) {
      for (std::uint32_t t = 0; t < triCount; ++t) {
        ASSERT_NEAR(angles[3 * t] + angles[3 * t + 1] + angles[3 * t + 2], kPi, 1e-8);
      }
      const std::vector<double> sums = VertexAngleSums(subMesh, angles);
      for (std::uint32_t v = 0; v < subMesh.GetVertsNB(); ++v) {
        if (subMesh.IsVertInterior(v)) {
          ASSERT_NEAR(sums[v], 2.0 * kPi, 1e-8);
        }
      }
      EXPECT_LT(LargestLinearisedWheelError(subMesh, start, angles), 1e-8);
      ++inDomain;
    }
    if (steps == 5) continue;  // still out of domain: only the clamps hold

    // Further steps from an in-domain result are Newton steps on the
    // constraints: the wheel conditions close quadratically.
    CFVector current = angles;
    CFVector next;
    for (int step = 0; step < 4; ++step) {
      EXPECT_FALSE(CABF::NewtonStep(subMesh, kMinAngle, w, current, next));
      current = next;
    }
    EXPECT_LT(LargestWheelError(subMesh, current), 1e-10);

    // Positions: the sine-law system with the ends of one border edge fixed
    // by Lagrange rows at (0, 0) and (1, 0).
    CSMatrix n;
    CFVector b;
    CABF::BuildPositionSystem(subMesh, kMinAngle, angles, n, b);
    const std::uint32_t unknowns = 2 * subMesh.GetVertsNB();
    ASSERT_EQ(n.GetColumnCount(), unknowns);
    ASSERT_EQ(b.GetSize(), unknowns);
    ExpectComplexFormOf(subMesh, angles, n);
    const std::span<const std::uint32_t> outline = subMesh.GetVertsOnOpening();
    const std::uint32_t fixed[4] = {2 * outline[0], 2 * outline[0] + 1, 2 * outline[1],
                                    2 * outline[1] + 1};
    const double values[4] = {0.0, 0.0, 1.0, 0.0};
    n.Resize(unknowns + 4, unknowns + 4);
    b.Resize(unknowns + 4);
    for (std::uint32_t k = 0; k < 4; ++k) {
      n.Append(fixed[k], unknowns + k, 1.0);
      n.Append(unknowns + k, fixed[k], 1.0);
      b[unknowns + k] = values[k];
    }
    CFVector x;
    ASSERT_EQ(n.Solve(x, b, false), NTZR::kSolveSuccess);
    ASSERT_FALSE(x.HasNaN());
    std::uint32_t positive = 0;
    std::uint32_t negative = 0;
    for (std::uint32_t t = 0; t < triCount; ++t) {
      const NTZR::CTriUV& tri = subMesh.GetTri(t);
      double p[3][2];
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = subMesh.GetVertSubID(tri.GetVertID(k));
        p[k][0] = x[2 * v];
        p[k][1] = x[2 * v + 1];
      }
      const double area =
          (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
      (area > 0.0 ? positive : negative) += 1;
    }
    EXPECT_EQ(std::min(positive, negative), 0u) << positive << " / " << negative;
  }
  EXPECT_GT(flattened, 0u);
  // Suzanne's head stays out of domain after five steps; every other island
  // comes in at the first.
  EXPECT_GE(inDomain + 1, flattened);
}

// The bunny is one island with holes (the build fills all but its longest
// border); suzanne and spot come cut into the islands of their UV maps.
INSTANTIATE_TEST_SUITE_P(Meshes, CABFRealMeshTest,
                         ::testing::Values(SRealCase{"stanford_bunny.obj", false},
                                           SRealCase{"suzanne_uv.obj", true},
                                           SRealCase{"spot_quadrangulated.obj", true}),
                         [](const ::testing::TestParamInfo<SRealCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
