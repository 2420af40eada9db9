/*
 * Keeps a set of doubles as sorted, disjoint intervals in a vector that placement new builds
 * inside the object's own bytes. Add, Subtract and Intersect rely on that order and leave it
 * intact, which is what lets the lookups use binary search. An iterator carries a raw vector
 * position plus a copy of the interval it shows.
 */
#include "platform/intervalset.h"

#include <boost/icl/interval_set.hpp>

#include <algorithm>
#include <locale>
#include <new>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "value/cex.h"

namespace NTZR {

// A sorted vector rather than the node-based ICL set: the packer searches
// its columns far more often than it changes them, and a search in
// contiguous memory costs a fraction of a walk through tree nodes. The ICL
// set still prints the intervals, so the text stays as it was.
struct CIntervalSet::SImpl {
  // Neighbours have a gap between them, so the lower ends and the upper ends both increase
  // strictly along the vector.
  std::vector<SInterval> Set;
};

namespace {

using CSetIterator = std::vector<CIntervalSet::SInterval>::const_iterator;

// Iterators are copied and dropped as bytes, with no constructor or destructor call for the
// position inside.
static_assert(std::is_trivially_copyable_v<CSetIterator> &&
                  std::is_trivially_destructible_v<CSetIterator>,
              "a set position must be storable as plain bytes");

// The set position held in an iterator's bytes (placed there by begin).
CSetIterator& Position(unsigned char* bytes) {
  // The bytes must already hold a position, so a default-constructed iterator must not come here.
  return *std::launder(reinterpret_cast<CSetIterator*>(bytes));
}

}  // namespace

// ---- CIterator ---------------------------------------------------------------

CIntervalSet::CIterator& CIntervalSet::CIterator::operator++() {
  CSetIterator& position = Position(m_position);
  ++position;
  m_atEnd = position == m_set->GetImpl().Set.end();
  // At the end the last interval stays in m_current; equality ignores it there.
  if (!m_atEnd) m_current = *position;
  return *this;
}

// ---- CIntervalSet ------------------------------------------------------------

CIntervalSet::CIntervalSet() {
  static_assert(sizeof(SImpl) <= sizeof(m_storage) && alignof(SImpl) <= alignof(void*),
                "the interval set no longer fits its storage");
  static_assert(sizeof(CSetIterator) <= sizeof(CIterator::m_position) &&
                    alignof(CSetIterator) <= alignof(void*),
                "a set position no longer fits an iterator");
  new (m_storage) SImpl();
}

CIntervalSet::CIntervalSet(const CIntervalSet& other) { new (m_storage) SImpl(other.GetImpl()); }

CIntervalSet::CIntervalSet(CIntervalSet&& other) noexcept {
  // The source keeps a constructed, empty vector, so it can be filled again and is destroyed as
  // usual.
  new (m_storage) SImpl(std::move(other.GetImpl()));
}

CIntervalSet& CIntervalSet::operator=(const CIntervalSet& other) {
  if (this != &other) GetImpl().Set = other.GetImpl().Set;
  return *this;
}

CIntervalSet& CIntervalSet::operator=(CIntervalSet&& other) noexcept {
  // The other set receives this one's old intervals instead of becoming empty.
  if (this != &other) GetImpl().Set.swap(other.GetImpl().Set);
  return *this;
}

// The byte array destroys nothing by itself, so the vector has to be ended by hand.
CIntervalSet::~CIntervalSet() { GetImpl().~SImpl(); }

CIntervalSet::SImpl& CIntervalSet::GetImpl() {
  return *std::launder(reinterpret_cast<SImpl*>(m_storage));
}

const CIntervalSet::SImpl& CIntervalSet::GetImpl() const {
  return *std::launder(reinterpret_cast<const SImpl*>(m_storage));
}

void CIntervalSet::Add(const SInterval& interval) {
  // The negated comparison also turns away an interval with a NaN end, which would break the
  // order.
  if (!(interval.Lower < interval.Upper)) return;
  std::vector<SInterval>& set = GetImpl().Set;
  // The intervals from the first ending at or above the new lower end to the
  // last starting at or below its upper end overlap or touch it.
  const auto first =
      std::lower_bound(set.begin(), set.end(), interval.Lower,
                       [](const SInterval& kept, double lower) { return kept.Upper < lower; });
  auto last = first;
  while (last != set.end() && last->Lower <= interval.Upper) ++last;
  // Nothing overlaps or touches, and first is the place that keeps the order.
  if (first == last) {
    set.insert(first, interval);
    return;
  }
  // Adding [2,6) to [1,3) [5,8) joins both into [1,8), written over the first while the rest are
  // erased.
  const SInterval joined{std::min(interval.Lower, first->Lower),
                         std::max(interval.Upper, (last - 1)->Upper)};
  *first = joined;
  set.erase(first + 1, last);
}

// Subtracting [2,4) [6,12) from [1,8) [10,15) leaves [1,2) [4,6) [12,15). The result is built
// aside, so other may be this very set.
void CIntervalSet::Subtract(const CIntervalSet& other) {
  const std::vector<SInterval>& removed = other.GetImpl().Set;
  if (removed.empty()) return;
  std::vector<SInterval>& set = GetImpl().Set;
  std::vector<SInterval> kept;
  // Each removed interval can split off at most one extra piece, so this is enough room.
  kept.reserve(set.size() + removed.size());
  std::size_t next = 0;
  for (const SInterval& interval : set) {
    double lower = interval.Lower;
    // Removed intervals ending at or below this one's start end below every
    // later one's too.
    while (next < removed.size() && removed[next].Upper <= lower) ++next;
    // Starts from next without moving it, because one removed interval may reach into several of
    // ours.
    for (std::size_t k = next; k < removed.size() && removed[k].Lower < interval.Upper; ++k) {
      if (removed[k].Lower > lower) kept.push_back({lower, removed[k].Lower});
      lower = std::max(lower, removed[k].Upper);
      if (!(lower < interval.Upper)) break;
    }
    if (lower < interval.Upper) kept.push_back({lower, interval.Upper});
  }
  set.swap(kept);
}

// Walks both lists side by side: [1,5) [7,9) with [3,8) gives [3,5) [7,8).
void CIntervalSet::Intersect(const CIntervalSet& other) {
  const std::vector<SInterval>& with = other.GetImpl().Set;
  std::vector<SInterval>& set = GetImpl().Set;
  std::vector<SInterval> common;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < set.size() && j < with.size()) {
    const double lower = std::max(set[i].Lower, with[j].Lower);
    const double upper = std::min(set[i].Upper, with[j].Upper);
    if (lower < upper) common.push_back({lower, upper});
    // The one ending first can meet nothing further.
    if (set[i].Upper < with[j].Upper) {
      ++i;
    } else {
      // On equal ends either may go; the one left yields only an empty overlap, which the test
      // above drops.
      ++j;
    }
  }
  set.swap(common);
}

