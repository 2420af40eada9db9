#pragma once

#include <atomic>
#include <cstdint>

namespace NTZR {

class CVal;

// The reference-counted handle through which value nodes are shared.
//
// Handles cross the GUI, worker, script and action threads, so the count lives
// in a separately allocated atomic shared by every copy; copying and releasing
// handles is safe from any thread (the node itself is not locked). The thread
// that brings the count to zero destroys the node through its virtual
// destructor and frees the count.
//
// Make every further handle to an existing node by copying a handle, never
// again from the raw pointer: two counts on one node would delete it twice.
class CRef {
 public:
  // An empty handle without a count (cheap: tables grow with such entries).
  CRef() noexcept = default;
  // Takes ownership of value with a new count of 1; a count is made even for a
  // null pointer, and its copies share it.
  explicit CRef(CVal* value);
  CRef(const CRef& other) noexcept;
  CRef(CRef&& other) noexcept;
  ~CRef();

  // Assigning a handle to itself does nothing; otherwise the other handle's
  // value is shared first and the old one released after, so a value reached
  // only through the old one stays alive long enough.
  CRef& operator=(const CRef& other) noexcept;
  CRef& operator=(CRef&& other) noexcept;

  CVal* Get() const noexcept { return m_value; }
  CVal* operator->() const noexcept { return m_value; }
  CVal& operator*() const noexcept { return *m_value; }
  explicit operator bool() const noexcept { return m_value != nullptr; }
  bool IsEmpty() const noexcept { return m_value == nullptr; }

  // The number of handles sharing this handle's count; 0 for a handle without
  // a count. For diagnostics and tests: another thread may change it at once.
  std::int32_t GetCount() const noexcept;

 private:
  void Release() noexcept;

  CVal* m_value = nullptr;
  std::atomic<std::int32_t>* m_count = nullptr;
};

}  // namespace NTZR
