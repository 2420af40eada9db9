// Speed and memory of the mesh contraction on the shared armadillo scan at
// about 100k and 1M triangles (testsupport/subdividedbenchmeshes.h: the scan
// itself, 52k triangles, and twice subdivided, 832k).
//
// First a table per size, one line per iteration: the time to assemble the
// least-squares matrix and form the normal matrix and right-hand sides, the
// time of its one Cholesky factorisation, the time of the three solves, the
// volume ratio reached and the resident peak. Then, as benchmarks:
//   Contract       the whole contraction (iterations, final volume ratio and
//                  the peak growth in kB as counters)
//   FactorOnce     one Cholesky factorisation and three solves of the first
//                  iteration's normal matrix, with the ordering kept from an
//                  earlier factorisation as the iterations keep it
//   FactorOnceFresh  the same with its own analysis (the first iteration)
//   ThreeLU        three LU factorisations (each with its solve) of the same
//                  matrix, the way each coordinate used to be solved
// Aims: one factorisation and three solves per iteration, at least 2.5x
// faster than three LU factorisations at 100k; one factor in memory; the 1M
// mesh completes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ngeomtools_measures.h"
#include "platform/sparsecholesky.h"
#include "platform/sparsedirectsolver.h"
#include "select/meshcontraction.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/subdividedbenchmeshes.h"
#include "unfold/csmatrix.h"
#include "value/cbox3d.h"
#include "value/cprogress.h"

namespace {

using NTZR::CFastVector;
using NTZR::CSMatrix;
using NTZR::CSubMesh;
using NTZR::CVector3;
using namespace NTZR::CAutoTools;

constexpr char kMesh[] = "armadillo.obj";
constexpr std::uint32_t kSizes[] = {100000, 1000000};
constexpr double kTolerance = 1e-6;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const CSubMesh& LargestIsland(std::uint32_t size) {
  NTZR::CMultiMeshUV& mesh = NTZRTest::SubdividedBenchDocument(kMesh, size);
  return static_cast<const CSubMesh&>(*mesh.GetIslandRef(NTZRTest::LargestIsland(mesh)));
}

// What the contraction starts from: centred positions, the cotangent
// weights, the start areas and weights.
struct SStart {
  std::vector<CVector3> positions;
  std::vector<double> weights;
  std::vector<double> startAreas;
  std::vector<double> attraction;
  double contractionWeight = 0.0;
};

SStart MakeStart(const CSubMesh& island) {
  SStart s;
  NTZR::CBox3D box;
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) box.Extend(island.GetVert(i).GetXYZ());
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    s.positions.push_back(island.GetVert(i).GetXYZ() - box.GetCenter());
  }
  s.contractionWeight = 0.1 * std::sqrt(MeanTriangleArea(island, s.positions));
  s.weights.resize(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    s.weights[e] = CotangentWeight(island, s.positions, e, kTolerance);
  }
  VertexRingAreas(island, s.positions, s.startAreas);
  s.attraction.assign(island.GetVertsNB(), 0.01);
  return s;
}

// The normal matrix and right-hand sides of one iteration.
struct SSystem {
  CSMatrix normal;
  CFastVector<double> rhs[3];
};

void Assemble(const CSubMesh& island, const SStart& s, SSystem& out) {
  CSMatrix m;
  AssembleContractionSystem(island, s.weights, s.contractionWeight, s.attraction, m);
  CFastVector<double> b[3];
  AssembleContractionRhs(s.attraction, s.positions, b[0], b[1], b[2]);
  m.MultiplyByTranspose(m, out.normal);
  for (int c = 0; c < 3; ++c) m.Multiply(b[c], out.rhs[c]);
}

NTZR::SCompressedColumns Compress(CSMatrix& normal) {
  NTZR::SCompressedColumns compressed;
  compressed.rowCount = normal.GetRowCount();
  compressed.columnCount = normal.GetColumnCount();
  normal.ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
  return compressed;
}

// The contraction's iterations with each stage timed.
void PrintIterationTable(std::uint32_t size) {
  const CSubMesh& island = LargestIsland(size);
  const std::uint32_t n = island.GetVertsNB();
  std::printf("\n%s at about %u triangles: %u triangles, %u vertices\n", kMesh, size,
              island.GetTrisNB(), n);
  std::printf("%4s %12s %12s %12s %12s %12s\n", "iter", "assemble s", "factor s", "3 solves s",
              "volume ratio", "peak MB");
  SStart s = MakeStart(island);
  const double startVolume = NTZR::NGeomTools::ComputeVolume(island, {});
  NTZR::CSparseCholesky cholesky;
  std::vector<double> areas;
  std::vector<double> x[3];
  for (int k = 1; k <= kContractionIterationCap; ++k) {
    Clock::time_point start = Clock::now();
    SSystem system;
    Assemble(island, s, system);
    NTZR::SCompressedColumns compressed = Compress(system.normal);
    const double assemble = SecondsSince(start);
    start = Clock::now();
    if (cholesky.Factor(compressed) != NTZR::kSolveSuccess) {
      std::printf("%4d Cholesky refused the matrix\n", k);
      return;
    }
    const double factor = SecondsSince(start);
    start = Clock::now();
    for (int c = 0; c < 3; ++c) {
      x[c].resize(n);
      cholesky.Solve(std::span<const double>(system.rhs[c].Data(), n), std::span<double>(x[c]));
    }
    const double solve = SecondsSince(start);
    for (std::uint32_t i = 0; i < n; ++i) s.positions[i] = CVector3(x[0][i], x[1][i], x[2][i]);
    s.contractionWeight *= 10.0;
    VertexRingAreas(island, s.positions, areas);
    UpdateAttractionWeights(s.startAreas, areas, kTolerance, s.attraction);
    const double ratio = NTZR::NGeomTools::ComputeVolume(island, s.positions) / startVolume;
    std::printf("%4d %12.4f %12.4f %12.4f %12.4g %12.1f\n", k, assemble, factor, solve, ratio,
                NTZRBench::ReadStatusKB("VmHWM") / 1024.0);
    std::fflush(stdout);
    if (!(ratio > 1e-4)) break;
  }
}

