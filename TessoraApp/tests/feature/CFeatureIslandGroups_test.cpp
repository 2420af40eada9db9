/*
 * Drives the island groups panel through the whole feature registry rather than in isolation. A
 * typical test loads a mesh with UVs, sets the element mode and the selection through commands,
 * sends a button event to a child of the panel, and then reads the resulting group tree and the
 * echoed script lines. Order matters: the features are built before the panel can be looked up,
 * and each press collects the worker's results before anything is checked. A second fixture builds
 * the real controls in a window and looks at their boxes and counts.
 */
#include "feature/CFeatureIslandGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/tglbtn.h>

#include "feature/CAppHost.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"
#include "shell/LogEvents.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/windowtest.h"
#include "testsupport/meshfolder.h"

namespace {

using namespace NTZRAppTest::AppIds;
using namespace std::chrono_literals;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::CAppWithWorker;

// The application's registry with its island groups panel, a shared mesh
// loaded with its UVs, the worker inline; echoed script lines are kept.
class CFeatureIslandGroupsTest : public testing::Test {
 protected:
  // GTEST_SKIP returns at once, so without a display world stays null; the test body is not run in
  // that case, so App() is never reached.
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
    App().BuildFeatures();
    // Each echoed line is appended as UTF-8 in order of arrival, so echoes.back() is the line of
    // the latest command.
    App().Bind(EVT_LOG_ECHO, [this](wxCommandEvent& event) {
      echoes.push_back(std::string(event.GetString().utf8_str()));
    });
  }

  CApp& App() { return **world; }
  CFeatureIslandGroups& Panel() {
    // The cast is to a reference, so an id registered with another class ends in std::bad_cast
    // rather than a null pointer.
    return dynamic_cast<CFeatureIslandGroups&>(
        *App().GetFeatureToSet(TZRID_CUSTOM_ISLAND_GROUPS_UI));
  }
  NTZR::CMultiMeshUV& Mesh() { return App().GetLib().GetMesh(); }

  void Run(int id, const CVal& parameters) { world->RunCommand(id, parameters); }
  // Results are collected before the queued calls are run, so the calls find them in place.
  void Collect() {
    world->CollectUntilReady();
    world->RunQueuedCalls();
  }
  // The assertion leaves this helper alone: the calling test is marked as failed but goes on. More
  // than one island is required because the tests pick several islands by index.
  void Load(const std::string& file) {
    world->ImportWithUVs(NTZRTest::MeshPath(file));
    ASSERT_GT(Mesh().GetIslandsNB(), 1u) << file;
  }
  void SetVar(const std::string& path, const CRef& value) { world->SetValue(path, value); }
  void SetElementMode(int mode) { SetVar("Vars.EditMode.ElementMode", NewVal(mode)); }
  // ResetBefore makes each call replace the earlier selection instead of adding to it, so a test
  // can call this repeatedly with just the islands it wants next.
  void SelectIslands(const std::vector<int>& islands) {
    CVal select(CVal::TYPE_TABLE);
    select.Add("PrimType", NewVal("Island"));
    select.Add("IDs", NewVal(islands));
    select.Add("List", NewVal(true));
    select.Add("Select", NewVal(true));
    select.Add("ResetBefore", NewVal(true));
    Run(38, select);
  }
  // A button of the panel as its window sends it: to the child's handler,
  // which climbs to the panel.
  void Press(int id) {
    // The child is looked up by the same id that the event carries. Collecting before the return
    // lets a test check the group tree directly after the press.
    wxCommandEvent event(wxEVT_BUTTON, id);
    Panel().GetFeatureToSet(id)->OnCommandEvent(event);
    Collect();
  }

