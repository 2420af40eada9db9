#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace NTZR {

// A growable array of plain values (unsigned, float, double, sparse
// elements), the storage of the numeric code's dense and sparse vectors.
//
// Capacity only grows, by the rule: when a count n above the capacity is
// needed, the capacity becomes 3n/2 + 1 and the elements move to a new array.
// Shortening only lowers the count, so a vector refilled every iteration of a
// solver keeps its array. Copies own their own arrays.
//
// Not locked: one thread at a time per vector.
template <typename T>
class CFastVector {
  static_assert(std::is_trivially_copyable_v<T>, "CFastVector holds plain values only");

 public:
  CFastVector() = default;
  CFastVector(const CFastVector& other) { Assign(other); }
  CFastVector(CFastVector&& other) noexcept
      : m_data(std::move(other.m_data)), m_count(other.m_count), m_capacity(other.m_capacity) {
    other.m_count = 0;
    other.m_capacity = 0;
  }
  CFastVector& operator=(const CFastVector& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  CFastVector& operator=(CFastVector&& other) noexcept {
    if (this != &other) {
      m_data = std::move(other.m_data);
      m_count = other.m_count;
      m_capacity = other.m_capacity;
      other.m_count = 0;
      other.m_capacity = 0;
    }
    return *this;
  }
  virtual ~CFastVector() = default;

  // Copies other's count and elements; the capacity grows by the rule when
  // other holds more than it, and never shrinks.
  virtual void Assign(const CFastVector& other) {
    if (this == &other) return;
    GrowFor(other.m_count, false);
    std::copy(other.m_data.get(), other.m_data.get() + other.m_count, m_data.get());
    m_count = other.m_count;
  }

  std::uint32_t GetSize() const { return m_count; }
  std::uint32_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_count == 0; }

  // Count n: new elements (beyond the old count) take fill, the first
  // min(count, n) elements stay.
  // fill is taken by value: it may be one of the elements that move.
  void Resize(std::uint32_t n, T fill = T{}) {
    GrowFor(n, true);
    if (n > m_count) std::fill(m_data.get() + m_count, m_data.get() + n, fill);
    m_count = n;
  }

  // n zero elements, whatever was there before.
  void Reset(std::uint32_t n) {
    m_count = 0;
    Resize(n);
  }

  // Every element becomes the zero element; the count stays.
  void Zero() { std::fill(m_data.get(), m_data.get() + m_count, T{}); }

  // Capacity at least n, exactly n when it was smaller; the elements stay.
  void Reserve(std::uint32_t n) {
    if (n > m_capacity) Reallocate(n, true);
  }

  void PushBack(T value) {
    GrowFor(m_count + 1, true);
    m_data[m_count++] = value;
  }

  T& operator[](std::uint32_t i) { return m_data[i]; }
  const T& operator[](std::uint32_t i) const { return m_data[i]; }

  T* Data() { return m_data.get(); }
  const T* Data() const { return m_data.get(); }
  T* begin() { return m_data.get(); }
  T* end() { return m_data.get() + m_count; }
  const T* begin() const { return m_data.get(); }
  const T* end() const { return m_data.get() + m_count; }

 private:
  void GrowFor(std::uint32_t n, bool keepElements) {
    if (n > m_capacity) Reallocate(n * 3 / 2 + 1, keepElements);
  }

  void Reallocate(std::uint32_t capacity, bool keepElements) {
    auto data = std::make_unique_for_overwrite<T[]>(capacity);
    if (keepElements) std::copy(m_data.get(), m_data.get() + m_count, data.get());
    m_data = std::move(data);
    m_capacity = capacity;
  }

  std::unique_ptr<T[]> m_data;  // null until something was reserved
  std::uint32_t m_count = 0;
  std::uint32_t m_capacity = 0;
};

// Dense vector of doubles: unknowns, right-hand sides, gradients.
class CFVector : public CFastVector<double> {
 public:
  CFVector() = default;
  // n zeros.
  explicit CFVector(std::uint32_t n) { Resize(n); }
  CFVector(const CFastVector<double>& other) : CFastVector<double>(other) {}

  // True when an element is NaN (a failed solve leaves them).
  bool HasNaN() const {
    return std::any_of(begin(), end(), [](double v) { return std::isnan(v); });
  }
};

}  // namespace NTZR
