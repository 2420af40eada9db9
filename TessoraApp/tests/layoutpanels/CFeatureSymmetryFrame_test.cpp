#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include "layoutpanels/CFeatureSymmetry.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/settingsfolder.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "toolpanels/CFeatureEditModeToolBar.h"

namespace {

namespace fs = std::filesystem;
using NTZR::NewVal;
using NTZRAppTest::CAppWithWorker;
using S = CFeatureSymmetry;

constexpr const char* kShownPath = "Vars.UI.Display.DialogSymmetryShown";

// The program's frame as start-up makes it: the frame first, then the
// registry (the symmetry dialog is built over the frame), then the frame's
// windows.
class CFeatureSymmetryFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    TESSORA_REQUIRE_MESH_FOLDER();
    folder = fs::temp_directory_path() / ("tessora-symmetry-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    settings = std::make_unique<NTZRAppTest::CScopedSettingsFolder>(folder);
    app = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    frame = new CFrame(App());
    App().BuildFeatures();
    frame->BuildUI();
    frame->Show();
    app->ImportWithUVs(NTZRTest::MeshPath("suzanne_uv.obj"));
    NTZRAppTest::YieldFor(20);
  }
  void TearDown() override {
    if (app) {
      if (App().GetFrame() != nullptr) App().GetFrame()->Destroy();
      NTZRAppTest::YieldFor(20);
      app.reset();
    }
    settings.reset();
    fs::remove_all(folder);
  }

  CApp& App() { return **app; }
  wxWindow* Dialog() {
    const auto& windows = App().GetFeatureToGet(S::FEATURE_ID)->m_windows;
    return windows.empty() ? nullptr : windows.front();
  }
  // A command event of a feature's button, then the request collected and
  // the windows refreshed.
  void Send(CFeature& feature, wxEventType type, int on) {
    wxCommandEvent event(type, feature.m_id);
    event.SetInt(on);
    feature.OnCommandEvent(event);
    app->CollectUntilReady();
    App().UpdateUIRecursive();
    NTZRAppTest::YieldFor(20);
  }

  fs::path folder;
  std::unique_ptr<NTZRAppTest::CScopedSettingsFolder> settings;
  std::unique_ptr<CAppWithWorker> app;
  CFrame* frame = nullptr;
};

TEST_F(CFeatureSymmetryFrameTest, TheToolbarShowsTheDialogAndItsCloseBoxHidesIt) {
  wxWindow* dialog = Dialog();
  ASSERT_NE(dialog, nullptr) << "built over the main frame";
  EXPECT_EQ(dialog->GetParent(), frame);
  EXPECT_EQ(static_cast<wxFrame*>(dialog)->GetTitle(), "Symmetry Dialog");
  App().UpdateUIRecursive();
  EXPECT_FALSE(dialog->IsShown());

  CFeature& toggle = *App()
                          .GetFeatureToSet(CFeatureEditModeToolBar::FEATURE_ID)
                          ->GetFeatureToSet(CFeatureEditModeToolBar::kShowSymmetryDialog);
  Send(toggle, wxEVT_TOGGLEBUTTON, 1);
  EXPECT_TRUE(App().GetBoolByPath(kShownPath));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_TRUE(dynamic_cast<S&>(*App().GetFeatureToSet(S::FEATURE_ID)).GetWidget().m_dialogShown);

  // The close box: the window stays, the flag hides it.
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog->GetId());
  close.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(close);
  app->CollectUntilReady();
  App().UpdateUIRecursive();
  EXPECT_FALSE(App().GetBoolByPath(kShownPath));
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(Dialog(), dialog);
  Send(toggle, wxEVT_TOGGLEBUTTON, 1);
  EXPECT_TRUE(dialog->IsShown()) << "shown again, the same window";
}

TEST_F(CFeatureSymmetryFrameTest, BoxCentreSaysSoInTheStatusBar) {
  Send(*App().GetFeatureToSet(S::kEnable), wxEVT_TOGGLEBUTTON, 1);
  ASSERT_TRUE(App().GetBoolByPath("Lib.Mesh.SymPlane.Enabled"));
  Send(*App().GetFeatureToSet(S::FEATURE_ID)->GetFeatureToSet(S::kThroughBoxCenter), wxEVT_BUTTON,
       0);
  // The echo of the command and the text, as the event loop delivers them.
  app->RunQueuedCalls();
  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
            "Symmetry axis centered on last highlighted primitive.");
}

}  // namespace
