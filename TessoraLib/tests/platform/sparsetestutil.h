#pragma once

#include <dlfcn.h>
#include <suitesparse/SuiteSparse_config.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// Counts SuiteSparse's live allocations (blocks allocated and not yet freed)
// for the life of the object, optionally failing every allocation above a
// cap as a full memory would. The hooks are SuiteSparse's own, found at run
// time because the library is only linked indirectly.
class CSuiteSparseAllocationCounter {
 public:
  explicit CSuiteSparseAllocationCounter(std::size_t capBytes = SIZE_MAX) {
    m_config = static_cast<SuiteSparse_config_struct*>(dlsym(RTLD_DEFAULT, "SuiteSparse_config"));
    if (m_config == nullptr) return;
    s_cap = capBytes;
    s_live = 0;
    m_saved = *m_config;
    m_config->malloc_func = [](std::size_t n) {
      return Counted(n > s_cap ? nullptr : std::malloc(n));
    };
    m_config->calloc_func = [](std::size_t n, std::size_t size) {
      return Counted(n * size > s_cap ? nullptr : std::calloc(n, size));
    };
    m_config->realloc_func = [](void* p, std::size_t n) {
      if (n > s_cap) return static_cast<void*>(nullptr);
      void* q = std::realloc(p, n);
      if (p == nullptr && q != nullptr) ++s_live;
      return q;
    };
    m_config->free_func = [](void* p) {
      if (p != nullptr) --s_live;
      std::free(p);
    };
  }
  ~CSuiteSparseAllocationCounter() {
    if (m_config != nullptr) *m_config = m_saved;
  }
  CSuiteSparseAllocationCounter(const CSuiteSparseAllocationCounter&) = delete;
  CSuiteSparseAllocationCounter& operator=(const CSuiteSparseAllocationCounter&) = delete;

  bool IsActive() const { return m_config != nullptr; }
  long GetLiveBlocks() const { return s_live; }

 private:
  static void* Counted(void* p) {
    if (p != nullptr) ++s_live;
    return p;
  }
  static inline std::size_t s_cap = 0;
  static inline long s_live = 0;
  SuiteSparse_config_struct* m_config = nullptr;
  SuiteSparse_config_struct m_saved{};
};

}  // namespace NTZR::Testing
