#include "select/extremityfinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CVector3;
using namespace NTZR::CAutoTools;

// The island's own positions as its "contraction": the deficits are then
// those of the shape as built.
SContraction OwnShape(const CSubMesh& island) {
  SContraction contraction;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    contraction.Positions.push_back(island.GetVert(v).GetXYZ());
  }
  return contraction;
}

std::uint32_t VertexAt(const CMultiMeshUV& mesh, const CVector3& p) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if (mesh.GetVert(v).GetXYZ().Distance(p) < 1e-12) return v;
  }
  ADD_FAILURE() << "no vertex at " << p.x << " " << p.y << " " << p.z;
  return 0;
}

// A unit square base at z = 0 under an apex at height h: a sharp tip (deficit
// about 0.9 for h = 10) over corners of deficit about 0.25. closed adds the
// base quad.
std::unique_ptr<CMultiMeshUV> BuildPyramid(double h, bool closed) {
  std::vector<CVector3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, h}};
  std::vector<std::vector<std::uint32_t>> polygons{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  if (closed) polygons.push_back({0, 3, 2, 1});
  return NTZRTest::BuildDocument(positions, polygons);
}

// Two tall pyramids glued at their base: two tips.
std::unique_ptr<CMultiMeshUV> BuildBipyramid(double h) {
  std::vector<CVector3> positions{{0, 0, 0}, {1, 0, 0},     {1, 1, 0},
                                  {0, 1, 0}, {0.5, 0.5, h}, {0.5, 0.5, -h}};
  std::vector<std::vector<std::uint32_t>> polygons{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4},
                                                   {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}};
  return NTZRTest::BuildDocument(positions, polygons);
}

struct SWindowCase {
  const char* name;
  double t0;
  double t1;
  double d;
  bool inside;
};

class ExtremityWindow : public testing::TestWithParam<SWindowCase> {};

TEST_P(ExtremityWindow, AcceptsExactlyTheWindow) {
  const SWindowCase& c = GetParam();
  EXPECT_EQ(IsInExtremityWindow(c.d, c.t0, c.t1), c.inside);
}

INSTANTIATE_TEST_SUITE_P(ExtremityFinder, ExtremityWindow,
                         testing::Values(SWindowCase{"LowerBoundIncluded", 0.7, 1.0, 0.7, true},
                                         SWindowCase{"UpperBoundIncluded", 0.7, 1.0, 1.0, true},
                                         SWindowCase{"BelowWindow", 0.7, 1.0, 0.69, false},
                                         SWindowCase{"WrappedLowSide", 0.9, 0.2, 0.1, true},
                                         SWindowCase{"WrappedHighSide", 0.9, 0.2, 0.95, true},
                                         SWindowCase{"WrappedGap", 0.9, 0.2, 0.5, false},
                                         SWindowCase{"EmptyWindowAtItsValue", 0.5, 0.5, 0.5, false},
                                         SWindowCase{"EmptyWindowElsewhere", 0.5, 0.5, 0.9, false}),
                         [](const testing::TestParamInfo<SWindowCase>& info) {
                           return info.param.name;
                         });

TEST(ExtremityFinder, DeficitIsZeroOnAFlatInnerVertexAndLargeAtASharpTip) {
  const auto grid = NTZRTest::BuildQuadGrid(2);
  const CSubMesh& flat = grid->GetIsland(0);
  const std::uint32_t centre = flat.GetVertSubID(VertexAt(*grid, {1, 1, 0}));
  EXPECT_NEAR(ComputeAngleDeficit(flat, OwnShape(flat).Positions, centre), 0.0, 1e-12);

  const auto pyramid = BuildPyramid(10.0, true);
  const CSubMesh& island = pyramid->GetIsland(0);
  const std::uint32_t apex = island.GetVertSubID(VertexAt(*pyramid, {0.5, 0.5, 10}));
  // Four faces of apex angle 2 atan(0.5 / sqrt(100.25)).
  const double expected = 1.0 - 4.0 * 2.0 * std::atan(0.5 / std::sqrt(100.25)) / (2.0 * M_PI);
  EXPECT_NEAR(ComputeAngleDeficit(island, OwnShape(island).Positions, apex), expected, 1e-12);
}

