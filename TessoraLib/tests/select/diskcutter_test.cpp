#include "select/diskcutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "select/segstepscutters.h"
#include "testsupport/hardcasemeshes.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/topologypatches.h"
#include "value/cprogress.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CAutoTools::FindDiskCut;
using NTZR::CAutoTools::MeasureTopology;
using NTZRTest::SObjSoup;

std::unique_ptr<CMultiMeshUV> Build(const SObjSoup& soup) {
  auto mesh = std::make_unique<CMultiMeshUV>(nullptr);
  NTZRTest::BuildSoup(*mesh, soup);
  return mesh;
}

struct STopologyCase {
  std::string Name;
  std::function<SObjSoup()> Soup;
  std::int32_t Genus;
  std::int32_t Loops;
};

class DiskCutterTopologyTest : public ::testing::TestWithParam<STopologyCase> {};

TEST_P(DiskCutterTopologyTest, MeasuresGenusAndLoopsAndCutsDownToDisks) {
  std::unique_ptr<CMultiMeshUV> mesh = Build(GetParam().Soup());
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  const NTZR::CAutoTools::SIslandTopology topology = MeasureTopology(mesh->GetIsland(0));
  EXPECT_EQ(topology.Genus(), GetParam().Genus);
  EXPECT_EQ(topology.Loops, GetParam().Loops);
  EXPECT_TRUE(topology.IsManifold());

  // Each round cuts what FindDiskCut proposes on every island, as the disk
  // cutter's passes do; at least one handle goes with every round, mostly
  // half of them, so a few rounds take even a hundred away without the last
  // pass's all-loops cut.
  for (int round = 0; round + 1 < NTZR::CSegStepDiskCutter::kMaxPasses; ++round) {
    std::vector<std::uint32_t> edges;
    for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
      const CSubMesh& island = mesh->GetIsland(i);
      for (const std::uint32_t e : FindDiskCut(island, false)) {
        EXPECT_FALSE(island.GetEdge(e).IsFrontier());
        EXPECT_FALSE(island.GetEdge(e).HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR));
        edges.push_back(island.GetEdge(e).GetID());
      }
    }
    if (edges.empty()) break;
    NTZR::CProgress progress;
    mesh->CutOrWeld(progress, edges, true, false);
  }
  for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
    const NTZR::CAutoTools::SIslandTopology piece = MeasureTopology(mesh->GetIsland(i));
    EXPECT_TRUE(piece.IsDisk()) << "island " << i << " genus " << piece.Genus() << " loops "
                                << piece.Loops;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, DiskCutterTopologyTest,
    ::testing::Values(
        STopologyCase{"Patch", [] { return NTZRTest::TrianglePatch(4); }, 0, 1},
        STopologyCase{"ClosedCube", [] { return NTZRTest::ClosedCube(); }, 0, 0},
        STopologyCase{"ClosedTorus", [] { return NTZRTest::ClosedTorus(12, 6); }, 1, 0},
        STopologyCase{"DiskWithNineHoles", [] { return NTZRTest::DiskWithHoles(7, 9); }, 0, 10},
        STopologyCase{"SphereWithTwentyHoles", [] { return NTZRTest::SphereWithHoles(12, 16, 20); },
                      0, 20},
        STopologyCase{"HolePlateGenus4", [] { return NTZRTest::HolePlate(2, 1); }, 4, 0},
        STopologyCase{"HolePlateGenus100", [] { return NTZRTest::HolePlate(10, 2); }, 100, 0},
        STopologyCase{"MixedOrientationSphere",
                      [] { return NTZRTest::MixedOrientationSphere(8, 12); }, 0, 0}),
    [](const ::testing::TestParamInfo<STopologyCase>& info) { return info.param.Name; });

TEST(DiskCutterTest, AllLoopsOpenAHighGenusPlateInOneCut) {
  std::unique_ptr<CMultiMeshUV> mesh = Build(NTZRTest::HolePlate(10, 1));
  std::vector<std::uint32_t> edges;
  for (const std::uint32_t e : FindDiskCut(mesh->GetIsland(0), true))
    edges.push_back(mesh->GetIsland(0).GetEdge(e).GetID());
  NTZR::CProgress progress;
  mesh->CutOrWeld(progress, edges, true, false);
  for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
    EXPECT_TRUE(MeasureTopology(mesh->GetIsland(i)).IsDisk()) << "island " << i;
  }
}

TEST(DiskCutterTest, ProposesNothingOnADiskWithHoles) {
  std::unique_ptr<CMultiMeshUV> disk = Build(NTZRTest::DiskWithHoles(5, 4));
  EXPECT_TRUE(FindDiskCut(disk->GetIsland(0), false).empty());
  EXPECT_TRUE(FindDiskCut(disk->GetIsland(0), true).empty());
}

}  // namespace
