/*
 * Checks growable arrays and a sparse matrix held as columns of (row, value) elements, from
 * building and multiplying up to solving linear systems. Test systems start as triplet lists that
 * go into the matrix and are also multiplied out directly, so residuals do not rest on the
 * matrix's own products. Repeated positions add up in a product but make the library solvers fail,
 * so the generators avoid them, or a test sums them with Add first, unless the failure itself is
 * wanted. Solve takes a closed form for up to two unknowns, SuperLU below 2000 columns and the
 * large-system solver from there on; SolveSuperLU and SolvePardiso reach a path directly, whatever
 * the size.
 */
#include "unfold/csmatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "value/cex.h"

namespace {

using NTZR::CFastVector;
using NTZR::CFVector;
using NTZR::CSElem;
using NTZR::CSMatrix;
using NTZR::CSVector;
using NTZR::kSolveFailure;
using NTZR::kSolveSuccess;

// One matrix element. A list may name the same row and column more than once, and the list then
// stands for the sum of those values.
struct STriplet {
  std::uint32_t row;
  std::uint32_t column;
  double value;
};

// Appends in list order without merging or sorting, so a column may end up unsorted and with
// repeated rows. Tests of sorting and of repeated elements depend on that.
CSMatrix BuildMatrix(std::uint32_t rows, std::uint32_t columns,
                     const std::vector<STriplet>& triplets) {
  CSMatrix m(rows, columns);
  for (const STriplet& t : triplets) m.Append(t.row, t.column, t.value);
  return m;
}

CFVector ToFVector(const std::vector<double>& values) {
  CFVector v(std::uint32_t(values.size()));
  for (std::uint32_t i = 0; i < v.GetSize(); ++i) v[i] = values[i];
  return v;
}

// Copies into a standard vector so that EXPECT_EQ can compare size and values exactly. A NaN
// compares unequal even to itself, so NaN results need HasNaN or std::isnan instead.
std::vector<double> ToStd(const CFastVector<double>& v) { return {v.begin(), v.end()}; }

// A x from the triplets, independent of the matrix's own products.
std::vector<double> TripletProduct(std::uint32_t rows, const std::vector<STriplet>& triplets,
                                   const std::vector<double>& x) {
  std::vector<double> out(rows, 0.0);
  for (const STriplet& t : triplets) out[t.row] += t.value * x[t.column];
  return out;
}

// Adds repeated triplets together, which is also what the matrix's products do with repeated
// elements, so both ToDense forms agree on such input.
std::vector<std::vector<double>> ToDense(std::uint32_t rows, std::uint32_t columns,
                                         const std::vector<STriplet>& triplets) {
  std::vector<std::vector<double>> dense(rows, std::vector<double>(columns, 0.0));
  for (const STriplet& t : triplets) dense[t.row][t.column] += t.value;
  return dense;
}

// Reads the stored elements column by column and adds them up, so the result depends neither on
// their order in a column nor on how a sum is split over repeats.
std::vector<std::vector<double>> ToDense(const CSMatrix& m) {
  std::vector<std::vector<double>> dense(m.GetRowCount(),
                                         std::vector<double>(m.GetColumnCount(), 0.0));
  for (std::uint32_t j = 0; j < m.GetColumnCount(); ++j) {
    for (const CSElem& e : m.GetColumn(j)) dense[e.row][j] += e.value;
  }
  return dense;
}

// Positions are drawn with replacement, so repeats can occur. Both dimensions must be at least 1,
// because rows - 1 and columns - 1 are unsigned and would wrap at zero. The seed fixes the
// engine's sequence, but the standard leaves the distributions' algorithms open, so expected
// values must be computed from the returned list and not written down as constants.
std::vector<STriplet> RandomTriplets(std::uint32_t rows, std::uint32_t columns, int count,
                                     unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::uint32_t> row(0, rows - 1);
  std::uniform_int_distribution<std::uint32_t> column(0, columns - 1);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::vector<STriplet> triplets;
  for (int k = 0; k < count; ++k) triplets.push_back({row(rng), column(rng), value(rng)});
  return triplets;
}

// The size checks come before the indexing they guard. A failed ASSERT leaves only this helper, so
// the calling test still runs on.
void ExpectDenseNear(const std::vector<std::vector<double>>& actual,
                     const std::vector<std::vector<double>>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size());
    for (std::size_t j = 0; j < actual[i].size(); ++j) {
      EXPECT_NEAR(actual[i][j], expected[i][j], 1e-12) << "at (" << i << ", " << j << ")";
    }
  }
}

// ---------------------------------------------------------------------------
// Growable arrays

TEST(CFastVectorTest, AppendsGrowCapacityByHalfPlusOne) {
  CFastVector<unsigned> v;
  EXPECT_EQ(v.Data(), nullptr);
  // Capacity after each append: 3n/2 + 1 whenever n exceeds it.
  const std::array<std::uint32_t, 8> expected = {2, 2, 5, 5, 5, 10, 10, 10};
  // The first append needs 1 and gets 3 / 2 + 1 = 2. The third needs 3 and gets 9 / 2 + 1 = 5, and
  // the sixth needs 6 and gets 18 / 2 + 1 = 10.
  for (std::uint32_t k = 0; k < expected.size(); ++k) {
    v.PushBack(k * 10);
    EXPECT_EQ(v.GetCapacity(), expected[k]) << "after " << k + 1 << " appends";
  }
  for (std::uint32_t k = 0; k < v.GetSize(); ++k) EXPECT_EQ(v[k], k * 10);
}

