/*
 * Presses the Select panel's buttons on a loaded mesh and checks the commands that come out. A
 * test sets the element mode and the preferences through `world`, presses a button, then reads the
 * recorded commands with Issued() and Parameters(). The tests count on that record holding just
 * the commands of the latest press, so it has to be read before the next one. For the overlap
 * search the resulting selection is also compared with a brute-force search over the same mesh.
 * The move helpers change the element mode and clear the island selection, so a test sets its own
 * mode after them.
 */
#include "toolpanels/CFeatureSelect.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "support/appids.h"
#include "support/panelworldtest.h"
#include "testsupport/valuedescription.h"
#include "value/cmatrix3.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NValueTest::Describe;
using NTZRAppTest::SIssuedCommand;
using Panel = CFeatureSelect;

// The Select panel of the program's registry on suzanne_uv.obj with its UVs.
class CFeatureSelectTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  CFeatureSelectTest() : CPanelWorldTest("suzanne_uv.obj") {}

  const std::vector<SIssuedCommand>& Issued() { return world->App().issued; }
  // at() throws when there is no such request, so a press that sent nothing fails the test instead
  // of reading past the end of the record.
  const CVal& Parameters(std::size_t i) { return *Issued().at(i).parameters; }
  void SetAutoHide(bool on) { world->SetVar("Vars.EditMode.AutoHideMode", NewVal(on)); }
  // Compared as a difference before and after a press, so the steps made while setting up the
  // world do not matter.
  int UndoPosition() { return world->App().GetLib().GetUndoPosition(); }

  // Applies the UV transform to the islands.
  void MoveIslands(const NTZR::CMatrix3& transform, const std::vector<int>& islands) {
    // Island mode stays on after the return; a caller that needs another mode has to set it again.
    world->SetElementMode(kIslandMode);
    world->SelectIslands(islands);
    CVal move(CVal::TYPE_TABLE);
    move.Add("PrimType", NewVal(std::string("Island")));
    move.Add("Mode", NewVal(std::string("Transform")));
    move.Add("Transform", NewVal(transform));
    // The table names no islands: the command takes them from the selection made just above, so
    // that selection has to come first.
    move.Add("UseIslandSelection", NewVal(true));
    world->World().RunCommand(TZRID_CMD_MOVE, move);
    // A selection left behind would narrow a later overlap search in island mode to the selected
    // islands.
    world->SelectIslands({});
  }
  // Moves island `moved` by the offset between the two islands' UV box
  // centres, onto island `target`.
  void MoveIslandOnto(int moved, int target) {
    const auto centre = [&](int island) {
      return world->Mesh().GetIsland(island).GetBox3dByPath("BBoxUV").GetCenter();
    };
    NTZR::CMatrix3 translation;
    translation.SetIdentity();
    // The third column of the homogeneous matrix holds the shift. With the moved centre at (0.2,
    // 0.7) and the target at (0.6, 0.3) it becomes (0.4, -0.4), which puts the two centres on each
    // other.
    translation(0, 2) = centre(target).x - centre(moved).x;
    translation(1, 2) = centre(target).y - centre(moved).y;
    MoveIslands(translation, {moved});
  }
};

