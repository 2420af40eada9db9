#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/sparsesystem.h"

namespace NTZR {

// The direct solver for large sparse symmetric positive definite systems
// (CHOLMOD: supernodal Cholesky L L^T, dense kernels through BLAS). About
// half the work and memory of the LU solver on the same system, with no
// pivoting to decide. Factor once, then solve as many right-hand sides as
// needed while the matrix stays the same; the factors are released by
// Release, by a failed Factor, or with the object.
//
// Only the upper triangle (row <= column) of the matrix given to Factor is
// read, so a matrix stored with both halves may be passed as it is.
//
// The ordering depends on the pattern only: Factor keeps it and refactors
// with it when the next matrix has the same pattern, as the steps of an
// iteration on one mesh do.
//
// One object is used by one thread at a time; objects on different threads
// may factor at once (independent islands).
class CSparseCholesky {
 public:
  CSparseCholesky();
  ~CSparseCholesky();
  CSparseCholesky(CSparseCholesky&&) noexcept;
  CSparseCholesky& operator=(CSparseCholesky&&) noexcept;
  CSparseCholesky(const CSparseCholesky&) = delete;
  CSparseCholesky& operator=(const CSparseCholesky&) = delete;

  // Analyses (unless the kept ordering fits the pattern) and factors matrix.
  // matrix: square, rows ascending within each column, no row twice in a
  // column, every row index below the row count.
  // Returns kSolveSuccess; kSolveFailure for a matrix that is empty, not
  // square, malformed or not numerically positive definite (the caller may
  // then turn to the LU solver); kSolveOutOfMemory when the factors do not
  // fit. On failure nothing is kept.
  //
  // groupOf, when given: one group number per column, the columns of a group
  // being the unknowns of one element (a vertex's coordinates or rows) that
  // share their pattern. The ordering is then found on the groups' graph,
  // in a fraction of the time, and keeps each group together; it is read
  // only when a new ordering is needed. Of wrong length it is a malformed
  // call (kSolveFailure).
  int Factor(const SCompressedColumns& matrix, std::span<const std::uint32_t> groupOf = {});

  // The analysis alone (ordering and symbolic factorisation) of a real
  // matrix with this pattern, as Factor makes it, kept for the next Factor of
  // that pattern; the values are not read, so a caller may still be filling
  // them on another thread. Arguments and results as for Factor; the kept
  // factors are no longer valid afterwards (IsFactored is false).
  int Analyse(const SCompressedColumns& pattern, std::span<const std::uint32_t> groupOf = {});

  // x = inverse(A) b with the factors of the last successful Factor. b and
  // x: one entry per column, they may not overlap; x is written only on
  // success.
  // Returns kSolveSuccess; kSolveFailure without factors, for b or x of the
  // wrong length, or when the solution is not finite; kSolveOutOfMemory when
  // the solve's work space does not fit.
  int Solve(std::span<const double> b, std::span<double> x) const;

  // The same for a Hermitian positive definite complex matrix: values holds
  // two doubles per entry (real part, then imaginary part), and only the
  // upper triangle is read, as in Factor. A layout system whose unknowns are
  // points of the plane factors as one complex matrix of half the order of
  // its real form, with fewer flops and an ordering found on a quarter of
  // the entries. The factors then serve SolveComplex only.
  int FactorComplex(const SCompressedColumns& matrix);

  // x = inverse(A) b with the factors of the last successful FactorComplex;
  // b and x: two doubles (real, imaginary) per column. Fails, as Solve does,
  // also on real factors (and Solve on complex ones).
  int SolveComplex(std::span<const double> b, std::span<double> x) const;

  // Frees the factors and the kept analysis.
  void Release();

  bool IsFactored() const;
  // The order of the factored matrix, 0 without factors.
  std::uint32_t GetSize() const;

 private:
  int FactorAs(const SCompressedColumns& matrix, bool isComplex,
               std::span<const std::uint32_t> groupOf);
  // The kept analysis when it fits the pattern, else a new one. Requires a
  // state and a checked shape.
  int EnsureAnalysis(const SCompressedColumns& matrix, bool isComplex,
                     std::span<const std::uint32_t> groupOf);
  int SolveAs(std::span<const double> b, std::span<double> x, bool isComplex) const;

  struct SState;
  std::unique_ptr<SState> m_state;
};

}  // namespace NTZR
