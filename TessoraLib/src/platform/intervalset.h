#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace NTZR {

// A set of right-open intervals [lower, upper) of doubles (a sorted vector
// underneath; Boost ICL prints it), kept as disjoint intervals in ascending
// order: adding joins overlapping and touching intervals, subtracting keeps
// what is left.
//
// The set lives inside the object, with no allocation of its own beyond the
// intervals, since the packer keeps one per column and makes many short-lived
// ones while it searches.
//
// Threads: one set is used by one thread at a time; distinct sets are
// independent.
class CIntervalSet {
 public:
  // [Lower, Upper); empty unless Lower < Upper.
  struct SInterval {
    double Lower = 0.0;
    double Upper = 0.0;
    bool operator==(const SInterval&) const = default;
  };

  // Walks the intervals in ascending order without copying them: one call
  // into the set per step, the interval itself read inline. Adding to,
  // subtracting from, clearing or assigning the set invalidates its
  // iterators.
  class CIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SInterval;
    using difference_type = std::ptrdiff_t;
    using pointer = const SInterval*;
    using reference = const SInterval&;

    // The end of any set.
    CIterator() = default;
    const SInterval& operator*() const { return m_current; }
    const SInterval* operator->() const { return &m_current; }
    CIterator& operator++();
    CIterator operator++(int) {
      CIterator before = *this;
      ++*this;
      return before;
    }
    // The intervals of a set are disjoint and not empty, so two positions in
    // one set are equal exactly when they show the same interval.
    bool operator==(const CIterator& other) const {
      return m_atEnd == other.m_atEnd && (m_atEnd || m_current == other.m_current);
    }

   private:
    friend class CIntervalSet;
    const CIntervalSet* m_set = nullptr;
    // A position of the underlying ordered set.
    alignas(void*) unsigned char m_position[sizeof(void*)] = {};
    SInterval m_current;
    bool m_atEnd = true;
  };

  CIntervalSet();
  CIntervalSet(const CIntervalSet& other);
  CIntervalSet(CIntervalSet&& other) noexcept;
  CIntervalSet& operator=(const CIntervalSet& other);
  CIntervalSet& operator=(CIntervalSet&& other) noexcept;
  ~CIntervalSet();

  // Adds [lower, upper), joined with the intervals it overlaps or touches.
  // An empty interval (lower >= upper) changes nothing.
  void Add(const SInterval& interval);
  // Removes every point of other from this set (an interval may split).
  void Subtract(const CIntervalSet& other);
  // Keeps only the points that are also in other.
  void Intersect(const CIntervalSet& other);
  void Clear();

  bool IsEmpty() const;
  // The lowest and the highest interval. The set must not be empty.
  SInterval GetFirst() const;
  SInterval GetLast() const;
  CIterator begin() const;
  CIterator end() const { return {}; }
  // The first interval whose upper end is above value (the one holding
  // value, or the next one up), found in logarithmic time; end() when none.
  CIterator FindFirstEndingAbove(double value) const;

  // The intervals as "{[1,3)[6,8.5)}" ("{}" when empty), numbers in the "C"
  // locale with six significant digits.
  std::string ToString() const;

 private:
  struct SImpl;
  SImpl& GetImpl();
  const SImpl& GetImpl() const;

  // Room for the underlying set, constructed in place (checked against its
  // real size where it is defined).
  alignas(void*) unsigned char m_storage[6 * sizeof(void*)];
};

}  // namespace NTZR
