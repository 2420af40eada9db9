#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sparsesystem.h"

namespace NTZR {

// The direct solver for large sparse systems (UMFPACK: unsymmetric
// multifrontal LU with threshold pivoting, dense kernels through BLAS).
// Factor once, then solve as many right-hand sides as needed while the
// matrix stays the same; the factors are released by Release, by the next
// Factor, or with the object.
//
// Symmetric means structurally symmetric with a mostly non-zero diagonal
// (Laplacians, normal matrices, saddle-point systems): the solver then orders
// transpose(A) + A and prefers diagonal pivots. It only steers the ordering
// and pivoting; the system solved is always A x = b as given.
//
// The symbolic analysis (the ordering) depends on the pattern only: Factor
// keeps it and reuses it when the next matrix has the same pattern and the
// same symmetric flag, as the steps of an iteration on one mesh do.
//
// One object is used by one thread at a time; objects on different threads
// may factor at once (independent islands). The BLAS threads of a
// factorisation follow CSparseBlasThreads.
class CSparseDirectSolver {
 public:
  CSparseDirectSolver();
  ~CSparseDirectSolver();
  CSparseDirectSolver(CSparseDirectSolver&&) noexcept;
  CSparseDirectSolver& operator=(CSparseDirectSolver&&) noexcept;
  CSparseDirectSolver(const CSparseDirectSolver&) = delete;
  CSparseDirectSolver& operator=(const CSparseDirectSolver&) = delete;

  // Analyses and factors matrix, which the solver keeps (the solves refine
  // against it). matrix: square, rows ascending within each column, no row
  // twice in a column, every row index below the row count.
  // Returns kSolveSuccess; kSolveFailure for a matrix that is empty, not
  // square, malformed or numerically singular; kSolveOutOfMemory when the
  // factors do not fit. On failure nothing is kept.
  int Factor(SCompressedColumns matrix, bool symmetric);

  // x = inverse(A) b with the factors of the last successful Factor, with up
  // to two steps of iterative refinement. b and x: one entry per column; x is
  // written only on success.
  // Returns kSolveSuccess; kSolveFailure without factors or for b or x of the
  // wrong length; kSolveOutOfMemory when the solve's work space does not fit.
  int Solve(std::span<const double> b, std::span<double> x) const;

  // Frees the factors, the kept matrix and the kept analysis.
  void Release();

  bool IsFactored() const;
  // The order of the factored matrix, 0 without factors.
  std::uint32_t GetSize() const;

 private:
  struct SNumericDeleter {
    void operator()(void* numeric) const;
  };
  struct SSymbolicDeleter {
    void operator()(void* symbolic) const;
  };

  // True when the kept analysis was made for this pattern and flag.
  bool HasAnalysisFor(const SCompressedColumns& matrix, bool symmetric) const;

  // The factored matrix with 64-bit indices: UMFPACK's 32-bit routines
  // refuse factorisations whose size estimate passes 2^31 words, which
  // flattening systems of a million triangles do long before memory runs out.
  std::uint32_t m_size = 0;
  std::vector<std::int64_t> m_pointers;
  std::vector<std::int64_t> m_indices;
  std::vector<double> m_values;
  std::unique_ptr<void, SNumericDeleter> m_numeric;
  // The analysis of the pattern in m_pointers / m_indices.
  std::unique_ptr<void, SSymbolicDeleter> m_symbolic;
  bool m_symbolicSymmetric = false;
  // The analysis's estimate of the factorisation's flops.
  double m_flops = 0.0;
};

}  // namespace NTZR
