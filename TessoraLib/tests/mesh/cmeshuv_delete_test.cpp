#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/cmeshuv.h"
#include "testsupport/cmeshuvtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMeshUV;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::kNoID;
using NTZRTest::CheckMesh;
using NTZRTest::CMeshUVTestMesh;
using NTZRTest::CodeExMessage;
using NTZRTest::EdgeKey;
using NTZRTest::PolyKey;
using NTZRTest::Tag;
using NTZRTest::TriKey;

using Key = std::vector<int>;
using EdgePair = std::pair<int, int>;

std::multiset<Key> TriKeys(const CMeshUV& mesh) {
  std::multiset<Key> keys;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) keys.insert(TriKey(mesh, mesh.GetTri(t)));
  return keys;
}

std::multiset<Key> PolyKeys(const CMeshUV& mesh) {
  std::multiset<Key> keys;
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) keys.insert(PolyKey(mesh, mesh.GetPoly(p)));
  return keys;
}

std::multiset<EdgePair> EdgeKeys(const CMeshUV& mesh) {
  std::multiset<EdgePair> keys;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) keys.insert(EdgeKey(mesh, mesh.GetEdge(e)));
  return keys;
}

std::vector<std::uint32_t> EdgeList(const CVertexUV& v) {
  std::vector<std::uint32_t> edges;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges.push_back(v.GetEdgeID(i));
  return edges;
}

// Fills every triangle's and polygon's corner cache, so that a renumbering
// that forgets to drop one leaves it stale (CheckMesh compares them).
void FillCornerCaches(CMeshUV& mesh) {
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) mesh.GetTri(t).GetVertID(0);
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) mesh.GetPoly(p).GetVertID(0);
}

TEST(CMeshUVDelete, DelVertMovesTheLastVertexAndRewritesItsEdges) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 6; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddFanPolygon({2, 3, 5, 4});
  mesh.TagVertsWithIndex();
  FillCornerCaches(mesh);
  const auto tris = TriKeys(mesh);
  const auto polys = PolyKeys(mesh);

  EXPECT_EQ(CodeExMessage([&] { mesh.DelVert(5); }), "The vertex is still connected to an edge");
  ASSERT_EQ(mesh.GetVertsNB(), 6u);

  mesh.DelVert(0);  // vertex 5, the last, takes slot 0
  ASSERT_EQ(mesh.GetVertsNB(), 5u);
  EXPECT_EQ(Tag(mesh, 0), 5);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(TriKeys(mesh), tris);
  EXPECT_EQ(PolyKeys(mesh), polys);

  mesh.DelVert(1);  // isolated and not last: vertex 4 takes slot 1
  EXPECT_EQ(Tag(mesh, 1), 4);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(TriKeys(mesh), tris);
}

TEST(CMeshUVDelete, DelEdgeOfTheLastEdgeMovesNothing) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 4; ++i) mesh.AddVert(CVector3(i, 0, 0));
  mesh.AddEdge(0, 1, 0);
  const std::uint32_t last = mesh.AddEdge(2, 3, 0);
  EXPECT_EQ(mesh.DelEdge(last, false), kNoID);
  EXPECT_EQ(mesh.GetEdgesNB(), 1u);
  EXPECT_EQ(mesh.GetVertsNB(), 4u);  // kept without deleteIsolatedVerts
  EXPECT_EQ(CheckMesh(mesh), "");
}

TEST(CMeshUVDelete, DelEdgeTakesBothLoneEndsAlsoWhenTheSecondIsTheLastVertex) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 5; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(1, 2, 3);
  mesh.TagVertsWithIndex();
  const std::uint32_t lone = mesh.AddEdge(0, 4, 0);
  // Deleting vertex 0 moves vertex 4, the edge's own VB, into slot 0.
  mesh.DelEdge(lone, true);
  ASSERT_EQ(mesh.GetVertsNB(), 3u);
  EXPECT_EQ(mesh.GetEdgesNB(), 3u);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(TriKeys(mesh), (std::multiset<Key>{{1, 2, 3}}));
}

TEST(CMeshUVDelete, DelEdgeRefusesAnEdgeWithTriangles) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 3; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(0, 1, 2);
  EXPECT_EQ(CodeExMessage([&] { mesh.DelEdge(1, true); }),
            "the edge is still connected to some triangles");
  EXPECT_EQ(mesh.GetEdgesNB(), 3u);
  EXPECT_EQ(CheckMesh(mesh), "");
}