  // Name -> the group, for every group below the root.
  std::vector<CFeatureIslandGroups::SGroupEntry> Groups() {
    std::vector<CFeatureIslandGroups::SGroupEntry> groups =
        CFeatureIslandGroups::CollectGroupList();
    // The list starts with the root. The check for an empty list is needed because erasing begin()
    // of an empty vector is undefined.
    if (!groups.empty()) groups.erase(groups.begin());
    return groups;
  }
  // Searches the full list, root included, so "RootGroup" can be found too. The list is a
  // temporary and the returned pointer owns nothing, so it holds just as long as something else
  // keeps the group alive; look the group up again after a press.
  const CVal* FindGroup(const std::string& name) {
    for (const auto& entry : CFeatureIslandGroups::CollectGroupList())
      if (entry.name == name) return entry.group.Get();
    return nullptr;
  }
  // A group without an "IslandIDs" entry counts as having no islands. The ids are sorted so that
  // comparisons don't depend on the order of insertion, and islands of child groups are not
  // included.
  std::vector<int> OwnIslands(const CVal& group) {
    std::vector<int> ids =
        group.Exists("IslandIDs") ? group.GetIntsByPath("IslandIDs") : std::vector<int>();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::unique_ptr<CAppWithWorker> world;
  std::vector<std::string> echoes;
};

// Reads the binders directly after each mode change, with no window and no refresh in between. Of
// the modes 0 to 3, just kIslandMode may enable the three buttons.
TEST_F(CFeatureIslandGroupsTest, EditButtonsAreEnabledOnlyInIslandMode) {
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE("element mode " + std::to_string(mode));
    SetElementMode(mode);
    for (int id : {TZRID_ISLAND_GROUPS_CREATE_UI, 435, TZRID_ISLAND_GROUPS_REMOVE_UI}) {
      EXPECT_EQ(Panel().GetFeatureToGet(id)->m_enableBinder->GetBool(), mode == kIslandMode) << id;
    }
    // A missing binder is expected here, not a binder that happens to yield true.
    EXPECT_FALSE(Panel().GetFeatureToGet(TZRID_ISLAND_GROUPS_STACK_UI)->m_enableBinder)
        << "stacking works in any mode";
  }
}

TEST_F(CFeatureIslandGroupsTest, CreateGroupsTheSelectedIslandsAndAnEmptyGroupIsDeletedAgain) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load("suzanne_uv.obj");
  SetElementMode(kIslandMode);
  // The mesh can bring groups of its own, such as tiles, so the count is compared with this
  // starting value and not with zero.
  const std::size_t groupsBefore = Groups().size();

  Press(TZRID_ISLAND_GROUPS_CREATE_UI);
  EXPECT_EQ(Groups().size(), groupsBefore) << "no island selected: the empty group is removed";
  ASSERT_FALSE(echoes.empty());
  EXPECT_NE(echoes.back().find("TzrIslandGroups("), std::string::npos) << echoes.back();
  EXPECT_NE(echoes.back().find("RootGroup.Children.G0"), std::string::npos) << echoes.back();
  EXPECT_NE(echoes.back().find("AutoDelete=true"), std::string::npos) << echoes.back();

  SelectIslands({1, 3});
  Press(TZRID_ISLAND_GROUPS_CREATE_UI);
  // The name G0 is free again because the empty group of the first press was removed; a leftover
  // would have pushed this one to the next number.
  const CVal* created = FindGroup("G0");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(OwnIslands(*created), (std::vector<int>{1, 3}));

  // Outside island mode the island list is empty, whatever is selected.
  SetElementMode(1);
  // G0 still exists, so a new group that survived would be called G1.
  Press(TZRID_ISLAND_GROUPS_CREATE_UI);
  EXPECT_EQ(FindGroup("G1"), nullptr);
}

// Covers two ways for a group to vanish in one press: G0 is itself selected and dissolves, while
// G1 is not selected but loses its single island.
TEST_F(CFeatureIslandGroupsTest, RemoveDissolvesSelectedGroupsAndHandsIslandsBack) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load("suzanne_uv.obj");
  SetElementMode(kIslandMode);
  SelectIslands({0, 2});
  Press(TZRID_ISLAND_GROUPS_CREATE_UI);  // G0 = {0, 2}
  SelectIslands({4});
  Press(TZRID_ISLAND_GROUPS_CREATE_UI);  // G1 = {4}
  ASSERT_NE(FindGroup("G0"), nullptr);
  ASSERT_NE(FindGroup("G1"), nullptr);

  // G0 selected as a group, island 4 selected as an island.
  CVal selectGroup(CVal::TYPE_TABLE);
  selectGroup.Add("PrimType", NewVal("IslandGroup"));
  // There is no ResetBefore in this table, so island 4 stays selected from the step above and the
  // removal meets both kinds of selection at once.
  selectGroup.Add("Select", NewVal(true));
  selectGroup.Add("Names", NewVal(std::vector<std::string>{"G0"}));
  Run(38, selectGroup);
  ASSERT_TRUE(NTZR::IsTopoStableSelected(*FindGroup("G0")));

  Press(TZRID_ISLAND_GROUPS_REMOVE_UI);
  EXPECT_EQ(FindGroup("G0"), nullptr) << "dissolved into the root";
  EXPECT_EQ(FindGroup("G1"), nullptr) << "its only island went back to the root";
  const std::vector<int> rootIslands = OwnIslands(*FindGroup("RootGroup"));
  // The root may hold other islands as well, so the three ids are looked for one by one instead of
  // comparing the whole list.
  for (int island : {0, 2, 4})
    EXPECT_TRUE(std::count(rootIslands.begin(), rootIslands.end(), island)) << island;
  EXPECT_NE(echoes.back().find("TransferToParent"), std::string::npos) << echoes.back();
}

