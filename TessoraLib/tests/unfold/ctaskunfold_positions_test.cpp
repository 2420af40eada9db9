#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/unfoldtestparams.h"
#include "unfold/cabf.h"
#include "unfold/cfvector.h"
#include "unfold/csmatrix.h"
#include "unfold/ctaskunfold.h"
#include "unfold/foldoverfreemap.h"
#include "unfold/noptimize.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cval.h"

namespace {

using NTZR::CABF;
using NTZR::CBrush;
using NTZR::CFastVector;
using NTZR::CFVector;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskUnfold;
using NTZR::CTaskUnfoldParams;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::BuildDocument;
using NTZRTest::DefaultBrush;
using NTZRTest::MeshOf;
using NTZRTest::Params;
using NTZRTest::UVsOf;

using SPolygons = std::vector<std::vector<std::uint32_t>>;

constexpr double kMinAngle = 1e-5;

// The corner angles of the island's triangles in 3D: what the flattening
// returns for a surface that is already flat.
CFastVector<double> MeshAngles(const CSubMesh& island) {
  CFastVector<double> angles;
  CABF::ComputeMeshAngles(island, kMinAngle, angles, true);
  return angles;
}

void ExpectSameUVW(const CVector3& a, const CVector3& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

// Moves every vertex's UV by a fixed pseudo-random offset of at most
// amplitude, so that a layout has something to repair.
void JitterUVs(CSubMesh& island, double amplitude) {
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    CVertexUV& vert = island.GetVert(i);
    const CVector3 uvw = vert.GetUVW();
    vert.SetUVW(uvw.x + amplitude * std::sin(1.7 * i + 0.3), uvw.y + amplitude * std::cos(2.3 * i),
                uvw.z);
  }
}

// ---- Sine-law positions ------------------------------------------------------

TEST(CTaskUnfoldPositionsTest, EquilateralTriangleGetsItsThirdCornerAtTheEquilateralPosition) {
  // Equilateral in 3D, tilted out of the plane; its UVs a skewed triangle.
  const double h = std::sqrt(3.0) / 2.0;
  CRef doc = BuildDocument({{0, 0, 0}, {1, 0, 0}, {0.5, h * std::cos(0.4), h * std::sin(0.4)}},
                           {{0, 1, 2}}, false);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  island.GetVert(0).SetUVW(0.1, 0.2, 0.7);
  island.GetVert(1).SetUVW(2.0, 0.0, 0.0);
  island.GetVert(2).SetUVW(0.3, 0.5, 0.0);
  const double areaBefore = island.GetDoubleByPath("AreaUV");

  CRef result =
      CTaskUnfold::ComputePositions(island, MeshAngles(island), *Params(), DefaultBrush());

  const std::vector<CVector3> uv = UVsOf(island);
  const double side = uv[0].Distance(uv[1]);
  EXPECT_NEAR(uv[1].Distance(uv[2]), side, 1e-9 * side);
  EXPECT_NEAR(uv[2].Distance(uv[0]), side, 1e-9 * side);
  for (const CVector3& p : uv) EXPECT_EQ(p.z, 0.0);
  EXPECT_FALSE(island.GetTri(0).IsFlippedUV());
  // The frame restore gives the island its old UV area back.
  EXPECT_NEAR(island.GetDoubleByPath("AreaUV"), areaBefore, 1e-9);
  EXPECT_EQ(result->GetDoubleByPath("MixAcheived"), 1.0);
}

// Whether the disk layout is blended in (TriangleFlips on, 4 vertices) or
// not, a flat square laid out from its own angles comes back as it was.
class CFlatSquareTest : public testing::TestWithParam<bool> {};

TEST_P(CFlatSquareTest, IsReproducedWithFullMix) {
  CRef doc =
      BuildDocument({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, false);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::vector<CVector3> before = UVsOf(island);

  CRef params = Params({{"TriangleFlips", NTZR::NewVal(GetParam())}});
  CRef result = CTaskUnfold::ComputePositions(island, MeshAngles(island), *params, DefaultBrush());

  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    EXPECT_NEAR(island.GetVert(i).GetU(), before[i].x, 1e-6) << "vertex " << i;
    EXPECT_NEAR(island.GetVert(i).GetV(), before[i].y, 1e-6) << "vertex " << i;
  }
  EXPECT_EQ(result->GetDoubleByPath("MixAcheived"), 1.0);
  // 2V positions, then one multiplier per anchor (two u and two v values).
  EXPECT_EQ(result->GetDoublesByPath("ABFPositions").size(), 8u + 4u);
  EXPECT_FALSE(result->Exists("Warning"));
}

INSTANTIATE_TEST_SUITE_P(DiskPathOffAndOn, CFlatSquareTest, testing::Bool());

// An island never laid out (every UV at the origin) has no UV area to scale
// the new layout to; it must not be scaled down to a point.
class CUnplacedIslandTest : public testing::TestWithParam<bool> {};

TEST_P(CUnplacedIslandTest, GetsALayoutOfNonZeroArea) {
  CRef doc = NTZRTest::BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) island.GetVert(i).SetUVW(0.0, 0.0, 0.0);

