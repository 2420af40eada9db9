/*
 * Tests how the mesh keeps its vertices, edges, triangles and polygons linked while they are
 * added, removed, sorted, copied and read from several threads. Small meshes are built vertex by
 * vertex or as grids, and larger ones come from OBJ files; the expected ids and counts follow from
 * the order in which records were added. Two checks recur: CheckMesh returns an empty text for a
 * consistent mesh, and TopologyStamp shows whether an operation counted as a topology change. The
 * arrays computed from the polygons can be read only after NonFillInPolysNB has been set, which
 * SetOwnPolygons does.
 */
#include "mesh/cmeshuv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mesh/ctopoerror.h"
#include "testsupport/cmeshuvtestmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/thrownmessage.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMeshUV;
using NTZR::CPolyUV;
using NTZR::CTriUV;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::kNoID;
using NTZRTest::CMeshUVTestMesh;

constexpr std::uint32_t kFrontier = CEdgeUV::PROPERTY_FRONTIER;
constexpr std::uint32_t kOpening = CEdgeUV::PROPERTY_OPENING;

// Keeps the vertex's own order and its repeats, so comparing two lists also catches a reordered
// ring or a loop edge listed just once.
std::vector<std::uint32_t> EdgeList(const CVertexUV& v) {
  std::vector<std::uint32_t> edges;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) edges.push_back(v.GetEdgeID(i));
  return edges;
}

// Places the points on a rising spiral, one radian and 0.1 in height apart, so that no two
// coincide.
void AddVerts(CMeshUV& mesh, int count) {
  for (int i = 0; i < count; ++i) mesh.AddVert(CVector3(std::cos(i), std::sin(i), 0.1 * i));
}

// Creates the count on first use and overwrites it afterwards, so a test can call this repeatedly
// to change how many polygons the computed arrays cover.
void SetOwnPolygons(CMeshUV& mesh, int count) {
  if (!mesh.Exists("NonFillInPolysNB")) mesh.Add("NonFillInPolysNB", NTZR::NewVal(0));
  mesh.GetIntRefByPath("NonFillInPolysNB") = count;
}

// The version of the PolygonVertIDs node serves as the topology stamp. Looking up the node does
// not compute the array, so this also works before NonFillInPolysNB exists.
std::uint32_t TopologyStamp(const CMeshUV& mesh) {
  return mesh.GetNode("PolygonVertIDs")->GetVersion();
}

TEST(CMeshUV, EdgeBitsFollowTheTrianglesAddedAndRemoved) {
  CMeshUVTestMesh mesh;
  AddVerts(mesh, 4);
  // The edge exists before any triangle does. The triangles added below find it by its two
  // vertices and reuse it, so this id stays valid for the checks.
  const std::uint32_t shared = mesh.AddEdge(0, 1, 0);
  EXPECT_EQ(mesh.GetEdge(shared).GetProperties(), 9u);

  mesh.AddTriByVerts(0, 1, 2);
  EXPECT_EQ(mesh.GetEdge(shared).GetProperties() & (kFrontier | kOpening), kFrontier);
  // This triangle runs from 1 to 0, against the first one, as neighbours with the same orientation
  // do. With two ordinary triangles the edge is neither frontier nor opening.
  const std::uint32_t second = mesh.AddTriByVerts(1, 0, 3);
  EXPECT_EQ(mesh.GetEdge(shared).GetProperties() & (kFrontier | kOpening), 0u);
  // With both flags false the edge outlives its triangle, so the same id can be read again and
  // must have gone back to being a frontier.
  mesh.DelTri(second, false, false);
  EXPECT_EQ(mesh.GetEdge(shared).GetProperties() & (kFrontier | kOpening), kFrontier);

  // One hole-filling triangle beside an ordinary one: an opening, not a frontier.
  mesh.AddTriByVerts(1, 0, 3, CTriUV::PROPERTY_FILLIN);
  EXPECT_EQ(mesh.GetEdge(shared).GetProperties() & (kFrontier | kOpening), kOpening);
  EXPECT_EQ(NTZRTest::CheckMesh(mesh), "");
}

