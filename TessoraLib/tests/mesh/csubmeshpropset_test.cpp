#include "mesh/csubmeshpropset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CCodeEx;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CSubMeshPropSet;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZRTest::BuildDocument;
using NTZRTest::BuildGrid;
using NTZRTest::BuildObjDocument;
using NTZRTest::BuildRing;
using NTZRTest::MeshOf;

using IdSet = std::set<std::uint32_t>;

// Global ids of the triangles of the listed polygons, in id order.
std::vector<std::uint32_t> TrisOfPolys(const CMultiMeshUV& mesh, const IdSet& polys) {
  std::vector<std::uint32_t> tris;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (polys.count(mesh.GetTri(t).GetPolyID()) != 0) tris.push_back(t);
  }
  return tris;
}

std::vector<std::uint32_t> TrisOfIsland(const CSubMesh& island) {
  std::vector<std::uint32_t> tris;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) tris.push_back(island.GetTri(t).GetID());
  return tris;
}

CSubMeshPropSet& PatchOf(const CRef& result) {
  return static_cast<CSubMeshPropSet&>(*result->GetNode("0"));
}

// The property set the document makes over tris (one connected patch), held
// by the result table the document returns, under "0".
CRef MakePatch(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& tris) {
  CRef result;
  mesh.CreateSubMeshPropSets(result, tris);
  EXPECT_EQ(result->GetTable().Size(), 1u);
  return result;
}

// Global vertex ids of the patch outline.
IdSet OutlineVerts(const CSubMesh& subMesh) {
  IdSet verts;
  for (const std::uint32_t sub : subMesh.GetVertsOnOpening()) {
    verts.insert(subMesh.GetVert(sub).GetID());
  }
  return verts;
}

// Vertex ids of the border of an n x n grid.
IdSet GridBorder(std::uint32_t n) {
  IdSet border;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      if (i == 0 || j == 0 || i == n || j == n) border.insert(j * (n + 1) + i);
    }
  }
  return border;
}

// Runs each call, which must throw a CCodeEx, and hands that error to check.
void ExpectEachThrowsCodeEx(const std::vector<std::function<void()>>& calls,
                            const std::function<void(const CCodeEx&)>& check) {
  for (std::size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    try {
      calls[k]();
      ADD_FAILURE() << "no exception";
    } catch (const CCodeEx& error) {
      check(error);
    }
  }
}

// ---- Patch views ------------------------------------------------------------------------

TEST(CSubMeshPropSet, OneTrianglePatchInsideAnIsland) {
  const CRef ref = BuildGrid(3);
  CMultiMeshUV& mesh = MeshOf(ref);
  const std::vector<std::uint32_t> centre = TrisOfPolys(mesh, {4});
  const CRef result = MakePatch(mesh, {centre[0]});
  const CSubMeshPropSet& patch = PatchOf(result);

  EXPECT_EQ(patch.GetIslandID(), -1);
  EXPECT_EQ(patch.GetTrisNB(), 1u);
  EXPECT_EQ(patch.GetVertsNB(), 3u);
  EXPECT_TRUE(patch.HasOpening());
  EXPECT_FALSE(patch.IsWholeIsland());
  EXPECT_EQ(&patch.GetRealSubMesh(), &mesh.GetIsland(0));
  for (std::uint32_t e = 0; e < patch.GetEdgesNB(); ++e) {
    EXPECT_TRUE(patch.IsEdgeOnFrontier(e)) << "edge " << e;
    EXPECT_FALSE(patch.IsEdgeOnOpening(e)) << "edge " << e;
  }
  const std::span<const std::uint32_t> outline = patch.GetVertsOnOpening();
  EXPECT_EQ(IdSet(outline.begin(), outline.end()), (IdSet{0, 1, 2}));

  // Outside the patch: the centre quad's other triangle and a vertex no patch
  // triangle uses.
  EXPECT_EQ(patch.GetTriSubID(centre[0]), 0u);
  EXPECT_EQ(patch.GetTriSubID(centre[1]), kNoID);
  EXPECT_EQ(patch.GetVertSubID(0), kNoID);
  // The measures cover the patch's own triangle only.
  EXPECT_DOUBLE_EQ(patch.GetDoubleByPath("Area3D"), 0.5);
  EXPECT_EQ(patch.GetDoublesByPath("TrisS").size(), 1u);
  EXPECT_DOUBLE_EQ(mesh.GetIsland(0).GetDoubleByPath("Area3D"), 9.0);
}

