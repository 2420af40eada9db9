#include "select/meshcontraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_measures.h"
#include "platform/sparsesystem.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/csmatrix.h"
#include "value/cprogress.h"

namespace {

using NTZR::CFastVector;
using NTZR::CProgress;
using NTZR::CSMatrix;
using NTZR::CSubMesh;
using NTZR::CVector3;
using namespace NTZR::CAutoTools;

// Keeps every overall progress value the contraction reports.
class CProgressLog : public NTZR::IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

double MaxDistance(const std::vector<CVector3>& a, const std::vector<CVector3>& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, a[i].Distance(b[i]));
  return worst;
}

std::vector<CVector3> OwnCentredShape(const CSubMesh& island) {
  NTZR::CBox3D box;
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) box.Extend(island.GetVert(i).GetXYZ());
  std::vector<CVector3> p;
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    p.push_back(island.GetVert(i).GetXYZ() - box.GetCenter());
  }
  return p;
}

// One iteration as the plain formulation has it: the same system, each
// coordinate solved with its own LU factorisation. The contraction's single
// Cholesky factor must give the same positions.
std::vector<CVector3> OneIterationByThreeLUSolves(const CSubMesh& island, double tolerance) {
  const std::uint32_t n = island.GetVertsNB();
  const std::vector<CVector3> p = OwnCentredShape(island);
  std::vector<double> w(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    w[e] = CotangentWeight(island, p, e, tolerance);
  }
  const std::vector<double> attraction(n, 0.01);
  CSMatrix m;
  AssembleContractionSystem(island, w, 0.1 * std::sqrt(MeanTriangleArea(island, p)), attraction, m);
  CFastVector<double> b[3];
  AssembleContractionRhs(attraction, p, b[0], b[1], b[2]);
  CSMatrix normal;
  m.MultiplyByTranspose(m, normal);
  std::vector<CVector3> out(n);
  for (int c = 0; c < 3; ++c) {
    CFastVector<double> r;
    m.Multiply(b[c], r);
    CSMatrix copy = normal;
    CFastVector<double> x;
    EXPECT_EQ(copy.SolvePardiso(x, r, false), NTZR::kSolveSuccess);
    for (std::uint32_t i = 0; i < n; ++i) (c == 0 ? out[i].x : c == 1 ? out[i].y : out[i].z) = x[i];
  }
  return out;
}

TEST(MeshContraction, OneIterationMatchesThreeLUSolvesAndReturnsTrue) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("wingnut.obj");
  const CSubMesh& island = document->GetIsland(0);
  SContraction contraction;
  CProgress progress;
  EXPECT_TRUE(ContractMesh(contraction, island, progress, 1));
  ASSERT_EQ(contraction.Positions.size(), island.GetVertsNB());
  const std::vector<CVector3> reference = OneIterationByThreeLUSolves(island, 1e-6);
  EXPECT_LT(MaxDistance(contraction.Positions, reference), 1e-9);
  // And something moved.
  EXPECT_GT(MaxDistance(contraction.Positions, OwnCentredShape(island)), 1e-3);
}

// The least-squares matrix's Laplacian half: each column (a vertex's row of
// L) sums to zero and the off-diagonal part is symmetric; the attraction half
// is diagonal.
TEST(MeshContraction, AssembledLaplacianRowsSumToZeroAndAreSymmetric) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  const CSubMesh& island = document->GetIsland(0);
  const std::uint32_t n = island.GetVertsNB();
  std::vector<CVector3> p(n);
  for (std::uint32_t i = 0; i < n; ++i) p[i] = island.GetVert(i).GetXYZ();
  std::vector<double> w(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e)
    w[e] = CotangentWeight(island, p, e, 1e-6);
  std::vector<double> attraction(n);
  for (std::uint32_t i = 0; i < n; ++i) attraction[i] = 1.0 + i;
  CSMatrix m;
  AssembleContractionSystem(island, w, 2.0, attraction, m);
  ASSERT_EQ(m.GetRowCount(), n);
  ASSERT_EQ(m.GetColumnCount(), 2 * n);
  std::vector<std::vector<std::pair<std::uint32_t, double>>> columns(n);
  for (std::uint32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    double scale = 0.0;
    for (const auto& element : m.GetColumn(j)) {
      sum += element.value;
      scale += std::abs(element.value);
    }
    EXPECT_NEAR(sum, 0.0, 1e-12 * std::max(scale, 1.0)) << "vertex " << j;
    ASSERT_EQ(m.GetColumn(n + j).GetSize(), 1u);
    EXPECT_EQ(m.GetColumn(n + j)[0].row, j);
    EXPECT_EQ(m.GetColumn(n + j)[0].value, 1.0 + j);
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    for (const auto& element : m.GetColumn(j)) {
      double mirrored = 0.0;
      for (const auto& other : m.GetColumn(element.row)) {
        if (other.row == j) mirrored += other.value;
      }
      EXPECT_DOUBLE_EQ(mirrored, element.value);
    }
  }
}

