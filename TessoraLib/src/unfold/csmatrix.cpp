/*
 * Keeps a sparse matrix as one list of (row, value) elements per column and provides edits,
 * products, scalings and linear solves on it. A row may occur twice in a column: products add up
 * the repeats, while lookups take the first one. Solve picks a library by column count, and both
 * library paths begin in PrepareLibrarySolve, which finishes tiny systems in closed form and
 * otherwise flattens the columns into compressed arrays. That flattening sorts the matrix's own
 * elements, so positions remembered from before it no longer hold.
 */
#include "unfold/csmatrix.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "platform/sparsedirectsolver.h"
#include "platform/superlusolver.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// The value of the first element of that row in the column, 0.0 when there
// is none (or no such column).
double FirstValueOfRow(const std::vector<CSVector>& columns, std::uint32_t row,
                       std::uint32_t column) {
  // A missing column reads as zeros, which lets SolveSmall probe columns 0 and 1 of a narrower
  // matrix without reading past the list.
  if (column >= columns.size()) return 0.0;
  for (const CSElem& e : columns[column]) {
    if (e.row == row) return e.value;
  }
  return 0.0;
}

// Throws with the caller's name and both sizes, e.g. "CSMatrix::ScaleRows: d has 3 entries, needs
// 4". Extra entries pass.
void RequireAtLeast(std::uint32_t have, std::uint32_t need, const char* function,
                    const char* what) {
  if (have < need) {
    NTZR_THROW_CODE_EX(std::string(function) + ": " + what + " has " + std::to_string(have) +
                       " entries, needs " + std::to_string(need));
  }
}

}  // namespace

void CSVector::Add(std::uint32_t row, double value) {
  // A linear scan, so the cost grows with the column's length; Append avoids it where the row is
  // known to be new.
  for (CSElem& e : *this) {
    if (e.row == row) {
      e.value += value;
      return;
    }
  }
  Append(row, value);
}

CSMatrix::CSMatrix(std::uint32_t rows, std::uint32_t columns)
    : m_columns(columns), m_rowCount(rows) {}

void CSMatrix::Init(std::uint32_t rows, std::uint32_t columns, std::uint32_t reservePerColumn) {
  // Emptied before the resize, so columns that survive it do not carry old elements into the new
  // matrix.
  for (CSVector& column : m_columns) column.Resize(0);
  m_columns.resize(columns);
  if (reservePerColumn != 0) {
    for (CSVector& column : m_columns) column.Reserve(reservePerColumn);
  }
  m_rowCount = rows;
}

void CSMatrix::Resize(std::uint32_t rows, std::uint32_t columns) {
  // Elements are not filtered by row: when the row count shrinks, the caller must see that no kept
  // column still holds a row at or beyond it, because the products index by row unchecked.
  m_columns.resize(columns);
  m_rowCount = rows;
}

void CSMatrix::ClearColumns() {
  for (CSVector& column : m_columns) column.Resize(0);
}

void CSMatrix::Set(std::uint32_t row, std::uint32_t column, double value) {
  CSVector& elements = m_columns[column];
  for (CSElem& e : elements) {
    if (e.row == row) {
      e.value = value;
      return;
    }
  }
  elements.Append(row, value);
}

void CSMatrix::Transpose(CSMatrix& out) const {
  if (out.GetColumnCount() != m_rowCount || out.m_rowCount != GetColumnCount()) {
    out.ClearColumns();
    out.m_columns.resize(m_rowCount);
    out.m_rowCount = GetColumnCount();
  }
  // This wipes out before the source is read, so out must be a different matrix.
  for (CSVector& column : out.m_columns) {
    for (CSElem& e : column) e.value = 0.0;
  }
  // Element (row 2, column 5) lands in column 2 with row 5. As j rises, the elements appended to
  // an output column come in ascending row order.
  for (std::uint32_t j = 0; j < GetColumnCount(); ++j) {
    for (const CSElem& e : m_columns[j]) out.m_columns[e.row].Append(j, e.value);
  }
}

void CSMatrix::Multiply(const CFastVector<double>& x, CFastVector<double>& out) const {
  // Fewer entries than columns is allowed (only the leading columns count);
  // more would read past the columns.
  RequireAtLeast(GetColumnCount(), x.GetSize(), "CSMatrix::Multiply", "the matrix's column list");
  if (out.GetSize() != m_rowCount) out.Reset(m_rowCount);
  // out is cleared before x is read, so the two must be different vectors.
  out.Zero();
  for (std::uint32_t j = 0; j < x.GetSize(); ++j) {
    const double xj = x[j];
    // Spreads column j, scaled by x[j], over the rows, which needs no lookup by row.
    for (const CSElem& e : m_columns[j]) out[e.row] += xj * e.value;
  }
}

