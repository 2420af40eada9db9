// The element records' own readers of their island sub-ids, checked against
// the islands of real meshes cut at their UV seams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/celementtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objuvseams.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cvector2.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CPolyUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVector2;
using NTZR::kNoID;

class ElementSubIDs : public testing::TestWithParam<std::string> {};

// Every vertex, polygon and polygon side of every island reads back the
// sub-id at which its island lists it.
TEST_P(ElementSubIDs, RecordsReadTheSubIDTheirIslandListsThemAt) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef ref = NTZRTest::BuildSoupDocument(NTZRTest::CutAtUVSeams(GetParam()));
  const CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  ASSERT_GT(mesh.GetIslandsNB(), 1u);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t s = 0; s < island.GetVertsNB(); ++s) {
      ASSERT_EQ(island.GetVert(s).GetSubID(), s) << "island " << i;
    }
    for (std::uint32_t s = 0; s < island.GetPolysNB(); ++s) {
      const CPolyUV& poly = island.GetPoly(s);
      ASSERT_EQ(poly.GetSubID(), s) << "island " << i;
      for (std::uint32_t k = 0; k < poly.GetEdgesNB(); ++k) {
        const std::uint32_t side = poly.GetEdgeSubID(k);
        ASSERT_LT(side, island.GetEdgesNB()) << "island " << i << " polygon " << s;
        EXPECT_EQ(island.GetEdge(side).GetID(), poly.GetEdgeID(k));
      }
    }
  }
}

// Each outline edge of every island, as a UV vector, normalised: the old
// length comes back and the direction is kept at unit length.
TEST_P(ElementSubIDs, NormalizedOutlineEdgesAreUnitAndKeepTheirDirection) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef ref = NTZRTest::BuildSoupDocument(NTZRTest::CutAtUVSeams(GetParam()));
  const CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    const std::span<const std::uint32_t> loop = island.GetVertsOnOpening();
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const CVector2 a = island.GetVert(loop[k]).GetUVW().GetXY();
      const CVector2 b = island.GetVert(loop[(k + 1) % loop.size()]).GetUVW().GetXY();
      const CVector2 edge(b.x - a.x, b.y - a.y);
      CVector2 unit = edge;
      const double length = unit.Normalize();
      ASSERT_GT(length, 0.0);
      EXPECT_NEAR(length, std::hypot(edge.x, edge.y), 1e-12 * length);
      EXPECT_NEAR(std::hypot(unit.x, unit.y), 1.0, 1e-12);
      EXPECT_NEAR(unit.x * length, edge.x, 1e-12 * length);
      EXPECT_NEAR(unit.y * length, edge.y, 1e-12 * length);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SharedMeshes, ElementSubIDs,
                         testing::Values("suzanne_uv.obj", "spot_quadrangulated.obj"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.find('_'));
                         });

// A vertex that no triangle uses belongs to no island.
TEST(ElementSubID, IsolatedVertexHasNone) {
  const CRef ref =
      NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}, false);
  const CMultiMeshUV& mesh = NTZRTest::MeshOf(ref);
  ASSERT_EQ(mesh.GetVertsNB(), 4u);
  EXPECT_EQ(mesh.GetVert(3).GetSubID(), kNoID);
  EXPECT_EQ(mesh.GetPoly(0).GetSubID(), 0u);
}

// Records of a mesh that keeps no islands cannot answer.
TEST(ElementSubID, MeshWithoutIslandsThrows) {
  NTZRTest::CElementTestMesh mesh;
  const std::uint32_t a = mesh.AddVert({0, 0, 0});
  const std::uint32_t b = mesh.AddVert({1, 0, 0});
  const std::uint32_t c = mesh.AddVert({0, 1, 0});
  mesh.AddTriByVerts(a, b, c);
  const std::string expected = "The element's mesh has no islands";
  EXPECT_EQ(NTZRTest::CodeExMessage([&] { (void)mesh.GetVert(a).GetSubID(); }), expected);
}

}  // namespace