TEST(CMeshUV, AddTriFlipsATriangleThatDisagreesWithItsNeighbour) {
  CMeshUVTestMesh mesh;
  AddVerts(mesh, 4);
  mesh.AddTriByVerts(0, 1, 2);
  // (0, 1, 3) runs along 0 -> 1 like the first triangle.
  const std::uint32_t e01 = mesh.FindEdge(0, 1);
  const std::uint32_t e13 = mesh.AddEdge(1, 3, 0);
  const std::uint32_t e30 = mesh.AddEdge(3, 0, 0);
  // The last argument decides about flipping. Without it the given order is kept, both triangles
  // run from 0 to 1, and the shared edge reports the conflict.
  const std::uint32_t kept = mesh.AddTri(e01, e13, e30, kNoID, 0, false);
  EXPECT_TRUE(mesh.GetEdge(e01).HasOrientationConflict());
  // The conflicting triangle has to go first, so that the second attempt again meets just one
  // neighbour on the shared edge.
  mesh.DelTri(kept, false, false);
  const std::uint32_t flipped = mesh.AddTri(e01, e13, e30, kNoID, 0, true);
  EXPECT_FALSE(mesh.GetEdge(e01).HasOrientationConflict());
  const CTriUV& tri = mesh.GetTri(flipped);
  // The corners 0, 1, 3 have become 1, 0, 3: the shared edge is now walked from 1 to 0, and the
  // third corner keeps its place.
  EXPECT_EQ(tri.GetVertID(0), 1u);
  EXPECT_EQ(tri.GetVertID(1), 0u);
  EXPECT_EQ(tri.GetVertID(2), 3u);
}

TEST(CMeshUV, RefreshVertAdjacencySortsEveryRingOfAClosedMesh) {
  TESSORA_REQUIRE_MESH_FOLDER();
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshFromObj(mesh, NTZRTest::ReadObjPolygons("spot_control_mesh.obj"));
  const std::uint32_t stamp = TopologyStamp(mesh);
  // Sorting changes the order of a vertex's lists, not what is connected, so the stamp must stay
  // where it was.
  mesh.RefreshVertAdjacency();
  EXPECT_EQ(TopologyStamp(mesh), stamp);
  ASSERT_GT(mesh.GetVertsNB(), 0u);
  for (std::uint32_t i = 0; i < mesh.GetVertsNB(); ++i) {
    const CVertexUV& v = mesh.GetVert(i);
    const std::uint32_t n = v.GetEdgesNB();
    // In a closed mesh the triangles go all the way round each vertex, so it is interior and has
    // as many triangles as edges. At an open border there would be one edge more.
    ASSERT_TRUE(v.IsInterior()) << v.ToString(2);
    ASSERT_EQ(v.GetTrisNB(), n) << v.ToString(2);
    for (std::uint32_t k = 0; k < n; ++k) {
      // Triangle k lies between edges k and k + 1, wrapping around.
      const CTriUV& tri = v.GetTri(k);
      EXPECT_GE(tri.FindEdge(v.GetEdgeID(k)), 0) << v.ToString(2);
      // The wrap closes the ring: with six edges, triangle 5 lies between edge 5 and edge 0.
      EXPECT_GE(tri.FindEdge(v.GetEdgeID((k + 1) % n)), 0) << v.ToString(2);
    }
  }
}

TEST(CMeshUV, RefreshVertAdjacencyRefusesTwoFansTouchingAtOneVertex) {
  CMeshUVTestMesh mesh;
  AddVerts(mesh, 5);
  mesh.AddTriByVerts(0, 1, 2);
  // The two triangles share vertex 0 but no edge. Its edges to 1 and 2 form one fan and those to 3
  // and 4 another, so no single walk around the vertex covers the four.
  mesh.AddTriByVerts(0, 3, 4);
  const std::vector<std::uint32_t> order = EdgeList(mesh.GetVert(0));
  EXPECT_EQ(NTZRTest::CodeExMessage([&] { mesh.RefreshVertAdjacency(); }),
            "Non manifold vertex, Bad mesh input ?");
  // A refused sort must leave the vertex as it found it, with its edges in the old order.
  EXPECT_EQ(EdgeList(mesh.GetVert(0)), order);
  EXPECT_FALSE(mesh.GetVert(0).IsInterior());
}

