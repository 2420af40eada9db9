#include "select/diskcutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/hardcasemeshes.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/topologypatches.h"
#include "testsupport/unfoldtestparams.h"
#include "value/cprogress.h"
#include "value/cval.h"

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

// Short slits cut into a closed sphere, as the seams of creases that end in
// the open surface leave a scan: the unfold keeps the longest open and fills
// the others with no area, around which the layout from angles folds. The cut
// opens the sphere from the longest and joins the others to it.
void CutSlits(CMultiMeshUV& mesh, std::uint32_t count) {
  const CSubMesh& island = mesh.GetIsland(0);
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    if (std::abs(island.GetVert(v).GetXYZ().z) < 0.6) candidates.push_back(v);
  }
  std::vector<std::uint32_t> edges;
  for (std::uint32_t k = 0; k < count; ++k) {
    const NTZR::CVertexUV& vert =
        island.GetVert(candidates[(2 * k + 1) * candidates.size() / (2 * count)]);
    const double z = vert.GetXYZ().z;
    // The two sides along its ring of latitude.
    for (std::uint32_t k = 0; k < vert.GetEdgesNB(); ++k) {
      const NTZR::CEdgeUV& edge = mesh.GetEdge(vert.GetEdgeID(k));
      const std::uint32_t other =
          edge.GetVertID(0) == vert.GetID() ? edge.GetVertID(1) : edge.GetVertID(0);
      if (std::abs(mesh.GetVert(other).GetXYZ().z - z) < 1e-9) edges.push_back(edge.GetID());
    }
  }
  NTZR::CProgress progress;
  mesh.CutOrWeld(progress, edges, true, false);
}

class DiskCutterSlitTest : public ::testing::TestWithParam<bool> {};

TEST_P(DiskCutterSlitTest, ASphereCutBySlitsUnfoldsWithoutCollapseOrFlip) {
  NTZR::CTessora lib;
  NTZR::CProgress progress;
  const SObjSoup soup = NTZRTest::SphereWithHoles(48, 64, 0);
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  CutSlits(mesh, 4);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const NTZR::CAutoTools::SIslandTopology slit = MeasureTopology(mesh.GetIsland(0));
  ASSERT_EQ(slit.Loops, 4);
  ASSERT_TRUE(slit.HasSmallOpening());

  std::vector<std::uint32_t> edges;
  for (const std::uint32_t e : FindDiskCut(mesh.GetIsland(0), ""))
    edges.push_back(mesh.GetIsland(0).GetEdge(e).GetID());
  mesh.CutOrWeld(progress, edges, true, false);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  EXPECT_EQ(MeasureTopology(mesh.GetIsland(0)).Loops, 1);
  EXPECT_TRUE(MeasureTopology(mesh.GetIsland(0)).IsOpenDisk());

  NTZR::CDataRepport report;
  lib.Do(NTZRTest::UnfoldTask({{"IDs", NTZR::NewVal(std::vector<int>{0})},
                               {"TriangleFlips", NTZR::NewVal(GetParam())}}),
         report);
  const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(0));
  EXPECT_EQ(m.collapsed, 0u);
  EXPECT_EQ(m.flips, 0u);
  EXPECT_LE(m.l2Stretch, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Unfold, DiskCutterSlitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Guarded" : "Defaults";
                         });

// A closed cube cut along one of its edges: the two sides of the slit join
// the same two corners, so no layout holds them apart and the unfold takes
// the island for a closed one, leaving it as it was (flipped and collapsed
// where its UVs are still the 3D positions). The cut opens it further,
// however long that edge.
TEST_P(DiskCutterSlitTest, ACubeSlitAlongOneEdgeIsOpenedAndUnfoldsWithoutCollapseOrFlip) {
  NTZR::CTessora lib;
  NTZR::CProgress progress;
  const SObjSoup soup = NTZRTest::ClosedCube();
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::uint32_t> slit;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB() && slit.empty(); ++e) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(e);
    const NTZR::CVector3 a = mesh.GetVert(edge.GetVertID(0)).GetXYZ();
    const NTZR::CVector3 b = mesh.GetVert(edge.GetVertID(1)).GetXYZ();
    // A side along x on the bottom front row, not a quad's diagonal.
    if (a.y == 0.0 && b.y == 0.0 && a.z == 0.0 && b.z == 0.0) slit.push_back(e);
  }
  ASSERT_EQ(slit.size(), 1u);
  mesh.CutOrWeld(progress, slit, true, false);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const NTZR::CAutoTools::SIslandTopology topology = MeasureTopology(mesh.GetIsland(0));
  ASSERT_EQ(topology.Loops, 1);
  ASSERT_EQ(topology.FrontierVertices, 2);
  ASSERT_FALSE(mesh.GetIsland(0).HasOpening());
  EXPECT_TRUE(topology.HasSmallOpening());

  std::vector<std::uint32_t> edges;
  for (const std::uint32_t e : FindDiskCut(mesh.GetIsland(0), ""))
    edges.push_back(mesh.GetIsland(0).GetEdge(e).GetID());
  ASSERT_FALSE(edges.empty());
  mesh.CutOrWeld(progress, edges, true, false);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  EXPECT_TRUE(MeasureTopology(mesh.GetIsland(0)).IsOpenDisk());

  NTZR::CDataRepport report;
  lib.Do(NTZRTest::UnfoldTask({{"IDs", NTZR::NewVal(std::vector<int>{0})},
                               {"TriangleFlips", NTZR::NewVal(GetParam())}}),
         report);
  const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(0));
  EXPECT_EQ(m.collapsed, 0u);
  EXPECT_EQ(m.flips, 0u);
  EXPECT_LE(m.l2Stretch, 3.0);
}

}  // namespace
