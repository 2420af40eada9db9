/*
 * Presses the buttons of the unwrap panel in an application world with a loaded mesh, and checks
 * which commands go out, with which parameters and post flags. A test first sets the element mode,
 * the selection or hovered island and the preferences, because the panel builds its requests from
 * these when a button is pressed. The list of issued commands and the list of errors cover the
 * latest press alone, so they are read before the next one. Some tests go further and check the
 * undo position, the enabled state of the controls, or the UVs before and after an unfold.
 */
#include "layoutpanels/CFeatureUnwrap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZRAppTest::HasFlippedTriangle;
using NTZRAppTest::IslandUVs;
using NTZRAppTest::SIssuedCommand;

// Boolean parameters that make an unfold work from the selection. They are all true in the
// combined unfold and all absent when the hovered island is named by IDs.
const char* const kUnfoldSelectionFlags[] = {"ProcessNonFlats", "ProcessSelection",
                                             "ProcessAllIfNoneSelected", "ProcessJustCut"};

// Compares with == and no tolerance, so that an undo which only comes close to the old coordinates
// fails.
bool IsSameBits(const NTZR::CVector3& a, const NTZR::CVector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The unwrap panel of the program's registry on suzanne_uv.obj with its UVs.
class CFeatureUnwrapTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureUnwrapTest() : CPanelWorldTest("suzanne_uv.obj") {}
  // The return inside the base SetUp does not end this one, so a skipped test has to be caught
  // here before the world is used.
  void SetUp() override {
    CPanelWorldTest::SetUp();
    if (IsSkipped()) return;
    // With a single island, a command for one island could not be told from a command for all of
    // them.
    ASSERT_GT(world->Mesh().GetIslandsNB(), 1u);
  }

  // Looks up the panel first and then the control inside it. Neither result is checked for null,
  // so the id must belong to a control of this panel.
  CFeature& Child(int id) {
    return *world->App().GetFeatureToSet(TZRID_CUSTOM_UNWRAP_UI)->GetFeatureToSet(id);
  }
  // Refers to the application's own list, which starts anew with each press. Index 0 is therefore
  // the first command of the latest press.
  const std::vector<SIssuedCommand>& Issued() { return world->App().issued; }
  // An index past the end throws through at(), which is why the tests assert the issued ids before
  // they read parameters.
  const CVal& Parameters(std::size_t i) { return *Issued().at(i).parameters; }
  // The key is given without its root: "TriangleFlipsOn" is stored at "Prefs.TriangleFlipsOn".
  void SetPref(const std::string& key, const CRef& value) { world->SetVar("Prefs." + key, value); }
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }
};