TEST(CMeshUV, PrimitivesLinkTheRecordsToTheMesh) {
  CMeshUVTestMesh mesh;
  const std::uint32_t a = mesh.AddVert(CVector3(1, 2, 3));
  // A vertex made from a point starts with that point as both its UV and its space position.
  EXPECT_EQ(mesh.GetVert(a).GetUVW(), CVector3(1, 2, 3));
  EXPECT_EQ(mesh.GetVert(a).GetXYZ(), CVector3(1, 2, 3));
  EXPECT_EQ(mesh.GetVert(a).GetProperties(), CVertexUV::PROPERTY_VISIBLE);

  // A loop edge is listed twice by its vertex.
  const std::uint32_t loop = mesh.AddEdge(a, a, 0);
  EXPECT_EQ(EdgeList(mesh.GetVert(a)), (std::vector<std::uint32_t>{loop, loop}));
  const std::uint32_t b = mesh.AddVert(CVector3(0, 0, 0));
  const std::uint32_t e = mesh.AddEdge(a, b, CEdgeUV::PROPERTY_POLY_INTERIOR);
  EXPECT_EQ(mesh.GetEdge(e).GetProperties(), 9u | CEdgeUV::PROPERTY_POLY_INTERIOR);
  EXPECT_EQ(mesh.GetEdge(e).GetSisterEdgeID(), kNoID);

  // A copied record keeps its word, coordinates and lists, with a new id.
  CVertexUV& source = mesh.GetVert(a);
  // This replaces the word, so the VISIBLE bit that a new vertex starts with is gone here and must
  // be missing from the copy too.
  source.SetProperties(CVertexUV::PROPERTY_SELECTED | CVertexUV::PROPERTY_PINNED);
  // Only the UV side moves; the space position stays at (1, 2, 3), so the copy has to carry two
  // different coordinates.
  source.InitUVW(0.5, 0.25, 0);
  const std::uint32_t copy = mesh.AddVert(source);
  const CVertexUV& copied = mesh.GetVert(copy);
  EXPECT_EQ(copied.GetID(), copy);
  EXPECT_EQ(copied.GetMesh(), &mesh);
  EXPECT_EQ(copied.GetProperties(), CVertexUV::PROPERTY_SELECTED | CVertexUV::PROPERTY_PINNED);
  EXPECT_EQ(copied.GetUVW(), CVector3(0.5, 0.25, 0));
  EXPECT_EQ(copied.GetXYZ(), CVector3(1, 2, 3));
  // The list is taken over as it stands, with the loop twice and then e, although these edges were
  // created between a and b and not for the copy.
  EXPECT_EQ(EdgeList(copied), (std::vector<std::uint32_t>{loop, loop, e}));
}

TEST(CMeshUV, FindEdgeGivesTheFirstEdgeOfTheFirstVertex) {
  CMeshUVTestMesh mesh;
  AddVerts(mesh, 3);
  EXPECT_EQ(mesh.FindEdge(0, 1), kNoID);
  // This edge comes first in the list of vertex 0 but leads to 2, so the search must pass over it.
  mesh.AddEdge(0, 2, 0);
  // Stored from 1 to 0, yet it must be found in both directions. The parallel edge added next
  // comes later in both vertices' lists and is not returned.
  const std::uint32_t first = mesh.AddEdge(1, 0, 0);
  mesh.AddEdge(0, 1, 0);
  EXPECT_EQ(mesh.FindEdge(0, 1), first);
  EXPECT_EQ(mesh.FindEdge(1, 0), first);
  EXPECT_EQ(mesh.FindEdge(1, 2), kNoID);
}

