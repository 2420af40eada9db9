#include "mesh/cdataraytrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/splitmix64.h"
#include "value/cprogress.h"

namespace {

using NTZR::CDataRayTrace;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CSubMesh;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZRTest::MakePolygons;

constexpr double kLargestFloat = 3.4028234663852886e38;
constexpr double kTolerance = 1e-6;
constexpr double kNear = 1e-5;

CDataRayTrace& SceneOf(CMultiMeshUV& mesh, bool xyz) {
  return dynamic_cast<CDataRayTrace&>(*mesh.GetNode(xyz ? "RayTraceXYZ" : "RayTraceUVW"));
}

// The scene as a caller takes it from the value tree: refreshed, which
// rebuilds it when one of its sources moved.
const CDataRayTrace& RefreshedSceneOf(CMultiMeshUV& mesh, bool xyz) {
  CDataRayTrace& scene = SceneOf(mesh, xyz);
  scene.Refresh();
  return scene;
}

// The mesh triangle ids behind the primitive numbers: the visible, non
// fill-in triangles of the visible islands, islands in order, sub-ids in
// order.
std::vector<std::uint32_t> PrimitiveTriIDs(const CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    for (std::uint32_t k = 0; k < island.GetTrisNB(); ++k) {
      const CTriUV& tri = island.GetTri(k);
      if (tri.HasProperty(CTriUV::PROPERTY_VISIBLE) && !tri.HasProperty(CTriUV::PROPERTY_FILLIN))
        ids.push_back(tri.GetID());
    }
  }
  return ids;
}

// Whether p lies in the XYZ triangle (within the tolerance, p in its plane).
bool TriangleHolds(const CMultiMeshUV& mesh, std::uint32_t triID, const CVector3& p) {
  const CTriUV& tri = mesh.GetTri(triID);
  const CVector3 a = tri.GetVert(0).GetXYZ();
  const CVector3 n = (tri.GetVert(1).GetXYZ() - a).Cross(tri.GetVert(2).GetXYZ() - a);
  if (std::abs(n.Normalized().Dot(p - a)) > kTolerance) return false;
  for (std::uint32_t k = 0; k < 3; ++k) {
    const CVector3 from = tri.GetVert(k).GetXYZ();
    const CVector3 to = tri.GetVert((k + 1) % 3).GetXYZ();
    if ((to - from).Cross(p - from).Dot(n) < -kTolerance) return false;
  }
  return true;
}

// Two unit squares in x, y: "top" at z = 0 (vertices 0-3, island 0) and
// "bottom" at z = -1 (vertices 4-7, island 1).
void BuildTwoSquares(CMultiMeshUV& mesh) {
  const std::vector<CVector3> positions = {{0, 0, 0},  {1, 0, 0},  {1, 1, 0},  {0, 1, 0},
                                           {0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1}};
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  ASSERT_EQ(mesh.GetIsland(0).GetVert(0).GetXYZ().z, 0.0);
}

class DataRayTraceTwoSquares : public testing::Test {
 protected:
  void SetUp() override { BuildTwoSquares(mesh); }

  // The ray from (0.3, 0.6, 1) straight down: its primitive and distance,
  // after a fresh Compute.
  std::int32_t CastDown(double& distance) {
    CDataRayTrace& scene = SceneOf(mesh, true);
    scene.Compute();
    return scene.Intersect({0.3, 0.6, 1.0}, {0, 0, -1}, distance, 0.0);
  }

  CMultiMeshUV mesh{nullptr};
};

