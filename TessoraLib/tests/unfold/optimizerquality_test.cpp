// The optimiser lowers distortion and never folds: its energy against an
// evaluation of its own, and the layouts of real and generated islands
// judged from outside (layoutmeasures.h) after flattening alone, after the
// unfold task's optimiser and after more optimiser iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/generatedislands.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/objuvseams.h"
#include "testsupport/testdocuments.h"
#include "unfold/cisomap.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/ctaskunfold.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CFVector;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZRTest::SLayoutMeasures;

// The area-weighted mean symmetric Dirichlet energy of the island's layout
// x against its 3D triangles, at the UVs' own scale, from the two first
// fundamental forms: the squared singular values of the map are the
// eigenvalues of G^-1 H, G and H the Gram matrices of two edges in 3D and in
// UV. +infinity for a flipped or collapsed triangle.
double MeanDirichlet(const CSubMesh& island, const CFVector& x) {
  double sum = 0.0;
  double area = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const NTZR::CTriUV& tri = island.GetTri(t);
    std::uint32_t c[3];
    for (std::uint32_t k = 0; k < 3; ++k) c[k] = island.GetVertSubID(tri.GetVertID(k));
    const CVector3& p0 = island.GetVert(c[0]).GetXYZ();
    const CVector3 e1 = island.GetVert(c[1]).GetXYZ() - p0;
    const CVector3 e2 = island.GetVert(c[2]).GetXYZ() - p0;
    const double f1x = x[2 * c[1]] - x[2 * c[0]], f1y = x[2 * c[1] + 1] - x[2 * c[0] + 1];
    const double f2x = x[2 * c[2]] - x[2 * c[0]], f2y = x[2 * c[2] + 1] - x[2 * c[0] + 1];
    const double g11 = e1.Dot(e1), g12 = e1.Dot(e2), g22 = e2.Dot(e2);
    const double h11 = f1x * f1x + f1y * f1y, h12 = f1x * f2x + f1y * f2y,
                 h22 = f2x * f2x + f2y * f2y;
    const double detG = g11 * g22 - g12 * g12;
    const double a3 = 0.5 * std::sqrt(detG);
    if (f1x * f2y - f1y * f2x <= 0.0) return INFINITY;
    // G^-1 H: its trace and determinant give the two eigenvalues.
    const double m11 = (g22 * h11 - g12 * h12) / detG, m12 = (g22 * h12 - g12 * h22) / detG;
    const double m21 = (g11 * h12 - g12 * h11) / detG, m22 = (g11 * h22 - g12 * h12) / detG;
    const double trace = m11 + m22, det = m11 * m22 - m12 * m21;
    const double root = std::sqrt(std::max(0.0, trace * trace / 4.0 - det));
    const double l1 = trace / 2.0 + root, l2 = trace / 2.0 - root;
    sum += a3 * (l1 + 1.0 / l1 + l2 + 1.0 / l2);
    area += a3;
  }
  return sum / area;
}

// A hemisphere of 12 x 5 cells looked at from above: its UVs are its x and
// y, a flip-free disk squeezed toward the rim.
void BuildSquashedHemisphere(CTessora& lib) {
  const NTZRTest::SObjSoup soup = NTZRTest::Hemisphere(12, 5);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(p.x, p.y, 0.0);
  }
}

