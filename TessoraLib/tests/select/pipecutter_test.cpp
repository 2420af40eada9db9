#include "select/pipecutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_groups.h"
#include "select/autoseamutilities.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/topologypatches.h"
#include "value/cprogress.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CAutoTools::CutPipes;
using NTZR::CAutoTools::SNetworkParams;

constexpr std::uint32_t kAround = 8;
constexpr std::uint32_t kRows = 6;

// The pipe cutter step's settings.
SNetworkParams StepParams() {
  SNetworkParams params;
  params.LoopFactor = 0.3;
  params.SharpFactor = 0.9;
  params.SymPlaneFactor = 0.9;
  return params;
}

std::vector<std::uint32_t> CutPipesAsTheStep(const CSubMesh& island,
                                             const std::vector<std::uint32_t>& extra = {}) {
  return CutPipes(island, StepParams(), "", extra, false, true, true);
}

// A soup as a document whose holes stay open, so that every border loop is a
// frontier loop.
CRef BuildOpenDocument(const NTZRTest::SObjSoup& soup) {
  std::vector<std::vector<std::uint32_t>> polygons;
  for (const auto& polygon : soup.polygons) {
    std::vector<std::uint32_t>& corners = polygons.emplace_back();
    for (std::uint32_t k = 0; k < polygon.size(); ++k) corners.push_back(polygon[k]);
  }
  return NTZRTest::BuildDocument(soup.positions, polygons, false);
}

// The open cylinder with its quad at (row, column 0) left out: a hole on the
// way from one end to the other.
NTZRTest::SObjSoup CylinderWithHole(std::uint32_t row) {
  NTZRTest::SObjSoup soup = NTZRTest::QuadCylinder(kAround, kRows);
  soup.polygons.erase(soup.polygons.begin() + row * kAround);
  return soup;
}

std::vector<std::uint32_t> FrontierEdges(const CSubMesh& island) {
  std::vector<std::uint32_t> edges;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    if (island.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_FRONTIER)) edges.push_back(e);
  }
  return edges;
}

std::size_t CountChains(const CSubMesh& island, const std::vector<std::uint32_t>& edges) {
  NTZR::NGeomTools::IdGroups chains;
  NTZR::NGeomTools::GetEdgeChains(island, edges, chains);
  return chains.size();
}

// Cuts the island's distinct result edges; the mesh then has to hold one
// island whose border is a single chain.
void ExpectOneBorderAfterCut(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& cut) {
  std::set<std::uint32_t> edges;
  for (const std::uint32_t e : cut) edges.insert(mesh.GetIsland(0).GetEdge(e).GetID());
  NTZR::CProgress progress;
  mesh.CutOrWeld(progress, {edges.begin(), edges.end()}, true, false);
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const CSubMesh& island = mesh.GetIsland(0);
  EXPECT_EQ(island.GetOpeningEdgeSubIDs().size(), 1u);
  EXPECT_EQ(CountChains(island, FrontierEdges(island)), 1u);
}

TEST(PipeCutterTest, OpenCylinderGetsOneStraightPathBetweenItsEnds) {
  CRef ref = BuildOpenDocument(NTZRTest::QuadCylinder(kAround, kRows));
  CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  const CSubMesh& island = mesh.GetIsland(0);
  const std::vector<std::uint32_t> cut = CutPipesAsTheStep(island);

  ASSERT_EQ(cut.size(), kRows);
  EXPECT_EQ(CountChains(island, cut), 1u);
  std::set<double> heights;
  for (const std::uint32_t e : cut) {
    const CEdgeUV& edge = island.GetEdge(e);
    EXPECT_NEAR(edge.GetLength3D(), 1.0, 1e-12);
    heights.insert(edge.GetVert(0).GetXYZ().z);
    heights.insert(edge.GetVert(1).GetXYZ().z);
  }
  EXPECT_EQ(*heights.begin(), 0.0);
  EXPECT_EQ(*heights.rbegin(), double(kRows));
  ExpectOneBorderAfterCut(mesh, cut);
}

