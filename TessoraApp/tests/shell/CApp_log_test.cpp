/*
 * Drives the application's five log channels and its exception handlers while there is no worker,
 * and checks which reports become log lines and which become message boxes. The fixture binds one
 * handler to the five log event types, so each delivered line lands in a shared vector as a pair
 * of event type and text. Logging queues a line and RunQueuedCalls delivers it, so a test logs or
 * throws first, delivers next and compares last. Boxes are collected by the application object
 * itself, which lets a test compare both lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/CApp.h"
#include "shell/CAppException.h"
#include "shell/LogEvents.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "value/cex.h"

namespace {

using NTZRAppTest::CAppWithWorker;
using CLogLines = std::vector<std::pair<wxEventType, std::string>>;

// The log channels and the top-level handlers of an application before
// start-up has made its worker.
class CAppLogTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::None);
    for (const wxEventTypeTag<wxCommandEvent>& type :
         {EVT_LOG_ECHO, EVT_LOG_DEBUG, EVT_LOG_INFO, EVT_LOG_WARNING, EVT_LOG_ERROR}) {
      App().Bind(type, [this](wxCommandEvent& event) {
        // utf8_str() gives a temporary buffer, so the text is copied into a std::string before the
        // statement ends.
        lines.emplace_back(event.GetEventType(), std::string(event.GetString().utf8_str()));
      });
    }
  }

  // The first star opens the unique_ptr, the second is CAppWithWorker's own operator, which yields
  // the application.
  NTZRAppTest::CBoxRecordingApp& App() { return **world; }

  // Hands the exception to the main-loop handler as the toolkit does, from
  // inside a catch block, then delivers the log lines.
  template <class EXCEPTION>
  void ReportInMainLoop(const EXCEPTION& exception) {
    try {
      // EXCEPTION is deduced from the argument, so the thrown copy keeps its concrete type, be it
      // CAppException, std::bad_alloc or a plain int.
      throw exception;
    } catch (...) {
      // The handler takes no argument and has to find the exception through the active catch
      // block. True tells the toolkit to keep its event loop running.
      EXPECT_TRUE(App().OnExceptionInMainLoop());
    }
    world->RunQueuedCalls();
  }

  std::unique_ptr<CAppWithWorker> world;
  CLogLines lines;
};

TEST_F(CAppLogTest, ChannelsQueueTheirLinesInOrderUnderTheirOwnKinds) {
  App().LogEcho("echo");
  App().LogDebug("debug");
  App().LogInfo("info");
  App().LogWarning("warning");
  App().LogError("error");
  // Still empty here: a channel that called its handlers directly would already have filled the
  // vector.
  EXPECT_TRUE(lines.empty());
  world->RunQueuedCalls();
  const CLogLines expected = {{wxEventType(EVT_LOG_ECHO), "echo"},
                              {wxEventType(EVT_LOG_DEBUG), "debug"},
                              {wxEventType(EVT_LOG_INFO), "info"},
                              {wxEventType(EVT_LOG_WARNING), "warning"},
                              {wxEventType(EVT_LOG_ERROR), "error"}};
  EXPECT_EQ(lines, expected);
}

TEST_F(CAppLogTest, ScriptThreadLinesArriveInOrderWithoutWaitingForTheGui) {
  constexpr int kLines = 200;
  std::thread script([this] {
    for (int i = 0; i < kLines; ++i) App().LogInfo("line " + std::to_string(i));
  });
  // The GUI thread does nothing while the script logs: a channel that
  // waited for it would never return.
  script.join();
  EXPECT_TRUE(lines.empty());
  world->RunQueuedCalls();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  for (int i = 0; i < kLines; ++i) EXPECT_EQ(lines[i].second, "line " + std::to_string(i));
}

// A failed toolkit assertion is a warning in the log: the toolkit's own box
// offers to stop the program without asking about unsaved work.
TEST_F(CAppLogTest, AToolkitAssertionGoesToTheLogNotToABox) {
  // What the toolkit's default handler does in the program.
  App().OnAssertFailure(wxT("filedlg.cpp"), 123, wxT("GetFilterIndex"), wxT("\"Assert failure\""),
                        wxT("bad filter index returned by gtk+"));
  world->RunQueuedCalls();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, wxEventType(EVT_LOG_WARNING));
  EXPECT_NE(lines[0].second.find("bad filter index returned by gtk+"), std::string::npos)
      << lines[0].second;
  EXPECT_TRUE(App().boxes.empty());
}

TEST_F(CAppLogTest, CodeReportShowsTheCustomMessageOnlyWhenThereIsOne) {
  const std::string without = App().GetCodeExceptionText(NTZR::CCodeEx("a.cpp", 1, "f", ""));
  const std::string with = App().GetCodeExceptionText(NTZR::CCodeEx("a.cpp", 1, "f", "broken"));
  EXPECT_EQ(without.find("Custom msg : "), std::string::npos);
  EXPECT_NE(with.find("\nCustom msg : broken\n"), std::string::npos);
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means "begins
  // with".
  EXPECT_EQ(with.rfind("TessoraLib Code Exception, compilation date : ", 0), 0u);
  EXPECT_NE(with.find("\nCommit Hash: "), std::string::npos);
}

TEST_F(CAppLogTest, EveryProgramExceptionReportShowsItsText) {
  const std::string report = App().GetProgramExceptionText();
  EXPECT_EQ(report.rfind("Begin program exception Tessora  ", 0), 0u);
  for (int i = 0; i < 2; ++i) ReportInMainLoop(CAppException("void F()", "CDispPrimSet", 12));
  // Both rounds must show the full report, so a text that is used up or emptied by the first
  // exception fails on the second.
  const std::vector<std::pair<std::string, std::string>> boxes(2, {report, "Frame Error"});
  EXPECT_EQ(App().boxes, boxes);
  EXPECT_EQ(lines, CLogLines(2, {wxEventType(EVT_LOG_ERROR), report}));
}

TEST_F(CAppLogTest, HandlersReportEachKindOfExceptionBeforeTheWorkerExists) {
  ASSERT_EQ(App().GetWorker(), nullptr);
  ReportInMainLoop(NTZR::CEx("library says no"));
  ReportInMainLoop(std::bad_alloc());
  ReportInMainLoop(std::runtime_error("foreign"));
  ReportInMainLoop(7);
  // Four exceptions give two lines and two boxes: the library's CEx and the unknown int go to the
  // log, while bad_alloc and runtime_error go to a box.
  const CLogLines expectedLines = {
      {wxEventType(EVT_LOG_ERROR), "library says no"},
      {wxEventType(EVT_LOG_ERROR),
       "Unknown exception catch in OnExceptionInMainLoop. Save your work in a new file, quit "
       "Tessora and reload it with UV mode"}};
  EXPECT_EQ(lines, expectedLines);
  const std::vector<std::pair<std::string, std::string>> expectedBoxes = {
      {"Not enough memory ", "Exception"}, {"foreign", "Exception"}};
  EXPECT_EQ(App().boxes, expectedBoxes);

  try {
    throw 7;
  } catch (...) {
    App().OnUnhandledException();
  }
  world->RunQueuedCalls();
  // The vector still holds the two lines from the reports above, so the new one is read from the
  // back.
  EXPECT_EQ(lines.back().second,
            "Unhandled exception catch in OnUnhandledException. Save your work in a new file, "
            "quit Tessora and reload it with UV mode");
}

}  // namespace
