#include "select/nvolumepick.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/selectparams.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRayTrace;
using NTZR::CMultiMeshUV;
using NTZR::CPyramidalFrustum;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVector3;
namespace NVolumePick = NTZR::NVolumePick;
using IDs = std::vector<std::uint32_t>;

// The square |x|, |y| <= 1 on the plane z = 0, seen from (0, 0, -5) along +z
// down to depth 20: at depth z the volume spans |x|, |y| <= (5 + z) / 5.
CPyramidalFrustum MakeSquareVolume() {
  return CPyramidalFrustum({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1}, {0, 0, -5},
                           20.0);
}

// The id of the vertex at position p.
std::uint32_t VertAt(const CMultiMeshUV& mesh, const CVector3& p) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if (mesh.GetVert(v).GetXYZ() == p) return v;
  }
  ADD_FAILURE() << "no vertex at " << p.x << " " << p.y << " " << p.z;
  return 0;
}

// The ids of the edges with an end at vertex v, ascending.
IDs EdgesAt(const CMultiMeshUV& mesh, std::uint32_t v) {
  IDs edges;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const auto& edge = mesh.GetEdge(e);
    if (edge.GetVertID(0) == v || edge.GetVertID(1) == v) edges.push_back(e);
  }
  return edges;
}

// ---- Small fixtures -----------------------------------------------------------

TEST(VolumePick, ATriangleLargerThanTheLassoIsNotPickedEvenWithCrossing) {
  // At depth 5 the volume's walls stand at |x|, |y| = 2: the volume pierces
  // the triangle, whose edges all run outside it.
  auto mesh = NTZRTest::BuildDocument({{-10, -10, 5}, {10, -10, 5}, {0, 10, 5}}, {{0, 1, 2}});
  const CPyramidalFrustum volume = MakeSquareVolume();
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*mesh, true, true);
  for (const bool raycast : {false, true}) {
    for (const bool crossing : {false, true}) {
      SCOPED_TRACE(std::string(raycast ? "raycast" : "") + (crossing ? " crossing" : ""));
      IDs tris, polys, edges;
      NVolumePick::PickTris(volume, scene, *mesh, raycast, true, crossing, tris);
      NVolumePick::PickPolys(volume, scene, *mesh, raycast, true, crossing, polys);
      NVolumePick::PickEdges(volume, scene, *mesh, raycast, true, crossing, edges);
      EXPECT_EQ(tris, IDs{});
      EXPECT_EQ(polys, IDs{});
      EXPECT_EQ(edges, IDs{});
    }
  }
}

TEST(VolumePick, AnEdgeWithOneEndInsideNeedsCrossing) {
  // The corner at (0, 0, 5) is inside; the other two project to (2.5, 0) and
  // (0, 2.5), so the edge between them passes outside the section entirely.
  auto mesh = NTZRTest::BuildDocument({{0, 0, 5}, {5, 0, 5}, {0, 5, 5}}, {{0, 1, 2}});
  const CPyramidalFrustum volume = MakeSquareVolume();
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*mesh, true, true);
  const std::uint32_t inner = VertAt(*mesh, {0, 0, 5});
  const IDs innerEdges = EdgesAt(*mesh, inner);
  ASSERT_EQ(innerEdges.size(), 2u);

  IDs verts;
  NVolumePick::PickVerts(volume, scene, *mesh, true, true, verts);
  EXPECT_EQ(verts, IDs{inner});

  for (const bool raycast : {false, true}) {
    SCOPED_TRACE(raycast ? "raycast" : "no raycast");
    IDs without, with, tris, polys;
    NVolumePick::PickEdges(volume, scene, *mesh, raycast, true, false, without);
    NVolumePick::PickEdges(volume, scene, *mesh, raycast, true, true, with);
    EXPECT_EQ(without, IDs{});
    EXPECT_EQ(with, innerEdges);
    // One listing per hit edge.
    NVolumePick::PickTris(volume, scene, *mesh, raycast, true, true, tris);
    EXPECT_EQ(tris, (IDs{0, 0}));
    NVolumePick::PickPolys(volume, scene, *mesh, raycast, true, true, polys);
    EXPECT_EQ(polys, (IDs{0, 0}));
  }
}

