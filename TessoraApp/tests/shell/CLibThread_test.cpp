#include "shell/CLibThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/scriptedtask.h"
#include "testsupport/generatedislands.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"

namespace {

using namespace std::chrono_literals;
using NTZRAppTest::CScriptedTask;

class CLibThreadTest : public testing::Test {
 protected:
  CLibThreadTest() : worker(lib) { worker.InstallLibCallbacks(); }

  // Posts a task and waits until the worker runs it.
  void PostAndWaitUntilRunning(CScriptedTask::Body body) {
    worker.Post(
        CThreadTask(NTZR::CRef(new CScriptedTask(false, std::move(body))), CThreadTask::KIND_NONE));
    while (!started.load()) std::this_thread::sleep_for(1ms);
  }

  NTZR::CTessora lib;
  CLibThread worker;
  std::atomic<bool> started{false};
};

TEST_F(CLibThreadTest, StopCancelsTheRunningTaskAndJoins) {
  ASSERT_TRUE(worker.Start());
  PostAndWaitUntilRunning([this](NTZR::CTessora& library, CScriptedTask&) {
    started = true;
    while (!library.IsCancelled()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(worker.StopAndJoin(5s));
  EXPECT_THROW(worker.Post(CThreadTask(CThreadTask::KIND_NONE)), NTZR::CEx);
}

TEST_F(CLibThreadTest, StopEndsAWaitForAnAcknowledgementThatNeverComes) {
  ASSERT_TRUE(worker.Start());
  // Nobody runs an idle pass here: the message's hand-over stays pending.
  PostAndWaitUntilRunning([this](NTZR::CTessora& library, CScriptedTask&) {
    started = true;
    library.SendMessage(std::string("left unread"), NTZR::CTessora::MESSAGE_INFO);
  });
  while (worker.GetState() != CLibWorker::STATE_UPDATE) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(worker.StopAndJoin(5s));
}

TEST_F(CLibThreadTest, StopGivesUpAfterItsBoundWhileATaskIgnoresCancellation) {
  ASSERT_TRUE(worker.Start());
  std::atomic<bool> release{false};
  PostAndWaitUntilRunning([&](NTZR::CTessora&, CScriptedTask&) {
    started = true;
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  // The task is released only after the call: returning at all is giving up.
  EXPECT_FALSE(worker.StopAndJoin(50ms));
  release = true;
  EXPECT_TRUE(worker.StopAndJoin(5s));
}

TEST_F(CLibThreadTest, StopComputationWhileReadyDoesNothing) {
  worker.StopComputation();
  EXPECT_EQ(lib.GetState().RunState.load(), NTZR::CTessora::RUNSTATE_IDLE);
}

// The address space of the process in bytes, from /proc.
long long AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  return pages * 4096;
}

// Starts a worker with no room left in the address space for a thread's
// stack; exits 3 when the start fails.
void StartWithoutRoomForAThread() {
  NTZR::CTessora lib;
  CLibThread worker(lib);
  const auto limit = static_cast<rlim_t>(AddressSpaceInUse() + (1 << 20));
  const rlimit addressSpace{limit, limit};
  setrlimit(RLIMIT_AS, &addressSpace);
  std::_Exit(worker.Start() ? 0 : 3);
}

TEST(CLibThreadDeathTest, WorkerThatCannotStartSaysSoOnStderr) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithoutRoomForAThread(), testing::ExitedWithCode(3),
              "Tessora cannot start its library worker thread");
}

TEST_F(CLibThreadTest, WhileARequestRunsUnsavedWorkIsJudgedFromTheDocumentTheLastOneLeft) {
  ASSERT_TRUE(worker.Start());
  std::atomic<bool> release{false};
  // The running request builds a document: reading it now would race.
  PostAndWaitUntilRunning([&](NTZR::CTessora& library, CScriptedTask&) {
    NTZRTest::BuildSoup(library.GetMesh(), NTZRTest::SaddleSheet(4));
    started = true;
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(worker.HasUnsavedChanges()) << "the document was empty when the last request ended";
  release = true;
  while (!worker.HasOutput()) std::this_thread::sleep_for(1ms);
  worker.Acknowledge();
  EXPECT_TRUE(worker.HasUnsavedChanges());
}

}  // namespace