TEST(CMeshUV, TopologyStampMovesWithTheTopologyOnly) {
  CMeshUVTestMesh mesh;
  // Setting the count here, before any stamp is taken, lets the arrays be read later without an
  // exception and keeps this write out of the comparisons.
  SetOwnPolygons(mesh, 0);
  const std::uint32_t meshStamp = mesh.GetVersion();
  std::uint32_t stamp = TopologyStamp(mesh);
  mesh.AddVert(CVector3(0, 0, 0));
  EXPECT_NE(TopologyStamp(mesh), stamp);
  EXPECT_NE(mesh.GetVersion(), meshStamp);
  mesh.AddVert(CVector3(1, 0, 0));

  stamp = TopologyStamp(mesh);
  mesh.AddEdge(0, 1, 0);
  EXPECT_NE(TopologyStamp(mesh), stamp);

  // Reading the arrays is not a change.
  stamp = TopologyStamp(mesh);
  mesh.GetIntsByPath("PolygonVertIDs");
  mesh.GetIntsByPath("PolygonSizes");
  EXPECT_EQ(TopologyStamp(mesh), stamp);

  // Neither are the operations that leave the stamp to their callers.
  const std::uint32_t isolated = mesh.AddVert(CVector3(2, 0, 0));
  stamp = TopologyStamp(mesh);
  mesh.DelVert(isolated);
  mesh.RefreshVertAdjacency();
  mesh.UnlinkEdge(0);
  EXPECT_EQ(TopologyStamp(mesh), stamp);

  // Callers of such operations advance the stamp themselves through this call.
  mesh.TouchTopology();
  EXPECT_NE(TopologyStamp(mesh), stamp);
}

TEST(CMeshUV, ComputedArraysDescribeTheOwnPolygonsAndTriangles) {
  CMeshUVTestMesh mesh;
  for (int i = 0; i < 6; ++i) mesh.AddVert(CVector3(i, i % 2, 0));
  // A fan splits the polygon from its first corner, here into (0, 1, 2) and (0, 2, 3), which is
  // the order expected in TriangleVertIDs below.
  mesh.AddFanPolygon({0, 1, 2, 3});
  mesh.AddFanPolygon({2, 1, 4});
  // A hole filler comes last and is not the mesh's own.
  mesh.AddFanPolygon({3, 2, 4, 5}, CTriUV::PROPERTY_FILLIN, CPolyUV::PROPERTY_FILLIN);
  mesh.GetVert(5).InitUVW(0.5, 0.75, 1);

  // Without NonFillInPolysNB the arrays have no bound, and reading them throws instead of
  // returning an empty list.
  EXPECT_THROW(mesh.GetIntsByPath("PolygonSizes"), CVal::CExNotFound);
  EXPECT_THROW(mesh.GetIntsByPath("PolygonVertIDs"), CVal::CExNotFound);
  SetOwnPolygons(mesh, 2);

  EXPECT_EQ(mesh.GetIntsByPath("PolygonSizes"), (std::vector<int>{4, 3}));
  EXPECT_EQ(mesh.GetIntsByPath("PolygonVertIDs"), (std::vector<int>{0, 1, 2, 3, 2, 1, 4}));
  // The three triangles of the first two polygons appear; the two marked FILLIN do not.
  EXPECT_EQ(mesh.GetIntsByPath("TriangleVertIDs"), (std::vector<int>{0, 1, 2, 0, 2, 3, 2, 1, 4}));
  const std::vector<double> uv = mesh.GetDoublesByPath("UVCoords");
  // Three numbers for each of the six vertices, including vertex 5, which just the hole filler
  // uses. Component c of vertex v is at 3 * v + c, so vertex 5 starts at 15.
  ASSERT_EQ(uv.size(), 18u);
  EXPECT_EQ(uv[3], 1.0);  // vertex 1's U, which starts as its X
  EXPECT_EQ(uv[4], 1.0);
  EXPECT_EQ(uv[15], 0.5);
  EXPECT_EQ(uv[16], 0.75);
  EXPECT_EQ(uv[17], 1.0);

  // The arrays follow the mesh at every read; a count beyond the polygons is
  // bounded by them.
  mesh.AddTriByVerts(4, 1, 0);
  // The new triangle is not a hole filler, so it joins the other three: 4 * 3 = 12 ids. It is
  // listed although the polygon count has not changed.
  EXPECT_EQ(mesh.GetIntsByPath("TriangleVertIDs").size(), 12u);
  SetOwnPolygons(mesh, 1);
  EXPECT_EQ(mesh.GetIntsByPath("PolygonSizes"), (std::vector<int>{4}));
  SetOwnPolygons(mesh, 7);
  // Polygons are chosen by position alone. A count of 7 is cut to the three that exist, and this
  // takes in the hole filler, whose size is the last 4.
  EXPECT_EQ(mesh.GetIntsByPath("PolygonSizes"), (std::vector<int>{4, 3, 4}));
}

