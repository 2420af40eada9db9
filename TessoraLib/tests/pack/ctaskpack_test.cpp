#include "pack/ctaskpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islandoutlinecheck.h"
#include "testsupport/meshfolder.h"
#include "testsupport/packtestdocuments.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CBox3D;
using NTZR::CEx;
using NTZR::CRef;
using NTZR::CSubMeshGroup;
using NTZR::CTaskPack;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;

// The root's default margin and spacing.
constexpr double kMargin = 1.0 / 512;
constexpr double kSpacing = 1.0 / 256;

CRef NewTable() { return NewValOfType(NTZR::CVal::TYPE_TABLE); }

CSubMeshGroup& AsGroup(const CRef& value) { return dynamic_cast<CSubMeshGroup&>(*value); }

// The application's side of the callbacks, for the tests that install them.
NTZR::CTessora* g_cancelLib = nullptr;
int g_meshSends = 0;
std::vector<std::string> g_messages;
void CancelOnMesh(const std::string& kind, CRef) {
  if (kind != "Mesh") return;
  ++g_meshSends;
  if (g_cancelLib != nullptr) g_cancelLib->Cancel();
}

class TaskPackTest : public ::testing::Test {
 protected:
  TaskPackTest() { m_lib.SetTaskQueueSize(8); }

  NTZR::CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  CRef Root() { return Mesh().Get("RootGroup"); }
  CRef Tile() { return Root()->Get("Children.Tile_0_0"); }

  std::vector<CVector3> UVs() {
    std::vector<CVector3> uvs;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      uvs.push_back(Mesh().GetVert(v).GetUVW());
    return uvs;
  }
  CBox3D IslandBox(std::uint32_t i) { return Mesh().GetIsland(i).GetBox3dByPath("BBoxUV"); }

  // A new group under parent holding islands; a tile sits at (u, v) of its
  // parent's box.
  CRef AddGroup(const CRef& parent, const std::string& key, std::vector<int> islands,
                bool isTile = false, int u = 0, int v = 0) {
    CRef group(new CSubMeshGroup(nullptr));
    group->GetIntsRefByPath("IslandIDs") = std::move(islands);
    group->GetBoolRefByPath("IsTile") = isTile;
    group->GetIntRefByPath("TopoStable.U") = u;
    group->GetIntRefByPath("TopoStable.V") = v;
    AsGroup(parent).AddGroup(key, group);
    return parent->Get("Children." + key);
  }

  CRef Run(const CRef& params) {
    NTZR::CDataRepport report;
    return m_lib.Do(CRef(new CTaskPack(params)), report);
  }
  void Undo() {
    NTZR::CDataRepport report;
    m_lib.Undo(report);
  }
  static CRef Params(std::initializer_list<std::pair<const char*, CRef>> entries) {
    CRef params = NewTable();
    for (const auto& [key, value] : entries) params->Add(key, value);
    return params;
  }

  // Every UV inside [m, 1 - m]^2, no two outlines crossing or nested, each
  // pair at least the spacing apart.
  CBox3D ExpectInsideMargin(const std::string& what) {
    constexpr double kTolerance = 1e-12;
    CBox3D all;
    for (const CVector3& uv : UVs()) {
      EXPECT_GE(uv.x, kMargin - kTolerance) << what;
      EXPECT_LE(uv.x, 1.0 - kMargin + kTolerance) << what;
      EXPECT_GE(uv.y, kMargin - kTolerance) << what;
      EXPECT_LE(uv.y, 1.0 - kMargin + kTolerance) << what;
      all.Extend(uv);
    }
    return all;
  }
  void ExpectPackedIntoFirstTile(const std::string& what) {
    const CBox3D all = ExpectInsideMargin(what);
    // The uniform fit touches the lower left corner and fills one side.
    EXPECT_NEAR(all.GetXMin(), kMargin, 1e-9) << what;
    EXPECT_NEAR(all.GetYMin(), kMargin, 1e-9) << what;
    EXPECT_NEAR(std::max(all.GetXMax(), all.GetYMax()), 1.0 - kMargin, 1e-9) << what;
    const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 2 * kSpacing);
    EXPECT_EQ(check.Crossings, 0) << what;
    EXPECT_EQ(check.Containments, 0) << what;
    EXPECT_GE(check.MinDistance, kSpacing) << what;
  }

  NTZR::CTessora m_lib;
};

