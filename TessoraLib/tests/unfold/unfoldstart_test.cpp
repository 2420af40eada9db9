// The start the flip-guarded unfold hands the optimiser ("TriangleFlips" on,
// "Iterations" -1): where the solved layout folds, neither the flip-free disk
// blend (where the local mend does not take) nor the mended layout itself
// (where it does) must be left squeezed into a few triangles, from which the
// optimiser climbs out only slowly.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/islanduvs.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "unfold/cfvector.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"

namespace {

struct SStartCase {
  const char* name;
  const char* mesh;
  NTZRTest::EMasterTool tool;
  // Minutes under the sanitizers: run by the build without them.
  bool large = false;
};

// A failure names the case rather than dumping its bytes.
void PrintTo(const SStartCase& c, std::ostream* os) { *os << c.name; }

class UnfoldStartTest : public ::testing::TestWithParam<SStartCase> {};

TEST_P(UnfoldStartTest, IslandsStartWithoutFlippedOrCollapsedTriangles) {
  if (!NTZRTest::HasMeshFolder()) GTEST_SKIP() << NTZRTest::MissingMeshFolderMessage();
  const SStartCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (c.large) GTEST_SKIP() << "tested in the build without sanitizers: minutes under them";
#endif
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, c.mesh);
  NTZRTest::RunAutoSeamsAndCut(lib, NTZRTest::PanelSelectParams(c.tool));
  NTZR::CMultiMeshUV& document = lib.GetMesh();
  const NTZR::CRef unfold = NTZRTest::StartUnfoldRequest(lib);
  NTZR::CDataRepport report;

  const NTZR::CRef result = lib.Do(NTZR::CRef(new NTZR::CTaskUnfold(*unfold)), report);

  ASSERT_FALSE(NTZR::NTaskResult::HasError(result)) << NTZR::NTaskResult::GetErrorMsg(result);
  for (std::uint32_t i = 0; i < document.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = document.GetIsland(i);
    const NTZR::CFVector uvs = NTZRTest::InterleavedUVs(island);
    // Hole fillers included: the optimiser holds them too.
    EXPECT_EQ(NTZRTest::CountFlips(island, uvs), 0u) << "island " << i;
    const NTZRTest::SLayoutMeasures measures = NTZRTest::MeasureLayout(island, uvs);
    // Collapsed: less than a millionth of its 3D area, the UVs scaled to it.
    EXPECT_EQ(measures.collapsed, 0u) << "island " << i;
    EXPECT_GT(measures.minAreaRatio, 1e-6) << "island " << i;
  }
}

// The teapot's Pelt islands: one of them folds where the local mend cannot
// reach, and its disk blend kept triangles at a few ten-millionths of their
// 3D area. The pizza's LinkHoles island folds where the mend does take, and
// the mended layout kept 16 triangles below a millionth, one below a
// ten-millionth. The beetle's Sharp Edges islands: one folds so far that
// its start is the disk layout itself, squeezed to a ten-trillionth, which
// the spread's first steps could not leave. The pizza's Box island (30k
// triangles, thousands of hole fillers) and the broken dragon's Sharp Edges
// and Handles islands fold so far that their start is the disk layout too,
// which the plain weights squeezed to 1e-16 to 1e-22, beyond what the
// spread could open.
INSTANTIATE_TEST_SUITE_P(
    SharedMeshes, UnfoldStartTest,
    ::testing::Values(
        SStartCase{"TeapotPelt", "utah_teapot.obj", NTZRTest::EMasterTool::Pelt},
        SStartCase{"PizzaLinkHoles", "pizza_uv.obj", NTZRTest::EMasterTool::LinkHoles},
        SStartCase{"BeetleSharpEdges", "beetle.obj", NTZRTest::EMasterTool::SharpEdges},
        SStartCase{"PizzaBox", "pizza_uv.obj", NTZRTest::EMasterTool::Box, true},
        SStartCase{"DragonSharpEdges", "dragon_res4_broken.obj", NTZRTest::EMasterTool::SharpEdges},
        SStartCase{"DragonHandles", "dragon_res4_broken.obj", NTZRTest::EMasterTool::Handles}),
    [](const ::testing::TestParamInfo<SStartCase>& info) { return info.param.name; });

}  // namespace
