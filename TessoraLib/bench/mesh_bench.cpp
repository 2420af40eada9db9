// Speed and peak memory of building the document mesh from a polygon list
// (healing, triangulation, edge checks, islands with holes filled, nudging)
// on the largest shared meshes and on a grid of a million triangles, and the
// cost of the island rebuild that follows every cut and weld. Also the soups
// that once made building quadratic: a vertex of a million triangles, a
// convex polygon of 100,000 corners, one triangle two million times, and a
// polygon of 100,002 corners over three vertices.
//
// Peak memory is the growth of the process's resident high-water mark
// (VmHWM) over the resident size before the build; the mark is reset
// through /proc/self/clear_refs first, so each figure is that build's own
// (input polygons excluded, the built document included).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/cmeshuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/hostilesoups.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMeshUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CVector3;
using NTZRBench::MakeGrid;
using NTZRBench::RunMeasuringPeak;
using NTZRBench::SPolygons;
using NTZRBench::TimePerTriangle;

// Builds the document once per iteration, reporting time per triangle and
// the build's peak memory per triangle.
void RunBuild(benchmark::State& state, const std::vector<CVector3>& positions,
              const SPolygons& polygons) {
  double peakBytesPerTri = 0.0;
  std::uint32_t tris = 0;
  std::uint32_t islands = 0;
  RunMeasuringPeak(state, [&](const auto& stopTimingAndReadPeakKB) {
    CMultiMeshUV mesh(nullptr);
    CProgress progress;
    mesh.BuildFromPolygons(progress, positions, polygons);
    tris = mesh.GetTrisNB();
    islands = mesh.GetIslandsNB();
    const long peak = stopTimingAndReadPeakKB();
    peakBytesPerTri = 1024.0 * static_cast<double>(peak) / tris;
  });
  state.counters["tris"] = tris;
  state.counters["islands"] = islands;
  state.counters["peak_B_per_tri"] = peakBytesPerTri;
  state.counters["s_per_tri"] = TimePerTriangle(tris);
}

void BM_BuildSharedMesh(benchmark::State& state, const char* fileName) {
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(fileName);
  RunBuild(state, soup.positions, soup.polygons);
}

void BM_BuildGrid(benchmark::State& state) {
  std::vector<CVector3> positions;
  SPolygons polygons;
  MakeGrid(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
           1.0, true, positions, polygons);
  RunBuild(state, positions, polygons);
}

