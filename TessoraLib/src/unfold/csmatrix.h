#pragma once

#include <cstdint>
#include <vector>

#include "platform/sparsesystem.h"
#include "unfold/cfvector.h"

namespace NTZR {

// One non-zero of a sparse column.
struct CSElem {
  double value = 0.0;
  std::uint32_t row = 0;
};

// One sparse column: its non-zeros in insertion order (until the matrix's
// compressed arrays sort them). Nothing forbids a row twice.
class CSVector : public CFastVector<CSElem> {
 public:
  // Adds value to the first element of that row, or appends {value, row}.
  void Add(std::uint32_t row, double value);
  // Appends {value, row} without looking for the row.
  void Append(std::uint32_t row, double value) { PushBack(CSElem{value, row}); }
};

// A sparse matrix stored by columns, in which the unfolding, optimisation and
// seam code build Jacobians, Hessians and Laplacians and which it hands to
// Solve. A(i, j) is the value of the element of row i in column j, 0 where
// there is none.
//
// Every row index must be below the row count; nothing checks it on the way
// in. The solvers also need at most one element per row in a column.
//
// Not locked: a matrix is built and read by one thread at a time; parallel
// fills must keep each column to one thread.
class CSMatrix {
 public:
  CSMatrix() = default;
  CSMatrix(std::uint32_t rows, std::uint32_t columns);

  // Empties every column, gives the matrix the given column count and row
  // count, and reserves reservePerColumn elements in every column (not when
  // it is 0).
  void Init(std::uint32_t rows, std::uint32_t columns, std::uint32_t reservePerColumn);
  // New column count (existing columns keep their elements, new ones start
  // empty, trailing ones go) and row count.
  void Resize(std::uint32_t rows, std::uint32_t columns);
  // Every column empty; capacities and sizes kept, so the next fill reuses
  // the arrays.
  void ClearColumns();

  std::uint32_t GetColumnCount() const { return std::uint32_t(m_columns.size()); }
  std::uint32_t GetRowCount() const { return m_rowCount; }
  CSVector& GetColumn(std::uint32_t column) { return m_columns[column]; }
  const CSVector& GetColumn(std::uint32_t column) const { return m_columns[column]; }

  // Appends {value, row} to the column, whether or not it holds that row.
  void Append(std::uint32_t row, std::uint32_t column, double value) {
    m_columns[column].Append(row, value);
  }
  void AppendToColumn(std::uint32_t column, std::uint32_t row, double value) {
    m_columns[column].Append(row, value);
  }
  // Overwrites the first element of that row in the column, or appends one.
  void Set(std::uint32_t row, std::uint32_t column, double value);

  // out = transpose(A). Elements already in out stay, with value 0.0, when
  // its shape already fits; pass an empty matrix for a plain transpose.
  void Transpose(CSMatrix& out) const;
  // out = A x. x: one entry per column (fewer use only the leading columns;
  // more throw CCodeEx). out: resized to the row count.
  void Multiply(const CFastVector<double>& x, CFastVector<double>& out) const;
  // out = transpose(A) x. x: at least one entry per row (else CCodeEx).
  // out: resized to the column count.
  void MultiplyTransposed(const CFastVector<double>& x, CFastVector<double>& out) const;
  // out = A transpose(b): out(r, s) = sum over i of A(r, i) b(s, i), square
  // of A's row count. b needs at least A's column count (else CCodeEx). When
  // out already has that shape its elements are reused (set to 0.0 first), so
  // repeating the product on one pattern allocates nothing.
  void MultiplyByTranspose(const CSMatrix& b, CSMatrix& out) const;
  // Column j times d[j]; a factor of exactly 1.0 skips the column. d: at
  // least one entry per column (else CCodeEx).
  void ScaleColumns(const CFastVector<double>& d);
  // Row i times d[i]. d: at least one entry per row (else CCodeEx).
  void ScaleRows(const CFastVector<double>& d);

  // The compressed-column form of A, base 0 or 1: pointers (column count + 1
  // entries), row indices and values (one per element). Sorts every column
  // by row in place first (repeated rows in unspecified order), a change the
  // matrix keeps. Read as compressed rows the arrays describe transpose(A).
  void ToCompressedArrays(std::vector<double>& values, std::vector<std::int32_t>& pointers,
                          std::vector<std::int32_t>& indices, std::uint32_t base);

  // Solves A x = b for square A: the closed form for b of at most two
  // entries, SuperLU below kLargeSystemColumns columns, the large-system
  // solver from there on (symmetric steers its ordering, see SolvePardiso).
  //
  // x: reset to the column count when its size differs (else its values stay
  // until a success overwrites them); on success its first b-size entries
  // hold the solution. b: read only. The matrix's columns come back sorted.
  // Returns kSolveSuccess, kSolveFailure (singular, non-square, b not one
  // entry per row, a row twice in a column) or kSolveOutOfMemory. A matrix
  // that is numerically singular without an exact zero pivot can still give
  // a solution with NaN in it; callers check HasNaN.
  int Solve(CFastVector<double>& x, const CFastVector<double>& b, bool symmetric);
  // The SuperLU path of Solve, whatever the size.
  int SolveSuperLU(CFastVector<double>& x, const CFastVector<double>& b);
  // The large-system path of Solve, whatever the size (mesh contraction calls
  // it directly): a sparse direct LU (see platform/sparsedirectsolver.h);
  // symmetric declares A structurally symmetric, which picks a symmetric
  // ordering and diagonal pivoting. A x = b is solved either way.
  int SolvePardiso(CFastVector<double>& x, const CFastVector<double>& b, bool symmetric);
  // Closed form for b of at most two entries, from the first element of each
  // row in columns 0 and 1 (0.0 where missing): nothing to do for none,
  // division for one, Cramer's rule for two. Returns kSolveFailure for a zero
  // pivot or determinant, leaving x as it was. A solution needs x to have at
  // least b's size (else CCodeEx); x sized to the columns always has, since
  // a narrower matrix has a zero pivot. b of three or more throws CCodeEx.
  int SolveSmall(CFastVector<double>& x, const CFastVector<double>& b) const;

  // From this column count on, Solve hands the system to the large-system
  // solver.
  static constexpr std::uint32_t kLargeSystemColumns = 2000;

 private:
  // The common beginning of both library paths: x sized, the closed form for
  // tiny systems, shape checks, the compressed columns. Returns -1 when the
  // library must run, else the final result.
  int PrepareLibrarySolve(CFastVector<double>& x, const CFastVector<double>& b,
                          SCompressedColumns& compressed);

  std::vector<CSVector> m_columns;
  std::uint32_t m_rowCount = 0;
};

}  // namespace NTZR
