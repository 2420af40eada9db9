/*
 * Checks the align, flip, fit and island copy buttons of a tool panel by the commands they issue.
 * The fixture imports two islands with known UV boxes and selects the one in the second tile; a
 * test then sets variables, presses a button by id and reads the parameters of the issued command.
 * The commands really run on the mesh, so cases that depend on the island's position undo them
 * before the next one. Expected axes and grid steps follow from the fixture's coordinates or from
 * the tile box a test sets.
 */
#include "toolpanels/CFeatureAlightStraightenFlip.h"
#include "feature/FeatureIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/appids.h"
#include "support/panelworldtest.h"
#include "value/cbox3d.h"

namespace {

using namespace NTZRAppTest::AppIds;
using NTZR::CBox3D;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using P = CFeatureAlightStraightenFlip;

// Two quads, each an island: the first spans U 1.2 to 1.4 (its centre in
// the second unit tile), the second U 0.1 to 0.3.
std::string WriteTwoTileFixture() {
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "tessora-align-two-tiles.obj";
  // The stream is closed when the function returns, so the file is complete before the import
  // reads it.
  std::ofstream file(path);
  // The quads share neither positions nor UV points, which keeps them apart as two islands. In V
  // the first spans 0.1 to 0.3 and the second 0.5 to 0.9.
  file << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
          "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\n"
          "vt 1.2 0.1\nvt 1.4 0.1\nvt 1.4 0.3\nvt 1.2 0.3\n"
          "vt 0.1 0.5\nvt 0.3 0.5\nvt 0.3 0.9\nvt 0.1 0.9\n"
          "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n";
  return path.string();
}

class CFeatureAlightStraightenFlipTest : public NTZRAppTest::CPanelWorldTest {
 protected:
  void SetUp() override {
    CPanelWorldTest::SetUp();
    // A skip in the base SetUp returns from that method only; without this test the code below
    // would go on with a world that was not set up.
    if (IsSkipped()) return;
    CVal import(CVal::TYPE_TABLE);
    import.Add("File.Path", NewVal(WriteTwoTileFixture()));
    import.Add("File.XYZUVW", NewVal(true));
    world->World().RunCommand(2, import);
    ASSERT_EQ(world->Mesh().GetIslandsNB(), 2u);
    // The import's island order is not taken for granted: the island whose box starts at U 1.2 is
    // the right one, the other starts at 0.1.
    rightIsland = IslandBox(0).GetXMin() > 1.0 ? 0 : 1;
    world->SetElementMode(kIslandMode);
    world->SelectIslands({rightIsland});
  }

  // The box is read from the mesh on every call, so it shows the state after the last command.
  CBox3D IslandBox(int island) { return world->Mesh().GetIsland(island).GetBox3dByPath("BBoxUV"); }
  // The parameters of the one command the press issued.
  const CVal& PressForOne(int id, int command = TZRID_CMD_DEFORM) {
    world->Press(P::FEATURE_ID, id);
    // Tests press several times and still expect a list of one, so the list has to hold the last
    // press's commands only.
    EXPECT_EQ(world->IssuedIds(), std::vector<int>{command});
    // The empty value is static so that the returned reference stays valid when nothing was
    // issued; the lookups on it then fail as ordinary expectations.
    static const CVal none;
    return world->App().issued.empty() ? none : *world->App().issued.back().parameters;
  }
  bool Enabled(int id) {
    return world->App()
        .GetFeatureToGet(P::FEATURE_ID)
        ->GetFeatureToGet(id)
        ->m_enableBinder->GetBool();
  }