TEST(CFastVectorTest, ResizeKeepsLeadingElementsAndNeverShrinksCapacity) {
  CFastVector<double> v;
  // Resize grows by the same rule as PushBack: 3 elements ask for 9 / 2 + 1 = 5 places.
  v.Resize(3, 7.0);
  EXPECT_EQ(v.GetCapacity(), 5u);
  v[1] = 1.5;
  // Six elements exceed the 5 places, so storage moves to 18 / 2 + 1 = 10. Without a second
  // argument the new elements are 0.0; the 7.0 of the earlier call is not remembered.
  v.Resize(6);
  EXPECT_EQ(ToStd(v), (std::vector<double>{7.0, 1.5, 7.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(v.GetCapacity(), 10u);
  v.Resize(2);
  EXPECT_EQ(ToStd(v), (std::vector<double>{7.0, 1.5}));
  EXPECT_EQ(v.GetCapacity(), 10u);

  // Reset clears the two elements that Resize would have kept, so all four read 0.0.
  v.Reset(4);
  EXPECT_EQ(ToStd(v), (std::vector<double>(4, 0.0)));
  v[0] = 3.0;
  v.Zero();
  EXPECT_EQ(ToStd(v), (std::vector<double>(4, 0.0)));
}

TEST(CFastVectorTest, AssignAndCopiesOwnTheirElements) {
  CFastVector<double> big;
  big.Resize(8, 2.0);
  CFastVector<double> target;
  target.Resize(1, 9.0);
  target.Assign(big);
  EXPECT_EQ(ToStd(target), ToStd(big));
  // Eight elements do not fit the 2 places target had, so Assign grows it to 24 / 2 + 1 = 13.
  EXPECT_EQ(target.GetCapacity(), 13u);
  CFastVector<double> small;
  small.Resize(2, 5.0);
  // Assigning fewer elements lowers the size to 2 but holds on to the 13 places, so a reused
  // vector need not allocate again.
  target.Assign(small);
  EXPECT_EQ(ToStd(target), (std::vector<double>{5.0, 5.0}));
  EXPECT_EQ(target.GetCapacity(), 13u);

  // A write through the copy must not reach the source. The matrix below has to pass the same
  // check one level down, since its columns own storage too.
  CFastVector<double> copy(big);
  copy[0] = -1.0;
  EXPECT_EQ(big[0], 2.0);
  CSMatrix m(2, 2);
  m.Append(0, 0, 1.0);
  CSMatrix mCopy = m;
  mCopy.Set(0, 0, 4.0);
  EXPECT_EQ(m.GetColumn(0)[0].value, 1.0);
}

TEST(CFVectorTest, SizeConstructorGivesZerosAndHasNaNFindsNaN) {
  EXPECT_FALSE(CFVector().HasNaN());
  CFVector v(3);
  EXPECT_EQ(ToStd(v), (std::vector<double>(3, 0.0)));
  EXPECT_FALSE(v.HasNaN());
  v[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(v.HasNaN());
  // HasNaN is no test for finite values: an infinity passes unnoticed.
  v[2] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(v.HasNaN());
}

// ---------------------------------------------------------------------------
// Building a matrix

TEST(CSMatrixTest, AppendKeepsRepeatsWhileSetAndAddChangeOnlyTheFirst) {
  CSMatrix m(3, 2);
  m.Append(1, 0, 2.0);
  // AppendToColumn takes the column first and the row second, the reverse of Append. This call
  // therefore adds another element at row 1 of column 0, and the product with (1, 0) gives 2 + 3 =
  // 5 there.
  m.AppendToColumn(0, 1, 3.0);
  ASSERT_EQ(m.GetColumn(0).GetSize(), 2u);
  CFVector product;
  m.Multiply(ToFVector({1.0, 0.0}), product);
  EXPECT_EQ(ToStd(product), (std::vector<double>{0.0, 5.0, 0.0}));

  // Set turns the first of the two row 1 elements from 2 into 10 and Add makes it 11. The second
  // stays 3, so a product would now see 14 at this position.
  m.Set(1, 0, 10.0);
  m.GetColumn(0).Add(1, 1.0);
  EXPECT_EQ(m.GetColumn(0)[0].value, 11.0);
  EXPECT_EQ(m.GetColumn(0)[1].value, 3.0);

  // A row the column lacks goes to the end of the column.
  m.Set(0, 0, 4.0);
  m.GetColumn(0).Add(2, 5.0);
  ASSERT_EQ(m.GetColumn(0).GetSize(), 4u);
  EXPECT_EQ(m.GetColumn(0)[2].row, 0u);
  EXPECT_EQ(m.GetColumn(0)[2].value, 4.0);
  EXPECT_EQ(m.GetColumn(0)[3].row, 2u);
  EXPECT_EQ(m.GetColumn(0)[3].value, 5.0);
}

TEST(CSMatrixTest, ResizeKeepsElementsInitEmptiesAndReserves) {
  CSMatrix m(2, 2);
  m.Append(0, 0, 1.0);
  m.Append(1, 1, 2.0);
  // Growing keeps what is stored and gives the new columns no elements.
  m.Resize(4, 5);
  EXPECT_EQ(m.GetRowCount(), 4u);
  EXPECT_EQ(m.GetColumnCount(), 5u);
  EXPECT_EQ(m.GetColumn(1)[0].value, 2.0);
  EXPECT_EQ(m.GetColumn(4).GetSize(), 0u);
  // Shrinking drops the columns past the new count; column 0 keeps its element.
  m.Resize(4, 1);
  EXPECT_EQ(m.GetColumnCount(), 1u);
  EXPECT_EQ(m.GetColumn(0)[0].value, 1.0);

  // Init reserves exactly the 7 places asked for in each column, where growth on demand would give
  // 21 / 2 + 1 = 11.
  m.Init(6, 3, 7);
  EXPECT_EQ(m.GetRowCount(), 6u);
  for (std::uint32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(m.GetColumn(j).GetSize(), 0u);
    EXPECT_EQ(m.GetColumn(j).GetCapacity(), 7u);
  }
  m.Append(5, 2, 1.0);
  // ClearColumns empties the columns but leaves their number and storage, so a matrix can be
  // refilled without allocating.
  m.ClearColumns();
  EXPECT_EQ(m.GetColumn(2).GetSize(), 0u);
  EXPECT_EQ(m.GetColumn(2).GetCapacity(), 7u);
  EXPECT_EQ(m.GetColumnCount(), 3u);
}

// ---------------------------------------------------------------------------
// Products, transpose and scaling against dense arithmetic on the triplets

TEST(CSMatrixTest, ProductsAndTransposeMatchDenseArithmetic) {
  // Different row and column counts make a mix-up of the two dimensions show in the result sizes.
  const std::uint32_t rows = 7;
  const std::uint32_t columns = 5;
  const std::vector<STriplet> triplets = RandomTriplets(rows, columns, 20, 11);
  const CSMatrix a = BuildMatrix(rows, columns, triplets);
  const auto dense = ToDense(rows, columns, triplets);

  const std::vector<double> x = {1.0, -2.0, 0.5, 3.0, -1.5};
  CFVector ax;
  a.Multiply(ToFVector(x), ax);
  const std::vector<double> expectedAx = TripletProduct(rows, triplets, x);
  for (std::uint32_t i = 0; i < rows; ++i) EXPECT_NEAR(ax[i], expectedAx[i], 1e-12);

  // One entry per row this time, since the transpose takes a vector over the rows and returns one
  // over the columns.
  const std::vector<double> y = {0.5, 1.0, -1.0, 2.0, 0.0, 1.5, -0.5};
  CFVector aty;
  a.MultiplyTransposed(ToFVector(y), aty);
  ASSERT_EQ(aty.GetSize(), columns);
  for (std::uint32_t j = 0; j < columns; ++j) {
    double expected = 0.0;
    for (std::uint32_t i = 0; i < rows; ++i) expected += dense[i][j] * y[i];
    EXPECT_NEAR(aty[j], expected, 1e-12);
  }

  // The target starts empty and must take its shape, 5 x 7, from the source.
  CSMatrix t;
  a.Transpose(t);
  ASSERT_EQ(t.GetRowCount(), columns);
  ASSERT_EQ(t.GetColumnCount(), rows);
  std::vector<std::vector<double>> denseT(columns, std::vector<double>(rows, 0.0));
  for (std::uint32_t i = 0; i < rows; ++i) {
    for (std::uint32_t j = 0; j < columns; ++j) denseT[j][i] = dense[i][j];
  }
  ExpectDenseNear(ToDense(t), denseT);
  // The source columns hold their rows in random order, yet every column of the transpose must
  // come out with ascending rows.
  for (std::uint32_t i = 0; i < rows; ++i) {
    EXPECT_TRUE(std::is_sorted(t.GetColumn(i).begin(), t.GetColumn(i).end(),
                               [](const CSElem& p, const CSElem& q) { return p.row < q.row; }));
  }
}

TEST(CSMatrixTest, MultiplyByTransposeMatchesDenseAndReusesThePattern) {
  const std::uint32_t rows = 6;
  const std::uint32_t columns = 9;
  std::vector<STriplet> aTriplets = RandomTriplets(rows, columns, 25, 3);
  const std::vector<STriplet> bTriplets = RandomTriplets(4, columns, 15, 4);
  // Entry (r, s) is row r of A times row s of B. B has only 4 rows while the output is 6 x 6, so
  // columns 4 and 5 are expected to stay zero.
  auto expectedProduct = [&](const std::vector<STriplet>& at) {
    const auto da = ToDense(rows, columns, at);
    const auto db = ToDense(4, columns, bTriplets);
    std::vector<std::vector<double>> p(rows, std::vector<double>(rows, 0.0));
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t s = 0; s < 4; ++s) {
        for (std::uint32_t i = 0; i < columns; ++i) p[r][s] += da[r][i] * db[s][i];
      }
    }
    return p;
  };
  const CSMatrix b = BuildMatrix(4, columns, bTriplets);
  CSMatrix out;
  BuildMatrix(rows, columns, aTriplets).MultiplyByTranspose(b, out);
  ASSERT_EQ(out.GetRowCount(), rows);
  ASSERT_EQ(out.GetColumnCount(), rows);
  ExpectDenseNear(ToDense(out), expectedProduct(aTriplets));

  // Same pattern, new values: the output keeps its elements and is right.
  std::vector<std::uint32_t> sizesBefore;
  for (std::uint32_t j = 0; j < rows; ++j) sizesBefore.push_back(out.GetColumn(j).GetSize());
  // The factor -3 makes leftovers visible: if the second call added to the old values P instead of
  // replacing them, the result would be P - 3P = -2P and not -3P.
  for (STriplet& t : aTriplets) t.value *= -3.0;
  BuildMatrix(rows, columns, aTriplets).MultiplyByTranspose(b, out);
  for (std::uint32_t j = 0; j < rows; ++j) EXPECT_EQ(out.GetColumn(j).GetSize(), sizesBefore[j]);
  ExpectDenseNear(ToDense(out), expectedProduct(aTriplets));

  // A A^T of a matrix is symmetric.
  const CSMatrix a = BuildMatrix(rows, columns, aTriplets);
  // Passing the matrix as its own right operand gives entry (r, s) as row r times row s, which
  // does not change when r and s are swapped.
  CSMatrix normal;
  a.MultiplyByTranspose(a, normal);
  const auto dn = ToDense(normal);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t s = 0; s < rows; ++s) EXPECT_NEAR(dn[r][s], dn[s][r], 1e-12);
  }
}

