#include "platform/intervalset.h"

#include <boost/icl/interval_set.hpp>

#include <locale>
#include <new>
#include <sstream>
#include <type_traits>
#include <utility>

#include "value/cex.h"

namespace NTZR {

struct CIntervalSet::SImpl {
  boost::icl::interval_set<double> Set;
};

namespace {

using CSet = boost::icl::interval_set<double>;
using CSetIterator = CSet::const_iterator;

static_assert(std::is_trivially_copyable_v<CSetIterator> &&
                  std::is_trivially_destructible_v<CSetIterator>,
              "a set position must be storable as plain bytes");

CIntervalSet::SInterval ToInterval(const CSet::interval_type& interval) {
  return {boost::icl::lower(interval), boost::icl::upper(interval)};
}

// The set position held in an iterator's bytes (placed there by begin).
CSetIterator& Position(unsigned char* bytes) {
  return *std::launder(reinterpret_cast<CSetIterator*>(bytes));
}

}  // namespace

// ---- CIterator ---------------------------------------------------------------

CIntervalSet::CIterator& CIntervalSet::CIterator::operator++() {
  CSetIterator& position = Position(m_position);
  ++position;
  m_atEnd = position == m_set->GetImpl().Set.end();
  if (!m_atEnd) m_current = ToInterval(*position);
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
  new (m_storage) SImpl(std::move(other.GetImpl()));
}

CIntervalSet& CIntervalSet::operator=(const CIntervalSet& other) {
  if (this != &other) GetImpl().Set = other.GetImpl().Set;
  return *this;
}

CIntervalSet& CIntervalSet::operator=(CIntervalSet&& other) noexcept {
  if (this != &other) GetImpl().Set.swap(other.GetImpl().Set);
  return *this;
}

CIntervalSet::~CIntervalSet() { GetImpl().~SImpl(); }

CIntervalSet::SImpl& CIntervalSet::GetImpl() {
  return *std::launder(reinterpret_cast<SImpl*>(m_storage));
}

const CIntervalSet::SImpl& CIntervalSet::GetImpl() const {
  return *std::launder(reinterpret_cast<const SImpl*>(m_storage));
}

void CIntervalSet::Add(const SInterval& interval) {
  GetImpl().Set.add(boost::icl::interval<double>::right_open(interval.Lower, interval.Upper));
}

void CIntervalSet::Subtract(const CIntervalSet& other) { GetImpl().Set -= other.GetImpl().Set; }

void CIntervalSet::Intersect(const CIntervalSet& other) { GetImpl().Set &= other.GetImpl().Set; }

void CIntervalSet::Clear() { GetImpl().Set.clear(); }

bool CIntervalSet::IsEmpty() const { return GetImpl().Set.empty(); }

CIntervalSet::SInterval CIntervalSet::GetFirst() const {
  if (IsEmpty()) NTZR_THROW_CODE_EX("CIntervalSet::GetFirst: the set is empty");
  return ToInterval(*GetImpl().Set.begin());
}

CIntervalSet::SInterval CIntervalSet::GetLast() const {
  if (IsEmpty()) NTZR_THROW_CODE_EX("CIntervalSet::GetLast: the set is empty");
  return ToInterval(*GetImpl().Set.rbegin());
}

CIntervalSet::CIterator CIntervalSet::begin() const {
  CIterator position;
  const CSet& set = GetImpl().Set;
  if (set.empty()) return position;
  position.m_set = this;
  new (position.m_position) CSetIterator(set.begin());
  position.m_current = ToInterval(*set.begin());
  position.m_atEnd = false;
  return position;
}

CIntervalSet::CIterator CIntervalSet::FindFirstEndingAbove(double value) const {
  CIterator position;
  const CSet& set = GetImpl().Set;
  // The set orders intervals by lying wholly below one another: the first one
  // not below the point [value, value] is the first that ends above value.
  const CSetIterator found = set.lower_bound(boost::icl::interval<double>::closed(value, value));
  if (found == set.end()) return position;
  position.m_set = this;
  new (position.m_position) CSetIterator(found);
  position.m_current = ToInterval(*found);
  position.m_atEnd = false;
  return position;
}

std::string CIntervalSet::ToString() const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << GetImpl().Set;
  return text.str();
}

}  // namespace NTZR