TEST_F(CFeatureIslandGroupsTest, AllAndNoneEchoTheirSelectCommands) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Load("suzanne_uv.obj");
  SetElementMode(kIslandMode);
  SelectIslands({0});
  Press(TZRID_ISLAND_GROUPS_CREATE_UI);
  ASSERT_NE(FindGroup("G0"), nullptr);

  Press(TZRID_ISLAND_GROUPS_SELECT_ALL_UI);
  ASSERT_FALSE(echoes.empty());
  // Copied, because the next press appends to echoes and back() would then be another line.
  const std::string all = echoes.back();
  EXPECT_NE(all.find("TzrSelect("), std::string::npos) << all;
  EXPECT_NE(all.find("IslandGroup"), std::string::npos) << all;
  EXPECT_NE(all.find("Select=true"), std::string::npos) << all;
  // The quotes keep each name from matching inside a longer one. A missing root fails here too,
  // since npos is the largest value.
  EXPECT_LT(all.find("\"RootGroup\""), all.find("\"G0\"")) << "root first: " << all;
  EXPECT_EQ(all.find("Tile_"), std::string::npos) << "tiles are not selected: " << all;
  EXPECT_TRUE(NTZR::IsTopoStableSelected(*FindGroup("G0")));

  Press(TZRID_ISLAND_GROUPS_SELECT_NONE_UI);
  EXPECT_NE(echoes.back().find("DeSelect=true"), std::string::npos) << echoes.back();
  EXPECT_FALSE(NTZR::IsTopoStableSelected(*FindGroup("G0")));
}

TEST_F(CFeatureIslandGroupsTest, StackSimilarMakesOneStackedGroupPerClass) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Its islands come in classes of similar pairs; one island of each of two
  // classes selected limits the stacking to those two classes.
  Load("spot_control_mesh.obj");
  CVal find(CVal::TYPE_TABLE);
  find.Add("Mode", NewVal("CopyCoordinates"));
  find.Add("AreaThreshold", NewVal(0.01));
  // Run directly instead of through Run() because the output is needed here: get() waits for the
  // worker's result, and Collect() then lets the application take in the finished command.
  const CRef found = App().ExecuteCommand(34, find, false, 0, false).workerResult.get();
  Collect();
  std::vector<std::vector<int>> pairs;
  // A list with a single island has no partner to stack with, so it is passed over.
  for (const CRef& similars : found->GetTableByPath("LibOutput.Similars"))
    if (similars->GetInts().size() >= 2) pairs.push_back(similars->GetInts());
  ASSERT_GE(pairs.size(), 2u);
  SetElementMode(kIslandMode);
  // One member per class is selected, so the partners in the finished groups must have come from
  // the similarity search.
  SelectIslands({pairs[0][0], pairs[1][0]});

  // The series runs on an action thread while this one collects the results.
  Press(TZRID_ISLAND_GROUPS_STACK_UI);
  // Pumping keeps this thread serving events while the action thread works; simply blocking here
  // would leave its results uncollected. The limit is 20 seconds.
  EXPECT_TRUE(
      world->PumpUntil([&] { return App().GetBackgroundThreads().GetRunningCount() == 0; }, 20s));
  Collect();

  const auto groups = Groups();
  std::vector<std::vector<int>> stacked;
  for (const auto& entry : groups) {
    // Tiles appear in the same list but are not made by stacking, so they would spoil the count of
    // two.
    if (entry.group->IsEnabled("IsTile")) continue;
    EXPECT_TRUE(entry.group->GetBoolByPath("TopoStable.Pack.Stacked")) << entry.name;
    stacked.push_back(OwnIslands(*entry.group));
  }
  ASSERT_EQ(stacked.size(), 2u);
  EXPECT_TRUE(FindGroup("G0") != nullptr && FindGroup("G1") != nullptr);
  // Taken by value so it can be sorted like the output of OwnIslands: a class given as {7, 3} must
  // match a group read as {3, 7}. Whole vectors are compared, so a group with one island too many
  // or too few does not count.
  for (std::vector<int> pair : {pairs[0], pairs[1]}) {
    std::sort(pair.begin(), pair.end());
    EXPECT_TRUE(std::count(stacked.begin(), stacked.end(), pair)) << pair[0];
  }
}