// Runs one table of cases through the same steps: set the mode, press, compare the requests. A
// refused press must leave no request, no error and no undo step.
TEST_F(CFeatureSelectTest, EachToolSendsItsRequestsInTheElementModesItServes) {
  struct SCase {
    const char* name;
    int button;
    int elementMode;
    bool autoHide;
    // The requests, as pictures of their parameter tables; none: refused.
    std::vector<std::string> requests;
  };
  // PrimType follows the element mode: Vertex for points, Edge for edges, Triangle for polygons,
  // Island for islands. Where a picture shows a list as "ints" or "strings" it tells the kind of
  // list but not its contents, so contents need a check of their own.
  const SCase cases[] = {
      {"select all",
       TZRID_SELECTION_ALL_UI,
       kEdgeMode,
       false,
       {R"({PrimType="Edge", Select=true, All=true, FilterIslandVisible=true})"}},
      {"invert",
       TZRID_SELECTION_INVERT_UI,
       kPolygonMode,
       false,
       {R"({PrimType="Triangle", Mirror=true, All=true, FilterIslandVisible=true})"}},
      {"clear: the elements, then every island group, in one request",
       TZRID_SELECTION_CLEAR_UI,
       kPointMode,
       false,
       {R"({PrimType="Vertex", DeSelect=true, All=true, FilterIslandVisible=true})",
        R"({PrimType="IslandGroup", DeSelect=true, All=true})"}},
      {"clear hides islands only in its first half",
       TZRID_SELECTION_CLEAR_UI,
       kIslandMode,
       true,
       {R"({PrimType="Island", DeSelect=true, All=true, FilterIslandVisible=true, AutoHideIslands=true})",
        R"({PrimType="IslandGroup", DeSelect=true, All=true})"}},
      {"borders in point mode",
       TZRID_SELECT_BORDER_UI,
       kPointMode,
       true,
       {R"({PrimType="Vertex", Select=true, Border=true, FilterIslandVisible=true, AutoHideIslands=true})"}},
      {"borders refused in polygon mode", TZRID_SELECT_BORDER_UI, kPolygonMode, false, {}},
      {"borders refused in island mode", TZRID_SELECT_BORDER_UI, kIslandMode, false, {}},
      {"loops keep the schema's limits",
       TZRID_SELECT_LOOP_UI,
       kEdgeMode,
       false,
       {R"({PrimType="Edge", Selected=true, Select=true, Loop={MaxNum=9999, MaxAngle=180d}, FilterIslandVisible=true})"}},
      {"loops refused in point mode", TZRID_SELECT_LOOP_UI, kPointMode, false, {}},
      {"loops refused in island mode", TZRID_SELECT_LOOP_UI, kIslandMode, false, {}},
      {"parallel",
       TZRID_SELECT_PARALLEL_EDGES_UI,
       kEdgeMode,
       true,
       {R"({PrimType="Edge", Selected=true, Select=true, Parallel=true, FilterIslandVisible=true, AutoHideIslands=true})"}},
      {"parallel refused in polygon mode", TZRID_SELECT_PARALLEL_EDGES_UI, kPolygonMode, false, {}},
      {"smoothing group frontiers",
       TZRID_SELECT_SMOOTHING_GROUPS_FRONTIERS_UI,
       kEdgeMode,
       false,
       {R"({PrimType="Edge", Select=true, FilterIslandVisible=true, SmoothingGroups=ints})"}},
      {"group frontiers name the file's groups",
       TZRID_SELECT_GROUPS_FRONTIERS_UI,
       kEdgeMode,
       true,
       {R"({PrimType="Edge", Select=true, FilterIslandVisible=true, PolyGroups=strings, AutoHideIslands=true})"}},
      {"material frontiers",
       TZRID_SELECT_MATERIALS_GROUPS_FRONTIERS_UI,
       kPointMode,
       false,
       {R"({PrimType="Vertex", Select=true, FilterIslandVisible=true, Materials=strings})"}},
      {"frontiers refused in island mode",
       TZRID_SELECT_GROUPS_FRONTIERS_UI,
       kIslandMode,
       false,
       {}},
      {"grow",
       TZRID_SELECTION_GROW_UI,
       kPolygonMode,
       true,
       {R"({PrimType="Triangle", Select=true, Grow=true, AutoHideIslands=true})"}},
      {"ungrow",
       TZRID_SELECTION_UNGROW_UI,
       kEdgeMode,
       false,
       {R"({PrimType="Edge", DeSelect=true, UnGrow=true})"}},
      {"grow refused in island mode", TZRID_SELECTION_GROW_UI, kIslandMode, false, {}},
      {"overlaps never hide islands",
       TZRID_SELECT_OVERLAPS_UI,
       kPolygonMode,
       true,
       {R"({PrimType="Triangle", Select=true, ResetBefore=true, List=true, IDs=ints})"}},
      {"overlaps refused in edge mode", TZRID_SELECT_OVERLAPS_UI, kEdgeMode, false, {}},
  };
  // Off, so that the loop row's table has no GeometryBased entry;
  // GeometryBasedLoopsFollowTheirPreference covers the other setting.
  world->SetVar("Prefs.EdgeLoopGeometryBased", NewVal(false));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    world->SetElementMode(c.elementMode);
    SetAutoHide(c.autoHide);
    // Read after the mode and the auto-hide setting are written, so that only the press can move
    // the position.
    const int before = UndoPosition();
    world->Press(Panel::FEATURE_ID, c.button);
    // Has to stop the test on a mismatch, because the loop below indexes the record by the number
    // of expected requests.
    ASSERT_EQ(Issued().size(), c.requests.size());
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      EXPECT_EQ(Issued()[i].id, TZRID_CMD_SELECT);
      EXPECT_TRUE(Issued()[i].echo);
      // Comparing the picture of the whole table also catches an entry that should not be there,
      // such as AutoHideIslands on a request that must not hide islands.
      EXPECT_EQ(Describe(Parameters(i)), c.requests[i]) << "request " << i;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(world->Errors().empty()) << world->Errors().front();
    EXPECT_FALSE(world->App().IsComboPending());
    // The two requests of a clear count as one step: from position 5 a clear leads to 6, a refused
    // press leaves 5.
    EXPECT_EQ(UndoPosition(), before + (c.requests.empty() ? 0 : 1)) << "one undo step";
  }
  // Empty lists: the frontiers of no named group.
  world->SetElementMode(kEdgeMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_GROUPS_FRONTIERS_UI);
  EXPECT_TRUE(Parameters(0).GetStringsByPath("PolyGroups").empty());
}

