#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/sparsecholesky.h"
#include "platform/sparsedirectsolver.h"
#include "platform/sparsesystem.h"

namespace NTZR {

// The direct solver for large symmetric systems that are positive definite
// in all but degenerate cases (normal matrices, Schur complements of them,
// Laplacians with fixed vertices): Cholesky while the matrices are positive
// definite, the LU solver (symmetric ordering) from the first one that is
// not. An iteration whose matrix lost definiteness once keeps to LU rather
// than paying for a refused Cholesky at every step.
//
// Factor once, solve many, as with the two solvers behind it; one object is
// used by one thread at a time.
class CSymmetricSolver {
 public:
  // matrix: square and symmetric with both halves stored, rows ascending
  // within each column, no row twice in a column.
  // Returns kSolveSuccess; kSolveFailure when neither solver can factor it
  // (empty, not square, malformed, singular); kSolveOutOfMemory when the
  // factors do not fit (no LU attempt follows, it would need more). On
  // failure nothing is kept.
  // groupOf: as CSparseCholesky::Factor takes it (the Cholesky's ordering
  // only).
  int Factor(const SCompressedColumns& matrix, std::span<const std::uint32_t> groupOf = {});

  // Runs work on the calling thread while the Cholesky analysis of pattern
  // (CSparseCholesky::Analyse) runs on a thread of its own, and returns when
  // both are done, so that the next Factor of that pattern finds its
  // analysis made. The ordering is serial and takes a fifth to a third of a
  // factorisation; the assembly of the values does not need it. With one
  // OpenMP thread, inside a parallel region or once Cholesky was refused,
  // the two run one after the other (Factor then analyses). work's parallel
  // regions get one thread fewer while the analysis runs; it must not use
  // this solver, and an exception from it is rethrown once the analysis is
  // over. A failed analysis is left for Factor to meet and report.
  void AnalyseBeside(const SCompressedColumns& pattern, std::span<const std::uint32_t> groupOf,
                     const std::function<void()>& work);
  // Whether AnalyseBeside would run the analysis on a thread of its own
  // (else it runs work alone): Cholesky not refused, a second thread free.
  bool CanAnalyseBeside() const;

  // x = inverse(A) b with the last successful Factor's factors. b and x: one
  // entry per column, not overlapping; x is written only on success.
  // Returns kSolveSuccess; kSolveFailure without factors, for b or x of the
  // wrong length, or for a solution that is not finite; kSolveOutOfMemory.
  int Solve(std::span<const double> b, std::span<double> x) const;

  void Release();
  bool IsFactored() const;
  // True when the factors are Cholesky's.
  bool IsCholesky() const { return m_cholesky.IsFactored(); }

 private:
  CSparseCholesky m_cholesky;
  CSparseDirectSolver m_lu;
  bool m_choleskyRefused = false;
};

}  // namespace NTZR