// With edges selected, one press issues three commands. The first two carry POST_COMBINE and are
// held back; the last has no flag and sends them all off together, which gives a single undo step.
TEST_F(CFeatureUnwrapTest, UnfoldWithEdgesSelectedUnfoldsDistributesAndPacksAsOneStep) {
  for (const bool bestFit : {true, false}) {
    SCOPED_TRACE(bestFit ? "best fit" : "no best fit");
    SetPref("PackOptions.__BestFit", NewVal(bestFit));
    world->SetElementMode(kEdgeMode);
    world->SelectEdges({0, 1, 2});
    // Read after the mode and the selection are set, so that the difference counts only what the
    // press adds.
    const int before = UndoPosition();
    world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);

    // Fatal on a mismatch, since the parameters of all three commands are read by index below.
    ASSERT_EQ(world->IssuedIds(),
              (std::vector<int>{TZRID_CMD_UNFOLD, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
    EXPECT_EQ(Issued()[0].postFlags, CApp::POST_COMBINE) << "collected";
    EXPECT_EQ(Issued()[1].postFlags, CApp::POST_COMBINE) << "collected";
    EXPECT_EQ(Issued()[2].postFlags, 0u) << "posts the three";
    for (const SIssuedCommand& command : Issued()) EXPECT_TRUE(command.echo);
    const CVal& unfold = Parameters(0);
    for (const char* flag : kUnfoldSelectionFlags) EXPECT_TRUE(unfold.GetBoolByPath(flag)) << flag;
    EXPECT_EQ(unfold.GetStringByPath("PinMapName"), "Pin");
    EXPECT_EQ(unfold.GetStringByPath("PrimType"), "Edge");
    // The selection flags already say what to process, so no explicit ids are sent along.
    EXPECT_FALSE(unfold.Exists("IDs"));
    EXPECT_FALSE(unfold.Exists("DisplayLevel"));
    EXPECT_EQ(Parameters(1).GetStringByPath("Mode"), "DistributeInTilesEvenly");
    EXPECT_EQ(Parameters(1).GetStringByPath("GroupPath"), "RootGroup");
    const CVal& pack = Parameters(2);
    EXPECT_TRUE(pack.GetBoolByPath("Translate"));
    // The best fit preference chooses the scaling mode of the pack: true gives 2, false gives 0.
    EXPECT_EQ(pack.GetIntByPath("LayoutScalingMode"), bestFit ? 2 : 0);
    EXPECT_FALSE(pack.GetBoolByPath("ProcessTileSelection"));
    EXPECT_FALSE(pack.Exists("DisplayLevel"));

    EXPECT_EQ(world->Echoes().size(), 3u) << "each request is a script line";
    // A combination still pending here would mean that the last command had not closed it.
    EXPECT_FALSE(world->App().IsComboPending());
    EXPECT_EQ(UndoPosition(), before + 1) << "one undo step";
    EXPECT_EQ(world->App().GetLib().GetUndoTaskName(), "Unfold, IslandGroup, Pack");
  }
}

// With nothing selected, the island under the pointer becomes the target. Unfold then names it as
// type Island and is issued alone, without distribution and pack, while Optimize keeps the type of
// the edit mode.
TEST_F(CFeatureUnwrapTest, TheHoveredIslandIsUnfoldedAloneAndOptimizedInTheEditModesType) {
  world->SetElementMode(kEdgeMode);
  // The selection must be empty, because a selected edge would take precedence over the hovered
  // island.
  world->SelectEdges({});
  world->Viewport().hovered[kIslandMode] = 2;
  SetPref("BorderIntersectionsOn", NewVal(true));
  world->SetVar("Vars.Unwrap.FillHoles", NewVal(true));
  SetPref("Viewport.InteractiveDisplayLevel", NewVal(2));

  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_UNFOLD});
  const CVal& unfold = Parameters(0);
  EXPECT_EQ(unfold.GetIntsByPath("IDs"), std::vector<int>{2});
  EXPECT_EQ(unfold.GetStringByPath("PrimType"), "Island");
  for (const char* flag : kUnfoldSelectionFlags) EXPECT_FALSE(unfold.Exists(flag)) << flag;
  // The same preference reaches the two commands under different keys: plural for Unfold, singular
  // for Optimize. Each command is also checked for the absence of the other's spelling.
  EXPECT_TRUE(unfold.GetBoolByPath("BorderIntersections"));
  EXPECT_FALSE(unfold.Exists("BorderIntersection"));
  EXPECT_TRUE(unfold.GetBoolByPath("FillHole"));
  EXPECT_EQ(unfold.GetIntByPath("DisplayLevel"), 2);
  EXPECT_EQ(Issued()[0].postFlags, 0u);

  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_OPTIMIZE_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_OPTIMIZE});
  const CVal& optimize = Parameters(0);
  EXPECT_EQ(optimize.GetIntsByPath("IDs"), std::vector<int>{2});
  EXPECT_EQ(optimize.GetStringByPath("PrimType"), "Edge") << "the edit mode's, ids or not";
  EXPECT_TRUE(optimize.GetBoolByPath("KeepMetric"));
  EXPECT_TRUE(optimize.GetBoolByPath("BorderIntersection"));
  EXPECT_FALSE(optimize.Exists("BorderIntersections"));
  EXPECT_FALSE(optimize.Exists("ProcessSelection"));
  EXPECT_FALSE(optimize.Exists("DisplayLevel"));
  EXPECT_TRUE(optimize.GetBoolByPath("FillHole"));

  // A selection wins over the pointer.
  world->SelectEdges({0});
  // Island 2 is still hovered, yet with edge 0 selected the request carries no IDs and has the
  // selection flags instead.
  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_OPTIMIZE_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_OPTIMIZE});
  EXPECT_FALSE(Parameters(0).Exists("IDs"));
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ProcessSelection"));
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ProcessAllIfNoneSelected"));
}

