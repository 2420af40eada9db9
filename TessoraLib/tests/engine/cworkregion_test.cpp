/*
 * Checks CWorkRegion against an independent scan of a real mesh, once for each way of gathering.
 * The test body first works out the expected vertices, triangles and ring, then plants property
 * bits and records the flags of every vertex, and only then opens the region in an inner scope.
 * What the region gathers, holds and builds is compared inside that scope. Once the scope has
 * closed, the same mesh must be back at the recorded flags, so the snapshot has to come after the
 * planted bits and before the region.
 */
#include "engine/cworkregion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cbrush.h"
#include "value/cval.h"

namespace {

using NTZR::CBrush;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::CWorkRegion;

// The region marks ring vertices with the same bit as a user's pin, so only the flags recorded
// beforehand tell the two apart.
constexpr std::uint32_t kHeld = CVertexUV::PROPERTY_PINNED;

// The two selection cases differ in the flag given to GatherSelection and in how many corners a
// triangle needs inside the region.
enum class EGather { Brush, Selection, SelectionFreeBorders };

// The name becomes the suffix of the generated test name, so it must be unique and made of
// letters, digits or underscores.
struct SGatherCase {
  std::string name;
  EGather gather;
};

class CWorkRegionTest : public testing::TestWithParam<SGatherCase> {};

// On a real mesh (Suzanne: quads and triangles, open borders, three parts),
// the region is checked against a plain scan of every triangle: the
// vertices within 0.3 of a vertex's UVW (brushed, or selected for the
// selection cases), the triangles touching them (wholly made of them with
// free borders) and the ring of other corners, held only while the region
// lives. Marks that were there before survive it.
TEST_P(CWorkRegionTest, RegionRingAndPatchesMatchAScanOfTheTriangles) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef document = NTZRTest::BuildObjDocument("suzanne_uv.obj");
  CMultiMeshUV& mesh = NTZRTest::MeshOf(document);
  // Vertex 200 is the centre below, so at least 201 vertices are needed.
  ASSERT_GT(mesh.GetVertsNB(), 200u);
  const CVector3 centre = mesh.GetVert(200).GetUVW();
  const double radius = 0.3;
  const bool freeBorders = GetParam().gather == EGather::SelectionFreeBorders;

  // Filled in ascending vertex order, which matters because it is later compared element by
  // element with GetVerts.
  std::vector<std::uint32_t> inside;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if ((mesh.GetVert(v).GetUVW() - centre).Length() < radius) inside.push_back(v);
  }
  const std::unordered_set<std::uint32_t> insideSet(inside.begin(), inside.end());
  std::unordered_set<std::uint32_t> tris;
  std::unordered_set<std::uint32_t> ring;
  std::uint32_t realTris = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const NTZR::CTriUV& tri = mesh.GetTri(t);
    // Number of corners inside, 0 to 3. With 2 inside, a triangle counts for the brush and its
    // third corner joins the ring, but with free borders it is skipped.
    std::uint32_t in = 0;
    for (std::uint32_t c = 0; c < 3; ++c) in += insideSet.count(tri.GetVertID(c));
    if (in == 0 || (freeBorders && in < 3)) continue;
    tris.insert(t);
    // Fill-in triangles belong to the region but not to the patches, so they are left out of this
    // count.
    realTris += !tri.HasProperty(NTZR::CTriUV::PROPERTY_FILLIN);
    // With free borders all three corners are inside by now, so the ring stays empty.
    for (std::uint32_t c = 0; c < 3; ++c) {
      if (!insideSet.contains(tri.GetVertID(c))) ring.insert(tri.GetVertID(c));
    }
  }
  // These guards keep the comparisons below from passing on an empty region.
  ASSERT_GT(inside.size(), 5u);
  ASSERT_GT(realTris, 0u);
  if (!freeBorders) {
    ASSERT_GE(ring.size(), 2u);
    // A user's pin and an unrelated mark on two ring vertices.
    auto it = ring.begin();
    // The set holds no duplicates, so the two steps of the iterator give two different vertices.
    CVertexUV& pinned = mesh.GetVert(*it++);
    pinned.SetProperties(pinned.GetProperties() | kHeld);
    CVertexUV& kept = mesh.GetVert(*it);
    kept.SetProperties(kept.GetProperties() | CVertexUV::PROPERTY_UV_NOT_WRITTEN);
  }
  // Selected before the snapshot, so the selection too must outlive the region.
  if (GetParam().gather != EGather::Brush) {
    for (const std::uint32_t v : inside) {
      mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() | CVertexUV::PROPERTY_SELECTED);
    }
  }
  std::vector<std::uint32_t> flagsBefore;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    flagsBefore.push_back(mesh.GetVert(v).GetProperties());

  {
    CWorkRegion region(mesh);
    if (GetParam().gather == EGather::Brush) {
      CBrush brush(radius, 1.0, NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
      brush.RefCenter() = centre;
      region.GatherBrushStroke(brush, NTZR::PRIMTYPE_VERTEX, false, false);
    } else {
      region.GatherSelection(NTZR::PRIMTYPE_VERTEX, freeBorders);
    }

    EXPECT_EQ(region.GetVerts(), inside);
    EXPECT_EQ(region.GetTris(), tris);
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      const bool held = (mesh.GetVert(v).GetProperties() & kHeld) != 0;
      const bool heldBefore = (flagsBefore[v] & kHeld) != 0;
      // A vertex pinned beforehand stays held, and no vertex outside the ring may become held.
      EXPECT_EQ(held, heldBefore || ring.contains(v)) << "vertex " << v;
    }

    const CRef patches = region.CreatePatches();
    // Compares pointers: the mesh entry is the very object that CreatePatches returned.
    EXPECT_EQ(mesh.Get("SubMeshPropSets").Get(), patches.Get());
    std::uint32_t patchTris = 0;
    for (std::size_t p = 0; p < patches->GetTable().Size(); ++p) {
      // The reference cast throws if an entry is not a CSubMesh, which fails the test.
      patchTris += dynamic_cast<const NTZR::CSubMesh&>(*patches->GetTable().At(p)).GetTrisNB();
    }
    EXPECT_EQ(patchTris, realTris);
  }

  EXPECT_FALSE(mesh.Exists("SubMeshPropSets"));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_EQ(mesh.GetVert(v).GetProperties(), flagsBefore[v]) << "vertex " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gathers, CWorkRegionTest,
    testing::Values(SGatherCase{"Brush", EGather::Brush},
                    SGatherCase{"Selection", EGather::Selection},
                    SGatherCase{"SelectionFreeBorders", EGather::SelectionFreeBorders}),
    [](const testing::TestParamInfo<SGatherCase>& info) { return info.param.name; });

}  // namespace
