#include "platform/symmetricsolver.h"

#include <algorithm>
#include <cmath>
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
