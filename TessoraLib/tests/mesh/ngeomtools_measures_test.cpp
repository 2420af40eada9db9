/*
 * Checks the geometric measures of an island (angle defects, crease angles, smoothed positions and
 * normals, areas, extreme vertices and enclosed volume) against values that can be worked out by
 * hand. Most tests build a unit cube or a flat grid in memory and measure its first island,
 * looking vertices up by position because their numbering is not assumed. Two tests use closed
 * meshes loaded from files, where a general law gives the expected result: the sum of the defects,
 * or a volume that stays the same when the mesh is moved.
 */
#include "mesh/ngeomtools_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CVector3;
using namespace NTZR::NGeomTools;

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-12;

// The unit cube [0, 1]^3 shifted by `offset`, its quads facing outwards (or
// inwards), optionally without its top face.
std::unique_ptr<CMultiMeshUV> BuildCube(const CVector3& offset, bool outwards, bool withTop) {
  std::vector<CVector3> positions;
  // The bits of k are the coordinates: corner 5, binary 101, lies at (1, 0, 1) before the shift.
  // The quads below refer to corners by this number.
  for (int k = 0; k < 8; ++k) {
    positions.push_back(CVector3(k & 1, (k >> 1) & 1, (k >> 2) & 1) + offset);
  }
  std::vector<std::vector<std::uint32_t>> quads = {
      {0, 2, 3, 1},  // bottom, z = 0
      {0, 1, 5, 4},  // y = 0
      {1, 3, 7, 5},  // x = 1
      {3, 2, 6, 7},  // y = 1
      {2, 0, 4, 6},  // x = 0
  };
  if (withTop) quads.push_back({4, 5, 7, 6});
  if (!outwards) {
    // Exchanging the second and fourth corner reverses the winding and keeps the first corner: {0,
    // 2, 3, 1} becomes {0, 1, 3, 2}, so the face normal flips.
    for (auto& quad : quads) std::swap(quad[1], quad[3]);
  }
  return NTZRTest::BuildDocument(positions, quads);
}

// Returns an island sub-id. When nothing matches, the test is marked as failed and 0 is returned,
// so the caller carries on with an index instead of stopping.
std::uint32_t VertexAt(const CSubMesh& island, const CVector3& p) {
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    if (island.GetVert(j).GetXYZ().Distance(p) < 1e-12) return j;
  }
  ADD_FAILURE() << "no vertex at " << p.x << " " << p.y << " " << p.z;
  return 0;
}

TEST(AngleDefect, CubeCornerIsHalfPiAndFlatInteriorVertexIsZero) {
  const auto cube = BuildCube({}, true, true);
  const CSubMesh& island = cube->GetIsland(0);
  const auto& corner = island.GetVert(VertexAt(island, {1, 1, 1}));
  // Three right angles meet at the corner: 2 pi - 3 * pi / 2 = pi / 2.
  EXPECT_NEAR(ComputeAngleDefect(corner, false, true), kPi / 2.0, kTolerance);
  // Three unit faces meet at a corner: the fan's triangles add up to at most
  // 1.5, and the per-area defect divides by exactly what the corner touches.
  double area = 0.0;
  // Summed from the corner's own triangles, because a face contributes one or two of them
  // depending on which way its diagonal runs.
  for (std::uint32_t k = 0; k < corner.GetTrisNB(); ++k)
    area += corner.GetTri(k).GetArea(true, false);
  EXPECT_NEAR(ComputeAngleDefect(corner, true, true), kPi / 2.0 / area, kTolerance);

  const auto grid = NTZRTest::BuildQuadGrid(4);
  const CSubMesh& flat = grid->GetIsland(0);
  const std::uint32_t centre = VertexAt(flat, {2, 2, 0});
  EXPECT_TRUE(flat.GetVert(centre).IsInterior());
  EXPECT_NEAR(ComputeAngleDefect(flat.GetVert(centre), false, true), 0.0, kTolerance);
  // A border vertex has no defect by definition.
  EXPECT_EQ(ComputeAngleDefect(flat.GetVert(VertexAt(flat, {0, 2, 0})), false, true), 0.0);
}

