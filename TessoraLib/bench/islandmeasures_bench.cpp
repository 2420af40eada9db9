// Cost of the island measures on one large island (a grid of quads with a
// slightly sheared UV map): the overlap search alone, every derived measure
// after a UV change, and repeated reads of a group aggregate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "value/cprogress.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cmvector.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVector3;

// A document holding one island of 2 n^2 triangles: an n x n grid of quads
// on a gentle bump, with UV = a sheared copy of the plane.
CRef BuildGrid(std::uint32_t n) {
  std::vector<CVector3> positions;
  positions.reserve((n + 1) * (n + 1));
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      const double x = i;
      const double y = j;
      positions.emplace_back(x, y, 0.1 * std::sin(0.05 * x) * std::cos(0.05 * y));
    }
  }
  std::vector<NTZR::CMVector<4, std::uint32_t>> quads;
  quads.reserve(static_cast<std::size_t>(n) * n);
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = j * (n + 1) + i;
      NTZR::CMVector<4, std::uint32_t> quad;
      for (const std::uint32_t v : {a, a + 1, a + n + 2, a + n + 1}) quad.Append(v);
      quads.push_back(quad);
    }
  }
  CRef ref(new CMultiMeshUV(nullptr));
  auto& mesh = static_cast<CMultiMeshUV&>(*ref);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, positions, quads);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 p = mesh.GetVert(v).GetXYZ();
    mesh.GetVert(v).SetUVW(p.x + 0.2 * p.y, 0.9 * p.y, 0.0);
  }
  return ref;
}

// Grids are built once per size and kept for every benchmark.
CMultiMeshUV& Grid(std::uint32_t n) {
  static std::map<std::uint32_t, CRef> grids;
  CRef& ref = grids[n];
  if (!ref) ref = BuildGrid(n);
  return static_cast<CMultiMeshUV&>(*ref);
}

// n for about 100k and 1M triangles.
constexpr std::uint32_t kSmall = 224;
constexpr std::uint32_t kLarge = 707;

void BM_OverlappedTriIDs(benchmark::State& state) {
  CMultiMeshUV& mesh = Grid(static_cast<std::uint32_t>(state.range(0)));
  CSubMesh& island = mesh.GetIsland(0);
  for (auto _ : state) {
    island.OnUVChanged();
    benchmark::DoNotOptimize(island.GetIntsByPath("OverlappedTriIDs").size());
  }
  state.counters["tris"] = island.GetTrisNB();
}
BENCHMARK(BM_OverlappedTriIDs)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void BM_AllIslandMeasures(benchmark::State& state) {
  CMultiMeshUV& mesh = Grid(static_cast<std::uint32_t>(state.range(0)));
  CSubMesh& island = mesh.GetIsland(0);
  for (auto _ : state) {
    island.OnUVChanged();
    island.On3DChanged();
    benchmark::DoNotOptimize(island.GetBox3dByPath("BBox3D"));
    benchmark::DoNotOptimize(island.GetDoubleByPath("Area3D"));
    benchmark::DoNotOptimize(island.GetBox3dByPath("BBoxUV"));
    benchmark::DoNotOptimize(island.GetDoubleByPath("AreaUV"));
    benchmark::DoNotOptimize(island.GetDoublesByPath("Stretch").size());
    benchmark::DoNotOptimize(island.GetDoublesByPath("ADMin_ADMax_AQS_AQP").size());
    benchmark::DoNotOptimize(island.GetIntsByPath("OverlappedTriIDs").size());
    benchmark::DoNotOptimize(island.GetIntByPath("Genus.Genus"));
  }
  state.counters["tris"] = island.GetTrisNB();
}
BENCHMARK(BM_AllIslandMeasures)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Reading a group's aggregate with nothing changed in between.
void BM_GroupAggregateRead(benchmark::State& state) {
  CMultiMeshUV& mesh = Grid(static_cast<std::uint32_t>(state.range(0)));
  auto& root = *mesh.GetChildAs<NTZR::CSubMeshGroup>("RootGroup");
  if (root.GetIntsByPath("IslandIDs").empty()) root.GetIntsRefByPath("IslandIDs") = {0};
  root.GetDoubleByPath("AreaUV");
  for (auto _ : state) {
    benchmark::DoNotOptimize(root.GetDoubleByPath("AreaUV"));
    benchmark::DoNotOptimize(root.GetBox3dByPath("BBoxUV"));
  }
}
BENCHMARK(BM_GroupAggregateRead)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// The same read over a document of n separate quads, all listed by the root:
// the aggregate walks every island at each read.
void BM_GroupAggregateReadManyIslands(benchmark::State& state) {
  static std::map<std::int64_t, CRef> documents;
  CRef& ref = documents[state.range(0)];
  if (!ref) {
    std::vector<CVector3> positions;
    std::vector<NTZR::CMVector<4, std::uint32_t>> quads;
    for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(state.range(0)); ++q) {
      const double x = 2.0 * q;
      for (const CVector3& p :
           {CVector3(x, 0, 0), CVector3(x + 1, 0, 0), CVector3(x + 1, 1, 0), CVector3(x, 1, 0)}) {
        positions.push_back(p);
      }
      NTZR::CMVector<4, std::uint32_t> quad;
      for (std::uint32_t k = 0; k < 4; ++k) quad.Append(4 * q + k);
      quads.push_back(quad);
    }
    ref = CRef(new CMultiMeshUV(nullptr));
    NTZR::CProgress progress;
    static_cast<CMultiMeshUV&>(*ref).BuildFromPolygons(progress, positions, quads);
  }
  auto& mesh = static_cast<CMultiMeshUV&>(*ref);
  auto& root = *mesh.GetChildAs<NTZR::CSubMeshGroup>("RootGroup");
  std::vector<int> all(mesh.GetIslandsNB());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  root.GetIntsRefByPath("IslandIDs") = all;
  root.GetDoubleByPath("AreaUV");
  for (auto _ : state) {
    benchmark::DoNotOptimize(root.GetDoubleByPath("AreaUV"));
    benchmark::DoNotOptimize(root.GetBox3dByPath("BBoxUV"));
  }
  state.counters["islands"] = mesh.GetIslandsNB();
}
BENCHMARK(BM_GroupAggregateReadManyIslands)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
