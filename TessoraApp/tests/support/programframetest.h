#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "support/appwithworker.h"
#include "support/settingsfolder.h"

class CFrame;

namespace NTZRAppTest {

// The program's frame over the whole registry, with the PNG handler that
// start-up registers, the frame's windows built; the settings folder is a
// folder of the process's own, removed afterwards. Skips without a display.
// A fixture that adds to SetUp calls this one first and returns when it
// skipped.
class CProgramFrameTest : public testing::Test {
 protected:
  // FrameFirst: start-up's order (the frame, then the registry), which
  // features that build windows over the frame need.
  enum class EOrder { RegistryFirst, FrameFirst };
  // Shown: shown at the end of SetUp, the event loop run once.
  enum class EShow { Shown, Hidden };
  // makeApp: the application of the test's own class; empty: a
  // CBoxRecordingApp.
  explicit CProgramFrameTest(EOrder order = EOrder::RegistryFirst,
                             CAppWithWorker::EWorker worker = CAppWithWorker::EWorker::Inline,
                             EShow show = EShow::Shown,
                             std::function<std::unique_ptr<CBoxRecordingApp>()> makeApp = {});

  void SetUp() override;
  // The frame goes first, and the event loop runs while its application is
  // still there: its windows call into the features on their way out.
  void TearDown() override;

  CBoxRecordingApp& App() { return **app; }

  // The settings folder's parent ("APPDATA"), free for the test's files.
  std::filesystem::path folder;
  std::unique_ptr<CScopedSettingsFolder> settings;
  std::unique_ptr<CAppWithWorker> app;
  CFrame* frame = nullptr;

 private:
  EOrder m_order;
  CAppWithWorker::EWorker m_worker;
  EShow m_show;
  std::function<std::unique_ptr<CBoxRecordingApp>()> m_makeApp;
};

}  // namespace NTZRAppTest