TEST(CSMatrixTest, ScalingMultipliesColumnsAndRows) {
  CSMatrix m(2, 3);
  m.Append(0, 0, 1.0);
  m.Append(1, 0, 2.0);
  m.Append(0, 1, 3.0);
  m.Append(1, 2, 4.0);
  // One factor per column: 0 for the first, 1 for the second, and a NaN that must reach the stored
  // 4.0 instead of being skipped.
  m.ScaleColumns(ToFVector({0.0, 1.0, std::numeric_limits<double>::quiet_NaN()}));
  // A zero factor keeps the elements, with value 0.0.
  ASSERT_EQ(m.GetColumn(0).GetSize(), 2u);
  EXPECT_EQ(m.GetColumn(0)[0].value, 0.0);
  EXPECT_EQ(m.GetColumn(0)[1].value, 0.0);
  EXPECT_EQ(m.GetColumn(1)[0].value, 3.0);
  EXPECT_TRUE(std::isnan(m.GetColumn(2)[0].value));

  // The factors go by row here, so the two elements of row 1 change sign although they lie in
  // different columns.
  CSMatrix r(2, 2);
  r.Append(0, 0, 1.0);
  r.Append(1, 0, 2.0);
  r.Append(1, 1, 3.0);
  r.ScaleRows(ToFVector({10.0, -1.0}));
  ExpectDenseNear(ToDense(r), {{10.0, 0.0}, {-2.0, -3.0}});
}

TEST(CSMatrixTest, ShortArgumentsThrowInsteadOfReadingPastArrays) {
  // The matrix has 3 rows and 2 columns, and each call below gets a length that does not fit.
  // Multiply refuses 3 entries for 2 columns, MultiplyTransposed 2 for 3 rows, ScaleColumns 1 for
  // 2 columns, ScaleRows 2 for 3 rows, and MultiplyByTranspose an operand with 1 column instead of
  // 2.
  CSMatrix m(3, 2);
  m.Append(2, 1, 1.0);
  CFVector out;
  EXPECT_THROW(m.Multiply(CFVector(3), out), NTZR::CCodeEx);
  EXPECT_THROW(m.MultiplyTransposed(CFVector(2), out), NTZR::CCodeEx);
  EXPECT_THROW(m.ScaleColumns(CFVector(1)), NTZR::CCodeEx);
  EXPECT_THROW(m.ScaleRows(CFVector(2)), NTZR::CCodeEx);
  CSMatrix product;
  EXPECT_THROW(m.MultiplyByTranspose(CSMatrix(3, 1), product), NTZR::CCodeEx);
  // Fewer entries than columns use the leading columns only.
  m.Append(0, 0, 2.0);
  // The single entry meets column 0 alone and gives 2 in row 0. The 1.0 at row 2 belongs to column
  // 1 and must not count.
  m.Multiply(ToFVector({1.0}), out);
  EXPECT_EQ(ToStd(out), (std::vector<double>{2.0, 0.0, 0.0}));
}