TEST(CMeshUV, CountsByPropertyAndKind) {
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 3, 2);
  mesh.GetTri(0).SetProperty(CTriUV::PROPERTY_SELECTED);
  mesh.GetTri(1).SetProperty(CTriUV::PROPERTY_SELECTED);
  mesh.GetTri(2).SetProperty(CTriUV::PROPERTY_SELECTED);
  // Triangle 2 is now selected but hidden, while triangle 3 of the same quad is visible and
  // unselected. Quad 1 still counts both as selected and as visible, so one triangle with the bit
  // is enough for a polygon.
  mesh.GetTri(2).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  mesh.GetPoly(5).SetProperty(CPolyUV::PROPERTY_FILLIN);
  mesh.GetVert(4).SetProperties(mesh.GetVert(4).GetProperties() | CVertexUV::PROPERTY_PINNED);

  // The first expected count takes the records that hold the mask; the second drops those that
  // also hold the exclusion. For triangles, three are selected and two of these are visible, which
  // leaves 1.
  struct SCase {
    NTZR::PRIMTYPES kind;
    std::uint32_t mask;
    std::uint32_t exclude;
    std::uint32_t all;       // CountWithProperty (kind, mask)
    std::uint32_t excluded;  // CountWithPropertyExcluding (kind, mask, exclude)
  };
  // A grid of 3 by 2 quads has 12 vertices and 3 * 3 + 4 * 2 = 17 quad sides, 10 of them on the
  // outline; each quad adds one interior diagonal. Two of the six quads hold a selected triangle,
  // so 4 visible ones remain once those are excluded.
  const std::vector<SCase> cases = {
      {NTZR::PRIMTYPE_VERTEX, 0, CVertexUV::PROPERTY_PINNED, 12, 11},
      {NTZR::PRIMTYPE_EDGE, 0, CEdgeUV::PROPERTY_POLY_INTERIOR, mesh.GetEdgesNB(), 17},
      {NTZR::PRIMTYPE_EDGE, kFrontier, 0, 10, 10},
      {NTZR::PRIMTYPE_TRIANGLE, CTriUV::PROPERTY_SELECTED, CTriUV::PROPERTY_VISIBLE, 3, 1},
      // Polygons: SELECTED and VISIBLE are read on their triangles.
      {NTZR::PRIMTYPE_POLYGON, CPolyUV::PROPERTY_SELECTED, CPolyUV::PROPERTY_FILLIN, 2, 2},
      {NTZR::PRIMTYPE_POLYGON, CPolyUV::PROPERTY_VISIBLE, CPolyUV::PROPERTY_SELECTED, 6, 4},
      // An empty exclusion excludes nothing, as for the other kinds.
      {NTZR::PRIMTYPE_POLYGON, CPolyUV::PROPERTY_FILLIN, 0, 1, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mask " << c.mask);
    EXPECT_EQ(mesh.CountWithProperty(c.kind, c.mask), c.all);
    EXPECT_EQ(mesh.CountWithPropertyExcluding(c.kind, c.mask, c.exclude), c.excluded);
  }
  // Kinds that cannot be counted throw, and so does a number that is merely cast to the enum. The
  // try block is there because the message must be seen to be empty, not just the type.
  for (const NTZR::PRIMTYPES kind :
       {NTZR::PRIMTYPE_DEFAULT, NTZR::PRIMTYPE_ISLAND, NTZR::PRIMTYPE_ISLANDGROUP,
        static_cast<NTZR::PRIMTYPES>(42)}) {
    try {
      mesh.CountWithProperty(kind, 0);
      ADD_FAILURE() << "kind " << kind << " counted";
    } catch (const NTZR::CEx& error) {
      EXPECT_EQ(error.GetMessage(), "");
    }
    EXPECT_THROW(mesh.CountWithPropertyExcluding(kind, 0, 0), NTZR::CEx);
  }
}