// The optimiser's energy is the symmetric Dirichlet energy (mix 1, the
// default), and each further pass leaves it lower or equal: runs of 1 to 6
// iterations from the same start follow one path, so their results are the
// passes' positions in order. At the 3D scale ("KeepMetric") the frame
// restore only moves the island rigidly, which changes no energy.
TEST(COptimizerEnergyTest, EnergyMatchesAnIndependentEvaluationAndNeverRises) {
  CTessora start;
  BuildSquashedHemisphere(start);
  const CSubMesh& disk = start.GetMesh().GetIsland(0);
  const CFVector x0 = NTZRTest::InterleavedUVs(disk);
  std::vector<NTZR::CIsomap::CGeoTri2> geoTris;
  NTZR::CIsomap::ComputeGeoTris(disk, geoTris, true, false);
  std::vector<double> weights;
  double total = 0.0;
  for (const auto& geo : geoTris) {
    weights.push_back(0.5 * std::abs(geo.p[1].x * geo.p[2].y));
    total += weights.back();
  }
  for (double& w : weights) w /= total;
  const double initial = MeanDirichlet(disk, x0);
  EXPECT_NEAR(NTZR::CIsomap::ComputeEnergy(disk, x0, geoTris, weights, 1.0, 1.0), initial,
              1e-9 * initial);
  // The same under a uniform scale of 2: the energy measures the map, not the
  // reference.
  CFVector doubled = x0;
  for (std::uint32_t k = 0; k < doubled.GetSize(); ++k) doubled[k] *= 2.0;
  EXPECT_NEAR(NTZR::CIsomap::ComputeEnergy(disk, doubled, geoTris, weights, 1.0, 1.0),
              MeanDirichlet(disk, doubled), 1e-9 * initial);

  double previous = initial;
  for (int iterations = 1; iterations <= 6; ++iterations) {
    CTessora lib;
    BuildSquashedHemisphere(lib);
    CSubMesh& island = lib.GetMesh().GetIsland(0);
    CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
    given->Add("KeepMetric", NewVal(true));
    given->Add("Iterations", NewVal(iterations));
    const NTZR::CTaskOptimizeParams params(*given);
    std::vector<NTZR::CIsomap::CGeoTri2> none;
    NTZR::CProgress progress;
    const int passes = NTZR::CTaskOptimize::OptimizeIsland(progress, lib, island, params, none);
    EXPECT_GE(passes, iterations);

    const double energy = MeanDirichlet(island, NTZRTest::InterleavedUVs(island));
    EXPECT_LE(energy, previous * (1.0 + 1e-9)) << iterations << " iterations";
    previous = energy;
  }
  // The squeezed rim has opened up a good deal.
  EXPECT_LT(previous, 0.8 * initial);
}

// Armadillo quadrant 1 flattens with a mean symmetric Dirichlet energy in
// the millions, around holes whose fillers include slivers. The scaffold
// those fillers form must not stall the descent: one unfold pass with the
// flip guard at least halves the mean (a sliver weighted by its own area
// held it to a 1% drop), with no flip and no overlap.
TEST(COptimizerEnergyTest, SliverHoleFillersDoNotStallTheDescent) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("armadillo.obj");
  CTessora flat, guarded;
  for (CTessora* lib : {&flat, &guarded}) {
    NTZR::CProgress progress;
    lib->GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
    NTZRTest::CutIntoQuadrants(lib->GetMesh());
  }
  constexpr std::uint32_t kIsland = 1;
  NTZR::CDataRepport report;
  const auto unfold = [&](CTessora& lib, int iterations, bool guard) {
    CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
    given->Add("IDs", NewVal(std::vector<int>{int(kIsland)}));
    given->Add("Iterations", NewVal(iterations));
    if (guard) given->Add("TriangleFlips", NewVal(true));
    lib.Do(CRef(new NTZR::CTaskUnfold(*given)), report);
  };
  unfold(flat, -1, false);
  unfold(guarded, 1, true);
  const CSubMesh& start = flat.GetMesh().GetIsland(kIsland);
  bool hasFillers = false;
  for (std::uint32_t t = 0; t < start.GetTrisNB(); ++t) {
    hasFillers = hasFillers || start.GetTri(t).HasProperty(NTZR::CTriUV::PROPERTY_FILLIN);
  }
  ASSERT_TRUE(hasFillers);
  const SLayoutMeasures before = NTZRTest::MeasureLayout(start);
  const SLayoutMeasures after = NTZRTest::MeasureLayout(guarded.GetMesh().GetIsland(kIsland));
  ASSERT_GT(before.meanDirichlet, 1e6);
  EXPECT_LT(after.meanDirichlet, 0.5 * before.meanDirichlet);
  EXPECT_EQ(after.flips, 0u);
  EXPECT_EQ(after.overlappingPairs, 0u);
}

