/*
 * Checks two panels end to end: a rotation typed into the transform panel must turn the selected
 * island, and a symmetry dialog button must act only while symmetry is enabled. Each test puts
 * values into the world, refreshes the panels so their controls follow, clears the list of issued
 * commands and then sends real input. Pending work is collected before the command ids and the
 * mesh are read, since the input takes effect through the event loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "feature/CTZRCtrlDouble.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureSymmetry.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/window.h"
#include "toolpanels/CFeatureTransform.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVector3;
using NTZR::NewVal;
using T = CFeatureTransform;
using S = CFeatureSymmetry;

constexpr int kLocalBox = 0;

// The transform panel and the symmetry dialog over the program's registry,
// suzanne_uv.obj loaded, typed into and clicked with the real keyboard and
// pointer.
class TransformSymmetryWindowExclusiveTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  TransformSymmetryWindowExclusiveTest()
      : CPanelWindowTest(EDisplay::Exclusive, "suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    world->SetVar("Vars.EditMode.BoundingBoxMode", NewVal(kLocalBox));
    world->SetElementMode(kIslandMode);
    // Selected before the panel is built, so that its first refresh already has an island to show.
    world->SelectIslands({0});
    BuildPanels({T::FEATURE_ID}, wxSize(700, 200));
    Refresh();
  }
};

TEST_F(TransformSymmetryWindowExclusiveTest, NinetyTypedIntoRwTurnsTheIsland) {
  const double before = world->App().GetFeatureToGet(T::FEATURE_ID)->GetDoubleByPath("RotW");
  // A start within one degree of 90 would let the test pass with hardly any turn.
  ASSERT_GT(std::fabs(before - 90.0), 1.0);
  const std::vector<CVector3> uvs = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0));
  auto& field = dynamic_cast<CTZRCtrlDouble&>(Window(T::FEATURE_ID, TZRID_TRANSFORM_ROT_W_UI));
  world->App().issued.clear();
  field.GetTextControl()->SetFocus();
  // Selecting the old text makes the typed digits replace it; otherwise 90 would be inserted among
  // the digits already there. The Yield after it lets the focus change be handled before keys go
  // to the focused control.
  field.GetTextControl()->SelectAll();
  Yield();
  wxUIActionSimulator keys;
  keys.Text("90");
  Yield();
  keys.Char(WXK_RETURN);
  Yield();
  world->World().CollectUntilReady();
  Refresh();
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{39});
  EXPECT_NEAR(world->App().GetFeatureToGet(T::FEATURE_ID)->GetDoubleByPath("RotW"), 90.0, 1e-6);
  const std::vector<CVector3> after = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0));
  EXPECT_NE(after, uvs);
  // Turned about the centre: distances to it are kept.
  const NTZR::CVector2 c = world->App().GetGizmoCenter();
  // A sample is enough: indices 0, 17, 34 and so on. The inequality above shows that points moved,
  // and equal distances rule out a change of scale.
  for (std::size_t i = 0; i < uvs.size(); i += 17) {
    EXPECT_NEAR(std::hypot(after[i].x - c.x, after[i].y - c.y),
                std::hypot(uvs[i].x - c.x, uvs[i].y - c.y), 1e-6);
  }
  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "transform_panel");
  EXPECT_FALSE(shot.empty());
}

TEST_F(TransformSymmetryWindowExclusiveTest, WithSymmetryOffYZIsDisabledAndItsClickPostsNothing) {
  world->SetVar("Vars.UI.Display.DialogSymmetryShown", NewVal(true));
  CFeature& symmetry = *world->App().GetFeatureToSet(S::FEATURE_ID);
  wxWindow* dialog = symmetry.BuildUI(frame, S::FEATURE_ID, 3, wxDefaultSize, "Symmetry Dialog");
  // Over the test frame, inside the small screen of the test server.
  dialog->Move(wxPoint(0, 0));
  Refresh();
  ASSERT_TRUE(dialog->IsShown());
  wxWindow& yz = Window(S::FEATURE_ID, TZRID_SYMMETRY_SET_YZ_UI);
  EXPECT_FALSE(yz.IsEnabled());
  // Only what the click issues may count, not the setup before it.
  world->App().issued.clear();
  NTZRAppTest::ClickAt(yz, wxPoint(yz.GetClientSize().x / 2, yz.GetClientSize().y / 2));
  world->World().CollectUntilReady();
  EXPECT_TRUE(world->IssuedIds().empty()) << "a disabled button posts nothing";

  // Symmetry on: the same click orients the plane.
  world->SetVar("Lib.Mesh.SymPlane.Enabled", NewVal(true));
  // The plane starts facing Z so that the change to X, the normal of the YZ plane, can be seen
  // after the click.
  world->SetVar("Lib.Mesh.SymPlane.Normal", NewVal(CVector3(0, 0, 1)));
  Refresh();
  ASSERT_TRUE(yz.IsEnabled());
  world->App().issued.clear();
  NTZRAppTest::ClickAt(yz, wxPoint(yz.GetClientSize().x / 2, yz.GetClientSize().y / 2));
  world->World().CollectUntilReady();
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{35});
  EXPECT_EQ(world->Mesh().GetVector3dByPath("SymPlane.Normal"), CVector3(1, 0, 0));
  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*dialog), "symmetry_dialog");
  EXPECT_FALSE(shot.empty()) << dialog->GetScreenRect().GetWidth() << "x"
                             << dialog->GetScreenRect().GetHeight();
}

}  // namespace