std::vector<double> FiftySides() {
  std::vector<double> sides;
  for (int k = 0; k < 50; ++k) sides.push_back(0.05 + 0.01 * ((k * 37) % 11));
  return sides;
}

// ---- End to end -------------------------------------------------------------------

TEST_F(TaskPackTest, FiftyPatchesFillTheFirstTileInsideTheMarginAndUndoPutsThemBack) {
  NTZRTest::BuildSquares(m_lib, FiftySides());
  NTZRTest::FillFirstTile(m_lib);
  const std::vector<CVector3> before = UVs();

  const CRef result = Run(Params({{"Translate", NewVal(true)}}));
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result));
  EXPECT_TRUE(result->GetDoublesByPath("Coverages").empty());
  EXPECT_EQ(m_lib.GetUndoTaskName(), "Pack");
  ExpectPackedIntoFirstTile("fifty squares");

  Undo();
  EXPECT_EQ(UVs(), before);
}

// A hundred slanted and concave islands: with the root's spacing every pair
// keeps it once the layout is fitted to the tile, and with no spacing they
// may touch but never overlap.
TEST_F(TaskPackTest, SlantedIslandsKeepTheSpacingOrAtLeastDoNotOverlap) {
  for (const double spacing : {0.0, kSpacing}) {
    m_lib.Reset();
    NTZRTest::BuildStarsAndLShapes(m_lib, 100);
    NTZRTest::FillFirstTile(m_lib);
    Run(Params({{"Translate", NewVal(true)}, {"SpacingSize", NewVal(spacing)}}));
    const std::string what = "spacing " + std::to_string(spacing);
    ExpectInsideMargin(what);
    const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 2 * kSpacing);
    EXPECT_EQ(check.Crossings, 0) << what;
    EXPECT_EQ(check.Containments, 0) << what;
    EXPECT_GE(check.MinDistance, spacing) << what;
  }
}

// Sixteen squares in a unit tile cannot keep 0.45 apart however small the
// fit makes them (no more than nine points of the tile are that far from
// each other): the packer keeps its best layout and says which spacing that
// layout does keep. A spacing it can keep gives no warning.
TEST_F(TaskPackTest, ASpacingTheFittedLayoutCannotKeepIsReportedWithTheSpacingReached) {
  for (const double spacing : {kSpacing, 0.45}) {
    const bool tooWide = spacing > 0.25;
    m_lib.Reset();
    NTZRTest::BuildSquares(m_lib, std::vector<double>(16, 0.1));
    NTZRTest::FillFirstTile(m_lib);
    const CRef result =
        Run(Params({{"Translate", NewVal(true)}, {"SpacingSize", NewVal(spacing)}}));
    const std::string what = "spacing " + std::to_string(spacing);
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << what;
    ASSERT_EQ(NTZR::NTaskResult::HasWarning(result), tooWide) << what;
    const double reached = tooWide ? result->GetDoubleByPath("Warning.Spacing") : spacing;
    const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 2 * spacing);
    EXPECT_EQ(check.Crossings, 0) << what;
    EXPECT_EQ(check.Containments, 0) << what;
    EXPECT_GE(check.MinDistance, reached * (1.0 - 1e-9)) << what;
    if (!tooWide) continue;
    EXPECT_GT(reached, 0.0);
    EXPECT_LT(reached, spacing);
    EXPECT_EQ(result->GetIntByPath("Warning.Code"), 0);
    EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(result).rfind(
                  "The spacing 0.45 of the group 'Tile_0_0' could not be kept", 0),
              0u);
  }
}

