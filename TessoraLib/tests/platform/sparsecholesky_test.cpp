#include "platform/sparsecholesky.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/symmetricsolver.h"
#include "testsupport/sparsetestmatrices.h"
#include "testsupport/suitesparseallocationcounter.h"

namespace {

using NTZR::CSparseCholesky;
using NTZR::CSymmetricSolver;
using NTZR::kSolveFailure;
using NTZR::kSolveOutOfMemory;
using NTZR::kSolveSuccess;
using NTZR::SCompressedColumns;
using NTZR::Testing::CSuiteSparseAllocationCounter;
using NTZR::Testing::MakeColumns;

// The 5-point Laplacian of a side x side grid plus shift on the diagonal,
// both halves stored: positive definite for shift > 0 (and for shift = 0
// with the grid's boundary held, which the four-neighbour count gives).
SCompressedColumns GridLaplacian(std::uint32_t side, double shift) {
  const std::uint32_t n = side * side;
  std::vector<std::vector<std::pair<std::int32_t, double>>> columns(n);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t j = y * side + x;
      columns[j].push_back({std::int32_t(j), 4.0 + shift});
      if (x > 0) columns[j].push_back({std::int32_t(j - 1), -1.0});
      if (x + 1 < side) columns[j].push_back({std::int32_t(j + 1), -1.0});
      if (y > 0) columns[j].push_back({std::int32_t(j - side), -1.0});
      if (y + 1 < side) columns[j].push_back({std::int32_t(j + side), -1.0});
    }
  }
  return MakeColumns(n, std::move(columns));
}

std::vector<double> Multiply(const SCompressedColumns& a, const std::vector<double>& x) {
  std::vector<double> y(a.rowCount, 0.0);
  for (std::uint32_t j = 0; j < a.columnCount; ++j) {
    for (std::int32_t e = a.pointers[j]; e < a.pointers[j + 1]; ++e) {
      y[std::size_t(a.indices[e])] += a.values[e] * x[j];
    }
  }
  return y;
}

double RelativeResidual(const SCompressedColumns& a, const std::vector<double>& x,
                        const std::vector<double>& b) {
  const std::vector<double> ax = Multiply(a, x);
  double r = 0.0;
  double norm = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    r += (ax[i] - b[i]) * (ax[i] - b[i]);
    norm += b[i] * b[i];
  }
  return std::sqrt(r / norm);
}

std::vector<double> RandomVector(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& e : v) e = value(rng);
  return v;
}

// [[0, 1], [1, 0]]: symmetric, regular and indefinite.
SCompressedColumns Indefinite() { return MakeColumns(2, {{{1, 1.0}}, {{0, 1.0}}}); }

TEST(SparseCholeskyTest, OneFactorisationSolvesManyRightHandSidesAccurately) {
  // Large enough for supernodes with dense blocks.
  const SCompressedColumns a = GridLaplacian(60, 0.01);
  CSparseCholesky solver;
  EXPECT_FALSE(solver.IsFactored());
  EXPECT_EQ(solver.GetSize(), 0u);
  ASSERT_EQ(solver.Factor(a), kSolveSuccess);
  EXPECT_TRUE(solver.IsFactored());
  EXPECT_EQ(solver.GetSize(), 3600u);
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const std::vector<double> b = RandomVector(3600, seed);
    std::vector<double> x(3600);
    ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
    EXPECT_LT(RelativeResidual(a, x, b), 1e-12);
  }
  // New values on the same pattern: the kept ordering, the new matrix.
  const SCompressedColumns shifted = GridLaplacian(60, 1.0);
  ASSERT_EQ(solver.Factor(shifted), kSolveSuccess);
  const std::vector<double> b = RandomVector(3600, 9);
  std::vector<double> x(3600);
  ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
  EXPECT_LT(RelativeResidual(shifted, x, b), 1e-12);
}

