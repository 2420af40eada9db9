/*
 * Compares subtree snapshots recursively, own stamp first and then children in order, and swaps
 * two snapshots without copying any child.
 */
#include "value/cversion.h"

namespace NTZR {

CVersionTree::~CVersionTree() = default;

bool CVersionTree::operator==(const CVersionTree& other) const {
  if (m_version != other.m_version || m_children.size() != other.m_children.size()) return false;
  // Equal sizes, checked above, keep i valid in both lists.
  for (std::size_t i = 0; i < m_children.size(); ++i) {
    if (!(*m_children[i] == *other.m_children[i])) return false;
  }
  return true;
}

void CVersionTree::Swap(CVersionTree& other) noexcept {
  std::swap(m_version, other.m_version);
  m_children.swap(other.m_children);
}

}  // namespace NTZR