// Twenty squares of side 0.4 cannot all lie in a unit tile at their size:
// a pack that keeps the scale says how many it left outside (counted here
// from the islands' boxes), and a pack that fits the layout leaves none and
// says nothing.
TEST_F(TaskPackTest, IslandsAPackLeavesOutsideTheTileAreCountedInAWarning) {
  for (const int layoutScaling : {0, 1, 2}) {
    m_lib.Reset();
    NTZRTest::BuildSquares(m_lib, std::vector<double>(20, 0.4));
    NTZRTest::FillFirstTile(m_lib);
    const CRef result =
        Run(Params({{"Translate", NewVal(true)}, {"LayoutScalingMode", NewVal(layoutScaling)}}));
    const std::string what = "layout scaling " + std::to_string(layoutScaling);
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << what;
    int outside = 0;
    for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
      const CBox3D box = IslandBox(i);
      if (box.GetXMin() < 0.0 || box.GetXMax() > 1.0 || box.GetYMin() < 0.0 ||
          box.GetYMax() > 1.0) {
        ++outside;
      }
    }
    if (layoutScaling == 2) {
      EXPECT_EQ(outside, 0) << what;
      EXPECT_FALSE(NTZR::NTaskResult::HasWarning(result)) << what;
      continue;
    }
    ASSERT_GT(outside, 0) << what;
    ASSERT_TRUE(NTZR::NTaskResult::HasWarning(result)) << what;
    EXPECT_EQ(result->GetIntByPath("Warning.IslandsOutside"), outside) << what;
    EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(result).rfind(
                  std::to_string(outside) + " islands lie outside the tile 'Tile_0_0'", 0),
              0u)
        << NTZR::NTaskResult::GetWarningMsg(result);
  }
}

// The UV shells of real meshes: concave outlines, holes, many sizes.
TEST_F(TaskPackTest, RealMeshesWithTheirOwnIslandsFitTheFirstTile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"suzanne_uv.obj", "spot_quadrangulated.obj"}) {
    m_lib.Reset();
    NTZRTest::BuildUVShells(m_lib, file);
    NTZRTest::FillFirstTile(m_lib);
    const std::vector<CVector3> before = UVs();
    Run(Params({{"Translate", NewVal(true)}, {"Rotate", NewTable()}}));
    ExpectPackedIntoFirstTile(file);
    Undo();
    EXPECT_EQ(UVs(), before) << file;
  }
}

// ---- Parameters and the walk ---------------------------------------------------------

TEST_F(TaskPackTest, UndeclaredParameterIsRefusedAtConstruction) {
  try {
    CTaskPack task(Params({{"Foo", NewVal(1)}}));
    FAIL() << "no error";
  } catch (const CEx& e) {
    EXPECT_EQ(e.GetMessage(), "Error: The parameter 'Foo' is not recognized.");
  }
  // The declared defaults are filled in.
  const CTaskPack task{CRef()};
  EXPECT_EQ(task.GetIntByPath("Params.RecursionDepth"), 1);
  EXPECT_EQ(task.GetStringByPath("Params.RootGroup"), "RootGroup");
  EXPECT_FALSE(task.Exists("Params.Translate"));
}

TEST_F(TaskPackTest, RecursionDepthZeroPacksNothingAndRefreshesTheUserGroupBoxes) {
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.1, 0.25});
  AddGroup(Root(), "Tile_0_0", {0, 1}, true);
  const CRef group = AddGroup(Root(), "G0", {2, 3});
  group->GetBox3dRefByPath("TopoStable.Box") = CBox3D(0, 5, 0, 1, 0, 0);
  const std::vector<CVector3> before = UVs();

  Run(Params({{"Translate", NewVal(true)}, {"RecursionDepth", NewVal(0)}}));
  EXPECT_EQ(UVs(), before);
  EXPECT_EQ(group->GetBox3dByPath("TopoStable.Box"), group->GetBox3dByPath("BBoxUV"));
}

