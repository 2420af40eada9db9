/*
 * Drives the Seams and Unwrap panels with real clicks and checks what comes out at the other end:
 * the command ids issued, the UVs of the mesh and whether a combo is left pending. The fixture
 * loads the mesh and builds both panels. The test then selects every island, clicks Unfold,
 * switches to point mode and clicks the disabled Cut button.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <wx/frame.h>

#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/window.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::NewVal;
using NTZRAppTest::HasFlippedTriangle;

// The Seams and Unwrap panels built in a shown frame over the program's
// registry, suzanne_uv.obj loaded; clicked with the real pointer.
class UnwrapSeamsWindowExclusiveTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  UnwrapSeamsWindowExclusiveTest() : CPanelWindowTest(EDisplay::Exclusive, "suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    // A skip in the base SetUp merely returns from that function, so without this check the panels
    // would be built for a skipped test.
    if (IsSkipped()) return;
    BuildPanels({TZRID_CUSTOM_SEAMS_UI, TZRID_CUSTOM_UNWRAP_UI}, wxSize(900, 400));
    Refresh();
  }
};

TEST_F(UnwrapSeamsWindowExclusiveTest, UnfoldClickUnfoldsTheSelectionAndCutIsDeadInPointMode) {
  world->SetVar("Prefs.TriangleFlipsOn", NewVal(true));
  world->SetElementMode(kIslandMode);
  std::vector<int> all;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) all.push_back(int(i));
  world->SelectIslands(all);
  Refresh();
  // A copy taken before the click; island 0 stands for the whole selection when the UVs are
  // compared afterwards.
  const std::vector<NTZR::CVector3> before = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0));

  Click(Window(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI));
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{6});
  EXPECT_NE(NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0)), before)
      << "the click unfolded the islands";
  EXPECT_FALSE(HasFlippedTriangle(world->Mesh()));

  world->SetElementMode(kPointMode);
  Refresh();
  wxWindow& cut = Window(TZRID_CUSTOM_SEAMS_UI, TZRID_CUT_UI);
  EXPECT_FALSE(cut.IsEnabled());
  world->Viewport().hovered[1] = 0;
  Click(cut);
  EXPECT_TRUE(world->IssuedIds().empty()) << "a disabled Cut posts nothing";
  EXPECT_FALSE(world->App().IsComboPending());

  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "unwrap_seams_panels");
  EXPECT_FALSE(shot.empty());
}

}  // namespace