// A flat patch closes in its own plane and encloses nothing: the ratio is not
// a number, so the first iteration ends the loop, with success.
TEST(MeshContraction, FlatPatchStopsAfterOneIteration) {
  const auto grid = NTZRTest::BuildQuadGrid(4);
  const CSubMesh& island = grid->GetIsland(0);
  ASSERT_EQ(NTZR::NGeomTools::ComputeVolume(island, {}), 0.0);
  SContraction unlimited;
  SContraction once;
  CProgress progress;
  EXPECT_TRUE(ContractMesh(unlimited, island, progress, -1));
  EXPECT_TRUE(ContractMesh(once, island, progress, 1));
  EXPECT_EQ(MaxDistance(unlimited.Positions, once.Positions), 0.0);
}

struct SAttractionCase {
  const char* name;
  double startArea;
  double area;
  double expected;
};

class AttractionWeights : public testing::TestWithParam<SAttractionCase> {};

TEST_P(AttractionWeights, FollowTheRingAreaAndPinVanishedRings) {
  const SAttractionCase& c = GetParam();
  std::vector<double> attraction{0.01};
  UpdateAttractionWeights({c.startArea}, {c.area}, 1e-6, attraction);
  EXPECT_DOUBLE_EQ(attraction[0], c.expected);
  EXPECT_TRUE(std::isfinite(attraction[0]));
}

INSTANTIATE_TEST_SUITE_P(
    MeshContraction, AttractionWeights,
    testing::Values(SAttractionCase{"Unchanged", 2.0, 2.0, 0.01},
                    SAttractionCase{"QuarterArea", 1.0, 0.25, 0.02},
                    SAttractionCase{"BelowToleranceIsPinned", 1.0, 0.5e-6, 1e4},
                    SAttractionCase{"AtToleranceFollowsTheRatio", 1.0, 1e-6, 10.0},
                    // The ring that had no area: 0/0 once gave a NaN weight
                    // that failed the whole contraction.
                    SAttractionCase{"ZeroRingIsPinned", 0.0, 0.0, 1e4},
                    SAttractionCase{"ZeroStartGrownIsPinned", 0.0, 1.0, 1e4},
                    SAttractionCase{"CollapsedRingIsPinned", 1.0, 0.0, 1e4}),
    [](const testing::TestParamInfo<SAttractionCase>& info) { return info.param.name; });

TEST(MeshContraction, ArmadilloVolumeFallsMonotonicallyBelowOneTenThousandth) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("armadillo.obj");
  const CSubMesh& island = document->GetIsland(0);
  CProgressLog log;
  CProgress progress(&log);
  SContraction contraction;
  ASSERT_TRUE(ContractMesh(contraction, island, progress, -1));
  // 0 at the start, one value per iteration (-log10(ratio) / 4, clamped to
  // [0, 1]), 1 at the end.
  ASSERT_GE(log.values.size(), 3u);
  const std::size_t iterations = log.values.size() - 2;
  // The ratio falls by orders of magnitude overall, but not strictly at every
  // step: once WL is large the freshly pinned rings can let the volume come
  // back by a few percent for one iteration (iteration 6 here: 2.33e-3, then
  // 2.42e-3). A rise of more than a tenth would be a broken iteration.
  const double tenPercentUp = 0.25 * std::log10(1.1);
  for (std::size_t k = 1; k + 1 < log.values.size(); ++k) {
    EXPECT_GE(log.values[k], log.values[k - 1] - tenPercentUp) << "iteration " << k;
  }
  EXPECT_GE(log.values[iterations], log.values[iterations / 2] + 0.25);
  const double ratio = NTZR::NGeomTools::ComputeVolume(island, contraction.Positions) /
                       NTZR::NGeomTools::ComputeVolume(island, {});
  EXPECT_LE(std::abs(ratio), 1e-4);
  EXPECT_LE(iterations, 20u);
  std::cout << "armadillo.obj: " << iterations << " iterations, volume ratio " << ratio << "\n";
  RecordProperty("iterations", static_cast<int>(iterations));
}

// A tolerance so large that every cotangent weight counts as 0: nothing
// contracts, the volume never falls, and the loop gives up at the cap with
// failure instead of running on until WL overflows.
TEST(MeshContraction, StalledVolumeStopsAtTheCapWithFailure) {
  std::vector<CVector3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 2}};
  const auto pyramid = NTZRTest::BuildDocument(
      positions, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2, 1}});
  const CSubMesh& island = pyramid->GetIsland(0);
  CProgressLog log;
  CProgress progress(&log);
  SContraction contraction;
  contraction.Tolerance = 1e10;
  EXPECT_FALSE(ContractMesh(contraction, island, progress, -1));
  // The 0 at the start, then one value per iteration and no final 1.
  EXPECT_EQ(log.values.size(), std::size_t(kContractionIterationCap) + 1);
  EXPECT_LT(MaxDistance(contraction.Positions, OwnCentredShape(island)), 1e-9);
}