// A new document: its islands sit in no group, and its tile is empty.
TEST_F(TaskPackTest, EmptyTileIsLeftAloneWithoutError) {
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2});
  const std::vector<CVector3> before = UVs();
  const CRef result = Run(Params({{"Translate", NewVal(true)}}));
  EXPECT_FALSE(NTZR::NTaskResult::HasError(result));
  EXPECT_EQ(UVs(), before);
}

// root -> Tile_0_0 -> G1 -> G2 and root -> G0, root -> Tile_1_0 (locked).
TEST_F(TaskPackTest, LevelFilterCollectsByDepthLocksAndSelection) {
  NTZRTest::BuildSquares(m_lib, {0.1, 0.1, 0.1, 0.1, 0.1});
  const CRef tile = AddGroup(Root(), "Tile_0_0", {0}, true);
  const CRef g1 = AddGroup(tile, "G1", {1});
  AddGroup(g1, "G2", {2});
  AddGroup(Root(), "G0", {3});
  const CRef locked = AddGroup(Root(), "Tile_1_0", {4}, true, 1, 0);
  locked->Add("TopoStable.Pack.Locked", NewVal(true));
  AsGroup(tile).GetBoolRefByPath("TopoStable.Selected") = true;

  struct SCase {
    int level;
    bool tileSelection;
    bool islandSelection;
    std::vector<std::string> keys;
  };
  const std::vector<SCase> cases = {
      {0, false, false, {}},
      {1, false, false, {"Tile_0_0", "G0"}},
      {2, false, false, {"G1"}},
      {3, false, false, {"G2"}},
      // Selecting tiles locks the unselected ones, and frees the locked
      // tile when it is selected: here it is not.
      {1, true, false, {"Tile_0_0", "G0"}},
      // With island selection an unselected user group is not entered.
      {3, false, true, {}},
  };
  std::vector<NTZR::SGroupPath> named;
  CSubMeshGroup::CollectGroups(Root(), named, -1, "RootGroup");
  const auto keysOf = [&](const std::vector<CRef>& groups) {
    std::vector<std::string> keys;
    for (const CRef& group : groups) {
      for (const NTZR::SGroupPath& entry : named) {
        if (entry.Group.Get() == group.Get()) keys.push_back(entry.Path);
      }
    }
    return keys;
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(keysOf(NTZR::NFinalPack::CollectGroupsAtLevel(Root(), c.level, c.tileSelection,
                                                            c.islandSelection)),
              c.keys)
        << c.level << " " << c.tileSelection << " " << c.islandSelection;
  }
  // Tile_0_0 is selected, Tile_1_0 is not: with tile selection the locked
  // flag no longer counts, the selection does.
  AsGroup(locked).GetBoolRefByPath("TopoStable.Selected") = true;
  EXPECT_EQ(keysOf(NTZR::NFinalPack::CollectGroupsAtLevel(Root(), 1, true, false)),
            (std::vector<std::string>{"Tile_0_0", "G0", "Tile_1_0"}));
}

TEST_F(TaskPackTest, IslandSelectionPacksEveryLevelWhateverTheRecursionDepth) {
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.1, 0.25});
  const CRef tile = AddGroup(Root(), "Tile_0_0", {0}, true);
  const CRef group = AddGroup(tile, "G1", {1, 2, 3});
  group->GetBoolRefByPath("TopoStable.Selected") = true;
  group->GetBox3dRefByPath("TopoStable.Box") = CBox3D(0, 1, 0, 1, 0, 0);
  for (std::uint32_t i = 0; i < 4; ++i) {
    Mesh().GetIsland(i).SetProperty(NTZR::CSubMesh::PROPERTY_SELECTED);
  }
  // Islands 1 to 3 lie far apart; packed as G1's children they come close.
  const double spreadBefore = group->GetBox3dByPath("BBoxUV").GetSizeX();

  Run(Params({{"Translate", NewVal(true)},
              {"RecursionDepth", NewVal(1)},
              {"ProcessIslandSelection", NewVal(true)}}));
  EXPECT_LT(group->GetBox3dByPath("BBoxUV").GetSizeX(), 0.5 * spreadBefore);
  // G1's inner gaps shrink with the tile's fit, so only the outlines count.
  ExpectInsideMargin("two levels");
  const NTZRTest::SOutlineCheck check = NTZRTest::CheckOutlines(Mesh(), 0.0);
  EXPECT_EQ(check.Crossings + check.Containments, 0);
}