TEST(CMeshUVDelete, DelEdgeRewritesEveryReferenceToTheMovedEdge) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 7; ++i) mesh.AddVert(CVector3(i % 3, i / 3, 0));
  const std::uint32_t loose = mesh.AddEdge(0, 5, 0);
  mesh.AddFanPolygon({0, 1, 4, 3});
  mesh.AddFanPolygon({1, 2, 5, 4});
  // A triangle polygon last, so the last edge (6 -> 5) is a polygon side.
  mesh.AddFanPolygon({2, 6, 5});
  mesh.TagVertsWithIndex();
  FillCornerCaches(mesh);
  const std::uint32_t last = mesh.GetEdgesNB() - 1;
  const std::uint32_t twin = mesh.FindEdge(1, 2);
  mesh.GetEdge(last).SetSisterEdgeID(twin);
  mesh.GetEdge(twin).SetSisterEdgeID(last);
  const std::uint32_t lastVA = mesh.GetEdge(last).GetVertID(0);
  const std::uint32_t lastVB = mesh.GetEdge(last).GetVertID(1);
  auto edges = EdgeKeys(mesh);
  edges.erase(edges.find(EdgeKey(mesh, mesh.GetEdge(loose))));
  const auto tris = TriKeys(mesh);
  const auto polys = PolyKeys(mesh);

  EXPECT_EQ(mesh.DelEdge(loose, false), last);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(EdgeKeys(mesh), edges);
  EXPECT_EQ(TriKeys(mesh), tris);
  EXPECT_EQ(PolyKeys(mesh), polys);
  EXPECT_EQ(mesh.GetEdge(loose).GetSisterEdgeID(), twin);
  EXPECT_EQ(mesh.GetEdge(twin).GetSisterEdgeID(), loose);
  // The moved edge stands at the end of its vertices' lists.
  EXPECT_EQ(EdgeList(mesh.GetVert(lastVA)).back(), loose);
  EXPECT_EQ(EdgeList(mesh.GetVert(lastVB)).back(), loose);

  // Deleting one of two sisters leaves the other without one.
  mesh.DelTri(mesh.GetEdge(loose).GetTriID(0), false, false);
  mesh.DelEdge(loose, false);
  EXPECT_EQ(mesh.GetEdge(twin).GetSisterEdgeID(), kNoID);
}

TEST(CMeshUVDelete, DelTriRelistsTheMovedTriangleWithItsOwnFillInBit) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 7; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  const std::uint32_t filler = mesh.AddTriByVerts(4, 5, 6, CTriUV::PROPERTY_FILLIN);
  mesh.AddTriByVerts(0, 1, 2);
  const std::uint32_t last = mesh.AddTriByVerts(2, 1, 3);
  mesh.TagVertsWithIndex();

  // The last triangle is ordinary and shares an edge with an ordinary one:
  // relisted in the filler's slot, that edge must not become an opening.
  EXPECT_EQ(mesh.DelTri(filler, false, false), last);
  EXPECT_EQ(mesh.GetTrisNB(), 2u);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_FALSE(mesh.GetEdge(mesh.FindEdge(1, 2)).HasProperty(CEdgeUV::PROPERTY_OPENING));
  EXPECT_EQ(TriKeys(mesh), (std::multiset<Key>{{0, 1, 2}, {1, 3, 2}}));
  // The filler's edges stay, without triangles.
  EXPECT_EQ(mesh.GetEdgesNB(), 8u);

  // The last triangle leaves nothing to move; asked to, it takes its lone
  // edges and vertices with it.
  EXPECT_EQ(mesh.DelTri(1, true, true), kNoID);
  EXPECT_EQ(mesh.GetEdgesNB(), 6u);
  EXPECT_EQ(mesh.GetVertsNB(), 6u);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(TriKeys(mesh), (std::multiset<Key>{{1, 3, 2}}));
}

