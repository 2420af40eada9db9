// Flattening and layout of the islands of real and generated open meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/objuvseams.h"
#include "testsupport/testdocuments.h"
#include "testsupport/unfoldtestparams.h"
#include "unfold/cabf.h"
#include "unfold/cfvector.h"
#include "unfold/ctaskunfold.h"
#include "testsupport/generatedislands.h"
#include "unfold/noptimize.h"
#include "value/cbox3d.h"
#include "value/cbrush.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CABF;
using NTZR::CBrush;
using NTZR::CDataRepport;
using NTZR::CFastVector;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskUnfold;
using NTZR::CTaskUnfoldParams;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::BuildSoup;
using NTZRTest::BuildSoupDocument;
using NTZRTest::CutAtUVSeams;
using NTZRTest::MeshOf;
using NTZRTest::UnfoldTask;
using NTZRTest::UVsOf;

using SPolygons = std::vector<std::vector<std::uint32_t>>;

// An n x n grid of quads over a bumpy height field, the listed quads left
// out as open holes.
CRef BumpyGridWithHoles(std::uint32_t n, const std::vector<std::uint32_t>& holes) {
  // Multiplying by floating literals turns the unsigned indices into doubles before sin and cos,
  // and the height stays within 0.8 of zero.
  const auto height = [](std::uint32_t i, std::uint32_t j) {
    return 0.8 * std::sin(0.5 * i) * std::cos(0.4 * j);
  };
  // The false leaves the holes unfilled, so an omitted quad stays a real opening of the island
  // beside its outer border.
  return NTZRTest::BuildDocument(NTZRTest::GridPositions(n, height), NTZRTest::GridQuads(n, holes),
                                 false);
}

// An open cone of rings around an apex, steep enough that its flattening
// must open it up.
CRef SteepCone(std::uint32_t sides, std::uint32_t rings) {
  // The apex takes index 0, so ring r starts at 1 + (r - 1) * sides; the polygon indices below
  // depend on this order.
  std::vector<CVector3> positions = {{0, 0, 3}};
  for (std::uint32_t r = 1; r <= rings; ++r) {
    for (std::uint32_t i = 0; i < sides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / sides;
      const double radius = 0.3 * r;
      // A step of 0.3 outwards drops by 1, a slant of about 1.044, so the angles around the apex
      // sum to roughly 0.287 of a full turn, near 103 degrees. 3.0 - r is computed in double, so
      // the rings below zero height do not wrap around.
      positions.emplace_back(radius * std::cos(a), radius * std::sin(a), 3.0 - r);
    }
  }
  SPolygons polygons;
  // The modulo closes the fan: with 24 sides, i = 23 gives the triangle {0, 24, 1}.
  for (std::uint32_t i = 0; i < sides; ++i) polygons.push_back({0, 1 + i, 1 + (i + 1) % sides});
  // Stops one short of rings because a band needs the ring below it; the last ring is left as the
  // cone's open border.
  for (std::uint32_t r = 1; r < rings; ++r) {
    // With 24 sides and r = 1, inner is 1 and outer is 25; with 8 rings the last band starts at
    // 145 and 169, ending at vertex 192.
    const std::uint32_t inner = 1 + (r - 1) * sides;
    const std::uint32_t outer = inner + sides;
    for (std::uint32_t i = 0; i < sides; ++i) {
      const std::uint32_t next = (i + 1) % sides;
      // Runs the shared inner edge from next back to i, opposite to the fan or the band above,
      // which keeps the orientation consistent across rings.
      polygons.push_back({inner + i, outer + i, outer + next, inner + next});
    }
  }
  return NTZRTest::BuildDocument(positions, polygons, false);
}

struct SMeshCase {
  const char* name;
  CRef (*build)();
  // Defaults to false so that generated shapes need no mesh folder; cases that read an OBJ file
  // must set it.
  bool fromSharedMesh = false;
};

class CUnfoldMeshesTest : public testing::TestWithParam<SMeshCase> {};

