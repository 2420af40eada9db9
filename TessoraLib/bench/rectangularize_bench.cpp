// Quad-grid straightening of 10,000 quads: a 100 x 100 patch and a
// diagonal staircase (right, up, right, up, ...), whose grid spans about
// 5,000 x 5,000 cells but holds only 10,000 of them. Timed: the layout of
// the whole selection; reported: the peak memory it adds, which should grow
// with the quads, not with the rows times the columns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/nquadgrid.h"
#include "testsupport/benchmeasures.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CVector3;

constexpr std::uint32_t kQuads = 10000;

// The quads at the given integer cells (unit squares in z = 0, UVs turned
// and sheared a little so that the fit has work to do).
std::unique_ptr<CMultiMeshUV> BuildCells(const std::vector<std::pair<int, int>>& cells) {
  std::map<std::pair<int, int>, std::uint32_t> ids;
  std::vector<CVector3> positions;
  const auto corner = [&](int x, int y) {
    const auto [it, added] = ids.try_emplace({x, y}, static_cast<std::uint32_t>(positions.size()));
    if (added) positions.emplace_back(x, y, 0.0);
    return it->second;
  };
  std::vector<NTZR::CMVector<4, std::uint32_t>> quads;
  for (const auto& [x, y] : cells) {
    NTZR::CMVector<4, std::uint32_t>& quad = quads.emplace_back();
    for (const std::uint32_t id :
         {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1)}) {
      quad.Append(id);
    }
  }
  auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
  NTZR::CProgress progress;
  mesh->BuildFromPolygons(progress, positions, quads);
  for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh->GetVert(v);
    const CVector3& p = vertex.GetXYZ();
    vertex.SetUVW(0.01 * (p.x + 0.1 * p.y), 0.01 * (p.y - 0.05 * p.x), 0.0);
  }
  return mesh;
}

void RunLayout(benchmark::State& state, const std::vector<std::pair<int, int>>& cells) {
  const std::unique_ptr<CMultiMeshUV> mesh = BuildCells(cells);
  const NTZR::CSubMesh& island = mesh->GetIsland(0);
  std::vector<unsigned> polygons(island.GetPolysNB());
  for (unsigned p = 0; p < polygons.size(); ++p) polygons[p] = p;
  double peakKB = 0.0;
  std::size_t placed = 0;
  NTZRBench::RunMeasuringPeak(state, [&](auto stop) {
    const auto out = NTZR::NQuadGrid::LayOutQuadGrids(island, polygons, "Horizontalize");
    peakKB = static_cast<double>(stop());
    placed = out.size();
  });
  state.counters["quads"] = static_cast<double>(polygons.size());
  state.counters["verts"] = static_cast<double>(placed);
  state.counters["peakMB"] = peakKB / 1024.0;
}

void BM_RectangularizePatch(benchmark::State& state) {
  std::vector<std::pair<int, int>> cells;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) cells.emplace_back(x, y);
  }
  RunLayout(state, cells);
}

void BM_RectangularizeStaircase(benchmark::State& state) {
  std::vector<std::pair<int, int>> cells;
  int x = 0;
  int y = 0;
  for (std::uint32_t k = 0; k < kQuads; ++k) {
    cells.emplace_back(x, y);
    (k % 2 == 0 ? x : y) += 1;
  }
  RunLayout(state, cells);
}

}  // namespace

BENCHMARK(BM_RectangularizePatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RectangularizeStaircase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