TEST_F(TaskPackTest, StackedGroupIsNeverPackedItselfButMovesWithItsParent) {
  // Islands 1 and 2 are the same square at the same place: stacked.
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.2});
  const std::vector<CVector3> start = UVs();
  {
    // Move island 2 onto island 1.
    const CVector3 offset = IslandBox(1).GetCorner(0) - IslandBox(2).GetCorner(0);
    Mesh().GetIsland(2).TransformUV(NTZR::CTransl2(offset.x, offset.y));
  }
  const CRef tile = AddGroup(Root(), "Tile_0_0", {0}, true);
  const CRef stacked = AddGroup(tile, "G0", {1, 2});
  stacked->Add("TopoStable.Pack.Stacked", NewVal(true));
  const auto offsetOfTwo = [&]() { return IslandBox(2).GetCorner(0) - IslandBox(1).GetCorner(0); };

  Run(Params({{"Translate", NewVal(true)}, {"RecursionDepth", NewVal(2)}}));
  // Level 2 left G0 alone; level 1 moved it as one item.
  const CVector3 offset = offsetOfTwo();
  EXPECT_NEAR(offset.x, 0.0, 1e-12);
  EXPECT_NEAR(offset.y, 0.0, 1e-12);
  EXPECT_NE(UVs(), start);
  ExpectInsideMargin("stacked");
}

// ---- Layout scaling ---------------------------------------------------------------

TEST_F(TaskPackTest, LayoutScalingModesPlaceTheContentInTheBox) {
  struct SCase {
    int mode;
    double xmin, xmax, ymin, ymax;
  };
  // Content [0, 0.4] x [0, 0.2] into a box of another shape.
  const CBox3D box(0.1, 0.9, 0.1, 0.3, 0.0, 1.0);
  const std::vector<SCase> cases = {
      {0, 0.0, 0.4, 0.0, 0.2},
      {1, 0.1, 0.5, 0.1, 0.3},
      // Uniform: touches the lower left corner and fills the box's height.
      {2, 0.1, 0.5, 0.1, 0.3},
      {3, 0.1, 0.9, 0.1, 0.3},
      {7, 0.0, 0.4, 0.0, 0.2},
  };
  for (const SCase& c : cases) {
    m_lib.Reset();
    // Island 0 at [0, 0.2]^2 with W = 1, island 1 at [0.2, 0.4] x [0, 0.2]
    // with W = 3.
    NTZRTest::BuildSquares(m_lib, {0.2, 0.2});
    Mesh().GetIsland(1).TransformUV(NTZR::CTransl2(-2.0, 0.0));
    for (std::uint32_t i = 0; i < 2; ++i) {
      NTZR::CSubMesh& island = Mesh().GetIsland(i);
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        const CVector3 uvw = island.GetVert(v).GetUVW();
        island.GetVert(v).SetUVW(CVector3(uvw.x, uvw.y, 1.0 + 2.0 * i));
      }
    }
    Mesh().GetIsland(0).SetProperty(NTZR::CSubMesh::PROPERTY_CUT_WELD);
    NTZRTest::FillFirstTile(m_lib);

    NTZR::NFinalPack::ApplyLayoutScaling(m_lib, c.mode, Tile(), box, false);
    CBox3D all = IslandBox(0);
    all.Extend(IslandBox(1));
    constexpr double kTolerance = 1e-12;
    EXPECT_NEAR(all.GetXMin(), c.xmin, kTolerance) << c.mode;
    EXPECT_NEAR(all.GetXMax(), c.xmax, kTolerance) << c.mode;
    EXPECT_NEAR(all.GetYMin(), c.ymin, kTolerance) << c.mode;
    EXPECT_NEAR(all.GetYMax(), c.ymax, kTolerance) << c.mode;
    // Every item's W range is centred on 0, whatever the mode.
    EXPECT_NEAR(IslandBox(0).GetCenterZ(), 0.0, kTolerance) << c.mode;
    EXPECT_NEAR(IslandBox(1).GetCenterZ(), 0.0, kTolerance) << c.mode;
    EXPECT_FALSE(Mesh().GetIsland(0).HasProperty(NTZR::CSubMesh::PROPERTY_CUT_WELD)) << c.mode;
  }
}