// Two squares inside the volume, one behind the other: islands 0 (depth 3)
// and 1 (depth 6).
class VolumePickStackedSquares : public testing::Test {
 protected:
  void SetUp() override {
    mesh = NTZRTest::BuildDocument({{-0.5, -0.5, 3},
                                    {0.5, -0.5, 3},
                                    {0.5, 0.5, 3},
                                    {-0.5, 0.5, 3},
                                    {-0.5, -0.5, 6},
                                    {0.5, -0.5, 6},
                                    {0.5, 0.5, 6},
                                    {-0.5, 0.5, 6}},
                                   {{0, 1, 2, 3}, {4, 5, 6, 7}});
    ASSERT_EQ(mesh->GetIslandsNB(), 2u);
    ASSERT_EQ(mesh->GetIsland(0).GetVert(0).GetXYZ().z, 3.0);
  }
  // The vertices of island i.
  IDs VertsOf(std::uint32_t i) {
    IDs ids;
    for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
      if (mesh->GetVertGlobIDToDoubleSubID()[v].IslandID == static_cast<std::int32_t>(i)) {
        ids.push_back(v);
      }
    }
    return ids;
  }

  std::unique_ptr<CMultiMeshUV> mesh;
  CPyramidalFrustum volume = MakeSquareVolume();
};

TEST_F(VolumePickStackedSquares, RaycastKeepsOnlyWhatNothingHides) {
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*mesh, true, true);
  IDs all, front, islands, frontIslands;
  NVolumePick::PickVerts(volume, scene, *mesh, false, true, all);
  NVolumePick::PickVerts(volume, scene, *mesh, true, true, front);
  NVolumePick::PickIslands(volume, scene, *mesh, false, true, islands);
  NVolumePick::PickIslands(volume, scene, *mesh, true, true, frontIslands);
  EXPECT_EQ(all.size(), 8u);
  EXPECT_EQ(front, VertsOf(0));
  EXPECT_EQ(islands, (IDs{0, 1}));
  EXPECT_EQ(frontIslands, IDs{0});

  // With the front island hidden the scene is rebuilt without it, and the
  // back square shows (its vertices stay visible ones, so both are picked).
  mesh->GetIsland(0).ClearProperty(NTZR::CSubMesh::PROPERTY_VISIBLE);
  const CDataRayTrace& rebuilt = NVolumePick::PreparePickingScene(*mesh, true, true);
  IDs afterHiding;
  NVolumePick::PickVerts(volume, rebuilt, *mesh, true, true, afterHiding);
  EXPECT_EQ(afterHiding.size(), 8u);
}

TEST_F(VolumePickStackedSquares, UVSpacePicksAndOccludesWithTheUVWPositions) {
  // Slide the front square aside in UVW only: in UV space nothing hides the
  // back square any more, and the front one leaves the volume.
  for (std::uint32_t v : VertsOf(0)) {
    CVector3 uvw = mesh->GetVert(v).GetUVW();
    uvw.x += 10;
    mesh->GetVert(v).SetUVW(uvw);
  }
  const CDataRayTrace& uvScene = NVolumePick::PreparePickingScene(*mesh, false, true);
  IDs uvPicked, xyzPicked;
  NVolumePick::PickVerts(volume, uvScene, *mesh, true, false, uvPicked);
  EXPECT_EQ(uvPicked, VertsOf(1));
  const CDataRayTrace& xyzScene = NVolumePick::PreparePickingScene(*mesh, true, true);
  NVolumePick::PickVerts(volume, xyzScene, *mesh, true, true, xyzPicked);
  EXPECT_EQ(xyzPicked, VertsOf(0));
}

// ---- Spot, a real closed mesh --------------------------------------------------