TEST(CMeshUV, SelectionGrowAndBorderTriangles) {
  // A 3 x 1 strip of quads; select the middle quad (triangles 2 and 3).
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshGrid(mesh, 3, 1);
  mesh.RefreshVertAdjacency();
  for (std::uint32_t t : {2u, 3u}) mesh.GetTri(t).SetProperty(CTriUV::PROPERTY_SELECTED);

  std::vector<std::uint32_t> border;
  mesh.GetSelectionBorderTris(border);
  // Both lie on the open border and both touch an unselected visible
  // neighbour: each is listed twice.
  EXPECT_EQ(border, (std::vector<std::uint32_t>{2, 2, 3, 3}));

  // Growing lists every unselected triangle around each selected corner, as
  // often as it is met: vertex 1 meets triangle 0; vertex 2 meets 4 and 5;
  // vertex 6 meets 5; then vertex 1 again, 6 again, and vertex 5 meets 0
  // and 1.
  std::vector<std::uint32_t> grow;
  mesh.GetSelectionGrowTris(grow);
  // Sorted so that the check depends on how often a triangle is listed, not on the order in which
  // the corners are visited.
  std::sort(grow.begin(), grow.end());
  EXPECT_EQ(grow, (std::vector<std::uint32_t>{0, 0, 0, 1, 4, 5, 5, 5}));

  // A hidden neighbour makes no rim, but growing still lists it.
  mesh.GetTri(0).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  mesh.GetSelectionBorderTris(border);
  // Triangle 3 loses its entry for the side shared with triangle 0 and keeps the one for its open
  // side 5-6. The old list was replaced, not extended.
  EXPECT_EQ(border, (std::vector<std::uint32_t>{2, 2, 3}));
  mesh.GetSelectionGrowTris(grow);
  EXPECT_EQ(std::count(grow.begin(), grow.end(), 0u), 3);

  // A hidden selected triangle is not part of the selection.
  mesh.GetTri(3).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  mesh.GetSelectionBorderTris(border);
  EXPECT_EQ(border, (std::vector<std::uint32_t>{2, 2}));
  mesh.GetSelectionGrowTris(grow);
  std::sort(grow.begin(), grow.end());
  // Just the corners 1, 2 and 6 of triangle 2 are walked now: 1 meets 0, 2 meets 4 and 5, and 6
  // meets 5. Triangle 3 is hidden but still carries the selected bit, so it is not offered for
  // growing.
  EXPECT_EQ(grow, (std::vector<std::uint32_t>{0, 4, 5, 5}));
}