TEST_F(CFeatureSelectTest, GeometryBasedLoopsFollowTheirPreference) {
  world->SetVar("Prefs.EdgeLoopGeometryBased", NewVal(true));
  // If the panel read this preference, MaxNum could differ from 9999 in the table below.
  world->SetVar("Prefs.EdgeLoopMaxNumEnable", NewVal(true));
  world->SetElementMode(kEdgeMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_LOOP_UI);
  ASSERT_EQ(Issued().size(), 1u);
  EXPECT_EQ(Describe(*Parameters(0).Get("Loop")),
            "{MaxNum=9999, MaxAngle=180d, GeometryBased=true}")
      << "the edge-loop panel's limits serve the viewport only";
}

// The threshold is 1 minus the similarity: 0.99 gives 0.01, 0.0 gives 1.0 and 1.0 gives 0.0. Both
// buttons read the same preference and send the same command; they differ in Mode.
TEST_F(CFeatureSelectTest, SimilarIslandsAndCloningSendOneMinusTheSimilarity) {
  struct SCase {
    int button;
    double similarity;
    const char* mode;
    double threshold;
  };
  for (const SCase& c : {SCase{TZRID_SELECT_SIMILAR_ISLANDS_UI, 0.99, "SelectSimilarIsland", 0.01},
                         SCase{TZRID_SELECT_SIMILAR_ISLANDS_UI, 0.0, "SelectSimilarIsland", 1.0},
                         SCase{TZRID_ISLAND_COPY_EDGESEL_UI, 1.0, "EdgeSelection", 0.0}}) {
    SCOPED_TRACE(c.mode + std::to_string(c.similarity));
    world->SetVar("Prefs.Similar.AreaSimilarity", NewVal(c.similarity));
    world->Press(Panel::FEATURE_ID, c.button);
    ASSERT_EQ(world->IssuedIds(), std::vector<int>{TZRID_CMD_ISLAND_COPY});
    EXPECT_EQ(Parameters(0).GetStringByPath("Mode"), c.mode);
    // A tolerance is needed because 1 - 0.99 in doubles is not exactly 0.01.
    EXPECT_NEAR(Parameters(0).GetDoubleByPath("AreaThreshold"), c.threshold, 1e-12);
    EXPECT_TRUE(world->Errors().empty());
  }
}

