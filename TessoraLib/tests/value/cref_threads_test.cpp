// Handles copied and released from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
