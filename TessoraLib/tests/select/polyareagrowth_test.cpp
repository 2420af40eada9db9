/*
 * Checks how a region of polygons or triangles grows from seeds across edges where the smoothed
 * normals pass angle limits. A parameter table is read into SPolyAreaParams, with degrees turned
 * into radians, and GrowPolyArea then appends the region behind the seeds in the same vector. On
 * loaded meshes the result is compared with a separate breadth-first search over freshly computed
 * normals. Small built meshes cover hole filling, separate islands and the normals cache that an
 * island keeps between runs. The angle test and the parameter reading are also checked alone, down
 * to boundary values and refused input.
 */
#include "select/polyareagrowth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_measures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NewValOfType;
using namespace NTZR::NPolyAreaGrowth;

constexpr double kPi = std::numbers::pi;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Callers pass the number of seeds as from, which must not exceed the size of candidates. The set
// hides ids appended twice, so tests that care about them check the vector's size as well.
std::set<std::uint32_t> Appended(const std::vector<std::uint32_t>& candidates, std::size_t from) {
  return {candidates.begin() + static_cast<std::ptrdiff_t>(from), candidates.end()};
}

std::set<std::uint32_t> AllPolys(const CSubMesh& island) {
  std::set<std::uint32_t> all;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) all.insert(island.GetPoly(p).GetID());
  return all;
}

// The region the wand must find: everything reachable from the seed across
// edges of two triangles where the growth test holds between the polygon
// reached from and its neighbour. Searched here breadth-first, with the
// normals computed afresh and the test taken from its definition, angle by
// angle.
std::set<std::uint32_t> ReachableWithin(const CSubMesh& island, std::uint32_t seedGlob,
                                        double absoluteLimit, double relativeLimit, double mix,
                                        int iterations) {
  // The normals are indexed by the island's polygon sub-ids, while seedGlob is an id of the whole
  // document, hence the conversions here and at the end.
  const std::vector<CVector3> normals =
      NTZR::NGeomTools::ComputeSmoothedPolyNormals(island, mix, iterations);
  const CVector3 seedNormal = normals[island.GetPolySubID(seedGlob)];
  const auto passes = [&](const CVector3& from, const CVector3& to) {
    // The limit is compared exactly with kPi, which stands for no seed test. Otherwise the
    // comparison is strict: at a limit of 40 degrees a neighbour tilted by 40 from the seed is
    // out.
    if (absoluteLimit != kPi && !(to.Angle(seedNormal) < absoluteLimit)) return false;
    // This limit is inclusive and looks only at the two polygons sharing the edge, so a region may
    // bend further in total: with 10 degrees, four steps of 9 can end 36 degrees from the seed.
    return to.Angle(from) <= relativeLimit;
  };
  std::set<std::uint32_t> reached = {island.GetPolySubID(seedGlob)};
  std::vector<std::uint32_t> queue(reached.begin(), reached.end());
  // The queue grows during the loop, so it is walked by index; push_back may reallocate and would
  // invalidate iterators.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const NTZR::CPolyUV& poly = island.GetPoly(queue[head]);
    for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
      // Only an edge of exactly two triangles has one clear polygon on its other side, so border
      // edges are skipped before asking for a neighbour.
      if (poly.GetEdge(i).GetTrisNB() != 2) continue;
      const std::uint32_t n = island.GetPolySubID(poly.GetNeighbourPolyID(i));
      if (reached.contains(n) || !passes(normals[queue[head]], normals[n])) continue;
      reached.insert(n);
      queue.push_back(n);
    }
  }
  std::set<std::uint32_t> globs;
  for (const std::uint32_t p : reached) globs.insert(island.GetPoly(p).GetID());
  return globs;
}

// The spot control mesh brings quads and pentagons (sides past the fourth).
TEST(MagicWand, PolyAreaAloneGrowsOverTheWholeIsland) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const std::string name : {"wingnut.obj", "spot_control_mesh.obj"}) {
    const auto document = NTZRTest::LoadDocument(name);
    ASSERT_EQ(document->GetIslandsNB(), 1u) << name;
    // An empty table gives the defaults, where both angle limits are kPi, so no crease can stop
    // the growth.
    const SPolyAreaParams params = ReadPolyAreaParams(*NewValOfType(CVal::TYPE_TABLE));
    std::vector<std::uint32_t> candidates = {17};
    GrowPolyArea(*document, params, NTZR::PRIMTYPE_POLYGON, candidates);
    // The seed stays in front and is appended again as part of its own region, hence the extra
    // one. The size would also show duplicates, which the set comparison below hides.
    ASSERT_EQ(candidates.size(), 1 + document->GetIsland(0).GetPolysNB()) << name;
    EXPECT_EQ(candidates.front(), 17u);
    EXPECT_EQ(Appended(candidates, 1), AllPolys(document->GetIsland(0))) << name;
  }
}

