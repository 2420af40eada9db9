// A panel's series of commands on its own thread: what it reports for each
// kind of exception, and that starting it never waits.
#include "feature/CActionThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "feature/CAppException.h"
#include "support/recordinghost.h"
#include "value/cex.h"

namespace {

using namespace std::chrono_literals;
using NTZRAppTest::CRecordingHost;

// Expected for a thrown object outside the exception classes, from which no message can be read.
const char* const kUnknownText =
    "Unknown exception. Save your work in a new file, quit Tessora and reload it with UV mode";

// One action that throws, the single line the error channel must then hold, and whether the script
// log window must be requested.
struct SThrowCase {
  const char* name;
  std::function<void()> action;
  std::string reported;
  bool logWindowShown;
};

// Calls Run directly and compares the host's records right after it, so the report has to be
// complete when Run returns. An exception that escaped Run would fail the test.
TEST(ActionThread, EachKindOfExceptionIsReportedOnTheErrorChannel) {
  const SThrowCase cases[] = {
      {"code fault", [] { throw NTZR::CCodeEx("a.cpp", 3, "f", "broken"); }, "code fault report",
       true},
      {"library error", [] { throw NTZR::CEx("abc"); }, "abc", true},
      {"application fault", [] { throw CAppException("void f()", "f.cpp", 9); },
       "program fault report", true},
      {"out of memory", [] { throw std::bad_alloc(); }, "Not enough memory", false},
      {"standard exception", [] { throw std::runtime_error("broken pipe"); }, "broken pipe", false},
      {"anything else", [] { throw 7; }, kUnknownText, true},
      {"empty function", std::function<void()>(), std::bad_function_call().what(), false},
  };
  for (const SThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each case keeps one case's lines and window requests out of the next.
    CRecordingHost host;
    CActionThread::Run(host, c.action);
    // Comparing the whole list also catches a second line for the same exception.
    EXPECT_EQ(host.errorLines, std::vector<std::string>{c.reported});
    EXPECT_EQ(host.scriptLogWindowRequests, c.logWindowShown ? 1 : 0);
  }
}

// Both series loop until released is set, so the checks before that point do not depend on how
// fast the threads run.
TEST(ActionThread, StartReturnsAtOnceAndSeveralSeriesRunSideBySide) {
  CRecordingHost host;
  std::atomic<bool> released{false};
  std::atomic<int> finished{0};
  // Captures the test's locals by reference, so both series have to end before the test returns.
  const auto series = [&] {
    while (!released.load()) std::this_thread::sleep_for(1ms);
    ++finished;
  };
  CActionThread::Start(host, series);
  CActionThread::Start(host, series);
  EXPECT_EQ(host.GetBackgroundThreads().GetRunningCount(), 2);
  EXPECT_EQ(finished.load(), 0);
  // A bound that passes leaves them running and says so.
  EXPECT_FALSE(host.GetBackgroundThreads().WaitForAll(20ms, nullptr));
  // Set only after the bounded wait: earlier, the series could end within the 20 ms and that wait
  // would succeed.
  released = true;
  int pumps = 0;
  // The number of pumps is not checked, since the series may end before the callback is needed.
  EXPECT_TRUE(host.GetBackgroundThreads().WaitForAll(5s, [&] { ++pumps; }));
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(host.GetBackgroundThreads().GetRunningCount(), 0);
  EXPECT_TRUE(host.errorLines.empty());
}

}  // namespace