  CRef params = Params({{"TriangleFlips", NTZR::NewVal(GetParam())}});
  CTaskUnfold::ComputePositions(island, MeshAngles(island), *params, DefaultBrush());

  EXPECT_GT(island.GetDoubleByPath("AreaUV"), 1e-3);
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t)
    EXPECT_FALSE(island.GetTri(t).IsFlippedUV());
}

INSTANTIATE_TEST_SUITE_P(DiskPathOffAndOn, CUnplacedIslandTest, testing::Bool());

// Angles that mirror the triangles of half a grid: the least-squares layout
// from them folds. With "TriangleFlips", or without it when the optimiser
// follows ("Iterations" 0 or more: it could never unfold a flipped
// triangle) whatever "BorderIntersections" says, the result is then the
// furthest flip-free blend from the disk layout; without either, the folded
// layout.
TEST(CTaskUnfoldPositionsTest, LayoutThatFoldsIsBlendedFromTheDiskLayout) {
  struct SCase {
    bool testFlips;
    bool testBorder;
    int iterations;
    bool blended;
  };
  for (const SCase& c :
       {SCase{false, false, -1, false}, SCase{false, false, 0, true}, SCase{false, false, 1, true},
        SCase{false, true, 1, true}, SCase{true, false, -1, true}, SCase{true, false, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.testFlips) + " " + std::to_string(c.testBorder) + " " +
                 std::to_string(c.iterations));
    CRef doc = NTZRTest::BuildGrid(6);
    CSubMesh& island = MeshOf(doc).GetIsland(0);
    CFastVector<double> angles = MeshAngles(island);
    // The turn of each equation is the angle at the corner after the one of
    // the largest sine: turned the other way, the triangle is mirrored.
    for (std::uint32_t t = 0; t < island.GetTrisNB() / 2; ++t) {
      const double sine[3] = {std::sin(angles[3 * t]), std::sin(angles[3 * t + 1]),
                              std::sin(angles[3 * t + 2])};
      const double largest = std::max({sine[0], sine[1], sine[2]});
      const std::uint32_t turn = sine[2] == largest ? 0 : (sine[0] == largest ? 1 : 2);
      angles[3 * t + turn] = -angles[3 * t + turn];
    }
    CRef params = Params({{"TriangleFlips", NTZR::NewVal(c.testFlips)},
                          {"BorderIntersections", NTZR::NewVal(c.testBorder)},
                          {"Iterations", NTZR::NewVal(c.iterations)}});
    CRef result = CTaskUnfold::ComputePositions(island, angles, *params, DefaultBrush());
    std::uint32_t flips = 0;
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) flips += island.GetTri(t).IsFlippedUV();
    if (c.blended) {
      EXPECT_EQ(flips, 0u);
      EXPECT_LT(result->GetDoubleByPath("MixAcheived"), 1.0);
    } else {
      EXPECT_GT(flips, 0u);
      EXPECT_EQ(result->GetDoubleByPath("MixAcheived"), 1.0);
    }
  }
}

TEST(CTaskUnfoldPositionsTest, VertexNotToBeWrittenKeepsItsUVWWhileItsNeighboursMove) {
  CRef doc = NTZRTest::BuildGrid(4);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  JitterUVs(island, 0.2);
  const std::uint32_t kept = island.GetVertSubID(12);  // the grid's centre
  CVertexUV& keptVert = island.GetVert(kept);
  keptVert.SetW(0.25);
  keptVert.SetProperties(keptVert.GetProperties() | CVertexUV::PROPERTY_UV_NOT_WRITTEN);
  const std::vector<CVector3> before = UVsOf(island);

  CTaskUnfold::ComputePositions(island, MeshAngles(island), *Params(), DefaultBrush());

  ExpectSameUVW(island.GetVert(kept).GetUVW(), before[kept]);
  const std::uint32_t neighbour = island.GetVertSubID(7);
  EXPECT_GT(island.GetVert(neighbour).GetUVW().Distance(before[neighbour]), 1e-3);
  EXPECT_EQ(island.GetVert(neighbour).GetW(), 0.0);
}