void CSMatrix::MultiplyTransposed(const CFastVector<double>& x, CFastVector<double>& out) const {
  RequireAtLeast(x.GetSize(), m_rowCount, "CSMatrix::MultiplyTransposed", "x");
  out.Resize(GetColumnCount());
  for (std::uint32_t j = 0; j < GetColumnCount(); ++j) {
    double sum = 0.0;
    // Entry j is the dot product of column j with x, so the transpose is never built.
    for (const CSElem& e : m_columns[j]) sum += x[e.row] * e.value;
    out[j] = sum;
  }
}

// Example with A = b = [1 2; 0 3]: for s = 0, b's row 0 holds (0, 1) and (1, 2). Column 0 of A
// gives row 0 the value 1, column 1 adds 2 * 2 to it and appends 3 * 2 at row 1, so the output
// column is (5, 6).
void CSMatrix::MultiplyByTranspose(const CSMatrix& b, CSMatrix& out) const {
  RequireAtLeast(b.GetColumnCount(), GetColumnCount(), "CSMatrix::MultiplyByTranspose",
                 "b's column list");
  const std::uint32_t n = m_rowCount;
  if (out.GetColumnCount() != n || out.m_rowCount != n) {
    out.ClearColumns();
    out.m_columns.resize(n);
    out.m_rowCount = n;
  }
  // Output column s gathers A's columns i where b(s, i) is set, so b is read
  // by rows. Each output column finds its elements through a row-to-position
  // table rather than by searching the column: a vertex of high valence makes
  // columns of thousands of elements, and a search per product made the
  // normal matrix cubic in the valence. The sums run over i in rising order
  // as before, so the values are the same to the bit.
  std::vector<std::vector<std::pair<std::uint32_t, double>>> bRows(n);
  for (std::uint32_t i = 0; i < GetColumnCount(); ++i) {
    for (const CSElem& e : b.m_columns[i]) {
      // Rows of b beyond A's row count have no output column and are dropped.
      if (e.row < n) bRows[e.row].emplace_back(i, e.value);
    }
  }
  constexpr std::uint32_t kNoPosition = 0xffffffffu;
#pragma omp parallel if (n > 20000)
  {
    // One table per thread, kept across its iterations; every entry must be kNoPosition again when
    // an iteration ends.
    std::vector<std::uint32_t> position(n, kNoPosition);
#pragma omp for schedule(dynamic, 256)
    // Iteration s writes only output column s, so the threads need no locking.
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(n); ++s) {
      CSVector& column = out.m_columns[s];
      for (std::uint32_t k = 0; k < column.GetSize(); ++k) {
        column[k].value = 0.0;
        // With a row repeated in a reused column, the first element collects the sum and the later
        // ones stay 0.0, so the column still adds up correctly.
        if (position[column[k].row] == kNoPosition) position[column[k].row] = k;
      }
      for (const auto& [i, bValue] : bRows[s]) {
        for (const CSElem& a : m_columns[i]) {
          std::uint32_t& at = position[a.row];
          if (at == kNoPosition) {
            at = column.GetSize();
            column.Append(a.row, a.value * bValue);
          } else {
            column[at].value += a.value * bValue;
          }
        }
      }
      // Resets only the rows this column used, which costs its element count instead of n.
      for (const CSElem& e : column) position[e.row] = kNoPosition;
    }
  }
}

void CSMatrix::ScaleColumns(const CFastVector<double>& d) {
  RequireAtLeast(d.GetSize(), GetColumnCount(), "CSMatrix::ScaleColumns", "d");
  for (std::uint32_t j = 0; j < GetColumnCount(); ++j) {
    const double factor = d[j];
    if (factor == 1.0) continue;
    for (CSElem& e : m_columns[j]) e.value *= factor;
  }
}

void CSMatrix::ScaleRows(const CFastVector<double>& d) {
  RequireAtLeast(d.GetSize(), m_rowCount, "CSMatrix::ScaleRows", "d");
  for (CSVector& column : m_columns) {
    for (CSElem& e : column) e.value *= d[e.row];
  }
}