// Each button maps to one constrain command whose Mode tells what to do. The two "selected"
// buttons that remove something switch to their "all" mode when nothing is selected: UnPin becomes
// UnPinAll, and UnConstrainEdge becomes UnConstrainAllEdges.
TEST_F(CFeatureUnwrapTest, ConstraintCommandsSendTheirModeForTheSelectionOrForAll) {
  struct SCase {
    const char* name;
    int elementMode;
    bool selected;
    int button;
    const char* primType;
    const char* mode;
  };
  const SCase cases[] = {
      {"H", kEdgeMode, true, TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI, "Edge", "EdgeH"},
      {"V", kEdgeMode, true, TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI, "Edge", "EdgeV"},
      {"unconstrain selected", kEdgeMode, true, TZRID_CONSTRAIN_CLEAR_SELECTED_UI, "Edge",
       "UnConstrainEdge"},
      {"unconstrain, none selected", kEdgeMode, false, TZRID_CONSTRAIN_CLEAR_SELECTED_UI, "Edge",
       "UnConstrainAllEdges"},
      {"unconstrain all", kEdgeMode, true, TZRID_CONSTRAIN_CLEAR_ALL_UI, "Edge",
       "UnConstrainAllEdges"},
      {"unpin selected", kEdgeMode, true, TZRID_UNPIN_SELECTED_UI, "Edge", "UnPin"},
      {"unpin, none selected", kEdgeMode, false, TZRID_UNPIN_SELECTED_UI, "Edge", "UnPinAll"},
      {"unpin all", kEdgeMode, true, TZRID_UNPIN_ALL_UI, "Edge", "UnPinAll"},
      {"pin in polygon mode", kPolygonMode, false, TZRID_PIN_SELECTED_UI, "Triangle", "Pin"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->SetElementMode(c.elementMode);
    // Set in every round, also to an empty list, so that no selection is left over from the case
    // before.
    world->SelectEdges(c.selected ? std::vector<int>{4, 5} : std::vector<int>{});
    world->Press(TZRID_CUSTOM_UNWRAP_UI, c.button);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_CONSTRAIN});
    EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), c.primType);
    EXPECT_EQ(Parameters(0).GetStringByPath("Mode"), c.mode);
    EXPECT_FALSE(Parameters(0).Exists("IDs"));
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  }
}

TEST_F(CFeatureUnwrapTest, ControlsAreEnabledByElementModeAndByTheOverlapsToggle) {
  struct SCase {
    int id;
    // Indexed by the element mode number, so the order of the four values must follow the modes 0
    // to 3.
    std::vector<bool> enabledInModes;  // point, edge, polygon, island
  };
  const SCase cases[] = {
      {TZRID_UNWRAP_FREE_SELECTION_LIMIT_ENABLE_UI, {true, true, true, false}},
      {TZRID_PIN_SELECTED_UI, {true, true, true, false}},
      {TZRID_CONSTRAIN_HORIZONTALY_SELECTED_EDGES_UI, {false, true, false, false}},
      {TZRID_CONSTRAIN_VERTICALY_SELECTED_EDGES_UI, {false, true, false, false}},
      {TZRID_CONSTRAIN_CLEAR_SELECTED_UI, {false, true, false, true}}};
  for (int mode = 0; mode <= kIslandMode; ++mode) {
    world->SetElementMode(mode);
    for (const SCase& c : cases) {
      // The binder is asked anew in each mode, so a state computed once and kept would fail here.
      EXPECT_EQ(Child(c.id).m_enableBinder->GetBool(), c.enabledInModes[mode])
          << "id " << c.id << " mode " << mode;
    }
    for (const int always : {TZRID_UNFOLD_UI, TZRID_OPTIMIZE_UI, TZRID_CONSTRAIN_CLEAR_ALL_UI,
                             TZRID_UNPIN_SELECTED_UI, TZRID_UNPIN_ALL_UI}) {
      // These controls have no enable binder at all, so no mode can disable them.
      EXPECT_FALSE(Child(always).m_enableBinder) << always;
    }
  }
  for (const bool overlaps : {false, true}) {
    SetPref("BorderIntersectionsOn", NewVal(overlaps));
    EXPECT_EQ(Child(TZRID_ROOM_SPACE_UI).m_enableBinder->GetBool(), overlaps);
  }
}