TEST(CSubMeshPropSet, WholeIslandPatchFollowsTheIslandOutline) {
  const CRef ref = BuildGrid(3);
  CMultiMeshUV& mesh = MeshOf(ref);
  const CRef result = MakePatch(mesh, TrisOfIsland(mesh.GetIsland(0)));
  const CSubMeshPropSet& patch = PatchOf(result);
  EXPECT_TRUE(patch.IsWholeIsland());
  EXPECT_TRUE(patch.HasOpening());
  EXPECT_EQ(patch.GetVertsOnOpening().size(), 12u);
  EXPECT_EQ(OutlineVerts(patch), GridBorder(3));
}

TEST(CSubMeshPropSet, RingPatchOutlineIsItsLongerLoop) {
  const CRef ref = BuildGrid(3);
  CMultiMeshUV& mesh = MeshOf(ref);
  // Every quad but the centre one: an outer loop of 12 edges and an inner
  // loop of 4.
  const CRef result = MakePatch(mesh, TrisOfPolys(mesh, {0, 1, 2, 3, 5, 6, 7, 8}));
  const CSubMeshPropSet& patch = PatchOf(result);
  EXPECT_FALSE(patch.IsWholeIsland());
  EXPECT_EQ(patch.GetVertsOnOpening().size(), 12u);
  EXPECT_EQ(OutlineVerts(patch), GridBorder(3));
}

TEST(CSubMeshPropSet, OutlineOfWholeRealIslandsWalksTheirOuterLoops) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef ref = BuildObjDocument("suzanne_uv.obj");
  CMultiMeshUV& mesh = MeshOf(ref);
  ASSERT_GE(mesh.GetIslandsNB(), 2u);
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    SCOPED_TRACE("island " + std::to_string(i));
    const CSubMesh& island = mesh.GetIsland(i);
    ASSERT_TRUE(island.HasOpening());
    // The filled holes' triangles are in the patch too, so only the outer
    // loop is left as frontier.
    const CRef result = MakePatch(mesh, TrisOfIsland(island));
    const CSubMeshPropSet& patch = PatchOf(result);
    const std::span<const std::uint32_t> outline = patch.GetVertsOnOpening();
    EXPECT_EQ(outline.size(), island.GetVertsOnOpening().size());
    EXPECT_EQ(OutlineVerts(patch), OutlineVerts(island));
    // Walking order: consecutive outline vertices share an edge.
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const std::uint32_t a = patch.GetVert(outline[k]).GetID();
      const std::uint32_t b = patch.GetVert(outline[(k + 1) % outline.size()]).GetID();
      EXPECT_NE(mesh.FindEdge(a, b), kNoID) << "position " << k;
    }
  }
}

TEST(CSubMeshPropSet, InteriorVerticesNeedTheirWholeFanInThePatch) {
  const CRef ref = BuildGrid(3);
  CMultiMeshUV& mesh = MeshOf(ref);
  // The four quads around vertex 5 = (1, 1).
  const CRef result = MakePatch(mesh, TrisOfPolys(mesh, {0, 1, 3, 4}));
  const CSubMeshPropSet& patch = PatchOf(result);
  EXPECT_TRUE(patch.IsVertInterior(patch.GetVertSubID(5)));
  // Vertex 6 = (2, 1) is inside the island, but quads 2 and 5 are not in the
  // patch; vertex 0 is on the island's border.
  EXPECT_FALSE(patch.IsVertInterior(patch.GetVertSubID(6)));
  EXPECT_FALSE(patch.IsVertInterior(patch.GetVertSubID(0)));

  NTZR::CMVector<6, std::uint32_t> tris;
  patch.GetVertTriIDs(patch.GetVertSubID(6), tris);
  std::vector<std::uint32_t> inPatch;
  const NTZR::CVertexUV& vertex = mesh.GetVert(6);
  for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
    const std::uint32_t t = vertex.GetTriID(k);
    const std::uint32_t polygon = mesh.GetTri(t).GetPolyID();
    if (polygon == 1 || polygon == 4) inPatch.push_back(t);
  }
  ASSERT_FALSE(inPatch.empty());
  ASSERT_LT(inPatch.size(), vertex.GetTrisNB());
  EXPECT_EQ(std::vector<std::uint32_t>(&tris[0], &tris[0] + tris.size()), inPatch);
}

