/*
 * Exercises collapsing an edge of a triangle mesh in place, where the vertex to remove is merged
 * into the other end and the faces on the edge vanish. Dead records keep their slots and are
 * marked only by the id kNoID, so the GetXxxNB counts stay the same and the helpers count and
 * check live records instead. The tests build small meshes by hand, or load one from disk, note
 * ids and counts before the collapse, then compare what is left. CheckLive is the shared
 * consistency check afterwards. The cases run from an inner edge and a border edge through refused
 * input and doubled edges to a long run of collapses on a closed mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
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
using NTZRTest::CMeshUVTestMesh;
using NTZRTest::CodeExMessage;
using NTZRTest::Tag;

using Key = std::vector<int>;

// A record is dead once its own id is kNoID; its slot in the mesh array stays, so other ids remain
// valid. The overloads let CountLive work on any of the three record types.
bool IsLive(const CEdgeUV& edge) { return edge.GetID() != kNoID; }
bool IsLive(const CTriUV& tri) { return tri.GetID() != kNoID; }
bool IsLive(const CVertexUV& vertex) { return vertex.GetID() != kNoID; }

// Keeps the order in which the vertex stores its edges, so a comparison also catches a list that
// holds the right edges in a different order.
std::vector<std::uint32_t> EdgeList(const CVertexUV& v) {
  std::vector<std::uint32_t> edges;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges.push_back(v.GetEdgeID(i));
  return edges;
}

// The first broken link among the live records, or "": live records keep
// their index as id, refer only to live records, and every reference is
// mutual (vertex and edge, edge and triangle); live triangles close.
std::string CheckLive(const CMeshUV& mesh) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVertexUV& vertex = mesh.GetVert(v);
    if (!IsLive(vertex)) {
      // A dead vertex must have let go of its edges too; a leftover list would still name edges
      // that now belong to the kept vertex.
      if (vertex.GetEdgesNB() != 0) return "dead vertex with edges " + vertex.ToString(1);
      continue;
    }
    if (vertex.GetID() != v) return "vertex id " + vertex.ToString(1);
    for (const std::uint32_t e : EdgeList(vertex)) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (!IsLive(edge) || (edge.GetVertID(0) != v && edge.GetVertID(1) != v)) {
        return "vertex lists a dead or foreign edge " + vertex.ToString(1);
      }
    }
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!IsLive(edge)) continue;
    if (edge.GetID() != e) return "edge id " + edge.ToString(1);
    for (std::uint32_t end = 0; end < 2; ++end) {
      const CVertexUV& vertex = edge.GetVert(end);
      // The two lookups report a miss differently: a vertex's FindEdge gives kNoID, a triangle's
      // gives a negative slot.
      if (!IsLive(vertex) || vertex.FindEdge(e) == kNoID) return "edge end " + edge.ToString(1);
    }
    for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) {
      const CTriUV& tri = edge.GetTri(k);
      if (!IsLive(tri) || tri.FindEdge(e) < 0)
        return "edge lists a dead or foreign triangle " + edge.ToString(1);
    }
    // The frontier bit must be set exactly when the edge has zero or one triangle. A collapse can
    // change that number on the surviving sides, so the bit has to be kept in step with it.
    if (edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER) != (edge.GetTrisNB() <= 1))
      return "frontier bit " + edge.ToString(2);
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (!IsLive(tri)) continue;
    if (tri.GetID() != t) return "triangle id " + tri.ToString(1);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const CEdgeUV& edge = tri.GetEdge(k);
      bool listed = false;
      // Scans the edge's own triangle list, the reverse of the edge loop's check, so a link
      // present on one side only is found from either direction.
      for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) listed = listed || edge.GetTriID(i) == t;
      if (!IsLive(edge) || !listed) return "triangle on a dead edge or unlisted " + tri.ToString(1);
    }
    // DoGetVertID works the corner out anew and GetVertID may answer from the cache, so a
    // difference means that the cache outlived a change of edges. A CCodeEx thrown here is
    // reported as a triangle that does not close, rather than ending the test.
    try {
      for (std::uint32_t k = 0; k < 3; ++k) {
        if (tri.DoGetVertID(k) != tri.GetVertID(k)) return "stale corner cache " + tri.ToString(2);
        if (!IsLive(tri.GetVert(k))) return "triangle on a dead vertex " + tri.ToString(2);
      }
    } catch (const NTZR::CCodeEx&) {
      return "open triangle " + tri.ToString(1);
    }
  }
  return "";
}

// Relies on the IsLive overload for the record type, so it needs the mesh's record array itself,
// as GetEdgesArray gives for edges.
template <class Record>
std::uint32_t CountLive(const std::vector<Record>& records) {
  return static_cast<std::uint32_t>(std::count_if(
      records.begin(), records.end(), [](const Record& record) { return IsLive(record); }));
}

// GetTrisNB counts slots, dead ones included, so the live ones have to be counted one by one.
std::uint32_t LiveTris(const CMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) count += IsLive(mesh.GetTri(t)) ? 1 : 0;
  return count;
}

std::uint32_t LiveVerts(const CMeshUV& mesh) {
  std::uint32_t count = 0;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) count += IsLive(mesh.GetVert(v)) ? 1 : 0;
  return count;
}

// The live edges of both ends of e, in id order, without e.
std::vector<std::uint32_t> EdgesAround(const CMeshUV& mesh, std::uint32_t e) {
  // The set drops the repeats, since e is listed by both of its ends, and sorts the ids.
  std::set<std::uint32_t> edges;
  for (std::uint32_t end = 0; end < 2; ++end) {
    for (const std::uint32_t u : EdgeList(mesh.GetEdge(e).GetVert(end))) edges.insert(u);
  }
  edges.erase(e);
  return {edges.begin(), edges.end()};
}

TEST(CMeshUVCollapse, InnerEdgeOfAClosedFan) {
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 3, 3);
  mesh.TagVertsWithIndex();
  const std::uint32_t verts = mesh.GetVertsNB();
  const std::uint32_t edges = mesh.GetEdgesNB();
  const std::uint32_t tris = mesh.GetTrisNB();
  // Inner vertices 5 = (1, 1) and 6 = (2, 1); 6 goes into 5.
  const std::uint32_t e = mesh.FindEdge(5, 6);
  const std::uint32_t t0 = mesh.GetEdge(e).GetTriID(0);
  const std::uint32_t t1 = mesh.GetEdge(e).GetTriID(1);
  // Has to be gathered before the collapse, while e and vertex 6 still list their edges.
  std::vector<std::uint32_t> survivors = EdgesAround(mesh, e);
  // The two sides on vertex 6 that face the collapsed triangles merge away.
  std::vector<std::uint32_t> mergedAway;
  std::vector<std::uint32_t> partners;
  // Besides e, each of the two triangles has one side from vertex 6 and one from vertex 5 to the
  // same opposite corner. Once 6 becomes 5 those two sides join the same vertices, so one of them
  // must go.
  for (const std::uint32_t t : {t0, t1}) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t side = mesh.GetTri(t).GetEdgeID(k);
      if (side == e) continue;
      const CEdgeUV& edge = mesh.GetEdge(side);
      (edge.GetVertID(0) == 6 || edge.GetVertID(1) == 6 ? mergedAway : partners).push_back(side);
    }
  }
  ASSERT_EQ(mergedAway.size(), 2u);
  for (const std::uint32_t u : mergedAway) {
    // The find always succeeds: a merged side touches vertex 6, so EdgesAround has listed it.
    // Erasing the end iterator would be undefined.
    survivors.erase(std::find(survivors.begin(), survivors.end(), u));
  }
  // The version is compared after the collapse, which must leave the PolygonVertIDs node unmarked
  // as changed.
  const std::uint32_t stamp = mesh.GetNode("PolygonVertIDs")->GetVersion();

  EXPECT_TRUE(mesh.CollapseEdge(e, 6));

  EXPECT_EQ(CheckLive(mesh), "");
  EXPECT_EQ(mesh.GetNode("PolygonVertIDs")->GetVersion(), stamp);
  EXPECT_EQ(mesh.GetVertsNB(), verts);
  EXPECT_EQ(mesh.GetEdgesNB(), edges);
  EXPECT_EQ(mesh.GetTrisNB(), tris);
  EXPECT_EQ(mesh.GetVert(6).GetID(), kNoID);
  EXPECT_EQ(mesh.GetVert(6).GetEdgesNB(), 0u);
  EXPECT_EQ(mesh.GetTri(t0).GetID(), kNoID);
  EXPECT_EQ(mesh.GetTri(t1).GetID(), kNoID);
  EXPECT_EQ(mesh.GetEdge(e).GetID(), kNoID);
  for (const std::uint32_t u : mergedAway) EXPECT_EQ(mesh.GetEdge(u).GetID(), kNoID);
  // The kept vertex must list its own remaining edges and those taken over from 6, in ascending id
  // order, because survivors comes from a sorted set.
  EXPECT_EQ(EdgeList(mesh.GetVert(5)), survivors);
  // An inner collapse costs two triangles, one vertex and three edges: e and one merged side per
  // triangle. V - E + F changes by -1 + 3 - 2 = 0.
  EXPECT_EQ(LiveTris(mesh), tris - 2);
  EXPECT_EQ(LiveVerts(mesh), verts - 1);
  EXPECT_EQ(CountLive(mesh.GetEdgesArray()), edges - 3);
  // Each partner now carries the triangle its merged side had.
  for (const std::uint32_t u : partners) EXPECT_EQ(mesh.GetEdge(u).GetTrisNB(), 2u);
  // A dead edge cannot be collapsed again.
  EXPECT_EQ(CodeExMessage([&] { mesh.CollapseEdge(e, 5); }),
            "The edge to collapse is not valid. Its internal edge ID is dererenced (CEdge::ID == "
            "-1).");
}

TEST(CMeshUVCollapse, BorderEdgeRemovesOneTriangleAndMergesOneSide) {
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 2, 1);
  mesh.TagVertsWithIndex();
  // The bottom side 1 -> 2 of the second quad; vertex 1 goes into 2.
  const std::uint32_t e = mesh.FindEdge(1, 2);
  ASSERT_EQ(mesh.GetEdge(e).GetTrisNB(), 1u);
  const std::uint32_t tris = mesh.GetTrisNB();
  const std::uint32_t edges = mesh.GetEdgesNB();
  mesh.CollapseEdge(e, 1);
  EXPECT_EQ(CheckLive(mesh), "");
  EXPECT_EQ(LiveTris(mesh), tris - 1);
  // Only one triangle lies on a border edge, so just e and one of that triangle's sides go: 9
  // edges become 7.
  EXPECT_EQ(CountLive(mesh.GetEdgesArray()), edges - 2);
  EXPECT_FALSE(IsLive(mesh.GetVert(1)));
  // The first quad now reaches over to vertex 2.
  std::multiset<Key> keys;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (IsLive(mesh.GetTri(t))) keys.insert(NTZRTest::TriKey(mesh, mesh.GetTri(t)));
  }
  // Triangle (1, 2, 5) is gone, (0, 1, 4) has become (0, 2, 4) and (1, 5, 4) has become (2, 5, 4),
  // while (0, 4, 3) never touched vertex 1. Keys start at the smallest tag and keep the winding,
  // so a flipped triangle would show up here.
  EXPECT_EQ(keys, (std::multiset<Key>{{0, 2, 4}, {0, 4, 3}, {2, 5, 4}}));
}

TEST(CMeshUVCollapse, RefusesBadInputsBeforeChangingAnything) {
  CMeshUVTestMesh mesh;
  // Points on a parabola: no three are in line, so no triangle is degenerate. Vertex 3 stays
  // unconnected, to serve as the wrong vertex below.
  for (int i = 0; i < 4; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.AddTriByVerts(0, 1, 2);
  const std::uint32_t e = mesh.FindEdge(0, 1);
  EXPECT_EQ(CodeExMessage([&] { mesh.CollapseEdge(e, 3); }),
            "The edge to collapse its not connected to the vertex to remove.");

  // A side of the triangle already dead: the message describes the three
  // edges, the collapsed one first, then the sides after its slot.
  mesh.UnlinkEdge(mesh.FindEdge(1, 2));
  // Built after the unlinking, so that the text shows the dead side as CollapseEdge will see it.
  const std::string expected = mesh.GetEdge(0).ToString(1) + "\n" + mesh.GetEdge(1).ToString(1) +
                               "\n" + mesh.GetEdge(2).ToString(1);
  try {
    mesh.CollapseEdge(e, 0);
    ADD_FAILURE() << "collapsed next to a dead edge";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(), expected);
  }
  // The refusal must come before the first change: the edge, its triangle and the link between
  // them are still there.
  EXPECT_TRUE(IsLive(mesh.GetEdge(e)));
  EXPECT_TRUE(IsLive(mesh.GetTri(0)));
  EXPECT_EQ(mesh.GetEdge(e).GetTrisNB(), 1u);
}

TEST(CMeshUVCollapse, ASecondEdgeBetweenTheEndsIsCollapsedInTurn) {
  // Vertices 0 (removed) and 1 (kept) are joined twice: by `first`, with
  // triangles towards 2 and 3, and by `second`, with triangles towards 4
  // and 5.
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 6; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  mesh.TagVertsWithIndex();
  const std::uint32_t first = mesh.AddEdge(0, 1, 0);
  mesh.AddTriByVerts(0, 1, 2);
  mesh.AddTriByVerts(1, 0, 3);
  const std::uint32_t second = mesh.AddEdge(0, 1, 0);
  // Names `second` outright wherever vertex 0 is an end, because a lookup by the two vertices
  // cannot tell it from `first`. The other two sides are new edges.
  auto addOnSecond = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const std::uint32_t ab = a == 0 || b == 0 ? second : mesh.EdgeBetween(a, b);
    mesh.AddTri(ab, mesh.AddEdge(b, c, 0), mesh.AddEdge(c, a, 0), kNoID, 0, false);
  };
  addOnSecond(0, 1, 4);
  addOnSecond(1, 0, 5);
  ASSERT_EQ(mesh.GetEdge(second).GetTrisNB(), 2u);

  mesh.CollapseEdge(first, 0);

  EXPECT_EQ(CheckLive(mesh), "");
  EXPECT_FALSE(IsLive(mesh.GetEdge(second)));
  // Each of the four triangles has both 0 and 1 as corners, so each loses its area and must go,
  // also the two that lie only on `second`.
  EXPECT_EQ(LiveTris(mesh), 0u);
  EXPECT_FALSE(IsLive(mesh.GetVert(0)));
  // Vertex 1 keeps one edge to each of the four other vertices.
  std::multiset<int> others;
  for (const std::uint32_t u : EdgeList(mesh.GetVert(1))) {
    others.insert(Tag(mesh, mesh.GetEdge(u).GetOtherVert(1).GetID()));
  }
  // A multiset, so that a side left unmerged, say 0 -> 2 beside 1 -> 2, would appear as a second
  // 2.
  EXPECT_EQ(others, (std::multiset<int>{2, 3, 4, 5}));
}

TEST(CMeshUVCollapse, TwoTrianglesOnTheSameThreeVertices) {
  // 0 is removed into 1; both triangles on the edge also use 0 -> 2, and
  // reach 2 from 1 by two different edges, each with a triangle outside.
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 5; ++i) mesh.AddVert(CVector3(i, i * i, 0));
  const std::uint32_t e = mesh.AddEdge(0, 1, 0);
  const std::uint32_t removedSide = mesh.AddEdge(0, 2, 0);
  const std::uint32_t keptFirst = mesh.AddEdge(1, 2, 0);
  const std::uint32_t keptSecond = mesh.AddEdge(2, 1, 0);
  // Both triangles share e and removedSide and differ only in their third side, keptFirst or
  // keptSecond. When 0 becomes 1, removedSide falls onto both of these, so three edges have to end
  // up as one.
  mesh.AddTri(e, keptFirst, removedSide, kNoID, 0, false);
  mesh.AddTri(e, removedSide, keptSecond, kNoID, 0, false);
  const std::uint32_t outer =
      mesh.AddTri(keptSecond, mesh.AddEdge(1, 3, 0), mesh.AddEdge(3, 2, 0), kNoID, 0, false);
  const std::uint32_t outerFirst = mesh.AddTriByVerts(2, 1, 4);
  // Makes sure that the lookup by vertices chose keptFirst and not keptSecond, which joins the
  // same two vertices; the counts below depend on it.
  ASSERT_EQ(mesh.GetTri(outerFirst).FindEdge(keptFirst) >= 0, true);

  mesh.CollapseEdge(e, 0);

  EXPECT_EQ(CheckLive(mesh), "");
  EXPECT_FALSE(IsLive(mesh.GetEdge(removedSide)));
  EXPECT_FALSE(IsLive(mesh.GetEdge(keptSecond)));
  // keptFirst loses the collapsed triangle, keeps outerFirst and takes over outer from keptSecond,
  // which makes two again.
  EXPECT_EQ(mesh.GetEdge(keptFirst).GetTrisNB(), 2u);
  EXPECT_GE(mesh.GetTri(outer).FindEdge(keptFirst), 0);
  EXPECT_EQ(LiveTris(mesh), 2u);
}

// Vertices joined to v by a live edge.
std::set<std::uint32_t> Neighbours(const CMeshUV& mesh, std::uint32_t v) {
  std::set<std::uint32_t> around;
  for (const std::uint32_t e : EdgeList(mesh.GetVert(v))) {
    around.insert(mesh.GetEdge(e).GetOtherVert(v).GetID());
  }
  return around;
}

TEST(CMeshUVCollapse, SimplifyingARealMeshKeepsEveryOtherTriangle) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Collapses on a closed mesh, each where the two ends share only the two
  // opposite corners; every surviving triangle must keep its id and its
  // corners, renamed through the merges.
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshFromObj(mesh, NTZRTest::ReadObjPolygons("wingnut.obj"));
  mesh.TagVertsWithIndex();
  // Indexed by triangle id, which works to the end because a collapse never renumbers triangles.
  std::vector<Key> original;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    original.push_back(
        {Tag(mesh, tri.GetVertID(0)), Tag(mesh, tri.GetVertID(1)), Tag(mesh, tri.GetVertID(2))});
  }
  const CMeshUV copy(mesh);  // simplification works on copies
  // Each vertex starts as its own representative, and a merge points the removed one at the kept
  // one. If 3 goes into 7 and later 7 into 9, representative(3) follows 3, 7, 9. The walk ends
  // because a removed vertex is never kept again.
  std::vector<int> mergedInto(mesh.GetVertsNB());
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) mergedInto[v] = static_cast<int>(v);
  auto representative = [&](int v) {
    while (mergedInto[v] != v) v = mergedInto[v];
    return v;
  };
  // The Euler characteristic of the live records, cast to int because the unsigned difference of
  // vertices and edges would wrap below zero.
  auto euler = [&] {
    return static_cast<int>(LiveVerts(mesh)) - static_cast<int>(CountLive(mesh.GetEdgesArray())) +
           static_cast<int>(LiveTris(mesh));
  };
  const int characteristic = euler();

  int collapses = 0;
  // Steps of 7 spread the collapses over the mesh. The bound holds steady, since dead edges keep
  // their slots.
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB() && collapses < 300; e += 7) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    if (!IsLive(edge) || edge.GetTrisNB() != 2) continue;
    const std::uint32_t removed = edge.GetVertID(0);
    const std::uint32_t kept = edge.GetVertID(1);
    std::set<std::uint32_t> opposite;
    for (std::uint32_t k = 0; k < 2; ++k) {
      const CTriUV& tri = edge.GetTri(k);
      for (std::uint32_t c = 0; c < 3; ++c) {
        if (tri.GetVertID(c) != removed && tri.GetVertID(c) != kept)
          opposite.insert(tri.GetVertID(c));
      }
    }
    std::set<std::uint32_t> common;
    const auto a = Neighbours(mesh, removed);
    const auto b = Neighbours(mesh, kept);
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                          std::inserter(common, common.begin()));
    // A further shared neighbour w would leave two edges between the kept vertex and w with no
    // collapsed triangle to merge them, so such edges are skipped. Ends with fewer than four
    // neighbours are left out as well.
    if (common != opposite || opposite.size() != 2 || a.size() < 4 || b.size() < 4) continue;
    // Noted before the collapse, while the record of the removed vertex is still live.
    mergedInto[Tag(mesh, removed)] = Tag(mesh, kept);
    mesh.CollapseEdge(e, removed);
    ++collapses;
  }
  // Guards against passing with hardly any work done, should the filter above reject nearly every
  // edge.
  ASSERT_GT(collapses, 100);
  EXPECT_EQ(CheckLive(mesh), "");
  EXPECT_EQ(euler(), characteristic);
  EXPECT_EQ(LiveTris(mesh), mesh.GetTrisNB() - 2 * collapses);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    const CTriUV& tri = mesh.GetTri(t);
    if (!IsLive(tri)) continue;
    Key expected;
    // Tags equal the original vertex indices, so the noted corners can be renamed directly through
    // the merge chain.
    for (const int v : original[t]) expected.push_back(representative(v));
    // CycleKey brings both sides to the same starting corner, so only the cyclic order of the
    // corners counts, not the slot in which each is stored.
    EXPECT_EQ(NTZRTest::TriKey(mesh, tri), NTZRTest::CycleKey(expected)) << tri.ToString(2);
  }
  // The copy it started from is untouched.
  EXPECT_EQ(LiveTris(copy), copy.GetTrisNB());
  EXPECT_EQ(NTZRTest::CheckMesh(copy), "");
}

}  // namespace
