#include "platform/symmetricsolver.h"

#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace NTZR {

int CSymmetricSolver::Factor(const SCompressedColumns& matrix,
                             std::span<const std::uint32_t> groupOf) {
  m_lu.Release();
  if (!m_choleskyRefused) {
    const int factored = m_cholesky.Factor(matrix, groupOf);
    if (factored != kSolveFailure) return factored;
    m_choleskyRefused = true;
  }
  return m_lu.Factor(matrix, true);
}

bool CSymmetricSolver::CanAnalyseBeside() const {
  return !m_choleskyRefused && omp_get_max_threads() >= 2 && !omp_in_parallel();
}

void CSymmetricSolver::AnalyseBeside(const SCompressedColumns& pattern,
                                     std::span<const std::uint32_t> groupOf,
                                     const std::function<void()>& work) {
  const int threads = omp_get_max_threads();
  if (!CanAnalyseBeside()) {
    work();
    return;
  }
  std::thread analysis([&] {
    // The analysis opens no parallel region worth a team.
    omp_set_num_threads(1);
    try {
      (void)m_cholesky.Analyse(pattern, groupOf);
    } catch (...) {
      // Out of memory on the way: nothing kept, Factor tries again and
      // reports what it meets.
      m_cholesky.Release();
    }
  });
  std::exception_ptr failure;
  omp_set_num_threads(threads - 1);
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  omp_set_num_threads(threads);
  analysis.join();
  // The analysis's work space was freed in the allocator's arena of its
  // thread, where this thread's allocations cannot reuse it: handed back to
  // the system, it does not add to the peak of the factorisation that
  // follows.
  malloc_trim(0);
  if (failure) std::rethrow_exception(failure);
}

int CSymmetricSolver::Solve(std::span<const double> b, std::span<double> x) const {
  if (m_cholesky.IsFactored()) return m_cholesky.Solve(b, x);
  if (!m_lu.IsFactored() || x.size() != m_lu.GetSize()) return kSolveFailure;
  std::vector<double> solution(x.size());
  const int solved = m_lu.Solve(b, solution);
  if (solved != kSolveSuccess) return solved;
  // The same contract on both paths: a singular system that slipped through
  // the LU's pivot test is a failure, not a solution.
  if (!std::all_of(solution.begin(), solution.end(), [](double v) { return std::isfinite(v); })) {
    return kSolveFailure;
  }
  std::copy(solution.begin(), solution.end(), x.begin());
  return kSolveSuccess;
}

void CSymmetricSolver::Release() {
  m_cholesky.Release();
  m_lu.Release();
}

bool CSymmetricSolver::IsFactored() const { return m_cholesky.IsFactored() || m_lu.IsFactored(); }

}  // namespace NTZR