// Angle-based flattening then positions, with the flip check on, on every
// open island: a planar layout without a flipped triangle.
TEST_P(CUnfoldMeshesTest, FlatteningAndPositionsGiveAPlanarLayoutWithoutFlips) {
  // Has to come before build(), which reads the OBJ file for these cases.
  if (GetParam().fromSharedMesh) TESSORA_REQUIRE_MESH_FOLDER();
  CRef doc = GetParam().build();
  CMultiMeshUV& mesh = MeshOf(doc);
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("TriangleFlips", NTZR::NewVal(true));
  const CTaskUnfoldParams params(*given);
  const CBrush brush(1.0, 1.0, NTZR::NewValOfType(CVal::TYPE_NONE));

  std::uint32_t unfolded = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    CSubMesh& island = mesh.GetIsland(i);
    // A closed island has no outline to lay out, so it is passed over and not counted as unfolded.
    if (!island.HasOpening()) continue;
    CFastVector<double> angles;
    // Fills angles with three values per triangle, in triangle order, which ComputePositions then
    // takes as its input; it throws when their count does not match the island.
    CABF::PreIterate(island, 1e-5, angles, 5);
    CRef result = CTaskUnfold::ComputePositions(island, angles, params, brush);
    ++unfolded;

    // A failed solve keeps the old UVs and reports a warning, so without this check the tests
    // below could pass on a layout that was never computed.
    EXPECT_FALSE(result->Exists("Warning")) << "island " << i;
    std::uint32_t flipped = 0;
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t)
      flipped += island.GetTri(t).IsFlippedUV();
    EXPECT_EQ(flipped, 0u) << "island " << i << " of " << island.GetTrisNB() << " triangles";
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      const CVector3& uvw = island.GetVert(v).GetUVW();
      // Asserts instead of expecting, so a broken layout stops at its first bad vertex and does
      // not report thousands.
      ASSERT_TRUE(std::isfinite(uvw.x) && std::isfinite(uvw.y)) << "island " << i;
      ASSERT_EQ(uvw.z, 0.0) << "island " << i;
    }
    // Rules out a layout collapsed to a point or a line, which would still be finite and planar.
    EXPECT_GT(island.GetDoubleByPath("AreaUV"), 0.0) << "island " << i;
  }
  // Guards against a vacuous pass: a mesh with only closed islands would skip all the checks
  // above.
  EXPECT_GT(unfolded, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    OpenMeshes, CUnfoldMeshesTest,
    testing::Values(
        SMeshCase{"BunnyWithItsHoles",
                  [] { return NTZRTest::BuildObjDocument("stanford_bunny.obj"); }, true},
        SMeshCase{"SuzanneIslands",
                  [] { return BuildSoupDocument(CutAtUVSeams("suzanne_uv.obj")); }, true},
        SMeshCase{"SpotIslands",
                  [] { return BuildSoupDocument(CutAtUVSeams("spot_quadrangulated.obj")); }, true},
        SMeshCase{"SteepCone", [] { return SteepCone(24, 8); }},
        SMeshCase{"GridWithTwoOpenHoles",
                  [] {
                    return BumpyGridWithHoles(12, {26, 100});
                  }}),
    [](const testing::TestParamInfo<SMeshCase>& info) { return std::string(info.param.name); });

// ---- The unfold task on real meshes
// ---------------------------------------------

TEST(CTaskUnfoldRealMeshTest, OneIslandWithDefaultsUnfoldsCleanlyAndUndoes) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  BuildSoup(lib.GetMesh(), CutAtUVSeams("spot_quadrangulated.obj"));
  lib.SetTaskQueueSize(4);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The island listed for the bijection check is the selected one.
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_SELECTED);
  // Taken before the task runs, and used twice: to prove that the task moved something and that
  // undo brought the same values back.
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  CRef result = lib.Do(UnfoldTask({{"IDs", NTZR::NewVal(std::vector<int>{0})}}), report);

  EXPECT_TRUE(result->GetIntsByPath("BijectionFailedIslandIDs").empty());
  const CSubMesh& island = mesh.GetIsland(0);
  EXPECT_TRUE(island.IsFlatW());
  const std::vector<double> quality = island.GetDoublesByPath("ADMin_ADMax_AQS_AQP");
  // Must hold before the entries are indexed; the values follow the order of names in the path, so
  // AQS is at 2 and AQP at 3.
  ASSERT_EQ(quality.size(), 4u);
  EXPECT_GT(quality[2], 0.0);  // AQS: the worst corner
  EXPECT_GT(quality[3], 0.9);  // AQP: the mean corner
  // A not-written flag left behind would freeze its vertex in a later unfold, so both flags must
  // be clear on the whole mesh.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_EQ(mesh.GetVert(v).GetProperties() &
                  (CVertexUV::PROPERTY_PINNED | CVertexUV::PROPERTY_UV_NOT_WRITTEN),
              0u);
  }
  bool moved = false;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    // One vertex moved by more than rounding is enough; without it, the undo check would also pass
    // for a task that did nothing.
    moved = moved || mesh.GetVert(v).GetUVW().Distance(before[v]) > 1e-6;
  }
  EXPECT_TRUE(moved);

  ASSERT_TRUE(lib.Undo(report));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& uvw = mesh.GetVert(v).GetUVW();
    // Compared exactly, without a tolerance: undo has to give back the stored coordinates, not a
    // close recomputation.
    EXPECT_TRUE(uvw.x == before[v].x && uvw.y == before[v].y && uvw.z == before[v].z) << v;
  }
}

