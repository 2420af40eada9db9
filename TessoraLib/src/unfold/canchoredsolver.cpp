#include "unfold/canchoredsolver.h"

#include <algorithm>
#include <span>

#include "unfold/csmatrix.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kFixed = 0xFFFFFFFFu;

// True when the system is two equal systems, one on the even (u) and one on
// the odd (v) variables, held at the same vertices: no entry joins an even
// and an odd variable, column 2p + 1 is column 2p moved down one row, and
// both coordinates of a vertex are anchored or neither is. Stiffness
// matrices of the optimiser are (a Laplacian per coordinate): one factor of
// half the order then serves both, at half the work.
bool HasTwoEqualComponents(const SCompressedColumns& m, const std::vector<std::uint32_t>& index) {
  if (m.columnCount % 2 != 0) return false;
  for (std::uint32_t j = 0; j < m.columnCount; j += 2) {
    if ((index[j] == kFixed) != (index[j + 1] == kFixed)) return false;
    const std::int32_t even = m.pointers[j];
    const std::int32_t odd = m.pointers[j + 1];
    if (odd - even != m.pointers[j + 2] - odd) return false;
    for (std::int32_t e = 0; e < odd - even; ++e) {
      const std::int32_t row = m.indices[even + e];
      if (row % 2 != 0 || m.indices[odd + e] != row + 1) return false;
      if (m.values[even + e] != m.values[odd + e]) return false;
    }
  }
  return true;
}

}  // namespace

bool CAnchoredSolver::Applies(const CUVConstraints& constraints, std::uint32_t variables) {
  const std::vector<double>& weights = constraints.GetWeights();
  if (std::any_of(weights.begin(), weights.end(), [](double w) { return w != 0.0; })) return false;
  std::vector<bool> anchored(variables, false);
  for (const CUVConstraint& row : constraints.GetConstraints()) {
    if (row.VarB != -1 || row.VarA < 0 || std::uint32_t(row.VarA) >= variables) return false;
    if (anchored[std::uint32_t(row.VarA)]) return false;
    anchored[std::uint32_t(row.VarA)] = true;
  }
  return true;
}

int CAnchoredSolver::Factor(CSMatrix& normal, const std::vector<CUVConstraint>& anchors) {
  Release();
  const std::uint32_t variables = normal.GetColumnCount();
  m_normal = {};
  m_normal.rowCount = normal.GetRowCount();
  m_normal.columnCount = variables;
  normal.ToCompressedArrays(m_normal.values, m_normal.pointers, m_normal.indices, 0);
  m_anchorVars.clear();
  m_freeIndex.assign(variables, 0);
  for (const CUVConstraint& row : anchors) {
    m_anchorVars.push_back(std::uint32_t(row.VarA));
    m_freeIndex[std::uint32_t(row.VarA)] = kFixed;
  }
  m_split = HasTwoEqualComponents(m_normal, m_freeIndex);
  // Split: the u and the v of a vertex share one index in the block.
  m_freeCount = 0;
  for (std::uint32_t j = 0; j < variables; ++j) {
    if (m_freeIndex[j] == kFixed) continue;
    m_freeIndex[j] = m_split && j % 2 == 1 ? m_freeIndex[j - 1] : m_freeCount++;
  }

  SCompressedColumns block;
  block.rowCount = block.columnCount = m_freeCount;
  block.pointers.reserve(std::size_t(m_freeCount) + 1);
  block.pointers.push_back(0);
  block.indices.reserve(m_normal.indices.size());
  block.values.reserve(m_normal.values.size());
  for (std::uint32_t j = 0; j < variables; j += m_split ? 2 : 1) {
    if (m_freeIndex[j] == kFixed) continue;
    for (std::int32_t e = m_normal.pointers[j]; e < m_normal.pointers[j + 1]; ++e) {
      const std::uint32_t i = m_freeIndex[std::size_t(m_normal.indices[e])];
      if (i == kFixed) continue;
      block.indices.push_back(std::int32_t(i));
      block.values.push_back(m_normal.values[e]);
    }
    block.pointers.push_back(std::int32_t(block.indices.size()));
  }
  const int factored = m_solver.Factor(block);
  if (factored != kSolveSuccess) Release();
  return factored;
}

void CAnchoredSolver::Release() {
  m_solver.Release();
  m_normal = {};
  m_anchorVars = {};
  m_freeIndex = {};
  m_freeCount = 0;
  m_split = false;
}

std::uint32_t CAnchoredSolver::GetSize() const {
  return IsFactored() ? m_normal.columnCount + std::uint32_t(m_anchorVars.size()) : 0;
}

int CAnchoredSolver::Solve(const CFVector& b, CFVector& x) const {
  const std::uint32_t size = GetSize();
  if (size == 0 || b.GetSize() != size) return kSolveFailure;
  const std::uint32_t variables = m_normal.columnCount;
  std::vector<double> full(variables, 0.0);
  // One right-hand side per component (u and v when split), each in the
  // block's numbering.
  const std::uint32_t components = m_split ? 2 : 1;
  std::vector<std::vector<double>> rhs(components, std::vector<double>(m_freeCount));
  const auto componentOf = [&](std::uint32_t variable) { return m_split ? variable % 2 : 0; };
  for (std::uint32_t j = 0; j < variables; ++j) {
    if (m_freeIndex[j] != kFixed) rhs[componentOf(j)][m_freeIndex[j]] = b[j];
  }
  for (std::size_t k = 0; k < m_anchorVars.size(); ++k) {
    const std::uint32_t a = m_anchorVars[k];
    full[a] = b[variables + std::uint32_t(k)];
    for (std::int32_t e = m_normal.pointers[a]; e < m_normal.pointers[a + 1]; ++e) {
      const auto row = std::uint32_t(m_normal.indices[e]);
      const std::uint32_t i = m_freeIndex[row];
      if (i != kFixed) rhs[componentOf(row)][i] -= m_normal.values[e] * full[a];
    }
  }
  std::vector<double> freeValues(m_freeCount);
  for (std::uint32_t c = 0; c < components; ++c) {
    const int solved = m_solver.Solve(rhs[c], freeValues);
    if (solved != kSolveSuccess) return solved;
    for (std::uint32_t j = c; j < variables; j += components) {
      if (m_freeIndex[j] != kFixed) full[j] = freeValues[m_freeIndex[j]];
    }
  }
  x.Reset(size);
  std::copy(full.begin(), full.end(), x.begin());
  for (std::size_t k = 0; k < m_anchorVars.size(); ++k) {
    const std::uint32_t a = m_anchorVars[k];
    // Row a of the symmetric N is its column a.
    double row = 0.0;
    for (std::int32_t e = m_normal.pointers[a]; e < m_normal.pointers[a + 1]; ++e) {
      row += m_normal.values[e] * full[std::size_t(m_normal.indices[e])];
    }
    x[variables + std::uint32_t(k)] = b[a] - row;
  }
  return kSolveSuccess;
}

}  // namespace NTZR
