// Throughput of the ray-cast scene of the document mesh: rays per second
// cast from an OpenMP loop (1 and 15 threads) into the scene of the
// Stanford bunny (69 451 triangles) and of the bunny split twice into four
// (1 111 216 triangles), and the time to rebuild each scene.
//
// Half of the rays come from a sphere around the mesh towards a point of its
// box (picking from outside), half leave a point inside a triangle in a random
// direction with the near distance 1e-5 (occlusion and visibility tests from
// the surface). The first-hit query is measured on segments from surface
// points to an eye outside the mesh, as selections that skip hidden surfaces
// cast them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "value/cprogress.h"

// After benchsupport.h, which points the test OBJ reader at the shared meshes.
#include "testsupport/objtestreader.h"
#include "testsupport/splitmix64.h"

namespace {

using NTZR::CDataRayTrace;
using NTZR::CMultiMeshUV;
using NTZR::CMVector;
using NTZR::CProgress;
using NTZR::CVector3;

constexpr std::int64_t kRaysPerIteration = 1 << 20;

// Splits every triangle into four at its edge midpoints (shared between the
// two triangles of an edge, so the surface stays closed where it was).
void SplitInFour(NTZRTest::SObjSoup& soup) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
  const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
    const auto key = std::minmax(a, b);
    const auto [it, added] =
        midpoints.emplace(key, static_cast<std::uint32_t>(soup.positions.size()));
    if (added) soup.positions.push_back((soup.positions[a] + soup.positions[b]) * 0.5);
    return it->second;
  };
  std::vector<CMVector<4, std::uint32_t>> split;
  split.reserve(soup.polygons.size() * 4);
  for (const auto& polygon : soup.polygons) {
    if (polygon.size() != 3) continue;
    const std::uint32_t a = polygon[0], b = polygon[1], c = polygon[2];
    const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    for (const auto& corners : {std::array{a, ab, ca}, std::array{ab, b, bc}, std::array{ca, bc, c},
                                std::array{ab, bc, ca}}) {
      CMVector<4, std::uint32_t> triangle;
      for (std::uint32_t id : corners) triangle.Append(id);
      split.push_back(triangle);
    }
  }
  soup.polygons = std::move(split);
}

struct SRay {
  CVector3 origin;
  CVector3 direction;
  double tnear;
};

// A document mesh with its XYZ scene built, and rays to cast into it.
struct SSceneCase {
  std::unique_ptr<CMultiMeshUV> mesh;
  std::vector<SRay> rays;
  // Surface points and the eye for the first-hit query.
  std::vector<CVector3> surfacePoints;
  CVector3 eye;
  CDataRayTrace& Scene() { return dynamic_cast<CDataRayTrace&>(*mesh->GetNode("RayTraceXYZ")); }
};

using CRandom = NTZRTest::CSplitMix64;

SSceneCase& GetCase(int splits) {
  static std::map<int, SSceneCase> cases;
  auto found = cases.find(splits);
  if (found != cases.end()) return found->second;

  NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("stanford_bunny.obj");
  for (int s = 0; s < splits; ++s) SplitInFour(soup);
  SSceneCase& test = cases[splits];
  test.mesh = std::make_unique<CMultiMeshUV>(nullptr);
  CProgress progress;
  test.mesh->BuildFromPolygons(progress, soup.positions, soup.polygons);
  test.Scene().Compute();

  const CMultiMeshUV& mesh = *test.mesh;
  CVector3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    for (unsigned a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
    }
  }
  const CVector3 centre = (low + high) * 0.5;
  const double radius = (high - low).Length();
  test.eye = centre + CVector3(0.3, 0.4, 1.0).Normalized() * radius;

  CRandom random(2024);
  const auto surfacePoint = [&] {
    const auto& tri = mesh.GetTri(static_cast<std::uint32_t>(random.Uniform() * mesh.GetTrisNB()));
    double a = random.Uniform(), b = random.Uniform();
    if (a + b > 1) {
      a = 1 - a;
      b = 1 - b;
    }
    const CVector3 p0 = tri.GetVert(0).GetXYZ();
    return p0 + (tri.GetVert(1).GetXYZ() - p0) * a + (tri.GetVert(2).GetXYZ() - p0) * b;
  };
  test.rays.resize(kRaysPerIteration);
  for (std::int64_t i = 0; i < kRaysPerIteration; ++i) {
    SRay& ray = test.rays[i];
    if (i % 2 == 0) {
      ray.origin = centre + random.UnitVector() * radius;
      const CVector3 target(low.x + random.Uniform() * (high.x - low.x),
                            low.y + random.Uniform() * (high.y - low.y),
                            low.z + random.Uniform() * (high.z - low.z));
      ray.direction = (target - ray.origin).Normalized();
      ray.tnear = 0.0;
    } else {
      ray.origin = surfacePoint();
      ray.direction = random.UnitVector();
      ray.tnear = 1e-5;
    }
  }
  test.surfacePoints.resize(kRaysPerIteration);
  for (CVector3& point : test.surfacePoints) point = surfacePoint();
  return test;
}

void BM_Intersect(benchmark::State& state) {
  SSceneCase& test = GetCase(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  const CDataRayTrace& scene = test.Scene();
  std::int64_t hits = 0;
  for (auto _ : state) {
    std::int64_t iterationHits = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1024) reduction(+ : iterationHits)
    for (std::int64_t i = 0; i < kRaysPerIteration; ++i) {
      const SRay& ray = test.rays[i];
      double distance = 0.0;
      if (scene.Intersect(ray.origin, ray.direction, distance, ray.tnear) >= 0) ++iterationHits;
    }
    hits = iterationHits;
  }
  state.SetItemsProcessed(state.iterations() * kRaysPerIteration);
  state.counters["triangles"] = static_cast<double>(test.mesh->GetTrisNB());
  state.counters["hit_share"] = static_cast<double>(hits) / kRaysPerIteration;
}

void BM_FirstHitToEye(benchmark::State& state) {
  SSceneCase& test = GetCase(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  const CDataRayTrace& scene = test.Scene();
  std::int64_t hidden = 0;
  for (auto _ : state) {
    std::int64_t iterationHidden = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1024) reduction(+ : iterationHidden)
    for (std::int64_t i = 0; i < kRaysPerIteration; ++i) {
      if (scene.GetFirstHitTriID(test.surfacePoints[i], test.eye, 1e-5) >= 0) ++iterationHidden;
    }
    hidden = iterationHidden;
  }
  state.SetItemsProcessed(state.iterations() * kRaysPerIteration);
  state.counters["hidden_share"] = static_cast<double>(hidden) / kRaysPerIteration;
}

void BM_ComputeScene(benchmark::State& state) {
  SSceneCase& test = GetCase(static_cast<int>(state.range(0)));
  CDataRayTrace& scene = test.Scene();
  for (auto _ : state) scene.Compute();
  state.counters["triangles"] = static_cast<double>(test.mesh->GetTrisNB());
}

}  // namespace

// range(0): times the bunny is split in four (0: 69 451, 2: 1 111 216
// triangles); range(1): threads.
BENCHMARK(BM_Intersect)
    ->ArgNames({"splits", "threads"})
    ->Args({0, 1})
    ->Args({0, 15})
    ->Args({2, 1})
    ->Args({2, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstHitToEye)
    ->ArgNames({"splits", "threads"})
    ->Args({0, 15})
    ->Args({2, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ComputeScene)
    ->ArgNames({"splits"})
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