struct STaskMeshCase {
  const char* name;
  // Fills a mesh owned by the caller, since the task runs on the library's own mesh and not on a
  // separate document.
  void (*build)(CMultiMeshUV&);
};

class CUnfoldTaskMeshesTest : public testing::TestWithParam<STaskMeshCase> {};

// With the flip and border checks on, no unfolded island keeps a flipped
// triangle or an outline that crosses itself.
TEST_P(CUnfoldTaskMeshesTest, NoFlipAndNoOutlineCrossing) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CTessora lib;
  CMultiMeshUV& mesh = lib.GetMesh();
  GetParam().build(mesh);
  std::vector<int> ids;
  // Collected after build, because the islands to list exist only once the mesh is filled and cut.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) ids.push_back(static_cast<int>(i));
  CDataRepport report;

  CRef result = lib.Do(UnfoldTask({{"IDs", NTZR::NewVal(ids)},
                                   {"TriangleFlips", NTZR::NewVal(true)},
                                   {"BorderIntersections", NTZR::NewVal(true)}}),
                       report);

  EXPECT_TRUE(result->GetIntsByPath("BijectionFailedIslandIDs").empty());
  std::uint32_t open = 0;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasOpening()) continue;
    ++open;
    // Read back after the task, so both searches below judge the UVs actually written and do not
    // rely on the task's own list of failures.
    const NTZR::CFVector coords = NTZRTest::InterleavedUVs(island);
    std::unordered_set<std::uint32_t> flipped;
    EXPECT_EQ(NTZR::NOptimize::FindFlippedTris(island, coords, flipped), 0u) << "island " << i;
    NTZR::NOptimize::COutlinePairs crossings;
    EXPECT_EQ(NTZR::NOptimize::FindBorderIntersections(island, coords, crossings, 0.0), 0u)
        << "island " << i;
  }
  // At least one island must have reached the two searches, or the test would prove nothing.
  EXPECT_GT(open, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SharedMeshes, CUnfoldTaskMeshesTest,
    testing::Values(
        STaskMeshCase{
            "Spot", [](CMultiMeshUV& m) { BuildSoup(m, CutAtUVSeams("spot_quadrangulated.obj")); }},
        STaskMeshCase{"Suzanne",
                      [](CMultiMeshUV& m) { BuildSoup(m, CutAtUVSeams("suzanne_uv.obj")); }},
        STaskMeshCase{"Pizza", [](CMultiMeshUV& m) { BuildSoup(m, CutAtUVSeams("pizza_uv.obj")); }},
        STaskMeshCase{"BunnyCut",
                      [](CMultiMeshUV& m) {
                        BuildSoup(m, NTZRTest::ReadObjSoup("stanford_bunny.obj"));
                        // Cuts the mesh in place, so the soup has to be built first; the islands
                        // the test lists are those left after the cut.
                        NTZRTest::CutIntoQuadrants(m);
                      }},
        STaskMeshCase{"ArmadilloCut",
                      [](CMultiMeshUV& m) {
                        BuildSoup(m, NTZRTest::ReadObjSoup("armadillo.obj"));
                        NTZRTest::CutIntoQuadrants(m);
                      }}),
    [](const testing::TestParamInfo<STaskMeshCase>& info) { return std::string(info.param.name); });

}  // namespace
