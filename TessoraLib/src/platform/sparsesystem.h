#pragma once

#include <cstdint>
#include <vector>

namespace NTZR {

// Result codes of every sparse solve.
inline constexpr int kSolveSuccess = 0;
// Singular matrix, rejected input, or any library error that is not a
// shortage of memory.
inline constexpr int kSolveFailure = 1;
inline constexpr int kSolveOutOfMemory = 2;

// A sparse matrix in zero-based compressed columns, as both direct solvers
// take it: column j holds entries pointers[j] to pointers[j + 1] - 1 of
// indices (row numbers) and values. The index arrays are signed 32-bit
// because that is what the solver libraries read.
struct SCompressedColumns {
  std::uint32_t rowCount = 0;
  std::uint32_t columnCount = 0;
  std::vector<double> values;
  std::vector<std::int32_t> pointers;  // columnCount + 1 entries
  std::vector<std::int32_t> indices;
};

}  // namespace NTZR