TEST(CMeshUV, AssignAndCloneCopyEveryRecordIntoTheTarget) {
  TESSORA_REQUIRE_MESH_FOLDER();
  auto source = std::make_unique<CMeshUVTestMesh>();
  NTZRTest::BuildMeshFromObj(*source, NTZRTest::ReadObjPolygons("suzanne_uv.obj"));
  source->RefreshVertAdjacency();
  // Gives the source an error, so that the empty error lists of both copies show that errors are
  // left behind.
  source->GetTopoErrorsForWrite().AddError(NTZR::CTopoError(
      1, "The 2 polygons connected to the edge have different orientation", 1, 2, false));
  source->Add("NonFillInPolysNB", NTZR::NewVal(static_cast<int>(source->GetPolysNB())));
  ASSERT_EQ(source->GetTopoErrors().GetErrorsNB(), 1u);

  const std::unique_ptr<CVal> clonedValue(source->Clone());
  // The clone is handed back as a plain value. The cast checks that it really is a mesh, while
  // clonedValue keeps ownership.
  auto* clone = dynamic_cast<CMeshUV*>(clonedValue.get());
  ASSERT_NE(clone, nullptr);
  CMeshUV assigned;
  const std::uint32_t stamp = TopologyStamp(assigned);
  assigned.Assign(*source);
  EXPECT_NE(TopologyStamp(assigned), stamp);

  for (CMeshUV* copy : {clone, &assigned}) {
    EXPECT_TRUE(copy->GetTopoErrors().IsEmpty());
    EXPECT_EQ(copy->GetIntByPath("NonFillInPolysNB"), static_cast<int>(source->GetPolysNB()));
    EXPECT_EQ(NTZRTest::CheckMesh(*copy), "");
    ASSERT_EQ(copy->GetVertsNB(), source->GetVertsNB());
    ASSERT_EQ(copy->GetEdgesNB(), source->GetEdgesNB());
    ASSERT_EQ(copy->GetTrisNB(), source->GetTrisNB());
    ASSERT_EQ(copy->GetPolysNB(), source->GetPolysNB());
    for (std::uint32_t v = 0; v < copy->GetVertsNB(); ++v) {
      EXPECT_EQ(EdgeList(copy->GetVert(v)), EdgeList(source->GetVert(v)));
      EXPECT_EQ(copy->GetVert(v).GetXYZ(), source->GetVert(v).GetXYZ());
      EXPECT_EQ(copy->GetVert(v).GetTrisNB(), source->GetVert(v).GetTrisNB());
    }
    for (std::uint32_t e = 0; e < copy->GetEdgesNB(); ++e) {
      EXPECT_EQ(copy->GetEdge(e).ToString(2), source->GetEdge(e).ToString(2));
    }
    for (std::uint32_t t = 0; t < copy->GetTrisNB(); ++t) {
      EXPECT_EQ(copy->GetTri(t).ToString(2), source->GetTri(t).ToString(2));
    }
    EXPECT_EQ(copy->GetIntsByPath("PolygonVertIDs"), source->GetIntsByPath("PolygonVertIDs"));
  }
  // The source keeps its errors.
  EXPECT_EQ(source->GetTopoErrors().GetErrorsNB(), 1u);

  // Editing a copy leaves the source alone, and the copy outlives it.
  const std::uint32_t tris = source->GetTrisNB();
  clone->DelPoly(0);
  clone->GetVert(3).SetUVW(CVector3(9, 9, 9));
  EXPECT_EQ(source->GetTrisNB(), tris);
  EXPECT_NE(source->GetVert(3).GetUVW(), CVector3(9, 9, 9));
  // With the source destroyed, a record in a copy that still pointed into it would be left
  // dangling. Both copies must pass the full check on their own.
  source.reset();
  EXPECT_EQ(NTZRTest::CheckMesh(*clone), "");
  EXPECT_EQ(NTZRTest::CheckMesh(assigned), "");

  // Assigning a mesh to itself keeps it.
  const std::uint32_t polys = assigned.GetPolysNB();
  // A target that dropped its records before copying would end up empty when it is its own source.
  assigned.Assign(assigned);
  EXPECT_EQ(assigned.GetPolysNB(), polys);
}