// ---------------------------------------------------------------------------
// Compressed arrays

struct SCompressedCase {
  const char* name;
  std::uint32_t rows;
  std::uint32_t columns;
  std::vector<STriplet> triplets;  // appended in this order
  std::vector<double> values;      // expected, base 0
  // Expected at base 0, with one more entry than there are columns. Column j owns the places from
  // pointers[j] up to but not including pointers[j + 1], so a column without elements repeats the
  // number before it: in {0, 0, 2, 2, 3} columns 0 and 2 are empty and column 1 owns places 0 and
  // 1.
  std::vector<std::int32_t> pointers;
  // Row of each value, ascending within a column, at base 0.
  std::vector<std::int32_t> indices;
};

class CompressedArraysTest : public ::testing::TestWithParam<SCompressedCase> {};

TEST_P(CompressedArraysTest, SortsColumnsAndOffsetsByBase) {
  const SCompressedCase& c = GetParam();
  for (std::uint32_t base : {0u, 1u}) {
    // Built anew for each base, because ToCompressedArrays sorts the matrix in place and the
    // second round would otherwise start from sorted columns.
    CSMatrix m = BuildMatrix(c.rows, c.columns, c.triplets);
    std::vector<double> values;
    std::vector<std::int32_t> pointers;
    std::vector<std::int32_t> indices;
    m.ToCompressedArrays(values, pointers, indices, base);
    std::vector<std::int32_t> expectedPointers = c.pointers;
    std::vector<std::int32_t> expectedIndices = c.indices;
    // The base shifts pointers and row indices but not values. At base 1 the pointers {0, 0, 2, 2,
    // 3} become {1, 1, 3, 3, 4} and the rows {0, 2, 1} become {1, 3, 2}.
    for (auto& p : expectedPointers) p += std::int32_t(base);
    for (auto& i : expectedIndices) i += std::int32_t(base);
    EXPECT_EQ(values, c.values) << "base " << base;
    EXPECT_EQ(pointers, expectedPointers) << "base " << base;
    EXPECT_EQ(indices, expectedIndices) << "base " << base;
    // The sort stays with the matrix.
    for (std::uint32_t j = 0; j < m.GetColumnCount(); ++j) {
      EXPECT_TRUE(std::is_sorted(m.GetColumn(j).begin(), m.GetColumn(j).end(),
                                 [](const CSElem& p, const CSElem& q) { return p.row < q.row; }));
    }
  }
}

// A matrix without columns still yields one pointer. In UnsortedColumns the first column arrives
// as rows 3, 1, 0 with values 1, 2, 3 and must leave as rows 0, 1, 3 with values 3, 2, 1, which
// shows that each value moves along with its row.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CompressedArraysTest,
    ::testing::Values(SCompressedCase{"NoColumns", 3, 0, {}, {}, {0}, {}},
                      SCompressedCase{"EmptyColumnsRepeatPointers",
                                      3,
                                      4,
                                      {{2, 1, 5.0}, {0, 1, 4.0}, {1, 3, 6.0}},
                                      {4.0, 5.0, 6.0},
                                      {0, 0, 2, 2, 3},
                                      {0, 2, 1}},
                      SCompressedCase{
                          "UnsortedColumns",
                          4,
                          2,
                          {{3, 0, 1.0}, {1, 0, 2.0}, {0, 0, 3.0}, {2, 1, 4.0}, {0, 1, 5.0}},
                          {3.0, 2.0, 1.0, 5.0, 4.0},
                          {0, 3, 5},
                          {0, 1, 3, 0, 2}}),
    [](const ::testing::TestParamInfo<SCompressedCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Closed form

TEST(CSMatrixSolveTest, ClosedFormForOneAndTwoUnknowns) {
  CFVector x;
  // No unknowns at all counts as solved, with an empty solution.
  CSMatrix empty(0, 0);
  EXPECT_EQ(empty.Solve(x, CFVector(), false), kSolveSuccess);
  EXPECT_EQ(x.GetSize(), 0u);

  CSMatrix one(1, 1);
  one.Append(0, 0, 2.0);
  EXPECT_EQ(one.Solve(x, ToFVector({4.0}), false), kSolveSuccess);
  EXPECT_EQ(ToStd(x), (std::vector<double>{2.0}));

  // A zero pivot fails and leaves x as the start left it: kept when it
  // already had one entry, one zero otherwise.
  CSMatrix zero(1, 1);
  zero.Append(0, 0, 0.0);
  x = ToFVector({7.0});
  EXPECT_EQ(zero.Solve(x, ToFVector({4.0}), false), kSolveFailure);
  EXPECT_EQ(ToStd(x), (std::vector<double>{7.0}));
  x = ToFVector({7.0, 8.0});
  EXPECT_EQ(zero.Solve(x, ToFVector({4.0}), false), kSolveFailure);
  EXPECT_EQ(ToStd(x), (std::vector<double>{0.0}));
  // A missing element is treated like a stored zero pivot.
  CSMatrix noElement(1, 1);
  EXPECT_EQ(noElement.Solve(x, ToFVector({4.0}), false), kSolveFailure);

  CSMatrix two(2, 2);
  two.Append(0, 0, 3.0);
  two.Append(1, 0, 1.0);
  two.Append(0, 1, 2.0);
  two.Append(1, 1, 4.0);
  // 3a + 2b = 7, a + 4b = 9: a = 1, b = 2.
  EXPECT_EQ(two.Solve(x, ToFVector({7.0, 9.0}), true), kSolveSuccess);
  ASSERT_EQ(x.GetSize(), 2u);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 2.0, 1e-15);

  // The second row is twice the first, so the determinant 1 * 6 - 3 * 2 is exactly zero.
  CSMatrix proportional(2, 2);
  proportional.Append(0, 0, 1.0);
  proportional.Append(1, 0, 2.0);
  proportional.Append(0, 1, 3.0);
  proportional.Append(1, 1, 6.0);
  EXPECT_EQ(proportional.Solve(x, ToFVector({1.0, 1.0}), false), kSolveFailure);

  // Too few columns for two unknowns: a zero determinant, not a write past x.
  CSMatrix narrow(2, 1);
  narrow.Append(0, 0, 1.0);
  narrow.Append(1, 0, 1.0);
  EXPECT_EQ(narrow.Solve(x, ToFVector({1.0, 1.0}), false), kSolveFailure);
  // The failed solve sizes x by the column count, not by the two rows.
  EXPECT_EQ(x.GetSize(), 1u);
}

