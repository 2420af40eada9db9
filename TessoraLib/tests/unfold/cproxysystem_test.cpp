#include "unfold/cproxysystem.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsesystem.h"
#include "testsupport/generatedislands.h"
#include "testsupport/islanduvs.h"
#include "testsupport/layoutmeasures.h"
#include "unfold/cisomap.h"
#include "unfold/csmatrix.h"
#include "unfold/cuvconstraints.h"
#include "value/cprogress.h"

namespace {

using NTZR::CFVector;
using NTZR::CIsomap;
using NTZR::CMatrix2;
using NTZR::CProxySystem;
using NTZR::CSubMesh;
using NTZR::CUVConstraint;
using NTZR::CUVConstraints;

// A hemisphere of 12 x 5 cells seen from above (UVs its x and y): a
// flip-free disk squeezed toward the rim, so every triangle's weights differ.
struct SSquashedDisk {
  explicit SSquashedDisk(std::uint32_t sides = 12, std::uint32_t rings = 5) {
    const NTZRTest::SObjSoup soup = NTZRTest::Hemisphere(sides, rings);
    NTZR::CProgress progress;
    lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
    NTZR::CMultiMeshUV& mesh = lib.GetMesh();
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      const NTZR::CVector3 p = mesh.GetVert(v).GetXYZ();
      mesh.GetVert(v).SetUVW(p.x, p.y, 0.0);
    }
    CIsomap::ComputeGeoTris(Island(), geoTris, true, false);
    double total = 0.0;
    for (const auto& geo : geoTris) {
      weights.push_back(0.5 * std::abs(geo.p[1].x * geo.p[2].y));
      total += weights.back();
    }
    for (double& w : weights) w /= total;
    x = NTZRTest::InterleavedUVs(Island());
  }
  CSubMesh& Island() { return lib.GetMesh().GetIsland(0); }

  NTZR::CTessora lib;
  std::vector<CIsomap::CGeoTri2> geoTris;
  std::vector<double> weights;
  CFVector x;
};

// H x - b from the filled system.
CFVector Residual(const CProxySystem& system, const CFVector& x) {
  const NTZR::SCompressedColumns& m = system.GetMatrix();
  CFVector out(m.rowCount);
  for (std::uint32_t j = 0; j < m.columnCount; ++j) {
    for (std::int32_t e = m.pointers[j]; e < m.pointers[j + 1]; ++e) {
      out[std::uint32_t(m.indices[e])] += m.values[e] * x[j];
    }
  }
  for (std::uint32_t i = 0; i < out.GetSize(); ++i) out[i] -= system.GetRhs()[i];
  return out;
}

// With the closest rotations as targets the proxy quadratic y^T H y - 2 b^T y
// has the symmetric Dirichlet energy's gradient at the current coordinates
// (SLIM's reweighting), so H x - b is half the energy's gradient, here taken
// by central differences of CIsomap::ComputeEnergy. H is symmetric.
TEST(CProxySystem, HasTheGradientOfTheSymmetricDirichletEnergy) {
  SSquashedDisk disk;
  std::vector<CMatrix2> targets;
  CIsomap::ComputeLs(disk.Island(), disk.x, targets, disk.geoTris, 1.0, 1.0);
  CProxySystem system;
  system.Build(disk.Island(), disk.geoTris, disk.weights, 1.0);
  system.Fill(disk.x, targets);

  const CFVector residual = Residual(system, disk.x);
  const auto energy = [&](const CFVector& y) {
    return CIsomap::ComputeEnergy(disk.Island(), y, disk.geoTris, disk.weights, 1.0, 1.0);
  };
  double largest = 0.0;
  std::vector<double> gradient(disk.x.GetSize());
  for (std::uint32_t i = 0; i < disk.x.GetSize(); ++i) {
    constexpr double kStep = 1e-6;
    CFVector up = disk.x, down = disk.x;
    up[i] += kStep;
    down[i] -= kStep;
    gradient[i] = (energy(up) - energy(down)) / (2.0 * kStep);
    largest = std::max(largest, std::abs(gradient[i]));
  }
  ASSERT_GT(largest, 1.0);
  for (std::uint32_t i = 0; i < disk.x.GetSize(); ++i) {
    EXPECT_NEAR(residual[i], 0.5 * gradient[i], 1e-6 * largest) << i;
  }

  const NTZR::SCompressedColumns& m = system.GetMatrix();
  for (std::uint32_t j = 0; j < m.columnCount; ++j) {
    for (std::int32_t e = m.pointers[j]; e < m.pointers[j + 1]; ++e) {
      const auto i = std::uint32_t(m.indices[e]);
      const auto first = m.indices.begin() + m.pointers[i];
      const auto last = m.indices.begin() + m.pointers[i + 1];
      const auto mirror = std::lower_bound(first, last, std::int32_t(j));
      ASSERT_TRUE(mirror != last && *mirror == std::int32_t(j)) << i << ", " << j;
      EXPECT_DOUBLE_EQ(m.values[std::size_t(mirror - m.indices.begin())], m.values[e]);
    }
  }
}