// Gauss-Bonnet: on a closed surface the defects add up to 2 pi times the
// Euler characteristic, 4 pi for the genus-0 meshes.
TEST(AngleDefect, DefectsOfClosedRealMeshesSumToFourPi) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const std::string name : {"wingnut.obj", "armadillo.obj"}) {
    const auto document = NTZRTest::LoadDocument(name);
    // The sum below covers the first island alone, so it is the whole surface only if there is no
    // other.
    ASSERT_EQ(document->GetIslandsNB(), 1u) << name;
    const CSubMesh& island = document->GetIsland(0);
    double sum = 0.0;
    for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
      sum += ComputeAngleDefect(island.GetVert(j), false, true);
    }
    // Looser than kTolerance because rounding errors add up over all the vertices.
    EXPECT_NEAR(sum, 4.0 * kPi, 1e-6) << name;
  }
}

TEST(NormalAngle, CreasesFlatEdgesAndBorders) {
  const auto cube = BuildCube({}, true, false);
  const CSubMesh& island = cube->GetIsland(0);
  int creases = 0;
  int flats = 0;
  int borders = 0;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    const double angle = edge.GetNormalAngle(true);
    const double ratio = edge.GetNormalAngleRatio(true);
    if (edge.GetTrisNB() < 2) {
      ++borders;
      EXPECT_EQ(angle, 0.0);
      // A border edge reports angle 0 but ratio 1, so the ratio cannot be derived from the angle
      // there. On the other edges checked here it is the angle divided by pi: pi / 2 gives 0.5.
      EXPECT_EQ(ratio, 1.0);
    } else if (edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) {
      ++flats;  // a quad's diagonal: both triangles in one face
      EXPECT_NEAR(angle, 0.0, kTolerance);
      EXPECT_NEAR(ratio, 0.0, kTolerance);
    } else {
      ++creases;
      EXPECT_NEAR(angle, kPi / 2.0, kTolerance);
      EXPECT_NEAR(ratio, 0.5, kTolerance);
    }
  }
  // Of the cube's twelve edges, the four around the missing top are borders and the other eight
  // are creases. The five remaining quads add one diagonal each.
  EXPECT_EQ(borders, 4);
  EXPECT_EQ(flats, 5);
  EXPECT_EQ(creases, 8);

  // Threshold 0 lists the eight creases, never a diagonal or a border edge;
  // appended after what the list held, in ascending order.
  std::vector<std::uint32_t> above = {999};
  GetEdgesAboveAngle(island, above, 0.0, true);
  ASSERT_EQ(above.size(), 9u);
  EXPECT_EQ(above.front(), 999u);
  // Starts at 1 to pass over the 999 that was there before; the order is compared from the second
  // appended edge on.
  for (std::size_t k = 1; k < above.size(); ++k) {
    const NTZR::CEdgeUV& edge = island.GetEdge(above[k]);
    EXPECT_EQ(edge.GetTrisNB(), 2u);
    EXPECT_FALSE(edge.HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR));
    if (k > 1) {
      EXPECT_LT(above[k - 1], above[k]);
    }
  }
  std::vector<std::uint32_t> none;
  GetEdgesAboveAngle(island, none, kPi / 2.0, true);
  EXPECT_TRUE(none.empty()) << "the threshold is strict";
}

TEST(SmoothedPositions, NoMixOrNoIterationsKeepThePositions) {
  const auto cube = BuildCube({}, true, true);
  const CSubMesh& island = cube->GetIsland(0);
  // Covers a zero mix, a negative mix and a zero iteration count, each of which must leave the
  // positions alone.
  for (const auto& [mix, iterations] : {std::pair{0.0, 5}, std::pair{-1.0, 5}, std::pair{0.5, 0}}) {
    const std::vector<CVector3> p = ComputeSmoothedPositions(island, mix, iterations);
    ASSERT_EQ(p.size(), island.GetVertsNB());
    for (std::uint32_t j = 0; j < p.size(); ++j) {
      // Compared with exactly 0.0, so even a rounding difference from the stored position fails.
      EXPECT_EQ(p[j].Distance(island.GetVert(j).GetXYZ()), 0.0) << mix << " " << iterations;
    }
  }
}