TEST(CSMatrixSolveTest, DirectLargeSystemPathStillUsesClosedFormForTwoUnknowns) {
  CSMatrix two(2, 2);
  two.Append(0, 0, 3.0);
  two.Append(1, 0, 1.0);
  two.Append(0, 1, 2.0);
  two.Append(1, 1, 4.0);
  CFVector x;
  // Called directly, SolvePardiso has to leave two unknowns to the closed form. Both results are 2
  // / 10, and they are compared exactly because a factorisation could round differently.
  ASSERT_EQ(two.SolvePardiso(x, ToFVector({1.0, 1.0}), true), kSolveSuccess);
  // Cramer's rule exactly: det 10.
  EXPECT_EQ(x[0], (4.0 * 1.0 - 2.0 * 1.0) / 10.0);
  EXPECT_EQ(x[1], (3.0 * 1.0 - 1.0 * 1.0) / 10.0);
}

// ---------------------------------------------------------------------------
// Library paths

// 4 -1 0 / -1 4 -1 / 0 -1 4 times (1, 2, 3) is (2, 4, 10).
CSMatrix HandSystem() {
  return BuildMatrix(3, 3,
                     {{0, 0, 4.0},
                      {1, 0, -1.0},
                      {0, 1, -1.0},
                      {1, 1, 4.0},
                      {2, 1, -1.0},
                      {1, 2, -1.0},
                      {2, 2, 4.0}});
}

TEST(CSMatrixSolveTest, BothLibraryPathsSolveAHandWorkedSystem) {
  // The flag matters to SolvePardiso only, as SolveSuperLU has no such argument. Each solve gets
  // its own matrix, so neither sees columns the other has reordered.
  for (bool symmetric : {false, true}) {
    CSMatrix superLU = HandSystem();
    CFVector x;
    ASSERT_EQ(superLU.SolveSuperLU(x, ToFVector({2.0, 4.0, 10.0})), kSolveSuccess);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-14);

    CSMatrix large = HandSystem();
    CFVector y;
    ASSERT_EQ(large.SolvePardiso(y, ToFVector({2.0, 4.0, 10.0}), symmetric), kSolveSuccess);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(y[i], i + 1.0, 1e-14);
  }
}

// A connected graph's weighted Laplacian with one extra unit on the first
// diagonal entry: symmetric positive definite, like a pinned cotangent
// Laplacian. Neighbours i+1 and i+w give a grid-like band for any n.
std::vector<STriplet> PinnedLaplacianTriplets(std::uint32_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> weight(0.5, 1.5);
  // The second neighbour lies about one grid row away: n = 257 gives w = 16. The minimum of 2
  // keeps i + w apart from i + 1; with w = 1 the same edge would be connected twice and the
  // solvers would fail on the repeated elements.
  const std::uint32_t w = std::max(2u, std::uint32_t(std::sqrt(double(n))));
  std::vector<double> diagonal(n, 0.0);
  std::vector<STriplet> triplets;
  // Adds one edge with the same weight in both directions and on both diagonal entries, so the
  // matrix stays symmetric and its rows sum to zero.
  auto connect = [&](std::uint32_t i, std::uint32_t j) {
    const double c = weight(rng);
    triplets.push_back({i, j, -c});
    triplets.push_back({j, i, -c});
    diagonal[i] += c;
    diagonal[j] += c;
  };
  // Written as i + 1 < n so that a single vertex gets no edges and no index passes the end.
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    connect(i, i + 1);
    if (i + w < n) connect(i, i + w);
  }
  // Without this unit a constant vector would be mapped to zero and the matrix would be singular.
  // It also makes the case n = 1 the regular matrix (1). n must not be zero, as there is no first
  // entry then.
  diagonal[0] += 1.0;
  for (std::uint32_t i = 0; i < n; ++i) triplets.push_back({i, i, diagonal[i]});
  return triplets;
}

// Unsymmetric pattern and values, column diagonally dominant, so regular.
// Each column draws rows from a grid-like neighbourhood (one at a time, some
// skipped), which keeps the fill of the factors low as on a mesh.
std::vector<STriplet> UnsymmetricTriplets(std::uint32_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::bernoulli_distribution keep(0.7);
  const std::uint32_t w = std::max(2u, std::uint32_t(std::sqrt(double(n))));
  std::vector<STriplet> triplets;
  for (std::uint32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    // Signed 64-bit offsets let j - w go below zero and be rejected by the range check, where
    // unsigned numbers would wrap. As w is at least 2, the five offsets differ and no row is drawn
    // twice in a column.
    const std::int64_t offsets[] = {-std::int64_t(w), -1, 1, w, w + 1};
    for (std::int64_t offset : offsets) {
      const std::int64_t i = std::int64_t(j) + offset;
      if (i < 0 || i >= std::int64_t(n) || !keep(rng)) continue;
      const double v = value(rng);
      triplets.push_back({std::uint32_t(i), j, v});
      sum += std::abs(v);
    }
    // The diagonal exceeds the sum of the column's other absolute values by at least 0.9, because
    // the random part stays within 0.1 of 1. That strict dominance is what guarantees a regular
    // matrix.
    triplets.push_back({j, j, sum + 1.0 + value(rng) * 0.1});
  }
  return triplets;
}

// Largest absolute entry of A x - b divided by the largest of b. The product comes from the
// triplets, so an error in how the matrix stores or sorts its elements cannot hide. b needs a
// nonzero entry, or the division has no meaning.
double RelativeResidual(std::uint32_t n, const std::vector<STriplet>& triplets,
                        const CFastVector<double>& x, const std::vector<double>& b) {
  const std::vector<double> ax = TripletProduct(n, triplets, ToStd(x));
  double residual = 0.0;
  double norm = 0.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    residual = std::max(residual, std::abs(ax[i] - b[i]));
    norm = std::max(norm, std::abs(b[i]));
  }
  return residual / norm;
}

// The same size and seed give the same vector within one build, so a test can repeat a right-hand
// side.
std::vector<double> RandomVector(std::uint32_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& e : v) e = value(rng);
  return v;
}

