/*
 * Connects a value to a node named by a path in a tree, or to a pair of functions. Compute brings
 * the node's content into the binder, and Set sends a value the other way. Writes to the
 * application's tree travel as a SET command through the host, while a separate tree is written in
 * place. CBinderVector narrows both directions to one element, and CCustomBinder replaces them
 * with its getter and setter.
 */
#include "feature/CBinder.h"

#include "feature/CAppHost.h"
#include "feature/CFeature.h"

namespace {

void RunSet(const std::string& path, const NTZR::CRef& value) {
  GetAppHost().ExecuteCommand(TZRID_CMD_SET, *MakeDataTreeChangeParam(path, value, false, false),
                              true, 0, false);
}

// Makes binder hold a copy of source's data with source's type, leaving the
// binder's own flags and (absent) dependencies alone, so every read still
// recomputes.
void TakeContent(NTZR::CVal& binder, const NTZR::CVal& source) {
  NTZR::CVal::CopyData(binder, source);
}

}  // namespace

CBinder::CBinder(NTZR::CVal* root, std::string path, const NTZR::CVal& reference, bool notify)
    : NTZR::CVal(NTZR::CVal::TYPE_NONE, NTZR::CVal::FLAG_NONE),
      m_notify(notify),
      m_path(std::move(path)),
      m_reference(reference),
      m_root(root) {}

CBinder::CBinder(std::string path, const NTZR::CVal& reference)
    : CBinder(nullptr, std::move(path), reference, false) {}

CBinder::~CBinder() = default;

bool CBinder::IsOnApplicationTree() const {
  return m_root == nullptr || m_root == &GetAppHost().GetAppFeature();
}

NTZR::CVal& CBinder::ResolveRoot() const {
  return m_root != nullptr ? *m_root : GetAppHost().GetAppFeature();
}

void CBinder::Compute() {
  NTZR::CVal* node = ResolveRoot().GetNode(m_path);
  if (HasReference()) {
    // With a reference the binder reads as a bool: reference 2 gives true on a node equal to 2 and
    // false on one holding 3.
    const bool equal = *node == m_reference;
    if (GetType() != NTZR::CVal::TYPE_BOOL) TakeContent(*this, NTZR::CVal(false));
    GetBoolRef() = equal;
    return;
  }
  node->Refresh();
  TakeContent(*this, *node);
}

void CBinder::Set(const NTZR::CVal& value) {
  // A reference wins over the argument: with reference 2, Set writes 2 whatever value is passed.
  const NTZR::CVal& written = HasReference() ? m_reference : value;
  if (IsOnApplicationTree()) {
    RunSet(m_path, NTZR::CRef(written.Clone()));
    return;
  }
  NTZR::CVal* entry = m_root->GetNodeForWrite(m_path);
  *entry = written;
  // Sent after the write, so that whatever the command sets off finds the new value in place. The
  // application's tree has already returned above, so notify matters only for a separate root.
  if (m_notify) RunSet("!", NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
}

// The base constructor leaves the root null, so the path is looked up in the application's tree,
// where Set can write through the SET command.
CBinderVector::CBinderVector(std::string path, int index, const NTZR::CVal& reference)
    : CBinder(std::move(path), reference), m_index(index) {}

namespace {

void CheckVectorIndex(int index) {
  if (index < 0 || index > 2) throw std::runtime_error("A vector 3D has only 3 values.");
}

void CheckBoolsIndex(int index, std::size_t size) {
  if (index < 0 || static_cast<std::size_t>(index) >= size) {
    throw std::runtime_error("The bool array has no element " + std::to_string(index) + ".");
  }
}

}  // namespace

void CBinderVector::Compute() {
  // With a reference, a vector binder neither reads nor writes its node.
  if (HasReference()) return;
  const NTZR::CVal* node = ResolveRoot().GetNode(m_path);
  if (node->GetType() == NTZR::CVal::TYPE_VECTOR3D) {
    CheckVectorIndex(m_index);
    // Index 1 of the vector (4, 5, 6) reads as the double 5.
    TakeContent(*this, NTZR::CVal(node->GetVector3d()[static_cast<unsigned>(m_index)]));
    return;
  }
  if (node->GetType() == NTZR::CVal::TYPE_BOOLS) {
    const std::vector<bool>& bools = node->GetBools();
    CheckBoolsIndex(m_index, bools.size());
    TakeContent(*this, NTZR::CVal(static_cast<bool>(bools[static_cast<std::size_t>(m_index)])));
    return;
  }
  throw std::runtime_error("Unrecognized vector type");
}

void CBinderVector::Set(const NTZR::CVal& value) {
  if (HasReference()) return;
  NTZR::CVal& root = ResolveRoot();
  const NTZR::CVal* node = root.GetNode(m_path);
  if (node->GetType() == NTZR::CVal::TYPE_VECTOR3D) {
    CheckVectorIndex(m_index);
    if (value.GetType() != NTZR::CVal::TYPE_DOUBLE) {
      throw std::runtime_error("val needs to be a double.");
    }
    // The command carries the whole vector, so a copy is changed and sent: 9 at index 2 turns (4,
    // 5, 6) into (4, 5, 9).
    NTZR::CVector3 vector = root.GetVector3dByPath(m_path);
    vector[static_cast<unsigned>(m_index)] = value.GetDouble();
    RunSet(m_path, NTZR::NewVal(vector));
    return;
  }
  if (node->GetType() == NTZR::CVal::TYPE_BOOLS) {
    if (value.GetType() != NTZR::CVal::TYPE_BOOL)
      throw std::runtime_error("val needs to be a bool.");
    std::vector<bool> bools = root.GetBoolsByPath(m_path);
    // Growing the array here would write elements nobody asked for.
    CheckBoolsIndex(m_index, bools.size());
    bools[static_cast<std::size_t>(m_index)] = value.GetBool();
    NTZR::CRef array = NTZR::NewValOfType(NTZR::CVal::TYPE_BOOLS);
    array->GetBoolsRef() = bools;
    RunSet(m_path, array);
    return;
  }
  throw std::runtime_error("Unrecognized vector type");
}

CCustomBinder::CCustomBinder(NTZR::CVal::TYPES type, Getter getter, Setter setter)
    : CBinder(nullptr, std::string(), NTZR::CVal(), false),
      m_getter(std::move(getter)),
      m_setter(std::move(setter)) {
  // Gives the binder content of the declared type before the getter first runs; without a getter,
  // Compute leaves this content alone.
  NTZR::CVal::CopyData(*this, NTZR::CVal(type));
}

CCustomBinder::~CCustomBinder() = default;

void CCustomBinder::Compute() {
  if (m_getter) m_getter(*this);
}

// Without a setter the write is dropped silently, which makes the binder read-only.
void CCustomBinder::Set(const NTZR::CVal& value) {
  if (m_setter) m_setter(*this, value);
}