TEST(ExtremityFinder, ClosedIslandWithOneTipGetsItsExtremesWithTwoTipsOnlyTheTips) {
  const auto pyramid = BuildPyramid(10.0, true);
  const CSubMesh& island = pyramid->GetIsland(0);
  const std::uint32_t apex = VertexAt(*pyramid, {0.5, 0.5, 10});
  std::vector<std::uint32_t> ids{99};
  FindExtremities(OwnShape(island), island, 0.7, 1.0, ids, false);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{99, apex}));

  ids.clear();
  FindExtremities(OwnShape(island), island, 0.7, 1.0, ids, true);
  // The tip, then the lowest and highest vertex along the mean edge
  // direction (mostly z): the first base corner and the apex again.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], apex);
  EXPECT_EQ(pyramid->GetVert(ids[1]).GetXYZ().z, 0.0);
  EXPECT_EQ(ids[2], apex);

  const auto bipyramid = BuildBipyramid(10.0);
  const CSubMesh& both = bipyramid->GetIsland(0);
  ids.clear();
  FindExtremities(OwnShape(both), both, 0.7, 1.0, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{VertexAt(*bipyramid, {0.5, 0.5, 10}),
                                             VertexAt(*bipyramid, {0.5, 0.5, -10})}));
}

TEST(ExtremityFinder, OneOpeningFallsBackToTheSharpestInnerVertexThenTheLoop) {
  // Open at the base: its corners are border vertices and never tips.
  const auto tall = BuildPyramid(10.0, false);
  const CSubMesh& island = tall->GetIsland(0);
  ASSERT_EQ(island.GetOpeningEdgeSubIDs().size(), 1u);
  const std::uint32_t apex = VertexAt(*tall, {0.5, 0.5, 10});
  std::vector<std::uint32_t> ids;
  FindExtremities(OwnShape(island), island, 0.0, 1.0, ids, false);
  EXPECT_EQ(ids, std::vector<std::uint32_t>{apex});

  // A window that misses the apex: the sides are far more than twice the
  // opening, so the sharpest inner vertex comes in, and after it the first
  // vertex of the loop's first edge, a frontier edge of the largest
  // sharpness.
  ids.clear();
  FindExtremities(OwnShape(island), island, 0.99, 1.0, ids, true);
  std::vector<std::uint32_t> loop;
  island.GetOpeningEdgeSubIDs(island.GetOpeningEdgeSubIDs()[0], loop);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{apex, island.GetEdge(loop.front()).GetVertID(0)}));

  // A low dome: its opening is more than half its area, so no inner vertex,
  // and with none found the loop adds nothing either.
  const auto low = BuildPyramid(0.1, false);
  const CSubMesh& dome = low->GetIsland(0);
  ids.clear();
  FindExtremities(OwnShape(dome), dome, 0.99, 1.0, ids, true);
  EXPECT_TRUE(ids.empty());
}

TEST(ExtremityFinder, SubIDsFollowTheIdsFound) {
  const auto bipyramid = BuildBipyramid(10.0);
  const CSubMesh& island = bipyramid->GetIsland(0);
  std::vector<std::uint32_t> subs{7};
  FindExtremitySubIDs(OwnShape(island), island, 0.7, 1.0, subs, true);
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0], 7u);
  EXPECT_EQ(island.GetVert(subs[1]).GetXYZ().z, 10.0);
  EXPECT_EQ(island.GetVert(subs[2]).GetXYZ().z, -10.0);
}