// Sizes around the closed form, through the SuperLU range, across the
// hand-over at 2000 columns and into the large-system range.
class SolveSizesTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SolveSizesTest, SolvesSymmetricAndUnsymmetricSystemsToSmallResidual) {
  const std::uint32_t n = GetParam();
  const std::vector<double> b = RandomVector(n, n);
  const CFVector bVector = ToFVector(b);
  struct SSystem {
    const char* name;
    std::vector<STriplet> triplets;
    bool symmetric;
  };
  // Both kinds of system share one right-hand side, and only the Laplacian is flagged symmetric.
  for (const SSystem& system : {SSystem{"pinned Laplacian", PinnedLaplacianTriplets(n, 7), true},
                                SSystem{"unsymmetric", UnsymmetricTriplets(n, 9), false}}) {
    SCOPED_TRACE(system.name);
    CSMatrix a = BuildMatrix(n, n, system.triplets);
    CFVector x;
    ASSERT_EQ(a.Solve(x, bVector, system.symmetric), kSolveSuccess);
    EXPECT_EQ(x.GetSize(), n);
    EXPECT_LT(RelativeResidual(n, system.triplets, x, b), 1e-10);
    // The caller's right-hand side must survive the solve, even where a library works in place.
    EXPECT_EQ(ToStd(bVector), b);
    // Needed beside the residual: std::max keeps its first argument when the second is NaN, so a
    // NaN in x would not raise the residual.
    EXPECT_FALSE(x.HasNaN());
    // Sorted columns come back from every library solve.
    if (n > 2) {
      for (std::uint32_t j = 0; j < n; ++j) {
        ASSERT_TRUE(std::is_sorted(a.GetColumn(j).begin(), a.GetColumn(j).end(),
                                   [](const CSElem& p, const CSElem& q) { return p.row < q.row; }));
      }
    }
  }
}

// 1 and 2 use the closed form, 3 to 1999 SuperLU, and 2000 and above the large-system solver. The
// sizes right beside the limit catch a comparison that is off by one.
INSTANTIATE_TEST_SUITE_P(AcrossPaths, SolveSizesTest,
                         ::testing::Values(1u, 2u, 3u, 10u, 257u, 1999u, 2000u, 2001u, 7000u));

TEST(CSMatrixSolveTest, SizeDecidesThePathAtTwoThousandColumns) {
  for (std::uint32_t n : {1999u, 2000u}) {
    SCOPED_TRACE(n);
    const std::vector<STriplet> triplets = UnsymmetricTriplets(n, 5);
    const CFVector b = ToFVector(RandomVector(n, 6));
    // One matrix serves all three solves, so a solve may sort the columns but must leave the
    // system itself intact.
    CSMatrix a = BuildMatrix(n, n, triplets);
    CFVector viaSolve;
    CFVector viaSuperLU;
    CFVector viaLarge;
    ASSERT_EQ(a.Solve(viaSolve, b, false), kSolveSuccess);
    ASSERT_EQ(a.SolveSuperLU(viaSuperLU, b), kSolveSuccess);
    ASSERT_EQ(a.SolvePardiso(viaLarge, b, false), kSolveSuccess);
    // The two libraries round differently, so the bits tell which one ran.
    ASSERT_NE(ToStd(viaSuperLU), ToStd(viaLarge));
    // Exact equality works only while a path gives the same bits on every run at these sizes. Size
    // 1999 must match SuperLU and 2000 the large-system solver.
    EXPECT_EQ(ToStd(viaSolve), ToStd(n < 2000 ? viaSuperLU : viaLarge));
  }
}

TEST(CSMatrixSolveTest, SymmetricFlagChangesNothingBelowTwoThousandColumns) {
  const std::uint32_t n = 500;
  // The triplets are unsymmetric on purpose: if the flag had any effect at this size, the two
  // solutions would differ.
  const std::vector<STriplet> triplets = UnsymmetricTriplets(n, 21);
  const CFVector b = ToFVector(RandomVector(n, 22));
  CSMatrix a = BuildMatrix(n, n, triplets);
  CFVector plain;
  CFVector flagged;
  ASSERT_EQ(a.Solve(plain, b, false), kSolveSuccess);
  ASSERT_EQ(a.Solve(flagged, b, true), kSolveSuccess);
  EXPECT_EQ(ToStd(plain), ToStd(flagged));
}

TEST(CSMatrixSolveTest, LargePathSolvesAxEqualsBEvenWhenFlaggedSymmetric) {
  // Structurally symmetric, numerically not: the flag only steers ordering.
  const std::uint32_t n = 2500;
  std::vector<STriplet> triplets = PinnedLaplacianTriplets(n, 31);
  // Halving the values above the diagonal keeps the pattern symmetric but not the numbers. A
  // solver that read one triangle and mirrored it would solve a different system, and the residual
  // against the full triplets would show it.
  for (STriplet& t : triplets) {
    if (t.row < t.column) t.value *= 0.5;
  }
  const std::vector<double> b = RandomVector(n, 32);
  CSMatrix a = BuildMatrix(n, n, triplets);
  CFVector x;
  ASSERT_EQ(a.Solve(x, ToFVector(b), true), kSolveSuccess);
  EXPECT_LT(RelativeResidual(n, triplets, x, b), 1e-10);
}

// The cotangent Laplacian of a side x side grid of points, each jittered by up
// to a fifth of the spacing and split into triangles, followed by two
// Lagrange rows fixing the first and the last vertex: the saddle-point kind
// of system the layout code builds, with zeros on the diagonal of the
// constraint rows.
std::vector<STriplet> ConstrainedGridLaplacian(std::uint32_t side, std::uint32_t& size) {
  std::mt19937 rng(17);
  // At a fifth of the spacing no triangle can collapse or turn over, so the division by twice its
  // area further down never meets a zero.
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  const std::uint32_t n = side * side;
  std::vector<std::array<double, 2>> points(n);
  for (std::uint32_t j = 0; j < side; ++j) {
    for (std::uint32_t i = 0; i < side; ++i)
      points[j * side + i] = {i + jitter(rng), j + jitter(rng)};
  }
  std::vector<STriplet> triplets;
  std::vector<double> diagonal(n, 0.0);
  // Takes each corner in turn as the apex and gives the edge opposite to it half the cotangent of
  // the apex angle. An inner edge is thus pushed once by each of its two triangles, and the caller
  // has to sum the repeats before solving.
  auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const std::uint32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      const auto& p = points[corners[k]];
      const std::uint32_t i = corners[(k + 1) % 3];
      const std::uint32_t j = corners[(k + 2) % 3];
      const double ux = points[i][0] - p[0], uy = points[i][1] - p[1];
      const double vx = points[j][0] - p[0], vy = points[j][1] - p[1];
      // Dot product over cross product is the cotangent. On a grid without jitter the right angle
      // gives weight 0 and each 45 degree corner gives 0.5.
      const double w = 0.5 * (ux * vx + uy * vy) / std::abs(ux * vy - uy * vx);
      triplets.push_back({i, j, -w});
      triplets.push_back({j, i, -w});
      diagonal[i] += w;
      diagonal[j] += w;
    }
  };
  for (std::uint32_t j = 0; j + 1 < side; ++j) {
    for (std::uint32_t i = 0; i + 1 < side; ++i) {
      const std::uint32_t v = j * side + i;
      // Both triangles of a cell contain the diagonal from v to v + side + 1, so they meet without
      // a gap and cover the cell.
      addTriangle(v, v + 1, v + side + 1);
      addTriangle(v, v + side + 1, v + side);
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) triplets.push_back({i, i, diagonal[i]});
  const std::uint32_t fixed[2] = {0, n - 1};
  for (std::uint32_t k = 0; k < 2; ++k) {
    // Each constraint is entered as a row and as the mirrored column, which keeps the whole matrix
    // symmetric. No triplet is pushed for the diagonal of these rows, so a solver cannot simply
    // pivot down the diagonal as given.
    triplets.push_back({n + k, fixed[k], 1.0});
    triplets.push_back({fixed[k], n + k, 1.0});
  }
  // Tells the caller the full dimension, which counts the two constraint rows on top of the
  // vertices.
  size = n + 2;
  return triplets;
}

