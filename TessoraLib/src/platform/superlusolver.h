#pragma once

#include <span>

#include "platform/sparsesystem.h"

namespace NTZR {

// Solves A x = b once with SuperLU's simple driver (dgssv): LU with partial
// pivoting (diagonal preferred below a pivot threshold of 0.001) after a
// minimum degree ordering of transpose(A) + A. Nothing is kept between calls.
//
// matrix: square, rows ascending within each column (so no row twice), every
// row index below the row count. b: one entry per row, read. x: one entry
// per column, written only on success.
//
// Returns kSolveSuccess; kSolveFailure for a matrix that is not square or
// breaks the row rules, b or x of the wrong length, a pattern without a
// pivot for every column, or a zero pivot (singular matrix);
// kSolveOutOfMemory when the right-hand side copy, the permutations or
// SuperLU's factor storage cannot be allocated. SuperLU itself ends the process when one of its
// small internal work arrays cannot be allocated; that is beyond our reach.
//
// Runs on the calling thread.
int SolveWithSuperLU(const SCompressedColumns& matrix, std::span<const double> b,
                     std::span<double> x);

}  // namespace NTZR