// Symmetry plane x = 0.5 through both tips and two base corners of a
// diamond bipyramid: the plane pair farthest apart follows the tips.
TEST(ExtremityFinder, SymmetryPlaneAddsTheFarthestPlanePairOnlyOnAHalfMeshExtract) {
  std::vector<CVector3> positions{{0.5, 0, 0}, {1, 0.5, 0},   {0.5, 1, 0},
                                  {0, 0.5, 0}, {0.5, 0.5, 4}, {0.5, 0.5, -4}};
  std::vector<std::vector<std::uint32_t>> polygons{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4},
                                                   {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}};
  const auto mesh = NTZRTest::BuildDocument(positions, polygons);
  const CSubMesh& island = mesh->GetIsland(0);
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); ++e) {
    NTZR::CEdgeUV& edge = mesh->GetEdge(e);
    if (mesh->GetVert(edge.GetVertID(0)).GetXYZ().x == 0.5 &&
        mesh->GetVert(edge.GetVertID(1)).GetXYZ().x == 0.5) {
      edge.SetProperty(NTZR::CEdgeUV::PROPERTY_SYM_ON_PLANE);
    }
  }
  mesh->GetBoolRefByPath("SymPlane.Enabled") = true;
  // The window holds only the tips, 0.7 and more.
  std::vector<std::uint32_t> ids;
  FindExtremities(OwnShape(island), island, 0.7, 1.0, ids, true);
  const std::uint32_t top = VertexAt(*mesh, {0.5, 0.5, 4});
  const std::uint32_t bottom = VertexAt(*mesh, {0.5, 0.5, -4});
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{top, bottom}));

  // On a half-mesh extract the plane pair (the tips here, farthest apart)
  // comes after the tips and the repeats go.
  mesh->GetIntRefByPath("CreationInfo.Mode") = 1;
  ids.clear();
  FindExtremities(OwnShape(island), island, 0.7, 1.0, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{top, bottom}));

  // A window that holds the four base corners (deficit about 0.055): after them the farthest
  // plane pair, then for each corner off the plane the plane vertex where its
  // cheapest path meets the plane; no repeats.
  ids.clear();
  FindExtremities(OwnShape(island), island, 0.02, 0.5, ids, true);
  ASSERT_GE(ids.size(), 6u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(mesh->GetVert(ids[k]).GetXYZ().z, 0.0);
  EXPECT_EQ((std::set<std::uint32_t>{ids[4], ids[5]}), (std::set<std::uint32_t>{top, bottom}));
  for (std::size_t k = 6; k < ids.size(); ++k) EXPECT_EQ(mesh->GetVert(ids[k]).GetXYZ().x, 0.5);
  EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()).size(), ids.size());
}

// A plane set whose vertices coincide has no farthest pair: it adds nothing,
// where it once appended vertices of a pair it never found.
TEST(ExtremityFinder, PlaneSetWithoutTwoDistinctPositionsAddsNoPair) {
  std::vector<CVector3> positions{{0, 0, 0}, {0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}};
  const auto mesh = NTZRTest::BuildDocument(positions, {{0, 1, 2}, {1, 0, 3}});
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  // Collapsed after the build, which would have nudged the two apart.
  mesh->GetVert(1).SetXYZ({0, 0, 0});
  const CSubMesh& island = mesh->GetIsland(0);
  const std::uint32_t edge = mesh->GetVert(0).FindEdgeTo(1);
  ASSERT_NE(edge, NTZR::kNoID);
  mesh->GetEdge(edge).SetProperty(NTZR::CEdgeUV::PROPERTY_SYM_ON_PLANE);
  mesh->GetBoolRefByPath("SymPlane.Enabled") = true;
  mesh->GetIntRefByPath("CreationInfo.Mode") = 1;
  std::vector<std::uint32_t> ids;
  FindExtremities(OwnShape(island), island, 0.7, 1.0, ids, true);
  EXPECT_TRUE(ids.empty());
}