// Spot seen face on from (0.0123, 0.45, -4) along +z, a 100-point circle
// around the head on the section plane z = -2. The eye stays off Spot's
// symmetry plane x = 0: rays within that plane run exactly along its edges,
// where the ray caster's single-precision test may slip between the two
// triangles of an edge.
class VolumePickSpot : public testing::Test {
 protected:
  static constexpr int kLassoPoints = 100;
  static CVector3 Eye() { return {0.0123, 0.45, -4}; }

  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
    std::vector<CVector3> lasso;
    for (int k = 0; k < kLassoPoints; ++k) {
      const double angle = 2 * std::numbers::pi * k / kLassoPoints;
      lasso.emplace_back(0.0123 + 0.15 * std::cos(angle), 0.45 + 0.15 * std::sin(angle), -2);
    }
    volume = std::make_unique<CPyramidalFrustum>(lasso, CVector3(0, 0, 1), Eye(), 10.0);
  }

  // Per vertex, the smallest and the largest cosine between the outward
  // normal of one of its triangles and the way from the vertex to the eye.
  struct SFacing {
    double least = 2;
    double most = -2;
  };
  std::vector<SFacing> FacingEye() const {
    double volume6 = 0;
    for (std::uint32_t t = 0; t < mesh->GetTrisNB(); ++t) {
      const auto& tri = mesh->GetTri(t);
      volume6 +=
          tri.GetVert(0).GetXYZ().Dot(tri.GetVert(1).GetXYZ().Cross(tri.GetVert(2).GetXYZ()));
    }
    // The mesh is consistently oriented; its signed volume tells which way.
    const double outward = volume6 > 0 ? 1.0 : -1.0;
    std::vector<SFacing> facing(mesh->GetVertsNB());
    for (std::uint32_t t = 0; t < mesh->GetTrisNB(); ++t) {
      const auto& tri = mesh->GetTri(t);
      const CVector3 a = tri.GetVert(0).GetXYZ();
      const CVector3 n = (tri.GetVert(1).GetXYZ() - a).Cross(tri.GetVert(2).GetXYZ() - a);
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = tri.GetVertID(k);
        const CVector3 toEye = (Eye() - mesh->GetVert(v).GetXYZ()).Normalized();
        const double cosine = outward * n.Normalized().Dot(toEye);
        facing[v].least = std::min(facing[v].least, cosine);
        facing[v].most = std::max(facing[v].most, cosine);
      }
    }
    return facing;
  }

  std::unique_ptr<CMultiMeshUV> mesh;
  std::unique_ptr<CPyramidalFrustum> volume;
};

TEST_F(VolumePickSpot, LassoOverTheHeadSkipsTheFarSideWithRaycast) {
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*mesh, true, true);
  IDs all, visible;
  NVolumePick::PickVerts(*volume, scene, *mesh, false, true, all);
  NVolumePick::PickVerts(*volume, scene, *mesh, true, true, visible);
  ASSERT_GT(visible.size(), 20u);
  EXPECT_TRUE(std::includes(all.begin(), all.end(), visible.begin(), visible.end()));

  // Every triangle around it turned away from the eye: the way to the eye
  // starts inside the closed surface, so something hides the vertex.
  const std::vector<SFacing> facing = FacingEye();
  const auto farSide = [&](std::uint32_t v) { return facing[v].most < -0.1; };
  const auto farSideCount = [&](const IDs& ids) {
    return std::count_if(ids.begin(), ids.end(), farSide);
  };
  EXPECT_GT(farSideCount(all), 20);
  EXPECT_EQ(farSideCount(visible), 0);
  // And what faces the eye squarely at the front of the head is kept.
  const auto frontFacing = std::count_if(visible.begin(), visible.end(),
                                         [&](std::uint32_t v) { return facing[v].least > 0.5; });
  EXPECT_GT(frontFacing, 10);
}

TEST_F(VolumePickSpot, AnyThreadCountGivesTheSameCandidatesInElementOrder) {
  const CDataRayTrace& scene = NVolumePick::PreparePickingScene(*mesh, true, true);
  const int before = omp_get_max_threads();
  const auto pick = [&](int threads, bool raycast, bool crossing) {
    omp_set_num_threads(threads);
    IDs edges, verts, tris;
    NVolumePick::PickEdges(*volume, scene, *mesh, raycast, true, crossing, edges);
    NVolumePick::PickVerts(*volume, scene, *mesh, raycast, true, verts);
    NVolumePick::PickTris(*volume, scene, *mesh, raycast, true, crossing, tris);
    return std::vector<IDs>{edges, verts, tris};
  };
  for (const bool raycast : {false, true}) {
    for (const bool crossing : {false, true}) {
      SCOPED_TRACE(std::string(raycast ? "raycast" : "") + (crossing ? " crossing" : ""));
      const std::vector<IDs> one = pick(1, raycast, crossing);
      const std::vector<IDs> many = pick(15, raycast, crossing);
      EXPECT_EQ(one, many);
      EXPECT_FALSE(one[0].empty());
      EXPECT_TRUE(std::is_sorted(one[0].begin(), one[0].end()));
      EXPECT_TRUE(std::is_sorted(one[1].begin(), one[1].end()));
    }
  }
  omp_set_num_threads(before);
}

// ---- Parameters ------------------------------------------------------------------

