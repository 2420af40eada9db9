#include "mesh/distortionmeasures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CVector3;
namespace NGeomTools = NTZR::NGeomTools;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTolerance = 1e-12;

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                  double tolerance, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == kMax) {
      EXPECT_EQ(actual[i], kMax) << what << " value " << i;
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " value " << i;
    }
  }
}

// ---- Angle distortion -------------------------------------------------------------

// A document of one triangle whose corners (in the triangle's own corner
// order) sit at xyz in 3D and at uv in UV.
std::unique_ptr<CMultiMeshUV> OneTriangle(const std::array<CVector3, 3>& xyz,
                                          const std::array<CVector3, 3>& uv) {
  auto mesh = NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const auto& tri = mesh->GetTri(0);
  for (std::uint32_t k = 0; k < 3; ++k) {
    tri.GetVert(k).SetXYZ(xyz[k]);
    tri.GetVert(k).SetUVW(uv[k]);
  }
  return mesh;
}

struct SCornerCase {
  std::string name;
  std::array<CVector3, 3> xyz, uv;
  std::vector<double> expected;  // ADMin, ADMax, AQS, AQP
};

class AngleDistortionOfOneTriangle : public testing::TestWithParam<SCornerCase> {};

TEST_P(AngleDistortionOfOneTriangle, FollowsTheCornerRules) {
  const SCornerCase& c = GetParam();
  const auto mesh = OneTriangle(c.xyz, c.uv);
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  ExpectValues(NGeomTools::ComputeAngleDistortion(mesh->GetIsland(0)), c.expected, 1e-9, c.name);
}

const double kRoot3 = std::sqrt(3.0);
// Angles 30, 60 and 90 degrees at corners 0, 1, 2.
const std::array<CVector3, 3> kHalfEquilateral = {CVector3(kRoot3, 0, 0), CVector3(0, 1, 0),
                                                  CVector3(0, 0, 0)};

INSTANTIATE_TEST_SUITE_P(
    Cases, AngleDistortionOfOneTriangle,
    testing::Values(
        // Corner 0 twice as wide (r = -1), corner 1 unchanged, corner 2 shrunk
        // by a third.
        SCornerCase{
            "Widened",
            kHalfEquilateral,
            {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0.5, kRoot3 / 2, 0)},
            {0.0, 1 - std::exp(-1.0), std::exp(-1.0), 1 - (1 - std::exp(-1.0) + 1.0 / 3) / 3}},
        // Corners 0 and 2 collapse (d = 1); corner 1 opens to pi (r = -2).
        SCornerCase{"Collapsed",
                    kHalfEquilateral,
                    {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(2, 0, 0)},
                    {1 - std::exp(-2.0), 1.0, 0.0, 1 - (2 + 1 - std::exp(-2.0)) / 3}},
        // No 3D angle at corners 0 and 2: d = b / (2 pi), 0.5 for the corner
        // opened to pi; corner 1 goes from pi to 0 (d = 1).
        SCornerCase{"DegenerateIn3D",
                    {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(2, 0, 0)},
                    {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(-1, 0, 0)},
                    {0.0, 1.0, 0.0, 0.5}}),
    [](const testing::TestParamInfo<SCornerCase>& info) { return info.param.name; });

TEST(ComputeAngleDistortion, IsZeroForUVsThatAreTheTrianglesLaidFlat) {
  // A grid in a tilted plane, unrolled into UV by the inverse rotation.
  const auto mesh = NTZRTest::BuildQuadGrid(4);
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
    const CVector3 p = mesh->GetVert(v).GetXYZ();
    mesh->GetVert(v).SetUVW(p);
    // Rotation about the x axis, then about z.
    const CVector3 tilted(p.x, c * p.y, s * p.y);
    mesh->GetVert(v).SetXYZ(
        CVector3(c * tilted.x - s * tilted.y, s * tilted.x + c * tilted.y, tilted.z + 2.0));
  }
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  ExpectValues(NGeomTools::ComputeAngleDistortion(mesh->GetIsland(0)), {0, 0, 1, 1}, kTolerance,
               "tilted grid");
}