// Wing nut: flat faces, round barrels and sharp rims. With a relative limit of
// 10 degrees the region is exactly what is reachable without crossing a crease
// over 10 degrees, and the rims keep it well short of the whole nut.
TEST(MagicWand, RelativeAngleNeverCrossesASharperCrease) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto document = NTZRTest::LoadDocument("wingnut.obj");
  CSubMesh& island = document->GetIsland(0);
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("PolyArea.RelativeAngle", NewVal<double>(10.0));
  table->Add("PolyArea.SmoothMix", NewVal<double>(0.3));
  table->Add("PolyArea.SmoothIterations", NewVal<int>(3));
  const SPolyAreaParams params = ReadPolyAreaParams(*table);

  for (const std::uint32_t seed : {0u, 1000u, 4000u}) {
    std::vector<std::uint32_t> polys = {seed};
    GrowPolyArea(*document, params, NTZR::PRIMTYPE_POLYGON, polys);
    const std::set<std::uint32_t> region = Appended(polys, 1);
    // kPi is the absolute limit because the table leaves that angle unset; the other numbers
    // repeat the table's values and have to change with them.
    EXPECT_EQ(region, ReachableWithin(island, seed, kPi, Radians(10.0), 0.3, 3)) << seed;
    EXPECT_GT(region.size(), 1u) << seed;
    EXPECT_LT(region.size(), island.GetPolysNB() / 2) << seed;

    // The triangle selection grows the same region and hands back triangles.
    const NTZR::CPolyUV& seedPoly = document->GetPoly(seed);
    std::vector<std::uint32_t> tris = {seedPoly.GetTriIDs()[0]};
    GrowPolyArea(*document, params, NTZR::PRIMTYPE_TRIANGLE, tris);
    std::set<std::uint32_t> polysOfTris;
    // Index 0 is the seed triangle itself. Mapping back to polygons shows that each polygon of the
    // region is represented, not that all of its triangles are.
    for (std::size_t k = 1; k < tris.size(); ++k)
      polysOfTris.insert(document->GetTri(tris[k]).GetPolyID());
    EXPECT_EQ(polysOfTris, region) << seed;
  }
}

TEST(MagicWand, AbsoluteAngleKeepsTheRegionNearTheSeedNormal) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const std::string name : {"wingnut.obj", "spot_control_mesh.obj"}) {
    const auto document = NTZRTest::LoadDocument(name);
    CSubMesh& island = document->GetIsland(0);
    CRef table = NewValOfType(CVal::TYPE_TABLE);
    table->Add("PolyArea.AbsoluteAngle", NewVal<double>(40.0));
    table->Add("PolyArea.RelativeAngle", NewVal<double>(25.0));
    table->Add("PolyArea.SmoothMix", NewVal<double>(0.5));
    const SPolyAreaParams params = ReadPolyAreaParams(*table);
    for (const std::uint32_t seed : {0u, 77u, 170u, 2500u, 5000u}) {
      if (seed >= island.GetPolysNB()) continue;
      std::vector<std::uint32_t> polys = {seed};
      GrowPolyArea(*document, params, NTZR::PRIMTYPE_POLYGON, polys);
      const std::set<std::uint32_t> region = Appended(polys, 1);
      // The last argument is the default of two smoothing iterations, since the table sets only
      // the mix.
      EXPECT_EQ(region, ReachableWithin(island, seed, Radians(40.0), Radians(25.0), 0.5, 2))
          << name << " " << seed;
      // The control mesh is coarse: some of its faces have no neighbour that
      // close; the wing nut's flat faces always do.
      if (name == "wingnut.obj") {
        EXPECT_GT(region.size(), 1u) << seed;
      }
    }
  }
}

