/*
 * Exercises the modes of the island group task: defining groups, handing islands or groups to the
 * parent, laying out a tile grid and distributing islands over the tiles. Small helpers build the
 * parameter tables and run the task, and the results are read back from the group tree stored in
 * the mesh under RootGroup. Where nothing may change, or undo must restore, the whole tree is
 * compared as text. Warnings reach the tests through the library's message callback, which appends
 * to one list shared by the tests, so building a document also empties that list.
 */
#include "edit/ctaskislandgroups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/recordbuild.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "testsupport/packtestdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cbox3d.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskIslandGroups;
using NTZR::CTessora;
using NTZR::NewVal;

// The warnings of the last runs, through the library's message callback.
std::vector<std::string>& Messages() {
  // The list is a function-local static, created on first use and kept until the program ends.
  // Text collected in one test would still be there in the next unless it is cleared.
  static std::vector<std::string> messages;
  return messages;
}
void Collect(const std::string& text, std::uint32_t /*level*/) { Messages().push_back(text); }

// count unit squares, 2 apart, every island listed in the root group.
void BuildDocument(CTessora& lib, std::size_t count) {
  // The queue needs room for the several tasks that a test runs and then undoes one by one.
  lib.SetTaskQueueSize(8);
  NTZRTest::BuildSquares(lib, std::vector<double>(count, 1.0));
  NTZR::NRecordBuild::ListAllIslandsInRoot(lib.GetMesh());
  CTessora::Callbacks callbacks;
  callbacks.Message = &Collect;
  lib.SetCallbacks(callbacks);
  // Clearing comes last, so a test starts with an empty list and can treat any entry as a warning
  // from its own tasks.
  Messages().clear();
}

CRef Params(const std::string& mode) {
  CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("Mode", NewVal(mode));
  return params;
}

// Returns the task's result table, in which a test can look for an Error entry. Requests that are
// refused throw instead, so those go through ThrownMessage.
CRef RunGroups(CTessora& lib, const CRef& params) {
  CDataRepport report;
  return lib.Do(CRef(new CTaskIslandGroups(params)), report);
}

// One string covers group names, island lists and properties, so a single comparison detects a
// change anywhere below the root group.
std::string Tree(const CTessora& lib) { return lib.GetMesh().Get("RootGroup")->ToString(); }

std::vector<int> IslandsOf(const CTessora& lib, const std::string& path) {
  return lib.GetMesh().GetIntsByPath(path + ".IslandIDs");
}

// Names come in the iteration order of the table, so the expected lists check the order of the
// tiles as well as their names.
std::vector<std::string> ChildNames(const CTessora& lib) {
  std::vector<std::string> names;
  const NTZR::CTable& children = lib.GetMesh().GetTableByPath("RootGroup.Children");
  for (auto it = children.begin(); it != children.end(); ++it) names.push_back(it.Key());
  return names;
}

// Builds the parameters without running them, so that a test can add Properties or keep the
// request for a table of refused cases.
CRef DefineGroup(const std::string& path, const std::vector<int>& ids) {
  CRef params = Params("DefineGroup");
  params->Add("GroupPath", NewVal(path));
  params->Add("IslandIDs", NewVal(ids));
  return params;
}

// A 0 means that the key is left out: TileLayout(2, 0) sends TileColumns alone and the task takes
// the rows from the existing grid. Other values, including negative ones, are passed on unchanged.
// A literal 0 cannot be sent through this helper.
CRef TileLayout(int columns, int rows) {
  CRef params = Params("SetMultiTileLayout");
  if (columns != 0) params->Add("TileColumns", NewVal(columns));
  if (rows != 0) params->Add("TileRows", NewVal(rows));
  return params;
}

