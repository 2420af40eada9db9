// Speed of lasso picking: a 100-point lasso over the middle of the view
// picks the edges of the Armadillo (52 000 triangles) and of the Stanford
// bunny (69 451), each as it is and split twice into four (832 000 and
// 1 111 216), with and without occlusion rays, on 1 and 15 threads.
//
// BM_PickEdges times the picking loop alone, the ray-cast scene already
// built; BM_PickEdgesWithScene times what the select task does for one pick
// with Raycast: rebuild the scene, then pick. The view looks at the mesh's
// centre from outside its box along a fixed oblique direction; the lasso
// (a wavy circle, so that it is no convex polygon) covers about the middle
// third of the mesh's extent.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/cpyramidalfrustum.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "select/nvolumepick.h"
#include "testsupport/subdividedbenchmeshes.h"

namespace {

using NTZR::CDataRayTrace;
using NTZR::CMultiMeshUV;
using NTZR::CPyramidalFrustum;
using NTZR::CVector3;
namespace NVolumePick = NTZR::NVolumePick;

constexpr int kLassoPoints = 100;
const char* const kMeshes[] = {"armadillo.obj", "stanford_bunny.obj"};

struct SPickCase {
  CMultiMeshUV* mesh = nullptr;
  std::unique_ptr<CPyramidalFrustum> volume;
};

CPyramidalFrustum MakeLasso(const CMultiMeshUV& mesh) {
  CVector3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    for (unsigned a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
  }
  const CVector3 centre = (low + high) * 0.5;
  const double diagonal = (high - low).Length();
  const CVector3 view = CVector3(0.3, -0.2, 1.0).Normalized();
  const CVector3 eye = centre - view * (2.0 * diagonal);
  // The section plane half way between the eye and the box.
  const CVector3 sectionCentre = eye + view * diagonal;
  CVector3 u;
  CVector3::GetOrthogonal(view, u);
  const CVector3 v = view.Cross(u);
  // Half the box seen from twice its diagonal, drawn at half that distance:
  // about a third of the mesh's extent.
  const double radius = diagonal / 12.0;
  std::vector<CVector3> lasso;
  for (int k = 0; k < kLassoPoints; ++k) {
    const double angle = 2 * std::numbers::pi * k / kLassoPoints;
    const double r = radius * (1.0 + 0.15 * std::sin(5 * angle));
    lasso.push_back(sectionCentre + u * (r * std::cos(angle)) + v * (r * std::sin(angle)));
  }
  return CPyramidalFrustum(lasso, view, eye, 3.0 * diagonal);
}

// kiloTriangles: about how many thousand triangles (100 or 1000).
SPickCase& GetCase(int meshIndex, int kiloTriangles) {
  static std::map<std::pair<int, int>, SPickCase> cases;
  const auto key = std::make_pair(meshIndex, kiloTriangles);
  auto found = cases.find(key);
  if (found != cases.end()) return found->second;
  SPickCase& test = cases[key];
  test.mesh = &NTZRTest::SubdividedBenchDocument(kMeshes[meshIndex],
                                                 static_cast<std::uint32_t>(kiloTriangles) * 1000u);
  test.volume = std::make_unique<CPyramidalFrustum>(MakeLasso(*test.mesh));
  return test;
}

void Report(benchmark::State& state, const CMultiMeshUV& mesh, std::size_t picked) {
  state.counters["tris"] = mesh.GetTrisNB();
  state.counters["edges"] = mesh.GetEdgesNB();
  state.counters["picked"] = static_cast<double>(picked);
}

// range: mesh (0 Armadillo, 1 bunny), thousands of triangles, raycast, threads.
void BM_PickEdges(benchmark::State& state) {
  SPickCase& test = GetCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool raycast = state.range(2) != 0;
  const int before = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(3)));
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*test.mesh, true, true);
  std::vector<std::uint32_t> picked;
  for (auto _ : state) {
    picked.clear();
    NVolumePick::PickEdges(*test.volume, scene, *test.mesh, raycast, true, false, picked);
    benchmark::DoNotOptimize(picked.data());
  }
  omp_set_num_threads(before);
  Report(state, *test.mesh, picked.size());
}

// range: mesh, thousands of triangles, threads; the scene is refreshed
// before every pick (rebuilt only when the mesh or its visibility changed).
void BM_PickEdgesWithScene(benchmark::State& state) {
  SPickCase& test = GetCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int before = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(2)));
  std::vector<std::uint32_t> picked;
  for (auto _ : state) {
    picked.clear();
    const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*test.mesh, true, true);
    NVolumePick::PickEdges(*test.volume, scene, *test.mesh, true, true, false, picked);
    benchmark::DoNotOptimize(picked.data());
  }
  omp_set_num_threads(before);
  Report(state, *test.mesh, picked.size());
}

void PickArguments(benchmark::internal::Benchmark* bench) {
  for (int mesh : {0, 1}) {
    for (int kiloTriangles : {100, 1000}) {
      for (int raycast : {0, 1}) {
        for (int threads : {1, 15}) bench->Args({mesh, kiloTriangles, raycast, threads});
      }
    }
  }
}

}  // namespace

BENCHMARK(BM_PickEdges)
    ->ArgNames({"mesh", "ktris", "raycast", "threads"})
    ->Apply(PickArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PickEdgesWithScene)
    ->ArgNames({"mesh", "ktris", "threads"})
    ->Args({0, 100, 15})
    ->Args({0, 1000, 15})
    ->Args({1, 100, 15})
    ->Args({1, 1000, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
