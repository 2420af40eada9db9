/*
 * Presses the island visibility panel's buttons and follows each press through to its effect. A
 * test sets the element mode, the selection and the hovered island, presses a button, then checks
 * the issued commands with their parameters, the visible flags of the mesh's islands, and the
 * message boxes shown when there is no island to act on. The issued commands are those of the last
 * press alone, whereas the boxes add up over a test. The last test builds windows as well and
 * reads the counts in their titles.
 */
#include "layoutpanels/CFeatureIslandVisibility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "feature/CEditMode.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/csubmesh.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/objtestreader.h"
#include "value/cprogress.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using Panel = CFeatureIslandVisibility;

// The panel of the program's registry on suzanne_uv.obj (five islands,
// unfolded), in edge mode with nothing selected and nothing hovered.
class CFeatureIslandVisibilityTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureIslandVisibilityTest() : CPanelWorldTest("suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    world->SetElementMode(kEdgeMode);
  }

  // An index past the issued commands throws through at() instead of reading beyond the list.
  const CVal& Parameters(std::size_t i) { return *world->App().issued.at(i).parameters; }
  // Writes the island slot whatever the current element mode is, so a test in edge mode can hover
  // an island too; -1 means none.
  void Hover(int island) { world->Viewport().hovered[kIslandMode] = island; }
  std::vector<bool> Visibility() {
    std::vector<bool> visible;
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
      visible.push_back(world->Mesh().GetIsland(i).HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE));
    }
    return visible;
  }
  // The visibility of every island when exactly these are visible.
  std::vector<bool> Only(const std::set<int>& visible) {
    std::vector<bool> flags;
    // With five islands, Only({1}) gives false, true, false, false, false. An id the mesh does not
    // have is ignored without notice.
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
      flags.push_back(visible.count(int(i)) == 1);
    }
    return flags;
  }
  // The ids ascend from 0, and that order matters because the command's list is compared element
  // by element. The count is read from the mesh at each call, so it follows a reload.
  std::vector<int> AllIslands() {
    std::vector<int> all;
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) all.push_back(int(i));
    return all;
  }
  // The one hide command of the last press, with the options it must turn
  // on and the island list it must name.
  void ExpectHide(const std::set<std::string>& options,
                  const std::optional<std::vector<int>>& ids) {
    // This has to hold before the parameters of command 0 are read. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_HIDE});
    const CVal& parameters = Parameters(0);
    EXPECT_EQ(parameters.GetStringByPath("PrimType"), "Island");
    // All five options are looked up, not just the expected ones, so a surplus option fails. An
    // option that is off must be absent, not present with the value false.
    for (const char* option : {"Hide", "Isolate", "Show", "UseAll", "Deselect"}) {
      EXPECT_EQ(parameters.Exists(option), options.count(option) == 1) << option;
      if (options.count(option) == 1) {
        EXPECT_TRUE(parameters.GetBoolByPath(option)) << option;
      }
    }
    // No value and an empty list are different cases: nullopt demands that UseList is missing, as
    // for showing all, while an empty vector demands a list that is there and names no island.
    EXPECT_EQ(parameters.Exists("UseList"), ids.has_value());
    if (ids) {
      EXPECT_EQ(parameters.GetIntsByPath("UseList"), *ids);
    }
    EXPECT_TRUE(world->App().issued.at(0).echo);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  }
};

TEST_F(CFeatureIslandVisibilityTest, OutsideIslandModeTheHoveredIslandIsIsolatedAndNothingIsABox) {
  Hover(1);
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_SELECTED_ISLANDS_UI);
  ExpectHide({"Isolate"}, std::vector<int>{1});
  EXPECT_EQ(Visibility(), Only({1}));

  // In edge mode with nothing hovered there is no target left, so the press ends in a box and no
  // command.
  Hover(-1);
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_SELECTED_ISLANDS_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  ASSERT_EQ(world->App().boxes.size(), 1u);
  EXPECT_EQ(world->App().boxes[0].second, "You are not in island selection mode");
  EXPECT_EQ(world->App().boxes[0].first,
            "To isolate or hide an island you have two options:\n\n1- Move the mouse pointer over "
            "an island and press the button's hotkey.\n2- Switch to island selection mode, then "
            "select island(s) and click on the button or press the button's hotkey.");

  // In island mode with nothing selected the other box.
  world->SetElementMode(kIslandMode);
  // The hover is still -1 from above, so with the selection emptied neither source names an
  // island.
  world->SelectIslands({});
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_SELECTED_ISLANDS_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  ASSERT_EQ(world->App().boxes.size(), 2u);
  EXPECT_EQ(world->App().boxes[1].second,
            "Current selection is empty and the mouse pointer is not over an island.");
}