TEST(CMeshUVDelete, DelTriTakesLoneEdgesInAnyOrder) {
  // The inner triangle of a polygon's triangulation has only diagonals. With
  // its edges made (1, 2), (0, 1), then (2, 0), deleting (0, 1) moves (2, 0)
  // into its slot and deleting (1, 2) moves that edge again: the triangle
  // names it in two slots, and both must follow.
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 6; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(3, 4, 5);
  mesh.EdgeBetween(1, 2);
  mesh.EdgeBetween(0, 1);
  const std::uint32_t inner = mesh.AddTriByVerts(0, 1, 2);
  mesh.TagVertsWithIndex();

  mesh.DelTri(inner, true, true);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(TriKeys(mesh), (std::multiset<Key>{{3, 4, 5}}));
  EXPECT_EQ(mesh.GetEdgesNB(), 3u);
  EXPECT_EQ(mesh.GetVertsNB(), 3u);
}

TEST(CMeshUVDelete, DelPolyOfAQuadTakesWhatOnlyItUsed) {
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 2, 2);
  mesh.TagVertsWithIndex();
  FillCornerCaches(mesh);
  auto polys = PolyKeys(mesh);
  polys.erase(polys.find(PolyKey(mesh, mesh.GetPoly(0))));
  const auto lastPolyTris = mesh.GetPoly(3).GetTriIDs();
  std::multiset<Key> lastPolyKeys;
  for (std::uint32_t i = 0; i < lastPolyTris.size(); ++i) {
    lastPolyKeys.insert(TriKey(mesh, mesh.GetTri(lastPolyTris[i])));
  }

  mesh.DelPoly(0);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(mesh.GetPolysNB(), 3u);
  EXPECT_EQ(mesh.GetTrisNB(), 6u);
  EXPECT_EQ(mesh.GetEdgesNB(), 16u - 3u);  // its diagonal and two outer sides
  EXPECT_EQ(mesh.GetVertsNB(), 8u);        // its outer corner
  EXPECT_EQ(PolyKeys(mesh), polys);
  // The last polygon now stands in slot 0 with its own triangles.
  std::multiset<Key> movedKeys;
  std::uint32_t carrying = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (mesh.GetTri(t).GetPolyID() != 0) continue;
    ++carrying;
    movedKeys.insert(TriKey(mesh, mesh.GetTri(t)));
  }
  EXPECT_EQ(carrying, 2u);
  EXPECT_EQ(movedKeys, lastPolyKeys);
}

TEST(CMeshUVDelete, DeletingHalfARealMeshKeepsEveryOtherElement) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshFromObj(mesh, NTZRTest::ReadObjPolygons("spot_control_mesh.obj"));
  mesh.TagVertsWithIndex();
  FillCornerCaches(mesh);
  std::multiset<Key> polys = PolyKeys(mesh);
  // Each original polygon with its triangles and edges, by vertex tags.
  std::map<Key, std::vector<Key>> trisOfPoly;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    trisOfPoly[PolyKey(mesh, mesh.GetPoly(tri.GetPolyID()))].push_back(TriKey(mesh, tri));
  }

  std::mt19937 random(7);
  const std::uint32_t target = mesh.GetPolysNB() / 2;
  while (mesh.GetPolysNB() > target) {
    const std::uint32_t p = random() % mesh.GetPolysNB();
    polys.erase(polys.find(PolyKey(mesh, mesh.GetPoly(p))));
    mesh.DelPoly(p);
    ASSERT_EQ(CheckMesh(mesh), "") << "after deleting polygon " << p;
  }

  EXPECT_EQ(PolyKeys(mesh), polys);
  std::multiset<Key> tris;
  std::set<EdgePair> edges;
  std::set<int> verts;
  for (const Key& polygon : polys) {
    for (const Key& tri : trisOfPoly[polygon]) {
      tris.insert(tri);
      for (int k = 0; k < 3; ++k) {
        const int a = tri[k];
        const int b = tri[(k + 1) % 3];
        edges.insert({std::min(a, b), std::max(a, b)});
        verts.insert(a);
      }
    }
  }
  EXPECT_EQ(TriKeys(mesh), tris);
  const auto meshEdges = EdgeKeys(mesh);
  EXPECT_EQ(std::set<EdgePair>(meshEdges.begin(), meshEdges.end()), edges);
  EXPECT_EQ(meshEdges.size(), edges.size());
  std::set<int> meshVerts;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) meshVerts.insert(Tag(mesh, v));
  EXPECT_EQ(meshVerts, verts);
  EXPECT_EQ(mesh.GetVertsNB(), verts.size());
}

// ---- Welding ----------------------------------------------------------------------

