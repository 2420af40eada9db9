#include "value/cref.h"

#include "value/cval.h"

namespace NTZR {

CRef::CRef(CVal* value) : m_value(value), m_count(new std::atomic<std::int32_t>(1)) {}

CRef::CRef(const CRef& other) noexcept : m_value(other.m_value), m_count(other.m_count) {
  if (m_count != nullptr) m_count->fetch_add(1, std::memory_order_relaxed);
}

CRef::CRef(CRef&& other) noexcept : m_value(other.m_value), m_count(other.m_count) {
  other.m_value = nullptr;
  other.m_count = nullptr;
}

CRef::~CRef() { Release(); }

CRef& CRef::operator=(const CRef& other) noexcept {
  if (this == &other) return *this;
  // Take the new share before dropping the old one: the other handle may live
  // inside the value that the old share keeps alive.
  if (other.m_count != nullptr) other.m_count->fetch_add(1, std::memory_order_relaxed);
  CVal* oldValue = m_value;
  std::atomic<std::int32_t>* oldCount = m_count;
  m_value = other.m_value;
  m_count = other.m_count;
  if (oldCount != nullptr && oldCount->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete oldValue;
    delete oldCount;
  }
  return *this;
}

CRef& CRef::operator=(CRef&& other) noexcept {
  if (this == &other) return *this;
  CVal* oldValue = m_value;
  std::atomic<std::int32_t>* oldCount = m_count;
  m_value = other.m_value;
  m_count = other.m_count;
  other.m_value = nullptr;
  other.m_count = nullptr;
  if (oldCount != nullptr && oldCount->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete oldValue;
    delete oldCount;
  }
  return *this;
}

std::int32_t CRef::GetCount() const noexcept {
  return m_count == nullptr ? 0 : m_count->load(std::memory_order_relaxed);
}

void CRef::Release() noexcept {
  if (m_count == nullptr) return;
  // Exactly the thread that brings the count to zero frees value and count.
  if (m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete m_value;
    delete m_count;
  }
  m_value = nullptr;
  m_count = nullptr;
}

}  // namespace NTZR