TEST_F(DataRayTraceTwoSquares, PrimitiveNumbersCountOnlyVisibleTrianglesOfVisibleIslands) {
  struct SCase {
    const char* what;
    bool hideTopIsland;
    bool hideTopTriangleUnderTheRay;
    double distance;
  };
  const SCase cases[] = {
      {"all visible: the top square", false, false, 1.0},
      {"top island hidden: the bottom square", true, false, 2.0},
      {"the top triangle under the ray hidden", false, true, 2.0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CMultiMeshUV test(nullptr);
    BuildTwoSquares(test);
    if (c.hideTopIsland) test.GetIsland(0).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
    if (c.hideTopTriangleUnderTheRay) {
      const CSubMesh& top = test.GetIsland(0);
      for (std::uint32_t k = 0; k < top.GetTrisNB(); ++k) {
        if (TriangleHolds(test, top.GetTri(k).GetID(), {0.3, 0.6, 0.0}))
          test.GetTri(top.GetTri(k).GetID()).ClearProperty(CTriUV::PROPERTY_VISIBLE);
      }
    }
    CDataRayTrace& scene = SceneOf(test, true);
    scene.Compute();
    double distance = 0.0;
    const std::int32_t hit = scene.Intersect({0.3, 0.6, 1.0}, {0, 0, -1}, distance, 0.0);
    EXPECT_NEAR(distance, c.distance, kTolerance);
    const std::vector<std::uint32_t> ids = PrimitiveTriIDs(test);
    ASSERT_GE(hit, 0);
    ASSERT_LT(static_cast<std::size_t>(hit), ids.size());
    EXPECT_TRUE(TriangleHolds(test, ids[hit], {0.3, 0.6, 1.0 - c.distance})) << "primitive " << hit;
  }
}

TEST_F(DataRayTraceTwoSquares, WithEveryIslandHiddenNothingIsHit) {
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i)
    mesh.GetIsland(i).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();
  EXPECT_TRUE(scene.HasScene());
  for (const CVector3& direction : {CVector3(0, 0, -1), CVector3(0, 0, 1), CVector3(1, 1, -3)}) {
    double distance = 0.0;
    EXPECT_EQ(scene.Intersect({0.3, 0.6, 0.5}, direction, distance, 0.0), -1);
    EXPECT_EQ(distance, kLargestFloat);
    EXPECT_EQ(
        scene.GetFirstHitTriID({0.3, 0.6, 0.5}, CVector3(0.3, 0.6, 0.5) + direction * 10, kNear),
        -1);
  }
  std::vector<double> occlusion(7, 0.5);
  scene.ComputeOcclusion(mesh.GetIsland(1), occlusion, 16);
  EXPECT_EQ(occlusion, std::vector<double>(4, 0.0));
}

