/*
 * Clicks the isolate button of the island visibility panel in two situations and checks what
 * reaches the program. With one island selected in island mode, a single hide request goes out and
 * the panel's counters follow it. In point mode a message box appears and no request is issued.
 * The fixture builds the panel once, and the second half of the test runs on the state the first
 * half left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <wx/frame.h>

#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureIslandVisibility.h"
#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/window.h"

namespace {

using namespace NTZRAppTest::AppIds;
using Panel = CFeatureIslandVisibility;

// The island visibility window, as a viewport's option bar holds it, in a
// shown frame over the program's registry, suzanne_uv.obj loaded; clicked
// with the real pointer.
class IslandVisibilityWindowExclusiveTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  IslandVisibilityWindowExclusiveTest() : CPanelWindowTest(EDisplay::Exclusive, "suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    if (IsSkipped()) return;
    // The cast gives null if the built panel has another type; the test asserts on it before
    // reading the counters.
    window = dynamic_cast<Panel::CWindowIslandVisibility*>(BuildPanel(Panel::FEATURE_ID));
    frame->SetSize(wxSize(700, 160));
    Layout();
    Refresh();
  }

  wxWindow& Button(int id) { return Window(Panel::FEATURE_ID, id); }

  Panel::CWindowIslandVisibility* window = nullptr;
};

TEST_F(IslandVisibilityWindowExclusiveTest, IsolClickIsolatesTheSelectedIslandAndCountsTheRest) {
  ASSERT_NE(window, nullptr);
  world->SetElementMode(kIslandMode);
  world->SelectIslands({1});
  Click(Button(TZRID_ISOLATE_SELECTED_ISLANDS_UI));
  // Isolating is carried out as one hide request, whose effect is that island 1 alone stays
  // visible.
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_HIDE});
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
  // Emptied so that the size check below counts only the box raised by the next click.
  world->App().boxes.clear();
  Click(Button(TZRID_ISOLATE_SELECTED_ISLANDS_UI));
  EXPECT_TRUE(world->IssuedIds().empty());
  ASSERT_EQ(world->App().boxes.size(), 1u);
  EXPECT_EQ(world->App().boxes[0].second, "You are not in island selection mode");

  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "island_visibility_window");
  EXPECT_FALSE(shot.empty());
}

}  // namespace