// About 200k unknowns: both libraries must reach a small residual on it (and
// Solve takes the large-system path).
TEST(CSMatrixSolveTest, LargeConstrainedMeshLaplacianSolvesOnBothPaths) {
  std::uint32_t n = 0;
  // 448 * 448 vertices and two constraints make 200706 unknowns.
  const std::vector<STriplet> triplets = ConstrainedGridLaplacian(448, n);
  ASSERT_GT(n, 200000u);
  const std::vector<double> b = RandomVector(n, 51);
  const CFVector bVector = ToFVector(b);
  // Edges shared by two triangles appear twice: sum them, as the solvers
  // take one element per row and column.
  CSMatrix a(n, n);
  for (const STriplet& t : triplets) a.GetColumn(t.column).Add(t.row, t.value);

  CFVector viaSolve;
  ASSERT_EQ(a.Solve(viaSolve, bVector, true), kSolveSuccess);
  EXPECT_EQ(viaSolve.GetSize(), n);
  EXPECT_LT(RelativeResidual(n, triplets, viaSolve, b), 1e-9);
  CFVector viaLarge;
  ASSERT_EQ(a.SolvePardiso(viaLarge, bVector, true), kSolveSuccess);
  // The same path, though not always to the last bit: a factorisation this
  // large may be granted BLAS threads when cores are idle, and the other not.
  ASSERT_EQ(viaLarge.GetSize(), n);
  double largestDifference = 0.0;
  double largest = 0.0;
  for (std::uint32_t k = 0; k < n; ++k) {
    largestDifference = std::max(largestDifference, std::abs(viaSolve[k] - viaLarge[k]));
    largest = std::max(largest, std::abs(viaSolve[k]));
  }
  // Measured against the largest entry of the solution, so the bound does not depend on its scale.
  EXPECT_LE(largestDifference, 1e-12 * largest);
  CFVector viaSuperLU;
  ASSERT_EQ(a.SolveSuperLU(viaSuperLU, bVector), kSolveSuccess);
  // The triplets still hold the repeated edges, but multiplying them out adds those up, so they
  // describe the same system as the summed matrix.
  EXPECT_LT(RelativeResidual(n, triplets, viaSuperLU, b), 1e-9);
  EXPECT_EQ(ToStd(bVector), b);
}

// ---------------------------------------------------------------------------
// Failures

struct SFailureCase {
  const char* name;
  std::uint32_t rows;
  std::uint32_t columns;
  std::vector<STriplet> triplets;
  // Kept apart from rows so that a case can pass a right-hand side of the wrong length.
  std::uint32_t bSize;
};

// A path graph's Laplacian: rows sum to zero, integer arithmetic, an exact
// zero pivot.
std::vector<STriplet> PathLaplacian(std::uint32_t n) {
  // For n = 3 the rows are (1, -1, 0), (-1, 2, -1) and (0, -1, 1). Elimination gives the pivots 1,
  // 2 - 1 = 1 and 1 - 1 = 0, with no rounding that could turn the zero into a tiny number. This
  // needs n of at least 2, since a single vertex gets the regular matrix (1).
  std::vector<STriplet> triplets;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double degree = (i == 0 || i + 1 == n) ? 1.0 : 2.0;
    triplets.push_back({i, i, degree});
    if (i + 1 < n) {
      triplets.push_back({i + 1, i, -1.0});
      triplets.push_back({i, i + 1, -1.0});
    }
  }
  return triplets;
}

// Column `empty` without elements: structurally singular.
std::vector<STriplet> WithEmptyColumn(std::uint32_t n, std::uint32_t empty) {
  std::vector<STriplet> triplets;
  for (const STriplet& t : PinnedLaplacianTriplets(n, 41)) {
    // Filters by column only, so the row of the same number keeps its elements in the other
    // columns.
    if (t.column != empty) triplets.push_back(t);
  }
  return triplets;
}

// The same element appended twice: the solvers take one element per row.
std::vector<STriplet> WithRepeatedElement(std::uint32_t n) {
  std::vector<STriplet> triplets = PinnedLaplacianTriplets(n, 43);
  // The first triplet is the off-diagonal element (0, 1), so column 1 ends up with two elements in
  // row 0. The solve has to fail and not add them up or pick one.
  triplets.push_back(triplets.front());
  return triplets;
}

class SolveFailureTest : public ::testing::TestWithParam<SFailureCase> {};

TEST_P(SolveFailureTest, ReturnsFailureAndKeepsX) {
  const SFailureCase& c = GetParam();
  for (bool symmetric : {false, true}) {
    SCOPED_TRACE(symmetric ? "symmetric" : "unsymmetric");
    CSMatrix a = BuildMatrix(c.rows, c.columns, c.triplets);
    const CFVector b = ToFVector(RandomVector(c.bSize, 3));
    // A fresh x comes back as zeros of the column count.
    CFVector fresh = ToFVector({5.0});
    EXPECT_EQ(a.Solve(fresh, b, symmetric), kSolveFailure);
    EXPECT_EQ(ToStd(fresh), std::vector<double>(c.columns, 0.0));
    // An x of the right size keeps its values.
    const std::vector<double> previous = RandomVector(c.columns, 4);
    CFVector kept = ToFVector(previous);
    EXPECT_EQ(a.Solve(kept, b, symmetric), kSolveFailure);
    EXPECT_EQ(ToStd(kept), previous);
    // The other path, called directly, fails the same way.
    CFVector other = ToFVector(previous);
    // The column count decides which path Solve took above, and this picks the opposite one. The
    // failure rules are therefore checked on both libraries for every case.
    const int result = c.columns < CSMatrix::kLargeSystemColumns
                           ? a.SolvePardiso(other, b, symmetric)
                           : a.SolveSuperLU(other, b);
    EXPECT_EQ(result, kSolveFailure);
    EXPECT_EQ(ToStd(other), previous);
  }
}