TEST(CTaskUnfoldPositionsTest, HalfMixMovesEveryFreeVertexHalfWay) {
  // Two pinned corners: the island keeps its frame, so the blend is all
  // that moves the vertices.
  const auto pinnedGrid = [] {
    CRef doc = NTZRTest::BuildGrid(3);
    CSubMesh& island = MeshOf(doc).GetIsland(0);
    JitterUVs(island, 0.15);
    for (std::uint32_t id : {0u, 15u}) {
      CVertexUV& vert = island.GetVert(island.GetVertSubID(id));
      vert.SetProperties(vert.GetProperties() | CVertexUV::PROPERTY_PINNED);
    }
    island.GetVert(5).SetW(0.5);
    return doc;
  };
  CRef full = pinnedGrid();
  CRef half = pinnedGrid();
  CSubMesh& fullIsland = MeshOf(full).GetIsland(0);
  CSubMesh& halfIsland = MeshOf(half).GetIsland(0);
  const std::vector<CVector3> before = UVsOf(halfIsland);

  CTaskUnfold::ComputePositions(fullIsland, MeshAngles(fullIsland), *Params(), DefaultBrush());
  CTaskUnfold::ComputePositions(halfIsland, MeshAngles(halfIsland),
                                *Params({{"Mix", NTZR::NewVal(0.5)}}), DefaultBrush());

  bool someMoved = false;
  for (std::uint32_t i = 0; i < halfIsland.GetVertsNB(); ++i) {
    const CVector3 target = fullIsland.GetVert(i).GetUVW();
    const CVector3 got = halfIsland.GetVert(i).GetUVW();
    EXPECT_NEAR(got.x, 0.5 * (before[i].x + target.x), 1e-9) << "vertex " << i;
    EXPECT_NEAR(got.y, 0.5 * (before[i].y + target.y), 1e-9) << "vertex " << i;
    EXPECT_EQ(got.z, 0.0);
    someMoved = someMoved || target.Distance(before[i]) > 1e-3;
  }
  EXPECT_TRUE(someMoved);
}

TEST(CTaskUnfoldPositionsTest, FailedSolveKeepsTheUVsAndReportsIt) {
  CRef doc = NTZRTest::BuildGrid(3);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  JitterUVs(island, 0.1);
  const std::vector<CVector3> before = UVsOf(island);
  CFastVector<double> angles = MeshAngles(island);
  for (double& a : angles) a = std::numeric_limits<double>::quiet_NaN();

  CRef result = CTaskUnfold::ComputePositions(island, angles, *Params(), DefaultBrush());

  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    EXPECT_EQ(island.GetVert(i).GetU(), before[i].x);
    EXPECT_EQ(island.GetVert(i).GetV(), before[i].y);
  }
  EXPECT_TRUE(result->Exists("Warning.Msg"));
  EXPECT_FALSE(result->GetStringByPath("Warning.Msg").empty());
  EXPECT_EQ(result->GetDoubleByPath("MixAcheived"), 0.0);
}

TEST(CTaskUnfoldPositionsTest, AnglesOfTheWrongCountAreRefusedBeforeAnythingChanges) {
  CRef doc = NTZRTest::BuildGrid(2);
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  JitterUVs(island, 0.1);
  const std::vector<CVector3> before = UVsOf(island);
  CFastVector<double> angles = MeshAngles(island);
  angles.Resize(angles.GetSize() - 1);

  EXPECT_THROW(CTaskUnfold::ComputePositions(island, angles, *Params(), DefaultBrush()),
               NTZR::CCodeEx);
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    ExpectSameUVW(island.GetVert(i).GetUVW(), before[i]);
  }
}

// ---- Large layouts -----------------------------------------------------------

// A named document for a table of layout cases.
struct SDocumentCase {
  const char* name;
  CRef (*build)();
};

class CLargeLayoutTest : public testing::TestWithParam<SDocumentCase> {};