TEST(PipeCutterTest, ThreeLoopsOnALineAreJoinedByTheTwoShortPaths) {
  // Ends at heights 0 and 6, the hole from 2 to 3: paths of 2 and 3 beat 6.
  CRef ref = BuildOpenDocument(CylinderWithHole(2));
  CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  const CSubMesh& island = mesh.GetIsland(0);
  ASSERT_EQ(island.GetOpeningEdgeSubIDs().size(), 3u);
  const std::vector<std::uint32_t> cut = CutPipesAsTheStep(island);

  EXPECT_EQ(CountChains(island, cut), 2u);
  EXPECT_NEAR(NTZR::CAutoTools::PathLength3D(island, cut), kRows - 1.0, 1e-9);
  ExpectOneBorderAfterCut(mesh, cut);
}

TEST(PipeCutterTest, OneLoopOrNoBorderGivesNoCut) {
  struct SCase {
    std::string Name;
    std::function<CRef()> Build;
  };
  const std::vector<SCase> cases = {
      {"disk", [] { return NTZRTest::BuildGrid(4); }},
      {"closed torus without seeds",
       [] { return NTZRTest::BuildSoupDocument(NTZRTest::QuadTorus(12, 6)); }},
  };
  for (const SCase& c : cases) {
    CRef ref = c.Build();
    EXPECT_TRUE(CutPipesAsTheStep(NTZRTest::MeshOf(ref).GetIsland(0)).empty()) << c.Name;
  }
}

TEST(PipeCutterTest, PlaneBorderOfASymmetricHalfIsNoSeed) {
  for (const int mode : {0, 1}) {
    CRef ref = BuildOpenDocument(NTZRTest::QuadCylinder(kAround, kRows));
    CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
    CSubMesh& island = mesh.GetIsland(0);
    // The bottom ring stands for the cut along the symmetry plane.
    for (const std::uint32_t e : FrontierEdges(island)) {
      CEdgeUV& edge = island.GetEdge(e);
      if (edge.GetVert(0).GetXYZ().z == 0.0) edge.SetProperty(CEdgeUV::PROPERTY_SYM_ON_PLANE);
    }
    mesh.GetIntRefByPath("CreationInfo.Mode") = mode;
    EXPECT_EQ(CutPipesAsTheStep(island).empty(), mode == 1) << "mode " << mode;
  }
}

TEST(PipeCutterTest, ExtraEdgesJoinAsAChainOfTheirOwn) {
  // A disk with an inner segment of two edges given as extra edges, and the
  // border edge next to it given too (already a seed: taken once).
  CRef ref = NTZRTest::BuildGrid(4);
  const CSubMesh& island = NTZRTest::MeshOf(ref).GetIsland(0);
  const auto edgeBetween = [&island](std::uint32_t a, std::uint32_t b) {
    const CMultiMeshUV& mesh = island.GetMultiMesh();
    return island.GetEdgeSubID(mesh.GetVert(a).FindEdgeTo(b));
  };
  // Grid vertex (i, j) is j * 5 + i: the segment runs (2, 1) - (2, 2) - (2, 3).
  const std::vector<std::uint32_t> extra = {edgeBetween(7, 12), edgeBetween(12, 17),
                                            edgeBetween(0, 1)};
  const std::vector<std::uint32_t> cut = CutPipesAsTheStep(island, extra);
  // One unit edge from an end of the segment to the border, both ways round
  // the tree being the same path.
  ASSERT_EQ(cut.size(), 1u);
  const CEdgeUV& edge = island.GetEdge(cut.front());
  EXPECT_TRUE(edge.GetVertID(0) == 7 || edge.GetVertID(1) == 7 || edge.GetVertID(0) == 17 ||
              edge.GetVertID(1) == 17);
}

TEST(PipeCutterTest, PathsOfNoLengthStillJoinTheChains) {
  // Both ends of a one-row cylinder on one circle: every path between them is
  // an edge of length 0, so every tree weight is 0.
  CRef ref = BuildOpenDocument(NTZRTest::QuadCylinder(kAround, 1));
  CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  CSubMesh& island = mesh.GetIsland(0);
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    NTZR::CVector3 p = island.GetVert(v).GetXYZ();
    p.z = 0.0;
    island.GetVert(v).SetXYZ(p);
  }
  const std::vector<std::uint32_t> cut = CutPipesAsTheStep(island);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(island.GetEdge(cut.front()).GetLength3D(), 0.0);
  ExpectOneBorderAfterCut(mesh, cut);
}

}  // namespace
