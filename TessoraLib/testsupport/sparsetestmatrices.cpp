/*
 * Packs per-column lists of (row, value) into compressed columns, and draws random square patterns
 * in that same list form for the packer to sort and store.
 */
#include "testsupport/sparsetestmatrices.h"

#include <algorithm>
#include <random>

namespace NTZR::Testing {

SCompressedColumns MakeColumns(std::uint32_t rows,
                               std::vector<std::vector<std::pair<std::int32_t, double>>> columns) {
  SCompressedColumns m;
  m.rowCount = rows;
  m.columnCount = std::uint32_t(columns.size());
  m.pointers.push_back(0);
  for (auto& column : columns) {
    std::sort(column.begin(), column.end());
    for (const auto& [row, value] : column) {
      m.indices.push_back(row);
      m.values.push_back(value);
    }
    // Each pointer is the end of one column and the start of the next: columns of 2, 0 and 1
    // entries give 0, 2, 2, 3.
    m.pointers.push_back(std::int32_t(m.indices.size()));
  }
  return m;
}

SCompressedColumns RandomPatternMatrix(std::uint32_t n, int perColumn, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> row(0, std::int32_t(n) - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<std::vector<std::pair<std::int32_t, double>>> columns(n);
  for (std::uint32_t j = 0; j < n; ++j) {
    // The diagonal outweighs the rest of its column, at most perColumn values no larger than 1 in
    // size, which keeps the matrix regular. Going in first, it also makes a later draw of row j a
    // duplicate, which is dropped, not redrawn.
    columns[j].push_back({std::int32_t(j), double(perColumn) + 1.0});
    for (int k = 0; k < perColumn; ++k) {
      const std::int32_t i = row(rng);
      const bool used = std::any_of(columns[j].begin(), columns[j].end(),
                                    [i](const auto& entry) { return entry.first == i; });
      if (!used) columns[j].push_back({i, value(rng)});
    }
  }
  return MakeColumns(n, std::move(columns));
}

}  // namespace NTZR::Testing
