#include "platform/sparsedirectsolver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <suitesparse/SuiteSparse_config.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "testsupport/sparsetestmatrices.h"
#include "testsupport/suitesparseallocationcounter.h"

namespace {

using NTZR::CSparseDirectSolver;
using NTZR::kSolveFailure;
using NTZR::kSolveOutOfMemory;
using NTZR::kSolveSuccess;
using NTZR::SCompressedColumns;
using NTZR::Testing::CSuiteSparseAllocationCounter;
using NTZR::Testing::MakeColumns;

// [4 -1 0; -1 4 -1; 0 -1 4], symmetric positive definite.
SCompressedColumns Tridiagonal() {
  return MakeColumns(
      3, {{{0, 4.0}, {1, -1.0}}, {{0, -1.0}, {1, 4.0}, {2, -1.0}}, {{1, -1.0}, {2, 4.0}}});
}

// [2 0 1; 3 1 0; 0 0 5]: unsymmetric pattern and values.
SCompressedColumns Unsymmetric() {
  return MakeColumns(3, {{{0, 2.0}, {1, 3.0}}, {{1, 1.0}}, {{0, 1.0}, {2, 5.0}}});
}

TEST(SparseDirectSolverTest, OneFactorisationServesManyRightHandSides) {
  CSparseDirectSolver solver;
  EXPECT_FALSE(solver.IsFactored());
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  EXPECT_TRUE(solver.IsFactored());
  EXPECT_EQ(solver.GetSize(), 3u);
  // Worked by hand: A (1, 2, 3) = (2, 4, 10), A (1, 0, 0) = (4, -1, 0),
  // A (0, 0, 1) = (0, -1, 4).
  const std::vector<std::pair<std::vector<double>, std::vector<double>>> cases = {
      {{2.0, 4.0, 10.0}, {1.0, 2.0, 3.0}},
      {{4.0, -1.0, 0.0}, {1.0, 0.0, 0.0}},
      {{0.0, -1.0, 4.0}, {0.0, 0.0, 1.0}}};
  for (const auto& [b, expected] : cases) {
    std::vector<double> x(3);
    ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-14);
  }

  // A new matrix replaces the factors; the symmetric flag never changes
  // which system is solved.
  for (bool symmetric : {false, true}) {
    ASSERT_EQ(solver.Factor(Unsymmetric(), symmetric), kSolveSuccess);
    std::vector<double> x(3);
    // A (1, -1, 2) = (4, 2, 10).
    ASSERT_EQ(solver.Solve(std::vector<double>{4.0, 2.0, 10.0}, x), kSolveSuccess);
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], -1.0, 1e-14);
    EXPECT_NEAR(x[2], 2.0, 1e-14);
  }

  // The factors move with the object.
  CSparseDirectSolver moved = std::move(solver);
  std::vector<double> x(3);
  EXPECT_EQ(moved.Solve(std::vector<double>{4.0, 2.0, 10.0}, x), kSolveSuccess);
  EXPECT_NEAR(x[1], -1.0, 1e-14);

  moved.Release();
  EXPECT_FALSE(moved.IsFactored());
  EXPECT_EQ(moved.GetSize(), 0u);
  x.assign(3, 7.0);
  EXPECT_EQ(moved.Solve(std::vector<double>{1.0, 1.0, 1.0}, x), kSolveFailure);
  EXPECT_EQ(x, std::vector<double>(3, 7.0));
}

// The ordering is kept for the next matrix of the same pattern: new values
// on it must be factored afresh, and a failure there must not leave the old
// factors or analysis behind.
TEST(SparseDirectSolverTest, NewValuesOnTheSamePatternAreFactoredAfresh) {
  CSparseDirectSolver solver;
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  // 2A (1, 2, 3) = (4, 8, 20).
  ASSERT_EQ(solver.Factor(MakeColumns(3, {{{0, 8.0}, {1, -2.0}},
                                          {{0, -2.0}, {1, 8.0}, {2, -2.0}},
                                          {{1, -2.0}, {2, 8.0}}}),
                          true),
            kSolveSuccess);
  std::vector<double> x(3);
  ASSERT_EQ(solver.Solve(std::vector<double>{4.0, 8.0, 20.0}, x), kSolveSuccess);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-14);

  // Rows 0 and 1 equal: singular on the same pattern.
  EXPECT_EQ(solver.Factor(MakeColumns(3, {{{0, 1.0}, {1, 1.0}},
                                          {{0, 1.0}, {1, 1.0}, {2, 0.0}},
                                          {{1, 0.0}, {2, 1.0}}}),
                          true),
            kSolveFailure);
  EXPECT_FALSE(solver.IsFactored());

  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  ASSERT_EQ(solver.Solve(std::vector<double>{2.0, 4.0, 10.0}, x), kSolveSuccess);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-14);
}

