/*
 * Drives the auto seams panel of the program's registry and checks what it asks the library to do.
 * Settings are written as application variables; a test then either builds the select table
 * straight from them or presses a panel button and reads back the commands that were issued.
 * Snapshots of the mesh and the undo position tell whether a run changed the document and whether
 * it counts as one undo step. Loops that press a run button load the mesh again on each pass,
 * because the run before has cut it.
 */
#include "toolpanels/CFeatureAutoSelect.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mesh/csubmesh.h"
#include "panellogic/AutoSeamsRequests.h"
#include "shell/CAppVars.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "toolpanels/CFeatureSeams.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::SIssuedCommand;
using Panel = CFeatureAutoSelect;

using Settings = std::vector<std::pair<std::string, CRef>>;

// The document as far as a run changes it: the islands with their UVs.
struct SDocument {
  // A count alone, so a change of connectivity that keeps the number of edges can show up only
  // through the islands and their UVs.
  std::uint32_t edges = 0;
  std::vector<std::vector<NTZR::CVector3>> islandUVs;
  // Compares member by member and in order: the same islands listed in another order count as a
  // different document.
  bool operator==(const SDocument&) const = default;
};

// The auto seams panel of the program's registry, in edge mode.
class CFeatureAutoSelectTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureAutoSelectTest() : CPanelWorldTest("suzanne_uv.obj") {}
  void SetUp() override {
    CPanelWorldTest::SetUp();
    // A skip raised in the base set-up returns from that function alone, so it has to be asked for
    // here before the world is used.
    if (IsSkipped()) return;
    world->SetElementMode(kEdgeMode);
  }

  // Names are relative to the panel's own branch: "Box.XPYP" writes Vars.AutoSelect.Box.XPYP.
  void Set(const std::string& name, const CRef& value) {
    world->SetVar("Vars.AutoSelect." + name, value);
  }
  // Writes in the listed order; a setting that is not listed keeps the value it had.
  void Set(const Settings& settings) {
    for (const auto& [name, value] : settings) Set(name, value);
  }
  // The tests index this from 0 after a press and count on it holding the commands of that last
  // press alone.
  const std::vector<SIssuedCommand>& Issued() { return world->App().issued; }
  // at() throws when a run issued fewer commands than expected, so callers assert the list of ids
  // before they read parameters by position.
  const CVal& Parameters(std::size_t i) { return *Issued().at(i).parameters; }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
  CFeature& Child(int id) {
    return *world->App().GetFeatureToSet(Panel::FEATURE_ID)->GetFeatureToSet(id);
  }
  // Copies the UVs out by value, so a snapshot taken before a run can still be compared after the
  // run has changed the mesh.
  SDocument Snapshot() {
    SDocument document;
    document.edges = world->Mesh().GetEdgesNB();
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
      document.islandUVs.push_back(NTZRAppTest::IslandUVs(world->Mesh().GetIsland(i)));
    }
    return document;
  }
};

