// Painting on large documents: the occlusion fill (16 and 64 rays per
// vertex, on 1 and 15 threads) of the armadillo scan subdivided once
// (about 104 000 vertices, 208 000 triangles), island by island as the
// paint task's occlusion mode measures them.
//
// Occlusion is parallel over the vertices; the figures to compare are the
// 1-thread and 15-thread times of each ray count.
//
// Deforming: one brush stroke of 10 or 1 000 samples, each followed by the
// optimisation, on a sheared grid island of about 100 000 triangles (the
// deform task's Do with the first sample, then an update per sample).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/ctaskdeform.h"
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/subdividedbenchmeshes.h"
#include "value/cmatrix3.h"
#include "value/cprogress.h"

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

// A grid island of about tris triangles whose UVs are its x, y sheared by 0.3.
void BuildShearedSheet(NTZR::CTessora& lib, std::uint32_t tris) {
  const auto side = static_cast<std::uint32_t>(std::sqrt(tris / 2.0));
  std::vector<NTZR::CVector3> positions;
  NTZRBench::SPolygons polygons;
  NTZRBench::MakeGrid(side, side, 1.0, false, positions, polygons);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const NTZR::CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(p.x + 0.3 * p.y, p.y, 0.0);
  }
}

NTZR::CRef BrushAt(double x, double y, double radius) {
  NTZR::CMatrix3 drag;
  drag(0, 0) = 1.0;
  drag(1, 1) = 1.0;
  drag(2, 2) = 1.0;
  drag(0, 2) = 0.1 * radius;
  NTZR::CRef brush = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  brush->Add("Center", NTZR::NewVal(NTZR::CVector3(x, y, 0.0)));
  brush->Add("Radius", NTZR::NewVal(radius));
  brush->Add("Pressure", NTZR::NewVal(1.0));
  brush->Add("Value", NTZR::NewVal(drag));
  brush->Add("ProfileType", NTZR::NewVal(2));
  return brush;
}

// range: samples.
void BM_DeformStroke(benchmark::State& state) {
  const auto samples = static_cast<int>(state.range(0));
  std::uint32_t tris = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NTZR::CTessora lib;
    lib.SetTaskQueueSize(2);
    BuildShearedSheet(lib, 100000);
    tris = lib.GetMesh().GetIsland(0).GetTrisNB();
    const double side = std::sqrt(tris / 2.0);
    const double radius = 0.05 * side;
    NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    NTZR::CRef stroke = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    stroke->Add("B0", BrushAt(0.25 * side, 0.5 * side, radius));
    params->Add("BrushStroke", stroke);
    NTZR::CRef optimize = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
    optimize->Add("Iterations", NTZR::NewVal(1));
    params->Add("Optimize", optimize);
    NTZR::CDataRepport report;
    state.ResumeTiming();
    lib.Do(NTZR::CRef(new NTZR::CTaskDeform(params)), report);
    for (int i = 1; i < samples; ++i) {
      // Along the middle row, half the island wide.
      const double x = (0.25 + 0.5 * i / samples) * side;
      NTZR::CRef input = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
      input->Add("Brush", BrushAt(x, 0.5 * side, radius));
      lib.Update(report, input);
    }
    lib.EndDo(report, NTZR::CRef());
  }
  state.counters["tris"] = tris;
  state.counters["samples"] = samples;
  // Seconds per sample: every sample factors the island's system anew.
  state.counters["s/sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DeformStroke)
    ->ArgNames({"samples"})
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_Occlusion)
    ->ArgNames({"rays", "threads"})
    ->Args({16, 1})
    ->Args({16, 15})
    ->Args({64, 1})
    ->Args({64, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