// A factorisation on the calling thread and factorisations of islands at
// once, one per OpenMP thread, solve the same system to the same accuracy:
// the library's own parallel regions are folded into the caller's either way.
TEST(SparseCholeskyTest, FactorsAlikeAloneAndFromParallelIslands) {
  // Supernodes large enough for the library's threaded loops.
  const SCompressedColumns a = GridLaplacian(150, 0.01);
  const std::vector<double> b = RandomVector(a.columnCount, 4);
  CSparseCholesky alone;
  ASSERT_EQ(alone.Factor(a), kSolveSuccess);
  std::vector<double> expected(a.columnCount);
  ASSERT_EQ(alone.Solve(b, expected), kSolveSuccess);
  EXPECT_LT(RelativeResidual(a, expected, b), 1e-12);

  constexpr int kIslands = 4;
  std::vector<std::vector<double>> solved(kIslands, std::vector<double>(a.columnCount));
  std::vector<int> results(kIslands, kSolveFailure);
#pragma omp parallel for num_threads(kIslands) schedule(static, 1)
  for (int island = 0; island < kIslands; ++island) {
    CSparseCholesky solver;
    results[std::size_t(island)] = solver.Factor(a);
    if (results[std::size_t(island)] == kSolveSuccess)
      results[std::size_t(island)] = solver.Solve(b, solved[std::size_t(island)]);
  }
  for (int island = 0; island < kIslands; ++island) {
    ASSERT_EQ(results[std::size_t(island)], kSolveSuccess) << "island " << island;
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_NEAR(solved[std::size_t(island)][i], expected[i], 1e-9 * std::abs(expected[i]) + 1e-12)
          << "island " << island << ", entry " << i;
  }
}

TEST(SparseCholeskyTest, ReadsTheUpperTriangleOnly) {
  // [4 -1; -1 4] with garbage below the diagonal: A (1, 2) = (2, 7).
  CSparseCholesky solver;
  ASSERT_EQ(solver.Factor(MakeColumns(2, {{{0, 4.0}, {1, 123.0}}, {{0, -1.0}, {1, 4.0}}})),
            kSolveSuccess);
  std::vector<double> x(2);
  ASSERT_EQ(solver.Solve(std::vector<double>{2.0, 7.0}, x), kSolveSuccess);
  EXPECT_NEAR(x[0], 1.0, 1e-14);
  EXPECT_NEAR(x[1], 2.0, 1e-14);
}

// An ordering found on the graph of column groups (two coupled unknowns per
// grid vertex here) factors the same matrix: the same solution as the
// matrix's own ordering, again after a refactorisation on the kept analysis.
// groupOf of the wrong length is refused.
TEST(SparseCholeskyTest, OrderingByColumnGroupsSolvesAsTheOwnOrderingDoes) {
  const SCompressedColumns grid = GridLaplacian(50, 0.01);
  const std::uint32_t n = 2 * grid.columnCount;
  // The grid Laplacian times [[1, 1/4], [1/4, 1]]: positive definite, each
  // vertex's two unknowns coupled.
  std::vector<std::vector<std::pair<std::int32_t, double>>> columns(n);
  for (std::uint32_t j = 0; j < grid.columnCount; ++j) {
    for (std::int32_t e = grid.pointers[j]; e < grid.pointers[j + 1]; ++e) {
      const std::int32_t i = grid.indices[e];
      const double a = grid.values[e];
      const double c = 0.25 * a;
      for (std::uint32_t k = 0; k < 2; ++k) {
        columns[2 * j + k].push_back({2 * i, k == 0 ? a : c});
        columns[2 * j + k].push_back({2 * i + 1, k == 0 ? c : a});
      }
    }
  }
  const SCompressedColumns a = MakeColumns(n, std::move(columns));
  std::vector<std::uint32_t> groupOf(n);
  for (std::uint32_t j = 0; j < n; ++j) groupOf[j] = j / 2;
  const std::vector<double> b = RandomVector(n, 3);

  CSparseCholesky own;
  ASSERT_EQ(own.Factor(a), kSolveSuccess);
  std::vector<double> expected(n);
  ASSERT_EQ(own.Solve(b, expected), kSolveSuccess);
  CSparseCholesky grouped;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(grouped.Factor(a, groupOf), kSolveSuccess) << pass;
    std::vector<double> x(n);
    ASSERT_EQ(grouped.Solve(b, x), kSolveSuccess);
    EXPECT_LT(RelativeResidual(a, x, b), 1e-12);
    for (std::uint32_t i = 0; i < n; ++i) {
      ASSERT_NEAR(x[i], expected[i], 1e-9 * std::abs(expected[i]) + 1e-12) << i;
    }
  }
  groupOf.pop_back();
  EXPECT_EQ(grouped.Factor(a, groupOf), kSolveFailure);
  EXPECT_FALSE(grouped.IsFactored());
}