TEST_F(CFeatureIslandVisibilityTest, InIslandModeTheSelectionWinsOverTheHoveredIsland) {
  world->SetElementMode(kIslandMode);
  world->SelectIslands({0, 1});
  // Island 2 is outside the selection, so the list in the command tells which source was used.
  Hover(2);
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_SELECTED_ISLANDS_UI);
  ExpectHide({"Hide"}, std::vector<int>{0, 1});
  EXPECT_EQ(Visibility(), Only({2, 3, 4}));

  // Hidden selected islands are no selection: the hovered one is taken.
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_SELECTED_ISLANDS_UI);
  // Islands 0 and 1 were hidden by the press before, which leaves the hovered island 2 as the
  // target.
  ExpectHide({"Isolate"}, std::vector<int>{2});
}

TEST_F(CFeatureIslandVisibilityTest, FlatnessFollowsTheDisplayAndIsolatingNoIslandHidesAll) {
  // Every island of suzanne_uv.obj is unfolded: none is 3D.
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_NON_FLATS_UI);
  // The empty list is still sent with Isolate: nothing is on the list, so all five islands become
  // hidden.
  ExpectHide({"Isolate", "Deselect"}, std::vector<int>{});
  EXPECT_EQ(Visibility(), Only({}));

  // Brings the islands back after the press above hid them all.
  world->Press(Panel::FEATURE_ID, TZRID_SHOW_ALL_ISLANDS_UI);
  ExpectHide({"Show", "UseAll"}, std::nullopt);
  EXPECT_EQ(Visibility(), Only({0, 1, 2, 3, 4}));

  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_FLATS_UI);
  ExpectHide({"Isolate", "Deselect"}, AllIslands());

  // Read without its UVs, every island waits for its first unfold.
  world->Load("suzanne_uv.obj", false);
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_FLATS_UI);
  ExpectHide({"Isolate", "Deselect"}, std::vector<int>{});
  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_NON_FLATS_UI);
  // The list is taken from the reloaded mesh, which has three islands without its UVs, so it is 0,
  // 1, 2 here and not the five from before.
  ExpectHide({"Isolate", "Deselect"}, AllIslands());
}

TEST_F(CFeatureIslandVisibilityTest, NonManifoldIslandsAreThoseWhoseEulerCharacteristicIsNotOne) {
  // A quad (a disc, 1), a closed cube (2) and a ring whose hole stays open
  // (0), as islands of one document.
  const std::vector<NTZR::CVector3> positions = {
      {10, 0, 0},  {11, 0, 0}, {11, 1, 0}, {10, 1, 0},  // quad
      {20, 0, 0},  {21, 0, 0}, {21, 1, 0}, {20, 1, 0},  // cube
      {20, 0, 1},  {21, 0, 1}, {21, 1, 1}, {20, 1, 1},  //
      {-2, -2, 0}, {2, -2, 0}, {2, 2, 0},  {-2, 2, 0},  // ring
      {-1, -1, 0}, {1, -1, 0}, {1, 1, 0},  {-1, 1, 0}};
  // The first polygon is the quad, the next six the cube, the last four the ring. No vertex index
  // is shared between the pieces, which keeps them separate islands. Vertices minus edges plus
  // faces gives 4 - 4 + 1 = 1, 8 - 12 + 6 = 2 and 8 - 12 + 4 = 0.
  const std::vector<std::vector<std::uint32_t>> polygons = {
      {0, 1, 2, 3},  //
      {4, 7, 6, 5},  {8, 9, 10, 11},   {4, 5, 9, 8},     {5, 6, 10, 9},    {6, 7, 11, 10},
      {7, 4, 8, 11}, {12, 13, 17, 16}, {13, 14, 18, 17}, {14, 15, 19, 18}, {15, 12, 16, 19}};
  // Each polygon is cut into two triangles from its first corner: {4, 7, 6, 5} gives 4, 7, 6 and
  // 4, 6, 5. This works for four corners only; the 11 quads make 66 indices.
  std::vector<std::uint32_t> fans;
  for (const auto& polygon : polygons)
    fans.insert(fans.end(),
                {polygon[0], polygon[1], polygon[2], polygon[0], polygon[2], polygon[3]});
  NTZR::CProgress progress;
  world->Mesh().BuildFromTriangulatedPolygons(progress, positions, NTZRTest::MakePolygons(polygons),
                                              fans, false);
  // A multiset leaves open which piece became which island, while nonDiscs collects the ids in the
  // mesh's own ascending order for the comparison with the command's list.
  std::multiset<int> eulers;
  std::vector<int> nonDiscs;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
    const int euler = world->Mesh().GetIsland(i).GetIntByPath("Genus.Euler");
    eulers.insert(euler);
    if (euler != 1) nonDiscs.push_back(int(i));
  }
  ASSERT_EQ(eulers, (std::multiset<int>{0, 1, 2}));

  world->Press(Panel::FEATURE_ID, TZRID_ISOLATE_NON_MANIFOLD_UI);
  ExpectHide({"Isolate", "Deselect"}, nonDiscs);
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_NON_MANIFOLD_UI);
  ExpectHide({"Hide", "Deselect"}, nonDiscs);
}