// Records each overall progress value: one per iteration between the 0 and
// the 1.
class CProgressCount : public NTZR::IProgressSink {
 public:
  void SetProgress(double) override { ++count; }
  int count = 0;
};

void Contract(benchmark::State& state, std::uint32_t size) {
  const CSubMesh& island = LargestIsland(size);
  SContraction contraction;
  long peak = 0;
  int iterations = 0;
  bool success = false;
  NTZRBench::RunMeasuringPeak(state, [&](auto stop) {
    CProgressCount count;
    NTZR::CProgress progress(&count);
    contraction = SContraction();
    success = ContractMesh(contraction, island, progress, -1);
    peak = stop();
    iterations = count.count - 2;
  });
  state.counters["triangles"] = island.GetTrisNB();
  state.counters["iterations"] = iterations;
  state.counters["success"] = success ? 1 : 0;
  state.counters["volumeRatio"] = NTZR::NGeomTools::ComputeVolume(island, contraction.Positions) /
                                  NTZR::NGeomTools::ComputeVolume(island, {});
  state.counters["peakKB"] = static_cast<double>(peak);
}

SSystem& FirstSystem(std::uint32_t size) {
  static std::map<std::uint32_t, SSystem> systems;
  auto found = systems.find(size);
  if (found != systems.end()) return found->second;
  const CSubMesh& island = LargestIsland(size);
  SSystem& system = systems[size];
  Assemble(island, MakeStart(island), system);
  return system;
}

// Per iteration the contraction refactors with the ordering it kept from the
// first: the analysis is done once here, before the timing.
void FactorOnce(benchmark::State& state, std::uint32_t size) {
  SSystem& system = FirstSystem(size);
  const NTZR::SCompressedColumns compressed = Compress(system.normal);
  const std::uint32_t n = compressed.columnCount;
  std::vector<double> x(n);
  NTZR::CSparseCholesky cholesky;
  if (cholesky.Factor(compressed) != NTZR::kSolveSuccess) state.SkipWithError("Cholesky failed");
  for (auto _ : state) {
    if (cholesky.Factor(compressed) != NTZR::kSolveSuccess) state.SkipWithError("Cholesky failed");
    for (int c = 0; c < 3; ++c) {
      cholesky.Solve(std::span<const double>(system.rhs[c].Data(), n), std::span<double>(x));
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["unknowns"] = n;
}

// The same with a fresh analysis each time (the first iteration's cost).
void FactorOnceFresh(benchmark::State& state, std::uint32_t size) {
  SSystem& system = FirstSystem(size);
  const NTZR::SCompressedColumns compressed = Compress(system.normal);
  const std::uint32_t n = compressed.columnCount;
  std::vector<double> x(n);
  for (auto _ : state) {
    NTZR::CSparseCholesky cholesky;
    if (cholesky.Factor(compressed) != NTZR::kSolveSuccess) state.SkipWithError("Cholesky failed");
    for (int c = 0; c < 3; ++c) {
      cholesky.Solve(std::span<const double>(system.rhs[c].Data(), n), std::span<double>(x));
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["unknowns"] = n;
}

void ThreeLU(benchmark::State& state, std::uint32_t size) {
  SSystem& system = FirstSystem(size);
  const NTZR::SCompressedColumns compressed = Compress(system.normal);
  const std::uint32_t n = compressed.columnCount;
  std::vector<double> x(n);
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) {
      NTZR::CSparseDirectSolver lu;
      if (lu.Factor(compressed, false) != NTZR::kSolveSuccess) state.SkipWithError("LU failed");
      lu.Solve(std::span<const double>(system.rhs[c].Data(), n), std::span<double>(x));
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["unknowns"] = n;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const std::uint32_t size : kSizes) PrintIterationTable(size);
  std::printf("\n");
  for (const std::uint32_t size : kSizes) {
    const std::string suffix = "/armadillo/" + std::to_string(size);
    benchmark::RegisterBenchmark(("Contract" + suffix).c_str(), Contract, size)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    if (size == kSizes[0]) {
      benchmark::RegisterBenchmark(("FactorOnce" + suffix).c_str(), FactorOnce, size)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("FactorOnceFresh" + suffix).c_str(), FactorOnceFresh, size)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ThreeLU" + suffix).c_str(), ThreeLU, size)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