TEST(SmoothedPositions, ShrinkAClosedCubeTowardsItsCentreKeepingItsSymmetry) {
  const auto cube = BuildCube({}, true, true);
  const CSubMesh& island = cube->GetIsland(0);
  const std::vector<CVector3> once = ComputeSmoothedPositions(island, 0.5, 1);
  const std::vector<CVector3> often = ComputeSmoothedPositions(island, 0.5, 10);
  // The smoothed positions are passed in place of the island's own, so the volume measures how far
  // the shape shrank from the cube's 1.0. Ten iterations must shrink it further than one.
  const double volumeOnce = ComputeVolume(island, once);
  const double volumeOften = ComputeVolume(island, often);
  EXPECT_GT(volumeOnce, 0.0);
  EXPECT_LT(volumeOnce, 1.0);
  EXPECT_LT(volumeOften, volumeOnce);
  // Every vertex moves strictly inside the cube.
  for (const CVector3& p : often) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_GT(p[axis], 0.0);
      EXPECT_LT(p[axis], 1.0);
    }
  }
}

TEST(SmoothedPolyNormals, FlatIslandGivesItsPlaneNormalEverywhere) {
  const auto grid = NTZRTest::BuildDocument(
      NTZRTest::GridPositions(5, [](std::uint32_t, std::uint32_t) { return 0.0; }),
      NTZRTest::GridQuads(5, {7, 12}));
  const CSubMesh& island = grid->GetIsland(0);
  const std::vector<CVector3> normals = ComputeSmoothedPolyNormals(island, 0.7, 3);
  ASSERT_EQ(normals.size(), island.GetPolysNB());
  // Averaging equal unit vectors gives the same vector back, so neither the mix nor the iteration
  // count may show in the result.
  for (const CVector3& n : normals) EXPECT_NEAR(n.Distance({0, 0, 1}), 0.0, 1e-12);
}

TEST(SmoothedPolyNormals, UnsmoothedNormalsOfACubeAreItsFaceNormals) {
  const auto cube = BuildCube({}, true, true);
  const CSubMesh& island = cube->GetIsland(0);
  const std::vector<CVector3> normals = ComputeSmoothedPolyNormals(island, 0.0, 2);
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
    // A face centre lies 0.5 from the cube's centre, so doubling the difference gives the unit
    // normal. For the top face, (0.5, 0.5, 1) - (0.5, 0.5, 0.5) = (0, 0, 0.5) becomes (0, 0, 1).
    const CVector3 outwards =
        (GetPolyCentroid(island.GetPoly(p), true) - CVector3(0.5, 0.5, 0.5)) * 2.0;
    EXPECT_NEAR(normals[p].Distance(outwards), 0.0, 1e-12) << p;
  }
}

TEST(PolyMeasures, CentroidAreaAndTriangleAreas) {
  // Shifted away from the origin, so that a centroid that ignored the offset would miss the
  // expected distance from the cube's centre.
  const auto cube = BuildCube({2, 3, 4}, true, true);
  const CSubMesh& island = cube->GetIsland(0);
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
    EXPECT_NEAR(GetPolyArea(island.GetPoly(p), true), 1.0, kTolerance);
    const CVector3 c = GetPolyCentroid(island.GetPoly(p), true);
    EXPECT_NEAR(c.Distance({2.5, 3.5, 4.5}), 0.5, kTolerance) << "a face centre";
  }
  const std::uint32_t a = VertexAt(island, {2, 3, 4});
  const std::uint32_t b = VertexAt(island, {3, 3, 4});
  const std::uint32_t c = VertexAt(island, {3, 4, 5});
  // The sides from a to b, (1, 0, 0), and from b to c, (0, 1, 1), are perpendicular with lengths 1
  // and sqrt(2), so the area is sqrt(2) / 2. The next call measures the same triangle through
  // mesh-wide vertex ids.
  EXPECT_NEAR(ComputeTriArea(island, a, b, c, true), std::sqrt(2.0) / 2.0, kTolerance);
  EXPECT_NEAR(ComputeTriAreaOfGlobalIDs(island, island.GetVert(a).GetID(),
                                        island.GetVert(b).GetID(), island.GetVert(c).GetID(), true),
              std::sqrt(2.0) / 2.0, kTolerance);
}