// ---- Constraints folded into the symmetric system ---------------------------------

struct SConstraintCase {
  const char* name;
  // Pin weight of vertex sub-id v (the island-local pin map), -1 for none.
  double (*pin)(std::uint32_t v);
};

class CProxySystemConstraintsTest : public testing::TestWithParam<SConstraintCase> {};

// Solve's symmetric system (anchors substituted, soft pins as penalties)
// gives the bordered system's solution: the proxy as a CSMatrix with the
// anchor rows appended and the pins applied, solved by LU. The second case
// refills the same Build at other coordinates, which must give what a fresh
// system gives there.
TEST_P(CProxySystemConstraintsTest, SolvesAsTheBorderedSystem) {
  SSquashedDisk disk;
  CSubMesh& island = disk.Island();
  const std::uint32_t n = island.GetVertsNB();
  std::string pinMap;
  std::vector<double> pins(n, 0.0);
  bool anyPin = false;
  for (std::uint32_t v = 0; v < n; ++v) {
    const double w = GetParam().pin(v);
    if (w < 0.0) continue;
    pins[v] = w;
    anyPin = true;
  }
  if (anyPin) {
    island.Add("Pin", NTZR::NewVal(pins));
    pinMap = "Pin";
  }
  CUVConstraints constraints;
  constraints.Init(island, NTZR::CDataSym::SYM_TYPE_DISABLED, pinMap, CUVConstraints::PIN_NONE);
  constraints.AddAnchors(1e-6, true);
  ASSERT_TRUE(CProxySystem::CanHold(constraints, 2 * n));

  const auto bordered = [&](const CFVector& x) {
    std::vector<CMatrix2> targets;
    CIsomap::ComputeLs(island, x, targets, disk.geoTris, 1.0, 1.0);
    CProxySystem fresh;
    fresh.Build(island, disk.geoTris, disk.weights, 1.0);
    fresh.Fill(x, targets);
    NTZR::CSMatrix m;
    fresh.ToMatrix(m);
    CFVector r = fresh.GetRhs();
    constraints.AppendRows(m);
    constraints.AppendValues(r);
    constraints.ApplyPinsToMatrix(m);
    constraints.ApplyPinsToRhs(r);
    CFVector solution;
    EXPECT_EQ(m.Solve(solution, r, false), NTZR::kSolveSuccess);
    return solution;
  };

  CProxySystem system;
  system.Build(island, disk.geoTris, disk.weights, 1.0);
  CFVector moved = disk.x;
  for (std::uint32_t i = 0; i < moved.GetSize(); ++i) moved[i] *= 1.0 + 0.1 * std::sin(i + 1.0);
  for (const CFVector* x : {&disk.x, &moved}) {
    std::vector<CMatrix2> targets;
    CIsomap::ComputeLs(island, *x, targets, disk.geoTris, 1.0, 1.0);
    system.Fill(*x, targets);
    CFVector solution;
    ASSERT_EQ(system.Solve(constraints, solution), NTZR::kSolveSuccess);
    ASSERT_EQ(solution.GetSize(), 2 * n);
    const CFVector expected = bordered(*x);
    for (std::uint32_t i = 0; i < 2 * n; ++i) EXPECT_NEAR(solution[i], expected[i], 1e-9) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Constraints, CProxySystemConstraintsTest,
                         testing::Values(SConstraintCase{"AnchorsOnly",
                                                         [](std::uint32_t) { return -1.0; }},
                                         SConstraintCase{"SoftAndFullPins",
                                                         [](std::uint32_t v) {
                                                           if (v == 3) return 1.0;
                                                           return v % 5 == 0 ? 0.5 : 0.0;
                                                         }}),
                         [](const testing::TestParamInfo<SConstraintCase>& info) {
                           return std::string(info.param.name);
                         });

// Rows that join two variables (straightening, glue), or an anchor on a
// pinned variable, need the bordered system.
TEST(CProxySystem, LeavesRowsThatJoinVariablesToTheBorderedSystem) {
  SSquashedDisk disk;
  const std::uint32_t variables = 2 * disk.Island().GetVertsNB();
  CUVConstraints constraints;
  constraints.Init(disk.Island(), NTZR::CDataSym::SYM_TYPE_DISABLED, "", CUVConstraints::PIN_NONE);
  constraints.AddConstraint(CUVConstraint{CUVConstraint::KIND_ANCHOR_U, 0, -1, 0.0});
  EXPECT_TRUE(CProxySystem::CanHold(constraints, variables));
  constraints.AddConstraint(CUVConstraint{CUVConstraint::KIND_EQUAL_V, 3, 5, 0.0});
  EXPECT_FALSE(CProxySystem::CanHold(constraints, variables));

  CSubMesh& island = disk.Island();
  island.GetVert(0).SetProperties(island.GetVert(0).GetProperties() |
                                  NTZR::CVertexUV::PROPERTY_PINNED);
  CUVConstraints pinned;
  pinned.Init(island, NTZR::CDataSym::SYM_TYPE_DISABLED, "", CUVConstraints::PIN_NONE);
  pinned.AddConstraint(CUVConstraint{CUVConstraint::KIND_ANCHOR_U, 0, -1, 0.0});
  EXPECT_FALSE(CProxySystem::CanHold(pinned, variables));
}

// ---- The analysis made beside other work ------------------------------------------

struct SAnalysisCase {
  const char* name;
  // Triangles left out of the energy, so that Build's pattern may differ
  // from the one AnalyseBeside assumed.
  std::vector<std::uint32_t> unweighted;
};

class CProxySystemAnalysisTest : public testing::TestWithParam<SAnalysisCase> {};

// An island large enough for the solver's large-system path, solved after
// AnalyseBeside and again after a second Build on the same object, gives
// what a fresh system gives; the work runs once, whatever pattern Build
// ends with.
TEST_P(CProxySystemAnalysisTest, SolvesAsAFreshSystem) {
  SSquashedDisk disk(48, 24);
  CSubMesh& island = disk.Island();
  ASSERT_GE(2 * island.GetVertsNB(), NTZR::CSMatrix::kLargeSystemColumns);
  for (const std::uint32_t t : GetParam().unweighted) disk.weights[t] = 0.0;
  CUVConstraints constraints;
  constraints.Init(island, NTZR::CDataSym::SYM_TYPE_DISABLED, "", CUVConstraints::PIN_NONE);
  constraints.AddAnchors(1e-6, true);
  std::vector<CMatrix2> targets;
  CIsomap::ComputeLs(island, disk.x, targets, disk.geoTris, 1.0, 1.0);

  CFVector expected;
  {
    CProxySystem fresh;
    fresh.Build(island, disk.geoTris, disk.weights, 1.0);
    fresh.Fill(disk.x, targets);
    ASSERT_EQ(fresh.Solve(constraints, expected), NTZR::kSolveSuccess);
  }
  const int threads = omp_get_max_threads();
  omp_set_num_threads(std::max(threads, 2));
  CProxySystem system;
  int worked = 0;
  system.AnalyseBeside(island, [&] {
    ++worked;
    system.Build(island, disk.geoTris, disk.weights, 1.0);
  });
  omp_set_num_threads(threads);
  EXPECT_EQ(worked, 1);
  for (int build = 0; build < 2; ++build) {
    if (build > 0) system.Build(island, disk.geoTris, disk.weights, 1.0);
    system.Fill(disk.x, targets);
    CFVector solution;
    ASSERT_EQ(system.Solve(constraints, solution), NTZR::kSolveSuccess);
    ASSERT_EQ(solution.GetSize(), expected.GetSize());
    for (std::uint32_t i = 0; i < expected.GetSize(); ++i) {
      EXPECT_NEAR(solution[i], expected[i], 1e-9 * (1.0 + std::abs(expected[i]))) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, CProxySystemAnalysisTest,
                         testing::Values(SAnalysisCase{"EveryTriangle", {}},
                                         SAnalysisCase{"SomeLeftOut", {0, 1, 2, 500}}),
                         [](const testing::TestParamInfo<SAnalysisCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
