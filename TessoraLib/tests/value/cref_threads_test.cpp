// Handles copied and released from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

std::atomic<int> g_destroyed{0};

class CCountedVal : public CVal {
 public:
  CCountedVal() : CVal(1) {}
  ~CCountedVal() override { g_destroyed.fetch_add(1); }
};

TEST(CRefThreads, ConcurrentCopiesAndReleasesFreeEachValueOnce) {
  constexpr int kThreads = 8;
  constexpr int kValues = 16;
  constexpr int kRounds = 20000;
  g_destroyed = 0;

  std::vector<CRef> shared;
  for (int i = 0; i < kValues; ++i) shared.emplace_back(new CCountedVal());
  // Every thread also holds its own handles to a second set of values, whose
  // first handles are dropped before the start: the last release, and so the
  // destruction, happens on whichever thread comes last.
  std::vector<std::vector<CRef>> handOver(kThreads);
  {
    std::vector<CRef> originals;
    for (int i = 0; i < kThreads * kValues; ++i) originals.emplace_back(new CCountedVal());
    for (std::vector<CRef>& handles : handOver) handles = originals;
  }

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      std::vector<CRef> local;
      local.reserve(kValues);
      for (int round = 0; round < kRounds; ++round) {
        const CRef& source = shared[(round + t) % kValues];
        CRef copy(source);
        CRef assigned;
        assigned = copy;
        local.push_back(std::move(assigned));
        if (local.size() == kValues) local.clear();
      }
      handOver[t].clear();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();

  for (const CRef& handle : shared) EXPECT_EQ(handle.GetCount(), 1);
  EXPECT_EQ(g_destroyed.load(), kThreads * kValues);
  shared.clear();
  EXPECT_EQ(g_destroyed.load(), kThreads * kValues + kValues);
}

// Counts are reused once freed: handles made on threads that then end, and
// released on other threads than their own, must still each have a count of
// their own, and every value goes exactly once.
TEST(CRefThreads, HandlesMadeAndReleasedOnDifferentThreadsKeepTheirOwnCounts) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 5000;
  g_destroyed = 0;
  std::vector<std::vector<CRef>> made(kThreads);
  const auto runOnThreads = [](auto work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& thread : threads) thread.join();
  };
  const auto expectEveryCount = [&made](std::int32_t count) {
    for (const std::vector<CRef>& handles : made) {
      for (const CRef& handle : handles) ASSERT_EQ(handle.GetCount(), count);
    }
  };

  for (int round = 0; round < 2; ++round) {
    runOnThreads([&made](int t) {
      for (int i = 0; i < kPerThread; ++i) made[t].emplace_back(new CCountedVal());
    });
    // A count shared by two handles would read 4 after every handle is copied.
    std::vector<std::vector<CRef>> copies = made;
    expectEveryCount(2);
    copies.clear();
    expectEveryCount(1);
    // Each thread drops what another made.
    runOnThreads([&made](int t) { made[(t + 1) % kThreads].clear(); });
    EXPECT_EQ(g_destroyed.load(), (round + 1) * kThreads * kPerThread);
  }
}

}  // namespace