// A big triangle around a small one, joined by three quads (polygons 0 to 2).
// The small one is the hole: one polygon with corner a lifted, so that it
// tilts by about 30 degrees while the big quads tilt by a few; or three
// triangles around a lifted centre, each tilting by about 60 degrees.
std::unique_ptr<CMultiMeshUV> BuildTriangleInTriangle(bool threePolygonHole, double lift) {
  // A, B and C form an equilateral triangle with sides of 10; a tenth of it around the centroid G
  // has sides of 1. With a lift of 0.5, a raised corner over the height of 0.866 gives atan(0.5 /
  // 0.866) = 30 degrees, and a raised centre over the inner radius of 0.289 gives atan(0.5 /
  // 0.289) = 60 degrees.
  const CVector3 A(0, 0, 0);
  const CVector3 B(10, 0, 0);
  const CVector3 C(5, 10 * std::sqrt(3.0) / 2, 0);
  const CVector3 G = (A + B + C) / 3.0;
  std::vector<CVector3> positions = {
      A, B, C, G + (A - G) * 0.1, G + (B - G) * 0.1, G + (C - G) * 0.1};
  // Quad 0 passes the inner edge from 4 to 3 and the hole polygon passes it from 3 to 4, so their
  // normals face the same side. A polygon wound the other way would be nearly 180 degrees from its
  // neighbours.
  std::vector<std::vector<std::uint32_t>> polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
  if (threePolygonHole) {
    positions.push_back(G + CVector3(0, 0, lift));
    polygons.insert(polygons.end(), {{3, 4, 6}, {4, 5, 6}, {5, 3, 6}});
  } else {
    positions[3].z = lift;
    polygons.push_back({3, 4, 5});
  }
  return NTZRTest::BuildDocument(positions, polygons);
}

struct SHoleCase {
  std::string name;
  bool threePolygonHole;
  int minHoleSize;  // 0: the parameter is absent
  std::size_t regionSize;
};

class MagicWandHoles : public testing::TestWithParam<SHoleCase> {};

// The limit of 10 degrees stops the growth at the steep hole, which leaves the three quads. A hole
// is then filled when it has fewer polygons than MinHoleSize: one polygon against 3 gives 3 + 1 =
// 4, three against 3 stay out, and three against 4 give 3 + 3 = 6.
TEST_P(MagicWandHoles, SmallHolesAreFilledLargerOnesKept) {
  const SHoleCase& c = GetParam();
  const auto document = BuildTriangleInTriangle(c.threePolygonHole, 0.5);
  ASSERT_EQ(document->GetIslandsNB(), 1u);
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("PolyArea.RelativeAngle", NewVal<double>(10.0));
  if (c.minHoleSize > 0) table->Add("PolyArea.MinHoleSize", NewVal<int>(c.minHoleSize));
  std::vector<std::uint32_t> candidates = {1};
  GrowPolyArea(*document, ReadPolyAreaParams(*table), NTZR::PRIMTYPE_POLYGON, candidates);
  const std::set<std::uint32_t> region = Appended(candidates, 1);
  EXPECT_EQ(region.size(), c.regionSize);
  for (const std::uint32_t quad : {0u, 1u, 2u}) EXPECT_TRUE(region.contains(quad)) << quad;
}

INSTANTIATE_TEST_SUITE_P(Fixture, MagicWandHoles,
                         testing::Values(SHoleCase{"OnePolygonHoleWithoutFilling", false, 0, 3},
                                         SHoleCase{"OnePolygonHoleFilled", false, 3, 4},
                                         SHoleCase{"ThreePolygonHoleKept", true, 3, 3},
                                         SHoleCase{"ThreePolygonHoleFilledFromFour", true, 4, 6}),
                         [](const testing::TestParamInfo<SHoleCase>& info) {
                           return info.param.name;
                         });