// ---- Bad input and interruptions ------------------------------------------------------

TEST_F(TaskPackTest, BadSettingsAreRefusedAndNothingChanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct SCase {
    const char* key;
    CRef value;
    std::string message;
  };
  const std::vector<SCase> cases = {
      {"Resolution", NewVal(0),
       "Error: The parameter 'Resolution' must be -1 or between 1 and 100000."},
      {"Resolution", NewVal(-7),
       "Error: The parameter 'Resolution' must be -1 or between 1 and 100000."},
      {"SpacingSize", NewVal(-0.01),
       "Error: The parameter 'SpacingSize' must be a finite number, zero or positive."},
      {"SpacingSize", NewVal(nan),
       "Error: The parameter 'SpacingSize' must be a finite number, zero or positive."},
      {"SpacingSize", NewVal(1e300),
       "Error: The parameter 'SpacingSize' is larger than the target box."},
      {"MarginSize", NewVal(-0.1),
       "Error: The parameter 'MarginSize' must be a finite number, zero or positive."},
      {"MarginSize", NewVal(nan),
       "Error: The parameter 'MarginSize' must be a finite number, zero or positive."},
      {"MarginSize", NewVal(0.5),
       "Error: The parameter 'MarginSize' leaves no room in the tile 'Tile_0_0'."},
      {"Rotate.Step", NewVal(-90.0), "Rotate.Step"},
  };
  NTZRTest::BuildSquares(m_lib, FiftySides());
  NTZRTest::FillFirstTile(m_lib);
  const CRef group = AddGroup(Root(), "G0", {});
  const CBox3D groupBox(0, 3, 0, 1, 0, 0);
  group->GetBox3dRefByPath("TopoStable.Box") = groupBox;
  const std::vector<CVector3> before = UVs();
  for (const SCase& c : cases) {
    CRef params = Params({{"Translate", NewVal(true)}});
    params->Add(c.key, c.value);
    try {
      Run(params);
      ADD_FAILURE() << "no error for " << c.key;
    } catch (const CEx& e) {
      EXPECT_NE(e.GetMessage().find(c.message), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(UVs(), before) << c.key;
    EXPECT_EQ(group->GetBox3dByPath("TopoStable.Box"), groupBox) << c.key;
    EXPECT_EQ(m_lib.GetUndoTaskName(), "none") << c.key;
  }

  // Accuracy counts once Resolution gives the slice width no longer.
  for (const double accuracy : {0.0, -1.0, nan}) {
    EXPECT_THROW(Run(Params({{"Translate", NewVal(true)},
                             {"Resolution", NewVal(-1)},
                             {"Accuracy", NewVal(accuracy)}})),
                 CEx);
    EXPECT_EQ(UVs(), before);
  }

  // An inverted tile box, whatever the margin.
  Root()->GetBox3dRefByPath("TopoStable.Box") = CBox3D(1, 0, 0, 1, 0, 1);
  try {
    Run(Params({{"Translate", NewVal(true)}, {"MarginSize", NewVal(0.0)}}));
    ADD_FAILURE() << "no error for an inverted box";
  } catch (const CEx& e) {
    EXPECT_EQ(e.GetMessage(), "Error: The box of the tile 'Tile_0_0' is empty or inverted.");
  }
  EXPECT_EQ(UVs(), before);
}

// Islands whose UVs give nothing to place: NaN, infinite, or all on one
// point. They are left out with a message of their own and keep their UVs;
// the others are packed as usual. When nothing is left, nothing moves.
TEST_F(TaskPackTest, IslandsWithNonFiniteOrZeroAreaUVsAreLeftOutWithTheirOwnMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto spoil = [this](std::uint32_t island, const CVector3& uv, bool allVertices) {
    NTZR::CSubMesh& patch = Mesh().GetIsland(island);
    for (std::uint32_t j = 0; j < patch.GetVertsNB(); ++j) {
      if (allVertices || j == 0) patch.GetVert(j).SetUVW(uv);
    }
  };
  // The UVs as text, so that NaNs compare equal to themselves.
  const auto text = [](const std::vector<CVector3>& uvs) {
    std::string out;
    for (const CVector3& uv : uvs) {
      out += std::to_string(uv.x) + " " + std::to_string(uv.y) + " " + std::to_string(uv.z) + ";";
    }
    return out;
  };
  const auto islandUVs = [this](std::uint32_t island) {
    std::vector<CVector3> uvs;
    const NTZR::CSubMesh& patch = Mesh().GetIsland(island);
    for (std::uint32_t j = 0; j < patch.GetVertsNB(); ++j) uvs.push_back(patch.GetVert(j).GetUVW());
    return uvs;
  };

  for (const bool everyIslandSpoilt : {false, true}) {
    m_lib.Reset();
    NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.1, 0.25, 0.15});
    spoil(1, CVector3(nan, 0.5, 0.0), false);
    spoil(2, CVector3(inf, 0.0, 0.0), false);
    spoil(3, CVector3(7.0, 7.0, 0.0), true);
    if (everyIslandSpoilt) {
      spoil(0, CVector3(1.0, 2.0, 0.0), true);
      spoil(4, CVector3(nan, nan, nan), true);
    }
    NTZRTest::FillFirstTile(m_lib);
    std::vector<std::string> kept;
    for (std::uint32_t i = 0; i < 5; ++i) kept.push_back(text(islandUVs(i)));

    const CRef result = Run(Params({{"Translate", NewVal(true)}}));
    const std::string what = everyIslandSpoilt ? "every island spoilt" : "three spoilt";
    ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << what;
    ASSERT_TRUE(NTZR::NTaskResult::HasWarning(result)) << what;
    EXPECT_EQ(NTZR::NTaskResult::GetWarningMsg(result),
              "Islands whose UVs are not finite numbers or enclose no area were left out of the "
              "packing and keep their UVs (" +
                  std::string(everyIslandSpoilt ? "5" : "3") + " left out).")
        << what;
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(text(islandUVs(i)), kept[i]) << what;
    if (everyIslandSpoilt) {
      EXPECT_EQ(text(islandUVs(0)), kept[0]);
      EXPECT_EQ(text(islandUVs(4)), kept[4]);
      continue;
    }
    // The two sound squares are packed inside the tile's margin.
    for (const std::uint32_t i : {0u, 4u}) {
      const CBox3D box = IslandBox(i);
      EXPECT_GE(box.GetXMin(), kMargin - 1e-12) << i;
      EXPECT_GE(box.GetYMin(), kMargin - 1e-12) << i;
      EXPECT_LE(box.GetXMax(), 1.0 - kMargin + 1e-12) << i;
      EXPECT_LE(box.GetYMax(), 1.0 - kMargin + 1e-12) << i;
    }
  }
}