// No button is pressed and nothing is issued here: each case writes its settings and builds the
// table directly. The case's own check then looks at the entries its tool adds, and the loop
// checks the entries that all cases share.
TEST_F(CFeatureAutoSelectTest, TheSelectTableFollowsTheMasterToolAndItsOptions) {
  struct SCase {
    const char* name;
    Settings settings;
    int elementMode;
    // A std::function, because some checks capture the absent helper and others capture nothing.
    // The helper is captured by reference and outlives the loop that calls them.
    std::function<void(const CVal&)> check;
  };
  const auto absent = [](const CVal& table, const char* key) {
    EXPECT_FALSE(table.Exists(key)) << key;
  };
  const SCase cases[] = {
      {"Pelt with Leafs and Trunk",
       {{"MasterTool", NewVal(0)},
        {"Hierarchical.Leafs", NewVal(true)},
        {"Hierarchical.Trunk", NewVal(true)}},
       kEdgeMode,
       [](const CVal& t) {
         // The whole list is compared, so an extra level or another order fails as well as a
         // missing one.
         EXPECT_EQ(t.GetIntsByPath("Auto.Skeleton.SegLevels"), (std::vector<int>{1, 3}));
         EXPECT_TRUE(t.GetBoolByPath("Auto.Open"));
       }},
      {"Pelt with no section",
       {{"MasterTool", NewVal(0)}, {"Hierarchical.OpenMesh", NewVal(false)}},
       kEdgeMode,
       [&](const CVal& t) {
         // The assert stops the check before the next line dereferences the node. The Skeleton
         // table is expected even with no section chosen; it just carries no SegLevels.
         ASSERT_TRUE(t.Exists("Auto.Skeleton"));
         EXPECT_EQ(t.GetNode("Auto.Skeleton")->GetType(), CVal::TYPE_TABLE);
         absent(t, "Auto.Skeleton.SegLevels");
         absent(t, "Auto.Open");
       }},
      {"Mosaic with a manual island count",
       {{"MasterTool", NewVal(1)},
        {"Mosaic.Developability", NewVal(0.75)},
        {"Mosaic.IslandCountManual", NewVal(true)},
        {"Mosaic.IslandCount", NewVal(6)}},
       kEdgeMode,
       [](const CVal& t) {
         EXPECT_EQ(t.GetIntByPath("Auto.QuasiDevelopable.IslandsNB"), 6);
         // The manual count takes the place of the force: 0.75 was set above, yet the table
         // carries 0.0 beside the 6 islands.
         EXPECT_EQ(t.GetDoubleByPath("Auto.QuasiDevelopable.Developability"), 0.0);
         EXPECT_EQ(t.GetIntByPath("Auto.QuasiDevelopable.IslandPolyNBMin"), 2);
       }},
      {"Box ignores Stretch Control",
       {{"MasterTool", NewVal(3)}, {"Bijectiver", NewVal(true)}, {"Box.XPYP", NewVal(false)}},
       kEdgeMode,
       [&](const CVal& t) {
         absent(t, "Auto.StretchLimiter");
         // A box has twelve edges, so switching XPYP off leaves 12 - 1 = 11 names. XPZP then comes
         // first, which shows that the missing name leaves no blank entry behind.
         const std::vector<std::string> faces = t.GetStringsByPath("Auto.Box.ActiveEdges");
         EXPECT_EQ(faces.size(), 11u);
         EXPECT_EQ(faces.front(), "XPZP");
       }},
      {"Sharp Edges with Stretch Control, force 0.7, Auto",
       {{"MasterTool", NewVal(2)}, {"Bijectiver", NewVal(true)}, {"BijectiverMinQ", NewVal(0.7)}},
       kEdgeMode,
       [](const CVal& t) {
         EXPECT_TRUE(t.GetBoolByPath("Auto.StretchLimiter"));
         EXPECT_EQ(t.GetDoubleByPath("Auto.SQP"), 0.7);
         EXPECT_EQ(t.GetDoubleByPath("Auto.AQP"), 0.7);
         // The force of 0.7 arrives unchanged in SQP and AQP and is compared exactly; SQS and AQS
         // get a tolerance of 1e-15 for rounding.
         EXPECT_NEAR(t.GetDoubleByPath("Auto.SQS"), 0.05, 1e-15);
         EXPECT_NEAR(t.GetDoubleByPath("Auto.AQS"), 0.00025, 1e-15);
         EXPECT_EQ(t.GetIntByPath("Auto.FlatteningMode"), 0);
         EXPECT_EQ(t.GetIntByPath("Auto.SkeletonUnoverlap.SegLevel"), 1);
         EXPECT_EQ(t.GetDoubleByPath("Auto.SharpEdges.AngleMin"), 70.0);
         EXPECT_FALSE(t.GetBoolByPath("Auto.PipesCutter")) << "present even when off";
       }},
      {"Link Holes with every option on",
       {{"MasterTool", NewVal(4)},
        {"Bijectiver", NewVal(true)},
        {"ReWeld", NewVal(true)},
        {"Smooth.Mode", NewVal("On")}},
       kEdgeMode,
       [&](const CVal& t) {
         EXPECT_TRUE(t.GetBoolByPath("Auto.PipesCutter"));
         // Stretch Control, re-weld and the details remover are all switched on in this case. A
         // size of one proves that none of them added an entry beside PipesCutter.
         ASSERT_EQ(t.GetNode("Auto")->GetTable().Size(), 1u) << "only the hole links";
       }},
      {"Map details remover with re-weld on Pelt",
       {{"MasterTool", NewVal(0)},
        {"Smooth.Mode", NewVal("Map")},
        {"Smooth.Force", NewVal(0.2)},
        {"ReWeld", NewVal(true)}},
       kEdgeMode,
       [](const CVal& t) {
         // Map mode does not take over the force of 0.2 set above: the table gets 1.0 and the name
         // of the map.
         EXPECT_EQ(t.GetDoubleByPath("Auto.Smooth.Force"), 1.0);
         EXPECT_EQ(t.GetStringByPath("Auto.Smooth.MapName"), "Protect");
         EXPECT_EQ(t.GetIntByPath("Auto.ReWeld.PolyMax"), 30);
       }},
      {"an unknown details-remover mode",
       {{"MasterTool", NewVal(0)}, {"Smooth.Mode", NewVal("Sometimes")}},
       kEdgeMode,
       [&](const CVal& t) { absent(t, "Auto.Smooth"); }},
      {"a master tool outside 0 to 5",
       {{"MasterTool", NewVal(9)}},
       kEdgeMode,
       [&](const CVal& t) { absent(t, "Auto"); }},
      {"island mode",
       {},
       kIslandMode,
       [](const CVal& t) { EXPECT_TRUE(t.GetBoolByPath("FilterIslandSelected")); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without fresh defaults a case would inherit the settings of the one before it, for example
    // Bijectiver from the Box case. The settings and the element mode come after it so that the
    // rebuild cannot undo them, and the table is built last.
    world->App().GetVarsRef().BuildDefaults();
    Set(c.settings);
    world->SetElementMode(c.elementMode);
    const NTZR::CTaskSelectParams table = MakeAutoSeamsSelectParams(ReadPanelSettings());
    // The common entries.
    EXPECT_TRUE(table.GetBoolByPath("Select"));
    EXPECT_TRUE(table.GetBoolByPath("ResetBefore"));
    EXPECT_EQ(table.GetStringByPath("PrimType"), "Edge");
    EXPECT_EQ(table.GetStringByPath("WorkingSetPrimType"), "Island");
    EXPECT_EQ(table.GetStringByPath("ProtectMapName"), "Protect");
    EXPECT_TRUE(table.GetBoolByPath("FilterIslandVisible"));
    // Checks both directions: outside island mode the key has to be missing, not merely false.
    EXPECT_EQ(table.Exists("FilterIslandSelected"), c.elementMode == kIslandMode);
    c.check(table);
  }
}

// Auto is the one mode here whose result depends on the tool: tool 3 gives 2, the same number as
// Box chosen by name, and tool 0 gives 0. A mode chosen by name wins over the tool, so tool 3 with
// Unfold gives 0.
TEST_F(CFeatureAutoSelectTest, StretchControlsAutoFlatteningIsBoxForTheBoxToolOnly) {
  for (const auto& [tool, mode, expected] :
       {std::tuple{3, "Auto", 2}, std::tuple{0, "Auto", 0}, std::tuple{1, "AvgNormal", 1},
        std::tuple{3, "Unfold", 0}, std::tuple{2, "Box", 2}}) {
    SCOPED_TRACE(std::to_string(tool) + " " + mode);
    Set("MasterTool", NewVal(tool));
    Set("FlatteningMode", NewVal(mode));
    // A new table on each pass, so that a mode written by the pass before cannot satisfy the
    // check.
    NTZR::CTaskSelectParams table(CVal::FLAG_ADD_DEFAULT);
    AddStretchControlParams(ReadPanelSettings(), table);
    EXPECT_EQ(table.GetIntByPath("Auto.FlatteningMode"), expected);
  }
}

// Select issues a single command and leaves the mesh alone. Flatten and Pack issue a chain in
// which the commands before the last carry POST_COMBINE, and that chain has to move the undo
// position by exactly one.
TEST_F(CFeatureAutoSelectTest, EachRunIsOneRequestAndOneUndoStep) {
  // Select only: the select task alone, the topology unchanged.
  Set("MasterTool", NewVal(2));
  const SDocument before = Snapshot();
  world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_SELECT_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SELECT});
  EXPECT_EQ(Issued()[0].postFlags, 0u);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();

  struct SCase {
    const char* name;
    int tool;
    const char* flattening;
    int button;
    // Compared as a whole, so the order of the commands counts. The loop reads ids[2], so a case
    // needs at least three entries.
    std::vector<int> ids;
  };
  const SCase cases[] = {
      {"Flatten, Box, Auto",
       3,
       "Auto",
       TZRID_AUTOSELECT_FLATTEN_UI,
       {TZRID_CMD_SELECT, TZRID_CMD_CUT, TZRID_CMD_DEFORM}},
      {"Flatten, Mosaic, Auto",
       1,
       "Auto",
       TZRID_AUTOSELECT_FLATTEN_UI,
       {TZRID_CMD_SELECT, TZRID_CMD_CUT, TZRID_CMD_UNFOLD}},
      {"Pack, Sharp Edges, Unfold",
       2,
       "Unfold",
       TZRID_AUTOSELECT_PACK_UI,
       {TZRID_CMD_SELECT, TZRID_CMD_CUT, TZRID_CMD_UNFOLD, TZRID_CMD_ISLAND_GROUPS,
        TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case has cut this mesh. The undo position is read after the load and the
    // settings, so that the difference measured below belongs to the run alone.
    world->Load("suzanne_uv.obj", true);
    world->SetElementMode(kEdgeMode);
    Set("MasterTool", NewVal(c.tool));
    Set("FlatteningMode", NewVal(c.flattening));
    const int undoBefore = UndoPosition();
    world->Press(Panel::FEATURE_ID, c.button);
    ASSERT_EQ(world->IssuedIds(), c.ids);
    for (std::size_t i = 0; i < Issued().size(); ++i) {
      EXPECT_TRUE(Issued()[i].echo);
      // In a chain of three, commands 0 and 1 carry POST_COMBINE and command 2 carries 0, which
      // closes the combination. A flag left on the last one would keep the combo pending, which is
      // checked below.
      EXPECT_EQ(Issued()[i].postFlags, i + 1 < Issued().size() ? CApp::POST_COMBINE : 0u) << i;
    }
    EXPECT_EQ(Parameters(1).GetStringByPath("PrimType"), "Edge");
    if (c.ids[2] == TZRID_CMD_DEFORM) {
      EXPECT_EQ(Parameters(2).GetStringByPath("Geometrical"), "ProjectBox");
      EXPECT_EQ(Parameters(2).GetStringByPath("PrimType"), "Edge");
    }
    if (c.button == TZRID_AUTOSELECT_PACK_UI) {
      // Positions 3 and 4 are the two island-group commands: islands are first distributed by
      // bounding box, then evenly, and the pack comes after both.
      EXPECT_EQ(Parameters(3).GetStringByPath("Mode"), "DistributeInTilesByBBox");
      EXPECT_EQ(Parameters(4).GetStringByPath("Mode"), "DistributeInTilesEvenly");
    }
    EXPECT_FALSE(world->App().IsComboPending());
    EXPECT_EQ(UndoPosition(), undoBefore + 1) << "one undo step";
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  }
}

TEST_F(CFeatureAutoSelectTest, StretchControlUnfoldsWithTheFlipAndOutlineGuards) {
  // The preferences keep both guards off; Stretch Control's unfold turns
  // them on, so that its islands end without flips or overlaps.
  for (const bool stretchControl : {false, true}) {
    SCOPED_TRACE(stretchControl ? "Stretch Control" : "plain");
    world->Load("suzanne_uv.obj", true);
    world->SetElementMode(kEdgeMode);
    Set("MasterTool", NewVal(1));
    Set("Bijectiver", NewVal(stretchControl));
    world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_FLATTEN_UI);
    ASSERT_EQ(world->IssuedIds(),
              (std::vector<int>{TZRID_CMD_SELECT, TZRID_CMD_CUT, TZRID_CMD_UNFOLD}));
    const CVal& unfold = Parameters(2);
    // The loop variable is the expected value, so the plain pass also proves that a run without
    // Stretch Control leaves both guards off.
    EXPECT_EQ(unfold.IsEnabled("TriangleFlips"), stretchControl);
    EXPECT_EQ(unfold.IsEnabled("BorderIntersections"), stretchControl);
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  }
}

// FlatteningMode stays at "X" throughout, and the run is refused at two different points. Without
// Stretch Control the mode is first looked at after the select and the cut have been collected, so
// these have to be dropped; with it, building the select table already fails.
TEST_F(CFeatureAutoSelectTest, AnUnknownFlatteningMethodPostsNothingAndLeavesNothingPending) {
  Set("FlatteningMode", NewVal("X"));
  const int undoBefore = UndoPosition();
  world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_FLATTEN_UI);
  ASSERT_EQ(world->Errors().size(), 1u);
  EXPECT_NE(world->Errors()[0].find("Unknown flattening method"), std::string::npos)
      << world->Errors()[0];
  EXPECT_FALSE(world->App().IsComboPending());
  EXPECT_EQ(UndoPosition(), undoBefore);

  // The select and cut collected before the failure do not ride along.
  world->SelectEdges({0});
  // Read after the selection, so that an undo step made by selecting the edge is not taken for one
  // made by the cut.
  const int undoAfterSelect = UndoPosition();
  world->Press(CFeatureSeams::FEATURE_ID, TZRID_CUT_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_CUT});
  EXPECT_EQ(UndoPosition(), undoAfterSelect + 1);
  // A combined step joins the names of its tasks, so a plain "Cut" shows that nothing left over
  // was merged into it.
  EXPECT_EQ(world->App().GetLib().GetUndoTaskName(), "Cut");

  // With Stretch Control the table itself refuses, before anything is issued.
  Set("Bijectiver", NewVal(true));
  world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_FLATTEN_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  // One error again, not two: the list starts anew with the press. Its different text tells which
  // of the two checks stopped the run.
  ASSERT_EQ(world->Errors().size(), 1u);
  EXPECT_NE(world->Errors()[0].find("Unknow FlatteningMode"), std::string::npos)
      << world->Errors()[0];
  EXPECT_FALSE(world->App().IsComboPending());
}