TEST(SparseDirectSolverTest, WrongLengthsFailWithoutTouchingX) {
  CSparseDirectSolver solver;
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  std::vector<double> x(3, 7.0);
  EXPECT_EQ(solver.Solve(std::vector<double>{1.0, 1.0}, x), kSolveFailure);
  std::vector<double> longX(4, 7.0);
  EXPECT_EQ(solver.Solve(std::vector<double>{1.0, 1.0, 1.0}, longX), kSolveFailure);
  EXPECT_EQ(x, std::vector<double>(3, 7.0));
  EXPECT_EQ(longX, std::vector<double>(4, 7.0));
}

struct SRefusedCase {
  const char* name;
  SCompressedColumns matrix;
};

class SparseDirectRefusalTest : public ::testing::TestWithParam<SRefusedCase> {};

TEST_P(SparseDirectRefusalTest, FailsAndKeepsNothing) {
  for (bool symmetric : {false, true}) {
    CSparseDirectSolver solver;
    ASSERT_EQ(solver.Factor(Tridiagonal(), symmetric), kSolveSuccess);
    EXPECT_EQ(solver.Factor(GetParam().matrix, symmetric), kSolveFailure);
    EXPECT_FALSE(solver.IsFactored());
    // And the next good matrix factors as usual.
    EXPECT_EQ(solver.Factor(Tridiagonal(), symmetric), kSolveSuccess);
  }
}

SCompressedColumns Reordered(SCompressedColumns m, std::size_t a, std::size_t b) {
  std::swap(m.indices[a], m.indices[b]);
  std::swap(m.values[a], m.values[b]);
  return m;
}

SCompressedColumns WithRow(SCompressedColumns m, std::size_t at, std::int32_t row) {
  m.indices[at] = row;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SparseDirectRefusalTest,
    ::testing::Values(
        SRefusedCase{"Empty", SCompressedColumns{}},
        SRefusedCase{"NotSquare", MakeColumns(4, {{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}})},
        SRefusedCase{"UnsortedRows", Reordered(Tridiagonal(), 2, 3)},
        SRefusedCase{"RepeatedRow", WithRow(Tridiagonal(), 3, 0)},
        SRefusedCase{"RowOutOfRange", WithRow(Tridiagonal(), 6, 3)},
        SRefusedCase{"EmptyColumn", MakeColumns(3, {{{0, 1.0}}, {}, {{2, 1.0}}})},
        SRefusedCase{"StructurallySingular",
                     MakeColumns(3, {{{0, 1.0}, {2, 1.0}}, {{1, 1.0}}, {{1, 2.0}}})},
        // Rows sum to zero with integer values: an exact zero pivot.
        SRefusedCase{"NumericallySingular", MakeColumns(3, {{{0, 1.0}, {1, -1.0}},
                                                            {{0, -1.0}, {1, 2.0}, {2, -1.0}},
                                                            {{1, -1.0}, {2, 1.0}}})}),
    [](const ::testing::TestParamInfo<SRefusedCase>& info) { return info.param.name; });