TEST(CSubMeshPropSet, OpeningsOfClosedAndFilledIslands) {
  // A closed cube: a part of it has an opening, the whole of it none.
  const CRef cube = BuildDocument(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, false);
  CMultiMeshUV& cubeMesh = MeshOf(cube);
  ASSERT_FALSE(cubeMesh.GetIsland(0).HasOpening());
  EXPECT_TRUE(PatchOf(MakePatch(cubeMesh, TrisOfPolys(cubeMesh, {0, 1, 2}))).HasOpening());
  const CRef wholeCube = MakePatch(cubeMesh, TrisOfIsland(cubeMesh.GetIsland(0)));
  EXPECT_FALSE(PatchOf(wholeCube).HasOpening());
  EXPECT_TRUE(PatchOf(wholeCube).GetVertsOnOpening().empty());

  // A ring whose inner loop was filled: its rim edges are openings of a patch
  // holding the filling triangles, and frontier of one without them.
  const CRef ring = BuildRing(true);
  CMultiMeshUV& ringMesh = MeshOf(ring);
  const std::uint32_t rim = ringMesh.FindEdge(4, 5);
  ASSERT_NE(rim, kNoID);
  const CRef filled = MakePatch(ringMesh, TrisOfIsland(ringMesh.GetIsland(0)));
  EXPECT_FALSE(PatchOf(filled).IsEdgeOnFrontier(PatchOf(filled).GetEdgeSubID(rim)));
  EXPECT_TRUE(PatchOf(filled).IsEdgeOnOpening(PatchOf(filled).GetEdgeSubID(rim)));
  const CRef quads = MakePatch(ringMesh, TrisOfPolys(ringMesh, {0, 1, 2, 3}));
  EXPECT_TRUE(PatchOf(quads).IsEdgeOnFrontier(PatchOf(quads).GetEdgeSubID(rim)));
  EXPECT_FALSE(PatchOf(quads).IsEdgeOnOpening(PatchOf(quads).GetEdgeSubID(rim)));
  EXPECT_FALSE(PatchOf(quads).IsWholeIsland());
}

// ---- Failures ---------------------------------------------------------------------------

TEST(CSubMeshPropSet, IslandOperationsAPatchLacksThrow) {
  const CRef ref = BuildGrid(1);
  CMultiMeshUV& mesh = MeshOf(ref);
  const CRef result = MakePatch(mesh, {0});
  CSubMeshPropSet& patch = PatchOf(result);
  const std::vector<std::function<void()>> calls = {
      [&patch] { patch.Upgrade(); },
      [&patch] { patch.CompFrontierBBox(); },
      [&patch] { patch.FindOpeningEdgeSubID({0}); },
      [&patch] { patch.Integrate(0, 0); },
      [&patch] { patch.GetOutline(); },
  };
  ExpectEachThrowsCodeEx(calls, [](const CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "Not implemented");
    EXPECT_NE(error.GetFile().find("csubmeshpropset"), std::string::npos);
  });
}

TEST(CSubMeshPropSet, EmptyPatchHasNoIsland) {
  const CRef ref = BuildGrid(1);
  CMultiMeshUV& mesh = MeshOf(ref);
  // The document makes no set for an empty list; one made by hand is empty.
  const CRef handle(new CSubMeshPropSet(mesh.GetNodeForWrite("Islands")));
  auto& patch = static_cast<const CSubMeshPropSet&>(*handle);
  const std::vector<std::function<void()>> calls = {
      [&patch] { patch.GetRealSubMesh(); },
      [&patch] { const_cast<CSubMeshPropSet&>(patch).GetRealSubMesh(); },
      [&patch] { patch.HasOpening(); },
      [&patch] { patch.IsWholeIsland(); },
  };
  ExpectEachThrowsCodeEx(calls, [](const CCodeEx& error) {
    EXPECT_EQ(error.GetCodeMessage(), "CSubMeshPropSet Contains no triangles");
  });
  EXPECT_TRUE(patch.GetVertsOnOpening().empty());
}

// ---- Registration -----------------------------------------------------------------------

