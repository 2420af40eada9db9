// The Auto Seams panel's Full AUTO with the unfold the panel sends, at the
// default preferences and with "Prevent Triangle Flips" ticked.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::NewVal;

void ImportWithOwnUVs(CTessora& lib, const std::string& file) {
  lib.SetTaskQueueSize(4);
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("File.Path", NewVal(NTZRTest::MeshPath(file)));
  params->Add("File.XYZUVW", NewVal(true));
  NTZR::CDataRepport report;
  const CRef result = lib.Do(CRef(new NTZR::CTaskImport(params)), report);
  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << result->GetStringByPath("Error.Msg");
}

std::vector<NTZR::CVector3> IslandUVs(const NTZR::CSubMesh& island) {
  std::vector<NTZR::CVector3> uvs;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) uvs.push_back(island.GetVert(v).GetUVW());
  return uvs;
}

class FullAutoOnOwnUVsTest : public testing::TestWithParam<bool> {};

// On a mesh opened with its own UVs the panel's unfold lays out only the
// islands the seams cut (and those out of the UV plane); the others keep the
// file's UVs, folds and all, and the unfold must say so rather than report
// their folds as its own. The sample of the first session: one body half of
// its UVs holds a folded quad, on an island Pelt does not cut.
TEST_P(FullAutoOnOwnUVsTest, OnlyFoldsOfIslandsLaidOutAreTheUnfolds) {
  if (!NTZRTest::HasMeshFolder()) GTEST_SKIP() << NTZRTest::MissingMeshFolderMessage();
  CTessora lib;
  ImportWithOwnUVs(lib, "spot_quadrangulated.obj");
  NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::Pelt));
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::vector<NTZR::CVector3>> before;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i)
    before.push_back(IslandUVs(mesh.GetIsland(i)));
  NTZR::CDataRepport report;

  const CRef result =
      lib.Do(CRef(new NTZR::CTaskUnfold(*NTZRTest::PanelUnfoldParams(GetParam()))), report);

  const std::vector<int> failed = result->GetIntsByPath("BijectionFailedIslandIDs");
  ASSERT_FALSE(failed.empty()) << "the file's fold is gone: the fixture no longer shows the case";
  for (const int id : failed) {
    EXPECT_EQ(IslandUVs(mesh.GetIsland(id)), before[id]) << "island " << id << " was laid out";
  }
  ASSERT_TRUE(result->Exists("Warning.Msg"));
  const std::string warning = result->GetStringByPath("Warning.Msg");
  EXPECT_EQ(warning.find("after the unfold"), std::string::npos) << warning;
  EXPECT_NE(warning.find("not unfolded"), std::string::npos) << warning;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (IslandUVs(mesh.GetIsland(i)) == before[i]) continue;
    EXPECT_EQ(NTZRTest::MeasureLayout(mesh.GetIsland(i)).flips, 0u) << "island " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PanelUnfold, FullAutoOnOwnUVsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "TriangleFlips" : "Defaults";
                         });

// Broken meshes on which Pelt left islands whose only opening was a slit
// along one edge (two vertices), which the unfold takes for closed and leaves
// with their UVs = 3D positions: a box of a CAD part, a face and its
// reversed twin in a scan.
struct SPanelRoadCase {
  std::string File;
  bool TriangleFlips;
};

void PrintTo(const SPanelRoadCase& road, std::ostream* out) {
  *out << road.File << (road.TriangleFlips ? " with TriangleFlips" : " at the defaults");
}

class FullAutoPanelUnfoldTest : public testing::TestWithParam<SPanelRoadCase> {};

TEST_P(FullAutoPanelUnfoldTest, PeltLeavesNoIslandFlippedOrCollapsed) {
  if (!NTZRTest::HasMeshFolder()) GTEST_SKIP() << NTZRTest::MissingMeshFolderMessage();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, GetParam().File);

  const NTZRTest::SAutoSeamRun run = NTZRTest::RunPanelFullAuto(
      lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::Pelt), GetParam().TriangleFlips);

  EXPECT_EQ(run.UnfoldWarning, "");
  const NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
    EXPECT_EQ(m.flips, 0u) << "island " << i;
    EXPECT_EQ(m.collapsed, 0u) << "island " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BrokenMeshes, FullAutoPanelUnfoldTest,
                         testing::Values(SPanelRoadCase{"motor_cad_broken.obj", false},
                                         SPanelRoadCase{"motor_cad_broken.obj", true},
                                         SPanelRoadCase{"dragon_res4_broken.obj", false},
                                         SPanelRoadCase{"dragon_res4_broken.obj", true}),
                         [](const testing::TestParamInfo<SPanelRoadCase>& info) {
                           std::string name = info.param.File.substr(0, info.param.File.find('.'));
                           name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                           return name + (info.param.TriangleFlips ? "TriangleFlips" : "Defaults");
                         });

// The broken pizza scan's one Pelt island: its solved layout flips, so the
// optimiser starts from the disk blend at L2 800,000 and the unfold's further
// rounds relax it. Without the flip guard those rounds once pulled triangles
// left out of the energy through their neighbours and ended in a collapse
// (L2 3,000,000 and a triangle without UV area); they now settle it as the
// guarded road does. Takes about half a minute.
TEST(FullAutoPanelUnfoldPizzaTest, PeltIslandOfTheBrokenScanDoesNotCollapseWithoutTheFlipGuard) {
  if (!NTZRTest::HasMeshFolder()) GTEST_SKIP() << NTZRTest::MissingMeshFolderMessage();
  CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, "pizza_uv.obj");
  NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(NTZRTest::EMasterTool::Pelt));
  NTZR::CDataRepport report;

  lib.Do(CRef(new NTZR::CTaskUnfold(*NTZRTest::PanelUnfoldParams(false))), report);

  const NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
    EXPECT_EQ(m.flips, 0u) << "island " << i;
    EXPECT_EQ(m.collapsed, 0u) << "island " << i;
    EXPECT_EQ(m.zeroAreaUV, 0u) << "island " << i;
    // The unfold leaves it near 1.5 as the guarded road does; a collapse
    // is tens of thousands.
    EXPECT_LE(m.l2Stretch, 3.0) << "island " << i;
  }
}

}  // namespace
