#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/cref.h"

namespace NTZR {

class CVal;

// The ordered, named children of a table value.
//
// Paths are keys joined by "."; each operation resolves the key before the
// first "." in this table and passes the rest to that child's table. Tables
// stay small (tens of entries), so search is linear, with an 8-bit hash of
// every key, kept beside it, compared before any string comparison.
//
// References returned by Get, GetForWrite and At point into the entry vector:
// they stay valid only until this table gains or loses an entry.
class CTable {
 public:
  // One named child. The hash is set whenever the key is: a search only
  // reads the table, so threads may search one table together. -1 (0xFF) is
  // the empty key's hash.
  class CEntry {
   public:
    std::string key;
    std::int8_t hash = -1;
    CRef value;
  };

  // One step per entry, in order; dereferencing gives the entry's handle.
  class CIterator {
   public:
    explicit CIterator(std::vector<CEntry>::const_iterator position) : m_position(position) {}
    const CRef& operator*() const { return m_position->value; }
    const CRef* operator->() const { return &m_position->value; }
    CIterator& operator++() {
      ++m_position;
      return *this;
    }
    bool operator!=(const CIterator& other) const { return m_position != other.m_position; }
    bool operator==(const CIterator& other) const { return m_position == other.m_position; }
    // The key of the entry under the iterator.
    const std::string& Key() const { return m_position->key; }

   private:
    std::vector<CEntry>::const_iterator m_position;
  };

  // owner: the value whose data this table is (not owned; may be null for a
  // free-standing table, which then has nobody to stamp or to parent).
  explicit CTable(CVal* owner) : m_owner(owner) {}
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;

  // Text form: "{" key value ... "}". Read merges into existing entries unless
  // clearFirst; it returns true when the closing "}" was read.
  virtual void Write(std::ostream& stream) const;
  virtual bool Read(std::istream& stream, bool clearFirst);
  virtual ~CTable();

  // Display text "{key=value, ...}", never read back.
  void WriteDisplay(std::ostream& stream) const;
  // The outline of the tree as HTML table rows, children indented by depth.
  void WriteHtml(std::ostream& stream, int depth) const;

  // (255 + sum of the key's bytes) mod 256.
  static std::int8_t HashKey(std::string_view key);

  // Index of the entry with exactly this key (no path), or -1.
  int Find(std::string_view key) const;

  // Adds value under path. Missing intermediate tables are created (without
  // stamping this table's owner); an existing intermediate must be a table
  // (CVal::CExBadType). Below the first level the value's parent is always
  // set. Returns true when an entry was appended, false when an existing
  // entry's handle was replaced (the old value is released).
  bool Add(std::string_view path, const CRef& value, bool setParent);

  // The handle at path; every intermediate value is refreshed and must be a
  // table. Throws CVal::CExNotFound, CExBadType or CExMisformedPath.
  const CRef& Get(std::string_view path) const;
  // The same walk for writing: each intermediate table's stamp advances, and
  // nothing is ever created.
  CRef& GetForWrite(std::string_view path);
  // False for a missing component or a non-table intermediate; a path whose
  // first "." is its last character still throws CExMisformedPath.
  bool Exists(std::string_view path) const;
  // Removes the entry at path. A missing single key gives false unless
  // throwIfMissing; along a dotted path every component must exist.
  bool Remove(std::string_view path, bool throwIfMissing);

  // Index access; an index past the end throws CVal::CExBadArrayIndex.
  CRef& At(std::size_t index);
  const CRef& At(std::size_t index) const;
  // No range test.
  CEntry& GetEntry(std::size_t index) { return m_entries[index]; }
  const CEntry& GetEntry(std::size_t index) const { return m_entries[index]; }
  // Removes the entry at index (range-checked) and touches no stamp.
  void RemoveAt(std::size_t index);
  // Index of the first entry holding exactly this node, or -1.
  int IndexOf(const CVal* value) const;

  std::size_t Size() const { return m_entries.size(); }
  bool IsEmpty() const { return m_entries.empty(); }
  // Clear, Resize and SetKey touch no stamp: callers advance the ones they need.
  void Clear() { m_entries.clear(); }
  // Shrinks, or appends entries with an empty key and an empty handle that the
  // caller fills (At, SetKey) before anything else uses the table.
  void Resize(std::size_t size) { m_entries.resize(size); }
  // No range test.
  void SetKey(std::size_t index, std::string key);

  // A deep copy owned by newOwner: every child is cloned; a clone gets
  // newOwner as parent only when the source child's parent is this table's
  // owner (children shared from elsewhere come back without a parent).
  std::unique_ptr<CTable> Clone(CVal* newOwner) const;

  // Same keys in the same order and pairwise equal values.
  bool operator==(const CTable& other) const;
  bool operator!=(const CTable& other) const { return !(*this == other); }

  CIterator begin() const { return CIterator(m_entries.begin()); }
  CIterator end() const { return CIterator(m_entries.end()); }

  CVal* GetOwner() const { return m_owner; }

 private:
  friend class CVal;

  // Appends an entry under a key known to be new (no path parsing, no stamp).
  void Append(std::string key, std::int8_t hash, const CRef& value, bool setParent);
  void AdvanceOwnerVersion();
  // The entry a dotted path names, walked from table (const or not); shared
  // by Get and GetForWrite.
  template <class Table>
  static auto& WalkToEntry(Table* table, std::string_view path);

  std::vector<CEntry> m_entries;
  CVal* m_owner;
};

}  // namespace NTZR
