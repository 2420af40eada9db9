// The automatic seams on real meshes, as a user runs them: Auto with the
// documented preset, then Cut, Unfold, Optimize and Pack. The large meshes
// of the same chain are measured by autoseams_bench.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"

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

}  // namespace