// The soup's size is the benchmark's argument. The topology alone (healing,
// triangulation, orientation, the edge check that splits what is left
// non-manifold), then the whole document, whose islands cost their own
// share (one triangle two million times makes two million islands).
template <NTZRTest::SPolygonSoup (*Make)(std::uint32_t)>
void BM_BuildHostileTopology(benchmark::State& state) {
  const NTZRTest::SPolygonSoup soup = Make(static_cast<std::uint32_t>(state.range(0)));
  std::uint32_t tris = 0;
  for (auto _ : state) {
    auto mesh = std::make_unique<CMeshUV>();
    CProgress progress;
    mesh->Build(progress, soup.positions, soup.polygons);
    std::vector<std::uint32_t> allEdges(mesh->GetEdgesNB());
    std::iota(allEdges.begin(), allEdges.end(), 0u);
    mesh->CheckEdges(allEdges, true);
    tris = mesh->GetTrisNB();
    // Freeing is not building.
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["tris"] = tris;
  state.counters["s_per_tri"] = TimePerTriangle(tris);
}

template <NTZRTest::SPolygonSoup (*Make)(std::uint32_t)>
void BM_BuildHostileDocument(benchmark::State& state) {
  const NTZRTest::SPolygonSoup soup = Make(static_cast<std::uint32_t>(state.range(0)));
  RunBuild(state, soup.positions, soup.polygons);
}

NTZRTest::SPolygonSoup MakeUnitConvexPolygon(std::uint32_t corners) {
  return NTZRTest::MakeConvexPolygon(corners, 1.0);
}

// So wide that its ears are above the triangulation's smallest area: ear
// clipping, not the fallback, cuts it.
NTZRTest::SPolygonSoup MakeWideConvexPolygon(std::uint32_t corners) {
  return NTZRTest::MakeConvexPolygon(corners, 1e7);
}

// A document of columns x rows quads and the edges of some of its vertical
// grid lines, as a cut would be handed them.
class CGridDocument : public CMultiMeshUV {
 public:
  CGridDocument(std::uint32_t columns, std::uint32_t rows) : CMultiMeshUV(nullptr) {
    std::vector<CVector3> positions;
    SPolygons polygons;
    MakeGrid(columns, rows, 1.0, true, positions, polygons);
    CProgress progress;
    BuildFromPolygons(progress, positions, polygons);
  }

  // The edges on the lines x = every, 2 every, ... inside the grid.
  std::vector<std::uint32_t> ColumnLineEdges(std::uint32_t every, std::uint32_t columns) const {
    std::vector<std::uint32_t> edges;
    for (std::uint32_t e = 0; e < GetEdgesNB(); ++e) {
      const double a = GetVert(GetEdge(e).GetVertID(0)).GetXYZ().x;
      const double b = GetVert(GetEdge(e).GetVertID(1)).GetXYZ().x;
      const auto line = static_cast<std::uint32_t>(a);
      if (a == b && line % every == 0 && line > 0 && line < columns) edges.push_back(e);
    }
    return edges;
  }
};

// The island rebuild alone, on documents of growing size and with one or
// many islands (the grid cut along every seamEvery-th column line first).
void BM_RebuildIslands(benchmark::State& state) {
  const auto columns = static_cast<std::uint32_t>(state.range(0));
  const auto rows = static_cast<std::uint32_t>(state.range(1));
  const auto seamEvery = static_cast<std::uint32_t>(state.range(2));
  CGridDocument mesh(columns, rows);
  mesh.CheckEdges(mesh.ColumnLineEdges(seamEvery, columns), false);
  for (auto _ : state) mesh.RebuildIslands(true);
  state.counters["tris"] = mesh.GetTrisNB();
  state.counters["islands"] = mesh.GetIslandsNB();
  state.counters["s_per_tri"] = TimePerTriangle(mesh.GetTrisNB());
}

// A seam of one grid line (rows edges) cut and welded back: each iteration
// is two topology changes, each ending in the rebuild of every island.
void BM_CutAndWeldOneSeam(benchmark::State& state) {
  const auto columns = static_cast<std::uint32_t>(state.range(0));
  const auto rows = static_cast<std::uint32_t>(state.range(1));
  CGridDocument mesh(columns, rows);
  const std::vector<std::uint32_t> seam = mesh.ColumnLineEdges(columns / 2, columns);
  CProgress progress;
  for (auto _ : state) {
    mesh.CutOrWeld(progress, seam, true, true);
    mesh.CutOrWeld(progress, seam, false, true);
  }
  state.counters["tris"] = mesh.GetTrisNB();
  state.counters["seam_edges"] = static_cast<double>(seam.size());
  state.counters["s_per_tri"] = TimePerTriangle(2 * mesh.GetTrisNB());
}

}  // namespace

BENCHMARK_CAPTURE(BM_BuildSharedMesh, stanford_bunny, "stanford_bunny.obj")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, armadillo, "armadillo.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, pizza_uv, "pizza_uv.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, tr12j_cad, "tr12j_cad.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSharedMesh, motor_cad_broken, "motor_cad_broken.obj")
    ->Unit(benchmark::kMillisecond);
// 1000 x 500 quads: a million triangles.
BENCHMARK(BM_BuildGrid)->Args({1000, 500})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_TEMPLATE(BM_BuildHostileTopology, NTZRTest::MakeFanAroundOneVertex)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileDocument, NTZRTest::MakeFanAroundOneVertex)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileTopology, MakeUnitConvexPolygon)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileDocument, MakeUnitConvexPolygon)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileTopology, MakeWideConvexPolygon)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileTopology, NTZRTest::MakeRepeatedTriangle)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileDocument, NTZRTest::MakeRepeatedTriangle)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileTopology, NTZRTest::MakePolygonOverThreeVertices)
    ->Arg(100002)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_BuildHostileDocument, NTZRTest::MakePolygonOverThreeVertices)
    ->Arg(100002)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RebuildIslands)
    ->Args({100, 50, 50})
    ->Args({1000, 500, 500})
    ->Args({1000, 500, 10})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAndWeldOneSeam)->Args({100, 50})->Args({1000, 500})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
