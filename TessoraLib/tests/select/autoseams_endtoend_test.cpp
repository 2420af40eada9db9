// The automatic seams on real meshes, as a user runs them: Auto with the
// documented preset, then Cut, Unfold, Optimize and Pack. The large meshes
// of the same chain are measured by autoseams_bench.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/editdocuments.h"
#include "testsupport/hardcasemeshes.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

class AutoSeamsEndToEndTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AutoSeamsEndToEndTest, PresetSeamsUnfoldAndPackWithoutFlipsOrOverlaps) {
  TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, GetParam());
  const std::uint32_t edges = lib.GetMesh().GetEdgesNB();
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunAutoSeamsEndToEnd(lib, NTZRTest::AutoSeamPreset());
  EXPECT_TRUE(run.OnlySelectionChanged);
  EXPECT_FALSE(run.SeamIDs.empty());
  const std::set<std::uint32_t> distinct(run.SeamIDs.begin(), run.SeamIDs.end());
  EXPECT_EQ(distinct.size(), run.SeamIDs.size());
  for (const std::uint32_t e : run.SeamIDs) EXPECT_LT(e, edges);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.OverlappingPairs, 0u);
  EXPECT_EQ(run.IslandOverlaps, 0u);
  // The stretch the preset was chosen for.
  EXPECT_LT(run.L2Stretch, 1.03);
}