// A Hermitian positive definite matrix: the grid Laplacian with every
// off-diagonal entry turned by a phase (e^{i theta} above the diagonal, its
// conjugate below, as a magnetic Laplacian), two doubles per entry.
SCompressedColumns TurnedGridLaplacian(std::uint32_t side, double theta) {
  SCompressedColumns m = GridLaplacian(side, 0.01);
  std::vector<double> values;
  for (std::uint32_t j = 0; j < m.columnCount; ++j) {
    for (std::int32_t e = m.pointers[j]; e < m.pointers[j + 1]; ++e) {
      const std::int32_t i = m.indices[e];
      const double turn = i < std::int32_t(j) ? theta : i > std::int32_t(j) ? -theta : 0.0;
      values.push_back(m.values[e] * std::cos(turn));
      values.push_back(m.values[e] * std::sin(turn));
    }
  }
  m.values = std::move(values);
  return m;
}

// The complex factorisation solves the complex system (checked by its
// residual), again on new values of the same pattern, and its factors serve
// complex solves only, as real ones serve real solves only.
TEST(SparseCholeskyTest, FactorsAndSolvesHermitianComplexSystems) {
  CSparseCholesky solver;
  for (const double theta : {0.3, 1.1}) {
    const SCompressedColumns a = TurnedGridLaplacian(40, theta);
    const std::uint32_t n = a.columnCount;
    ASSERT_EQ(solver.FactorComplex(a), kSolveSuccess) << theta;
    EXPECT_EQ(solver.GetSize(), n);
    const std::vector<double> b = RandomVector(2 * std::size_t(n), 5);
    std::vector<double> x(2 * std::size_t(n));
    ASSERT_EQ(solver.SolveComplex(b, x), kSolveSuccess);
    double residual = 0.0;
    double norm = 0.0;
    for (std::uint32_t j = 0; j < n; ++j) {
      double re = -b[2 * j];
      double im = -b[2 * j + 1];
      // Row j of A is column j conjugated (Hermitian, both halves stored).
      for (std::int32_t e = a.pointers[j]; e < a.pointers[j + 1]; ++e) {
        const auto i = std::size_t(a.indices[e]);
        const double ar = a.values[2 * std::size_t(e)];
        const double ai = -a.values[2 * std::size_t(e) + 1];
        re += ar * x[2 * i] - ai * x[2 * i + 1];
        im += ar * x[2 * i + 1] + ai * x[2 * i];
      }
      residual += re * re + im * im;
      norm += b[2 * j] * b[2 * j] + b[2 * j + 1] * b[2 * j + 1];
    }
    EXPECT_LT(std::sqrt(residual / norm), 1e-12) << theta;
    std::vector<double> realX(n);
    EXPECT_EQ(solver.Solve(std::vector<double>(n, 1.0), realX), kSolveFailure);
    EXPECT_EQ(solver.SolveComplex(std::vector<double>(n, 1.0), realX), kSolveFailure);
  }
  CSparseCholesky real;
  ASSERT_EQ(real.Factor(GridLaplacian(10, 0.01)), kSolveSuccess);
  std::vector<double> x(200);
  EXPECT_EQ(real.SolveComplex(std::vector<double>(200, 1.0), x), kSolveFailure);
  // A complex matrix without its imaginary parts is malformed.
  SCompressedColumns halfValues = TurnedGridLaplacian(10, 0.3);
  halfValues.values.resize(halfValues.values.size() / 2);
  EXPECT_EQ(real.FactorComplex(halfValues), kSolveFailure);
  EXPECT_FALSE(real.IsFactored());
}

struct SRefusedCase {
  const char* name;
  SCompressedColumns matrix;
};

class SparseCholeskyRefusalTest : public ::testing::TestWithParam<SRefusedCase> {};