TEST(ExtremityFinder, ArmadilloTipsLieAtLimbEnds) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("armadillo.obj");
  const CSubMesh& island = document->GetIsland(0);
  SContraction contraction;
  NTZR::CProgress progress;
  ContractMesh(contraction, island, progress, -1);
  std::vector<std::uint32_t> ids;
  FindExtremities(contraction, island, 0.7, 1.0, ids, true);
  NTZR::CBox3D box;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) box.Extend(island.GetVert(v).GetXYZ());
  const CVector3 centre = box.GetCenter();
  const double halfDiagonal =
      (CVector3(box.GetXMax(), box.GetYMax(), box.GetZMax()) - centre).Length();
  std::cout << "armadillo.obj tips:";
  for (const std::uint32_t id : ids) {
    const CVector3& p = document->GetVert(id).GetXYZ();
    std::cout << " " << id << " (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
  std::cout << "\n";
  ASSERT_GE(ids.size(), 4u);
  for (const std::uint32_t id : ids) {
    const CVector3& p = document->GetVert(id).GetXYZ();
    // A limb end lies far out from the body's centre.
    EXPECT_GT((p - centre).Length(), 0.4 * halfDiagonal) << "vertex " << id;
  }
}

struct SSettingsCase {
  const char* name;
  const char* key;
  double value;
};

class ExtremitySettingsRefused : public testing::TestWithParam<SSettingsCase> {};

TEST_P(ExtremitySettingsRefused, NamesTheKey) {
  const SSettingsCase& c = GetParam();
  NTZR::CRef table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE, NTZR::CVal::FLAG_NONE);
  if (std::string(c.key) == "IteMax") {
    table->Add(c.key, NTZR::NewVal(static_cast<int>(c.value)));
  } else {
    table->Add(c.key, NTZR::NewVal(c.value));
  }
  const std::string message = NTZRTest::ThrownMessage([&] { ReadExtremitySettings(*table); });
  EXPECT_NE(message.find(std::string("\"ExtremitiesFinder.") + c.key + "\""), std::string::npos)
      << message;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(ExtremityFinder, ExtremitySettingsRefused,
                         testing::Values(SSettingsCase{"ZeroDivEpsilon", "DivEpsilon", 0.0},
                                         SSettingsCase{"NegativeDivEpsilon", "DivEpsilon", -1e-6},
                                         SSettingsCase{"InfiniteDivEpsilon", "DivEpsilon", kInf},
                                         SSettingsCase{"NaNDivEpsilon", "DivEpsilon", kNaN},
                                         SSettingsCase{"IteMaxBelowMinusOne", "IteMax", -2},
                                         SSettingsCase{"NaNT0", "T0", kNaN},
                                         SSettingsCase{"InfiniteT1", "T1", -kInf}),
                         [](const testing::TestParamInfo<SSettingsCase>& info) {
                           return info.param.name;
                         });

TEST(ExtremityFinder, SettingsDefaultWhenAbsentAndReadWhenPresent) {
  NTZR::CRef table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE, NTZR::CVal::FLAG_NONE);
  SExtremitySettings settings = ReadExtremitySettings(*table);
  EXPECT_EQ(settings.T0, 0.7);
  EXPECT_EQ(settings.T1, 1.0);
  EXPECT_EQ(settings.DivEpsilon, 1e-6);
  EXPECT_TRUE(settings.SmartSel);
  EXPECT_FALSE(settings.ApplyUV);
  EXPECT_EQ(settings.IteMax, -1);
  table->Add("T0", NTZR::NewVal(0.9));
  table->Add("T1", NTZR::NewVal(0.2));
  table->Add("DivEpsilon", NTZR::NewVal(1e-4));
  table->Add("SmartSel", NTZR::NewVal(false));
  table->Add("ApplyUV", NTZR::NewVal(true));
  table->Add("IteMax", NTZR::NewVal(3));
  settings = ReadExtremitySettings(*table);
  EXPECT_EQ(settings.T0, 0.9);
  EXPECT_EQ(settings.T1, 0.2);
  EXPECT_EQ(settings.DivEpsilon, 1e-4);
  EXPECT_FALSE(settings.SmartSel);
  EXPECT_TRUE(settings.ApplyUV);
  EXPECT_EQ(settings.IteMax, 3);
}

}  // namespace
