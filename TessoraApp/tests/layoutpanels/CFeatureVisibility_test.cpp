/*
 * Presses the hide, isolate and show all buttons of the visibility panel and checks the hide
 * command they issue, or the message box that appears when nothing is selected. The element mode
 * decides which kind of element a press is about, so it is set before the selection and the press.
 * Where the effect matters, the visible property is read back from the mesh's edges and islands.
 * Some tests also use the island visibility panel to hide an island first.
 */
#include "layoutpanels/CFeatureVisibility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureIslandVisibility.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelworldtest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using Panel = CFeatureVisibility;

// The panel of the program's registry on suzanne_uv.obj.
class CFeatureVisibilityTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureVisibilityTest() : CPanelWorldTest("suzanne_uv.obj") {}

  // Counts within the latest press; at() throws if that press issued fewer commands.
  const CVal& Parameters(std::size_t i) { return *world->App().issued.at(i).parameters; }
  // Reads the edge's own flag, which is separate from the flag of its island.
  bool EdgeVisible(std::uint32_t edge) {
    return world->Mesh().GetEdge(edge).HasProperty(NTZR::CEdgeUV::PROPERTY_VISIBLE);
  }
  bool IslandVisible(std::uint32_t island) {
    return world->Mesh().GetIsland(island).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  }
};

// One command serves both buttons: the chosen option is a boolean key, PrimType follows the
// element mode, and UseList holds the selected ids. In mode 1 with edges 0 and 1 selected, Isolate
// sends PrimType "Edge", Isolate true and UseList 0, 1.
TEST_F(CFeatureVisibilityTest, HideAndIsolateNameTheSelectionOfTheElementMode) {
  struct SCase {
    int elementMode;
    const char* primType;
    int button;
    const char* option;
  };
  const SCase cases[] = {
      {0, "Vertex", TZRID_HIDE_SELECTED_UI, "Hide"},
      {1, "Edge", TZRID_ISOLATE_SELECTED_UI, "Isolate"},
      // The polygon mode's elements are its triangles.
      {2, "Triangle", TZRID_HIDE_SELECTED_UI, "Hide"},
      {3, "Island", TZRID_ISOLATE_SELECTED_UI, "Isolate"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.primType);
    world->SetElementMode(c.elementMode);
    world->Select(c.primType, {0, 1});
    world->Press(Panel::FEATURE_ID, c.button);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_HIDE});
    EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), c.primType);
    EXPECT_TRUE(Parameters(0).GetBoolByPath(c.option));
    EXPECT_EQ(Parameters(0).GetIntsByPath("UseList"), (std::vector<int>{0, 1}));
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
    // Undoes the hiding before the next round, since hidden elements may not count as selected.
    world->Press(Panel::FEATURE_ID, TZRID_SHOW_ALL_UI);
  }
}

TEST_F(CFeatureVisibilityTest, AnEmptySelectionIsABoxAndSendsNothing) {
  world->SetElementMode(1);
  world->SelectEdges({});
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_SELECTED_UI);
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_SELECTED_UI);
  // Selected islands that are hidden are no selection.
  world->SetElementMode(3);
  world->SelectIslands({1});
  // Island 1 stays selected but is now hidden, so the isolate press that follows finds nothing to
  // work on.
  world->Press(CFeatureIslandVisibility::FEATURE_ID, TZRID_HIDE_SELECTED_ISLANDS_UI);
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_SELECTED_UI);
  // Covers the last press only, as the list starts anew each time. The boxes below add up over the
  // whole test: three from the four presses, none of them from hiding the island.
  EXPECT_TRUE(world->IssuedIds().empty());
  using Box = std::pair<std::string, std::string>;
  EXPECT_EQ(world->App().boxes,
            (std::vector<Box>{
                {"Please select something you want to hide.", "Current selection is empty."},
                {"Please select something to isolate.", "Current selection is empty."},
                {"Please select something to isolate.", "Current selection is empty."}}));
}

TEST_F(CFeatureVisibilityTest, ShowAllInEdgeModeShowsTheEdgesAndLeavesHiddenIslandsHidden) {
  world->SetElementMode(3);
  world->SelectIslands({1});
  world->Press(CFeatureIslandVisibility::FEATURE_ID, TZRID_HIDE_SELECTED_ISLANDS_UI);
  // Taken from island 0, which stays visible, so the edge's state does not depend on the hidden
  // island 1.
  const auto edge =
      static_cast<std::uint32_t>(NTZRAppTest::FirstPolygonSide(world->Mesh().GetIsland(0)));
  world->SetElementMode(1);
  world->SelectEdges({int(edge)});
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_SELECTED_UI);
  // Without this the later check that the edge is visible would also pass if the hiding had done
  // nothing.
  ASSERT_FALSE(EdgeVisible(edge));

  world->Press(Panel::FEATURE_ID, TZRID_SHOW_ALL_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_HIDE});
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Edge");
  EXPECT_TRUE(Parameters(0).GetBoolByPath("Show"));
  // Show all names no ids; UseAll stands for every element of the mode's type.
  EXPECT_TRUE(Parameters(0).GetBoolByPath("UseAll"));
  EXPECT_TRUE(EdgeVisible(edge));
  // The command was for edges only, so the flag of the island hidden earlier must not change.
  EXPECT_FALSE(IslandVisible(1));
  EXPECT_TRUE(IslandVisible(0));
}

}  // namespace