// Show, enable and value binders are read straight from the child features, with no window built.
// Variables are changed between the checks, and the binders have to follow.
TEST_F(CFeatureAutoSelectTest, ChoosingAToolIssuesNothingAndShowsItsOptions) {
  world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_MASTER_TOOL_MOSAIC_UI);
  EXPECT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_SET}) << "the toggle's own write only";
  EXPECT_EQ(world->App().GetIntByPath("Vars.AutoSelect.MasterTool"), 1);
  EXPECT_TRUE(Child(TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI).m_showBinder->GetBool());
  EXPECT_FALSE(Child(TZRID_AUTOSELECT_HIERARCHICAL_LEAF_UI).m_showBinder->GetBool());
  EXPECT_FALSE(Child(TZRID_AUTOSELECT_FLATTENNING_MODE_AUTO_UI).m_showBinder->GetBool());

  struct SCase {
    bool manual;
    bool forceEnabled;
  };
  for (const SCase c : {SCase{false, true}, SCase{true, false}}) {
    Set("Mosaic.IslandCountManual", NewVal(c.manual));
    // Walks the ids as numbers, so the force toggles must keep consecutive ids from the first to
    // the Extreme one.
    for (int id = TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_UI;
         id <= TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_EXTREME_UI; ++id) {
      EXPECT_EQ(Child(id).m_enableBinder->GetBool(), c.forceEnabled) << id;
    }
    EXPECT_EQ(Child(TZRID_AUTOSELECT_MOSAIC_ISLAND_COUNT_UI).m_enableBinder->GetBool(), c.manual);
  }
  // The force toggles show as set while the force is theirs.
  Set("Mosaic.Developability", NewVal(0.75));
  // Counts on consecutive ids again: two after Low is the third toggle, the one that stands for
  // 0.75.
  EXPECT_TRUE(Child(TZRID_AUTOSELECT_MOSAIC_UNFOLDABILITY_LOW_UI + 2).m_valueBinder->GetBool());

  // The flattening row: with the advanced options, or for the Box tool.
  Set("MasterTool", NewVal(3));
  EXPECT_TRUE(Child(TZRID_AUTOSELECT_FLATTENNING_MODE_BOX_UI).m_showBinder->GetBool());
  EXPECT_FALSE(Child(TZRID_AUTOSELECT_BIJECTIVER_UI).m_showBinder->GetBool());
  // ShowAdvanced is turned on only now, so the Box checks above ran without it. Tool 0 then shows
  // the same row on account of the advanced options alone.
  Set("MasterTool", NewVal(0));
  Set("ShowAdvanced", NewVal(true));
  EXPECT_TRUE(Child(TZRID_AUTOSELECT_FLATTENNING_MODE_BOX_UI).m_showBinder->GetBool());
  EXPECT_TRUE(Child(TZRID_AUTOSELECT_BIJECTIVER_UI).m_showBinder->GetBool());
}

