#include "value/ctable.h"

#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "value/cval.h"

namespace NTZR {

namespace {

constexpr std::string_view::size_type kNoDot = std::string_view::npos;

// A path whose first "." is its last character names nothing.
void CheckNotMisformed(std::string_view path, std::string_view::size_type dot) {
  if (dot + 1 == path.size()) throw CVal::CExMisformedPath(std::string(path));
}

}  // namespace

CTable::~CTable() {
  // A chain of tables is freed from a list rather than by each table's
  // destructor releasing the next: a tree read from a file may be a thousand
  // levels deep, and one built from a long dotted path deeper still. Only the
  // tables of plain values are taken apart early; a class of its own may
  // still look at its children while it is destroyed. Every other child is
  // released as soon as its table has been emptied, so that the list holds
  // tables only: a document's million islands would each wait in it.
  const auto isPlainTableHeldOnce = [](const CRef& value) {
    // The last handle: no other thread can reach the value to share it now.
    return value && value.GetCount() == 1 && value->m_type == CVal::TYPE_TABLE &&
           value->m_data != nullptr && typeid(*value) == typeid(CVal);
  };
  std::vector<CRef> pending;
  std::vector<CEntry> entries = std::move(m_entries);
  m_entries.clear();
  for (;;) {
    for (CEntry& entry : entries) {
      if (isPlainTableHeldOnce(entry.value)) pending.push_back(std::move(entry.value));
    }
    entries.clear();  // releases every other child
    if (pending.empty()) return;
    const CRef value = std::move(pending.back());
    pending.pop_back();
    CTable& table = *static_cast<CTable*>(value->m_data);
    entries = std::move(table.m_entries);
    table.m_entries.clear();
  }
}

std::int8_t CTable::HashKey(std::string_view key) {
  std::uint8_t hash = 255;
  for (char c : key) hash = static_cast<std::uint8_t>(hash + static_cast<std::uint8_t>(c));
  return static_cast<std::int8_t>(hash);
}

int CTable::Find(std::string_view key) const {
  const std::int8_t hash = HashKey(key);
  const std::size_t count = m_entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    const CEntry& entry = m_entries[i];
    if (entry.hash == hash && entry.key == key) return static_cast<int>(i);
  }
  return -1;
}

bool CTable::Add(std::string_view path, const CRef& value, bool setParent) {
  // One table per step of the path, in a loop: a path may hold many dots.
  CTable* table = this;
  for (;;) {
    const auto dot = path.find('.');
    if (dot == kNoDot) break;
    const std::string_view head = path.substr(0, dot);
    const int index = table->Find(head);
    if (index < 0) {
      // Intermediate tables do not stamp this table's owner: the final append
      // stamps the table that really changed.
      CRef child = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
      child->SetParent(table->m_owner);
      table->m_entries.push_back(CEntry{std::string(head), HashKey(head), child});
      table = &child->GetTableRef();
    } else {
      const CRef& existing = table->m_entries[static_cast<std::size_t>(index)].value;
      if (!existing) throw CVal::CExBadType("", CVal::TYPE_TABLE, CVal::TYPE_NONE);
      table = &existing->GetTableRef();
    }
    path = path.substr(dot + 1);
    // Below the first level the value's parent is always set.
    setParent = true;
  }
  if (value && setParent) value->SetParent(table->m_owner);
  const int index = table->Find(path);
  if (index >= 0) {
    table->m_entries[static_cast<std::size_t>(index)].value = value;
    return false;
  }
  table->m_entries.push_back(CEntry{std::string(path), HashKey(path), value});
  table->AdvanceOwnerVersion();
  return true;
}

template <class Table>
auto& CTable::WalkToEntry(Table* table, std::string_view path) {
  constexpr bool kForWrite = !std::is_const_v<Table>;
  std::string_view rest = path;
  for (;;) {
    const auto dot = rest.find('.');
    if (dot == kNoDot) {
      const int index = table->Find(rest);
      if (index < 0) throw CVal::CExNotFound(std::string(rest));
      return table->m_entries[static_cast<std::size_t>(index)].value;
    }
    CheckNotMisformed(rest, dot);
    const std::string_view head = rest.substr(0, dot);
    const int index = table->Find(head);
    if (index < 0) throw CVal::CExNotFound(std::string(head));
    const CRef& child = table->m_entries[static_cast<std::size_t>(index)].value;
    if constexpr (kForWrite) {
      if (!child) throw CVal::CExBadType("", CVal::TYPE_TABLE, CVal::TYPE_NONE);
      table = &child->GetTableRef();
    } else {
      if (!child) throw CVal::CExBadType(CVal::TYPE_TABLE, CVal::TYPE_NONE);
      table = &child->GetTable();
    }
    rest = rest.substr(dot + 1);
  }
}

