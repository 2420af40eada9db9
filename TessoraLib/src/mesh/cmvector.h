#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

namespace NTZR {

// A vector that keeps its first N elements inside the object and only the rest
// on the heap. The mesh records hold millions of short id lists (a vertex has
// about six edges, an edge two triangles, a polygon four sides), so the common
// case allocates nothing.
//
// Element i lives inline when i < N, and at heap position i - N otherwise. The
// heap block holds the next power of two at or above size() - N elements, so
// the capacity follows from the count and costs no field in the record, and
// appending to a list of a huge vertex or edge (a fan of a million triangles)
// reallocates only a logarithmic number of times.
// Not thread-safe; each vector belongs to one record.
//
// T must be default-constructible and copy-assignable.
template <unsigned N, class T>
class CMVector {
  static_assert(N > 0, "CMVector needs an inline part");

 public:
  CMVector() = default;
  CMVector(const CMVector& other) { *this = other; }
  CMVector(CMVector&& other) noexcept { MoveFrom(other); }
  ~CMVector() = default;

  CMVector& operator=(const CMVector& other) {
    Resize(other.m_count);
    for (std::uint32_t i = 0; i < other.m_count; ++i) (*this)[i] = other[i];
    return *this;
  }
  CMVector& operator=(CMVector&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }

  // Unchecked: i must be below size().
  T& operator[](std::uint32_t i) { return i < N ? m_inline[i] : m_heap[i - N]; }
  const T& operator[](std::uint32_t i) const { return i < N ? m_inline[i] : m_heap[i - N]; }

  std::uint32_t size() const { return m_count; }

  // Sets the count to newCount; positions from the old count up take fill.
  // Shrinking from above N to N or less frees the heap part and fills nothing.
  // A failed allocation throws std::bad_alloc and leaves the vector unchanged.
  void Resize(std::uint32_t newCount, const T& fill = T{}) {
    const std::uint32_t oldCount = m_count;
    if (newCount == oldCount) return;
    if (newCount > N) {
      const std::uint32_t oldBlock = BlockSize(oldCount);
      const std::uint32_t newBlock = BlockSize(newCount);
      if (newBlock != oldBlock) {
        // Allocated before anything changes, so that a failure leaves us intact.
        std::unique_ptr<T[]> block(new T[newBlock]);
        // A heap part exists exactly while the count is above N.
        if (oldCount > N) {
          const std::uint32_t kept = std::min(newCount, oldCount) - N;
          std::copy(m_heap.get(), m_heap.get() + kept, block.get());
        }
        m_heap = std::move(block);
      }
    } else if (oldCount > N) {
      m_heap.reset();
      m_count = newCount;
      return;
    }
    for (std::uint32_t i = oldCount; i < newCount; ++i) (*this)[i] = fill;
    m_count = newCount;
  }

  // Appends one element: the callers' idiom of growing by one with the
  // default fill and writing the new last element.
  void Append(const T& value) {
    Resize(m_count + 1);
    (*this)[m_count - 1] = value;
  }

  // Removes element i, keeping the order of the rest; an index at or beyond
  // size() changes nothing.
  void Erase(std::uint32_t i) {
    if (i >= m_count) return;
    for (std::uint32_t k = i + 1; k < m_count; ++k) (*this)[k - 1] = (*this)[k];
    Resize(m_count - 1);
  }

  void Swap(CMVector& other) noexcept {
    CMVector temporary(std::move(other));
    other = std::move(*this);
    *this = std::move(temporary);
  }

 private:
  // Elements the heap block holds for a count: none up to N, else the next
  // power of two at or above the overflow (the count is 32-bit, so the
  // overflow stays below 2^32 - N and its power of two fits in 64 bits).
  static std::uint32_t BlockSize(std::uint32_t count) {
    if (count <= N) return 0;
    const std::uint64_t block = std::bit_ceil(static_cast<std::uint64_t>(count - N));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(block, 0xFFFFFFFFu));
  }

  void MoveFrom(CMVector& other) noexcept {
    std::move(other.m_inline, other.m_inline + std::min<std::uint32_t>(other.m_count, N), m_inline);
    m_heap = std::move(other.m_heap);
    m_count = other.m_count;
    other.m_count = 0;
  }

  T m_inline[N]{};
  std::unique_ptr<T[]> m_heap;
  std::uint32_t m_count = 0;
};

}  // namespace NTZR