TEST(ComputeAngleDistortion, IsExactlyZeroOnRealIslandsWhoseUVsAreTheirPositions) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"suzanne_uv.obj", "utah_teapot.obj"}) {
    const auto mesh = NTZRTest::LoadDocument(file);
    for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
      const CSubMesh& island = mesh->GetIsland(i);
      if (island.GetTrisNB() == 0) continue;
      EXPECT_EQ(NGeomTools::ComputeAngleDistortion(island), (std::vector<double>{0, 0, 1, 1}))
          << file << " island " << i;
    }
  }
}

TEST(ComputeAngleDistortion, AnIslandWithoutTrianglesGivesTheStartValues) {
  const auto mesh = NTZRTest::BuildQuadGrid(1);
  // Not numbered by the rebuild: no triangle list, but a way to the mesh.
  const CSubMesh island(mesh->GetNodeForWrite("Islands"));
  ASSERT_EQ(island.GetTrisNB(), 0u);
  EXPECT_EQ(NGeomTools::ComputeAngleDistortion(island), (std::vector<double>{kMax, 0, 1, 1}));
}

// ---- Stretch -----------------------------------------------------------------------

TEST(SignedSqrtRatio, IsTheSignedRootOfTheRatio) {
  struct SCase {
    double a, b, expected;
  };
  for (const SCase& c : {SCase{4, 1, 2}, SCase{-4, 1, -2}, SCase{9, 4, 1.5}, SCase{0, 2, 0},
                         SCase{4, 0, kMax}, SCase{-4, 0, kMax}, SCase{0, 0, kMax}}) {
    EXPECT_EQ(NGeomTools::SignedSqrtRatio(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(ComputeStretchStats, SummarisesMagnitudes) {
  struct SCase {
    std::string name;
    std::vector<double> values;
    double cap;
    std::vector<double> expected;
  };
  const double third = 1.0 / 3.0;
  const SCase cases[] = {
      // Normalised values 0.4 and 1.6 around the mean 1.25.
      {"two values", {0.5, 2}, kMax, {0.5, 2, 0.4, 1.6, 1.25, 0.5, 0.5}},
      {"signs are ignored", {-0.5, 2}, kMax, {0.5, 2, 0.4, 1.6, 1.25, 0.5, 0.5}},
      // No stretch: every normalised value is 1, none below.
      {"no stretch", {1, 1, 1}, kMax, {1, 1, 0, 1, 1, 1, 0}},
      // The cap limits the mean only: mean (1 + 2) / 2, normalised 2/3 and 2.
      {"capped", {1, 3}, 2, {1, 3, 2.0 / 3, 2, 1.5, std::sqrt(third), std::sqrt(third)}},
      // A collapsed UV island: nothing to normalise by, worst ratios, no NaN.
      {"all zero", {0, 0, -0.0}, kMax, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const SCase& c : cases) {
    ExpectValues(NGeomTools::ComputeStretchStats(c.values, c.cap), c.expected, kTolerance, c.name);
  }
}

TEST(ComputeStretchStats, OfNoValueGivesTheStartValuesAndNonFiniteRatios) {
  const std::vector<double> stats = NGeomTools::ComputeStretchStats({}, kMax);
  ASSERT_EQ(stats.size(), 7u);
  EXPECT_EQ(stats[0], kMax);
  EXPECT_EQ(stats[1], 0.0);
  EXPECT_EQ(stats[2], 0.0);
  EXPECT_EQ(stats[3], 0.0);
  EXPECT_EQ(stats[4], 0.0);
  EXPECT_FALSE(std::isfinite(stats[5]));
  EXPECT_FALSE(std::isfinite(stats[6]));
}

}  // namespace