TEST(CMeshUV, ConcurrentReadersShareColdCornerCaches) {
  TESSORA_REQUIRE_MESH_FOLDER();
  // Parallel loops read records that nobody has read since the last edit:
  // several threads fill the same triangle and polygon corner caches at once
  // (pentagons keep theirs partly on the heap). Run under ThreadSanitizer
  // this shows any race; here it checks that every reader gets the corners.
  CMeshUVTestMesh mesh;
  NTZRTest::BuildMeshFromObj(mesh, NTZRTest::ReadObjPolygons("spot_control_mesh.obj"));
  // The corners are gathered here on one thread, triangles first and then polygons. The readers
  // append in the same order, so the lists can be compared whole.
  std::vector<std::uint32_t> expected;
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) expected.push_back(mesh.GetTri(t).DoGetVertID(k));
  }
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    for (std::uint32_t i = 0; i < mesh.GetPoly(p).GetEdgesNB(); ++i) {
      expected.push_back(mesh.GetPoly(p).GetVertID(i));
    }
  }
  const CMeshUV& shared = mesh;
  constexpr int kThreads = 6;
  for (int round = 0; round < 20; ++round) {
    // Empties the caches again for each round. This runs while no reader is alive, as the threads
    // of the round before have been joined.
    for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) mesh.GetTri(t).InvalidateVertIDs();
    for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) mesh.GetPoly(p).InvalidateVertIDs();
    // Holds the readers until all six have started, so that they reach the cold caches together
    // instead of one after another.
    std::latch start(kThreads);
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> readers;
    for (int r = 0; r < kThreads; ++r) {
      // The reader number is captured by value because the loop goes on changing it. The rest is
      // captured by reference and outlives the threads, which are joined in the same round.
      readers.emplace_back([&, r] {
        start.arrive_and_wait();
        for (std::uint32_t t = 0; t < shared.GetTrisNB(); ++t) {
          for (std::uint32_t k = 0; k < 3; ++k) seen[r].push_back(shared.GetTri(t).GetVertID(k));
        }
        for (std::uint32_t p = 0; p < shared.GetPolysNB(); ++p) {
          const CPolyUV& polygon = shared.GetPoly(p);
          for (std::uint32_t i = 0; i < polygon.GetEdgesNB(); ++i) {
            // Each reader writes to its own list. If FindVert then disagrees about the position,
            // the entry is overwritten with kNoID, and the comparison after the join fails.
            seen[r].push_back(polygon.GetVertID(i));
            // FindVert walks the same cache.
            if (polygon.FindVert(polygon.GetVertID(i)) != i) seen[r].back() = kNoID;
          }
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (int r = 0; r < kThreads; ++r) ASSERT_EQ(seen[r], expected) << "round " << round;
  }
  // The caches were left filled and right.
  EXPECT_EQ(NTZRTest::CheckMesh(mesh), "");
}

TEST(CMeshUV, SizeInMemAddsTheRecordEstimates) {
  CMeshUVTestMesh mesh;
  EXPECT_EQ(mesh.GetSizeInMem(), 0u);
  // The points are (0, 0), (1, 0), (0, 1) and (1, 1), so the polygon has to visit them as 0, 1, 3,
  // 2 to go round the square.
  for (int i = 0; i < 4; ++i) mesh.AddVert(CVector3(i % 2, i / 2, 0));
  mesh.AddFanPolygon({0, 1, 3, 2});
  mesh.RefreshVertAdjacency();
  // Cached corners count towards the size, so the cache must be filled before the estimate is
  // taken.
  mesh.GetPoly(0).GetVertID(0);  // fills the corner cache
  // Vertices 0 and 3 have 3 edges and 2 triangles, 1 and 2 have 2 and 1;
  // 5 edges, 2 triangles, one quad with its 4 cached corners.
  const std::uint32_t verts = 2 * (133 + 4 * 5) + 2 * (133 + 4 * 3);
  // Vertex records grow by 4 for each edge or triangle listed: 133 + 4 * 5 = 153 and 133 + 4 * 3 =
  // 145, two of each, make 596. With 180 for the edges, 32 for the triangles and 44 for the quad
  // the total is 852.
  EXPECT_EQ(mesh.GetSizeInMem(), verts + 5 * 36 + 2 * 16 + (12 + 4 * 8));
}

}  // namespace
