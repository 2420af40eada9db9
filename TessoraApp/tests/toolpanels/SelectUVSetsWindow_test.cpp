/*
 * Drives the Select and UV sets panels with pointer clicks and checks what reaches the world: the
 * command ids issued, the message boxes raised and the resulting mesh or library state. The
 * fixture builds both panels for each test, which then prepares its state, clicks and compares.
 * Ids, boxes and values are all read through the shared world object, so a click that does too
 * much shows up as well as one that does nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <wx/listbox.h>

#include "feature/FeatureIds.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelwindowtest.h"
#include "support/window.h"
#include "toolpanels/CFeatureMultiUVSet.h"
#include "toolpanels/CFeatureSelect.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::NewVal;
using Box = std::pair<std::string, std::string>;

// The Select and UV sets panels built in a shown frame over the program's
// registry, suzanne_uv.obj loaded; clicked with the real pointer.
class SelectUVSetsWindowExclusiveTest : public NTZRAppTest::CPanelWindowTest {
 protected:
  SelectUVSetsWindowExclusiveTest() : CPanelWindowTest(EDisplay::Exclusive, "suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWindowTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so it is tested here before the
    // panels are built.
    if (IsSkipped()) return;
    BuildPanels({CFeatureSelect::FEATURE_ID, CFeatureMultiUVSet::FEATURE_ID}, wxSize(500, 400));
    RefreshWithData();
  }

  // Looked up anew at each call; a feature of another type makes the reference cast throw instead
  // of giving a null.
  wxListBox& List() {
    return *dynamic_cast<CFeatureMultiUVSet&>(
                *world->App().GetFeatureToSet(CFeatureMultiUVSet::FEATURE_ID))
                .GetList();
  }
};

TEST_F(SelectUVSetsWindowExclusiveTest, SelectAllSelectsEveryVisibleEdge) {
  NTZR::CVal hide(NTZR::CVal::TYPE_TABLE);
  hide.Add("PrimType", NewVal(std::string("Island")));
  hide.Add("Hide", NewVal(true));
  // Island 0 alone is hidden, so the mesh has edges that must stay unselected beside edges that
  // must be selected.
  hide.Add("UseList", NewVal(std::vector<int>{0}));
  world->World().RunCommand(TZRID_CMD_HIDE, hide);
  world->SetElementMode(kEdgeMode);
  world->SelectEdges({});
  RefreshWithData();

  Click(Window(CFeatureSelect::FEATURE_ID, TZRID_SELECTION_ALL_UI));
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{38});
  const NTZR::CMultiMeshUV& mesh = world->Mesh();
  std::size_t selected = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    const bool visible = island.HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
    EXPECT_EQ(visible, i != 0);
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      const NTZR::CEdgeUV& edge = island.GetEdge(e);
      // Edges inside a polygon are left out of the comparison, whatever their selected flag says.
      if (edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      const bool isSelected = edge.HasProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
      EXPECT_EQ(isSelected, visible) << "island " << i << " edge " << e;
      selected += isSelected;
    }
  }
  // Without this the loops would also pass if every edge had been skipped.
  EXPECT_GT(selected, 0u);
}

TEST_F(SelectUVSetsWindowExclusiveTest, DeleteWithTheLastSetShowsItsBoxAndChangesNothing) {
  const std::string name = world->App().GetLib().GetStringByPath("CurrentUVSetName");
  ASSERT_EQ(List().GetCount(), 1u);
  wxWindow& erase = Window(CFeatureMultiUVSet::FEATURE_ID, TZRID_MULTI_UV_SET_DELETE_UI);
  Click(erase);
  EXPECT_TRUE(world->App().boxes.empty()) << "nothing chosen: nothing happens";

  ClickAt(List(), wxPoint(10, 6));
  ASSERT_EQ(List().GetSelection(), 0) << "the click chose the set";
  EXPECT_TRUE(world->IssuedIds().empty()) << "a single click only chooses";
  // The same button now has a chosen set to act on, so the refusal comes from the count of one,
  // not from an empty choice.
  Click(erase);
  EXPECT_EQ(world->App().boxes, (std::vector<Box>{{"Cannot delete the last UV Set.", "Error"}}));
  EXPECT_TRUE(world->IssuedIds().empty());
  EXPECT_EQ(world->App().GetLib().GetTableByPath("UVSets").Size(), 1u);
  EXPECT_EQ(world->App().GetLib().GetStringByPath("CurrentUVSetName"), name);

  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "select_uvsets_panels");
  EXPECT_FALSE(shot.empty());
}

}  // namespace