// Large islands held by anchors take the complex solve; what it returns
// must solve the real bordered system: N x = 0 wherever no anchor holds a
// variable, and at the anchored ones N x is balanced by a multiplier (near
// zero, as anchors that only fix the placement take nothing of the fit).
TEST_P(CLargeLayoutTest, PositionsAndMultipliersSolveTheRealSystem) {
  CRef doc = GetParam().build();
  if (!doc) GTEST_SKIP() << NTZRTest::MissingMeshFolderMessage();
  CSubMesh& island = MeshOf(doc).GetIsland(0);
  const std::uint32_t n = island.GetVertsNB();
  ASSERT_GE(2 * n, NTZR::CSMatrix::kLargeSystemColumns);
  CFastVector<double> angles;
  CABF::PreIterate(island, kMinAngle, angles, 5);

  CRef result = CTaskUnfold::ComputePositions(island, angles, *Params(), DefaultBrush());
  const std::vector<double> solution = result->GetDoublesByPath("ABFPositions");
  ASSERT_GT(solution.size(), 2 * std::size_t(n));
  NTZR::CSMatrix system;
  CFVector b;
  CABF::BuildPositionSystem(island, kMinAngle, angles, system, b);
  CFVector x(2 * n);
  std::copy_n(solution.begin(), 2 * n, x.begin());
  CFVector nx;
  system.Multiply(x, nx);
  double scale = 0.0;
  for (std::uint32_t j = 0; j < 2 * n; ++j) {
    for (const NTZR::CSElem& e : system.GetColumn(j)) scale += std::abs(e.value * x[j]);
  }
  const double tolerance = 1e-9 * scale / n;
  std::vector<double> multipliers(solution.begin() + 2 * n, solution.end());
  for (std::uint32_t i = 0; i < 2 * n; ++i) {
    if (std::abs(nx[i]) <= tolerance) continue;
    const auto balancing = std::find_if(multipliers.begin(), multipliers.end(),
                                        [&](double m) { return std::abs(nx[i] + m) <= tolerance; });
    ASSERT_NE(balancing, multipliers.end()) << "unknown " << i << ": " << nx[i];
    multipliers.erase(balancing);
  }
  // Not the trivial solution: every triangle keeps an area of one sign.
  std::uint32_t positive = 0;
  std::uint32_t negative = 0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const NTZR::CTriUV& tri = island.GetTri(t);
    std::uint32_t v[3];
    for (std::uint32_t k = 0; k < 3; ++k) v[k] = island.GetVertSubID(tri.GetVertID(k));
    const double area = (x[2 * v[1]] - x[2 * v[0]]) * (x[2 * v[2] + 1] - x[2 * v[0] + 1]) -
                        (x[2 * v[2]] - x[2 * v[0]]) * (x[2 * v[1] + 1] - x[2 * v[0] + 1]);
    if (area > 0.0) ++positive;
    if (area < 0.0) ++negative;
  }
  EXPECT_EQ(std::max(positive, negative), island.GetTrisNB());
}

INSTANTIATE_TEST_SUITE_P(
    Islands, CLargeLayoutTest,
    testing::Values(SDocumentCase{"SaddleGridWithHoles",
                                     [] {
                                       return BuildDocument(
                                           NTZRTest::GridPositions(
                                               40,
                                               [](std::uint32_t i, std::uint32_t j) {
                                                 return 0.002 * double(i) * double(j);
                                               }),
                                           NTZRTest::GridQuads(40, {205, 206, 1010}), false);
                                     }},
                    SDocumentCase{"Bunny",
                                     [] {
                                       return NTZRTest::HasMeshFolder()
                                                  ? NTZRTest::BuildObjDocument("stanford_bunny.obj")
                                                  : CRef();
                                     }}),
    [](const testing::TestParamInfo<SDocumentCase>& info) {
      return std::string(info.param.name);
    });

// ---- Disk layout -------------------------------------------------------------

// An n x n grid of unit quads with the listed quads left out.
CRef GridWithHoles(std::uint32_t n, const std::vector<std::uint32_t>& holes, bool fillHoles) {
  return BuildDocument(
      NTZRTest::GridPositions(n, [](std::uint32_t i, std::uint32_t j) { return 0.1 * i * j; }),
      NTZRTest::GridQuads(n, holes), fillHoles);
}

