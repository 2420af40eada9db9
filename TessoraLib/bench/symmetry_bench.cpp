// Speed of the symmetry data on a symmetric mesh of about a million
// triangles: Suzanne (symmetric about X = 0) quartered five times, 512000
// polygons, 991232 triangles. Timed: the mirror map (centroid grid, polygon
// and corner matching, the island test) on one thread and on all of them,
// and the side flags that the island rebuild sets after it.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cprogress.h"

// After benchsupport.h, which points the test OBJ reader at the shared meshes.
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"

namespace {

using NTZR::CDataSym;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CVector3;
using NTZRTest::SObjSoup;

// Built once, on first use, and shared by the benchmarks.
CMultiMeshUV& SymmetricMillion() {
  static const std::unique_ptr<CMultiMeshUV> mesh = [] {
    SObjSoup soup = NTZRTest::ReadObjSoup("suzanne_uv.obj");
    for (int level = 0; level < 5; ++level) soup = NTZRTest::SubdivideMidpoints(soup);
    auto built = std::make_unique<CMultiMeshUV>(nullptr);
    CProgress progress;
    built->BuildFromPolygons(progress, soup.positions, soup.polygons);
    built->GetBoolRefByPath("SymPlane.Enabled") = true;
    return built;
  }();
  return *mesh;
}

CDataSym& SymOf(CMultiMeshUV& mesh) { return dynamic_cast<CDataSym&>(*mesh.GetNode("DataSym")); }

// What the map found: paired vertices and the island types.
void CountResults(benchmark::State& state, CMultiMeshUV& mesh) {
  CDataSym& sym = SymOf(mesh);
  const std::vector<int>& map = sym.GetSymMap();
  state.counters["tris"] = mesh.GetTrisNB();
  state.counters["polys"] = mesh.GetPolysNB();
  state.counters["verts"] = mesh.GetVertsNB();
  state.counters["unpaired"] = static_cast<double>(std::count(map.begin(), map.end(), -1));
  int self = 0;
  int mirrored = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const int type = sym.GetSymType(mesh.GetIsland(i));
    self += type == CDataSym::SYM_TYPE_SELF;
    mirrored += type == CDataSym::SYM_TYPE_MIRRORED;
  }
  state.counters["islands_type2"] = self;
  state.counters["islands_type3"] = mirrored;
}

// The mirror map rebuilt from nothing on each iteration (a threshold write
// makes it stale); range(0) threads, 0 for all.
void BM_SymmetryMap(benchmark::State& state) {
  CMultiMeshUV& mesh = SymmetricMillion();
  const int threads = omp_get_max_threads();
  if (state.range(0) > 0) omp_set_num_threads(static_cast<int>(state.range(0)));
  state.counters["threads"] = omp_get_max_threads();
  CDataSym& sym = SymOf(mesh);
  double threshold = 0.01;
  for (auto _ : state) {
    state.PauseTiming();
    threshold = threshold == 0.01 ? 0.0100001 : 0.01;
    mesh.GetDoubleRefByPath("SymPlane.Threshold") = threshold;
    state.ResumeTiming();
    benchmark::DoNotOptimize(sym.GetSymMap().data());
  }
  omp_set_num_threads(threads);
  CountResults(state, mesh);
}

// The side flags of every island, with the map up to date.
void BM_UpdateSymFlags(benchmark::State& state) {
  CMultiMeshUV& mesh = SymmetricMillion();
  CDataSym& sym = SymOf(mesh);
  sym.GetSymMap();
  for (auto _ : state) sym.UpdateSymFlags();
  CountResults(state, mesh);
}

}  // namespace

BENCHMARK(BM_SymmetryMap)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_UpdateSymFlags)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
