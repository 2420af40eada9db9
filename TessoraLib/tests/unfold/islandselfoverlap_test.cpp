#include "unfold/islandselfoverlap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/topologypatches.h"

// The unfold's self-overlap check and the layout measures of the tests and
// benches judge the same pairs alike, on islands made of triangles as the
// Full AUTO road left them on real meshes (UVs as printed, XYZ = UVW).

namespace {

using NTZR::CVector3;
using NTZRTest::SObjSoup;

void AddTriangle(SObjSoup& soup, std::initializer_list<std::uint32_t> corners) {
  NTZR::CMVector<4, std::uint32_t>& polygon = soup.polygons.emplace_back();
  for (const std::uint32_t id : corners) polygon.Append(id);
}

// An island of pizza_uv.obj after Mosaic: four triangles round the border
// corner 2, all counter-clockwise, whose angles there add up to more than a
// full turn, so the first (0 1 2) and the last (4 5 2) lie over each other
// by about a twentieth of the island's area.
SObjSoup FanPastAFullTurn() {
  SObjSoup soup;
  for (const auto& [u, v] : {std::pair{-0.53970748061892626, 0.0017228648964838392},
                             {-0.53689332771421805, 0.0042068090240593575},
                             {-0.54002661944499963, 0.0027707195666039309},
                             {-0.54054368163850752, 0.0031884607401129793},
                             {-0.54181364101528806, 0.00031422411427299508},
                             {-0.53813224956806094, 0.0015109216584668994}}) {
    soup.positions.emplace_back(u, v, 0.0);
  }
  AddTriangle(soup, {0, 1, 2});
  AddTriangle(soup, {3, 2, 1});
  AddTriangle(soup, {3, 4, 2});
  AddTriangle(soup, {4, 5, 2});
  return soup;
}

// From the largest Mosaic island of the hole plate: a seam cut into a flat
// plate ends at corner 3, and its two sides come out of the unfold lying over
// each other by less than 1e-6 (corners 1 and 4 are its sides' ends; corner
// 2 sits 8e-7 inside the far side's triangle 3 4 6). Corner 5 closes the fan
// round 3 above the seam's end.
SObjSoup SeamSidesMeetingWithinTheUnfoldsResidual() {
  SObjSoup soup;
  for (const auto& [u, v] : {std::pair{0.92855307272648702, 0.60559166666165876},
                             {1.4283140125190208, 0.59013246502906735},
                             {1.4437732141516122, 1.0898934048216011},
                             {1.4592317086136113, 1.5896537052489359},
                             {1.4283133059700379, 0.59013178556160373},
                             {1.4592317086136113, 2.2},
                             {1.9280742658137004, 0.57467258423981793}}) {
    soup.positions.emplace_back(u, v, 0.0);
  }
  AddTriangle(soup, {0, 1, 2});
  AddTriangle(soup, {0, 2, 3});
  AddTriangle(soup, {0, 3, 5});
  AddTriangle(soup, {3, 6, 5});
  AddTriangle(soup, {3, 4, 6});
  return soup;
}

struct SMeasureCase {
  const char* name;
  std::function<SObjSoup()> soup;
  bool exactOverlap;               // what the exact finder reports
  bool overlaps;                   // what the unfold's check reports
  std::uint32_t overlappingPairs;  // what the layout measures count
};

void PrintTo(const SMeasureCase& c, std::ostream* os) { *os << c.name; }

class IslandSelfOverlapMeasureTest : public testing::TestWithParam<SMeasureCase> {};

TEST_P(IslandSelfOverlapMeasureTest, UnfoldCheckAndLayoutMeasuresAgree) {
  const SMeasureCase& c = GetParam();
  NTZR::CTessora lib;
  NTZRTest::BuildLibraryDocument(lib, c.soup());
  NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  const NTZR::CSubMesh& island = mesh.GetIsland(0);

  const NTZRTest::SLayoutMeasures measures = NTZRTest::MeasureLayout(island);
  EXPECT_EQ(measures.flips, 0u);
  EXPECT_EQ(!NTZR::NGeomTools::FindOverlappedTris(island, false, 2).empty(), c.exactOverlap);
  EXPECT_EQ(NTZR::OverlapsItselfBeyondTouching(island), c.overlaps);
  EXPECT_EQ(measures.overlappingPairs, c.overlappingPairs);
}

INSTANTIATE_TEST_SUITE_P(
    RealLayouts, IslandSelfOverlapMeasureTest,
    testing::Values(SMeasureCase{"FanPastAFullTurn", FanPastAFullTurn, true, true, 1},
                    SMeasureCase{"SeamSidesMeetingWithinTheUnfoldsResidual",
                                 SeamSidesMeetingWithinTheUnfoldsResidual, true, false, 0}),
    [](const testing::TestParamInfo<SMeasureCase>& info) { return std::string(info.param.name); });

}  // namespace