TEST_P(SparseCholeskyRefusalTest, FailsAndKeepsNothing) {
  CSuiteSparseAllocationCounter counter;
  ASSERT_TRUE(counter.IsActive());
  {
    CSparseCholesky solver;
    ASSERT_EQ(solver.Factor(GridLaplacian(4, 0.0)), kSolveSuccess);
    EXPECT_EQ(solver.Factor(GetParam().matrix), kSolveFailure);
    EXPECT_FALSE(solver.IsFactored());
    EXPECT_EQ(solver.GetSize(), 0u);
    EXPECT_EQ(counter.GetLiveBlocks(), 0);
    std::vector<double> x(2, 7.0);
    EXPECT_EQ(solver.Solve(std::vector<double>{1.0, 1.0}, x), kSolveFailure);
    EXPECT_EQ(x, std::vector<double>(2, 7.0));
  }
  EXPECT_EQ(counter.GetLiveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SparseCholeskyRefusalTest,
    ::testing::Values(
        SRefusedCase{"Indefinite", Indefinite()},
        SRefusedCase{"NegativeDefinite", MakeColumns(2, {{{0, -2.0}}, {{1, -3.0}}})},
        // Positive semi-definite: the Laplacian of a path, constants in its
        // kernel.
        SRefusedCase{"Singular", MakeColumns(3, {{{0, 1.0}, {1, -1.0}},
                                                 {{0, -1.0}, {1, 2.0}, {2, -1.0}},
                                                 {{1, -1.0}, {2, 1.0}}})},
        SRefusedCase{"Empty", SCompressedColumns{}},
        SRefusedCase{"NotSquare", MakeColumns(3, {{{0, 1.0}}, {{1, 1.0}}})},
        SRefusedCase{"RowOutOfRange", MakeColumns(2, {{{0, 1.0}}, {{1, 1.0}, {2, 1.0}}})},
        SRefusedCase{"RowTwiceInAColumn",
                     [] {
                       SCompressedColumns m = MakeColumns(2, {{{0, 1.0}}, {{0, 0.5}, {1, 1.0}}});
                       m.indices[2] = 0;
                       return m;
                     }()}),
    [](const ::testing::TestParamInfo<SRefusedCase>& info) { return info.param.name; });

TEST(SparseCholeskyTest, WrongLengthsFailWithoutTouchingX) {
  CSparseCholesky solver;
  ASSERT_EQ(solver.Factor(GridLaplacian(2, 0.0)), kSolveSuccess);
  std::vector<double> x(3, 7.0);
  EXPECT_EQ(solver.Solve(std::vector<double>(4, 1.0), x), kSolveFailure);
  EXPECT_EQ(x, std::vector<double>(3, 7.0));
  std::vector<double> y(4, 7.0);
  EXPECT_EQ(solver.Solve(std::vector<double>(3, 1.0), y), kSolveFailure);
  EXPECT_EQ(y, std::vector<double>(4, 7.0));
}

TEST(SparseCholeskyTest, ShortageIsOutOfMemoryAndFreesEverything) {
  // A random pattern fills its factor towards dense (order 4000: about
  // 128 MB); each allocation may take 2 MB, the analysis fits, the factor
  // does not.
  SCompressedColumns a = NTZR::Testing::RandomPatternMatrix(4000, 8, 1);
  // Symmetrised and made diagonally dominant, so that only memory can fail.
  std::vector<std::vector<std::pair<std::int32_t, double>>> columns(4000);
  for (std::uint32_t j = 0; j < 4000; ++j) {
    for (std::int32_t e = a.pointers[j]; e < a.pointers[j + 1]; ++e) {
      const auto i = std::uint32_t(a.indices[e]);
      if (i == j) continue;
      columns[j].push_back({std::int32_t(i), 0.1});
      columns[i].push_back({std::int32_t(j), 0.1});
    }
  }
  for (std::uint32_t j = 0; j < 4000; ++j) {
    std::sort(columns[j].begin(), columns[j].end());
    columns[j].erase(std::unique(columns[j].begin(), columns[j].end()), columns[j].end());
    columns[j].push_back({std::int32_t(j), 100.0});
  }
  const SCompressedColumns spd = MakeColumns(4000, std::move(columns));
  {
    CSuiteSparseAllocationCounter counter(std::size_t(2) << 20);
    ASSERT_TRUE(counter.IsActive());
    CSparseCholesky solver;
    EXPECT_EQ(solver.Factor(spd), kSolveOutOfMemory);
    EXPECT_FALSE(solver.IsFactored());
    EXPECT_EQ(counter.GetLiveBlocks(), 0);
  }
  // The same matrix factors when memory allows, and a success keeps its
  // factors until they are released.
  CSuiteSparseAllocationCounter counter;
  CSparseCholesky solver;
  ASSERT_EQ(solver.Factor(spd), kSolveSuccess);
  EXPECT_GT(counter.GetLiveBlocks(), 0);
  const std::vector<double> b = RandomVector(4000, 3);
  std::vector<double> x(4000);
  ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
  EXPECT_LT(RelativeResidual(spd, x, b), 1e-12);
  solver.Release();
  EXPECT_EQ(counter.GetLiveBlocks(), 0);
}

TEST(SymmetricSolverTest, CholeskyWhilePositiveDefiniteThenLU) {
  CSymmetricSolver solver;
  const SCompressedColumns spd = GridLaplacian(10, 0.0);
  ASSERT_EQ(solver.Factor(spd), kSolveSuccess);
  EXPECT_TRUE(solver.IsCholesky());
  const std::vector<double> b = RandomVector(100, 5);
  std::vector<double> x(100);
  ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
  EXPECT_LT(RelativeResidual(spd, x, b), 1e-12);

  // Indefinite: Cholesky refuses, the LU solver takes it, and keeps it.
  ASSERT_EQ(solver.Factor(Indefinite()), kSolveSuccess);
  EXPECT_TRUE(solver.IsFactored());
  EXPECT_FALSE(solver.IsCholesky());
  std::vector<double> y(2);
  ASSERT_EQ(solver.Solve(std::vector<double>{3.0, 5.0}, y), kSolveSuccess);
  EXPECT_NEAR(y[0], 5.0, 1e-14);
  EXPECT_NEAR(y[1], 3.0, 1e-14);
  ASSERT_EQ(solver.Factor(spd), kSolveSuccess);
  EXPECT_FALSE(solver.IsCholesky());
  ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
  EXPECT_LT(RelativeResidual(spd, x, b), 1e-12);

  // Singular for both: a failure, nothing kept.
  EXPECT_EQ(solver.Factor(MakeColumns(2, {{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}})),
            kSolveFailure);
  EXPECT_FALSE(solver.IsFactored());
  EXPECT_EQ(solver.Solve(std::vector<double>{1.0, 1.0}, y), kSolveFailure);
}

// An analysis made while other work still writes the values (on the caller,
// with one OpenMP thread fewer) is the one Factor makes for itself: the same
// solution to the bit, whatever the thread count. An exception from the work
// comes back once the analysis is over; a malformed pattern is refused.
TEST(SymmetricSolverTest, AnalysisBesideTheAssemblyFactorsAsAFreshOne) {
  const SCompressedColumns grid = GridLaplacian(60, 0.01);
  const std::uint32_t n = grid.columnCount;
  const std::vector<double> b = RandomVector(n, 7);
  CSymmetricSolver fresh;
  ASSERT_EQ(fresh.Factor(grid), kSolveSuccess);
  std::vector<double> expected(n);
  ASSERT_EQ(fresh.Solve(b, expected), kSolveSuccess);

  const int callerThreads = omp_get_max_threads();
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    SCompressedColumns matrix = grid;
    std::fill(matrix.values.begin(), matrix.values.end(), 0.0);
    CSymmetricSolver solver;
    int workThreads = 0;
    solver.AnalyseBeside(matrix, {}, [&] {
#pragma omp parallel
#pragma omp single
      workThreads = omp_get_num_threads();
      std::copy(grid.values.begin(), grid.values.end(), matrix.values.begin());
    });
    EXPECT_EQ(omp_get_max_threads(), threads);
    EXPECT_EQ(workThreads, std::max(1, threads - 1)) << threads;
    ASSERT_EQ(solver.Factor(matrix), kSolveSuccess);
    std::vector<double> x(n);
    ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
    EXPECT_EQ(x, expected) << threads;

    CSymmetricSolver failed;
    EXPECT_THROW(failed.AnalyseBeside(grid, {}, [] { throw std::runtime_error("work failed"); }),
                 std::runtime_error);
    EXPECT_EQ(omp_get_max_threads(), threads);
    ASSERT_EQ(failed.Factor(grid), kSolveSuccess);
  }
  omp_set_num_threads(callerThreads);

  CSparseCholesky cholesky;
  EXPECT_EQ(cholesky.Analyse(grid, std::vector<std::uint32_t>(3, 0)), kSolveFailure);
  EXPECT_EQ(cholesky.Analyse(grid), kSolveSuccess);
  EXPECT_FALSE(cholesky.IsFactored());
}

}  // namespace