// Prevent Triangle Flips on, the whole road from a mesh without UVs.
TEST_F(CFeatureAutoSelectTest, PackRunLeavesFlatIslandsInsideATileAndOneUndoRestoresAll) {
  // Both preferences are set once, ahead of the loop, and have to hold across the loads inside it.
  world->SetVar("Prefs.TriangleFlipsOn", NewVal(true));
  // The packing panel's best fit scales the layout into its tiles.
  world->SetVar("Prefs.PackOptions.__BestFit", NewVal(true));
  for (const auto& [file, tool] : {std::pair{"wingnut.obj", 2}, std::pair{"armadillo.obj", 0}}) {
    SCOPED_TRACE(file);
    world->Load(file, false);
    world->SetElementMode(kEdgeMode);
    Set("MasterTool", NewVal(tool));
    Set("FlatteningMode", NewVal("Unfold"));
    const SDocument before = Snapshot();
    world->Press(Panel::FEATURE_ID, TZRID_AUTOSELECT_PACK_UI);
    ASSERT_TRUE(world->Errors().empty()) << world->Errors().front();
    // Guards the undo check at the end: had the run changed nothing, the document would match its
    // earlier state without any undo.
    ASSERT_FALSE(Snapshot() == before) << "the islands were cut and laid out";
    for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
      const std::vector<NTZR::CVector3> uvs = NTZRAppTest::IslandUVs(world->Mesh().GetIsland(i));
      ASSERT_FALSE(uvs.empty());
      double lowU = uvs[0][0], highU = lowU, lowV = uvs[0][1], highV = lowV;
      for (const NTZR::CVector3& uv : uvs) {
        EXPECT_EQ(uv[2], 0.0) << "island " << i << " flat";
        lowU = std::min(lowU, uv[0]);
        highU = std::max(highU, uv[0]);
        lowV = std::min(lowV, uv[1]);
        highV = std::max(highV, uv[1]);
      }
      // The small step back lets an island end exactly on a tile border. For U from 0.2 to 1.0
      // both floors are 0; without the step the upper one would be 1 and the island would seem to
      // span two tiles.
      EXPECT_EQ(std::floor(lowU), std::floor(highU - 1e-9)) << "island " << i << " in one tile";
      EXPECT_EQ(std::floor(lowV), std::floor(highV - 1e-9)) << "island " << i << " in one tile";
    }
    EXPECT_FALSE(NTZRAppTest::HasFlippedTriangle(world->Mesh()));

    // A single undo has to take back the whole chain of cut, unfold, grouping and pack, since they
    // were posted as one step.
    world->World().RunCommand(TZRID_CMD_UNDO, CVal());
    EXPECT_TRUE(Snapshot() == before) << "one undo restores topology and UVs";
  }
}

}  // namespace