TEST(CTaskIslandGroups, DefineGroupMovesTheIslandsAndUndoRedoRestoreTheTree) {
  CTessora lib;
  BuildDocument(lib, 7);
  const std::string before = Tree(lib);
  ASSERT_FALSE(RunGroups(lib, DefineGroup("RootGroup.Children.G0", {3, 5}))->Exists("Error"));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.G0"), (std::vector<int>{3, 5}));
  // Islands 3 and 5 leave the root's list of 0 to 6, and the remaining ones keep their order.
  EXPECT_EQ(IslandsOf(lib, "RootGroup"), (std::vector<int>{0, 1, 2, 4, 6}));
  EXPECT_TRUE(Messages().empty());

  // Into an existing group: the new ids come first; properties merge into
  // its TopoStable, keeping what they do not name.
  CRef more = DefineGroup("RootGroup.Children.G0", {6});
  more->Add("Properties.Pack.Locked", NewVal(true));
  RunGroups(lib, more);
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.G0"), (std::vector<int>{6, 3, 5}));
  EXPECT_TRUE(lib.GetMesh().GetBoolByPath("RootGroup.Children.G0.TopoStable.Pack.Locked"));
  EXPECT_EQ(lib.GetMesh().GetStringByPath("RootGroup.Children.G0.TopoStable.TileRatioMode"), "1:1");
  const std::string after = Tree(lib);
  ASSERT_NE(after, before);

  CDataRepport report;
  // Two tasks were run, so two undo steps lead back to the tree before the first, and two redo
  // steps lead to the tree after the second.
  lib.Undo(report);
  lib.Undo(report);
  EXPECT_EQ(Tree(lib), before);
  lib.Redo(report);
  lib.Redo(report);
  EXPECT_EQ(Tree(lib), after);
}

TEST(CTaskIslandGroups, RefusedRequestsLeaveTheTreeAsItWas) {
  CTessora lib;
  BuildDocument(lib, 4);
  // A valid group is made first, so there is a tree worth preserving and a real undo name to
  // compare with after a refusal.
  RunGroups(lib, DefineGroup("RootGroup.Children.G0", {1, 2}));
  const std::string before = Tree(lib);
  const std::string undoName = lib.GetUndoTaskName();

  CRef byPolygon = Params("TransferToParent");
  // The valid entry comes before the invalid one here and in the path list below. A task that
  // applied entries while still checking them would leave a changed tree.
  byPolygon->Add("IslandByPolygonIDs", NewVal(std::vector<int>{0, 99}));
  CRef missingPath = Params("TransferToParent");
  missingPath->Add("IslandIDs", NewVal(std::vector<int>{1}));
  missingPath->Add("GroupPaths", NewVal(std::vector<std::string>{"RootGroup.Children.G0",
                                                                 "RootGroup.Children.Missing"}));
  CRef root = Params("TransferToParent");
  root->Add("GroupPaths", NewVal(std::vector<std::string>{"RootGroup"}));
  // The parent group Gone does not exist, and the task must refuse rather than create the missing
  // level.
  CRef nested = DefineGroup("RootGroup.Children.Gone.Children.G1", {0});
  struct SCase {
    const char* name;
    CRef params;
    std::string message;  // empty: the value tree's own error
  };
  const SCase cases[] = {
      {"island id", DefineGroup("RootGroup.Children.G1", {4}), "DefineGroup: Invalid Island ID: 4"},
      {"negative id", DefineGroup("RootGroup.Children.G1", {-1}),
       "DefineGroup: Invalid Island ID: -1"},
      {"polygon id", byPolygon, "TransferToParent: Invalid Poly ID: 99"},
      {"missing path", missingPath, ""},
      {"root dissolved", root, "TransferToParent: RootGroup has no parent group"},
      {"group under a missing group", nested,
       "DefineGroup: no island group can be made at RootGroup.Children.Gone.Children.G1"},
      {"no columns", TileLayout(-1, 0),
       "SetMultiTileLayout: TileColumns must lie between 1 and 1000: -1"},
      {"absurd rows", TileLayout(2, 100000),
       "SetMultiTileLayout: TileRows must lie between 1 and 1000: 100000"},
  };
  // The cases share one document on purpose: since a refusal changes nothing, the same tree and
  // undo name must hold after each of them.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = NTZRTest::ThrownMessage([&] { RunGroups(lib, c.params); });
    // Cases without an expected message would otherwise pass even if the task ran through without
    // an exception.
    EXPECT_NE(message, NTZRTest::kNoException);
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(Tree(lib), before);
    EXPECT_EQ(lib.GetUndoTaskName(), undoName);
  }
}