// Cuts the listed edges that have two triangles into sister pairs (the second
// triangle moves to a new edge), then splits every end into one vertex per
// edge-connected fan. New vertices keep their original's tag in U and get
// V = 1.
void CutEdges(CMeshUVTestMesh& mesh, const std::vector<std::uint32_t>& cut) {
  std::set<std::uint32_t> ends;
  for (const std::uint32_t e : cut) {
    if (mesh.GetEdge(e).GetTrisNB() != 2) continue;
    const std::uint32_t va = mesh.GetEdge(e).GetVertID(0);
    const std::uint32_t vb = mesh.GetEdge(e).GetVertID(1);
    const std::uint32_t t = mesh.GetEdge(e).GetTriID(1);
    const std::uint32_t twin = mesh.AddEdge(va, vb, 0);
    CTriUV& tri = mesh.GetTri(t);
    tri.ReplaceEdgeID(e, twin);
    if (tri.GetPolyID() != kNoID) tri.GetPoly().ReplaceEdgeID(e, twin);
    mesh.GetEdge(e).RemoveTriID(t);
    mesh.GetEdge(twin).AddTriID(t, false);
    mesh.GetEdge(e).SetSisterEdgeID(twin);
    mesh.GetEdge(twin).SetSisterEdgeID(e);
    ends.insert(va);
    ends.insert(vb);
  }
  for (const std::uint32_t v : ends) {
    std::set<std::uint32_t> seen;
    std::vector<std::vector<std::uint32_t>> fans;
    for (const std::uint32_t start : EdgeList(mesh.GetVert(v))) {
      if (seen.count(start) != 0) continue;
      fans.emplace_back();
      std::vector<std::uint32_t> stack = {start};
      seen.insert(start);
      while (!stack.empty()) {
        const std::uint32_t e = stack.back();
        stack.pop_back();
        fans.back().push_back(e);
        for (const std::uint32_t next : mesh.GetVert(v).GetAdjacentEdgeIDs(e)) {
          if (next != kNoID && seen.insert(next).second) stack.push_back(next);
        }
      }
    }
    for (std::size_t f = 1; f < fans.size(); ++f) {
      const std::uint32_t split = mesh.AddVert(mesh.GetVert(v));
      mesh.GetVert(split).InitUVW(mesh.GetVert(v).GetU(), 1, 0);
      mesh.GetVert(split).ClearEdgeIDs();
      for (const std::uint32_t e : fans[f]) {
        mesh.GetVert(v).RemoveEdgeID(e);
        mesh.GetVert(split).AddEdgeID(e, false);
        CEdgeUV& edge = mesh.GetEdge(e);
        if (edge.GetVertID(0) == v) edge.SetVertID(0) = split;
        if (edge.GetVertID(1) == v) edge.SetVertID(1) = split;
      }
    }
  }
}

std::uint32_t CountSisterSideVerts(const CMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    count += mesh.GetVert(v).GetV() == 1 ? 1 : 0;
  return count;
}

TEST(CMeshUVDelete, WeldingACutWithSplitEndsDeletesTheSisterSide) {
  // Two quads side by side; the cut runs along their shared side, whose two
  // ends lie on the border and so come apart.
  struct SCase {
    const char* name;
    bool listKept;
    bool listSister;
    bool sisterSideStays;
  };
  const std::vector<SCase> cases = {
      {"kept edge listed", true, false, false},
      {"sister listed", false, true, true},
      {"both listed, welded once", true, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshUVTestMesh mesh;
    NTZRTest::BuildMeshGrid(mesh, 2, 1);
    mesh.TagVertsWithIndex();
    const auto tris = TriKeys(mesh);
    const std::uint32_t edges = mesh.GetEdgesNB();
    const std::uint32_t side = mesh.FindEdge(1, 4);
    CutEdges(mesh, {side});
    ASSERT_EQ(mesh.GetVertsNB(), 8u);
    ASSERT_EQ(CheckMesh(mesh), "");
    mesh.RefreshVertAdjacency();
    const std::uint32_t sister = mesh.GetEdge(side).GetSisterEdgeID();

    std::vector<std::uint32_t> list;
    if (c.listKept) list.push_back(side);
    if (c.listSister) list.push_back(sister);
    mesh.WeldEdges(list);

    EXPECT_EQ(CheckMesh(mesh), "");
    EXPECT_EQ(mesh.GetVertsNB(), 6u);
    EXPECT_EQ(mesh.GetEdgesNB(), edges);
    EXPECT_EQ(TriKeys(mesh), tris);
    EXPECT_EQ(CountSisterSideVerts(mesh), c.sisterSideStays ? 2u : 0u);
    EXPECT_EQ(mesh.CountWithProperty(NTZR::PRIMTYPE_EDGE, CEdgeUV::PROPERTY_CUT_WELD), 0u);
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      EXPECT_EQ(mesh.GetEdge(e).GetSisterEdgeID(), kNoID);
    }
    EXPECT_NO_THROW(mesh.RefreshVertAdjacency());
  }
}

