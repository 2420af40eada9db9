// Speed and accuracy of the sparse direct solves behind flattening, layout
// and optimisation, on the two kinds of system those build, at about 2k, 10k,
// 100k and 1M unknowns, through SuperLU and through the large-system solver
// (UMFPACK) alike:
// - a cotangent Laplacian of a bumpy jittered grid with Lagrange rows fixing
//   its border vertices: symmetric, indefinite, zeros on the diagonal of the
//   constraint rows (the shape of the positions and anchor systems);
// - an upwinded convection-diffusion operator on the same mesh with Lagrange
//   rows whose columns are scaled apart from the rows: unsymmetric, with zero
//   diagonals.
// Each iteration is one full solve (compressed arrays, analysis,
// factorisation, solve with refinement). SuperLU stops at 100k unknowns: its
// minimum-degree ordering makes the 1M factorisation take minutes. The last
// figures show what a kept factorisation saves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "platform/sparsedirectsolver.h"
#include "testsupport/benchmeasures.h"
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

// The cotangent Laplacian of the mesh, followed by one Lagrange row per
// border vertex (value 1 in that vertex's column) and its column (value
// columnScale in that vertex's row). With advection set, an upwind
// first-order transport term along a diagonal wind is added to the Laplacian
// and the constraint columns are scaled by 2: the matrix is then unsymmetric
// in pattern values and has zeros on the constraint rows' diagonal, as the
// unsymmetric Lagrange systems of the layout code have.
CSMatrix BuildSystem(const SGridMesh& mesh, std::uint32_t side, bool advection) {
  const auto n = std::uint32_t(mesh.points.size());
  std::vector<std::uint32_t> border;
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::uint32_t r = v / side;
    const std::uint32_t c = v % side;
    if (r == 0 || c == 0 || r + 1 == side || c + 1 == side) border.push_back(v);
  }
  const auto size = n + std::uint32_t(border.size());
  CSMatrix a;
  a.Init(size, size, 8);
  for (const auto& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t i = t[(k + 1) % 3];
      const std::uint32_t j = t[(k + 2) % 3];
      const double w = 0.5 * Cotangent(mesh.points[t[k]], mesh.points[i], mesh.points[j]);
      for (auto [p, q] : {std::array<std::uint32_t, 2>{i, j}, std::array<std::uint32_t, 2>{j, i}}) {
        a.GetColumn(p).Add(p, w);
        a.GetColumn(q).Add(p, -w);
        if (advection) {
          // Flow from q into p when the wind blows from q towards p.
          const double flow =
              (mesh.points[p].x - mesh.points[q].x) + 0.5 * (mesh.points[p].y - mesh.points[q].y);
          if (flow > 0.0) {
            // Each interior edge is seen from its two triangles.
            a.GetColumn(p).Add(p, 0.5 * flow);
            a.GetColumn(q).Add(p, -0.5 * flow);
          }
        }
      }
    }
  }
  const double columnScale = advection ? 2.0 : 1.0;
  for (std::uint32_t k = 0; k < border.size(); ++k) {
    a.Append(n + k, border[k], 1.0);
    a.Append(border[k], n + k, columnScale);
  }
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

std::uint32_t NonZeros(const CSMatrix& a) {
  std::uint32_t nnz = 0;
  for (std::uint32_t j = 0; j < a.GetColumnCount(); ++j) nnz += a.GetColumn(j).GetSize();
  return nnz;
}

enum class ESolver { SuperLU, Large };

// One full solve per iteration through the chosen library.
void RunSolve(benchmark::State& state, bool advection, ESolver solver) {
  const auto side = std::uint32_t(state.range(0));
  const SGridMesh mesh = MakeGridMesh(side);
  CSMatrix a = BuildSystem(mesh, side, advection);
  const CFVector b = RightHandSide(a.GetColumnCount());
  CFVector x;
  int result = 0;
  NTZRBench::ResetPeakMemory();
  for (auto _ : state) {
    result = solver == ESolver::SuperLU ? a.SolveSuperLU(x, b) : a.SolvePardiso(x, b, !advection);
    benchmark::DoNotOptimize(x.Data());
  }
  if (result != NTZR::kSolveSuccess) state.SkipWithError("solve failed");
  state.counters["columns"] = a.GetColumnCount();
  state.counters["nnz"] = NonZeros(a);
  state.counters["residual"] = RelativeResidual(a, x, b);
  state.counters["peakMB"] = NTZRBench::ReadStatusKB("VmHWM") / 1024.0;
  state.SetLabel(solver == ESolver::SuperLU ? "SuperLU" : "UMFPACK");
}

void BM_LagrangeLaplacian_SuperLU(benchmark::State& state) {
  RunSolve(state, false, ESolver::SuperLU);
}
void BM_LagrangeLaplacian_UMFPACK(benchmark::State& state) {
  RunSolve(state, false, ESolver::Large);
}
void BM_UnsymmetricZeroDiagonal_SuperLU(benchmark::State& state) {
  RunSolve(state, true, ESolver::SuperLU);
}
void BM_UnsymmetricZeroDiagonal_UMFPACK(benchmark::State& state) {
  RunSolve(state, true, ESolver::Large);
}

// Factor once outside the loop, then only the solve per iteration: the
// figure for systems whose matrix stays the same between right-hand sides.
void BM_SolveWithKeptFactors(benchmark::State& state) {
  const SGridMesh mesh = MakeGridMesh(std::uint32_t(state.range(0)));
  CSMatrix a = BuildSystem(mesh, std::uint32_t(state.range(0)), false);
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

// Grid sides 45, 100, 316 and 1000: 2025, 10000, 99856 and 1000000 mesh
// unknowns, plus one constraint row per border vertex.
BENCHMARK(BM_LagrangeLaplacian_SuperLU)->Arg(45)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LagrangeLaplacian_UMFPACK)
    ->Arg(45)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsymmetricZeroDiagonal_SuperLU)
    ->Arg(45)
    ->Arg(100)
    ->Arg(316)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsymmetricZeroDiagonal_UMFPACK)
    ->Arg(45)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveWithKeptFactors)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