INSTANTIATE_TEST_SUITE_P(SharedMeshes, AutoSeamsEndToEndTest,
                         ::testing::Values("spot_quadrangulated.obj",
                                           "blobby_shuffled_orientation.obj", "wingnut.obj"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// Every master tool of the panel, at the panel's defaults, hands over only
// islands the unfold can lay out: no handle left, none closed.
struct SToolCase {
  std::string Mesh;
  NTZRTest::EMasterTool Tool;
};

// A shared mesh file, or a hard case made in code (a name without a dot).
std::function<void(NTZR::CTessora&)> MeshBuilder(const std::string& name) {
  if (name.find('.') == std::string::npos) {
    return [name](NTZR::CTessora& lib) { BuildSoup(lib.GetMesh(), NTZRTest::HardCase(name)); };
  }
  if (name.ends_with(".fbx")) {
    return [name](NTZR::CTessora& lib) { NTZRTest::ImportDocument(lib, name); };
  }
  return [name](NTZR::CTessora& lib) { NTZRTest::BuildDocument(lib, name); };
}

std::string ToolCaseName(const ::testing::TestParamInfo<SToolCase>& info) {
  const std::string mesh = info.param.Mesh;
  return mesh.substr(0, mesh.find('.')) + "_" + NTZRTest::MasterToolName(info.param.Tool);
}

class MasterToolDisksTest : public ::testing::TestWithParam<SToolCase> {};

TEST_P(MasterToolDisksTest, EveryIslandAfterTheCutIsADisk) {
  if (GetParam().Mesh.find(".obj") != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(GetParam().Mesh)(lib);
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(GetParam().Tool));
  EXPECT_TRUE(run.OnlySelectionChanged);
  EXPECT_EQ(run.NonDiskIslands, 0u);
}

std::vector<SToolCase> ToolCases() {
  std::vector<SToolCase> cases;
  for (const char* mesh : {"hole_plate_g100", "tr12j_cad.obj", "wingnut.obj", "utah_teapot.obj",
                           "motor_cad_broken.obj", "fandisk.obj", "spot_control_mesh.obj"}) {
    for (const NTZRTest::EMasterTool tool : NTZRTest::kMasterTools) cases.push_back({mesh, tool});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PanelDefaults, MasterToolDisksTest, ::testing::ValuesIn(ToolCases()),
                         ToolCaseName);

// With "Stretch Control" on, Full AUTO keeps its promise to the end of the
// road: no island flips or overlaps itself after the unfold and the
// optimiser, and the unfold names no island as failed.
class StretchControlFullAutoTest : public ::testing::TestWithParam<SToolCase> {};

TEST_P(StretchControlFullAutoTest, EveryIslandEndsWithoutFlipsOrOverlaps) {
  if (GetParam().Mesh.find(".obj") != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(GetParam().Mesh)(lib);
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunFullAuto(lib, NTZRTest::PanelSelectParams(GetParam().Tool, true), true);
  EXPECT_EQ(run.FlipsAfterUnfold, 0u);
  EXPECT_EQ(run.OverlappingPairsAfterUnfold, 0u);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.OverlappingPairs, 0u);
  EXPECT_TRUE(run.BijectionFailedIslandIDs.empty());
}

std::vector<SToolCase> StretchControlCases() {
  std::vector<SToolCase> cases;
  for (const char* mesh : NTZRTest::kHardCaseNames)
    cases.push_back({mesh, NTZRTest::EMasterTool::Pelt});
  // The broken CAD part, whose mosaic charts the stretch control's cuts
  // leave overlapping in the working copy; two more shared meshes.
  cases.push_back({"motor_cad_broken.obj", NTZRTest::EMasterTool::Mosaic});
  cases.push_back({"tr12j_cad.obj", NTZRTest::EMasterTool::SharpEdges});
  cases.push_back({"dragon_res4_broken.obj", NTZRTest::EMasterTool::Pelt});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PanelDefaults, StretchControlFullAutoTest,
                         ::testing::ValuesIn(StretchControlCases()), ToolCaseName);

// The teams of the parallel regions follow the cores other work leaves
// idle, so a busy machine runs the same request on fewer threads: the
// mosaic's seams and the islands they make must not depend on how many.
TEST(MosaicDeterminismTest, SeamsAndIslandsDoNotDependOnTheThreadCount) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto run = [](int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    NTZR::CTessora lib;
    lib.SetTaskQueueSize(4);
    MeshBuilder("dragon_res4_broken.obj")(lib);
    const NTZRTest::SAutoSeamRun result = NTZRTest::RunFullAuto(
        lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::Mosaic, false), false);
    omp_set_num_threads(saved);
    return result;
  };
  const NTZRTest::SAutoSeamRun alone = run(1);
  const NTZRTest::SAutoSeamRun all = run(std::max(2, omp_get_max_threads()));
  EXPECT_EQ(alone.SeamIDs, all.SeamIDs);
  EXPECT_EQ(alone.Islands, all.Islands);
  EXPECT_EQ(alone.WorstIslandL2, all.WorstIslandL2);
}

// A tool that hands over one island, through Full AUTO: no flip, no
// triangle left without UV area, and the stretch the optimiser settles at.
// The CAD part of genus 22 cut by the handle cutter alone: its short seams
// leave a layout from angles at L2 about 8,000, which the unfold's optimiser
// rounds must relax to the end (they stopped at 4.7); the energy's minimum
// for these seams lies at about L2 3.0, so that case gets a little room over
// the limit of Pelt. Pelt on the broken scan of the pizza: a layout at L2
// 200,000 whose squeezed triangles made every optimiser step a billionth
// long, so that all the unfold's rounds left it at L2 5.
class SingleIslandFullAutoTest : public ::testing::TestWithParam<SToolCase> {};

// Full AUTO with the case's master tool at the panel's defaults.
NTZRTest::SAutoSeamRun RunFullAutoOn(const SToolCase& c) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(c.Mesh)(lib);
  return NTZRTest::RunFullAuto(lib, NTZRTest::PanelSelectParams(c.Tool, false), false);
}

double WorstIslandL2Limit(NTZRTest::EMasterTool tool) {
  return tool == NTZRTest::EMasterTool::Handles ? 3.2 : 3.0;
}

TEST_P(SingleIslandFullAutoTest, TheIslandEndsWithinTheStretchLimit) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SAutoSeamRun run = RunFullAutoOn(GetParam());
  EXPECT_EQ(run.Islands, 1u);
  EXPECT_LE(run.WorstIslandL2, WorstIslandL2Limit(GetParam().Tool));
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.ZeroAreaUV, 0u);
}

