#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sparsesystem.h"

namespace NTZR::Testing {

// The sanitizers reserve terabytes of address space, so a limit on it cannot
// stand in for a shortage of memory in those builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCanLimitAddressSpace = false;
#else
inline constexpr bool kCanLimitAddressSpace = true;
#endif

// Caps this process's address space at what it maps now plus headroom, so
// that the next large allocation fails. Meant for a death-test child only.
inline bool LimitAddressSpaceToCurrentPlus(std::size_t headroomBytes) {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kilobytes;
      break;
    }
  }
  if (kilobytes == 0) return false;
  rlimit limit{};
  limit.rlim_cur = kilobytes * 1024 + headroomBytes;
  limit.rlim_max = limit.rlim_cur;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Compressed columns from per-column (row, value) lists, rows sorted.
inline SCompressedColumns MakeColumns(
    std::uint32_t rows, std::vector<std::vector<std::pair<std::int32_t, double>>> columns) {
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
    m.pointers.push_back(std::int32_t(m.indices.size()));
  }
  return m;
}

// A strong diagonal plus perColumn rows drawn at random in every column:
// regular, but a random pattern has no good ordering, so its factors fill up
// towards dense (n * n doubles).
inline SCompressedColumns RandomPatternMatrix(std::uint32_t n, int perColumn, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> row(0, std::int32_t(n) - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<std::vector<std::pair<std::int32_t, double>>> columns(n);
  for (std::uint32_t j = 0; j < n; ++j) {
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
