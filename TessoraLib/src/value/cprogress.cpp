#include "value/cprogress.h"

#include <algorithm>

namespace NTZR {

CProgress::CProgress(IProgressSink* sink) : m_sink(sink) {}

CProgress::CProgress(const CProgress& source, IProgressSink* sink)
    : m_value(source.m_value.load()), m_span(source.m_span.load()), m_sink(sink) {}

CProgress::CProgress(CProgress* parent) : m_parent(parent) {}

CProgress::~CProgress() {
  m_child.store(nullptr);
  m_ownedChild.reset();
}

double CProgress::GetValue() const {
  // Acquire pairs with SetValue's release: a reader that sees a new value
  // also sees the child's share dropped, so the total cannot count a
  // finished item twice and pass 1.
  const double value = m_value.load(std::memory_order_acquire);
  const CProgress* child = m_child.load(std::memory_order_acquire);
  if (!child) return value;
  const double span = m_span.load(std::memory_order_relaxed);
  return value + span * std::clamp(child->GetValue(), 0.0, 1.0);
}

void CProgress::SetValue(double value) {
  m_span.store(0.0, std::memory_order_relaxed);
  m_value.store(value, std::memory_order_release);
  CProgress& root = GetRoot();
  if (root.m_sink) root.m_sink->SetProgress(root.GetValue());
}

CProgress& CProgress::GetRoot() {
  CProgress* level = this;
  while (level->m_parent) level = level->m_parent;
  return *level;
}

const CProgress& CProgress::GetRoot() const {
  const CProgress* level = this;
  while (level->m_parent) level = level->m_parent;
  return *level;
}

CProgress& CProgress::SubProgress(double span) {
  m_span.store(span, std::memory_order_relaxed);
  if (!m_ownedChild) {
    // Constructed in full before the link is published to readers.
    m_ownedChild.reset(new CProgress(this));
    m_child.store(m_ownedChild.get(), std::memory_order_release);
  }
  m_ownedChild->ResetChain();
  return *m_ownedChild;
}

void CProgress::ResetChain() {
  for (CProgress* level = this; level; level = level->m_ownedChild.get()) {
    level->m_value.store(0.0, std::memory_order_relaxed);
  }
}

}  // namespace NTZR
