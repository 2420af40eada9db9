// Time of angle-based flattening per island, alone and followed by the
// layout from its angles, on generated sheets of about 1k, 10k, 100k and 1M
// triangles and on the Stanford bunny (one island of 69k triangles with its
// holes filled but the longest).
//
// Threads: the flattening of one island runs on one thread (one sparse
// factorisation per step, BLAS held to one thread), so 15 threads serve it
// only as 15 islands at once: BM_ABFConcurrentIslands flattens 15 islands,
// one per thread (time per batch of 15; 1M-triangle islands are left out,
// 15 of them do not fit in memory). The layout's parallel loops (area
// measures, flip tests) follow the OpenMP thread count, which the second
// argument of BM_ABFAndPositions sets (1 or 15).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/objtestreader.h"
#include "unfold/cabf.h"
#include "unfold/cfvector.h"
#include "unfold/ctaskunfold.h"
#include "value/cbrush.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CABF;
using NTZR::CFVector;
using NTZR::CMultiMeshUV;
using NTZR::CRef;

constexpr double kMinAngle = 0.00001;
constexpr unsigned kSteps = 5;

// Grid sides for about 1k, 10k, 100k and 1M triangles (2 per cell).
std::uint32_t CellsForTriangles(std::int64_t triangles) {
  return std::uint32_t(std::lround(std::sqrt(double(triangles) / 2.0)));
}

// A document holding one generated sheet of n x n cells (two triangles
// each), or, for n = 0, the bunny.
CRef BuildDocument(std::uint32_t cells) {
  std::vector<NTZR::CVector3> positions;
  NTZRBench::SPolygons polygons;
  if (cells == 0) {
    NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("stanford_bunny.obj");
    positions = std::move(soup.positions);
    polygons = std::move(soup.polygons);
  } else {
    // A cell of 1/cells keeps the sheet's curvature the same at every size.
    NTZRBench::MakeGrid(cells, cells, 1.0 / cells, false, positions, polygons);
    for (NTZR::CVector3& p : positions) p.z = 0.3 * (p.x * p.x + p.y * p.y);
  }
  CRef doc(new CMultiMeshUV(nullptr));
  NTZR::CProgress progress;
  static_cast<CMultiMeshUV&>(*doc).BuildFromPolygons(progress, positions, polygons);
  return doc;
}

// The largest island of the document.
NTZR::CSubMesh& LargestIsland(CMultiMeshUV& mesh) {
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); ++i) {
    if (mesh.GetIsland(i).GetTrisNB() > mesh.GetIsland(best).GetTrisNB()) best = i;
  }
  return mesh.GetIsland(best);
}

void SetCounters(benchmark::State& state, const NTZR::CSubMesh& island, unsigned steps) {
  state.counters["tris"] = island.GetTrisNB();
  state.counters["outOfDomainSteps"] = steps;
  state.counters["perTri"] = NTZRBench::TimePerTriangle(island.GetTrisNB());
  state.counters["peakMB"] = NTZRBench::ReadStatusKB("VmHWM") / 1024.0;
}

// Argument: target triangles (0 for the bunny). One thread.
void BM_ABF(benchmark::State& state) {
  omp_set_num_threads(1);
  const std::int64_t target = state.range(0);
  CRef doc = BuildDocument(target == 0 ? 0 : CellsForTriangles(target));
  NTZR::CSubMesh& island = LargestIsland(static_cast<CMultiMeshUV&>(*doc));
  CFVector angles;
  unsigned steps = 0;
  NTZRBench::ResetPeakMemory();
  for (auto _ : state) {
    steps = CABF::PreIterate(island, kMinAngle, angles, kSteps);
    benchmark::DoNotOptimize(angles.Data());
  }
  SetCounters(state, island, steps);
  state.SetLabel(target == 0 ? "bunny" : "sheet");
}

// Flattening and the layout from its angles, with the unfold defaults (no
// flip-free blend) or with "TriangleFlips" (disk layout and flip-free line
// search) when the third argument is 1.
void BM_ABFAndPositions(benchmark::State& state) {
  omp_set_num_threads(int(state.range(1)));
  const std::int64_t target = state.range(0);
  CRef doc = BuildDocument(target == 0 ? 0 : CellsForTriangles(target));
  NTZR::CSubMesh& island = LargestIsland(static_cast<CMultiMeshUV&>(*doc));
  CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  if (state.range(2) != 0) given->Add("TriangleFlips", NTZR::NewVal(true));
  const NTZR::CTaskUnfoldParams params(*given);
  const NTZR::CBrush brush(1.0, 1.0, NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
  CFVector angles;
  unsigned steps = 0;
  double mix = 0.0;
  NTZRBench::ResetPeakMemory();
  for (auto _ : state) {
    steps = CABF::PreIterate(island, kMinAngle, angles, kSteps);
    CRef result = NTZR::CTaskUnfold::ComputePositions(island, angles, params, brush);
    mix = result->GetDoubleByPath("MixAcheived");
  }
  SetCounters(state, island, steps);
  state.counters["mix"] = mix;
  state.SetLabel(std::string(target == 0 ? "bunny" : "sheet") +
                 (state.range(2) != 0 ? " flip-free" : ""));
}

// 15 islands (15 documents) flattened at once, one per thread.
void BM_ABFConcurrentIslands(benchmark::State& state) {
  constexpr int kIslands = 15;
  const std::uint32_t cells = CellsForTriangles(state.range(0));
  std::vector<CRef> docs;
  std::vector<NTZR::CSubMesh*> islands;
  for (int i = 0; i < kIslands; ++i) {
    docs.push_back(BuildDocument(cells));
    islands.push_back(&LargestIsland(static_cast<CMultiMeshUV&>(*docs.back())));
  }
  std::vector<CFVector> angles(kIslands);
  omp_set_num_threads(kIslands);
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (int i = 0; i < kIslands; ++i) {
      CABF::PreIterate(*islands[i], kMinAngle, angles[i], kSteps);
    }
  }
  state.counters["tris"] = islands[0]->GetTrisNB();
  state.counters["islands"] = kIslands;
  state.counters["perTri"] = NTZRBench::TimePerTriangle(kIslands * islands[0]->GetTrisNB());
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t tris : {1000, 10000, 100000, 1000000, 0}) b->Arg(tris);
}

void SizesThreadsAndBlend(benchmark::internal::Benchmark* b) {
  for (std::int64_t tris : {1000, 10000, 100000, 1000000, 0}) {
    for (std::int64_t threads : {1, 15}) {
      for (std::int64_t flipFree : {0, 1}) b->Args({tris, threads, flipFree});
    }
  }
}

BENCHMARK(BM_ABF)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ABFAndPositions)
    ->Apply(SizesThreadsAndBlend)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ABFConcurrentIslands)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