TEST(CSubMeshPropSet, RegisteredWhileAliveAndMovedToTheEndByAssign) {
  const CRef ref = BuildGrid(2);
  CMultiMeshUV& mesh = MeshOf(ref);
  const CRef first = MakePatch(mesh, TrisOfPolys(mesh, {0}));
  CRef second = MakePatch(mesh, TrisOfPolys(mesh, {3}));
  CSubMeshPropSet* firstSet = &PatchOf(first);
  CSubMeshPropSet* secondSet = &PatchOf(second);
  EXPECT_EQ(mesh.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{firstSet, secondSet}));

  // A vertex change reaches the sets holding the vertex, and only them.
  // Vertex 0 is a corner of quad 0 only.
  const auto marker = [](const CSubMesh& set) { return set.GetNode("UVCoords")->GetVersion(); };
  const std::uint32_t firstBefore = marker(*firstSet);
  const std::uint32_t secondBefore = marker(*secondSet);
  const double areaBefore = firstSet->GetDoubleByPath("AreaUV");
  mesh.GetVert(0).SetUVW(-1.0, 0.0, 0.0);
  EXPECT_NE(marker(*firstSet), firstBefore);
  EXPECT_EQ(marker(*secondSet), secondBefore);
  EXPECT_NE(firstSet->GetDoubleByPath("AreaUV"), areaBefore);

  // Assign copies the patch and moves the set to the end of the list.
  firstSet->Assign(*secondSet);
  EXPECT_EQ(mesh.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{secondSet, firstSet}));
  EXPECT_EQ(firstSet->GetTrisNB(), secondSet->GetTrisNB());
  EXPECT_EQ(firstSet->GetTri(0).GetID(), secondSet->GetTri(0).GetID());
  EXPECT_EQ(firstSet->GetVertSubID(0), kNoID);

  // Destroyed, a set leaves the list, and later changes do not reach it.
  second = CRef();
  EXPECT_EQ(mesh.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{firstSet}));
  mesh.GetVert(firstSet->GetTri(0).GetVertID(0)).SetUVW(5.0, 5.0, 0.0);
  EXPECT_EQ(mesh.GetRegisteredSubMeshes().size(), 1u);
}

TEST(CSubMeshPropSet, CloneIsARegisteredPropertySetOfTheSamePatch) {
  const CRef ref = BuildGrid(2);
  CMultiMeshUV& mesh = MeshOf(ref);
  const CRef original = MakePatch(mesh, TrisOfPolys(mesh, {0, 1}));
  CRef clone(PatchOf(original).Clone());
  auto* copy = dynamic_cast<CSubMeshPropSet*>(clone.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(mesh.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{&PatchOf(original), copy}));
  ASSERT_EQ(copy->GetTrisNB(), PatchOf(original).GetTrisNB());
  for (std::uint32_t t = 0; t < copy->GetTrisNB(); ++t) {
    EXPECT_EQ(copy->GetTri(t).GetID(), PatchOf(original).GetTri(t).GetID());
  }
  EXPECT_EQ(&copy->GetRealSubMesh(), &mesh.GetIsland(0));
  EXPECT_NEAR(copy->GetDoubleByPath("AreaUV"), PatchOf(original).GetDoubleByPath("AreaUV"), 1e-12);
  clone = CRef();
  EXPECT_EQ(mesh.GetRegisteredSubMeshes(), (std::vector<CSubMesh*>{&PatchOf(original)}));
}

TEST(CSubMeshPropSet, ASetThatOutlivesItsDocumentRefusesUse) {
  CRef ref = BuildGrid(2);
  const CRef handle = MakePatch(MeshOf(ref), TrisOfPolys(MeshOf(ref), {0}));
  CSubMeshPropSet& patch = PatchOf(handle);
  ref = CRef();
  EXPECT_TRUE(patch.IsDocumentDestroyed());
  const std::vector<std::function<void()>> calls = {
      [&patch] { patch.GetTri(0); },     [&patch] { patch.GetRealSubMesh(); },
      [&patch] { patch.GetVert(0); },    [&patch] { patch.GetDoubleByPath("AreaUV"); },
      [&patch] { CRef(patch.Clone()); },
  };
  for (std::size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    EXPECT_THROW(calls[k](), NTZR::CEx);
  }
  // Destroying the set afterwards touches nothing freed (checked under ASan).
}

}  // namespace
