// The magic wand (polygon area growth) on the armadillo and the Stanford
// bunny, as read (52 000 and 69 451 triangles) and midpoint-subdivided twice
// (832 000 and 1 111 216 triangles), seeded with one polygon of the largest
// island:
//   Cold  the smoothed normals are computed (the island's cache is dropped
//         before every iteration, untimed), then the region grows;
//   Warm  the cached normals are reused, only the growth runs.
// Two settings: "Whole" is PolyArea alone (both limits off: the region is the
// whole island, the most a run can append), "Crease" a relative limit of 20
// degrees over normals smoothed twice with mix 0.5 (the panel's usual use).
// Aim: warm under 0.1 s at a million triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "select/polyareagrowth.h"
#include "testsupport/subdividedbenchmeshes.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::NPolyAreaGrowth::SPolyAreaParams;

SPolyAreaParams Settings(bool whole) {
  SPolyAreaParams params;
  if (!whole) {
    params.RelativeAngle = 20.0 * std::numbers::pi / 180.0;
    params.SmoothMix = 0.5;
    params.SmoothIterations = 2;
  }
  return params;
}

void BM_MagicWand(benchmark::State& state, const std::string& fileName,
                  std::uint32_t targetTriangles, bool whole, bool warm) {
  CMultiMeshUV& mesh = NTZRTest::SubdividedBenchDocument(fileName, targetTriangles);
  const std::uint32_t islandID = NTZRTest::LargestIsland(mesh);
  NTZR::CSubMesh& island = mesh.GetIsland(islandID);
  const std::uint32_t seed = island.GetPoly(island.GetPolysNB() / 2).GetID();
  const SPolyAreaParams params = Settings(whole);
  std::size_t appended = 0;
  if (warm) {
    std::vector<std::uint32_t> candidates = {seed};
    NTZR::NPolyAreaGrowth::GrowPolyArea(mesh, params, NTZR::PRIMTYPE_POLYGON, candidates);
  }
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      if (island.Exists("Cache.SmoothedNormals")) island.Remove("Cache.SmoothedNormals");
      state.ResumeTiming();
    }
    std::vector<std::uint32_t> candidates = {seed};
    NTZR::NPolyAreaGrowth::GrowPolyArea(mesh, params, NTZR::PRIMTYPE_POLYGON, candidates);
    appended = candidates.size() - 1;
    benchmark::DoNotOptimize(candidates.data());
  }
  state.counters["tris"] = mesh.GetTrisNB();
  state.counters["islandPolys"] = island.GetPolysNB();
  state.counters["appended"] = static_cast<double>(appended);
}

const bool kRegistered = [] {
  for (const std::string fileName : {"armadillo.obj", "stanford_bunny.obj"}) {
    for (const std::uint32_t targetTriangles : {100000u, 1000000u}) {
      const std::uint32_t subdivisions = NTZRTest::SubdivisionsFor(fileName, targetTriangles);
      for (const bool whole : {true, false}) {
        for (const bool warm : {false, true}) {
          const std::string name = std::string("MagicWand/") + fileName + "/subdivided" +
                                   std::to_string(subdivisions) + (whole ? "/Whole" : "/Crease") +
                                   (warm ? "/Warm" : "/Cold");
          benchmark::RegisterBenchmark(name.c_str(), BM_MagicWand, fileName, targetTriangles, whole,
                                       warm)
              ->Unit(benchmark::kMillisecond)
              ->MinTime(0.5);
        }
      }
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
