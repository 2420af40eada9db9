#pragma once

// Counts SuiteSparse's live allocations, for tests that a failed or finished
// factorisation frees all it took.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace NTZR::Testing {

// Counts SuiteSparse's live allocations (blocks allocated and not yet freed)
// for the life of the object, optionally failing every allocation above a
// cap as a full memory would. The hooks are SuiteSparse's own, found at run
// time because the library is only linked indirectly. One at a time.
class CSuiteSparseAllocationCounter {
 public:
  explicit CSuiteSparseAllocationCounter(std::size_t capBytes = SIZE_MAX);
  ~CSuiteSparseAllocationCounter();
  CSuiteSparseAllocationCounter(const CSuiteSparseAllocationCounter&) = delete;
  CSuiteSparseAllocationCounter& operator=(const CSuiteSparseAllocationCounter&) = delete;

  bool IsActive() const;
  long GetLiveBlocks() const;

 private:
  struct SHooks;
  std::unique_ptr<SHooks> m_hooks;
};

}  // namespace NTZR::Testing
