#pragma once

// Compressed-column matrices for the sparse solver tests.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/sparsesystem.h"

namespace NTZR::Testing {

// Compressed columns from per-column (row, value) lists, rows sorted.
SCompressedColumns MakeColumns(std::uint32_t rows,
                               std::vector<std::vector<std::pair<std::int32_t, double>>> columns);

// A strong diagonal plus perColumn rows drawn at random in every column:
// regular, but a random pattern has no good ordering, so its factors fill up
// towards dense (n * n doubles).
SCompressedColumns RandomPatternMatrix(std::uint32_t n, int perColumn, unsigned seed);

}  // namespace NTZR::Testing