TEST_F(DataRayTraceTwoSquares, IntersectMeasuresInLengthsOfTheGivenDirection) {
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();
  double distance = 0.0;
  EXPECT_GE(scene.Intersect({0.3, 0.6, 1.0}, {0, 0, -4}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 0.25, kTolerance);
  // The near distance is in the same units: 0.3 lengths of (0, 0, -4) pass
  // the top square.
  EXPECT_GE(scene.Intersect({0.3, 0.6, 1.0}, {0, 0, -4}, distance, 0.3), 0);
  EXPECT_NEAR(distance, 0.5, kTolerance);
}

TEST_F(DataRayTraceTwoSquares, FirstHitCountsOnlyHitsUpToTheTarget) {
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();
  const std::vector<std::uint32_t> ids = PrimitiveTriIDs(mesh);
  struct SCase {
    const char* what;
    CVector3 from;
    CVector3 to;
    double hitZ;  // z of the expected hit; NaN for none
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const SCase cases[] = {
      {"target before the top square", {0.3, 0.6, 1}, {0.3, 0.6, 0.5}, none},
      {"target past the top square", {0.3, 0.6, 1}, {0.3, 0.6, -0.5}, 0.0},
      {"target exactly on the top square", {0.3, 0.6, 1}, {0.3, 0.6, 0}, 0.0},
      {"from the top square down: it is skipped", {0.3, 0.6, 0}, {0.3, 0.6, -3}, -1.0},
      {"from the top square up", {0.3, 0.6, 0}, {0.3, 0.6, 3}, none},
      {"from equal to to on a triangle", {0.3, 0.6, 0}, {0.3, 0.6, 0}, none},
      {"from equal to to between the squares", {0.3, 0.6, -0.5}, {0.3, 0.6, -0.5}, none},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t hit = scene.GetFirstHitTriID(c.from, c.to, kNear);
    if (std::isnan(c.hitZ)) {
      EXPECT_EQ(hit, -1);
      continue;
    }
    ASSERT_GE(hit, 0);
    EXPECT_TRUE(TriangleHolds(mesh, ids[hit], {0.3, 0.6, c.hitZ})) << "primitive " << hit;
  }
}

TEST_F(DataRayTraceTwoSquares, TheUVWSceneStandsAtTheUVWPositions) {
  // The top square's UVs moved 10 along x; its XYZ stays.
  for (std::uint32_t v = 0; v < mesh.GetIsland(0).GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh.GetIsland(0).GetVert(v);
    vertex.SetUVW(vertex.GetUVW() + CVector3(10, 0, 0));
  }
  CDataRayTrace& uvw = SceneOf(mesh, false);
  EXPECT_FALSE(uvw.Is3D());
  uvw.Compute();
  double distance = 0.0;
  EXPECT_GE(uvw.Intersect({10.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 1.0, kTolerance);
  EXPECT_GE(uvw.Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 2.0, kTolerance);

  double xyzDistance = 0.0;
  EXPECT_GE(CastDown(xyzDistance), 0);
  EXPECT_NEAR(xyzDistance, 1.0, kTolerance);
}

TEST_F(DataRayTraceTwoSquares, ReadThroughTheTreeTheSceneFollowsCoordinatesAndTopology) {
  double distance = 0.0;
  const CDataRayTrace& first = RefreshedSceneOf(mesh, true);
  EXPECT_GE(first.Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 1.0, kTolerance);

  // Island flags are not among the sources: a refresh keeps the scene, and
  // callers that change visibility compute it themselves.
  mesh.GetIsland(0).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  EXPECT_GE(RefreshedSceneOf(mesh, true).Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 1.0, kTolerance);
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_VISIBLE);

  // Raising the top square moves its island's change marker.
  for (std::uint32_t v = 0; v < 4; ++v)
    mesh.GetVert(v).SetXYZ(mesh.GetVert(v).GetXYZ() + CVector3(0, 0, 0.5));
  const CDataRayTrace& moved = RefreshedSceneOf(mesh, true);
  EXPECT_GE(moved.Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 0.5, kTolerance);

  // A new topology: only the bottom square is left.
  CProgress progress;
  mesh.BuildFromPolygons(progress, {{0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1}},
                         MakePolygons({{0, 1, 2, 3}}));
  const CDataRayTrace& rebuilt = RefreshedSceneOf(mesh, true);
  EXPECT_GE(rebuilt.Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 2.0, kTolerance);
}

TEST_F(DataRayTraceTwoSquares, RefreshForQueriesRebuildsOnlyWhatChanged) {
  CDataRayTrace& scene = SceneOf(mesh, true);
  double distance = 0.0;
  const auto castDown = [&] { return scene.Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0); };

  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 1u);
  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 1u) << "nothing changed: the scene is kept";

  // Hiding changes no dependency, yet the scene must follow it.
  mesh.GetIsland(0).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 2u);
  EXPECT_GE(castDown(), 0);
  EXPECT_NEAR(distance, 2.0, kTolerance);
  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 2u);

  // One hidden triangle of the visible island counts too.
  mesh.GetIsland(0).SetProperty(CSubMesh::PROPERTY_VISIBLE);
  mesh.GetIsland(1).GetTri(0).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 3u);
  EXPECT_GE(castDown(), 0);
  EXPECT_NEAR(distance, 1.0, kTolerance);

  // Moved coordinates are a dependency.
  for (std::uint32_t v = 0; v < 4; ++v)
    mesh.GetVert(v).SetXYZ(mesh.GetVert(v).GetXYZ() + CVector3(0, 0, 0.5));
  scene.RefreshForQueries();
  EXPECT_EQ(scene.GetBuildsNB(), 4u);
  EXPECT_GE(castDown(), 0);
  EXPECT_NEAR(distance, 0.5, kTolerance);
}

