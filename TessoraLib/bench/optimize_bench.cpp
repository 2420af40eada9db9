// The optimiser on one island of a curved grid sheet laid out with a shear:
// time per pass with the area constraint (a new factorisation every pass)
// and with "KeepMetric" (no area constraint: the matrix stays the same while
// the glue rows do, so large systems keep their factorisation), and the flip
// and outline tests of the line search on their own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/islanduvs.h"
#include "unfold/ctaskoptimize.h"
#include "unfold/noptimize.h"
#include "value/cprogress.h"

namespace {

using namespace NTZR;

// A sheet of about `tris` triangles whose UVs are its x, y sheared by 0.3.
void BuildShearedSheet(CTessora& lib, std::uint32_t tris) {
  const auto side = static_cast<std::uint32_t>(std::sqrt(tris / 2.0));
  std::vector<CVector3> positions;
  NTZRBench::SPolygons polygons;
  NTZRBench::MakeGrid(side, side, 1.0, false, positions, polygons);
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(p.x + 0.3 * p.y, p.y, 0.0);
  }
}

void BM_OptimizeIsland(benchmark::State& state) {
  const auto tris = static_cast<std::uint32_t>(state.range(0));
  const bool keepMetric = state.range(1) != 0;
  CRef given = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  given->Add("Iterations", NewVal(4));
  given->Add("TriangleFlips", NewVal(true));
  given->Add("BorderIntersection", NewVal(true));
  if (keepMetric) given->Add("KeepMetric", NewVal(true));
  const CTaskOptimizeParams params(*given);
  std::uint32_t islandTris = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CTessora lib;
    BuildShearedSheet(lib, tris);
    CSubMesh& island = lib.GetMesh().GetIsland(0);
    islandTris = island.GetTrisNB();
    std::vector<CIsomap::CGeoTri2> geoTris;
    CProgress progress;
    state.ResumeTiming();
    CTaskOptimize::OptimizeIsland(progress, lib, island, params, geoTris);
  }
  state.counters["tris"] = islandTris;
  state.counters["s/tri"] = NTZRBench::TimePerTriangle(islandTris);
}
BENCHMARK(BM_OptimizeIsland)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LineSearchTests(benchmark::State& state) {
  CTessora lib;
  BuildShearedSheet(lib, static_cast<std::uint32_t>(state.range(0)));
  const CSubMesh& island = lib.GetMesh().GetIsland(0);
  const CFVector x = NTZRTest::InterleavedUVs(island);
  std::unordered_set<std::uint32_t> flips;
  NOptimize::COutlinePairs pairs;
  for (auto _ : state) {
    NOptimize::FindFlippedTris(island, x, flips);
    NOptimize::FindBorderIntersections(island, x, pairs, 0.001);
  }
  state.counters["outline"] = island.GetVertsOnOpening().size();
}
BENCHMARK(BM_LineSearchTests)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