INSTANTIATE_TEST_SUITE_P(PanelDefaults, SingleIslandFullAutoTest,
                         ::testing::Values(SToolCase{"tr12j_cad.obj",
                                                     NTZRTest::EMasterTool::Handles},
                                           SToolCase{"tr12j_cad.obj", NTZRTest::EMasterTool::Pelt},
                                           SToolCase{"pizza_uv.obj", NTZRTest::EMasterTool::Pelt}),
                         ToolCaseName);

// Broken shared meshes through Full AUTO at the panel's defaults: no island
// that has 3D area is laid out collapsed or flipped, and none is named as
// failed. The CAD part holds a small closed box that the opening cut slit
// along one side only; the decimated scan keeps a pair of back-to-back
// duplicate triangles as a closed piece of its own, and its Sharp Edges
// island of 11k triangles, whose disk layout once held slivers no step
// could open, ended with two thousand collapsed triangles.
class BrokenMeshFullAutoTest : public ::testing::TestWithParam<SToolCase> {};

TEST_P(BrokenMeshFullAutoTest, NoIslandCollapsesOrFlips) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SAutoSeamRun run = RunFullAutoOn(GetParam());
  EXPECT_EQ(run.ZeroAreaUV, 0u);
  EXPECT_EQ(run.FlipsAfterUnfold, 0u);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_LE(run.WorstIslandL2, 3.0);
  EXPECT_TRUE(run.BijectionFailedIslandIDs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PanelDefaults, BrokenMeshFullAutoTest,
    ::testing::Values(SToolCase{"motor_cad_broken.obj", NTZRTest::EMasterTool::Pelt},
                      SToolCase{"dragon_res4_broken.obj", NTZRTest::EMasterTool::Pelt},
                      SToolCase{"dragon_res4_broken.obj", NTZRTest::EMasterTool::SharpEdges}),
    ToolCaseName);

// The scanned bunny through the Sharp Edges road: its main island of 69k
// triangles has coincident vertices (edges of length 0), whose weights once
// made the disk layout's system unsolvable; the solver's answer, points of
// 1e16, was blended in and the island ended as a single point.
TEST(ScanFullAutoTest, SharpEdgesOnTheBunnyLaysOutEveryIsland) {
  TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, "stanford_bunny.obj");
  const NTZRTest::SAutoSeamRun run = NTZRTest::RunFullAuto(
      lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::SharpEdges, false), false);
  // An area-weighted L2 below 1 is no layout: the collapsed island read 0.0007.
  EXPECT_GE(run.L2Stretch, 1.0);
  EXPECT_LE(run.WorstIslandL2, 3.0);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.ZeroAreaUV, 0u);
  EXPECT_GT(run.PackingEfficiency, 0.3);
  const NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    EXPECT_EQ(NTZRTest::MeasureLayout(mesh.GetIsland(i)).collapsed, 0u) << "island " << i;
  }
}

// The Mosaic tool's charts must flatten almost without stretch: after its
// seams are cut, the unfold at its defaults and with the flip guard leaves
// every island at L2 1.15 or below and no triangle without UV area. The
// meshes are those whose charts once did not: bands around tubes (their
// holes filled, the unfold makes cups of them), plates whose through-holes'
// walls are such bands, a small chart around a cone point, and charts with
// many holes (a CAD part, a broken scan) whose fillers, triangulated as the
// document numbers the island, swing the layout past the limit.
struct SMosaicCase {
  std::string Mesh;
  bool FlipGuard;
};

void PrintTo(const SMosaicCase& c, std::ostream* os) {
  *os << c.Mesh << (c.FlipGuard ? " with TriangleFlips" : " at the defaults");
}

class MosaicChartsFlattenTest : public ::testing::TestWithParam<SMosaicCase> {};