TEST_F(DataRayTraceTwoSquares, ACopyBuildsItsOwnSceneFromItsOwnMesh) {
  SceneOf(mesh, true).Compute();
  const std::unique_ptr<NTZR::CVal> clone(SceneOf(mesh, false).Clone());
  const auto& cloned = dynamic_cast<const CDataRayTrace&>(*clone);
  EXPECT_FALSE(cloned.Is3D());
  EXPECT_FALSE(cloned.HasScene());
  EXPECT_EQ(cloned.GetParent(), nullptr);

  CMultiMeshUV copy(mesh);
  EXPECT_FALSE(SceneOf(copy, true).HasScene());
  for (std::uint32_t v = 0; v < 4; ++v)
    copy.GetVert(v).SetXYZ(copy.GetVert(v).GetXYZ() + CVector3(0, 0, 0.75));
  double distance = 0.0;
  EXPECT_GE(RefreshedSceneOf(copy, true).Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 0.25, kTolerance);
  EXPECT_GE(RefreshedSceneOf(mesh, true).Intersect({0.3, 0.6, 1}, {0, 0, -1}, distance, 0.0), 0);
  EXPECT_NEAR(distance, 1.0, kTolerance);
}

TEST(DataRayTrace, ComputeNeedsADocumentMeshAsParent) {
  CDataRayTrace orphan(nullptr, true);
  try {
    orphan.Compute();
    FAIL() << "computed without a parent";
  } catch (const NTZR::CEx& ex) {
    EXPECT_EQ(ex.GetMessage(),
              "Trying to get Parent Owner of CVal but the pointer to that parent is not set.");
  }
  EXPECT_FALSE(orphan.HasScene());

  NTZR::CRef table = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  table->Add("Scene", NTZR::CRef(new CDataRayTrace(nullptr, false)));
  try {
    dynamic_cast<CDataRayTrace&>(*table->GetNode("Scene")).Compute();
    FAIL() << "computed under a plain table";
  } catch (const NTZR::CEx& ex) {
    EXPECT_EQ(ex.GetMessage().rfind("Bad Cast when try to get a NTZR::CMultiMeshUV but actual type "
                                    "is ",
                                    0),
              0u)
        << ex.GetMessage();
  }
}

// ---- Hole fill-ins ---------------------------------------------------------------

TEST(DataRayTrace, TrianglesThatFillAHoleAreNotInTheScene) {
  // A 3 x 3 grid of unit quads without the middle one: the inner square
  // hole gets a fill-in polygon, the outer border stays open.
  std::vector<CVector3> positions;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) positions.emplace_back(x, y, 0);
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      if (x == 1 && y == 1) continue;
      const std::uint32_t corner = 4 * y + x;
      quads.push_back({corner, corner + 1, corner + 5, corner + 4});
    }
  }
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions, MakePolygons(quads));
  std::uint32_t fillIns = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t)
    fillIns += mesh.GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN) ? 1 : 0;
  ASSERT_GT(fillIns, 0u) << "the hole was not filled: nothing to test";

  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();
  EXPECT_EQ(PrimitiveTriIDs(mesh).size(), 16u);
  EXPECT_EQ(scene.GetFirstHitTriID({1.5, 1.5, 1}, {1.5, 1.5, -1}, kNear), -1);
  EXPECT_GE(scene.GetFirstHitTriID({0.5, 0.5, 1}, {0.5, 0.5, -1}, kNear), 0);
}

// ---- Occlusion ---------------------------------------------------------------------

TEST(DataRayTrace, TheOcclusionGeneratorIsTheClassic15BitOne) {
  // The values srand(1) and srand(0) then rand() give with the 15-bit
  // generator.
  NTZR::CRand15 one(1);
  for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
    EXPECT_EQ(one.Next(), expected);
  NTZR::CRand15 zero(0);
  EXPECT_EQ(zero.Next(), 38);
}

// The island whose first vertex has x = 0 (the fixtures' inner square or
// wall).
CSubMesh& IslandAtXZero(CMultiMeshUV& mesh) {
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i)
    if (mesh.GetIsland(i).GetVert(0).GetXYZ().x == 0.0) return mesh.GetIsland(i);
  throw std::runtime_error("no island at x = 0");
}

