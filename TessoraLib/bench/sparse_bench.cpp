// Speed of the sparse direct solves behind flattening and optimisation:
// a pinned cotangent Laplacian (symmetric positive definite, the shape of
// the positions and isometric-map systems) and an upwinded
// convection-diffusion operator on the same mesh (unsymmetric), at about
// 1k, 10k and 200k unknowns. 1k goes to SuperLU, the others to the
// large-system solver; the last figures show what a kept factorisation saves.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "platform/sparsedirectsolver.h"
#include "unfold/csmatrix.h"

namespace {

using NTZR::CFVector;
using NTZR::CSMatrix;

struct SPoint {
  double x;
  double y;
  double z;
};

struct SGridMesh {
  std::vector<SPoint> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// side x side vertices on a bumpy height field, jittered in the plane and
// split into triangles along alternating diagonals, so that the cotangent
// weights vary (and some are negative) as on a scanned surface.
SGridMesh MakeGridMesh(std::uint32_t side) {
  SGridMesh mesh;
  std::mt19937 rng(side);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (std::uint32_t r = 0; r < side; ++r) {
    for (std::uint32_t c = 0; c < side; ++c) {
      const double x = c + jitter(rng);
      const double y = r + jitter(rng);
      mesh.points.push_back({x, y, 2.0 * std::sin(0.3 * x) * std::cos(0.2 * y)});
    }
  }
  for (std::uint32_t r = 0; r + 1 < side; ++r) {
    for (std::uint32_t c = 0; c + 1 < side; ++c) {
      const std::uint32_t a = r * side + c;
      const std::uint32_t b = a + 1;
      const std::uint32_t d = a + side;
      const std::uint32_t e = d + 1;
      if ((r + c) % 2 == 0) {
        mesh.triangles.push_back({a, b, e});
        mesh.triangles.push_back({a, e, d});
      } else {
        mesh.triangles.push_back({a, b, d});
        mesh.triangles.push_back({b, e, d});
      }
    }
  }
  return mesh;
}

double Cotangent(const SPoint& apex, const SPoint& a, const SPoint& b) {
  const SPoint u{a.x - apex.x, a.y - apex.y, a.z - apex.z};
  const SPoint v{b.x - apex.x, b.y - apex.y, b.z - apex.z};
  const SPoint cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  return (u.x * v.x + u.y * v.y + u.z * v.z) /
         std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
}

// Cotangent Laplacian with vertex 0 pinned (its row and column those of the
// identity). With advection set, an upwind first-order transport term along
// a diagonal wind is added, which makes the matrix unsymmetric while it stays
// regular (diagonally dominant in the transport part).
CSMatrix BuildSystem(const SGridMesh& mesh, bool advection) {
  const auto n = std::uint32_t(mesh.points.size());
  CSMatrix a;
  a.Init(n, n, 7);
  for (const auto& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t i = t[(k + 1) % 3];
      const std::uint32_t j = t[(k + 2) % 3];
      const double w = 0.5 * Cotangent(mesh.points[t[k]], mesh.points[i], mesh.points[j]);
      for (auto [p, q] : {std::array<std::uint32_t, 2>{i, j}, std::array<std::uint32_t, 2>{j, i}}) {
        if (p == 0) continue;
        a.GetColumn(p).Add(p, w);
        if (q != 0) a.GetColumn(q).Add(p, -w);
        if (advection) {
          // Flow from q into p when the wind blows from q towards p.
          const double flow =
              (mesh.points[p].x - mesh.points[q].x) + 0.5 * (mesh.points[p].y - mesh.points[q].y);
          if (flow > 0.0) {
            // Each interior edge is seen from its two triangles.
            a.GetColumn(p).Add(p, 0.5 * flow);
            if (q != 0) a.GetColumn(q).Add(p, -0.5 * flow);
          }
        }
      }
    }
  }
  a.GetColumn(0).Add(0, 1.0);
  return a;
}

CFVector RightHandSide(std::uint32_t n) {
  CFVector b(n);
  std::mt19937 rng(n);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (std::uint32_t i = 0; i < n; ++i) b[i] = value(rng);
  return b;
}

double RelativeResidual(const CSMatrix& a, const CFVector& x, const CFVector& b) {
  CFVector ax;
  a.Multiply(x, ax);
  double residual = 0.0;
  double norm = 0.0;
  for (std::uint32_t i = 0; i < b.GetSize(); ++i) {
    residual = std::max(residual, std::abs(ax[i] - b[i]));
    norm = std::max(norm, std::abs(b[i]));
  }
  return residual / norm;
}

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

std::uint32_t NonZeros(const CSMatrix& a) {
  std::uint32_t nnz = 0;
  for (std::uint32_t j = 0; j < a.GetColumnCount(); ++j) nnz += a.GetColumn(j).GetSize();
  return nnz;
}

// One full Solve per iteration: compressed arrays, analysis, factorisation,
// solve with refinement.
void RunSolve(benchmark::State& state, bool advection) {
  const SGridMesh mesh = MakeGridMesh(std::uint32_t(state.range(0)));
  CSMatrix a = BuildSystem(mesh, advection);
  const CFVector b = RightHandSide(a.GetColumnCount());
  CFVector x;
  int result = 0;
  for (auto _ : state) {
    result = a.Solve(x, b, !advection);
    benchmark::DoNotOptimize(x.Data());
  }
  if (result != NTZR::kSolveSuccess) state.SkipWithError("solve failed");
  state.counters["columns"] = a.GetColumnCount();
  state.counters["nnz"] = NonZeros(a);
  state.counters["residual"] = RelativeResidual(a, x, b);
  state.counters["peakMB"] = PeakResidentMegabytes();
  state.SetLabel(a.GetColumnCount() < CSMatrix::kLargeSystemColumns ? "SuperLU" : "UMFPACK");
}

void BM_SolveCotangentLaplacian(benchmark::State& state) { RunSolve(state, false); }
void BM_SolveConvectionDiffusion(benchmark::State& state) { RunSolve(state, true); }

// Factor once outside the loop, then only the solve per iteration: the
// figure for systems whose matrix stays the same between right-hand sides.
void BM_SolveWithKeptFactors(benchmark::State& state) {
  const SGridMesh mesh = MakeGridMesh(std::uint32_t(state.range(0)));
  CSMatrix a = BuildSystem(mesh, false);
  const CFVector b = RightHandSide(a.GetColumnCount());
  NTZR::SCompressedColumns compressed;
  compressed.rowCount = a.GetRowCount();
  compressed.columnCount = a.GetColumnCount();
  a.ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
  NTZR::CSparseDirectSolver solver;
  if (solver.Factor(std::move(compressed), true) != NTZR::kSolveSuccess) {
    state.SkipWithError("factorisation failed");
    return;
  }
  CFVector x(a.GetColumnCount());
  for (auto _ : state) {
    solver.Solve(std::span<const double>(b.Data(), b.GetSize()),
                 std::span<double>(x.Data(), x.GetSize()));
    benchmark::DoNotOptimize(x.Data());
  }
  state.counters["columns"] = a.GetColumnCount();
  state.counters["residual"] = RelativeResidual(a, x, b);
}

// Grid sides 32, 100 and 448: 1024, 10000 and 200704 unknowns.
BENCHMARK(BM_SolveCotangentLaplacian)->Arg(32)->Arg(100)->Arg(448)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveConvectionDiffusion)->Arg(32)->Arg(100)->Arg(448)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveWithKeptFactors)->Arg(100)->Arg(448)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
