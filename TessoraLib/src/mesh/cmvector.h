#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace NTZR {

// A vector that keeps up to N elements inside the object and only longer
// lists on the heap. The mesh records hold millions of short id lists (a
// vertex has about six edges, an edge two triangles, a polygon four sides), so
// the common case allocates nothing.
//
// Up to N elements live inline; above N all of them live in one heap block,
// whose pointer takes the place of the inline elements, so that a list costs
// its inline part and its count and nothing more (a soup of unconnected
// triangles has three vertex records per triangle). The block's size follows
// from the count (see BlockSize) and costs no field in the record, and
// appending to a list of a huge vertex or edge (a fan of a million triangles)
// reallocates only a logarithmic number of times.
// Not thread-safe; each vector belongs to one record.
//
// T must be trivially copyable (ids, numbers, pointers, small id pairs).
template <unsigned N, class T>
class CMVector {
  static_assert(N > 0, "CMVector needs an inline part");
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                "CMVector shares its inline part with a heap pointer");

 public:
  CMVector() = default;
  CMVector(std::initializer_list<T> values) {
    Resize(static_cast<std::uint32_t>(values.size()));
    std::copy(values.begin(), values.end(), Data());
  }
  CMVector(const CMVector& other) { *this = other; }
  CMVector(CMVector&& other) noexcept { MoveFrom(other); }
  ~CMVector() { FreeHeap(); }

  CMVector& operator=(const CMVector& other) {
    if (this == &other) return *this;
    Resize(other.m_count);
    const T* from = other.Data();
    std::copy(from, from + other.m_count, Data());
    return *this;
  }
  CMVector& operator=(CMVector&& other) noexcept {
    if (this != &other) {
      FreeHeap();
      MoveFrom(other);
    }
    return *this;
  }

  // Unchecked: i must be below size().
  T& operator[](std::uint32_t i) { return Data()[i]; }
  const T& operator[](std::uint32_t i) const { return Data()[i]; }

  std::uint32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  friend bool operator==(const CMVector& a, const CMVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  T* begin() { return Data(); }
  T* end() { return Data() + m_count; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + m_count; }

  // Becomes a copy of values.
  void Assign(const std::vector<T>& values) {
    Resize(static_cast<std::uint32_t>(values.size()));
    std::copy(values.begin(), values.end(), Data());
  }

  // Sets the count to newCount; positions from the old count up take fill.
  // Shrinking from above N to N or less frees the heap block and fills nothing.
  // A failed allocation throws std::bad_alloc and leaves the vector unchanged.
  void Resize(std::uint32_t newCount, const T& fill = T{}) {
    const std::uint32_t oldCount = m_count;
    if (newCount == oldCount) return;
    // A copy: fill may be one of our elements, which a new block replaces.
    const T value = fill;
    const std::uint32_t kept = std::min(newCount, oldCount);
    if (newCount > N) {
      const std::uint32_t oldBlock = BlockSize(oldCount);
      const std::uint32_t newBlock = BlockSize(newCount);
      if (newBlock != oldBlock) {
        // Allocated before anything changes, so that a failure leaves us intact.
        T* block = new T[newBlock];
        const T* from = Data();
        std::copy(from, from + kept, block);
        FreeHeap();
        m_heap = block;
      }
    } else if (oldCount > N) {
      // Back inside: the kept elements move from the block to the inline part.
      T* block = m_heap;
      T staying[N];
      std::copy(block, block + kept, staying);
      delete[] block;
      std::copy(staying, staying + kept, m_inline);
      m_count = newCount;
      return;
    }
    m_count = newCount;
    T* data = Data();
    std::fill(data + oldCount, data + std::max(newCount, oldCount), value);
  }

  // Appends one element, which may be one of this vector's own.
  void Append(const T& value) { Resize(m_count + 1, value); }

  // Removes element i, keeping the order of the rest; an index at or beyond
  // size() changes nothing.
  void Erase(std::uint32_t i) {
    if (i >= m_count) return;
    T* data = Data();
    std::copy(data + i + 1, data + m_count, data + i);
    Resize(m_count - 1);
  }

  void Swap(CMVector& other) noexcept {
    CMVector temporary(std::move(other));
    other = std::move(*this);
    *this = std::move(temporary);
  }

 private:
  // Elements the heap block holds for a count: none up to N, else the next
  // power of two at or above the count; above kFinerBlocks the count rounded
  // up to an eighth of that power, so that a long list set once (an island's
  // sub-id table) wastes at most a quarter instead of half, while growth one
  // by one still reallocates a logarithmic number of times. The count is
  // 32-bit, so its power of two fits in 64 bits.
  static std::uint32_t BlockSize(std::uint32_t count) {
    if (count <= N) return 0;
    const std::uint64_t power = std::bit_ceil(static_cast<std::uint64_t>(count));
    std::uint64_t block = power;
    if (power > kFinerBlocks) {
      const std::uint64_t step = power / 8;
      block = (count + step - 1) / step * step;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(block, 0xFFFFFFFFu));
  }
  static constexpr std::uint64_t kFinerBlocks = 1024;

  // A heap block exists exactly while the count is above N.
  T* Data() { return m_count > N ? m_heap : m_inline; }
  const T* Data() const { return m_count > N ? m_heap : m_inline; }

  void FreeHeap() noexcept {
    if (m_count > N) delete[] m_heap;
  }

  // Takes other's elements (this vector holds no block); other is left empty.
  void MoveFrom(CMVector& other) noexcept {
    if (other.m_count > N) {
      m_heap = other.m_heap;
    } else {
      std::copy(other.m_inline, other.m_inline + other.m_count, m_inline);
    }
    m_count = other.m_count;
    other.m_count = 0;
  }

  union {
    T m_inline[N]{};
    T* m_heap;
  };
  std::uint32_t m_count = 0;
};

}  // namespace NTZR
