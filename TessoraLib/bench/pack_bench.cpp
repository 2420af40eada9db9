// Packing: islands of the shared meshes (their UV shells) and generated sets
// of 100, 1,000 and 10,000 islands packed into the unit tile. Reports the
// packing efficiency (the islands' UV area over the tile's area once the
// layout is scaled uniformly into the tile, as the layout fit does), the
// border segments of two islands that properly cross and the islands with a
// point inside another (both must be 0; touching is counted apart), the
// smallest gap between islands against the requested spacing, and the time
// of one group packing. The placement runs on one thread, an island's trial
// rotations on all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// After benchsupport.h, which points the test readers at the shared meshes.
#include "testsupport/islandoutlinecheck.h"
#include "testsupport/objtestreader.h"
#include "testsupport/packtestdocuments.h"

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "pack/ngrouppack.h"

namespace {

using NTZR::CRef;

// Rectangles and right triangles of random sizes (fixed seed), each its own
// island.
void BuildRandomIslands(NTZR::CTessora& lib, int count) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> size(0.2, 1.0);
  std::uniform_real_distribution<double> aspect(0.25, 1.0);
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
  const int perRow = static_cast<int>(std::ceil(std::sqrt(count)));
  for (int k = 0; k < count; ++k) {
    const double x = 3.0 * (k % perRow);
    const double y = 3.0 * (k / perRow);
    const double w = size(random);
    const double h = w * aspect(random);
    const auto first = static_cast<std::uint32_t>(positions.size());
    if (k % 3 == 2) {
      positions.insert(positions.end(), {{x, y, 0}, {x + w, y, 0}, {x, y + h, 0}});
      polygons.push_back({first, first + 1, first + 2});
    } else {
      positions.insert(positions.end(),
                       {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}});
      polygons.push_back({first, first + 1, first + 2, first + 3});
    }
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
}

void RunPack(benchmark::State& state, NTZR::CTessora& lib) {
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  const CRef tile = NTZRTest::FillFirstTile(lib);
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Translate", NTZR::NewVal(true));
  params->Add("Rotate.Step", NTZR::NewVal(90.0));
  std::vector<NTZR::CVector3> start;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) start.push_back(mesh.GetVert(v).GetUVW());

  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) mesh.GetVert(v).SetUVW(start[v]);
    state.ResumeTiming();
    NTZR::NFinalPack::PackGroup(lib, params, mesh.Get("RootGroup"), tile, true,
                                NTZR::CBox2D(0, 1, 0, 1));
  }

  NTZR::CBox2D layout;
  double area = 0.0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    layout.Extend(mesh.GetIsland(i).GetBox3dByPath("BBoxUV").GetBox2D());
    area += mesh.GetIsland(i).GetDoubleByPath("AreaUV");
  }
  const double side = std::max(layout.GetSizeX(), layout.GetSizeY());
  // Distances are measured between islands closer than twice the spacing.
  const double spacing = 1.0 / 256;  // the root's default, in tile units
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(mesh, 2 * spacing * side);
  state.counters["islands"] = mesh.GetIslandsNB();
  state.counters["efficiency"] = area / (side * side);
  // Overlap: proper crossings of two islands' border segments, and islands
  // with a point strictly inside another; touching is allowed and counted
  // apart.
  state.counters["crossings"] = check.Crossings;
  state.counters["contained"] = check.Containments;
  state.counters["touchings"] = check.Touchings;
  // The smallest gap between two islands once the layout fills the tile,
  // over the requested spacing.
  state.counters["gap/spacing"] = check.MinDistance / side / spacing;
}

void BM_PackShells(benchmark::State& state, const std::string& file) {
  NTZR::CTessora lib;
  NTZRTest::BuildUVShells(lib, file);
  RunPack(state, lib);
}

void BM_PackGenerated(benchmark::State& state) {
  NTZR::CTessora lib;
  BuildRandomIslands(lib, static_cast<int>(state.range(0)));
  RunPack(state, lib);
}

BENCHMARK_CAPTURE(BM_PackShells, suzanne, std::string("suzanne_uv.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackShells, spot, std::string("spot_quadrangulated.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PackShells, pizza, std::string("pizza_uv.obj"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PackGenerated)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