// Example: columns of 2, 0 and 1 elements with base 1 give pointers 1, 3, 3, 4; an empty column
// repeats its start. base plus the element count must fit in a signed 32-bit integer.
void CSMatrix::ToCompressedArrays(std::vector<double>& values, std::vector<std::int32_t>& pointers,
                                  std::vector<std::int32_t>& indices, std::uint32_t base) {
  std::size_t nnz = 0;
  for (CSVector& column : m_columns) {
    std::sort(column.begin(), column.end(),
              [](const CSElem& a, const CSElem& b) { return a.row < b.row; });
    nnz += column.GetSize();
  }
  values.resize(nnz);
  indices.resize(nnz);
  pointers.resize(m_columns.size() + 1);
  std::size_t k = 0;
  for (std::size_t j = 0; j < m_columns.size(); ++j) {
    pointers[j] = std::int32_t(base + k);
    for (const CSElem& e : m_columns[j]) {
      values[k] = e.value;
      indices[k] = std::int32_t(base + e.row);
      ++k;
    }
  }
  pointers[m_columns.size()] = std::int32_t(base + nnz);
}

int CSMatrix::Solve(CFastVector<double>& x, const CFastVector<double>& b, bool symmetric) {
  // 1999 columns still go to SuperLU, where symmetric has no effect; 2000 take the other path.
  if (GetColumnCount() < kLargeSystemColumns) return SolveSuperLU(x, b);
  return SolvePardiso(x, b, symmetric);
}

int CSMatrix::PrepareLibrarySolve(CFastVector<double>& x, const CFastVector<double>& b,
                                  SCompressedColumns& compressed) {
  const std::uint32_t n = GetColumnCount();
  if (x.GetSize() != n) x.Reset(n);
  if (b.GetSize() <= 2) return SolveSmall(x, b);
  // The libraries read the right-hand side as one entry per row and write one
  // unknown per column; anything else would read or write past an array.
  if (m_rowCount != n || b.GetSize() != n) return kSolveFailure;
  compressed.rowCount = m_rowCount;
  compressed.columnCount = n;
  ToCompressedArrays(compressed.values, compressed.pointers, compressed.indices, 0);
  // Negative because both callers return any result >= 0 at once; the kSolve codes must stay
  // non-negative for this to work.
  return -1;
}

int CSMatrix::SolveSuperLU(CFastVector<double>& x, const CFastVector<double>& b) {
  SCompressedColumns compressed;
  const int early = PrepareLibrarySolve(x, b, compressed);
  if (early >= 0) return early;
  return SolveWithSuperLU(compressed, std::span<const double>(b.Data(), b.GetSize()),
                          std::span<double>(x.Data(), x.GetSize()));
}

int CSMatrix::SolvePardiso(CFastVector<double>& x, const CFastVector<double>& b, bool symmetric) {
  SCompressedColumns compressed;
  const int early = PrepareLibrarySolve(x, b, compressed);
  if (early >= 0) return early;
  // One factorisation per call: the callers rebuild their matrix between
  // solves.
  CSparseDirectSolver solver;
  // The arrays are handed over, so compressed must not be read after this call.
  const int factored = solver.Factor(std::move(compressed), symmetric);
  if (factored != kSolveSuccess) return factored;
  return solver.Solve(std::span<const double>(b.Data(), b.GetSize()),
                      std::span<double>(x.Data(), x.GetSize()));
}

int CSMatrix::SolveSmall(CFastVector<double>& x, const CFastVector<double>& b) const {
  switch (b.GetSize()) {
    case 0:
      return kSolveSuccess;
    case 1: {
      const double a00 = FirstValueOfRow(m_columns, 0, 0);
      if (a00 == 0.0) return kSolveFailure;
      // Checked only now: a matrix narrower than b has a zero pivot anyway.
      RequireAtLeast(x.GetSize(), 1, "CSMatrix::SolveSmall", "x");
      x[0] = b[0] / a00;
      return kSolveSuccess;
    }
    case 2: {
      const double a00 = FirstValueOfRow(m_columns, 0, 0);
      const double a01 = FirstValueOfRow(m_columns, 0, 1);
      const double a10 = FirstValueOfRow(m_columns, 1, 0);
      const double a11 = FirstValueOfRow(m_columns, 1, 1);
      // Example: a00 = 2, a01 = 1, a10 = 1, a11 = 3 and b = (3, 5) give det = 5, x[0] = (9 - 5) /
      // 5 = 0.8 and x[1] = (10 - 3) / 5 = 1.4.
      const double det = a00 * a11 - a01 * a10;
      // Only an exact zero counts as singular; a tiny determinant is still divided by and can give
      // huge values.
      if (det == 0.0) return kSolveFailure;
      RequireAtLeast(x.GetSize(), 2, "CSMatrix::SolveSmall", "x");
      x[0] = (a11 * b[0] - a01 * b[1]) / det;
      x[1] = (a00 * b[1] - a10 * b[0]) / det;
      return kSolveSuccess;
    }
    default:
      NTZR_THROW_CODE_EX("CSMatrix::SolveSmall: b has " + std::to_string(b.GetSize()) +
                         " entries, at most 2 are solved in closed form");
  }
}

}  // namespace NTZR
