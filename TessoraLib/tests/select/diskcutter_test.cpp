#include "select/diskcutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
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

TEST_P(DiskCutterTopologyTest, MeasuresGenusAndLoopsAndOneCutLeavesADisk) {
  if (GetParam().Name == "TR12J") TESSORA_REQUIRE_MESH_FOLDER();
  std::unique_ptr<CMultiMeshUV> mesh = Build(GetParam().Soup());
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  const NTZR::CAutoTools::SIslandTopology topology = MeasureTopology(mesh->GetIsland(0));
  EXPECT_EQ(topology.Genus(), GetParam().Genus);
  EXPECT_EQ(topology.Loops, GetParam().Loops);
  EXPECT_TRUE(topology.IsManifold());

  // One cut opens it into one disk, holes kept: a closed surface gets one
  // frontier loop, a small opening is drawn out, an open disk is left alone.
  const CSubMesh& island = mesh->GetIsland(0);
  std::vector<std::uint32_t> edges;
  for (const std::uint32_t e : FindDiskCut(island, "")) {
    EXPECT_FALSE(island.GetEdge(e).IsFrontier());
    EXPECT_FALSE(island.GetEdge(e).HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR));
    edges.push_back(island.GetEdge(e).GetID());
  }
  EXPECT_EQ(edges.empty(), topology.IsOpenDisk());
  if (!edges.empty()) {
    NTZR::CProgress progress;
    mesh->CutOrWeld(progress, edges, true, false);
  }
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  const NTZR::CAutoTools::SIslandTopology cut = MeasureTopology(mesh->GetIsland(0));
  EXPECT_EQ(cut.Genus(), 0);
  EXPECT_EQ(cut.Loops, std::max(GetParam().Loops, 1));
  EXPECT_TRUE(cut.IsOpenDisk());
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, DiskCutterTopologyTest,
    ::testing::Values(
        STopologyCase{"Patch", [] { return NTZRTest::TrianglePatch(4); }, 0, 1},
        STopologyCase{"ClosedCube", [] { return NTZRTest::ClosedCube(); }, 0, 0},
        STopologyCase{"ClosedTorus", [] { return NTZRTest::ClosedTorus(12, 6); }, 1, 0},
        STopologyCase{"DiskWithNineHoles", [] { return NTZRTest::DiskWithHoles(7, 9); }, 0, 10},
        STopologyCase{"SphereWithOneSmallHole", [] { return NTZRTest::SphereWithHoles(12, 16, 1); },
                      0, 1},
        STopologyCase{"SphereWithTwentyHoles", [] { return NTZRTest::SphereWithHoles(12, 16, 20); },
                      0, 20},
        STopologyCase{"HolePlateGenus4", [] { return NTZRTest::HolePlate(2, 1); }, 4, 0},
        STopologyCase{"HolePlateGenus100", [] { return NTZRTest::HolePlate(10, 2); }, 100, 0},
        STopologyCase{"TR12J", [] { return NTZRTest::ReadObjSoup("tr12j_cad.obj"); }, 22, 0},
        STopologyCase{"MixedOrientationSphere",
                      [] { return NTZRTest::MixedOrientationSphere(8, 12); }, 0, 0}),
    [](const ::testing::TestParamInfo<STopologyCase>& info) { return info.param.Name; });

TEST(DiskCutterTest, ProposesNothingOnADiskWithHoles) {
  std::unique_ptr<CMultiMeshUV> disk = Build(NTZRTest::DiskWithHoles(5, 4));
  EXPECT_TRUE(FindDiskCut(disk->GetIsland(0), "").empty());
}

TEST(DiskCutterTest, TheOpeningCutKeepsOffProtectedVertices) {
  std::unique_ptr<CMultiMeshUV> mesh = Build(NTZRTest::SphereWithHoles(12, 16, 0));
  CSubMesh& island = mesh->GetIsland(0);
  // The half x > 0 protected; the poles (x = 0) are not.
  std::vector<double> protect(island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v)
    protect[v] = island.GetVert(v).GetXYZ().x > 1e-9 ? 1.0 : 0.0;
  island.Add("Protect", NTZR::NewVal(protect));
  const std::vector<std::uint32_t> cut = FindDiskCut(island, "Protect");
  ASSERT_FALSE(cut.empty());
  for (const std::uint32_t e : cut) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    const double ends = protect[island.GetVertSubID(edge.GetVertID(0))] +
                        protect[island.GetVertSubID(edge.GetVertID(1))];
    EXPECT_LT(ends, 2.0) << "edge " << e;
  }
}

}  // namespace
