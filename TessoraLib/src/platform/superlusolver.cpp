#include "platform/superlusolver.h"

#include <slu_ddefs.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

namespace NTZR {

namespace {

// SuperLU's doubleMalloc and intMalloc end the process when memory runs out,
// so the arrays we hand to the driver come from here, where a shortage is a
// null pointer and then a result code.
template <typename T>
std::unique_ptr<T[]> TryAllocate(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// The driver's matrices and statistics, released on every way out. The
// SuperMatrix headers start zeroed, so a store that the driver never made
// stays null and is not touched.
struct SSuperLURun {
  SuperMatrix a{};
  SuperMatrix b{};
  SuperMatrix l{};
  SuperMatrix u{};
  SuperLUStat_t stat{};
  bool statStarted = false;

  SSuperLURun() = default;
  SSuperLURun(const SSuperLURun&) = delete;
  SSuperLURun& operator=(const SSuperLURun&) = delete;
  ~SSuperLURun() {
    // A zero pivot still builds both factors; a failed allocation inside the
    // factorisation returns before either exists.
    if (l.Store != nullptr) Destroy_SuperNode_Matrix(&l);
    if (u.Store != nullptr) Destroy_CompCol_Matrix(&u);
    if (b.Store != nullptr) Destroy_SuperMatrix_Store(&b);
    // A's three arrays belong to the caller; only the header goes.
    if (a.Store != nullptr) Destroy_SuperMatrix_Store(&a);
    if (statStarted) StatFree(&stat);
  }
};

// Square, pointers consistent, rows ascending and in range within every
// column: what UMFPACK checks for itself, and what SuperLU would otherwise
// read or write past its arrays over.
bool IsWellFormed(const SCompressedColumns& m) {
  const std::int64_t n = m.columnCount;
  if (m.rowCount != m.columnCount || m.pointers.size() != std::size_t(n) + 1) return false;
  if (m.pointers.front() != 0) return false;
  const std::int32_t nnz = m.pointers.back();
  if (nnz < 0 || m.indices.size() < std::size_t(nnz) || m.values.size() < std::size_t(nnz)) {
    return false;
  }
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t begin = m.pointers[j];
    const std::int32_t end = m.pointers[j + 1];
    if (begin > end || end > nnz) return false;
    for (std::int32_t k = begin; k < end; ++k) {
      const std::int32_t row = m.indices[k];
      if (row < 0 || row >= n || (k > begin && row <= m.indices[k - 1])) return false;
    }
  }
  return true;
}

// Whether every column can be given a row of its own among its non-zeros
// (a perfect matching of the pattern): greedy start, then depth-first
// augmenting paths. When a column runs out of candidate pivot rows, which
// happens exactly when the answer is no, SuperLU 5.3 takes its pivot from
// past the column's row list and can crash; such a matrix is singular
// whatever its values, so it never gets that far.
bool HasFullStructuralRank(const SCompressedColumns& m) {
  const std::int32_t n = std::int32_t(m.columnCount);
  const std::int32_t* pointers = m.pointers.data();
  const std::int32_t* rows = m.indices.data();
  std::vector<std::int32_t> columnOfRow(n, -1);
  std::vector<std::int32_t> unmatched;
  for (std::int32_t j = 0; j < n; ++j) {
    bool matched = false;
    for (std::int32_t k = pointers[j]; k < pointers[j + 1] && !matched; ++k) {
      if (columnOfRow[rows[k]] < 0) {
        columnOfRow[rows[k]] = j;
        matched = true;
      }
    }
    if (!matched) unmatched.push_back(j);
  }

  // For each search: the columns on the path, the position reached in each,
  // and the row taken from each to the next.
  std::vector<std::int32_t> pathColumns;
  std::vector<std::int32_t> nextPosition;
  std::vector<std::int32_t> pathRows;
  std::vector<std::int32_t> rowSeenBy(n, -1);
  for (std::int32_t start : unmatched) {
    pathColumns.assign(1, start);
    nextPosition.assign(1, pointers[start]);
    pathRows.clear();
    bool augmented = false;
    while (!pathColumns.empty() && !augmented) {
      const std::int32_t column = pathColumns.back();
      std::int32_t& k = nextPosition.back();
      if (k == pointers[column + 1]) {
        pathColumns.pop_back();
        nextPosition.pop_back();
        if (!pathRows.empty()) pathRows.pop_back();
        continue;
      }
      const std::int32_t row = rows[k++];
      if (rowSeenBy[row] == start) continue;
      rowSeenBy[row] = start;
      pathRows.push_back(row);
      const std::int32_t owner = columnOfRow[row];
      if (owner < 0) {
        // Shift every row on the path to the column before it.
        for (std::size_t level = 0; level < pathRows.size(); ++level) {
          columnOfRow[pathRows[level]] = pathColumns[level];
        }
        augmented = true;
      } else {
        pathColumns.push_back(owner);
        nextPosition.push_back(pointers[owner]);
      }
    }
    if (!augmented) return false;
  }
  return true;
}

}  // namespace

int SolveWithSuperLU(const SCompressedColumns& matrix, std::span<const double> b,
                     std::span<double> x) {
  const std::uint32_t n = matrix.columnCount;
  // Shapes are checked here rather than left to dgssv, which prints its
  // complaint about a bad argument to the console.
  if (b.size() != n || x.size() != n || !IsWellFormed(matrix)) {
    return kSolveFailure;
  }
  if (n == 0) return kSolveSuccess;
  if (!HasFullStructuralRank(matrix)) return kSolveFailure;

  auto rhs = TryAllocate<double>(n);
  auto rowPerm = TryAllocate<int>(n);
  auto columnPerm = TryAllocate<int>(n);
  if (!rhs || !rowPerm || !columnPerm) return kSolveOutOfMemory;
  std::copy(b.begin(), b.end(), rhs.get());
  // The driver replaces this by the ordering the options ask for.
  std::iota(columnPerm.get(), columnPerm.get() + n, 0);

  SSuperLURun run;
  // dgssv only reads A's arrays; the header wants them writable.
  dCreate_CompCol_Matrix(&run.a, int(matrix.rowCount), int(n), matrix.pointers.back(),
                         const_cast<double*>(matrix.values.data()),
                         const_cast<int*>(matrix.indices.data()),
                         const_cast<int*>(matrix.pointers.data()), SLU_NC, SLU_D, SLU_GE);
  dCreate_Dense_Matrix(&run.b, int(n), 1, rhs.get(), int(n), SLU_DN, SLU_D, SLU_GE);

  superlu_options_t options;
  set_default_options(&options);
  options.DiagPivotThresh = 0.001;
  options.SymmetricMode = NO;
  options.ColPerm = MMD_AT_PLUS_A;

  StatInit(&run.stat);
  run.statStarted = true;
  int info = 0;
  dgssv(&options, &run.a, columnPerm.get(), rowPerm.get(), &run.l, &run.u, &run.b, &run.stat,
        &info);

  if (info == 0) {
    std::copy(rhs.get(), rhs.get() + n, x.begin());
    return kSolveSuccess;
  }
  // Above n, SuperLU reports the bytes it had when an allocation failed.
  return info > int(n) ? kSolveOutOfMemory : kSolveFailure;
}

}  // namespace NTZR