TEST(CTaskIslandGroups, TransferToParentHandsIslandsAndGroupsUp) {
  CTessora lib;
  BuildDocument(lib, 4);
  RunGroups(lib, DefineGroup("RootGroup.Children.G0", {1, 2}));
  // The tree is now root {0}, G0 {1, 2} and G1 {3} inside G0. The transfer lifts island 1 from G0
  // to the root and dissolves G1, whose island 3 goes up one level to G0.
  RunGroups(lib, DefineGroup("RootGroup.Children.G0.Children.G1", {3}));
  CRef transfer = Params("TransferToParent");
  transfer->Add("IslandIDs", NewVal(std::vector<int>{1, 0}));  // 0 sits in the root: stays
  transfer->Add("GroupPaths",
                NewVal(std::vector<std::string>{"RootGroup.Children.G0.Children.G1"}));
  RunGroups(lib, transfer);
  EXPECT_EQ(IslandsOf(lib, "RootGroup"), (std::vector<int>{0, 1}));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.G0"), (std::vector<int>{2, 3}));
  EXPECT_FALSE(lib.GetMesh().Exists("RootGroup.Children.G0.Children.G1"));
  EXPECT_TRUE(Messages().empty());
}

TEST(CTaskIslandGroups, TheTileGridGrowsAndShrinks) {
  CTessora lib;
  BuildDocument(lib, 3);
  RunGroups(lib, TileLayout(1, 1));
  EXPECT_EQ(ChildNames(lib), std::vector<std::string>{"Tile_0_0"});
  RunGroups(lib, TileLayout(2, 0));  // rows from the grid there
  EXPECT_EQ(ChildNames(lib), (std::vector<std::string>{"Tile_0_0", "Tile_1_0"}));
  // Tile names hold the column and then the row, so Tile_1_0 is the second column of the first row
  // and its U is 1.
  EXPECT_EQ(lib.GetMesh().GetIntByPath("RootGroup.Children.Tile_1_0.TopoStable.U"), 1);
  EXPECT_TRUE(lib.GetMesh().GetBoolByPath("RootGroup.Children.Tile_1_0.IsTile"));

  RunGroups(lib, TileLayout(3, 1));
  // Islands are put into the two columns that the next layout removes. They must return to the
  // root behind island 1, which stayed there, in the order of the removed tiles: 0 from Tile_1_0,
  // then 2 from Tile_2_0.
  RunGroups(lib, DefineGroup("RootGroup.Children.Tile_1_0", {0}));
  RunGroups(lib, DefineGroup("RootGroup.Children.Tile_2_0", {2}));
  RunGroups(lib, TileLayout(1, 0));
  EXPECT_EQ(ChildNames(lib), std::vector<std::string>{"Tile_0_0"});
  EXPECT_EQ(IslandsOf(lib, "RootGroup"), (std::vector<int>{1, 0, 2}));
}