  int rightIsland = 0;
};

// The align buttons change their move's name with the mode, as from "AlignLeft" to "CrushLeft".
// Straighten is pressed with crush on and still has to send "Align".
TEST_F(CFeatureAlightStraightenFlipTest, AlignsCrushOnlyInCrushMode) {
  struct SCase {
    int id;
    bool crush;
    const char* move;
  };
  for (const SCase& c : {SCase{TZRID_ALIGN_LEFT_UI, true, "CrushLeft"},
                         SCase{TZRID_ALIGN_LEFT_UI, false, "AlignLeft"},
                         SCase{TZRID_ALIGN_VERTICAL_UI, true, "CrushVertical"},
                         SCase{TZRID_ALIGN_HORIZONTAL_UI, false, "AlignHorizontal"},
                         SCase{TZRID_STRAIGHTEN_UI, true, "Align"},
                         SCase{TZRID_RECTANGULARIZE_UI, false, "Parallelize"}}) {
    SCOPED_TRACE(c.move);
    world->SetVar("Vars.Align.CrushMode", NewVal(c.crush));
    const CVal& p = PressForOne(c.id);
    EXPECT_EQ(p.GetStringByPath("Geometrical"), c.move);
    EXPECT_EQ(p.GetStringByPath("PrimType"), "Island");
    EXPECT_TRUE(p.GetBoolByPath("ProcessSelection"));
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, FlipAxesComeFromTheBoxOrFromItsTile) {
  struct SCase {
    int id;
    bool tile;
    const char* move;
    // The left, right, top and bottom buttons take an edge and the plain ones the middle. For the
    // box, U 1.2 to 1.4 gives 1.3 and V 0.1 to 0.3 gives 0.2; for the tile, U 1 to 2 gives 1.5.
    double axis;
  };
  // The box: U 1.2 to 1.4, V 0.1 to 0.3, in the unit tile (1, 0).
  for (const SCase& c : {SCase{TZRID_FLIP_HORIZONTAL_RIGHT_UI, true, "FlipHorizontal", 2.0},
                         SCase{TZRID_FLIP_HORIZONTAL_RIGHT_UI, false, "FlipHorizontal", 1.4},
                         SCase{TZRID_FLIP_HORIZONTAL_LEFT_UI, true, "FlipHorizontal", 1.0},
                         SCase{TZRID_FLIP_HORIZONTAL_UI, true, "FlipHorizontal", 1.5},
                         SCase{TZRID_FLIP_HORIZONTAL_UI, false, "FlipHorizontal", 1.3},
                         SCase{TZRID_FLIP_VERTICAL_TOP_UI, true, "FlipVertical", 1.0},
                         SCase{TZRID_FLIP_VERTICAL_BOTTOM_UI, false, "FlipVertical", 0.1},
                         SCase{TZRID_FLIP_VERTICAL_UI, false, "FlipVertical", 0.2}}) {
    SCOPED_TRACE(testing::Message() << c.id << (c.tile ? " tile" : ""));
    world->SetVar("Vars.Flip.TileBased", NewVal(c.tile));
    // Taken before the press, because the press already flips the island.
    const CBox3D before = IslandBox(rightIsland);
    const CVal& p = PressForOne(c.id);
    EXPECT_EQ(p.GetStringByPath("Geometrical"), c.move);
    EXPECT_NEAR(p.GetDoubleByPath("AxisPosition"), c.axis, 1e-12);
    // Undone, so that every case starts from the same box.
    world->World().RunCommand(4, CVal(CVal::TYPE_TABLE));
    // Guards the undo itself: a flip left in place would shift the axes expected by the following
    // cases.
    EXPECT_NEAR(IslandBox(rightIsland).GetXMin(), before.GetXMin(), 1e-12);
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, TheFlipIsAppliedAboutItsAxis) {
  world->SetVar("Vars.Flip.TileBased", NewVal(true));
  world->Press(P::FEATURE_ID, TZRID_FLIP_HORIZONTAL_RIGHT_UI);
  const CBox3D box = IslandBox(rightIsland);
  // Mirroring about the tile's right edge at 2.0 maps u to 4.0 - u and swaps the ends: 1.4 becomes
  // the new minimum 2.6 and 1.2 the new maximum 2.8.
  EXPECT_NEAR(box.GetXMin(), 2.6, 1e-9);
  EXPECT_NEAR(box.GetXMax(), 2.8, 1e-9);
}

TEST_F(CFeatureAlightStraightenFlipTest,
       NothingSelectedFlipsAboutTheVisibleIslandsAndNoneIsNothing) {
  world->SelectIslands({});
  world->SetVar("Vars.Flip.TileBased", NewVal(false));
  const CVal& p = PressForOne(TZRID_FLIP_HORIZONTAL_LEFT_UI);
  // The smaller of the two left edges, 1.2 and 0.1.
  EXPECT_NEAR(p.GetDoubleByPath("AxisPosition"), 0.1, 1e-12) << "the left of both islands";
  world->SetElementMode(kEdgeMode);
  const CVal& edges = PressForOne(TZRID_FLIP_VERTICAL_TOP_UI);
  // The flip before was not undone, but it moved the islands in U only. Their V ranges still reach
  // up to 0.3 and 0.9, and the larger one is the axis.
  EXPECT_NEAR(edges.GetDoubleByPath("AxisPosition"), 0.9, 1e-12);
  // With nothing selected, the command must not be limited to the selection.
  EXPECT_FALSE(edges.Exists("ProcessSelection"));

  // Every island hidden: no move has anything to act on.
  CVal hide(CVal::TYPE_TABLE);
  hide.Add("PrimType", NewVal(std::string("Island")));
  hide.Add("Hide", NewVal(true));
  hide.Add("UseAll", NewVal(true));
  world->World().RunCommand(28, hide);
  for (const int id :
       {TZRID_FLIP_HORIZONTAL_UI, TZRID_ALIGN_LEFT_UI, TZRID_FIT_TO_GRID_CLOSEST_UI}) {
    world->Press(P::FEATURE_ID, id);
    EXPECT_TRUE(world->IssuedIds().empty()) << id;
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, TileFlipsOnATileWithoutSizeAreRefused) {
  world->SetVar("Vars.Flip.TileBased", NewVal(true));
  // The box takes minimum and maximum per axis, so this tile runs from 1 to 1 in U and has no
  // width.
  world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box", NewVal(CBox3D(1, 1, 0, 1, 0, 1)));
  const std::size_t boxes = world->App().boxes.size();
  world->Press(P::FEATURE_ID, TZRID_FLIP_HORIZONTAL_RIGHT_UI);
  EXPECT_TRUE(world->IssuedIds().empty());
  // The press is not dropped silently: it adds exactly one entry to boxes.
  EXPECT_EQ(world->App().boxes.size(), boxes + 1);
}

TEST_F(CFeatureAlightStraightenFlipTest, FitsCutTheTileIntoTheGridOrThePixels) {
  struct SCase {
    double subdivU, subdivV;
    bool pixels;
    int resolution;
    // The tile set below is 2 wide and 1 high. A subdivision of 0 leaves that side whole, so 0 and
    // 4 give steps of 2.0 and 1 / 4 = 0.25, while 8 and 0 give 2 / 8 = 0.25 and 1.0. In pixel mode
    // the map resolution divides both sides and the subdivisions are ignored.
    double stepU, stepV;
  };
  world->SetVar("Lib.Mesh.RootGroup.TopoStable.Box", NewVal(CBox3D(0.5, 2.5, 1, 2, 0, 1)));
  for (const SCase& c : {SCase{0, 4, false, 1024, 2.0, 0.25}, SCase{8, 0, false, 1024, 0.25, 1.0},
                         SCase{8, 4, true, 1024, 2.0 / 1024, 1.0 / 1024}}) {
    SCOPED_TRACE(testing::Message() << c.subdivU << " " << c.subdivV << " " << c.pixels);
    world->SetVar("Prefs.Grid.SubdivU", NewVal(c.subdivU));
    world->SetVar("Prefs.Grid.SubdivV", NewVal(c.subdivV));
    world->SetVar("Vars.Align.FitToGridPixels", NewVal(c.pixels));
    world->SetVar("Prefs.PackOptions.MapResolution", NewVal(c.resolution));
    const CVal& p = PressForOne(TZRID_FIT_TO_GRID_LARGER_UI);
    EXPECT_EQ(p.GetStringByPath("Geometrical"), "FitToGridLarger");
    const CVector3 step = p.GetVector3dByPath("GridSize");
    EXPECT_NEAR(step.x, c.stepU, 1e-12);
    EXPECT_NEAR(step.y, c.stepV, 1e-12);
    EXPECT_EQ(step.z, 1.0);
    // The grid starts at the tile's lower corner, not at the UV origin.
    EXPECT_EQ(p.GetVector3dByPath("GridOffset"), CVector3(0.5, 1, 0));
    world->World().RunCommand(4, CVal(CVal::TYPE_TABLE));
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, IslandCopyTakesTheSimilarityAsAnAreaThreshold) {
  // The threshold is the complement of the similarity: 1.0 allows no difference in area, 0.75
  // allows 0.25.
  for (const double similarity : {1.0, 0.75}) {
    world->SetVar("Prefs.Similar.AreaSimilarity", NewVal(similarity));
    const CVal& p = PressForOne(TZRID_ISLAND_COPY_UV_UI, TZRID_CMD_ISLAND_COPY);
    EXPECT_EQ(p.GetStringByPath("Mode"), "CopyCoordinates");
    EXPECT_DOUBLE_EQ(p.GetDoubleByPath("AreaThreshold"), 1.0 - similarity);
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, CommandsAreEnabledInTheirElementModes) {
  struct SCase {
    int id;
    // Indexed directly by element mode, which needs kPointMode to be 0 and kIslandMode 3; the
    // first entry stands for points and the last for islands.
    std::vector<bool> enabledInModes;
  };
  for (const SCase& c : {SCase{TZRID_RECTANGULARIZE_UI, {false, false, true, true}},
                         SCase{TZRID_RECTANGULARIZE_VERTICAL_UI, {false, false, true, true}},
                         SCase{TZRID_PARALLELIZE_UI, {false, true, false, false}},
                         SCase{TZRID_HORIZONTALIZE_UI, {true, true, false, false}},
                         SCase{TZRID_ISLAND_COPY_UV_UI, {false, false, false, true}}}) {
    for (int mode = kPointMode; mode <= kIslandMode; ++mode) {
      world->SetElementMode(mode);
      EXPECT_EQ(Enabled(c.id), c.enabledInModes[mode]) << c.id << " in mode " << mode;
    }
  }
}

TEST_F(CFeatureAlightStraightenFlipTest, RealTimeOptimisationGoesWithTheMovesInIslandModeToo) {
  world->SetVar("Prefs.Deform.RealTimeOn", NewVal(true));
  world->SetVar("Prefs.Deform.IterationsNB", NewVal(3));
  for (const int mode : {kIslandMode, kPolygonMode}) {
    world->SetElementMode(mode);
    const CVal& p = PressForOne(TZRID_ALIGN_TOP_UI);
    EXPECT_TRUE(p.GetBoolByPath("ApplyOptimizeOnUpdate")) << mode;
    EXPECT_EQ(p.GetIntByPath("Optimize.Iterations"), 3) << mode;
    // The optimisation has to work on the same kind of element as the move it goes with, whichever
    // mode is on.
    EXPECT_EQ(p.GetStringByPath("Optimize.PrimType"), p.GetStringByPath("PrimType")) << mode;
  }
  world->SetVar("Prefs.Deform.RealTimeOn", NewVal(false));
  // Switched off, the optimisation settings are absent altogether, not sent with a false flag.
  EXPECT_FALSE(PressForOne(TZRID_ALIGN_TOP_UI).Exists("Optimize"));
}

}  // namespace