TEST(MagicWand, IslandsGrowSeparatelyAndNeverAcrossTheirBorders) {
  const CRef ref = NTZRTest::BuildSoupDocument(NTZRTest::GridAndLoneQuad([](int) { return 0.0; }));
  CMultiMeshUV& document = NTZRTest::MeshOf(ref);
  ASSERT_EQ(document.GetIslandsNB(), 2u);
  const SPolyAreaParams params;
  std::vector<std::uint32_t> gridOnly = {4};
  GrowPolyArea(document, params, NTZR::PRIMTYPE_POLYGON, gridOnly);
  EXPECT_EQ(Appended(gridOnly, 1), (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5}));

  // Ids past the end seed nothing; each island's region follows its seeds.
  std::vector<std::uint32_t> both = {6, 99, 2};
  GrowPolyArea(document, params, NTZR::PRIMTYPE_POLYGON, both);
  // The three given ids stay in place, the unusable 99 included; the 7 behind them are the grid's
  // six polygons and the lone quad.
  EXPECT_EQ(both.size(), 3u + 7u);
  EXPECT_EQ(Appended(both, 3), (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

// The normals cache: reused while settings and geometry stay, recomputed when
// the 3D positions move (the region follows the new shape) or the settings
// change.
TEST(MagicWand, CachedNormalsAreReusedUntilTheGeometryChanges) {
  auto document = BuildTriangleInTriangle(false, 0.0);
  CSubMesh& island = document->GetIsland(0);
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("PolyArea.RelativeAngle", NewVal<double>(10.0));
  const SPolyAreaParams params = ReadPolyAreaParams(*table);
  const auto grow = [&](const SPolyAreaParams& p) {
    std::vector<std::uint32_t> candidates = {1};
    GrowPolyArea(*document, p, NTZR::PRIMTYPE_POLYGON, candidates);
    return Appended(candidates, 1);
  };
  const auto normalsNode = [&] { return island.GetNode("Cache.SmoothedNormals.Normals"); };

  EXPECT_EQ(grow(params).size(), 4u) << "flat: the small triangle belongs";
  ASSERT_TRUE(island.Exists("Cache.SmoothedNormals.Normals"));
  EXPECT_EQ(island.GetDoubleByPath("Cache.SmoothedNormals.Mix"), 0.0);
  EXPECT_EQ(island.GetIntByPath("Cache.SmoothedNormals.Iterations"), 2);
  EXPECT_EQ(normalsNode()->GetDoublesConstRef().size(), 3u * island.GetPolysNB());
  // Pointer and version are both kept: a rewrite in place would leave the pointer the same, and
  // the version is there to show it.
  const CVal* first = normalsNode();
  const std::uint32_t firstVersion = first->GetVersion();

  EXPECT_EQ(grow(params).size(), 4u);
  EXPECT_EQ(normalsNode(), first) << "a second run reuses the cache";
  EXPECT_EQ(normalsNode()->GetVersion(), firstVersion);

  // Lift corner a: the small triangle tilts by 30 degrees. Stale normals
  // would still let the region in.
  NTZR::CVertexUV& a = document->GetVert(3);
  // Nothing in the test clears the cache, so the next run has to notice the moved vertex itself.
  a.SetXYZ(a.GetXYZ() + CVector3(0, 0, 0.5));
  EXPECT_EQ(grow(params).size(), 3u) << "the tilted triangle is left out";
  // 0.0 and 2 are the defaults that params still holds, as its table sets only the relative angle.
  const std::vector<CVector3> fresh = NTZR::NGeomTools::ComputeSmoothedPolyNormals(island, 0.0, 2);
  const std::vector<double>& cached = normalsNode()->GetDoublesConstRef();
  for (std::uint32_t p = 0; p < fresh.size(); ++p) {
    // Equality is exact because the same computation on the same positions has to give the same
    // doubles.
    EXPECT_EQ(CVector3(cached[3 * p], cached[3 * p + 1], cached[3 * p + 2]).Distance(fresh[p]),
              0.0);
  }

  // Other smoothing settings recompute and store their own.
  SPolyAreaParams smoothed = params;
  smoothed.SmoothMix = 0.5;
  smoothed.SmoothIterations = 4;
  grow(smoothed);
  EXPECT_EQ(island.GetDoubleByPath("Cache.SmoothedNormals.Mix"), 0.5);
  EXPECT_EQ(island.GetIntByPath("Cache.SmoothedNormals.Iterations"), 4);
}

// The seed normals are compared with neighbour, the polygon the growth would step to, and not with
// current; the relative limit applies to the angle between the two.
struct SAngleCase {
  std::string name;
  CVector3 current;
  CVector3 neighbour;
  std::vector<CVector3> seeds;
  double absoluteDegrees;  // 180 switches the seed test off
  double relativeDegrees;
  bool within;
};

class AreaAngles : public testing::TestWithParam<SAngleCase> {};

// The limits go through ReadPolyAreaParams, so that 180 degrees arrives as exactly kPi, the value
// that turns the seed test off.
TEST_P(AreaAngles, Test) {
  const SAngleCase& c = GetParam();
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("PolyArea.AbsoluteAngle", NewVal<double>(c.absoluteDegrees));
  table->Add("PolyArea.RelativeAngle", NewVal<double>(c.relativeDegrees));
  const SPolyAreaParams params = ReadPolyAreaParams(*table);
  EXPECT_EQ(IsWithinAreaAngles(c.current, c.neighbour, c.seeds, params.AbsoluteAngle,
                               params.RelativeAngle),
            c.within);
}

const CVector3 kUp(0, 0, 1);
const CVector3 kDown(0, 0, -1);
const CVector3 kSide(1, 0, 0);
// Unit length, tilted from kUp towards kSide: 20 degrees from the first and 70 from the second.
const CVector3 kTilted20(std::sin(Radians(20.0)), 0, std::cos(Radians(20.0)));

// In SomeSeedClose the neighbour is 70 degrees from kSide but 20 from kUp, and one seed under 30
// is enough. With a limit below 180 and no seeds nothing can pass, even for equal normals.
// BothHold passes with 0 under 1 for the seed and 20 within 21 for the step.
INSTANTIATE_TEST_SUITE_P(
    Table, AreaAngles,
    testing::Values(SAngleCase{"NoLimits", kUp, kDown, {}, 180.0, 180.0, true},
                    SAngleCase{
                        "OppositeToEverySeedNeverPasses", kDown, kDown, {kUp}, 179.9, 180.0, false},
                    SAngleCase{"NoSeedsFailWithALimit", kUp, kUp, {}, 179.9, 180.0, false},
                    SAngleCase{"SomeSeedClose", kSide, kTilted20, {kSide, kUp}, 30.0, 180.0, true},
                    SAngleCase{"AbsoluteLimitIsStrict", kUp, kTilted20, {kUp}, 20.0, 180.0, false},
                    SAngleCase{"RelativeLimitIsInclusive", kUp, kUp, {}, 180.0, 0.0, true},
                    SAngleCase{"RelativeLimitExceeded", kUp, kTilted20, {kUp}, 180.0, 19.0, false},
                    SAngleCase{"BothHold", kUp, kTilted20, {kTilted20}, 1.0, 21.0, true}),
    [](const testing::TestParamInfo<SAngleCase>& info) { return info.param.name; });

TEST(PolyAreaParams, DefaultsAndConversions) {
  const SPolyAreaParams defaults = ReadPolyAreaParams(*NewValOfType(CVal::TYPE_TABLE));
  EXPECT_EQ(defaults.SmoothIterations, 2);
  EXPECT_EQ(defaults.SmoothMix, 0.0);
  EXPECT_EQ(defaults.AbsoluteAngle, kPi);
  EXPECT_EQ(defaults.RelativeAngle, kPi);
  EXPECT_EQ(defaults.MinHoleSize, 0);

  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("PolyArea.SmoothIterations", NewVal<int>(5));
  table->Add("PolyArea.SmoothMix", NewVal<double>(0.25));
  table->Add("PolyArea.AbsoluteAngle", NewVal<double>(180.0));
  table->Add("PolyArea.RelativeAngle", NewVal<int>(90));
  table->Add("PolyArea.MinHoleSize", NewVal<int>(3));
  const SPolyAreaParams read = ReadPolyAreaParams(*table);
  EXPECT_EQ(read.SmoothIterations, 5);
  EXPECT_EQ(read.SmoothMix, 0.25);
  EXPECT_EQ(read.AbsoluteAngle, kPi) << "180 degrees must switch the seed test off exactly";
  EXPECT_DOUBLE_EQ(read.RelativeAngle, kPi / 2.0);
  EXPECT_EQ(read.MinHoleSize, 3);

  // The schema declares a double: whole counts arrive as doubles.
  table->Add("PolyArea.SmoothIterations", NewVal<double>(1000.0));
  // 1000 is accepted and comes back as kMaxSmoothIterations, unlike the fractional 1000.5 and the
  // huge 1e12 refused in the next test.
  EXPECT_EQ(ReadPolyAreaParams(*table).SmoothIterations, kMaxSmoothIterations);
  table->Add("PolyArea.SmoothIterations", NewVal<double>(0.0));
  // An explicit 0 is kept and isn't taken for an absent value, which would give 2.
  EXPECT_EQ(ReadPolyAreaParams(*table).SmoothIterations, 0);
}

// Values that are not finite, negative, fractional or far too large must throw instead of being
// converted; in C++, casting NaN, an infinity or 1e12 to a 32-bit int is undefined behaviour.
TEST(PolyAreaParams, BadSmoothIterationsAreRefusedNamingTheParameter) {
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -1.0, 1000.5, 1e12}) {
    CRef table = NewValOfType(CVal::TYPE_TABLE);
    table->Add("PolyArea.SmoothIterations", NewVal<double>(bad));
    const std::string message = NTZRTest::ThrownMessage([&] { ReadPolyAreaParams(*table); });
    EXPECT_NE(message.find("'PolyArea.SmoothIterations'"), std::string::npos)
        << bad << ": " << message;
  }
}

}  // namespace