// A closed prism over a regular polygon of the given side count, its two
// caps one polygon each: the cap's triangulation gives a vertex of about
// that many sides, whose ring the normal matrix makes dense.
std::unique_ptr<NTZR::CMultiMeshUV> PolygonPrism(std::uint32_t sides) {
  std::vector<CVector3> positions;
  for (std::uint32_t level = 0; level < 2; ++level) {
    for (std::uint32_t i = 0; i < sides; ++i) {
      const double angle = 2.0 * M_PI * i / sides;
      positions.emplace_back(std::cos(angle), std::sin(angle), 0.5 * level);
    }
  }
  std::vector<std::vector<std::uint32_t>> faces;
  std::vector<std::uint32_t> bottom;
  std::vector<std::uint32_t> top;
  for (std::uint32_t i = 0; i < sides; ++i) {
    const std::uint32_t next = (i + 1) % sides;
    faces.push_back({i, next, sides + next, sides + i});
    bottom.push_back(sides - 1 - i);
    top.push_back(sides + i);
  }
  faces.push_back(bottom);
  faces.push_back(top);
  return NTZRTest::BuildDocument(positions, faces);
}

struct SSolveCase {
  const char* name;
  std::function<std::unique_ptr<NTZR::CMultiMeshUV>()> build;
};

class ContractionSolves : public testing::TestWithParam<SSolveCase> {};

// The augmented system solves the same least squares as the normal
// equations: three iterations agree to a small fraction of the island's
// size, and the automatic choice agrees with both.
TEST_P(ContractionSolves, AugmentedSystemMatchesNormalEquations) {
  const auto document = GetParam().build();
  if (document == nullptr) GTEST_SKIP() << "shared meshes not found";
  const CSubMesh& island = document->GetIsland(0);
  CProgress progress;
  SContraction normal;
  normal.Solve = EContractionSolve::NormalEquations;
  SContraction augmented;
  augmented.Solve = EContractionSolve::AugmentedSystem;
  SContraction automatic;
  ASSERT_TRUE(ContractMesh(normal, island, progress, 3));
  ASSERT_TRUE(ContractMesh(augmented, island, progress, 3));
  ASSERT_TRUE(ContractMesh(automatic, island, progress, 3));
  NTZR::CBox3D box;
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) box.Extend(island.GetVert(i).GetXYZ());
  const double size = std::max({box.GetSizeX(), box.GetSizeY(), box.GetSizeZ()});
  EXPECT_LT(MaxDistance(normal.Positions, augmented.Positions), 1e-6 * size);
  EXPECT_LT(MaxDistance(normal.Positions, automatic.Positions), 1e-6 * size);
  EXPECT_GT(MaxDistance(normal.Positions, OwnCentredShape(island)), 1e-3 * size);
}

INSTANTIATE_TEST_SUITE_P(
    MeshContraction, ContractionSolves,
    testing::Values(SSolveCase{"Wingnut",
                               []() -> std::unique_ptr<NTZR::CMultiMeshUV> {
                                 if (!NTZRTest::HasMeshFolder()) return nullptr;
                                 return NTZRTest::LoadDocument("wingnut.obj");
                               }},
                    SSolveCase{"PrismOf1500SidedPolygons", [] { return PolygonPrism(1500); }}),
    [](const testing::TestParamInfo<SSolveCase>& info) { return info.param.name; });

// Cancels at the library's third poll, i.e. after two finished iterations.
int g_polls = 0;
bool CancelAtThirdPoll() { return ++g_polls >= 3; }

TEST(MeshContraction, CancelReturnsFalseWithTheLastIterate) {
  TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  NTZRTest::BuildDocument(lib, "wingnut.obj");
  const CSubMesh& island = lib.GetMesh().GetIsland(0);
  SContraction twice;
  CProgress progress;
  ASSERT_TRUE(ContractMesh(twice, island, progress, 2));

  NTZR::CTessora::Callbacks callbacks;
  callbacks.Cancel = &CancelAtThirdPoll;
  lib.SetCallbacks(callbacks);
  g_polls = 0;
  SContraction cancelled;
  EXPECT_FALSE(ContractMesh(cancelled, island, progress, -1));
  EXPECT_EQ(g_polls, 3);
  ASSERT_EQ(cancelled.Positions.size(), island.GetVertsNB());
  EXPECT_EQ(MaxDistance(cancelled.Positions, twice.Positions), 0.0);
}

}  // namespace