TEST(DataRayTrace, InsideAClosedBoxEveryVertexIsFullyOccludedEveryTime) {
  // A closed cube around a vertical square, whose vertex normals are
  // horizontal (normal z = 0).
  const std::vector<CVector3> positions = {
      {-2, -2, -2}, {2, -2, -2}, {2, 2, -2},      {-2, 2, -2},    {-2, -2, 2},   {2, -2, 2},
      {2, 2, 2},    {-2, 2, 2},  {0, -0.5, -0.5}, {0, 0.5, -0.5}, {0, 0.5, 0.5}, {0, -0.5, 0.5}};
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions,
                         MakePolygons({{0, 3, 2, 1},
                                       {4, 5, 6, 7},
                                       {0, 1, 5, 4},
                                       {2, 3, 7, 6},
                                       {0, 4, 7, 3},
                                       {1, 2, 6, 5},
                                       {8, 9, 10, 11}}));
  CSubMesh& square = IslandAtXZero(mesh);
  ASSERT_EQ(square.GetVertsNB(), 4u);
  ASSERT_NEAR(std::abs(square.GetVert(0).GetNormal(true).x), 1.0, kTolerance);
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();

  std::vector<double> first;
  scene.ComputeOcclusion(square, first, 64);
  EXPECT_EQ(first, std::vector<double>(4, 1.0));
  std::vector<double> second;
  scene.ComputeOcclusion(square, second, 64);
  EXPECT_EQ(second, first);
  // No rays: nothing is hit, and nothing is divided by zero.
  scene.ComputeOcclusion(square, second, 0);
  EXPECT_EQ(second, std::vector<double>(4, 0.0));
}

TEST(DataRayTrace, OcclusionDrawsItsDirectionsFromTheGeneratorSeededWithTheVertexCount) {
  // A small square facing up (normal +z, so the frame is x, y, z) under a
  // ceiling square: a ray is blocked when it meets z = 1 inside the ceiling.
  const std::vector<CVector3> positions = {{-0.1, -0.1, 0}, {0.1, -0.1, 0}, {0.1, 0.1, 0},
                                           {-0.1, 0.1, 0},  {-1, -1, 1},    {1, -1, 1},
                                           {1, 1, 1},       {-1, 1, 1}};
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  CSubMesh& square =
      mesh.GetIsland(0).GetVert(0).GetXYZ().z == 0.0 ? mesh.GetIsland(0) : mesh.GetIsland(1);
  ASSERT_EQ(square.GetVertsNB(), 4u);
  for (std::uint32_t v = 0; v < 4; ++v)
    ASSERT_NEAR(square.GetVert(v).GetNormal(true).z, 1.0, kTolerance);
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();

  constexpr std::uint32_t kRays = 200;
  std::vector<double> occlusion;
  scene.ComputeOcclusion(square, occlusion, kRays);

  // The same draws replayed: theta then phi for each ray, vertex after
  // vertex, from one generator seeded with the island's vertex count.
  NTZR::CRand15 random(4);
  for (std::uint32_t v = 0; v < 4; ++v) {
    const CVector3 p = square.GetVert(v).GetXYZ();
    std::uint32_t blocked = 0;
    for (std::uint32_t r = 0; r < kRays; ++r) {
      const double theta = random.Next() / 32767.0 * std::numbers::pi / 2;
      const double phi = random.Next() / 32767.0 * 2 * std::numbers::pi;
      const CVector3 d(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                       std::cos(theta));
      if (d.z <= 0) continue;
      const CVector3 onCeiling = p + d * ((1 - p.z) / d.z);
      if (std::abs(onCeiling.x) < 1 && std::abs(onCeiling.y) < 1) ++blocked;
    }
    EXPECT_DOUBLE_EQ(occlusion[v], blocked / static_cast<double>(kRays)) << "vertex " << v;
    EXPECT_GT(blocked, 0u);
    EXPECT_LT(blocked, kRays);
  }

  // Islands measured on several threads at once give what one thread gives:
  // each call has a generator of its own.
  CSubMesh& ceiling = &square == &mesh.GetIsland(0) ? mesh.GetIsland(1) : mesh.GetIsland(0);
  std::vector<double> ceilingOcclusion;
  scene.ComputeOcclusion(ceiling, ceilingOcclusion, kRays);
  std::vector<std::vector<double>> parallel(16);
#pragma omp parallel for schedule(static, 1)
  for (int k = 0; k < 16; ++k)
    scene.ComputeOcclusion(k % 2 == 0 ? square : ceiling, parallel[k], kRays);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(parallel[k], k % 2 == 0 ? occlusion : ceilingOcclusion) << "run " << k;
}

