#include "platform/sparseblasthreads.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sparsecholesky.h"

namespace {

using NTZR::CSparseBlasThreads;
using NTZR::GetSparseBlasThreads;
using NTZR::kSparseBlasThreadedFlops;

extern "C" int openblas_get_num_threads() __attribute__((weak));

// Restores the OpenMP thread count a case changed.
class CSparseBlasThreadsTest : public testing::Test {
 protected:
  void TearDown() override { omp_set_num_threads(m_saved); }
  int m_saved = omp_get_max_threads();
};

struct SCase {
  std::string name;
  double flops;
  int ompThreads;
  bool inParallelRegion;
  int expected;  // -1: the caller's OpenMP thread count
};

TEST_F(CSparseBlasThreadsTest, OnlyLargeFactorisationsOutsideParallelRegionsGetThreads) {
  const SCase cases[] = {
      {"small", kSparseBlasThreadedFlops / 10.0, 4, false, 1},
      {"large", kSparseBlasThreadedFlops, 4, false, 4},
      {"large, one OpenMP thread", kSparseBlasThreadedFlops * 10.0, 1, false, 1},
      // Islands factored side by side would fight over the cores.
      {"large, inside a parallel region", kSparseBlasThreadedFlops * 10.0, 4, true, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    omp_set_num_threads(c.ompThreads);
    int granted = 0;
    int told = 0;
    if (c.inParallelRegion) {
#pragma omp parallel num_threads(2)
      {
#pragma omp master
        {
          const CSparseBlasThreads scope(c.flops);
          granted = scope.GetThreads();
          told = GetSparseBlasThreads();
        }
      }
    } else {
      const CSparseBlasThreads scope(c.flops);
      granted = scope.GetThreads();
      told = GetSparseBlasThreads();
    }
    const int expected = c.expected;
    EXPECT_EQ(granted, expected);
    if (openblas_get_num_threads != nullptr) {
      EXPECT_EQ(told, expected);
      // Back to one thread once the factorisation is over.
      EXPECT_EQ(openblas_get_num_threads(), 1);
    }
  }
}

TEST_F(CSparseBlasThreadsTest, NestedThreadedFactorisationsKeepTheCountUntilTheLastEnds) {
  if (openblas_get_num_threads == nullptr) GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
  omp_set_num_threads(3);
  {
    const CSparseBlasThreads outer(kSparseBlasThreadedFlops);
    {
      const CSparseBlasThreads inner(kSparseBlasThreadedFlops);
      // A small one meanwhile does not take the pool away from the others.
      const CSparseBlasThreads small(1.0);
      EXPECT_EQ(small.GetThreads(), 1);
      EXPECT_EQ(openblas_get_num_threads(), 3);
    }
    EXPECT_EQ(openblas_get_num_threads(), 3);
  }
  EXPECT_EQ(openblas_get_num_threads(), 1);
}

// The threaded path gives the same solution as the one-thread path, on a
// system whose factorisation passes the threshold: a dense block of order
// 1500 (n^3 / 3 flops), A = n I + all ones, whose solution for b = all ones
// is 1 / (2n) everywhere.
TEST_F(CSparseBlasThreadsTest, ThreadedCholeskySolvesLikeTheOneThreadOne) {
  constexpr std::uint32_t n = 1500;
  NTZR::SCompressedColumns matrix;
  matrix.rowCount = matrix.columnCount = n;
  matrix.pointers.push_back(0);
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i <= j; ++i) {
      matrix.indices.push_back(std::int32_t(i));
      matrix.values.push_back(i == j ? n + 1.0 : 1.0);
    }
    matrix.pointers.push_back(std::int32_t(matrix.indices.size()));
  }
  const std::vector<double> b(n, 1.0);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    NTZR::CSparseCholesky solver;
    ASSERT_EQ(solver.Factor(matrix), NTZR::kSolveSuccess);
    std::vector<double> x(n, 0.0);
    ASSERT_EQ(solver.Solve(b, x), NTZR::kSolveSuccess);
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_NEAR(x[i], 1.0 / (2.0 * n), 1e-15) << i;
  }
}

}  // namespace
