// The quasi-developable mosaic on one island of real meshes, with the two
// settings of the seam pipeline:
//   SplitInTwo  x 0.5, o = polygons / 3, two charts, 50 iterations;
//   Charts      x 0.2, charts of at least 1% of the polygons, as many as
//               needed, 30 iterations, planes or cones as proxies.
// Reported per run: the mosaic iterations, the charts and the cut edges;
// the time is the benchmark's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "select/cquasidevelopable.h"
#include "testsupport/testdocuments.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;

// Built once per process.
CMultiMeshUV& Document(const std::string& fileName) {
  static std::map<std::string, std::unique_ptr<CMultiMeshUV>> documents;
  std::unique_ptr<CMultiMeshUV>& document = documents[fileName];
  if (!document) document = NTZRTest::LoadDocument(fileName);
  return *document;
}

NTZR::CSubMesh& LargestIsland(CMultiMeshUV& mesh) {
  std::uint32_t largest = 0;
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); ++i) {
    if (mesh.GetIsland(i).GetPolysNB() > mesh.GetIsland(largest).GetPolysNB()) largest = i;
  }
  return mesh.GetIsland(largest);
}

void BM_Mosaic(benchmark::State& state, const std::string& fileName, bool splitInTwo,
               bool fitCones) {
  NTZR::CSubMesh& island = LargestIsland(Document(fileName));
  const std::int32_t polys = static_cast<std::int32_t>(island.GetPolysNB());
  NTZR::CQuasiDevelopable last;
  std::size_t cutEdges = 0;
  for (auto _ : state) {
    NTZR::CQuasiDevelopable mosaic;
    NTZR::CProgress progress;
    const std::vector<std::uint32_t> cut =
        splitInTwo ? mosaic.Mosaic(island, progress, 0.5, polys / 3, -1.0, false, 2, true, 50, "")
                   : mosaic.Mosaic(island, progress, 0.2, std::max(1, polys / 100), -1.0, fitCones,
                                   -1, true, 30, "");
    cutEdges = cut.size();
    state.counters["iterations"] = mosaic.GetIterationsRun();
    state.counters["charts"] = static_cast<double>(mosaic.GetChartsNB());
  }
  state.counters["polygons"] = polys;
  state.counters["cutEdges"] = static_cast<double>(cutEdges);
}

void RegisterAll() {
  for (const char* fileName :
       {"spot_quadrangulated.obj", "fandisk.obj", "armadillo.obj", "suzanne_uv.obj"}) {
    const std::string name = fileName;
    benchmark::RegisterBenchmark(("Mosaic/SplitInTwo/" + name).c_str(), BM_Mosaic, name, true,
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Mosaic/Charts/Planes/" + name).c_str(), BM_Mosaic, name, false,
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Mosaic/Charts/Cones/" + name).c_str(), BM_Mosaic, name, false,
                                 true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