TEST(CTaskIslandGroups, DistributesEvenlyByCountThenByCappedArea) {
  struct SCase {
    const char* name;
    std::vector<double> areas;
    std::uint32_t tiles;
    // Entry i is the tile index for item i. For six equal items over four tiles, 0, 0, 1, 2, 2, 3
    // gives the tiles 2, 1, 2 and 1 items.
    std::vector<std::uint32_t> expected;
  };
  const SCase cases[] = {
      {"fewer items than tiles", {1, 1}, 4, {0, 1}},
      {"a few more items than tiles", {1, 1, 1, 1, 1, 1}, 4, {0, 0, 1, 2, 2, 3}},
      {"one item of most area is capped",
       {100, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       2,
       {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // Fresh from an import no island has UV area: equal weights, not 0 / 0.
      {"every area 0", std::vector<double>(10, 0.0), 2, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CTaskIslandGroups::DistributeEvenly(c.areas, c.tiles), c.expected);
  }

  // The same through the task: 6 islands of the root over the 4 tiles of a
  // 2 x 2 grid, in tree order Tile_0_0, Tile_0_1, Tile_1_0, Tile_1_1.
  CTessora lib;
  BuildDocument(lib, 6);
  RunGroups(lib, TileLayout(2, 2));
  // Six equal squares over four tiles repeat the second case above, so the assignment 0, 0, 1, 2,
  // 2, 3 becomes the lists {0, 1}, {2}, {3, 4} and {5}.
  RunGroups(lib, Params("DistributeInTilesEvenly"));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_0_0"), (std::vector<int>{0, 1}));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_0_1"), (std::vector<int>{2}));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_1_0"), (std::vector<int>{3, 4}));
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_1_1"), (std::vector<int>{5}));
  EXPECT_TRUE(IslandsOf(lib, "RootGroup").empty());
  EXPECT_TRUE(Messages().empty());
}

TEST(CTaskIslandGroups, GroupsOfOneNameMovedIntoOneTileKeepTheirIslands) {
  CTessora lib;
  BuildDocument(lib, 2);
  RunGroups(lib, TileLayout(1, 1));
  // Two groups called G0 are set up, one beside the tile holding island 0 and one inside it
  // holding island 1. After the distribution the tile has both, the latter under the new name G1.
  RunGroups(lib, DefineGroup("RootGroup.Children.G0", {0}));
  RunGroups(lib, DefineGroup("RootGroup.Children.Tile_0_0.Children.G0", {1}));
  RunGroups(lib, Params("DistributeInTilesEvenly"));
  // Both groups land in the one tile; the second may not replace the first.
  const std::string tile = "RootGroup.Children.Tile_0_0.Children.";
  EXPECT_EQ(IslandsOf(lib, tile + "G0"), std::vector<int>{0});
  EXPECT_EQ(IslandsOf(lib, tile + "G1"), std::vector<int>{1});
  EXPECT_TRUE(Messages().empty());
}

TEST(CTaskIslandGroups, DistributesByBoxCentreToTheFirstTileHoldingIt) {
  CTessora lib;
  BuildDocument(lib, 3);
  RunGroups(lib, TileLayout(2, 1));
  const NTZR::CBox3D tile0 =
      lib.GetMesh().GetBox3dByPath("RootGroup.Children.Tile_0_0.TopoStable.Box");
  const NTZR::CBox3D tile1 =
      lib.GetMesh().GetBox3dByPath("RootGroup.Children.Tile_1_0.TopoStable.Box");
  // The border case below needs the two tiles to touch. With a gap, the centre of island 0 would
  // not lie on both.
  ASSERT_DOUBLE_EQ(tile0.GetXMax(), tile1.GetXMin());
  const double width = tile0.GetSizeX();
  CMultiMeshUV& mesh = lib.GetMesh();
  // Island 0 (a unit square at the origin) scaled to the tile and centred on
  // the shared border; island 1 inside the second tile; island 2 far right.
  const auto place = [&](std::uint32_t island, double centreU) {
    // The box centre is moved to the origin first, so that scaling leaves it there and the last
    // move puts it at centreU. The square ends up half a tile wide, so on the border it reaches a
    // quarter tile into each side.
    const NTZR::CBox3D box = mesh.GetIsland(island).GetBox3dByPath("BBoxUV");
    mesh.TransformIslandsUV(NTZR::CTransl2(NTZR::CVector2(-box.GetCenterX(), -box.GetCenterY())),
                            {island});
    mesh.TransformIslandsUV(NTZR::CScale2(0.5 * width, 0.0, 0.0), {island});
    mesh.TransformIslandsUV(NTZR::CTransl2(NTZR::CVector2(centreU, tile0.GetCenterY())), {island});
  };
  place(0, tile0.GetXMax());
  place(1, tile1.GetCenterX());
  place(2, tile1.GetXMax() + 5 * width);
  RunGroups(lib, Params("DistributeInTilesByBBox"));
  // Both tiles hold the centre of island 0, and the first one gets it. Island 2 lies five tile
  // widths past the grid, so no tile holds its centre and it remains in the root.
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_0_0"), std::vector<int>{0});
  EXPECT_EQ(IslandsOf(lib, "RootGroup.Children.Tile_1_0"), std::vector<int>{1});
  EXPECT_EQ(IslandsOf(lib, "RootGroup"), std::vector<int>{2});
}

TEST(CTaskIslandGroups, TheAssignmentCheckWarnsAboutDuplicatesAndStrays) {
  CTessora lib;
  BuildDocument(lib, 4);
  RunGroups(lib, DefineGroup("RootGroup.Children.G0", {1}));
  // The lists are written directly, since the task itself moves an island out of its old group.
  // Island 2 is now in both G0 and the root, and island 3 is in neither.
  lib.GetMesh().GetIntsRefByPath("RootGroup.Children.G0.IslandIDs").push_back(2);
  lib.GetMesh().GetIntsRefByPath("RootGroup.IslandIDs") = {0, 2};  // 3 nowhere
  Messages().clear();
  const std::string before = Tree(lib);
  RunGroups(lib, Params("NoSuchMode"));  // only the check runs
  // The lists hold four entries, {1, 2} and {0, 2}, the same number as there are islands. The
  // reported 3 shows that the duplicate is counted once, which is how the missing island 3 is
  // noticed.
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "\"Island in two groups at least2\"",
                "\"Number of assigned islands is different from the number of total islands. "
                "Assigned island number: 3\""}));
  EXPECT_EQ(Tree(lib), before);
}

}  // namespace