TEST_F(CFeatureIslandVisibilityTest, AutoIsolatesTheIslandsOfTheSelectedEdgesAndOffShowsAll) {
  // One side of one polygon is enough to stand for its island: selecting it must leave island 2
  // alone visible.
  const int edge = NTZRAppTest::FirstPolygonSide(world->Mesh().GetIsland(2));
  world->SelectEdges({edge});
  world->Press(Panel::FEATURE_ID, TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI, 1);
  // The order counts: first the mode variable is set, then the selection is issued again with
  // AutoHideIslands, and that second command does the isolating.
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_SELECT}));
  EXPECT_EQ(Parameters(0).GetStringByPath("Path"), "Vars.EditMode.AutoHideMode");
  EXPECT_TRUE(Parameters(1).GetBoolByPath("AutoHideIslands"));
  EXPECT_TRUE(Parameters(1).GetBoolByPath("List"));
  EXPECT_EQ(Parameters(1).GetStringByPath("PrimType"), "Edge");
  EXPECT_TRUE(world->App().GetEditMode().GetAutoHideMode());
  EXPECT_EQ(Visibility(), Only({2}));

  // Off in edge mode shows the edges only: the islands stay as they are.
  world->Press(Panel::FEATURE_ID, TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI, 0);
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_HIDE}));
  EXPECT_EQ(Parameters(1).GetStringByPath("PrimType"), "Edge");
  EXPECT_FALSE(world->App().GetEditMode().GetAutoHideMode());
  EXPECT_EQ(Visibility(), Only({2}));

  // Off in island mode brings every island back.
  world->SetElementMode(kIslandMode);
  // The mode is already off, yet the press issues both commands again. Only island 2 is visible up
  // to here, so the full set at the end is the work of this press.
  world->Press(Panel::FEATURE_ID, TZRID_AUTO_ISOLATE_ISLANDS_ENABLE_UI, 0);
  ASSERT_EQ(world->IssuedIds(), (std::vector<int>{TZRID_CMD_SET, TZRID_CMD_HIDE}));
  EXPECT_EQ(Parameters(1).GetStringByPath("PrimType"), "Island");
  EXPECT_TRUE(Parameters(1).GetBoolByPath("Show"));
  EXPECT_TRUE(Parameters(1).GetBoolByPath("UseAll"));
  EXPECT_EQ(Visibility(), Only({0, 1, 2, 3, 4}));
}

TEST_F(CFeatureIslandVisibilityTest, EveryWindowTitlesTheHiddenSelectedAndThreeDimensionalIslands) {
  wxFrame frame(nullptr, wxID_ANY, "island visibility");
  CFeature& panel = *world->App().GetFeatureToSet(Panel::FEATURE_ID);
  std::vector<Panel::CWindowIslandVisibility*> windows;
  // One panel builds two windows, so the checks below show that a refresh reaches both and not
  // just the latest.
  for (int k = 0; k < 2; ++k) {
    windows.push_back(dynamic_cast<Panel::CWindowIslandVisibility*>(
        panel.BuildUI(&frame, Panel::FEATURE_ID, 0, wxDefaultSize, "")));
    ASSERT_NE(windows.back(), nullptr);
  }
  EXPECT_EQ(windows[0]->hidden->GetTitle(), "Hidden") << "the layout's titles until a refresh";

  world->SetElementMode(kIslandMode);
  world->SelectIslands({0, 2});
  // Hovering island 1 must not add to the count: the selection 0 and 2 is what gets hidden, hence
  // "2 Hidden".
  Hover(1);
  world->Press(Panel::FEATURE_ID, TZRID_HIDE_SELECTED_ISLANDS_UI);
  for (const Panel::CWindowIslandVisibility* window : windows) {
    EXPECT_EQ(window->hidden->GetTitle(), "2 Hidden");
    EXPECT_EQ(window->selected->GetTitle(), "2 Selected") << "hidden islands stay selected";
    EXPECT_EQ(window->notFlat->GetTitle(), "0 3D");
    // This title carries no count, unlike the other three.
    EXPECT_EQ(window->nonManifold->GetTitle(), "Non-Manifold");
  }

  // Loading alone must renew the titles, with no press in between: the hidden count falls from 2
  // to 0 and all three islands are 3D.
  world->Load("suzanne_uv.obj", false);
  // Without its UVs the mesh is its three pieces.
  EXPECT_EQ(windows[1]->notFlat->GetTitle(), "3 3D");
  EXPECT_EQ(windows[1]->hidden->GetTitle(), "0 Hidden");
  // Child windows are deleted at once by Destroy, so the pointers in the vector must not be used
  // after this loop.
  for (wxWindow* window : windows) window->Destroy();
}

}  // namespace