// Makes every allocation of SuiteSparse above a cap fail, as a full memory
// would, for the life of the object. The hooks are SuiteSparse's own, found
// at run time because the library is only linked indirectly.
class CSuiteSparseAllocationCap {
 public:
  explicit CSuiteSparseAllocationCap(std::size_t capBytes) {
    m_config = static_cast<SuiteSparse_config_struct*>(dlsym(RTLD_DEFAULT, "SuiteSparse_config"));
    if (m_config == nullptr) return;
    s_cap = capBytes;
    m_saved = *m_config;
    m_config->malloc_func = [](std::size_t n) { return n > s_cap ? nullptr : std::malloc(n); };
    m_config->calloc_func = [](std::size_t n, std::size_t size) {
      return n * size > s_cap ? nullptr : std::calloc(n, size);
    };
    m_config->realloc_func = [](void* p, std::size_t n) {
      return n > s_cap ? nullptr : std::realloc(p, n);
    };
  }
  ~CSuiteSparseAllocationCap() {
    if (m_config != nullptr) *m_config = m_saved;
  }
  CSuiteSparseAllocationCap(const CSuiteSparseAllocationCap&) = delete;
  CSuiteSparseAllocationCap& operator=(const CSuiteSparseAllocationCap&) = delete;

  bool IsActive() const { return m_config != nullptr; }

 private:
  static inline std::size_t s_cap = 0;
  SuiteSparse_config_struct* m_config = nullptr;
  SuiteSparse_config_struct m_saved{};
};

TEST(SparseDirectSolverTest, FactorShortageIsOutOfMemoryAndKeepsNothing) {
  // Factors of a random pattern of order 4000 approach 128 MB; the analysis
  // fits in the 2 MB that each allocation may take, the factors do not.
  SCompressedColumns a = NTZR::Testing::RandomPatternMatrix(4000, 8, 1);
  CSparseDirectSolver solver;
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  {
    CSuiteSparseAllocationCap cap(2u << 20);
    ASSERT_TRUE(cap.IsActive());
    EXPECT_EQ(solver.Factor(std::move(a), false), kSolveOutOfMemory);
  }
  EXPECT_FALSE(solver.IsFactored());
  EXPECT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
}

// Whatever phase fails (the analysis, the factorisation, or a shortage of
// memory in either), nothing of it stays allocated.
TEST(SparseDirectSolverTest, AFailedPhaseReleasesItsMemory) {
  const std::pair<const char*, SCompressedColumns> failures[] = {
      {"structurally singular", MakeColumns(3, {{{0, 1.0}, {2, 1.0}}, {{1, 1.0}}, {{1, 2.0}}})},
      {"numerically singular",
       MakeColumns(
           3, {{{0, 1.0}, {1, -1.0}}, {{0, -1.0}, {1, 2.0}, {2, -1.0}}, {{1, -1.0}, {2, 1.0}}})},
      {"repeated row", WithRow(Tridiagonal(), 3, 0)}};
  for (const auto& [name, matrix] : failures) {
    SCOPED_TRACE(name);
    CSuiteSparseAllocationCounter counter;
    ASSERT_TRUE(counter.IsActive());
    CSparseDirectSolver solver;
    EXPECT_EQ(solver.Factor(matrix, true), kSolveFailure);
    EXPECT_EQ(solver.Factor(matrix, false), kSolveFailure);
    EXPECT_EQ(counter.GetLiveBlocks(), 0);
  }
  for (std::size_t cap : {std::size_t(64) << 10, std::size_t(2) << 20}) {
    SCOPED_TRACE(cap);
    CSuiteSparseAllocationCounter counter(cap);
    CSparseDirectSolver solver;
    EXPECT_EQ(solver.Factor(NTZR::Testing::RandomPatternMatrix(4000, 8, 1), false),
              kSolveOutOfMemory);
    EXPECT_EQ(counter.GetLiveBlocks(), 0);
  }
  // A success keeps its factors until they are released.
  CSuiteSparseAllocationCounter counter;
  CSparseDirectSolver solver;
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  EXPECT_GT(counter.GetLiveBlocks(), 0);
  solver.Release();
  EXPECT_EQ(counter.GetLiveBlocks(), 0);
}

// BLAS threads only slow small factorisations down; OpenBLAS, when it is the
// BLAS in use, runs them on one thread.
extern "C" int openblas_get_num_threads() __attribute__((weak));

TEST(SparseDirectSolverTest, FactorisationRunsBlasOnOneThread) {
  CSparseDirectSolver solver;
  ASSERT_EQ(solver.Factor(Tridiagonal(), true), kSolveSuccess);
  if (openblas_get_num_threads == nullptr) GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
  EXPECT_EQ(openblas_get_num_threads(), 1);
}

}  // namespace