TEST_F(CFeatureIslandGroupsTest, BoxModeToggleWorksBesideASecondRegistrationOfItsId) {
  // The packing properties panel registers toggle 126 too.
  ASSERT_EQ(App().FindFeatsRecursive(TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI).size(), 2u);

  // The toggle is fetched from the panel, where the id leads to this panel's own child, although
  // it occurs twice in the whole tree. The event's 1 must arrive as BBoxState 1.
  wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI);
  toggle.SetInt(1);
  EXPECT_NO_THROW(
      Panel().GetFeatureToSet(TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI)->OnCommandEvent(toggle));
  EXPECT_EQ(Panel().GetIntByPath("BBoxState"), 1);
  // The application's handler is where an event of either panel ends.
  EXPECT_NO_THROW(App().OnCommandEvent(toggle));
  // An empty reference stands for a refresh without any worker output, which the panel has to
  // accept.
  EXPECT_NO_THROW(Panel().OnDataChanged(CRef()));
}

// The panel's controls in a shown frame.
class CFeatureIslandGroupsWindowTest : public NTZRAppTest::CWindowTest {
 protected:
  // A skip in the base SetUp returns from the base function alone, so it has to be asked for here
  // before the application is created.
  void SetUp() override {
    NTZRAppTest::CWindowTest::SetUp();
    if (IsSkipped()) return;
    world = std::make_unique<CAppWithWorker>(CAppWithWorker::EWorker::Inline);
    (*world)->BuildFeatures();
  }
  // The base tears down first, so the features in world outlive that step.
  void TearDown() override {
    NTZRAppTest::CWindowTest::TearDown();
    world.reset();
  }
  std::unique_ptr<CAppWithWorker> world;
};

TEST_F(CFeatureIslandGroupsWindowTest, ControlsStandInFourFramedBoxes) {
  CFeature& panelFeature = *(*world)->GetFeatureToSet(TZRID_CUSTOM_ISLAND_GROUPS_UI);
  wxWindow* window = panelFeature.BuildUI(panel, wxID_ANY, 0, wxDefaultSize, "");
  Layout();
  std::vector<std::string> titles;
  // Children that are not framed boxes are passed over by the cast. The titles are compared as a
  // list, so the order of the boxes counts as well as their names.
  for (wxWindow* child : window->GetChildren()) {
    if (auto* box = dynamic_cast<CTZRStaticBoxSizer*>(child))
      titles.push_back(std::string(box->GetTitle().utf8_str()));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Edit", "Select", "Display", "Similar Islands"}));
  for (int id : {TZRID_ISLAND_GROUPS_CREATE_UI, TZRID_ISLAND_GROUPS_REMOVE_UI,
                 TZRID_ISLAND_GROUPS_SELECT_ALL_UI, TZRID_ISLAND_GROUPS_SELECT_NONE_UI, 437, 438,
                 439, TZRID_ISLAND_GROUPS_STACK_UI})
    EXPECT_EQ(panelFeature.GetFeatureToGet(id)->m_windows.size(), 1u) << id;
  // These two are registered below the panel, so they can be looked up, but building the panel
  // gives them no window.
  for (int id : {435, TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI})
    EXPECT_TRUE(panelFeature.GetFeatureToGet(id)->m_windows.empty()) << id << " has no control";
  // This one is looked up through the application instead of the panel, and must also have exactly
  // one window.
  EXPECT_EQ((*world)->GetFeatureToGet(220)->m_windows.size(), 1u) << "the similarity field";
}

}  // namespace