// A flat sheet laid out with a disc at its middle shrunk a millionfold, as
// the flattening of a broken scan squeezes parts of it: flip-free (the map
// only moves points toward the middle, never past one another), with a
// mean energy near 1e11. The shrunk triangles' proxy weights once made each
// pass's solve land far outside the sheet and its step a billionth, so
// that the optimiser's iterations left the disc as it was; one run of the
// optimiser at its defaults must now bring the sheet close to isometric,
// without a flip.
TEST(COptimizerEnergyTest, LayoutSqueezedAMillionfoldRelaxesInOneRun) {
  constexpr std::uint32_t kCells = 40;
  constexpr double kShrink = 1e-6;
  constexpr double kDisc = 0.15, kRing = 0.3;
  const NTZRTest::SObjSoup soup = NTZRTest::GridSoup(
      kCells, [](double x, double y) { return CVector3(x, y, 0.0); },
      [](std::uint32_t, std::uint32_t) { return false; });
  CTessora lib;
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The new distance from the middle: shrunk inside the disc, then growing
  // back across a ring to the sheet's own.
  const auto shrunk = [](double r) {
    if (r < kDisc) return kShrink * r;
    if (r < kRing)
      return kShrink * kDisc + (r - kDisc) / (kRing - kDisc) * (kRing - kShrink * kDisc);
    return r;
  };
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    const double dx = p.x - 0.5, dy = p.y - 0.5, r = std::hypot(dx, dy);
    const double factor = r > 0.0 ? shrunk(r) / r : 1.0;
    mesh.GetVert(v).SetUVW(0.5 + factor * dx, 0.5 + factor * dy, 0.0);
  }
  CSubMesh& island = mesh.GetIsland(0);
  const double initial = MeanDirichlet(island, NTZRTest::InterleavedUVs(island));
  ASSERT_GT(initial, 1e10);
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("KeepMetric", NewVal(true));
  const NTZR::CTaskOptimizeParams params(*given);
  std::vector<NTZR::CIsomap::CGeoTri2> none;
  NTZR::CTaskOptimize::OptimizeIsland(progress, lib, island, params, none);
  const SLayoutMeasures after = NTZRTest::MeasureLayout(island);
  EXPECT_LT(MeanDirichlet(island, NTZRTest::InterleavedUVs(island)), 4.4);
  EXPECT_EQ(after.flips, 0u);
  EXPECT_EQ(after.collapsed, 0u);
}

// Islands whose outline already crosses itself after flattening (no flip):
// the optimiser, with the task's defaults, lets no crossing appear and
// holds the ends of those it starts with, so the overlap never grows, over
// the unfold's pass and 5 more iterations. Without that the outline slid
// unchecked: armadillo quadrant 4 went from 4 to 8 to 18 overlapping pairs.
TEST(COptimizerEnergyTest, OverlapAfterFlatteningNeverGrows) {
  TESSORA_REQUIRE_MESH_FOLDER();
  struct SCase {
    const char* file;
    bool quadrants;
    std::vector<std::uint32_t> islands;
  };
  for (const SCase& c :
       {SCase{"pizza_uv.obj", false, {65, 127, 448}}, SCase{"armadillo.obj", true, {4}}}) {
    const NTZRTest::SObjSoup soup =
        c.quadrants ? NTZRTest::ReadObjSoup(c.file) : NTZRTest::CutAtUVSeams(c.file);
    CTessora flat, lib;
    for (CTessora* doc : {&flat, &lib}) {
      NTZR::CProgress progress;
      doc->GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
      if (c.quadrants) NTZRTest::CutIntoQuadrants(doc->GetMesh());
    }
    NTZR::CDataRepport report;
    for (const std::uint32_t id : c.islands) {
      const std::string where = std::string(c.file) + " island " + std::to_string(id);
      CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
      given->Add("IDs", NewVal(std::vector<int>{int(id)}));
      given->Add("Iterations", NewVal(-1));
      flat.Do(CRef(new NTZR::CTaskUnfold(*given)), report);
      const SLayoutMeasures before = NTZRTest::MeasureLayout(flat.GetMesh().GetIsland(id));
      ASSERT_EQ(before.flips, 0u) << where;
      ASSERT_GT(before.overlappingPairs, 0u) << where;

      given->Add("Iterations", NewVal(1));
      lib.Do(CRef(new NTZR::CTaskUnfold(*given)), report);
      const SLayoutMeasures unfolded = NTZRTest::MeasureLayout(lib.GetMesh().GetIsland(id));
      given->Add("Iterations", NewVal(5));
      lib.Do(CRef(new NTZR::CTaskOptimize(given)), report);
      const SLayoutMeasures longer = NTZRTest::MeasureLayout(lib.GetMesh().GetIsland(id));
      for (const SLayoutMeasures* after : {&unfolded, &longer}) {
        EXPECT_EQ(after->flips, 0u) << where;
        EXPECT_LE(after->overlappingPairs, before.overlappingPairs) << where;
        EXPECT_LE(after->meanDirichlet, before.meanDirichlet * (1.0 + 1e-6)) << where;
      }
    }
  }
}

// ---- Real and generated islands --------------------------------------------------

struct SIslandsCase {
  const char* name;
  std::function<void(CMultiMeshUV&)> build;
  bool fromSharedMesh = false;
};

void FromSoup(CMultiMeshUV& mesh, const NTZRTest::SObjSoup& soup) {
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
}

class COptimizerQualityTest : public testing::TestWithParam<SIslandsCase> {};

CRef RunTask(CTessora& lib, CRef task) {
  NTZR::CDataRepport report;
  return lib.Do(task, report);
}

CRef Unfold(std::uint32_t id, int iterations, bool guard) {
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("IDs", NewVal(std::vector<int>{int(id)}));
  given->Add("Iterations", NewVal(iterations));
  if (guard) given->Add("TriangleFlips", NewVal(true));
  return CRef(new NTZR::CTaskUnfold(*given));
}