TEST(VolumePickParameters, BadVolumesAreRefusedNamingTheParameter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> square = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  struct SCase {
    const char* what;
    std::vector<double> section;
    CVector3 normal;
    CVector3 apex;
    double height;
    std::string message;  // empty: accepted
  };
  const SCase cases[] = {
      {"a good square", square, {0, 0, 1}, {0, 0, -5}, 10, ""},
      {"an eye at the world origin", {-1, -1, 2, 1, -1, 2, 1, 1, 2}, {0, 0, 2}, {0, 0, 0}, 10, ""},
      {"values not in triples",
       {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1},
       {0, 0, 1},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.Section' must hold x, y, z triples, but holds 10 "
       "values."},
      {"two points",
       {-1, -1, 0, 1, 1, 0},
       {0, 0, 1},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.Section' must hold at least 3 points, but holds 2."},
      {"no points",
       {},
       {0, 0, 1},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.Section' must hold at least 3 points, but holds 0."},
      {"a NaN corner",
       {-1, -1, 0, 1, nan, 0, 1, 1, 0},
       {0, 0, 1},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.Section' holds a value that is not a finite "
       "number."},
      {"a zero normal",
       square,
       {0, 0, 0},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.SectionNormal' must be a finite vector that is not "
       "zero."},
      {"a vanishing normal",
       square,
       {0, 0, 1e-6},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.SectionNormal' must be a finite vector that is not "
       "zero."},
      {"an infinite normal",
       square,
       {0, inf, 1},
       {0, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.SectionNormal' must be a finite vector that is not "
       "zero."},
      {"a NaN apex",
       square,
       {0, 0, 1},
       {nan, 0, -5},
       10,
       "Error: The parameter 'PyramidalFrustum.Apex' must be a finite point."},
      {"an apex on the section plane",
       square,
       {0, 0, 1},
       {3, 4, 0},
       10,
       "Error: The parameter 'PyramidalFrustum.Apex' lies on the section plane."},
      {"a zero height",
       square,
       {0, 0, 1},
       {0, 0, -5},
       0,
       "Error: The parameter 'PyramidalFrustum.Height' must be a finite number above 0."},
      {"a negative height",
       square,
       {0, 0, 1},
       {0, 0, -5},
       -1,
       "Error: The parameter 'PyramidalFrustum.Height' must be a finite number above 0."},
      {"an infinite height",
       square,
       {0, 0, 1},
       {0, 0, -5},
       inf,
       "Error: The parameter 'PyramidalFrustum.Height' must be a finite number above 0."},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
    given->Add("PyramidalFrustum.Section", NTZR::NewVal(c.section));
    given->Add("PyramidalFrustum.SectionNormal", NTZR::NewVal(c.normal));
    given->Add("PyramidalFrustum.Apex", NTZR::NewVal(c.apex));
    given->Add("PyramidalFrustum.Height", NTZR::NewVal(c.height));
    const NTZR::CTaskSelectParams params(*given);
    const std::string message =
        NTZRTest::ThrownMessage([&] { (void)NVolumePick::ReadPickingVolume(params); });
    EXPECT_EQ(message, c.message.empty() ? NTZRTest::kNoException : c.message);
  }

  // A good volume is the one the parameters describe.
  CRef given = NTZR::NewValOfType(CVal::TYPE_TABLE);
  given->Add("PyramidalFrustum.Section", NTZR::NewVal(square));
  given->Add("PyramidalFrustum.SectionNormal", NTZR::NewVal(CVector3(0, 0, 1)));
  given->Add("PyramidalFrustum.Apex", NTZR::NewVal(CVector3(0, 0, -5)));
  given->Add("PyramidalFrustum.Height", NTZR::NewVal(20.0));
  const CPyramidalFrustum volume = NVolumePick::ReadPickingVolume(NTZR::CTaskSelectParams(*given));
  EXPECT_TRUE(volume.Contains({1.5, 0, 5}, true));
  EXPECT_FALSE(volume.Contains({2.5, 0, 5}, true));
  EXPECT_FALSE(volume.Contains({0, 0, 21}, true));

  // A missing member is named too.
  given->Remove("PyramidalFrustum.Height");
  EXPECT_EQ(NTZRTest::ThrownMessage(
                [&] { (void)NVolumePick::ReadPickingVolume(NTZR::CTaskSelectParams(*given)); }),
            "Error: The parameter 'PyramidalFrustum.Height' is missing.");
}

}  // namespace
