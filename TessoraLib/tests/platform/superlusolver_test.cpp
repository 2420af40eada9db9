#include "platform/superlusolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "testsupport/addressspacelimit.h"
#include "testsupport/sparsetestmatrices.h"

namespace {

using NTZR::kSolveFailure;
using NTZR::kSolveOutOfMemory;
using NTZR::kSolveSuccess;
using NTZR::SCompressedColumns;
using NTZR::SolveWithSuperLU;
using NTZR::Testing::MakeColumns;

// Column 0 rows {0, 1}, column 1 row {0}, column 2 row {2}: a greedy pick of
// row 0 for column 0 leaves column 1 nothing, so the rank check must search.
// [2 1 0; 1 0 0; 0 0 4] x = (4, 1, 8) gives x = (1, 2, 2).
SCompressedColumns NeedsRowSwapMatrix() {
  return MakeColumns(3, {{{0, 2.0}, {1, 1.0}}, {{0, 1.0}}, {{2, 4.0}}});
}

TEST(SuperLUSolverTest, SolvesAPatternThatNeedsRowSwaps) {
  const std::vector<double> b = {4.0, 1.0, 8.0};
  std::vector<double> x(3, -1.0);
  ASSERT_EQ(SolveWithSuperLU(NeedsRowSwapMatrix(), b, x), kSolveSuccess);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 2.0, 1e-15);
  EXPECT_NEAR(x[2], 2.0, 1e-15);
}

struct SRejectedCase {
  const char* name;
  SCompressedColumns matrix;
  std::size_t bSize;
  std::size_t xSize;
};

class SuperLURejectionTest : public ::testing::TestWithParam<SRejectedCase> {};

TEST_P(SuperLURejectionTest, FailsWithoutTouchingX) {
  const SRejectedCase& c = GetParam();
  const std::vector<double> b(c.bSize, 1.0);
  std::vector<double> x(c.xSize, 7.0);
  EXPECT_EQ(SolveWithSuperLU(c.matrix, b, x), kSolveFailure);
  EXPECT_EQ(x, std::vector<double>(c.xSize, 7.0));
}

SCompressedColumns Diagonal(std::uint32_t rows, std::uint32_t columns) {
  std::vector<std::vector<std::pair<std::int32_t, double>>> entries(columns);
  for (std::uint32_t j = 0; j < columns && j < rows; ++j)
    entries[j].push_back({std::int32_t(j), 1.0});
  return MakeColumns(rows, entries);
}

SCompressedColumns WithoutLastPointer() {
  SCompressedColumns m = Diagonal(3, 3);
  m.pointers.pop_back();
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SuperLURejectionTest,
    ::testing::Values(
        SRejectedCase{"NotSquare", Diagonal(4, 3), 4, 3},
        SRejectedCase{"ShortRightHandSide", Diagonal(3, 3), 2, 3},
        SRejectedCase{"LongSolution", Diagonal(3, 3), 3, 4},
        SRejectedCase{"MalformedPointers", WithoutLastPointer(), 3, 3},
        SRejectedCase{"RepeatedRow", MakeColumns(3, {{{0, 1.0}, {0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}}),
                      3, 3},
        SRejectedCase{"RowOutOfRange",
                      MakeColumns(3, {{{0, 1.0}, {3, 1.0}}, {{1, 1.0}}, {{2, 1.0}}}), 3, 3},
        // Columns 1 and 2 both hold only row 1: no empty column, but no
        // pivot row left for one of them (SuperLU would pick a stale one).
        SRejectedCase{"StructurallySingular",
                      MakeColumns(3, {{{0, 1.0}, {2, 1.0}}, {{1, 1.0}}, {{1, 2.0}}}), 3, 3},
        SRejectedCase{"EmptyColumn", MakeColumns(3, {{{0, 1.0}}, {}, {{2, 1.0}}}), 3, 3},
        // Full pattern, proportional columns: an exact zero pivot.
        SRejectedCase{"NumericallySingular",
                      MakeColumns(3, {{{0, 1.0}, {1, 2.0}, {2, 4.0}},
                                      {{0, 2.0}, {1, 4.0}, {2, 8.0}},
                                      {{0, 1.0}, {1, 0.0}, {2, 1.0}}}),
                      3, 3}),
    [](const ::testing::TestParamInfo<SRejectedCase>& info) { return info.param.name; });

TEST(SuperLUSolverDeathTest, FactorStorageShortageIsOutOfMemory) {
  if (!NTZR::Testing::kCanLimitAddressSpace) GTEST_SKIP() << "sanitizer build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A random pattern fills towards 1200^2 doubles (11 MB) of factors; only
  // 6 MB are left to SuperLU once its input is built. A small solve first
  // makes the BLAS below take its work buffer while memory is plentiful (it
  // retries for ever when that allocation fails).
  EXPECT_EXIT(
      {
        std::vector<double> warmX(400);
        SolveWithSuperLU(NTZR::Testing::RandomPatternMatrix(400, 8, 2),
                         std::vector<double>(400, 1.0), warmX);
        const SCompressedColumns a = NTZR::Testing::RandomPatternMatrix(1200, 8, 1);
        const std::vector<double> b(1200, 1.0);
        std::vector<double> x(1200);
        if (!NTZR::Testing::LimitAddressSpaceToCurrentPlus(6u << 20)) std::_Exit(100);
        std::_Exit(SolveWithSuperLU(a, b, x));
      },
      ::testing::ExitedWithCode(kSolveOutOfMemory), "");
}

}  // namespace
