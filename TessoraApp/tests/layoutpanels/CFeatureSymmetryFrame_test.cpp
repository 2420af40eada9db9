#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureSymmetry.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "support/programframetest.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "toolpanels/CFeatureEditModeToolBar.h"

namespace {

using S = CFeatureSymmetry;

constexpr const char* kShownPath = "Vars.UI.Display.DialogSymmetryShown";

// The program's frame as start-up makes it: the frame first, then the
// registry (the symmetry dialog is built over the frame), then the frame's
// windows; suzanne is the document.
class CFeatureSymmetryFrameTest : public NTZRAppTest::CProgramFrameTest {
 protected:
  CFeatureSymmetryFrameTest() : CProgramFrameTest(EOrder::FrameFirst) {}

  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    CProgramFrameTest::SetUp();
    if (IsSkipped()) return;
    app->ImportWithUVs(NTZRTest::MeshPath("suzanne_uv.obj"));
    NTZRAppTest::YieldFor(20);
  }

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
                          ->GetFeatureToSet(TZRID_SHOW_SYMMETRY_DIALOG_UI);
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
  Send(*App().GetFeatureToSet(TZRID_SYMMETRY_ENABLED_UI), wxEVT_TOGGLEBUTTON, 1);
  ASSERT_TRUE(App().GetBoolByPath("Lib.Mesh.SymPlane.Enabled"));
  Send(*App().GetFeatureToSet(S::FEATURE_ID)->GetFeatureToSet(TZRID_SYMMETRY_SET_BBOXCENTER_UI),
       wxEVT_BUTTON, 0);
  // The echo of the command and the text, as the event loop delivers them.
  app->RunQueuedCalls();
  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
            "Symmetry axis centered on last highlighted primitive.");
}

}  // namespace