// A failure found only while packing a later group: the earlier group's
// change and the user group boxes are put back.
TEST_F(TaskPackTest, FailureHalfWayLeavesUVsAndGroupBoxesAsTheyWere) {
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.1, 0.25, 0.15});
  AddGroup(Root(), "Tile_0_0", {0, 1}, true);
  const CRef group = AddGroup(Root(), "G0", {2});
  const CBox3D groupBox(0, 3, 0, 1, 0, 0);
  group->GetBox3dRefByPath("TopoStable.Box") = groupBox;
  AddGroup(Root(), "Tile_1_0", {3, 4}, true, 1, 0);
  Mesh().GetIsland(4).Add("TopoStable.Pack.Rotate.Step", NewVal(-1.0));
  const CBox3D storedBox = group->GetBox3dByPath("TopoStable.Box");
  const std::vector<CVector3> before = UVs();

  EXPECT_THROW(Run(Params({{"Translate", NewVal(true)}})), CEx);
  EXPECT_EQ(UVs(), before);
  EXPECT_EQ(group->GetBox3dByPath("TopoStable.Box"), storedBox);
}

TEST_F(TaskPackTest, CancelStopsAfterTheCurrentGroupAndKeepsWhatWasPacked) {
  NTZRTest::BuildSquares(m_lib, {0.3, 0.2, 0.1, 0.25});
  AddGroup(Root(), "Tile_0_0", {0, 1}, true);
  const CRef group = AddGroup(Root(), "G0", {2, 3});
  const CBox3D groupBox(0, 5, 0, 1, 0, 0);
  group->GetBox3dRefByPath("TopoStable.Box") = groupBox;
  const CBox3D storedBox = group->GetBox3dByPath("TopoStable.Box");
  const std::vector<CVector3> before = UVs();

  // The first improved run of the tile goes out as live data "Mesh"; the
  // application's callback asks for a cancel there.
  g_cancelLib = &m_lib;
  g_meshSends = 0;
  NTZR::CTessora::Callbacks callbacks;
  callbacks.LiveData = &CancelOnMesh;
  m_lib.SetCallbacks(callbacks);
  const CRef result = Run(Params({{"Translate", NewVal(true)}}));
  g_cancelLib = nullptr;

  EXPECT_FALSE(NTZR::NTaskResult::HasError(result));
  EXPECT_EQ(g_meshSends, 1);
  const std::vector<CVector3> after = UVs();
  // The tile's islands moved (0 and 1: vertices 0 to 7), G0's did not, and
  // its box kept its size.
  EXPECT_NE(std::vector<CVector3>(after.begin(), after.begin() + 8),
            std::vector<CVector3>(before.begin(), before.begin() + 8));
  EXPECT_EQ(std::vector<CVector3>(after.begin() + 8, after.end()),
            std::vector<CVector3>(before.begin() + 8, before.end()));
  EXPECT_EQ(group->GetBox3dByPath("TopoStable.Box"), storedBox);
  EXPECT_EQ(m_lib.GetUndoTaskName(), "Pack");
}

// ---- Library messages ------------------------------------------------------------------

TEST(LibraryMessages, ValuesGoOutInTheirStorageTextOnlyWhenACallbackIsInstalled) {
  NTZR::CTessora lib;
  const NTZR::CVal text(std::string("abc"));
  lib.SendMessage(text, NTZR::CTessora::MESSAGE_INFO);  // nothing installed: nothing happens

  g_messages.clear();
  NTZR::CTessora::Callbacks callbacks;
  callbacks.Message = [](const std::string& message, std::uint32_t level) {
    g_messages.push_back(message + "@" + std::to_string(level));
  };
  lib.SetCallbacks(callbacks);
  lib.SendMessage(text, NTZR::CTessora::MESSAGE_WARNING);
  lib.SendMessage(*NewVal(2.5), NTZR::CTessora::MESSAGE_DEBUG);
  lib.SendMessage(CRef(), NTZR::CTessora::MESSAGE_ERROR_BOX);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"\"abc\"@3", "2.5@0", "@7"}));
}

}  // namespace