TEST(CMeshUVDelete, WeldingACutWhoseEndsStayedJoinedDeletesNoVertex) {
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 3, 3);
  mesh.TagVertsWithIndex();
  mesh.RefreshVertAdjacency();
  const auto tris = TriKeys(mesh);
  const std::uint32_t edges = mesh.GetEdgesNB();
  // The side between the two inner vertices 5 and 6: each end keeps one fan.
  const std::uint32_t side = mesh.FindEdge(5, 6);
  CutEdges(mesh, {side});
  ASSERT_EQ(mesh.GetVertsNB(), 16u);
  ASSERT_EQ(mesh.GetEdgesNB(), edges + 1);

  mesh.WeldEdges({side});
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(mesh.GetVertsNB(), 16u);
  EXPECT_EQ(mesh.GetEdgesNB(), edges);
  EXPECT_EQ(TriKeys(mesh), tris);
  EXPECT_EQ(mesh.GetEdge(mesh.FindEdge(5, 6)).GetTrisNB(), 2u);
}

TEST(CMeshUVDelete, WeldingARealSeamRestoresTheMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Suzanne's symmetry line as a seam: a path of edges whose inner vertices
  // split and whose ends, inside the surface, do not. Cut by hand, and by the
  // mesh's own cut.
  for (const bool ownCut : {false, true}) {
    SCOPED_TRACE(ownCut ? "CheckEdges cut" : "hand-made cut");
    CMeshUVTestMesh mesh;
    NTZRTest::BuildMeshFromObj(mesh, NTZRTest::ReadObjPolygons("suzanne_uv.obj"));
    mesh.TagVertsWithIndex();
    const auto tris = TriKeys(mesh);
    const auto polys = PolyKeys(mesh);
    const std::uint32_t verts = mesh.GetVertsNB();
    const std::uint32_t edgeCount = mesh.GetEdgesNB();
    std::vector<std::uint32_t> seam;
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.GetVert(0).GetXYZ().x == 0 && edge.GetVert(1).GetXYZ().x == 0 &&
          !edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) && edge.GetTrisNB() == 2) {
        seam.push_back(e);
      }
    }
    ASSERT_GT(seam.size(), 10u);
    if (ownCut) {
      mesh.CheckEdges(seam, false);
      // The cut appends the split vertices: they are the sister side's.
      for (std::uint32_t v = verts; v < mesh.GetVertsNB(); ++v) {
        mesh.GetVert(v).InitUVW(mesh.GetVert(v).GetU(), 1, 0);
      }
    } else {
      CutEdges(mesh, seam);
    }
    ASSERT_GT(CountSisterSideVerts(mesh), 5u);
    ASSERT_EQ(CheckMesh(mesh), "");
    mesh.RefreshVertAdjacency();

    mesh.WeldEdges(seam);
    EXPECT_EQ(CheckMesh(mesh), "");
    EXPECT_EQ(CountSisterSideVerts(mesh), 0u);
    EXPECT_EQ(mesh.GetVertsNB(), verts);
    EXPECT_EQ(mesh.GetEdgesNB(), edgeCount);
    EXPECT_EQ(TriKeys(mesh), tris);
    EXPECT_EQ(PolyKeys(mesh), polys);
    EXPECT_NO_THROW(mesh.RefreshVertAdjacency());
  }
}

TEST(CMeshUVDelete, WeldingOntoASisterWithoutTriangleFails) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 3; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(0, 1, 2);
  const std::uint32_t edge = mesh.FindEdge(0, 1);
  const std::uint32_t sister = mesh.AddEdge(1, 0, 0);
  mesh.GetEdge(edge).SetSisterEdgeID(sister);
  mesh.GetEdge(sister).SetSisterEdgeID(edge);
  EXPECT_EQ(CodeExMessage([&] { mesh.WeldEdges({edge}); }),
            "The current edge is not on a frontier");
}

}  // namespace