TEST(DataRayTrace, AWallStandingOnAWideFloorIsHalfOccluded) {
  // The wall's normals are horizontal; the half of each hemisphere that
  // points down meets the floor, the upper half meets nothing.
  const std::vector<CVector3> positions = {{-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0},
                                           {-1000, 1000, 0},  {0, -1, 0.01},    {0, 1, 0.01},
                                           {0, 1, 2},         {0, -1, 2}};
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, positions, MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  CSubMesh& wall = IslandAtXZero(mesh);
  ASSERT_EQ(wall.GetVertsNB(), 4u);
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();

  std::vector<double> occlusion;
  scene.ComputeOcclusion(wall, occlusion, 4000);
  ASSERT_EQ(occlusion.size(), 4u);
  for (double share : occlusion) EXPECT_NEAR(share, 0.5, 0.05);
}

// ---- Many rays on a real mesh --------------------------------------------------------

// A generator per ray index (splitmix64), so every thread makes the same ray
// for the same index.
class CIndexRandom : public NTZRTest::CSplitMix64 {
 public:
  explicit CIndexRandom(std::uint64_t index) : CSplitMix64(index * 0x9E3779B97F4A7C15ull + 12345) {}
};

struct SRay {
  CVector3 origin;
  CVector3 direction;
  double tnear;
};

// What the scene is given: positions rounded to floats.
CVector3 AsFloats(const CVector3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

struct SBruteForceHit {
  double strictNearest = std::numeric_limits<double>::infinity();
  double looseNearest = std::numeric_limits<double>::infinity();
};

// Moller-Trumbore in double precision: t along the ray and the barycentric
// margin (the smallest of the three weights), or false for a parallel ray.
bool RayTriangle(const SRay& ray, const std::array<CVector3, 3>& tri, double& t, double& margin) {
  const CVector3 e1 = tri[1] - tri[0];
  const CVector3 e2 = tri[2] - tri[0];
  const CVector3 p = ray.direction.Cross(e2);
  const double det = e1.Dot(p);
  if (det == 0.0) return false;
  const CVector3 s = ray.origin - tri[0];
  const double u = s.Dot(p) / det;
  const CVector3 q = s.Cross(e1);
  const double v = ray.direction.Dot(q) / det;
  t = e2.Dot(q) / det;
  margin = std::min({u, v, 1 - u - v});
  return true;
}

TEST(DataRayTrace, ManyParallelRaysOnTheBunnyAgreeWithABruteForceSearch) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("stanford_bunny.obj");
  CMultiMeshUV mesh(nullptr);
  CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  CDataRayTrace& scene = SceneOf(mesh, true);
  scene.Compute();

  const std::vector<std::uint32_t> ids = PrimitiveTriIDs(mesh);
  ASSERT_GT(ids.size(), 60000u);
  std::vector<std::array<CVector3, 3>> tris(ids.size());
  CVector3 low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      tris[k][c] = AsFloats(mesh.GetTri(ids[k]).GetVert(c).GetXYZ());
      for (unsigned a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], tris[k][c][a]);
        high[a] = std::max(high[a], tris[k][c][a]);
      }
    }
  }
  const CVector3 centre = (low + high) * 0.5;
  const double radius = (high - low).Length();

  // Even rays come from a sphere around the bunny towards a point of its
  // box; odd rays leave a point inside a triangle in any direction, with the
  // near distance that skips that triangle.
  const auto makeRay = [&](std::uint64_t i) {
    CIndexRandom random(i);
    SRay ray;
    if (i % 2 == 0) {
      ray.origin = centre + random.UnitVector() * radius;
      const CVector3 target(low.x + random.Uniform() * (high.x - low.x),
                            low.y + random.Uniform() * (high.y - low.y),
                            low.z + random.Uniform() * (high.z - low.z));
      ray.direction = (target - ray.origin).Normalized();
      ray.tnear = 0.0;
    } else {
      const auto& tri = tris[static_cast<std::size_t>(random.Uniform() * tris.size())];
      double a = random.Uniform(), b = random.Uniform();
      if (a + b > 1) {
        a = 1 - a;
        b = 1 - b;
      }
      ray.origin = tri[0] + (tri[1] - tri[0]) * a + (tri[2] - tri[0]) * b;
      ray.direction = random.UnitVector();
      ray.tnear = kNear;
    }
    ray.origin = AsFloats(ray.origin);
    ray.direction = AsFloats(ray.direction);
    return ray;
  };

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers slow every ray down, and the brute force most.
  const std::int64_t rays = 100000;
  const std::int64_t samples = 100;
