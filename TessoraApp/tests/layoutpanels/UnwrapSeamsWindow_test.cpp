#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/frame.h>

#include "support/panelworld.h"
#include "support/window.h"
#include "support/windowtest.h"
#include "testsupport/meshfolder.h"

namespace {

using NTZR::NewVal;
using NTZRAppTest::CPanelWorld;
using NTZRAppTest::HasFlippedTriangle;

constexpr int kSeamsPanel = 295;
constexpr int kUnwrapPanel = 308;
constexpr int kUnfold = 164;
constexpr int kCut = 402;
constexpr int kPointMode = 0;
constexpr int kIslandMode = 3;

// The Seams and Unwrap panels built in a shown frame over the program's
// registry, suzanne_uv.obj loaded; clicked with the real pointer.
class UnwrapSeamsWindowExclusiveTest : public NTZRAppTest::CWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    TESSORA_REQUIRE_MESH_FOLDER();
    CWindowTest::SetUp();
    if (frame == nullptr) return;
    world = std::make_unique<CPanelWorld>();
    world->Load("suzanne_uv.obj", true);
    for (const int id : {kSeamsPanel, kUnwrapPanel}) {
      world->App().GetFeatureToSet(id)->BuildUI(panel, id, 0, wxDefaultSize, "");
    }
    frame->SetSize(wxSize(900, 400));
    Layout();
    Refresh();
  }
  void TearDown() override {
    CWindowTest::TearDown();
    world.reset();
  }

  // The enable states follow the edit mode as after every request.
  void Refresh() {
    world->App().UpdateUIRecursive();
    Yield();
  }
  wxWindow& Button(int panelId, int id) {
    return *world->App().GetFeatureToSet(panelId)->GetFeatureToSet(id)->m_windows.at(0);
  }
  void Click(wxWindow& button) {
    world->App().issued.clear();
    NTZRAppTest::ClickAt(button,
                         wxPoint(button.GetClientSize().x / 2, button.GetClientSize().y / 2));
    world->World().CollectUntilReady();
    Yield();
  }

  std::unique_ptr<CPanelWorld> world;
};

TEST_F(UnwrapSeamsWindowExclusiveTest, UnfoldClickUnfoldsTheSelectionAndCutIsDeadInPointMode) {
  world->SetVar("Prefs.TriangleFlipsOn", NewVal(true));
  world->SetElementMode(kIslandMode);
  std::vector<int> all;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) all.push_back(int(i));
  world->SelectIslands(all);
  Refresh();
  const std::vector<NTZR::CVector3> before = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0));

  Click(Button(kUnwrapPanel, kUnfold));
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{6});
  EXPECT_NE(NTZRAppTest::IslandUVs(world->Mesh().GetIsland(0)), before)
      << "the click unfolded the islands";
  EXPECT_FALSE(HasFlippedTriangle(world->Mesh()));

  world->SetElementMode(kPointMode);
  Refresh();
  wxWindow& cut = Button(kSeamsPanel, kCut);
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
