// Curve skeleton extraction on the armadillo, as read (52 000 triangles) and
// subdivided to about 200 000 and 1 000 000 triangles: the collapse loop, the
// junction merging and chain pruning, and the segments. Prints collapses per
// second ("collapses": skeleton vertices removed, by the collapse loop and the
// clean-up, both edge collapses) and the nodes left.
//
// "Contracted" takes the skeleton of the island contracted towards its medial
// axis, as the seam steps do (the contraction runs once, untimed);
// "Uncontracted" that of the island's own shape, whose collapse runs without
// the help of the medial axis.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "select/meshcontraction.h"
#include "select/skeletonextraction.h"
#include "testsupport/subdividedbenchmeshes.h"
#include "value/cprogress.h"

namespace {

std::vector<NTZR::CVector3> OwnPositions(const NTZR::CSubMesh& island) {
  std::vector<NTZR::CVector3> out(island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) out[v] = island.GetVert(v).GetXYZ();
  return out;
}

void BM_ExtractSkeleton(benchmark::State& state, std::uint32_t targetTriangles, bool contracted) {
  NTZR::CMultiMeshUV& mesh = NTZRTest::SubdividedBenchDocument("armadillo.obj", targetTriangles);
  const NTZR::CSubMesh& island = mesh.GetIsland(NTZRTest::LargestIsland(mesh));
  std::vector<NTZR::CVector3> positions = OwnPositions(island);
  if (contracted) {
    NTZR::CAutoTools::SContraction contraction;
    NTZR::CProgress progress;
    if (!NTZR::CAutoTools::ContractMesh(contraction, island, progress, -1)) {
      state.SkipWithError("the contraction failed");
      return;
    }
    positions = contraction.Positions;
  }
  std::uint32_t nodes = 0;
  for (auto _ : state) {
    NTZR::CProgress progress;
    NTZR::CMultiMeshUV skeleton(nullptr);
    std::vector<std::vector<std::uint32_t>> borders;
    if (!NTZR::CAutoTools::ExtractSkeleton(island, progress, positions, skeleton, borders)) {
      state.SkipWithError("skeleton extraction was cancelled");
      return;
    }
    nodes = static_cast<std::uint32_t>(borders.size());
  }
  const double collapses = static_cast<double>(island.GetVertsNB() - nodes);
  state.counters["triangles"] = island.GetTrisNB();
  state.counters["nodes"] = nodes;
  state.counters["collapses/s"] =
      benchmark::Counter(collapses, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_ExtractSkeleton, Contracted_52k, 52000u, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExtractSkeleton, Uncontracted_52k, 52000u, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExtractSkeleton, Contracted_200k, 200000u, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExtractSkeleton, Uncontracted_200k, 200000u, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExtractSkeleton, Contracted_1M, 1000000u, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExtractSkeleton, Uncontracted_1M, 1000000u, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
