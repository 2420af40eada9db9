#include "platform/sparsedirectsolver.h"

#include <suitesparse/umfpack.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace NTZR {

namespace {

// Symmetric systems order transpose(A) + A and favour diagonal pivots;
// otherwise UMFPACK looks at the pattern itself, which on mesh operators with
// an unsymmetric part beat its unsymmetric strategy. The default AMD ordering
// stays: nested dissection (METIS) was slower on mesh Laplacians up to 200k
// unknowns. Row scaling and two refinement steps keep small pivots from
// costing accuracy.
void FillControl(double (&control)[UMFPACK_CONTROL], bool symmetric) {
  umfpack_di_defaults(control);
  control[UMFPACK_PRL] = 0;
  control[UMFPACK_STRATEGY] = symmetric ? UMFPACK_STRATEGY_SYMMETRIC : UMFPACK_STRATEGY_AUTO;
  control[UMFPACK_IRSTEP] = 2;
  control[UMFPACK_SCALE] = UMFPACK_SCALE_SUM;
}

int ToResultCode(int status) {
  switch (status) {
    case UMFPACK_OK:
    // Only the determinant's estimate left the range of doubles, which any
    // large well-posed system can do; the factors are sound.
    case UMFPACK_WARNING_determinant_underflow:
    case UMFPACK_WARNING_determinant_overflow:
      return kSolveSuccess;
    case UMFPACK_ERROR_out_of_memory:
      return kSolveOutOfMemory;
    default:
      return kSolveFailure;
  }
}

bool HasConsistentShape(const SCompressedColumns& m) {
  if (m.rowCount != m.columnCount || m.columnCount == 0) return false;
  if (m.pointers.size() != std::size_t(m.columnCount) + 1 || m.pointers.front() != 0) return false;
  const std::int32_t nnz = m.pointers.back();
  return nnz >= 0 && m.indices.size() >= std::size_t(nnz) && m.values.size() >= std::size_t(nnz);
}

// Frees the symbolic analysis once the numeric factors are made (or not).
struct SSymbolic {
  void* handle = nullptr;
  SSymbolic() = default;
  SSymbolic(const SSymbolic&) = delete;
  SSymbolic& operator=(const SSymbolic&) = delete;
  ~SSymbolic() {
    if (handle != nullptr) umfpack_di_free_symbolic(&handle);
  }
};

}  // namespace

void CSparseDirectSolver::SNumericDeleter::operator()(void* numeric) const {
  umfpack_di_free_numeric(&numeric);
}

CSparseDirectSolver::CSparseDirectSolver() = default;
CSparseDirectSolver::~CSparseDirectSolver() = default;
CSparseDirectSolver::CSparseDirectSolver(CSparseDirectSolver&&) noexcept = default;
CSparseDirectSolver& CSparseDirectSolver::operator=(CSparseDirectSolver&&) noexcept = default;

int CSparseDirectSolver::Factor(SCompressedColumns matrix, bool symmetric) {
  Release();
  if (!HasConsistentShape(matrix)) return kSolveFailure;

  double control[UMFPACK_CONTROL];
  double info[UMFPACK_INFO];
  FillControl(control, symmetric);
  const int n = int(matrix.columnCount);
  const int* pointers = matrix.pointers.data();
  const int* indices = matrix.indices.data();
  const double* values = matrix.values.data();

  // The analysis checks the pattern itself (sorted, no repeats, in range) and
  // refuses a malformed matrix.
  SSymbolic symbolic;
  int status =
      umfpack_di_symbolic(n, n, pointers, indices, values, &symbolic.handle, control, info);
  if (status != UMFPACK_OK) return ToResultCode(status);

  void* numeric = nullptr;
  status = umfpack_di_numeric(pointers, indices, values, symbolic.handle, &numeric, control, info);
  std::unique_ptr<void, SNumericDeleter> numericOwner(numeric);
  // A singular matrix still yields factors, but a solve with them divides by
  // zero: it is a failure here.
  if (status == UMFPACK_WARNING_singular_matrix) return kSolveFailure;
  const int result = ToResultCode(status);
  if (result != kSolveSuccess) return result;

  m_matrix = std::move(matrix);
  m_numeric = std::move(numericOwner);
  return kSolveSuccess;
}

int CSparseDirectSolver::Solve(std::span<const double> b, std::span<double> x) const {
  const std::size_t n = GetSize();
  if (n == 0 || b.size() != n || x.size() != n) return kSolveFailure;

  double control[UMFPACK_CONTROL];
  double info[UMFPACK_INFO];
  // The strategy matters only to the analysis; the solve reads the
  // refinement steps.
  FillControl(control, false);
  // UMFPACK may not write x and read b in the same array, and x must keep its
  // values when the solve fails.
  std::vector<double> solution(n);
  const int status = umfpack_di_solve(UMFPACK_A, m_matrix.pointers.data(), m_matrix.indices.data(),
                                      m_matrix.values.data(), solution.data(), b.data(),
                                      m_numeric.get(), control, info);
  const int result =
      status == UMFPACK_WARNING_singular_matrix ? kSolveFailure : ToResultCode(status);
  if (result == kSolveSuccess) std::copy(solution.begin(), solution.end(), x.begin());
  return result;
}

void CSparseDirectSolver::Release() {
  m_numeric.reset();
  m_matrix = SCompressedColumns{};
}

bool CSparseDirectSolver::IsFactored() const { return m_numeric != nullptr; }

std::uint32_t CSparseDirectSolver::GetSize() const {
  return IsFactored() ? m_matrix.columnCount : 0;
}

}  // namespace NTZR
