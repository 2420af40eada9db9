#pragma once

#include <cstdint>
#include <vector>

#include "platform/sparsesystem.h"
#include "platform/symmetricsolver.h"
#include "unfold/cfvector.h"
#include "unfold/cuvconstraints.h"

namespace NTZR {

class CSMatrix;

// Solves the bordered system [[N, C^T], [C, 0]] (x, lambda) = (f, g) of a
// symmetric N whose constraint rows C are plain anchors x[a_k] = g_k, by
// substituting the anchors instead of factoring the bordered matrix:
// N_ff x_f = f_f - N_fa g, then lambda_k = f[a_k] - (N x)[a_k]. The bordered
// matrix is indefinite; N_ff is positive definite wherever the anchors take
// N's kernel away (Laplacians, normal matrices), so Cholesky factors it, in
// about half the time and memory (LU when it is not definite after all).
// The same solution up to rounding. A system that is one matrix on each
// coordinate (the optimiser's stiffness) factors that matrix once, for both.
//
// Factor once per N, then Solve any number of right-hand sides.
class CAnchoredSolver {
 public:
  // True when the rows of constraints are all plain anchors (no second
  // variable), no variable anchored twice, all within variables, and no
  // vertex pinned (pins scale the rows, which breaks the symmetry).
  static bool Applies(const CUVConstraints& constraints, std::uint32_t variables);

  // normal: square and symmetric, without the anchor rows; anchors: its
  // rows, as Applies accepted them. Returns kSolveSuccess, kSolveFailure
  // (singular) or kSolveOutOfMemory; nothing is kept on failure.
  int Factor(CSMatrix& normal, const std::vector<CUVConstraint>& anchors);

  // b: the bordered right-hand side, the normal part then one value per
  // anchor. x: reset to the same size, the variables then the multipliers.
  // Returns kSolveSuccess; kSolveFailure without factors or for b of the
  // wrong size; kSolveOutOfMemory.
  int Solve(const CFVector& b, CFVector& x) const;

  // Frees the factors and the kept matrix.
  void Release();

  bool IsFactored() const { return m_solver.IsFactored(); }
  // The bordered system's order (variables plus anchors), 0 without factors.
  std::uint32_t GetSize() const;

 private:
  SCompressedColumns m_normal;
  std::vector<std::uint32_t> m_anchorVars;
  // Per variable: its column in the free block, or kFixed.
  std::vector<std::uint32_t> m_freeIndex;
  std::uint32_t m_freeCount = 0;
  // True when the u and the v variables form two equal systems and the
  // block is their common one (see HasTwoEqualComponents).
  bool m_split = false;
  CSymmetricSolver m_solver;
};

}  // namespace NTZR