// An open cone: apex over a ring of k vertices, and a second ring below so
// that the apex is not the only vertex inside.
CRef OpenCone(std::uint32_t k) {
  std::vector<CVector3> positions = {{0, 0, 2}};
  for (std::uint32_t ring = 1; ring <= 2; ++ring) {
    for (std::uint32_t i = 0; i < k; ++i) {
      const double a = 2.0 * std::numbers::pi * i / k;
      positions.emplace_back(ring * std::cos(a), ring * std::sin(a), 2.0 - ring);
    }
  }
  SPolygons polygons;
  for (std::uint32_t i = 0; i < k; ++i) {
    const std::uint32_t next = (i + 1) % k;
    polygons.push_back({0, 1 + i, 1 + next});
    polygons.push_back({1 + i, 1 + k + i, 1 + k + next, 1 + next});
  }
  return BuildDocument(positions, polygons, false);
}

// The disk layout's outline on the unit circle from (0, 1), every other
// vertex strictly inside it, no triangle flipped.
void ExpectDiskLayout(const CSubMesh& island, bool openSqueezed) {
  CFVector disk;
  ASSERT_TRUE(CTaskUnfold::ComputeDiskPositions(island, disk, openSqueezed));
  ASSERT_EQ(disk.GetSize(), 2 * island.GetVertsNB());
  EXPECT_FALSE(disk.HasNaN());

  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  std::unordered_set<std::uint32_t> onOutline(outline.begin(), outline.end());
  // The first outline vertex sits at (0, 1), mirrored or not.
  EXPECT_NEAR(disk[2 * outline[0]], 0.0, 1e-12);
  EXPECT_NEAR(disk[2 * outline[0] + 1], 1.0, 1e-12);
  for (std::uint32_t i = 0; i < island.GetVertsNB(); ++i) {
    const double radius = std::hypot(disk[2 * i], disk[2 * i + 1]);
    if (onOutline.count(i) != 0) {
      EXPECT_NEAR(radius, 1.0, 1e-12) << "outline vertex " << i;
    } else {
      EXPECT_LT(radius, 1.0 - 1e-9) << "vertex " << i;
    }
  }
  std::unordered_set<std::uint32_t> flipped;
  EXPECT_EQ(NTZR::NOptimize::FindFlippedTris(island, disk, flipped), 0u);
}

class CDiskPositionsTest : public testing::TestWithParam<SDocumentCase> {};

TEST_P(CDiskPositionsTest, LaysTheOutlineOnTheUnitCircleWithoutFlips) {
  CRef doc = GetParam().build();
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  for (const bool openSqueezed : {false, true}) {
    SCOPED_TRACE(openSqueezed ? "weights lowered by stretch" : "plain weights");
    ExpectDiskLayout(island, openSqueezed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, CDiskPositionsTest,
    testing::Values(
        SDocumentCase{"Grid", [] { return NTZRTest::BuildGrid(5); }},
        // Two open holes: their loops are closed for the solve.
        SDocumentCase{"GridWithTwoOpenHoles",
                      [] {
                        return GridWithHoles(6, {7, 27}, false);
                      }},
        SDocumentCase{"GridWithTwoFilledHoles",
                      [] {
                        return GridWithHoles(6, {7, 27}, true);
                      }},
        SDocumentCase{"OpenCone", [] { return OpenCone(12); }},
        SDocumentCase{"DeepTube",
                      [] { return NTZRTest::BuildSoupDocument(NTZRTest::QuadCylinder(16, 24)); }}),
    [](const testing::TestParamInfo<SDocumentCase>& info) { return std::string(info.param.name); });

// A tube 24 rows long with its far end a hole: the plain weights shrink the
// far end into the circle's middle by about a billion; lowered by stretch
// they leave no triangle below a ten-thousandth of its share.
TEST(CTaskUnfoldPositionsTest, WeightsLoweredByStretchOpenTheFarEndOfATube) {
  CRef doc = NTZRTest::BuildSoupDocument(NTZRTest::QuadCylinder(16, 24));
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector plain;
  CFVector opened;
  ASSERT_TRUE(CTaskUnfold::ComputeDiskPositions(island, plain));
  ASSERT_TRUE(CTaskUnfold::ComputeDiskPositions(island, opened, true));
  EXPECT_LT(NTZR::MinRelativeArea(island, plain), 1e-6);
  EXPECT_GT(NTZR::MinRelativeArea(island, opened), 1e-4);
}

TEST(CTaskUnfoldPositionsTest, NoDiskLayoutWithoutAnOutline) {
  // A closed tetrahedron has no frontier at all.
  CRef doc = BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                           {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}, false);
  CFVector disk;
  EXPECT_FALSE(CTaskUnfold::ComputeDiskPositions(MeshOf(doc).GetIsland(0), disk));
  EXPECT_TRUE(disk.IsEmpty());
}

}  // namespace