const CRef& CTable::Get(std::string_view path) const { return WalkToEntry(this, path); }

CRef& CTable::GetForWrite(std::string_view path) { return WalkToEntry(this, path); }

bool CTable::Exists(std::string_view path) const {
  const auto dot = path.find('.');
  if (dot == kNoDot) return Find(path) != -1;
  CheckNotMisformed(path, dot);
  const int index = Find(path.substr(0, dot));
  if (index < 0) return false;
  const CRef& child = m_entries[static_cast<std::size_t>(index)].value;
  return child && child->Exists(path.substr(dot + 1));
}

bool CTable::Remove(std::string_view path, bool throwIfMissing) {
  const auto dot = path.find('.');
  if (dot == kNoDot) {
    const int index = Find(path);
    if (index < 0) {
      if (throwIfMissing) throw CVal::CExNotFound(std::string(path));
      return false;
    }
    m_entries.erase(m_entries.begin() + index);
    AdvanceOwnerVersion();
    return true;
  }
  CheckNotMisformed(path, dot);
  const std::string_view head = path.substr(0, dot);
  const int index = Find(head);
  if (index < 0) throw CVal::CExNotFound(std::string(head));
  const CRef& child = m_entries[static_cast<std::size_t>(index)].value;
  if (!child) throw CVal::CExBadType("", CVal::TYPE_TABLE, CVal::TYPE_NONE);
  return child->GetTableRef().Remove(path.substr(dot + 1), true);
}

CRef& CTable::At(std::size_t index) {
  if (index >= m_entries.size()) {
    throw CVal::CExBadArrayIndex(index, static_cast<std::uint64_t>(m_entries.size()) - 1);
  }
  return m_entries[index].value;
}

const CRef& CTable::At(std::size_t index) const {
  if (index >= m_entries.size()) {
    throw CVal::CExBadArrayIndex(index, static_cast<std::uint64_t>(m_entries.size()) - 1);
  }
  return m_entries[index].value;
}

void CTable::RemoveAt(std::size_t index) {
  if (index >= m_entries.size()) {
    throw CVal::CExBadArrayIndex(index, static_cast<std::uint64_t>(m_entries.size()) - 1);
  }
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

int CTable::IndexOf(const CVal* value) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].value.Get() == value) return static_cast<int>(i);
  }
  return -1;
}

void CTable::SetKey(std::size_t index, std::string key) {
  m_entries[index].hash = HashKey(key);
  m_entries[index].key = std::move(key);
}

std::unique_ptr<CTable> CTable::Clone(CVal* newOwner) const {
  auto clone = std::make_unique<CTable>(newOwner);
  clone->m_entries.reserve(m_entries.size());
  for (const CEntry& entry : m_entries) {
    if (!entry.value) {
      clone->Append(entry.key, entry.hash, CRef(), false);
      continue;
    }
    // Only children that belong to this table follow into the clone; values
    // shared from another tree come back as parentless copies.
    const bool ownChild = entry.value->GetParent() == m_owner;
    clone->Append(entry.key, entry.hash, CRef(entry.value->Clone()), ownChild);
  }
  return clone;
}

bool CTable::operator==(const CTable& other) const {
  if (m_entries.size() != other.m_entries.size()) return false;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const CEntry& mine = m_entries[i];
    const CEntry& theirs = other.m_entries[i];
    if (mine.key != theirs.key) return false;
    if (!mine.value || !theirs.value) {
      if (mine.value.Get() != theirs.value.Get()) return false;
      continue;
    }
    if (*mine.value != *theirs.value) return false;
  }
  return true;
}

void CTable::Append(std::string key, std::int8_t hash, const CRef& value, bool setParent) {
  // The owner is a table by construction, so the parent check of SetParent is
  // not needed (and the owner's tag may not be set yet while it is built).
  if (value && setParent && m_owner != nullptr) value->m_parent = m_owner;
  m_entries.push_back(CEntry{std::move(key), hash, value});
}

void CTable::AdvanceOwnerVersion() {
  if (m_owner != nullptr) m_owner->Touch();
}

}  // namespace NTZR
