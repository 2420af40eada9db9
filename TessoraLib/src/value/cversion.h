#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace NTZR {

// The version stamp of a value node. Every mutation moves it to the next
// number of a linear congruential sequence, so a change is noticed by a single
// equality test; stamps have no order. Stamp 0 marks a derived value that is
// never up to date.
class CVersion {
 public:
  CVersion() = default;
  explicit CVersion(std::uint32_t value) : m_value(value) {}

  // (v * 1103515245 + 12345) mod 2^32.
  std::uint32_t Next() {
    m_value = m_value * 1103515245u + 12345u;
    return m_value;
  }
  std::uint32_t Get() const { return m_value; }
  void Set(std::uint32_t value) { m_value = value; }

  bool operator==(const CVersion& other) const { return m_value == other.m_value; }

 private:
  std::uint32_t m_value = 1;
};

// The fold of the stamps a derived value depends on.
class CVersionHash {
 public:
  // seed = ((v + seed) * 1103515245 + 24690) mod 2^32.
  std::uint32_t Add(std::uint32_t version) {
    m_seed = (version + m_seed) * 1103515245u + 24690u;
    return m_seed;
  }
  std::uint32_t Get() const { return m_seed; }

 private:
  std::uint32_t m_seed = 0;
};

// A snapshot of the stamps of a whole subtree (children in table order). Two
// snapshots differ when any stamp below changed or an entry came or went.
class CVersionTree {
 public:
  explicit CVersionTree(std::uint32_t version) : m_version(version) {}
  virtual ~CVersionTree();

  void AddChild(std::unique_ptr<CVersionTree> child) { m_children.push_back(std::move(child)); }
  bool operator==(const CVersionTree& other) const;
  void Swap(CVersionTree& other) noexcept;

  std::uint32_t GetVersion() const { return m_version; }
  const std::vector<std::unique_ptr<CVersionTree>>& GetChildren() const { return m_children; }

 private:
  std::uint32_t m_version;
  std::vector<std::unique_ptr<CVersionTree>> m_children;
};

}  // namespace NTZR