TEST(ExtremeVerts, UnitSquareGivesOriginAndFarCorner) {
  const auto square =
      NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const CSubMesh& island = square->GetIsland(0);
  std::vector<std::uint32_t> sides;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    if (!island.GetEdge(e).HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) sides.push_back(e);
  }
  ASSERT_EQ(sides.size(), 4u);
  // Two sides have absolute vector (1, 0, 0) and two (0, 1, 0), so the mean is (0.5, 0.5, 0).
  // Without absolute values, opposite sides could cancel out.
  EXPECT_NEAR(ComputeMeanAbsEdgeVector(island, sides, true).Distance({0.5, 0.5, 0}), 0.0,
              kTolerance);
  // An empty edge list must give the zero vector, not a division by zero.
  EXPECT_EQ(ComputeMeanAbsEdgeVector(island, {}, true).Length(), 0.0);

  // The square has four vertices, so 77 is no valid index and the call has to overwrite both
  // values.
  std::uint32_t minIndex = 77;
  std::uint32_t maxIndex = 77;
  // Along (0.5, 0.5, 0) the corners measure 0, 0.5, 0.5 and 1, so the smallest and the largest are
  // unique.
  GetExtremeVerts(island, sides, minIndex, maxIndex, true);
  EXPECT_EQ(island.GetVert(minIndex).GetXYZ().Distance({0, 0, 0}), 0.0);
  EXPECT_EQ(island.GetVert(maxIndex).GetXYZ().Distance({1, 1, 0}), 0.0);
  // With the diagonal counted too the direction stays on the diagonal.
  minIndex = maxIndex = 77;
  GetIslandExtremeVerts(island, minIndex, maxIndex, false);
  EXPECT_EQ(island.GetVert(minIndex).GetUVW().Distance({0, 0, 0}), 0.0);
  EXPECT_EQ(island.GetVert(maxIndex).GetUVW().Distance({1, 1, 0}), 0.0);
}

// One cube variant and its expected signed volume: faces turned inwards give a negative value.
struct SVolumeCase {
  std::string name;
  CVector3 offset;
  bool outwards;
  bool withTop;
  double volume;
};

class EnclosedVolume : public testing::TestWithParam<SVolumeCase> {};

// Shifted cubes check that the openings are closed the right way round: a
// cap facing the wrong way changes the result only away from the origin.
TEST_P(EnclosedVolume, OfUnitCube) {
  const SVolumeCase& c = GetParam();
  const auto cube = BuildCube(c.offset, c.outwards, c.withTop);
  ASSERT_EQ(cube->GetIslandsNB(), 1u);
  const CSubMesh& island = cube->GetIsland(0);
  EXPECT_NEAR(ComputeVolume(island, {}), c.volume, 1e-12);
  // Positions of another count are ignored; the right count replaces XYZ.
  EXPECT_NEAR(ComputeVolume(island, {CVector3(9, 9, 9)}), c.volume, 1e-12);
  std::vector<CVector3> doubled;
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j)
    doubled.push_back(island.GetVert(j).GetXYZ() * 2.0);
  // Doubling every length multiplies the volume by 2 * 2 * 2 = 8, and the tolerance is widened
  // along with it.
  EXPECT_NEAR(ComputeVolume(island, doubled), 8.0 * c.volume, 1e-11);
}

// The open cubes expect the same volume as the closed ones, because the missing top is counted as
// if it were capped. Shifting must not change the value, and turning the faces inwards changes
// only its sign.
INSTANTIATE_TEST_SUITE_P(
    Cubes, EnclosedVolume,
    testing::Values(SVolumeCase{"Closed", {}, true, true, 1.0},
                    SVolumeCase{"ClosedInwards", {}, false, true, -1.0},
                    SVolumeCase{"OpenTop", {}, true, false, 1.0},
                    SVolumeCase{"OpenTopShifted", {3, -2, 5}, true, false, 1.0},
                    SVolumeCase{"OpenTopInwardsShifted", {-4, 1, 2}, false, false, -1.0}),
    [](const testing::TestParamInfo<SVolumeCase>& info) { return info.param.name; });

TEST(EnclosedVolume, OfClosedRealMeshDoesNotDependOnWhereItStands) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("wingnut.obj");
  const CSubMesh& island = document->GetIsland(0);
  const double volume = ComputeVolume(island, {});
  EXPECT_GT(volume, 0.0);
  std::vector<CVector3> moved;
  for (std::uint32_t j = 0; j < island.GetVertsNB(); ++j) {
    moved.push_back(island.GetVert(j).GetXYZ() + CVector3(10, -20, 30));
  }
  // Far from the origin, larger terms cancel each other and rounding grows, so the tolerance
  // scales with the volume. The added constant keeps it usable for a very small one.
  EXPECT_NEAR(ComputeVolume(island, moved), volume, 1e-9 * std::abs(volume) + 1e-9);
}

}  // namespace
