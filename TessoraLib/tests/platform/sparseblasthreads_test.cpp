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
  int wanted;  // the caller's OpenMP threads, 1 inside a parallel region
  double idleCores;
  int expected;
};

TEST(CSparseBlasThreadsRuleTest, ThreadsOnlyForLargeFactorisationsOnIdleCores) {
  const double large = kSparseBlasThreadedFlops;
  const SCase cases[] = {
      {"small", large / 10.0, 8, 15.0, 1},
      {"large on an idle machine", large, 8, 15.0, 8},
      {"large, one OpenMP thread", large * 10.0, 1, 15.0, 1},
      {"large, capped at the idle cores", large, 8, 3.7, 3},
      // Spinning workers on taken cores slow the factorisation down.
      {"large on a busy machine", large, 8, 0.5, 1},
      {"large on an overloaded machine", large, 8, -40.0, 1},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(CSparseBlasThreads::ChooseThreads(c.flops, c.wanted, c.idleCores), c.expected)
        << c.name;
  }
}

// OpenBLAS gets the count granted while the scope lives and one thread after.
TEST_F(CSparseBlasThreadsTest, OpenBlasFollowsTheScope) {
  if (openblas_get_num_threads == nullptr) GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
  omp_set_num_threads(3);
  for (const double flops : {1.0, kSparseBlasThreadedFlops}) {
    {
      const CSparseBlasThreads scope(flops);
      EXPECT_EQ(openblas_get_num_threads(), scope.GetThreads());
      EXPECT_EQ(GetSparseBlasThreads(), scope.GetThreads());
      if (flops < kSparseBlasThreadedFlops) {
        EXPECT_EQ(scope.GetThreads(), 1);
      }
    }
    EXPECT_EQ(openblas_get_num_threads(), 1);
  }
  // Inside a parallel region a large factorisation keeps one thread: the
  // region's other threads factor islands of their own.
  int granted = 0;
#pragma omp parallel num_threads(2)
  {
#pragma omp master
    granted = CSparseBlasThreads(kSparseBlasThreadedFlops).GetThreads();
  }
  EXPECT_EQ(granted, 1);
}

TEST_F(CSparseBlasThreadsTest, NestedThreadedFactorisationsKeepTheCountUntilTheLastEnds) {
  if (openblas_get_num_threads == nullptr) GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
  omp_set_num_threads(3);
  {
    const CSparseBlasThreads outer(kSparseBlasThreadedFlops);
    if (outer.GetThreads() == 1) GTEST_SKIP() << "no idle cores for BLAS threads";
    const int threads = outer.GetThreads();
    {
      const CSparseBlasThreads inner(kSparseBlasThreadedFlops);
      // A small one meanwhile does not take the pool away from the others.
      const CSparseBlasThreads small(1.0);
      EXPECT_EQ(small.GetThreads(), 1);
      EXPECT_EQ(openblas_get_num_threads(), threads);
    }
    EXPECT_EQ(openblas_get_num_threads(), threads);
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