TEST_P(MosaicChartsFlattenTest, EveryIslandUnfoldsWithinTheStretchLimit) {
  if (GetParam().Mesh.find(".obj") != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(GetParam().Mesh)(lib);
  NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::Mosaic));
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<int> ids(mesh.GetIslandsNB());
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
  NTZR::CRef unfold = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  unfold->Add("IDs", NTZR::NewVal(ids));
  if (GetParam().FlipGuard) unfold->Add("TriangleFlips", NTZR::NewVal(true));
  NTZRTest::RunTask(lib, new NTZR::CTaskUnfold(*unfold));
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
    EXPECT_LE(m.l2Stretch, 1.15) << "island " << i << " of " << m.triangles << " triangles";
    EXPECT_EQ(m.collapsed, 0u) << "island " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, MosaicChartsFlattenTest,
                         ::testing::Values(SMosaicCase{"motor_cad_broken.obj", false},
                                           SMosaicCase{"motor_cad_broken.obj", true},
                                           SMosaicCase{"beetle.obj", true},
                                           SMosaicCase{"hole_plate_g100", true},
                                           SMosaicCase{"tr12j_cad.obj", false},
                                           SMosaicCase{"tr12j_cad.obj", true},
                                           SMosaicCase{"dragon_res4_broken.obj", false},
                                           SMosaicCase{"dragon_res4_broken.obj", true}),
                         [](const ::testing::TestParamInfo<SMosaicCase>& info) {
                           const std::string mesh = info.param.Mesh;
                           return mesh.substr(0, mesh.find('.')) +
                                  (info.param.FlipGuard ? "_TriangleFlips" : "_Defaults");
                         });

// Full AUTO unfolds again, under the outline guard, the islands whose plain
// layout overlaps itself. Those whose outline only lies on itself (the two
// sides of each cut of LinkHoles between holes) keep their solved shape,
// their sides drawn apart; the rest start from the disk layout and must
// relax although the outline presses against itself on the way. Both were
// squeezed: LinkHoles laid the holed sphere and disk out as collapsed discs
// (L2 174 and 7519), and Mosaic charts ended folded into their first
// contacts (2.9 on the plate, 4.0 on the armadillo; the armadillo's worst
// chart, whose plain layout lies far over itself, ended near 2.2 until the
// optimiser relaxed squeezed layouts towards progressive references). A
// chart of the broken dragon scan with bays whose sides cross relaxes slowly
// against its outline and stopped at 1.31 while still gaining. The maze's
// flat floor, one chart of long n-gons whose straight sides leave triangles
// thinner than the flattening's angle floor, came out as a crumpled disk
// (L2 2200).
struct SGuardedCase {
  std::string Mesh;
  NTZRTest::EMasterTool Tool;
  double WorstL2;
  // Mosaic's checks lay hundreds of charts out again; under the sanitizers
  // that takes many minutes, so the release build tests it.
  bool Large = false;
};

void PrintTo(const SGuardedCase& c, std::ostream* os) {
  *os << c.Mesh << " " << NTZRTest::MasterToolName(c.Tool) << " within L2 " << c.WorstL2;
}

std::string GuardedCaseName(const ::testing::TestParamInfo<SGuardedCase>& info) {
  return info.param.Mesh.substr(0, info.param.Mesh.find('.')) + "_" +
         NTZRTest::MasterToolName(info.param.Tool);
}

class GuardedReunfoldTest : public ::testing::TestWithParam<SGuardedCase> {};

