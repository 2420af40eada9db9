// Proportional fall-off of a vertex move over the armadillo scan subdivided
// once (about 104 000 vertices, 208 000 triangles): one seed vertex of the
// largest island widened by edge-path distance in XYZ, with a radius of 5 %,
// 25 % and 100 % of the island's box diagonal (the last reaches about every
// vertex of the island). Prints the time, the vertices reached and the peak
// memory over the resident size before the run. Aim: linear in the vertices
// reached, memory a few vectors of the vertex count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/cvertexmoves.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/subdividedbenchmeshes.h"
#include "value/cbox3d.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CVertexIOs;

constexpr char kMesh[] = "armadillo.obj";
constexpr std::uint32_t kTargetTriangles = 200000;

void BM_FallOff(benchmark::State& state, double radiusFraction) {
  CMultiMeshUV& mesh = NTZRTest::SubdividedBenchDocument(kMesh, kTargetTriangles);
  const std::uint32_t islandID = NTZRTest::LargestIsland(mesh);
  const NTZR::CSubMesh& island = mesh.GetIsland(islandID);
  NTZR::CBox3D box;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) box.Extend(island.GetVert(v).GetXYZ());
  const double radius = radiusFraction * box.GetSize().Length();

  NTZR::CVertexIO seed;
  seed.SubMeshID = static_cast<int>(islandID);
  seed.SubVertID = static_cast<int>(island.GetVertsNB() / 2);
  std::size_t reached = 0;
  long peakKB = 0;
  NTZRBench::RunMeasuringPeak(state, [&](auto stop) {
    CVertexIOs set = {seed};
    NTZR::CVertexMoves::ExtendWithFallOff(mesh, set, true, radius, 1, NTZR::PRIMTYPE_VERTEX);
    peakKB = stop();
    reached = set.size();
    benchmark::DoNotOptimize(set.data());
  });
  state.counters["verts"] = mesh.GetVertsNB();
  state.counters["reached"] = static_cast<double>(reached);
  state.counters["peakKB"] = static_cast<double>(peakKB);
}

const bool kRegistered = [] {
  for (const double fraction : {0.05, 0.25, 1.0}) {
    const std::string name = "FallOff/" + std::string(kMesh) + "/radius" +
                             std::to_string(static_cast<int>(fraction * 100)) + "pct";
    benchmark::RegisterBenchmark(name.c_str(), BM_FallOff, fraction)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
