#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/frame.h>

#include "feature/CTZRStaticBoxSizer.h"
#include "layoutpanels/CFeatureIslandVisibility.h"
#include "mesh/csubmesh.h"
#include "support/panelworld.h"
#include "support/window.h"
#include "support/windowtest.h"
#include "testsupport/meshfolder.h"

namespace {

using NTZRAppTest::CPanelWorld;
using Panel = CFeatureIslandVisibility;

constexpr int kCommandHide = 28;
constexpr int kPointMode = 0;
constexpr int kIslandMode = 3;

// The island visibility window, as a viewport's option bar holds it, in a
// shown frame over the program's registry, suzanne_uv.obj loaded; clicked
// with the real pointer.
class IslandVisibilityWindowExclusiveTest : public NTZRAppTest::CWindowTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    TESSORA_REQUIRE_MESH_FOLDER();
    CWindowTest::SetUp();
    if (frame == nullptr) return;
    world = std::make_unique<CPanelWorld>();
    world->Load("suzanne_uv.obj", true);
    window = dynamic_cast<Panel::CWindowIslandVisibility*>(
        world->App()
            .GetFeatureToSet(Panel::FEATURE_ID)
            ->BuildUI(panel, Panel::FEATURE_ID, 0, wxDefaultSize, ""));
    frame->SetSize(wxSize(700, 160));
    Layout();
    world->App().UpdateUIRecursive();
    Yield();
  }
  void TearDown() override {
    CWindowTest::TearDown();
    world.reset();
  }

  wxWindow& Button(int id) {
    return *world->App().GetFeatureToSet(Panel::FEATURE_ID)->GetFeatureToSet(id)->m_windows.at(0);
  }
  void Click(wxWindow& button) {
    world->App().issued.clear();
    NTZRAppTest::ClickAt(button,
                         wxPoint(button.GetClientSize().x / 2, button.GetClientSize().y / 2));
    world->World().CollectUntilReady();
    Yield();
  }

  std::unique_ptr<CPanelWorld> world;
  Panel::CWindowIslandVisibility* window = nullptr;
};

TEST_F(IslandVisibilityWindowExclusiveTest, IsolClickIsolatesTheSelectedIslandAndCountsTheRest) {
  ASSERT_NE(window, nullptr);
  world->SetElementMode(kIslandMode);
  world->SelectIslands({1});
  Click(Button(Panel::kIsolateSelected));
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{kCommandHide});
  const std::uint32_t islands = world->Mesh().GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    EXPECT_EQ(world->Mesh().GetIsland(i).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE), i == 1)
        << "island " << i;
  }
  EXPECT_EQ(window->hidden->GetTitle(), wxString::Format("%u Hidden", islands - 1));
  EXPECT_EQ(window->selected->GetTitle(), "1 Selected");
  EXPECT_EQ(window->notFlat->GetTitle(), "0 3D");

  // In point mode with nothing under the pointer: the box, and no request.
  world->SetElementMode(kPointMode);
  world->App().boxes.clear();
  Click(Button(Panel::kIsolateSelected));
  EXPECT_TRUE(world->IssuedIds().empty());
  ASSERT_EQ(world->App().boxes.size(), 1u);
  EXPECT_EQ(world->App().boxes[0].second, "You are not in island selection mode");

  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "island_visibility_window");
  EXPECT_FALSE(shot.empty());
}

}  // namespace
