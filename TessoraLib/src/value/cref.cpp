#include "value/cref.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "value/cval.h"

namespace NTZR {

namespace {

// A count allocated on its own takes glibc's smallest block, 32 bytes for 4,
// and a document of a million one-triangle islands holds a handle per island:
// counts come from pages of 8-byte slots instead. Each thread keeps a short
// list of free slots and trades whole batches with the shared list, so that
// taking or giving back a count locks once per batch only. Pages are never
// handed back: a freed slot serves the next count.
union SCountSlot {
  SCountSlot() : next(nullptr) {}
  std::atomic<std::int32_t> count;
  SCountSlot* next;
};

constexpr std::size_t kSlotsPerBatch = 256;
constexpr std::size_t kBatchesPerPage = 32;

// The free slots of every thread but those holding them, as chains.
class CSharedCountSlots {
 public:
  // A chain of free slots and its length (a new page when none is free).
  std::pair<SCountSlot*, std::size_t> TakeChain() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_chains.empty()) AddPage();
    const std::pair<SCountSlot*, std::size_t> chain = m_chains.back();
    m_chains.pop_back();
    return chain;
  }
  void GiveChain(SCountSlot* head, std::size_t length) {
    if (head == nullptr) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_chains.emplace_back(head, length);
  }

 private:
  void AddPage() {
    m_pages.push_back(std::make_unique<SCountSlot[]>(kSlotsPerBatch * kBatchesPerPage));
    SCountSlot* page = m_pages.back().get();
    for (std::size_t b = 0; b < kBatchesPerPage; ++b) {
      SCountSlot* batch = page + b * kSlotsPerBatch;
      for (std::size_t i = 0; i + 1 < kSlotsPerBatch; ++i) batch[i].next = &batch[i + 1];
      batch[kSlotsPerBatch - 1].next = nullptr;
      m_chains.emplace_back(batch, kSlotsPerBatch);
    }
  }

  std::mutex m_mutex;
  std::vector<std::pair<SCountSlot*, std::size_t>> m_chains;
  std::vector<std::unique_ptr<SCountSlot[]>> m_pages;
};

// Never destroyed: handles held by statics are released after every other
// static and thread-local object has gone.
CSharedCountSlots& SharedCountSlots() {
  static auto* shared = new CSharedCountSlots();
  return *shared;
}

// A thread's own free slots. Plain data, so that it stays usable after the
// thread's exit guard below has run (a handle released later goes through
// the shared list directly).
struct SLocalCountSlots {
  SCountSlot* head;
  std::size_t length;
  bool exited;
};
thread_local SLocalCountSlots t_localSlots{nullptr, 0, false};

// Gives the thread's free slots back when the thread ends.
struct SLocalCountSlotsGuard {
  ~SLocalCountSlotsGuard() {
    SharedCountSlots().GiveChain(t_localSlots.head, t_localSlots.length);
    t_localSlots = {nullptr, 0, true};
  }
};
thread_local SLocalCountSlotsGuard t_localSlotsGuard;

std::atomic<std::int32_t>* NewCount() {
  SLocalCountSlots& local = t_localSlots;
  SCountSlot* slot = nullptr;
  if (local.exited) {
    const std::pair<SCountSlot*, std::size_t> chain = SharedCountSlots().TakeChain();
    slot = chain.first;
    SharedCountSlots().GiveChain(slot->next, chain.second - 1);
  } else {
    // Touching the guard makes it run at the thread's end.
    static_cast<void>(&t_localSlotsGuard);
    if (local.head == nullptr) std::tie(local.head, local.length) = SharedCountSlots().TakeChain();
    slot = local.head;
    local.head = slot->next;
    --local.length;
  }
  return new (&slot->count) std::atomic<std::int32_t>(1);
}

void DeleteCount(std::atomic<std::int32_t>* count) {
  auto* slot = reinterpret_cast<SCountSlot*>(count);
  SLocalCountSlots& local = t_localSlots;
  if (local.exited) {
    slot->next = nullptr;
    SharedCountSlots().GiveChain(slot, 1);
    return;
  }
  static_cast<void>(&t_localSlotsGuard);
  slot->next = local.head;
  local.head = slot;
  ++local.length;
  // A thread that frees what others made hands the surplus on in one batch.
  if (local.length < 2 * kSlotsPerBatch) return;
  SCountSlot* last = local.head;
  for (std::size_t i = 1; i < kSlotsPerBatch; ++i) last = last->next;
  SCountSlot* kept = last->next;
  last->next = nullptr;
  SharedCountSlots().GiveChain(local.head, kSlotsPerBatch);
  local.head = kept;
  local.length -= kSlotsPerBatch;
}

}  // namespace

CRef::CRef(CVal* value) : m_value(value), m_count(NewCount()) {}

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
    DeleteCount(oldCount);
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
    DeleteCount(oldCount);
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
    DeleteCount(m_count);
  }
  m_value = nullptr;
  m_count = nullptr;
}

}  // namespace NTZR