TEST_P(GuardedReunfoldTest, NoIslandStaysSqueezedAgainstItsOwnOutline) {
  if (GetParam().Mesh.find('.') != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (GetParam().Large) GTEST_SKIP() << "large mesh: tested in the build without sanitizers";
#endif
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(GetParam().Mesh)(lib);
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunFullAuto(lib, NTZRTest::PanelSelectParams(GetParam().Tool));
  EXPECT_LE(run.WorstIslandL2, GetParam().WorstL2);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.OverlappingPairs, 0u);
  EXPECT_EQ(run.ZeroAreaUV, 0u);
  // The unfold's own check agrees: no island is left named as folded.
  EXPECT_TRUE(run.BijectionFailedIslandIDs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, GuardedReunfoldTest,
    ::testing::Values(
        SGuardedCase{"sphere_300_holes", NTZRTest::EMasterTool::LinkHoles, 1.15},
        SGuardedCase{"disk_1000_holes", NTZRTest::EMasterTool::LinkHoles, 1.15},
        SGuardedCase{"hole_plate_g100", NTZRTest::EMasterTool::Mosaic, 1.15},
        SGuardedCase{"dragon_res4_broken.obj", NTZRTest::EMasterTool::Mosaic, 1.15},
        SGuardedCase{"armadillo.obj", NTZRTest::EMasterTool::Mosaic, 1.15},
        SGuardedCase{"ngon_maze_7700_binary.fbx", NTZRTest::EMasterTool::Mosaic, 1.15},
        // Charts whose holes are charts of their own.
        SGuardedCase{"pizza_uv.obj", NTZRTest::EMasterTool::Mosaic, 1.15, true},
        // A Box island of 30k triangles and many holes, whose disk
        // layout, left squeezed to 4e-16 of its area when the
        // spread's first steps were refused, ended with 47
        // collapsed triangles (L2 1e10).
        SGuardedCase{"pizza_uv.obj", NTZRTest::EMasterTool::Box, 3.0, true},
        // The maze's floor with its holes joined by the pipe
        // cutter: the border guard's re-unfold started it from
        // its disk layout, every vertex on the circle (L2 8.8).
        SGuardedCase{"ngon_maze_7700_binary.fbx", NTZRTest::EMasterTool::LinkHoles, 1.15, true}),
    GuardedCaseName);

// Under "Stretch Control", that is, both of the unfold's guards after the
// stretch control's cuts, an island whose start the guards refuse still
// ends near its stretch.
class StretchControlGuardsTest : public ::testing::TestWithParam<SGuardedCase> {};

TEST_P(StretchControlGuardsTest, AnIslandTheGuardsRefuseStillEndsUnstretched) {
  if (GetParam().Mesh.find('.') != std::string::npos) TESSORA_REQUIRE_MESH_FOLDER();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (GetParam().Large)
    GTEST_SKIP() << "tested in the build without sanitizers: many minutes under them";
#endif
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  MeshBuilder(GetParam().Mesh)(lib);
  const NTZRTest::SAutoSeamRun run =
      NTZRTest::RunFullAuto(lib, NTZRTest::PanelSelectParams(GetParam().Tool, true), true);
  EXPECT_LE(run.WorstIslandL2, GetParam().WorstL2);
  EXPECT_EQ(run.Flips, 0u);
  EXPECT_EQ(run.OverlappingPairs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, StretchControlGuardsTest,
    ::testing::Values(
        // The holed plate's one LinkHoles island: its start is the disk
        // layout, whose spread presses the outline against itself. Refused
        // whole, it left the bare disk, from which the island ended at L2
        // 1.68 (1.36 when the spread passed); the furthest blend toward the
        // spread that passes the guards ends near 1.45.
        SGuardedCase{"hole_plate_g100", NTZRTest::EMasterTool::LinkHoles, 1.55, true},
        // The maze's floor: a planar region whose holes the stretch
        // control's pipe cutter joins by cuts, so that every vertex lies on
        // the outline and the two sides of each cut lie on each other.
        // Drawing the whole outline inward flipped a sliver, the island
        // started from its disk layout with every vertex on the circle, and
        // it ended at L2 4.05 (L-inf 2e4); the sides of the cuts drawn apart
        // alone keep it as it was laid out.
        SGuardedCase{"ngon_maze_7700_binary.fbx", NTZRTest::EMasterTool::Mosaic, 1.15, true}),
    GuardedCaseName);

}  // namespace
