/*
 * Brings up the program's frame and features around a throwaway settings folder, then takes them
 * down in reverse. The folder is in place before the application is made, and is deleted only
 * after the application and the settings override have gone.
 */
#include "support/programframetest.h"

#include <unistd.h>

#include <string>
#include <utility>

#include <wx/image.h>

#include "shell/CFrame.h"
#include "support/gui.h"
#include "support/window.h"

namespace NTZRAppTest {

CProgramFrameTest::CProgramFrameTest(EOrder order, CAppWithWorker::EWorker worker, EShow show,
                                     std::function<std::unique_ptr<CBoxRecordingApp>()> makeApp)
    : m_order(order), m_worker(worker), m_show(show), m_makeApp(std::move(makeApp)) {}

void CProgramFrameTest::SetUp() {
  if (!EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  // The process id keeps test processes running side by side apart; whatever an earlier test left
  // under that name is cleared first.
  folder = std::filesystem::temp_directory_path() / ("tessora-frame-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  settings = std::make_unique<CScopedSettingsFolder>(folder);
  app = m_makeApp ? std::make_unique<CAppWithWorker>(m_worker, m_makeApp)
                  : std::make_unique<CAppWithWorker>(m_worker);
  // wxImage keeps its handlers for the whole process, so a later test here finds the first one's.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  if (m_order == EOrder::FrameFirst) {
    frame = new CFrame(App());
    App().BuildFeatures();
  } else {
    App().BuildFeatures();
    frame = new CFrame(App());
  }
  frame->BuildUI();
  if (m_show == EShow::Hidden) return;
  frame->Show();
  YieldFor(20);
}

void CProgramFrameTest::TearDown() {
  // Null when SetUp skipped before making the application.
  if (app) {
    if (App().GetFrame() != nullptr) App().GetFrame()->Destroy();
    YieldFor(20);
    app.reset();
  }
  settings.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace NTZRAppTest