#else
  const std::int64_t rays = 1000000;
  const std::int64_t samples = 1000;
#endif
  std::vector<std::int32_t> hits(rays);
  std::vector<double> distances(rays);
#pragma omp parallel for schedule(dynamic, 4096)
  for (std::int64_t i = 0; i < rays; ++i) {
    const SRay ray = makeRay(static_cast<std::uint64_t>(i));
    hits[i] = scene.Intersect(ray.origin, ray.direction, distances[i], ray.tnear);
  }
  const auto hitCount =
      std::count_if(hits.begin(), hits.end(), [](std::int32_t h) { return h >= 0; });
  EXPECT_GT(hitCount, rays / 3);
  EXPECT_LT(hitCount, rays);

  // A sample of the rays against every triangle. A triangle counts as hit
  // strictly when the ray passes inside it by a margin, loosely when it
  // passes within the margin of its border; the scene, in single precision,
  // must report a loose hit no farther than the nearest strict one.
  const std::int64_t step = rays / samples;
  constexpr double kMargin = 1e-5;
  constexpr double kDistanceTolerance = 1e-6;
  std::vector<SBruteForceHit> expected(samples);
#pragma omp parallel for schedule(dynamic, 8)
  for (std::int64_t s = 0; s < samples; ++s) {
    const SRay ray = makeRay(static_cast<std::uint64_t>(s * step));
    SBruteForceHit& nearest = expected[s];
    for (const auto& tri : tris) {
      double t = 0.0, margin = 0.0;
      if (!RayTriangle(ray, tri, t, margin)) continue;
      if (margin >= kMargin && t >= ray.tnear + kDistanceTolerance)
        nearest.strictNearest = std::min(nearest.strictNearest, t);
      if (margin >= -kMargin && t >= ray.tnear - kDistanceTolerance)
        nearest.looseNearest = std::min(nearest.looseNearest, t);
    }
  }
  for (std::int64_t s = 0; s < samples; ++s) {
    const std::int64_t i = s * step;
    SCOPED_TRACE("ray " + std::to_string(i));
    const SRay ray = makeRay(static_cast<std::uint64_t>(i));
    // The same answer on this thread as in the parallel loop.
    double distance = 0.0;
    ASSERT_EQ(scene.Intersect(ray.origin, ray.direction, distance, ray.tnear), hits[i]);
    ASSERT_EQ(distance, distances[i]);

    const SBruteForceHit& nearest = expected[s];
    if (hits[i] < 0) {
      EXPECT_EQ(nearest.strictNearest, std::numeric_limits<double>::infinity());
      continue;
    }
    double t = 0.0, margin = 0.0;
    ASSERT_TRUE(RayTriangle(ray, tris[hits[i]], t, margin));
    EXPECT_GE(margin, -kMargin);
    EXPECT_NEAR(t, distance, kDistanceTolerance);
    EXPECT_LE(distance, nearest.strictNearest + kDistanceTolerance);
    EXPECT_GE(distance, nearest.looseNearest - kDistanceTolerance);
  }
}

}  // namespace