// The singular, empty-column and repeated-element cases come in sizes on both sides of the 2000
// column limit. MoreColumnsThanRows uses the triplets of a 2000 x 2000 system, so its column 2000
// stays empty as well. The last two cases are regular systems whose right-hand side is one entry
// too short or too long.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SolveFailureTest,
    ::testing::Values(
        SFailureCase{"SingularThree", 3, 3, PathLaplacian(3), 3},
        SFailureCase{"SingularPath1999", 1999, 1999, PathLaplacian(1999), 1999},
        SFailureCase{"SingularPath2000", 2000, 2000, PathLaplacian(2000), 2000},
        SFailureCase{"EmptyColumn500", 500, 500, WithEmptyColumn(500, 17), 500},
        SFailureCase{"EmptyColumn3000", 3000, 3000, WithEmptyColumn(3000, 2999), 3000},
        SFailureCase{"RepeatedElement40", 40, 40, WithRepeatedElement(40), 40},
        SFailureCase{"RepeatedElement2400", 2400, 2400, WithRepeatedElement(2400), 2400},
        SFailureCase{"MoreRowsThanColumns", 6, 5, RandomTriplets(6, 5, 20, 1), 6},
        SFailureCase{"MoreColumnsThanRows", 2000, 2001, PinnedLaplacianTriplets(2000, 2), 2000},
        SFailureCase{"ShortRightHandSide", 10, 10, PinnedLaplacianTriplets(10, 3), 9},
        SFailureCase{"LongRightHandSide", 2100, 2100, PinnedLaplacianTriplets(2100, 3), 2101}),
    [](const ::testing::TestParamInfo<SFailureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Real geometry: a cotangent Laplacian of a closed mesh, one vertex pinned

struct SMesh {
  std::vector<std::array<double, 3>> points;
  // Each entry indexes points.
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// A shared mesh with its polygons as fans.
SMesh ReadObj(const std::string& fileName) {
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(fileName);
  SMesh mesh;
  for (const NTZR::CVector3& p : soup.positions) mesh.points.push_back({p.x, p.y, p.z});
  for (const auto& corners : soup.polygons) {
    // A quad 0, 1, 2, 3 becomes (0, 1, 2) and (0, 2, 3). A polygon with fewer than three corners
    // yields no triangle.
    for (std::uint32_t k = 2; k < corners.size(); ++k) {
      mesh.triangles.push_back({corners[0], corners[k - 1], corners[k]});
    }
  }
  return mesh;
}

// Cotangent of the angle at apex, as the dot product over the length of the cross product of the
// edges to a and b. A right angle gives 0 and 45 degrees gives 1. The three points must not lie on
// one line, or the divisor is zero.
double Cotangent(const std::array<double, 3>& apex, const std::array<double, 3>& a,
                 const std::array<double, 3>& b) {
  std::array<double, 3> u{};
  std::array<double, 3> v{};
  for (int k = 0; k < 3; ++k) {
    u[k] = a[k] - apex[k];
    v[k] = b[k] - apex[k];
  }
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const std::array<double, 3> cross = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                       u[0] * v[1] - u[1] * v[0]};
  return dot / std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
}

// L with L(i, j) = -(cot a + cot b) / 2 for an edge and rows summing to zero,
// then row and column 0 replaced by the identity's.
std::vector<STriplet> PinnedCotangentLaplacian(const SMesh& mesh) {
  std::vector<STriplet> triplets;
  std::vector<double> diagonal(mesh.points.size(), 0.0);
  for (const auto& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t i = t[(k + 1) % 3];
      const std::uint32_t j = t[(k + 2) % 3];
      const double w = 0.5 * Cotangent(mesh.points[t[k]], mesh.points[i], mesh.points[j]);
      diagonal[i] += w;
      diagonal[j] += w;
      // Elements in row or column 0 are left out, but the diagonal above has already taken the
      // weight of such an edge. The rows of vertex 0's neighbours thus no longer sum to zero,
      // which is what makes the matrix regular.
      if (i != 0 && j != 0) {
        triplets.push_back({i, j, -w});
        triplets.push_back({j, i, -w});
      }
    }
  }
  // Replaces the weights summed up for vertex 0, so its equation reads x[0] = b[0].
  diagonal[0] = 1.0;
  for (std::uint32_t i = 0; i < diagonal.size(); ++i) triplets.push_back({i, i, diagonal[i]});
  return triplets;
}

class CotangentLaplacianTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CotangentLaplacianTest, RecoversTheCoordinatesThatMadeTheRightHandSide) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const SMesh mesh = ReadObj(GetParam());
  // Stops before PinnedCotangentLaplacian, which writes diagonal[0] and so needs at least one
  // vertex.
  ASSERT_FALSE(mesh.triangles.empty());
  const std::uint32_t n = std::uint32_t(mesh.points.size());
  // The triplets repeat an edge once per triangle on it; Set semantics are
  // the solvers' precondition, so sum them up with Add.
  CSMatrix a(n, n);
  const std::vector<STriplet> triplets = PinnedCotangentLaplacian(mesh);
  for (const STriplet& t : triplets) a.GetColumn(t.column).Add(t.row, t.value);
  // Each coordinate serves as a known solution: multiplying it by the matrix gives b, and solving
  // must lead back to it. The same matrix is used for all three axes, so a solve has to leave its
  // values unchanged.
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> expected(n);
    for (std::uint32_t i = 0; i < n; ++i) expected[i] = mesh.points[i][axis];
    const std::vector<double> b = TripletProduct(n, triplets, expected);
    CFVector x;
    ASSERT_EQ(a.Solve(x, ToFVector(b), true), kSolveSuccess);
    double error = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) error = std::max(error, std::abs(x[i] - expected[i]));
    // An absolute bound in the units of the mesh, so a model with much larger coordinates would
    // need another limit.
    EXPECT_LT(error, 1e-8) << "axis " << axis;
  }
}

// spot_control_mesh (188 vertices) goes to SuperLU, wingnut (3047) to the
// large-system solver; both are closed and connected.
INSTANTIATE_TEST_SUITE_P(Meshes, CotangentLaplacianTest,
                         ::testing::Values("spot_control_mesh.obj", "wingnut.obj"));

}  // namespace