void CIntervalSet::Clear() { GetImpl().Set.clear(); }

bool CIntervalSet::IsEmpty() const { return GetImpl().Set.empty(); }

CIntervalSet::SInterval CIntervalSet::GetFirst() const {
  if (IsEmpty()) NTZR_THROW_CODE_EX("CIntervalSet::GetFirst: the set is empty");
  return GetImpl().Set.front();
}

CIntervalSet::SInterval CIntervalSet::GetLast() const {
  if (IsEmpty()) NTZR_THROW_CODE_EX("CIntervalSet::GetLast: the set is empty");
  return GetImpl().Set.back();
}

CIntervalSet::CIterator CIntervalSet::begin() const {
  CIterator position;
  const std::vector<SInterval>& set = GetImpl().Set;
  if (set.empty()) return position;
  position.m_set = this;
  // operator++ relies on this placement new having put a position in the bytes.
  new (position.m_position) CSetIterator(set.begin());
  position.m_current = set.front();
  position.m_atEnd = false;
  return position;
}

// In [1,3) [6,8) the value 2 finds [1,3), while 3 lies outside that right-open interval and finds
// [6,8).
CIntervalSet::CIterator CIntervalSet::FindFirstEndingAbove(double value) const {
  CIterator position;
  const std::vector<SInterval>& set = GetImpl().Set;
  const CSetIterator found =
      std::upper_bound(set.begin(), set.end(), value,
                       [](double point, const SInterval& kept) { return point < kept.Upper; });
  if (found == set.end()) return position;
  position.m_set = this;
  new (position.m_position) CSetIterator(found);
  position.m_current = *found;
  position.m_atEnd = false;
  return position;
}

std::string CIntervalSet::ToString() const {
  std::ostringstream text;
  // Keeps the global locale's decimal point and digit grouping out of the text.
  text.imbue(std::locale::classic());
  boost::icl::interval_set<double> printed;
  for (const SInterval& interval : GetImpl().Set) {
    printed.add(boost::icl::interval<double>::right_open(interval.Lower, interval.Upper));
  }
  text << printed;
  return text.str();
}

}  // namespace NTZR