// A value that cannot be used must stop the press before anything is issued, combined or added to
// the undo history, and must leave exactly one error.
TEST_F(CFeatureUnwrapTest, BadEditModeOrPreferenceReportsTheErrorAndPostsNothing) {
  struct SCase {
    const char* name;
    const char* path;
    CRef value;
    std::string message;
  };
  const SCase cases[] = {
      {"element mode 7", "Vars.EditMode.ElementMode", NewVal(7),
       "The selection mode is not available"},
      {"flips preference of the wrong type", "Prefs.TriangleFlipsOn", NewVal("yes"), "type"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A clone keeps the old value independent of the tree while the bad one stands in its place.
    const CRef saved(world->App().Get(c.path)->Clone());
    // As a script may store it: straight into the tree.
    world->App().Add(c.path, c.value);
    const int before = UndoPosition();
    for (const int button : {TZRID_UNFOLD_UI, TZRID_OPTIMIZE_UI}) {
      world->Press(TZRID_CUSTOM_UNWRAP_UI, button);
      EXPECT_TRUE(world->IssuedIds().empty());
      EXPECT_FALSE(world->App().IsComboPending());
      ASSERT_EQ(world->Errors().size(), 1u);
      // Only a part of the message has to match; for the second case the word "type" is enough.
      EXPECT_NE(world->Errors()[0].find(c.message), std::string::npos) << world->Errors()[0];
    }
    EXPECT_EQ(UndoPosition(), before);
    // Put back so that the next case meets only its own bad value.
    world->App().Add(c.path, saved);
  }
}

TEST_F(CFeatureUnwrapTest, UnfoldOfEverySelectedIslandFlipsNoTriangleAndOneUndoRestoresTheUVs) {
  SetPref("TriangleFlipsOn", NewVal(true));
  world->SetElementMode(kIslandMode);
  std::vector<int> all;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) all.push_back(int(i));
  world->SelectIslands(all);
  // Holds copies of the coordinates, taken before the press changes the mesh.
  std::vector<std::vector<NTZR::CVector3>> before;
  for (std::uint32_t i = 0; i < world->Mesh().GetIslandsNB(); ++i) {
    before.push_back(IslandUVs(world->Mesh().GetIsland(i)));
  }

  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_UNFOLD}) << "selected islands: no pack";
  EXPECT_TRUE(Parameters(0).GetBoolByPath("TriangleFlips"));
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ProcessSelection"));
  EXPECT_EQ(Parameters(0).GetStringByPath("PrimType"), "Island");
  // Islands are compared by index below, which needs an unchanged count.
  ASSERT_EQ(world->Mesh().GetIslandsNB(), before.size());
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    // One differing coordinate is enough, but every island must have one, so an unfold that skips
    // an island fails.
    EXPECT_NE(IslandUVs(world->Mesh().GetIsland(i)), before[i]) << "island " << i << " unfolded";
  }
  EXPECT_FALSE(HasFlippedTriangle(world->Mesh()));

  // A single undo must bring back all islands, however many the unfold changed.
  world->World().RunCommand(TZRID_CMD_UNDO, CVal());
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    const std::vector<NTZR::CVector3> restored = IslandUVs(world->Mesh().GetIsland(i));
    ASSERT_EQ(restored.size(), before[i].size());
    for (std::size_t v = 0; v < restored.size(); ++v) {
      EXPECT_TRUE(IsSameBits(restored[v], before[i][v])) << "island " << i << " vertex " << v;
    }
  }
}

}  // namespace

namespace {

TEST_F(CFeatureUnwrapTest, UnfoldOfAMeshLoadedWithoutUVsIsAPlainUnfoldWithoutPack) {
  // Replaces the mesh that the fixture loaded with its UVs.
  world->Load("suzanne_uv.obj", false);
  world->SetElementMode(kEdgeMode);
  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);
  ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_UNFOLD});
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ProcessNonFlats"));
  EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
  // Unfolded now: the next Unfold takes the combined road.
  world->Press(TZRID_CUSTOM_UNWRAP_UI, TZRID_UNFOLD_UI);
  // Mode and selection are as before the first press; what differs is that the mesh now has the
  // UVs of that unfold.
  EXPECT_EQ(world->IssuedIds(),
            (std::vector<int>{TZRID_CMD_UNFOLD, TZRID_CMD_ISLAND_GROUPS, TZRID_CMD_PACK}));
}

}  // namespace
