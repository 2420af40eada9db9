#include "platform/sparsedirectsolver.h"

#include <suitesparse/umfpack.h>

#include "platform/sparseblasthreads.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace NTZR {

namespace {

static_assert(std::is_same_v<SuiteSparse_long, std::int64_t>,
              "the kept index arrays are handed to UMFPACK's 64-bit routines as they are");

// Symmetric systems order transpose(A) + A and favour diagonal pivots;
// otherwise UMFPACK looks at the pattern itself, which on mesh operators with
// an unsymmetric part beat its unsymmetric strategy. Minimum degree (AMD)
// orders systems below kNestedDissectionColumns: nested dissection (METIS)
// was slower on mesh Laplacians up to 200k unknowns and on the 100k-unknown
// flattening system (its analysis costs more than its thinner factors save).
// On the 1M-unknown flattening system it left a third less fill (96M against
// 142M entries in L), 0.8 GB less memory and less time. Row scaling and two
// refinement steps keep small pivots from costing accuracy.
constexpr std::uint32_t kNestedDissectionColumns = 500000;

void FillControl(double (&control)[UMFPACK_CONTROL], bool symmetric, std::uint32_t columns) {
  umfpack_dl_defaults(control);
  control[UMFPACK_PRL] = 0;
  control[UMFPACK_STRATEGY] = symmetric ? UMFPACK_STRATEGY_SYMMETRIC : UMFPACK_STRATEGY_AUTO;
  control[UMFPACK_ORDERING] =
      columns >= kNestedDissectionColumns ? UMFPACK_ORDERING_METIS : UMFPACK_ORDERING_AMD;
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

}  // namespace

void CSparseDirectSolver::SNumericDeleter::operator()(void* numeric) const {
  umfpack_dl_free_numeric(&numeric);
}

void CSparseDirectSolver::SSymbolicDeleter::operator()(void* symbolic) const {
  umfpack_dl_free_symbolic(&symbolic);
}

CSparseDirectSolver::CSparseDirectSolver() = default;
CSparseDirectSolver::~CSparseDirectSolver() = default;
CSparseDirectSolver::CSparseDirectSolver(CSparseDirectSolver&&) noexcept = default;
CSparseDirectSolver& CSparseDirectSolver::operator=(CSparseDirectSolver&&) noexcept = default;

bool CSparseDirectSolver::HasAnalysisFor(const SCompressedColumns& matrix, bool symmetric) const {
  if (m_symbolic == nullptr || m_symbolicSymmetric != symmetric) return false;
  if (m_pointers.size() != matrix.pointers.size()) return false;
  if (!std::equal(m_pointers.begin(), m_pointers.end(), matrix.pointers.begin())) return false;
  const std::size_t nnz = std::size_t(matrix.pointers.back());
  return m_indices.size() == nnz &&
         std::equal(m_indices.begin(), m_indices.end(), matrix.indices.begin());
}

int CSparseDirectSolver::Factor(SCompressedColumns matrix, bool symmetric) {
  m_numeric.reset();
  if (!HasConsistentShape(matrix)) {
    Release();
    return kSolveFailure;
  }
  double control[UMFPACK_CONTROL];
  double info[UMFPACK_INFO];
  FillControl(control, symmetric, matrix.columnCount);
  const auto n = SuiteSparse_long(matrix.columnCount);
  // The ordering depends on the pattern only; an iteration that refills one
  // pattern pays for it once.
  const bool reuseAnalysis = HasAnalysisFor(matrix, symmetric);
  if (!reuseAnalysis) {
    m_symbolic.reset();
    m_pointers.assign(matrix.pointers.begin(), matrix.pointers.end());
    m_indices.assign(matrix.indices.begin(), matrix.indices.begin() + matrix.pointers.back());
  }
  matrix.indices = {};
  matrix.pointers = {};
  m_values = std::move(matrix.values);

  int status = UMFPACK_OK;
  if (!reuseAnalysis) {
    // The analysis checks the pattern itself (sorted, no repeats, in range)
    // and refuses a malformed matrix.
    void* symbolic = nullptr;
    status = int(umfpack_dl_symbolic(n, n, m_pointers.data(), m_indices.data(), m_values.data(),
                                     &symbolic, control, info));
    m_symbolic.reset(symbolic);
    m_symbolicSymmetric = symmetric;
    m_flops = info[UMFPACK_FLOPS_ESTIMATE];
    if (status != UMFPACK_OK) {
      Release();
      return ToResultCode(status);
    }
  }

  void* numeric = nullptr;
  {
    const CSparseBlasThreads blasThreads(m_flops);
    status = int(umfpack_dl_numeric(m_pointers.data(), m_indices.data(), m_values.data(),
                                    m_symbolic.get(), &numeric, control, info));
  }
  std::unique_ptr<void, SNumericDeleter> numericOwner(numeric);
  // A singular matrix still yields factors, but a solve with them divides by
  // zero: it is a failure here. A failed phase keeps no memory.
  int result = status == UMFPACK_WARNING_singular_matrix ? kSolveFailure : ToResultCode(status);
  if (result != kSolveSuccess) {
    numericOwner.reset();
    Release();
    return result;
  }
  m_size = matrix.columnCount;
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
  FillControl(control, false, m_size);
  // UMFPACK may not write x and read b in the same array, and x must keep its
  // values when the solve fails.
  std::vector<double> solution(n);
  const int status =
      int(umfpack_dl_solve(UMFPACK_A, m_pointers.data(), m_indices.data(), m_values.data(),
                           solution.data(), b.data(), m_numeric.get(), control, info));
  const int result =
      status == UMFPACK_WARNING_singular_matrix ? kSolveFailure : ToResultCode(status);
  if (result == kSolveSuccess) std::copy(solution.begin(), solution.end(), x.begin());
  return result;
}

void CSparseDirectSolver::Release() {
  m_numeric.reset();
  m_symbolic.reset();
  m_flops = 0.0;
  m_size = 0;
  m_pointers = {};
  m_indices = {};
  m_values = {};
}

bool CSparseDirectSolver::IsFactored() const { return m_numeric != nullptr; }

std::uint32_t CSparseDirectSolver::GetSize() const { return IsFactored() ? m_size : 0; }

}  // namespace NTZR