// Searches the untouched layout first, then one with island 1 moved onto island 0, and last in
// island mode, where the ids name islands instead of triangles.
TEST_F(CFeatureSelectTest, OverlapsSelectExactlyTheTrianglesThatOverlap) {
  world->SetElementMode(kPolygonMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_OVERLAPS_UI);
  // A search without a hit still sends its request, with an empty id list.
  ASSERT_EQ(Issued().size(), 1u);
  EXPECT_TRUE(Parameters(0).GetIntsByPath("IDs").empty()) << "the file's islands lie apart";
  EXPECT_TRUE(NTZRAppTest::FindOverlappingTrianglesByBruteForce(world->Mesh()).empty());

  // Islands 0, 1 and 2 are named below.
  ASSERT_GE(world->Mesh().GetIslandsNB(), 3u);
  MoveIslandOnto(1, 0);
  const std::set<int> expected = NTZRAppTest::FindOverlappingTrianglesByBruteForce(world->Mesh());
  // Without this check two empty sets would compare equal and the test would show nothing.
  ASSERT_FALSE(expected.empty());
  // MoveIslandOnto has left island mode on.
  world->SetElementMode(kPolygonMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_OVERLAPS_UI);
  const std::vector<int> ids = Parameters(0).GetIntsByPath("IDs");
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expected);
  // The set comparison hides repeats: ids {4, 4, 9} give the set {4, 9} but a size of 3, so the
  // size shows that a triangle is listed once.
  EXPECT_EQ(ids.size(), expected.size());
  std::set<int> selected;
  // Reads the flags on the mesh itself, to see that the command did what its table says.
  for (std::uint32_t t = 0; t < world->Mesh().GetTrisNB(); ++t) {
    if (world->Mesh().GetTri(t).HasProperty(NTZR::CTriUV::PROPERTY_SELECTED)) {
      selected.insert(static_cast<int>(t));
    }
  }
  EXPECT_EQ(selected, expected) << "the selection replaced by exactly those triangles";

  // In island mode each overlapping triangle names its island; with an
  // island selected, only the selected islands are looked at.
  world->SetElementMode(kIslandMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_OVERLAPS_UI);
  const std::vector<int> islands = Parameters(0).GetIntsByPath("IDs");
  EXPECT_EQ(islands.size(), expected.size()) << "an island once per overlapping triangle";
  EXPECT_EQ(std::set<int>(islands.begin(), islands.end()), (std::set<int>{0, 1}));
  world->SelectIslands({0, 2});
  // Calls the search directly, so the selection of islands 0 and 2 is not replaced by a press.
  EXPECT_TRUE(Panel::FindOverlapIDs(world->Mesh(), true).empty())
      << "island 1, under island 0, is not selected";
}

TEST_F(CFeatureSelectTest, OverlapsOnALayoutWithoutAreaSelectNothing) {
  // Every U set to 0: the layout has no width, no triangle any area.
  NTZR::CMatrix3 flatten;
  flatten.SetIdentity();
  // Zeroes the U row of the identity: a point (0.3, 0.7) goes to (0, 0.7).
  flatten(0, 0) = 0.0;
  std::vector<int> all(world->Mesh().GetIslandsNB());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  MoveIslands(flatten, all);
  // Zero has to be exact here, as this is the case under test: a box without width.
  ASSERT_EQ(world->Mesh().GetBox3dByPath("BBoxUV").GetSizeX(), 0.0);
  world->SetElementMode(kPolygonMode);
  world->Press(Panel::FEATURE_ID, TZRID_SELECT_OVERLAPS_UI);
  ASSERT_EQ(Issued().size(), 1u);
  EXPECT_TRUE(Parameters(0).GetIntsByPath("IDs").empty());
  // With an empty list and the reset, the request leaves nothing selected, whatever was selected
  // before.
  EXPECT_TRUE(Parameters(0).GetBoolByPath("ResetBefore"));
}

TEST_F(CFeatureSelectTest, NothingIsSentWhileAScriptRuns) {
  world->App().SetScriptRunning(true);
  world->Press(Panel::FEATURE_ID, TZRID_SELECTION_ALL_UI);
  // Switched off before the check, so the world is back in its usual state whatever the outcome.
  world->App().SetScriptRunning(false);
  EXPECT_TRUE(Issued().empty());
}

}  // namespace