// The bunny with its open holes and the armadillo cut into quadrants take
// the unfold bench's time, not the suite's: SheetWith121Holes stands for the
// holes here. Every island of 50 triangles or more, unfolded from the same start with
// flattening alone, with the task's defaults and with the flip guard, then
// optimised for 3 more iterations: the optimiser flips nothing, folds
// nothing that flattening left unfolded, ends with a mean and a 99th
// percentile of the symmetric Dirichlet energy no higher than flattening's,
// and more iterations never raise the mean.
TEST_P(COptimizerQualityTest, LowersDistortionAndNeverFolds) {
  if (GetParam().fromSharedMesh) TESSORA_REQUIRE_MESH_FOLDER();
  CTessora flat, plain, guarded;
  for (CTessora* lib : {&flat, &plain, &guarded}) GetParam().build(lib->GetMesh());
  std::uint32_t checked = 0;
  for (std::uint32_t id = 0; id < flat.GetMesh().GetIslandsNB(); ++id) {
    if (flat.GetMesh().GetIsland(id).GetTrisNB() < 50) continue;
    if (!flat.GetMesh().GetIsland(id).HasOpening()) continue;
    RunTask(flat, Unfold(id, -1, false));
    const CRef plainResult = RunTask(plain, Unfold(id, 1, false));
    RunTask(guarded, Unfold(id, 1, true));
    const SLayoutMeasures before = NTZRTest::MeasureLayout(flat.GetMesh().GetIsland(id));
    const SLayoutMeasures unfolded = NTZRTest::MeasureLayout(plain.GetMesh().GetIsland(id));
    const SLayoutMeasures safe = NTZRTest::MeasureLayout(guarded.GetMesh().GetIsland(id));
    ++checked;

    const std::string where = std::string(GetParam().name) + " island " + std::to_string(id);
    EXPECT_GE(plainResult->GetIntByPath("OptimizerPasses"), 1) << where;
    for (const SLayoutMeasures* after : {&unfolded, &safe}) {
      // Flattening alone is the optimiser's start.
      EXPECT_LE(after->flips, before.flips) << where;
      if (before.overlappingPairs == 0) {
        EXPECT_EQ(after->overlappingPairs, 0u) << where;
      }
      // A triangle that flattening left flipped stays out of the energy
      // (held rigid), so only a fold-free start promises a lower figure.
      if (before.flips == 0) {
        EXPECT_LE(after->meanDirichlet, before.meanDirichlet * (1.0 + 1e-6)) << where;
        EXPECT_LE(after->p99Dirichlet, before.p99Dirichlet * (1.0 + 1e-6)) << where;
      }
    }
    // A layout that flips is never the optimiser's start, guard or not.
    EXPECT_EQ(unfolded.flips, 0u) << where;
    EXPECT_EQ(safe.flips, 0u) << where;

    CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
    given->Add("IDs", NewVal(std::vector<int>{int(id)}));
    given->Add("Iterations", NewVal(3));
    const CRef more = RunTask(plain, CRef(new NTZR::CTaskOptimize(given)));
    EXPECT_GE(more->GetIntByPath("OptimizerPasses"), 3) << where;
    const SLayoutMeasures longer = NTZRTest::MeasureLayout(plain.GetMesh().GetIsland(id));
    if (unfolded.flips == 0) {
      EXPECT_LE(longer.meanDirichlet, unfolded.meanDirichlet * (1.0 + 1e-6)) << where;
    }
    EXPECT_LE(longer.flips, unfolded.flips) << where;
    if (unfolded.overlappingPairs == 0) {
      EXPECT_EQ(longer.overlappingPairs, 0u) << where;
    }
  }
  EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Islands, COptimizerQualityTest,
    testing::Values(
        SIslandsCase{
            "Spot",
            [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::CutAtUVSeams("spot_quadrangulated.obj")); },
            true},
        SIslandsCase{"Suzanne",
                     [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::CutAtUVSeams("suzanne_uv.obj")); },
                     true},
        SIslandsCase{"Hemisphere",
                     [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::Hemisphere(48, 24)); }},
        SIslandsCase{"Cone", [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::Cone(48, 24, 2.0)); }},
        SIslandsCase{"Saddle", [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::SaddleSheet(40)); }},
        SIslandsCase{"SheetWith121Holes",
                     [](CMultiMeshUV& m) { FromSoup(m, NTZRTest::SheetWithHoles(48)); }}),
    [](const testing::TestParamInfo<SIslandsCase>& info) { return std::string(info.param.name); });

}  // namespace
