// Painting on large documents: the occlusion fill (16 and 64 rays per
// vertex, on 1 and 15 threads) of the armadillo scan subdivided once
// (about 104 000 vertices, 208 000 triangles), island by island as the
// paint task's occlusion mode measures them.
//
// Occlusion is parallel over the vertices; the figures to compare are the
// 1-thread and 15-thread times of each ray count.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/subdividedbenchmeshes.h"

namespace {

using NTZR::CDataRayTrace;
using NTZR::CMultiMeshUV;

constexpr std::uint32_t kTargetTriangles = 200000;

CMultiMeshUV& Document() {
  return NTZRTest::SubdividedBenchDocument("armadillo.obj", kTargetTriangles);
}

const CDataRayTrace& SceneOf(CMultiMeshUV& mesh) {
  auto& scene = dynamic_cast<CDataRayTrace&>(*mesh.GetNodeForWrite("RayTraceXYZ"));
  scene.RefreshForQueries();
  return scene;
}

// range: rays per vertex, threads.
void BM_Occlusion(benchmark::State& state) {
  CMultiMeshUV& mesh = Document();
  const CDataRayTrace& scene = SceneOf(mesh);
  const auto rays = static_cast<std::uint32_t>(state.range(0));
  const int before = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(1)));
  std::uint64_t vertices = 0;
  std::vector<double> occlusion;
  for (auto _ : state) {
    vertices = 0;
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      scene.ComputeOcclusion(mesh.GetIsland(i), occlusion, rays);
      vertices += occlusion.size();
      benchmark::DoNotOptimize(occlusion.data());
    }
  }
  omp_set_num_threads(before);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["rays/s"] = benchmark::Counter(
      static_cast<double>(vertices * rays) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Occlusion)
    ->ArgNames({"rays", "threads"})
    ->Args({16, 1})
    ->Args({16, 15})
    ->Args({64, 1})
    ->Args({64, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
