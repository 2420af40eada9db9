// Speed and peak memory of building the triangulated mesh (CMeshUV) from a
// polygon list: healing, triangulation, orientation, then the full edge check
// that splits what is still not manifold, as the document build runs them.
// Cases: the largest shared meshes, a grid of a million triangles, a grid of
// a million quads (each also at a millimetre scale, where every quad is
// below the triangulation epsilon and takes the strip-and-fan search), and
// one star polygon of 20000 corners that ear clipping cannot cut.
//
// Peak memory is the growth of the process's resident high-water mark
// (VmHWM) over the resident size before the build; the mark is reset
// through /proc/self/clear_refs first, so each figure is that build's own.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/ctopoerror.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMeshUV;
using NTZR::CProgress;
using NTZR::CVector3;
using NTZRBench::MakeGrid;
using NTZRBench::RunMeasuringPeak;
using NTZRBench::SPolygons;
using NTZRBench::TimePerTriangle;

// Builds and checks the mesh once per iteration, reporting time per triangle
// and the build's peak memory per triangle.
void RunBuild(benchmark::State& state, const std::vector<CVector3>& positions,
              const SPolygons& polygons) {
  double peakBytesPerTri = 0.0;
  std::uint32_t tris = 0;
  std::uint32_t errors = 0;
  RunMeasuringPeak(state, [&](const auto& stopTimingAndReadPeakKB) {
    CMeshUV mesh;
    CProgress progress;
    mesh.Build(progress, positions, polygons);
    std::vector<std::uint32_t> edges(mesh.GetEdgesNB());
    std::iota(edges.begin(), edges.end(), 0u);
    mesh.CheckEdges(edges, true);
    tris = mesh.GetTrisNB();
    const long peak = stopTimingAndReadPeakKB();
    errors = static_cast<std::uint32_t>(mesh.GetTopoErrors().GetErrorsNB());
    peakBytesPerTri = 1024.0 * static_cast<double>(peak) / tris;
  });
  state.counters["tris"] = tris;
  state.counters["topo_errors"] = errors;
  state.counters["peak_B_per_tri"] = peakBytesPerTri;
  state.counters["s_per_tri"] = TimePerTriangle(tris);
}

// A shared mesh as stored, or scaled (say from metres to millimetres, which
// sends its small polygons past ear clipping to the strip-and-fan search).
void BM_BuildSharedMesh(benchmark::State& state, const char* fileName, double scale) {
  NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(fileName);
  for (CVector3& position : soup.positions) position = position * scale;
  RunBuild(state, soup.positions, soup.polygons);
}

// Arguments: columns, rows, quads (1) or triangles (0), cell side in
// micrometres.
void BM_BuildGrid(benchmark::State& state) {
  std::vector<CVector3> positions;
  SPolygons polygons;
  MakeGrid(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
           1e-6 * static_cast<double>(state.range(3)), state.range(2) != 0, positions, polygons);
  RunBuild(state, positions, polygons);
}

// One star polygon of `corners` corners, radius 1 or `radius` thousandths.
void BM_BuildStar(benchmark::State& state) {
  const auto corners = static_cast<std::uint32_t>(state.range(0));
  const double radius = 1e-3 * static_cast<double>(state.range(1));
  std::vector<CVector3> positions;
  SPolygons polygons(1);
  for (std::uint32_t i = 0; i < corners; ++i) {
    const double angle = 2 * std::numbers::pi * i / corners;
    const double r = (i % 2 ? 1.0 : 0.5) * radius;
    positions.emplace_back(r * std::cos(angle), r * std::sin(angle), 0.0);
    polygons[0].Append(i);
  }
  RunBuild(state, positions, polygons);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BuildSharedMesh, stanford_bunny, "stanford_bunny.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, armadillo, "armadillo.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, pizza_uv, "pizza_uv.obj", 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, tr12j_cad, "tr12j_cad.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, motor_cad_broken, "motor_cad_broken.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, dragon_res4_broken, "dragon_res4_broken.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
// Quads, and quads, triangles and pentagons, as stored and shrunk a
// thousandfold.
BENCHMARK_CAPTURE(BM_BuildSharedMesh, spot_quadrangulated, "spot_quadrangulated.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, spot_quadrangulated_x0_001, "spot_quadrangulated.obj", 1e-3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, suzanne_uv, "suzanne_uv.obj", 1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, suzanne_uv_x0_001, "suzanne_uv.obj", 1e-3)
    ->Unit(benchmark::kMillisecond);
// 1000 x 500 cells as two triangles each: a million triangles; 1000 x 1000
// quads: a million quads. Cells of 1 m, then of 1 mm (below the epsilon).
BENCHMARK(BM_BuildGrid)
    ->ArgNames({"columns", "rows", "quads", "cell_um"})
    ->Args({1000, 500, 0, 1000000})
    ->Args({1000, 1000, 1, 1000000})
    ->Args({1000, 1000, 1, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_BuildStar)
    ->ArgNames({"corners", "radius_mm"})
    ->Args({20000, 1000})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
