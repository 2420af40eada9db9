// The Auto Seams panel's Full AUTO on a mesh opened with its own UVs: the
// panel's unfold lays out only the islands the seams cut (and those out of
// the UV plane); the others keep the file's UVs, folds and all. The unfold
// must say so rather than report their folds as its own.
#include <gtest/gtest.h>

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

// The sample of the first session: one body half of its UVs holds a folded
// quad, on an island Pelt does not cut.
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

}  // namespace
