/*
 * Checks islands, the parts of a mesh that reach vertices, edges, triangles and polygons through
 * their own sub-ids while the elements stay in the document's mesh. An island finds that mesh
 * through its parent table, and its triangles through its island number. Its child values, such as
 * boxes and areas, are made when its table is first read, and several tests count the islands
 * still waiting in order to see which reads cause that. Others change coordinates and check which
 * derived values follow. The shared fixtures are a fan with a quad, and a row of twelve separate
 * triangles.
 */
#include "mesh/csubmesh.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "testsupport/hostilesoups.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cprogress.h"
#include "value/ctransform2.h"

namespace {

using NTZR::CBox3D;
using NTZR::CEdgeUV;
using NTZR::CEx;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTriUV;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::SDoubleSubID;
using NTZRTest::CountIslandsWithDeferredChildren;
using NTZRTest::ThrownMessage;

constexpr double kTolerance = 1e-12;

using NTZRTest::CHandBuiltDocument;

// Island 0: a closed fan of seven triangles (polygons 0 to 6) around vertex 0
// with the ring 1 to 7. Island 1: a unit quad (polygon 7: triangles 7, 8,
// vertices 8 to 11, one diagonal).
void BuildFanAndQuad(CHandBuiltDocument& document) {
  // Vertex 0 is the centre of the fan; the ring follows as vertices 1 to 7.
  std::vector<CVector3> positions = {{0, 0, 0}};
  std::vector<std::vector<std::uint32_t>> polygons;
  for (std::uint32_t i = 0; i < 7; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 7.0;
    positions.emplace_back(std::cos(angle), std::sin(angle), 0.0);
    // The modulo closes the ring: for i = 6 the polygon is 0, 7, 1.
    polygons.push_back({0, 1 + i, 1 + (i + 1) % 7});
  }
  for (const CVector3& corner :
       {CVector3(3, 0, 0), CVector3(4, 0, 0), CVector3(4, 1, 0), CVector3(3, 1, 0)}) {
    positions.push_back(corner);
  }
  polygons.push_back({8, 9, 10, 11});
  document.BuildPolygons(positions, polygons);
  // These lists hold triangle ids, not polygon ids, which is why the one quad polygon contributes
  // both 7 and 8.
  document.LayOutIslands({{0, 1, 2, 3, 4, 5, 6}, {7, 8}});
}

// An island whose outline and loops a test may set (the island rebuild
// fills them otherwise).
class COutlinedIsland : public CSubMesh {
 public:
  using CSubMesh::CSubMesh;
  // Makes the base class's SetOpenings callable from a test.
  void SetOutline(const std::vector<std::uint32_t>& verts,
                  const std::vector<std::uint32_t>& loops) {
    SetOpenings(verts, loops);
  }
};

// Returns the keys in the table's own order, which the callers compare too. Reading the table of
// an island that is still waiting makes its children.
std::vector<std::string> Keys(const CVal& table) {
  std::vector<std::string> keys;
  for (auto it = table.GetTable().begin(); it != table.GetTable().end(); ++it) {
    keys.push_back(it.Key());
  }
  return keys;
}

// ---- A new island --------------------------------------------------------------

TEST(CSubMesh, NewIslandIsVisibleUnnumberedAndEmpty) {
  CRef islands = NTZR::NewValOfType(CVal::TYPE_TABLE);
  CSubMesh island(islands.Get());
  EXPECT_EQ(island.GetParent(), islands.Get());
  // An island has the number -1 until one is assigned, and so refers to no triangle list of the
  // mesh.
  EXPECT_EQ(island.GetIslandID(), -1);
  EXPECT_TRUE(island.HasProperty(CSubMesh::PROPERTY_VISIBLE));
  EXPECT_FALSE(island.HasProperty(CSubMesh::PROPERTY_SELECTED));
  EXPECT_EQ(island.GetVertsNB(), 0u);
  EXPECT_EQ(island.GetEdgesNB(), 0u);
  EXPECT_EQ(island.GetPolysNB(), 0u);
  EXPECT_TRUE(island.GetVertsOnOpening().empty());
  EXPECT_TRUE(island.GetOpeningEdgeSubIDs().empty());
  EXPECT_TRUE(island.IsWholeIsland());
  EXPECT_EQ(&island.GetRealSubMesh(), &island);

  // The comparison covers the order of the children as well as their names, so adding or moving a
  // child means changing this list.
  EXPECT_EQ(Keys(island), (std::vector<std::string>{
                              "UVCoords", "3DCoords", "TopoStable", "Cache", "BBox3D", "TrisArea3D",
                              "Area3D", "BBoxUV", "TrisAreaUV", "AreaUV", "TrisS", "Stretch",
                              "ADMin_ADMax_AQS_AQP", "OverlappedTriIDs", "Genus"}));
  EXPECT_TRUE(island.GetTableByPath("TopoStable").IsEmpty());
  EXPECT_TRUE(island.GetTableByPath("Cache").IsEmpty());
  EXPECT_TRUE(island.GetDoublesByPath("UVCoords").empty());
  EXPECT_TRUE(island.GetDoublesByPath("3DCoords").empty());

  CRef notATable = NTZR::NewVal(1.0);
  // The constructor itself refuses a parent that is no table, so no island object comes into
  // being.
  EXPECT_EQ(ThrownMessage([&] { CSubMesh orphan(notATable.Get()); }),
            "Trying to add parent table which is not a TABLE");
}

// Twelve unconnected triangles, one island each, the way a soup imports.
void BuildSoup(CHandBuiltDocument& document) {
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
  std::vector<std::vector<std::uint32_t>> islands;
  for (std::uint32_t t = 0; t < 12; ++t) {
    // Triangle t spans x from 2t to 2t + 1, which leaves a gap of one unit to the next. It uses
    // vertices 3t to 3t + 2 and has area 0.5; the box, area and vertex numbers in the tests below
    // follow from this.
    const double x = 2.0 * t;
    for (const CVector3& corner : {CVector3(x, 0, 0), CVector3(x + 1, 0, 0), CVector3(x, 1, 0)}) {
      positions.push_back(corner);
    }
    polygons.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    islands.push_back({t});
  }
  document.BuildPolygons(positions, polygons);
  document.LayOutIslands(islands);
}

// A soup of unconnected triangles imports as one island per triangle: an
// island must cost a few hundred bytes, its outline and its one frontier
// loop held inline.
TEST(CSubMesh, ASoupTriangleIslandCostsAFewHundredBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not the one mallinfo2 counts";
#endif
  // Large enough that the average per island is hardly affected by single allocations that do not
  // grow with the number of islands.
  constexpr std::uint32_t kTriangles = 2000;
  const NTZRTest::SPolygonSoup soup = NTZRTest::MakeUnconnectedTriangles(kTriangles);
  CMultiMeshUV mesh(nullptr);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, soup.positions, soup.polygons);
  ASSERT_EQ(mesh.GetIslandsNB(), kTriangles);
  const CSubMesh& island = mesh.GetIsland(0);
  // One loop of three outline vertices is the smallest closed border, the case the inline storage
  // is meant to hold.
  ASSERT_EQ(island.GetOpeningEdgeSubIDs().size(), 1u);
  EXPECT_EQ(island.GetVertsOnOpening().size(), 3u);

  // What dropping the islands gives back: the records, with their outlines
  // and loop lists inline, and the entries of "Islands" (about 215 bytes each
  // with glibc's chunk headers; the handles' counts go back to their own
  // pool); an island not looked into holds no table block. The build ran on this thread, whose
  // arena mallinfo2 reads.
  EXPECT_TRUE(island.HasDeferredChildren());
  const std::size_t before = mallinfo2().uordblks;
  // Releases the island records, so the reference taken above must not be used after this line.
  mesh.Remove("Islands");
  const std::size_t after = mallinfo2().uordblks;
  // The sizes are unsigned: without this check a growth in memory would wrap round to a huge
  // difference in the next line.
  ASSERT_GT(before, after);
  EXPECT_LE((before - after) / kTriangles, 224u);
}

// An island costs no value nodes until its table is looked into; then it has
// the children above, and the look is no change of the island.
TEST(CSubMesh, IslandsMakeTheirChildrenWhenTheirTableIsFirstRead) {
  CHandBuiltDocument document;
  BuildSoup(document);
  // Counting must not read the island tables, or the count itself would end the waiting.
  EXPECT_EQ(CountIslandsWithDeferredChildren(document), 12u);
  // Taken before the first read, so that making the children can be told from a real change of the
  // island.
  const std::uint32_t stamp = document.GetIsland(7).GetVersion();

  // The path leads through the table of island 7, so that island makes its children and the other
  // eleven go on waiting.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("Islands.7.AreaUV"), 0.5);
  EXPECT_EQ(document.GetIsland(7).GetVersion(), stamp);
  EXPECT_FALSE(document.GetIsland(7).HasDeferredChildren());
  EXPECT_EQ(CountIslandsWithDeferredChildren(document), 11u);
  // Island 7 starts at x = 2 * 7 = 14. The box takes its limits in pairs: x from 14 to 15, y from
  // 0 to 1, z flat.
  EXPECT_EQ(document.GetBox3dByPath("Islands.7.BBox3D"), CBox3D(14, 15, 0, 1, 0, 0));
  // Three vertices minus three edges plus one face gives 1.
  EXPECT_EQ(document.GetIntByPath("Islands.7.Genus.Euler"), 1);

  // Copies of an island still waiting wait too, and then show the same.
  const std::unique_ptr<CVal> waiting(document.GetIsland(3).Clone());
  EXPECT_TRUE(waiting->HasDeferredChildren());
  // Keys reads the table of the clone, which makes its children at this point.
  EXPECT_EQ(Keys(*waiting), Keys(document.GetIsland(7)));
  // A copy of a read island takes what was set on it.
  document.GetIsland(7).GetNodeForWrite("TopoStable")->Add("Pack.Locked", NTZR::NewVal(true));
  CSubMesh copy(document.GetNodeForWrite("Islands"));
  copy.Assign(document.GetIsland(7));
  EXPECT_FALSE(copy.HasDeferredChildren());
  EXPECT_TRUE(copy.GetBoolByPath("TopoStable.Pack.Locked"));
  // Assigning from a waiting island also works backwards: the children the copy already had are
  // dropped, the added "Pack" with them, and it waits again.
  copy.Assign(document.GetIsland(4));
  EXPECT_TRUE(copy.HasDeferredChildren());
  EXPECT_FALSE(copy.Exists("TopoStable.Pack"));
}

// The document's boxes and areas over every island read an island without
// children on the spot, and hear of its changes.
TEST(CSubMesh, DocumentSumsLeaveIslandsWithoutChildren) {
  CHandBuiltDocument document;
  BuildSoup(document);
  // The last of the twelve triangles spans x from 22 to 23, which sets the upper limit.
  EXPECT_EQ(document.GetBox3dByPath("BBoxUV"), CBox3D(0, 23, 0, 1, 0, 0));
  EXPECT_EQ(document.GetBox3dByPath("BBox3D"), CBox3D(0, 23, 0, 1, 0, 0));
  // Twelve triangles of area 0.5 add up to 6.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("AreaUV"), 6.0);
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("Area3D"), 6.0);
  CBox3D box;
  // Island 3 spans x from 6 to 7 and island 4 from 8 to 9, so the joint box runs from 6 to 9.
  document.GetIslandsBBoxOf(box, {3, 4}, false);
  EXPECT_EQ(box, CBox3D(6, 9, 0, 1, 0, 0));
  // The stretch figures the colour maps read, too.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("SMax"), 1.0);
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("SAvg"), 1.0);
  EXPECT_EQ(CountIslandsWithDeferredChildren(document), 12u);

  // Island 3 made its children, island 4 has not: both are heard.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("Islands.3.AreaUV"), 0.5);
  // Vertex 9 = 3 * 3 is the first corner of island 3, and vertex 12 = 3 * 4 that of island 4.
  document.GetVert(9).SetUVW(CVector3(6, 3, 0));
  document.GetVert(12).SetUVW(CVector3(-5, 0, 0));
  EXPECT_TRUE(document.GetIsland(4).HasDeferredChildren());
  EXPECT_EQ(document.GetBox3dByPath("BBoxUV"), CBox3D(-5, 23, 0, 3, 0, 0));
  // Island 3 is now (6,3) (7,0) (6,1): area 1; island 4 (-5,0) (9,0) (8,1): 7.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("AreaUV"), 6.0 - 0.5 - 0.5 + 1.0 + 7.0);
  // A move in UV leaves the area in space as it was.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("Area3D"), 6.0);
  // Island 4 grew in UV from 0.5 to 7, a ratio of 14, and the figure is its square root, about
  // 3.74. Island 3 went from 0.5 to 1 and stays below that with the square root of 2.
  EXPECT_DOUBLE_EQ(document.GetDoubleByPath("SMax"), std::sqrt(14.0));
  // Eleven still wait: the document's sums took in the changed island 4 without making its
  // children.
  EXPECT_EQ(CountIslandsWithDeferredChildren(document), 11u);
}

// The compute callback is a plain function with no captured state, so the count has to live
// outside the test.
int g_markerWatchComputes = 0;
void CountMarkerWatchCompute(CVal&) { ++g_markerWatchComputes; }

// A value that depends on every island's UV marker hears of a change of an
// island whether its children were made yet or not.
TEST(CSubMesh, UVChangesAreHeardBeforeAndAfterTheChildrenAreMade) {
  CHandBuiltDocument document;
  BuildSoup(document);
  CRef watch = NTZR::NewValOfType(CVal::TYPE_INT);
  watch->SetComputeCallback(&CountMarkerWatchCompute);
  watch->AddDependencyForEach("UV", "<Islands", "UVCoords");
  document.Add("MarkerWatch", watch);
  // Reset after the value has been added, so that a compute during the setup would not count.
  g_markerWatchComputes = 0;
  // The value is computed on demand, so a change shows in the counter only after a read; the
  // lambda reads first and then returns the count.
  const auto computesAfterRead = [&] {
    document.GetIntByPath("MarkerWatch");
    return g_markerWatchComputes;
  };
  EXPECT_EQ(computesAfterRead(), 1);
  // With no change in between, the second read must be served from the stored result.
  EXPECT_EQ(computesAfterRead(), 1);

  document.GetIsland(5).OnUVChanged();
  // Being told of a change must not make the island's children either.
  EXPECT_TRUE(document.GetIsland(5).HasDeferredChildren());
  EXPECT_EQ(computesAfterRead(), 2);

  // From here on island 5 has its children, so the second half covers the other way a change
  // travels.
  EXPECT_EQ(document.GetBox3dByPath("Islands.5.BBoxUV"), CBox3D(10, 11, 0, 1, 0, 0));
  // Takes a new baseline, since the test makes no demand on whether making the children causes a
  // compute of its own.
  const int beforeChange = computesAfterRead();
  // Vertex 15 = 3 * 5 is the first corner of island 5; it moves from x = 10 to 9, and the box
  // below widens to match.
  document.GetVert(15).SetUVW(CVector3(9, 0, 0));
  EXPECT_EQ(computesAfterRead(), beforeChange + 1);
  EXPECT_EQ(document.GetBox3dByPath("Islands.5.BBoxUV"), CBox3D(9, 11, 0, 1, 0, 0));
}

TEST(CSubMesh, IslandFlagsReportWhatWasSetBefore) {
  CRef islands = NTZR::NewValOfType(CVal::TYPE_TABLE);
  CSubMesh island(islands.Get());
  // Setting and clearing both return whether the whole mask was set before the call, hence false
  // the first time and true the second.
  EXPECT_FALSE(island.SetProperty(CSubMesh::PROPERTY_SELECTED));
  EXPECT_TRUE(island.HasProperty(CSubMesh::PROPERTY_SELECTED));
  EXPECT_TRUE(island.SetProperty(CSubMesh::PROPERTY_SELECTED));
  EXPECT_TRUE(island.ClearProperty(CSubMesh::PROPERTY_SELECTED));
  // Visible but not selected: not both bits were set.
  EXPECT_FALSE(island.ClearProperty(CSubMesh::PROPERTY_VISIBLE | CSubMesh::PROPERTY_SELECTED));
  EXPECT_FALSE(island.HasProperty(CSubMesh::PROPERTY_VISIBLE));
  EXPECT_FALSE(island.SetProperty(CSubMesh::PROPERTY_CUT_WELD | CSubMesh::PROPERTY_HIGHLIGHTED));
  EXPECT_TRUE(island.HasProperty(CSubMesh::PROPERTY_CUT_WELD));
  // An empty mask asks for nothing and so is met whatever bits are set.
  EXPECT_TRUE(island.HasProperty(0));
}

// ---- Element access through sub-ids ----------------------------------------------

TEST(CSubMesh, ElementsAreReachedThroughTheirSubIDs) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  const CSubMesh& fan = document.GetIsland(0);
  const CSubMesh& quad = document.GetIsland(1);

  EXPECT_EQ(fan.GetTrisNB(), 7u);
  EXPECT_EQ(fan.GetVertsNB(), 8u);
  // Seven spokes and seven rim edges make 14. The quad has five edges because its diagonal counts
  // besides the four sides.
  EXPECT_EQ(fan.GetEdgesNB(), 14u);
  EXPECT_EQ(fan.GetPolysNB(), 7u);
  EXPECT_EQ(quad.GetTrisNB(), 2u);
  EXPECT_EQ(quad.GetVertsNB(), 4u);
  EXPECT_EQ(quad.GetEdgesNB(), 5u);
  EXPECT_EQ(quad.GetPolysNB(), 1u);

  // The quad's sub-ids are its own, from 0; its elements are the mesh's.
  EXPECT_EQ(quad.GetVert(0).GetID(), 8u);
  // Compares addresses: the island must hand out the mesh's own vertex, not a copy, or writes
  // through the island would be lost.
  EXPECT_EQ(&quad.GetVert(2), &document.GetVert(quad.GetVert(2).GetID()));
  EXPECT_EQ(quad.GetPoly(0).GetID(), 7u);
  EXPECT_EQ(quad.GetTri(0).GetID(), 7u);
  EXPECT_EQ(quad.GetTri(1).GetID(), 8u);
  EXPECT_EQ(&quad.GetMultiMesh(), &document);

  // Mesh ids and sub-ids must be exact inverses for all four kinds. The quad is the telling case,
  // as its sub-ids and mesh ids differ.
  for (const CSubMesh* island : {&fan, &quad}) {
    for (std::uint32_t s = 0; s < island->GetVertsNB(); ++s) {
      EXPECT_EQ(island->GetVertSubID(island->GetVert(s).GetID()), s);
    }
    for (std::uint32_t s = 0; s < island->GetEdgesNB(); ++s) {
      EXPECT_EQ(island->GetEdgeSubID(island->GetEdge(s).GetID()), s);
    }
    for (std::uint32_t s = 0; s < island->GetTrisNB(); ++s) {
      EXPECT_EQ(island->GetTriSubID(island->GetTri(s).GetID()), s);
    }
    for (std::uint32_t s = 0; s < island->GetPolysNB(); ++s) {
      EXPECT_EQ(island->GetPolySubID(island->GetPoly(s).GetID()), s);
    }
  }

  // The fan's centre has a closed ring; the rim and the quad's corners lie on
  // the border.
  EXPECT_TRUE(fan.IsVertInterior(fan.GetVertSubID(0)));
  EXPECT_FALSE(fan.IsVertInterior(fan.GetVertSubID(3)));
  EXPECT_FALSE(quad.IsVertInterior(0));
}

TEST(CSubMesh, VertTriIDsHoldAllSevenTrianglesOfTheFan) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  const CSubMesh& fan = document.GetIsland(0);
  // The fan has seven triangles around its centre, one more than the 6 in the vector's type, so
  // the result has to hold more than that number.
  NTZR::CMVector<6, std::uint32_t> tris;
  fan.GetVertTriIDs(fan.GetVertSubID(0), tris);
  ASSERT_EQ(tris.size(), 7u);
  // Seven entries and seven distinct values together rule out a triangle that is listed twice
  // while another is left out.
  std::unordered_set<std::uint32_t> distinct;
  for (std::uint32_t i = 0; i < tris.size(); ++i) distinct.insert(tris[i]);
  EXPECT_EQ(distinct, (std::unordered_set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(CSubMesh, AnUnnumberedIslandHasNoTriangles) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  CVal* islands = document.GetNodeForWrite("Islands");
  // Takes the "Islands" table as parent but is not added to it, so it can reach the mesh while its
  // number stays -1.
  CSubMesh unnumbered(islands);
  EXPECT_EQ(unnumbered.GetTrisNB(), 0u);
  EXPECT_EQ(unnumbered.CountWithProperty(NTZR::PRIMTYPE_TRIANGLE, 0), 0u);
  CSubMesh pastTheLists(islands);
  // The document has islands 0 and 1, so number 5 lies past its triangle lists. That must give
  // zero triangles, not a read beyond the end.
  pastTheLists.SetSubIDTables(5, {}, {}, {});
  EXPECT_EQ(pastTheLists.GetTrisNB(), 0u);
  // With no vertices in its tables, nothing can break the flatness, so an empty island counts as
  // flat.
  EXPECT_TRUE(pastTheLists.IsFlatW());
}

// ---- Element flags ---------------------------------------------------------------

TEST(CSubMesh, CountsElementsByTheirFlags) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  document.GetVert(1).SetProperties(document.GetVert(1).GetProperties() | 0x2);
  document.GetVert(8).SetProperties(document.GetVert(8).GetProperties() | 0x2);
  // The flag goes on a triangle and no polygon is touched; the polygon cases below count polygon 3
  // as selected through it.
  document.GetTri(3).SetProperty(CTriUV::PROPERTY_SELECTED);
  document.GetEdge(document.GetTri(3).GetEdgeID(0)).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  const CSubMesh& fan = document.GetIsland(0);
  const CSubMesh& quad = document.GetIsland(1);

  // One row for each count. The excluding field picks which of the two counting methods runs, and
  // exclude is used just when it is true.
  struct SCase {
    const char* name;
    const CSubMesh* island;
    NTZR::PRIMTYPES kind;
    std::uint32_t mask;
    bool excluding;
    std::uint32_t exclude;
    std::uint32_t expected;
  };
  // A mask of 0 accepts any element, so such rows give plain totals or show the effect of the
  // exclusion alone. Excluding 0x40 leaves out the quad's diagonal, 5 - 1 = 4 edges, while the fan
  // has no such edge and keeps its 14. Excluding the selected triangle leaves 7 - 1 = 6.
  const SCase cases[] = {
      {"all triangles", &fan, NTZR::PRIMTYPE_TRIANGLE, 0, false, 0, 7},
      {"all vertices", &fan, NTZR::PRIMTYPE_VERTEX, 0, false, 0, 8},
      {"all edges", &fan, NTZR::PRIMTYPE_EDGE, 0, false, 0, 14},
      {"all polygons", &quad, NTZR::PRIMTYPE_POLYGON, 0, false, 0, 1},
      {"selected vertices", &fan, NTZR::PRIMTYPE_VERTEX, 0x2, false, 0, 1},
      {"selected vertices of the quad", &quad, NTZR::PRIMTYPE_VERTEX, 0x2, false, 0, 1},
      {"selected triangles", &fan, NTZR::PRIMTYPE_TRIANGLE, 0x2, false, 0, 1},
      {"selected edges", &fan, NTZR::PRIMTYPE_EDGE, 0x2, false, 0, 1},
      {"polygons with a selected triangle", &fan, NTZR::PRIMTYPE_POLYGON, 0x2, false, 0, 1},
      {"visible, unselected triangles", &fan, NTZR::PRIMTYPE_TRIANGLE, 0x1, true, 0x2, 6},
      {"edges that are sides", &quad, NTZR::PRIMTYPE_EDGE, 0, true, 0x40, 4},
      {"edges that are sides of the fan", &fan, NTZR::PRIMTYPE_EDGE, 0, true, 0x40, 14},
      {"polygons that fill no hole", &fan, NTZR::PRIMTYPE_POLYGON, 0, true, 0x1, 7},
      {"polygons without a selected triangle", &fan, NTZR::PRIMTYPE_POLYGON, 0, true, 0x2, 6},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t count =
        c.excluding ? c.island->CountWithPropertyExcluding(c.kind, c.mask, c.exclude)
                    : c.island->CountWithProperty(c.kind, c.mask);
    EXPECT_EQ(count, c.expected);
  }
  EXPECT_EQ(fan.CountWithProperty(NTZR::PRIMTYPE_TRIANGLE, 0), fan.GetTrisNB());

  for (const NTZR::PRIMTYPES kind :
       {NTZR::PRIMTYPE_DEFAULT, NTZR::PRIMTYPE_ISLAND, NTZR::PRIMTYPE_ISLANDGROUP}) {
    EXPECT_EQ(ThrownMessage([&] { fan.CountWithProperty(kind, 0); }), "");
    EXPECT_EQ(ThrownMessage([&] { fan.CountWithPropertyExcluding(kind, 0, 0); }), "");
  }
}

TEST(CSubMesh, CollectsElementsWithAFlagInSubIDOrder) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  // Flagged in the order 10, 8, so an ascending result has to come from the island's own order and
  // not from the order of setting.
  for (const std::uint32_t v : {10u, 8u}) {
    document.GetVert(v).SetProperties(document.GetVert(v).GetProperties() | 0x2);
  }
  document.GetTri(8).SetProperty(CTriUV::PROPERTY_SELECTED);
  const CSubMesh& quad = document.GetIsland(1);
  // The diagonal is looked up by its flag, so the test does not depend on where the mesh build
  // puts it among the edges.
  const std::uint32_t diagonalSub = [&] {
    for (std::uint32_t s = 0; s < quad.GetEdgesNB(); ++s) {
      if (quad.GetEdge(s).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) return s;
    }
    return NTZR::kNoID;
  }();
  ASSERT_NE(diagonalSub, NTZR::kNoID);

  // The 99 is no element of the quad. It shows whether the call appends to the list or empties it
  // first: the last argument false keeps it, true drops it.
  std::vector<std::uint32_t> ids = {99};
  quad.CollectVertsWithProperty(0x2, ids, false);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{99, 8, 10}));
  quad.CollectVertsWithProperty(0x2, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{8, 10}));
  quad.CollectVertSubIDsWithProperty(0x2, ids, true);
  // The same two vertices as before, now as positions within the island instead of mesh ids.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{quad.GetVertSubID(8), quad.GetVertSubID(10)}));
  quad.CollectEdgeSubIDsWithProperty(CEdgeUV::PROPERTY_POLY_INTERIOR, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{diagonalSub}));
  quad.CollectEdgesWithProperty(CEdgeUV::PROPERTY_POLY_INTERIOR, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{quad.GetEdge(diagonalSub).GetID()}));
  quad.CollectTrisWithProperty(CTriUV::PROPERTY_SELECTED, ids, true);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{8}));

  // Vertex 8 is in the set already, so collecting it again must leave a single entry beside the
  // new 10.
  std::unordered_set<std::uint32_t> set = {8, 99};
  quad.CollectVertsWithProperty(0x2, set, false);
  EXPECT_EQ(set, (std::unordered_set<std::uint32_t>{8, 10, 99}));
  // A mask of 0 takes both triangles, and true removes the vertex ids left over from the call
  // before.
  quad.CollectTrisWithProperty(0, set, true);
  EXPECT_EQ(set, (std::unordered_set<std::uint32_t>{7, 8}));
  quad.CollectEdgesWithProperty(CEdgeUV::PROPERTY_POLY_INTERIOR, set, true);
  EXPECT_EQ(set, (std::unordered_set<std::uint32_t>{quad.GetEdge(diagonalSub).GetID()}));
}

TEST(CSubMesh, ConstrainedEdgesAreFoundPerIsland) {
  for (const std::uint32_t flag :
       {CEdgeUV::PROPERTY_CONSTRAINED_H, CEdgeUV::PROPERTY_CONSTRAINED_V}) {
    // A fresh document for each flag, so the second round cannot succeed through the flag set in
    // the first.
    CHandBuiltDocument document;
    BuildFanAndQuad(document);
    EXPECT_FALSE(document.GetIsland(1).HasConstrainedEdge());
    // Edge 2 is counted within the quad. The two islands share no edges, so the fan must go on
    // reporting none.
    document.GetIsland(1).GetEdge(2).SetProperty(flag);
    EXPECT_TRUE(document.GetIsland(1).HasConstrainedEdge());
    EXPECT_FALSE(document.GetIsland(0).HasConstrainedEdge());
  }
}

// ---- Geometry ----------------------------------------------------------------------

TEST(CSubMesh, AreasAndEdgeVectorsComeFromTheGivenCoordinates) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  const CSubMesh& quad = document.GetIsland(1);
  // The quad's positions doubled, indexed by vertex sub-id.
  std::vector<CVector3> coords(quad.GetVertsNB());
  for (std::uint32_t s = 0; s < quad.GetVertsNB(); ++s) coords[s] = quad.GetVert(s).GetXYZ() * 2.0;
  // Each half of the unit quad has area 0.5; doubled lengths make that 0.5 * 4 = 2. The mesh's own
  // positions would give 0.5.
  EXPECT_NEAR(quad.GetTriArea(coords, 0), 2.0, kTolerance);
  EXPECT_NEAR(quad.GetTriArea(coords, 1), 2.0, kTolerance);
  for (std::uint32_t e = 0; e < quad.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = quad.GetEdge(e);
    CVector3 vector;
    quad.GetEdgeVector(vector, coords, e);
    // The sign matters: the vector runs from the edge's vertex 0 to its vertex 1.
    const CVector3 expected = (edge.GetVert(1).GetXYZ() - edge.GetVert(0).GetXYZ()) * 2.0;
    EXPECT_NEAR(vector.Distance(expected), 0.0, kTolerance) << e;
  }
}

TEST(CSubMesh, FlatInWUpToOneTenMillionth) {
  struct SCase {
    double w;
    bool flat;
  };
  // The limit itself still counts as flat, on either side of zero; a tenth more does not.
  for (const SCase c : {SCase{0.0, true}, SCase{1e-7, true}, SCase{-1e-7, true},
                        SCase{1.1e-7, false}, SCase{-1.1e-7, false}}) {
    SCOPED_TRACE(c.w);
    CHandBuiltDocument document;
    BuildFanAndQuad(document);
    // Vertex 10 belongs to the quad, so the fan has to stay flat in each case.
    document.GetVert(10).SetW(c.w);
    EXPECT_EQ(document.GetIsland(1).IsFlatW(), c.flat);
    EXPECT_TRUE(document.GetIsland(0).IsFlatW());
  }
}

TEST(CSubMesh, TransformUVMovesTheIslandAndTellsTheMesh) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  // Gives one corner a height, as W would otherwise be 0 throughout and its scaling could not be
  // seen.
  document.GetVert(9).SetW(0.25);
  CSubMesh& quad = document.GetIsland(1);
  // The version of the "UVCoords" marker shows whether the move was announced; values that depend
  // on UV rely on that.
  const std::uint32_t stamp = quad.GetNode("UVCoords")->GetVersion();
  // Scale by 2 about (3, 0): U and V through the planar map, W scaled.
  quad.TransformUV(NTZR::CScale2(2.0, 3.0, 0.0));
  EXPECT_NE(quad.GetNode("UVCoords")->GetVersion(), stamp);
  for (std::uint32_t v = 8; v < 12; ++v) {
    const CVector3& xyz = document.GetVert(v).GetXYZ();
    const CVector3& uvw = document.GetVert(v).GetUVW();
    // UV started out equal to XYZ, so the untouched XYZ serves as the position before the move:
    // the corner at x = 4 ends at 3 + 2 * 1 = 5.
    EXPECT_NEAR(uvw.x, 3.0 + 2.0 * (xyz.x - 3.0), kTolerance) << v;
    EXPECT_NEAR(uvw.y, 2.0 * xyz.y, kTolerance) << v;
  }
  EXPECT_NEAR(document.GetVert(9).GetW(), 0.5, kTolerance);
  // Vertex 1 belongs to the fan and must not have moved with the quad.
  EXPECT_EQ(document.GetVert(1).GetUVW(), document.GetVert(1).GetXYZ());
}

TEST(CSubMesh, CopyXYZToUVWResetsOnlyThisIsland) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  for (std::uint32_t v = 0; v < document.GetVertsNB(); ++v) {
    // Gives every vertex a UVW that differs from its XYZ, in both islands, so a reset can be told
    // from a vertex left alone.
    document.GetVert(v).SetUVW(CVector3(0.5, 0.5, 0.1 * v));
  }
  CSubMesh& fan = document.GetIsland(0);
  const std::uint32_t stamp = fan.GetNode("UVCoords")->GetVersion();
  fan.CopyXYZToUVW();
  EXPECT_NE(fan.GetNode("UVCoords")->GetVersion(), stamp);
  for (std::uint32_t v = 0; v < 8; ++v) {
    EXPECT_EQ(document.GetVert(v).GetUVW(), document.GetVert(v).GetXYZ()) << v;
  }
  // The quad's first vertex keeps the value written above, with 0.1 * 8 = 0.8 as its W.
  EXPECT_EQ(document.GetVert(8).GetUVW(), CVector3(0.5, 0.5, 0.8));
}

// ---- Change markers and derived boxes ----------------------------------------------

TEST(CSubMesh, UVChangeRecomputesTheUVBoxAndLeavesThe3DBox) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  CSubMesh& quad = document.GetIsland(1);
  const CBox3D box3D(3, 4, 0, 1, 0, 0);
  // Reading both boxes first makes sure they are computed and stored, so the later checks can show
  // a stored value staying or being replaced.
  EXPECT_EQ(quad.GetBox3dByPath("BBox3D"), box3D);
  EXPECT_EQ(quad.GetBox3dByPath("BBoxUV"), box3D);
  const std::uint32_t box3DStamp = quad.GetNode("BBox3D")->GetVersion();

  // Written behind the mesh's back: the box is not recomputed until the
  // island hears of the change.
  document.GetVert(9).InitUVW(6, -2, 0);
  EXPECT_EQ(quad.GetBox3dByPath("BBoxUV"), box3D);
  quad.OnUVChanged();
  // Vertex 9 went from (4, 0) to (6, -2), which moves the x limit to 6 and the lower y limit to
  // -2.
  EXPECT_EQ(quad.GetBox3dByPath("BBoxUV"), CBox3D(3, 6, -2, 1, 0, 0));
  EXPECT_EQ(quad.GetBox3dByPath("BBox3D"), box3D);
  // An equal box could also come from a needless recompute; the unchanged version rules that out.
  EXPECT_EQ(quad.GetNode("BBox3D")->GetVersion(), box3DStamp);

  // Through the vertex setters the mesh tells the island.
  document.GetVert(10).SetXYZ(CVector3(5, 5, 5));
  // Vertex 10 went from (4, 1, 0) to (5, 5, 5), while vertex 8 at (3, 0, 0) still holds the lower
  // limits. The UV box keeps its earlier value.
  EXPECT_EQ(quad.GetBox3dByPath("BBox3D"), CBox3D(3, 5, 0, 5, 0, 5));
  EXPECT_EQ(quad.GetBox3dByPath("BBoxUV"), CBox3D(3, 6, -2, 1, 0, 0));
}

// ---- Copies and the mesh link ------------------------------------------------------

TEST(CSubMesh, AssignCopiesTablesOutlineAndFlagsButReachesItsOwnMesh) {
  CHandBuiltDocument source;
  BuildFanAndQuad(source);
  const CSubMesh& quad = source.GetIsland(1);
  // Stands beside the real island 1 with the same parent table, so its outline and flags can be
  // set without altering the document's island.
  COutlinedIsland outlined(source.GetNodeForWrite("Islands"));
  std::vector<std::uint32_t> verts, edges, polys;
  for (std::uint32_t s = 0; s < quad.GetVertsNB(); ++s) verts.push_back(quad.GetVert(s).GetID());
  for (std::uint32_t s = 0; s < quad.GetEdgesNB(); ++s) edges.push_back(quad.GetEdge(s).GetID());
  for (std::uint32_t s = 0; s < quad.GetPolysNB(); ++s) polys.push_back(quad.GetPoly(s).GetID());
  // The number 1 gives it the triangles of the real quad, and the three lists give it the quad's
  // vertices, edges and polygons.
  outlined.SetSubIDTables(1, verts, edges, polys);
  outlined.SetOutline({0, 1, 2, 3}, {0});
  outlined.SetProperty(CSubMesh::PROPERTY_SELECTED | CSubMesh::PROPERTY_CUT_WELD);
  outlined.GetNodeForWrite("TopoStable")->Add("Pack.Locked", NTZR::NewVal(true));
  EXPECT_EQ(&outlined.GetMultiMesh(), &source);

  // A copy of the whole document has the same element ids but its own elements, so the address
  // checks below can tell which mesh an island reaches.
  const std::unique_ptr<CVal> other(source.Clone());
  auto& target = dynamic_cast<CMultiMeshUV&>(*other);
  CSubMesh copy(target.GetNodeForWrite("Islands"));
  // Takes over the contents but not the parent: the copy stays under the target's "Islands" and
  // therefore looks up its elements there.
  copy.Assign(outlined);
  EXPECT_EQ(copy.GetIslandID(), 1);
  const std::span<const std::uint32_t> outline = copy.GetVertsOnOpening();
  EXPECT_EQ(std::vector<std::uint32_t>(outline.begin(), outline.end()),
            (std::vector<std::uint32_t>{0, 1, 2, 3}));
  const auto& loops = copy.GetOpeningEdgeSubIDs();
  EXPECT_EQ(std::vector<std::uint32_t>(loops.begin(), loops.end()), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(copy.HasProperty(CSubMesh::PROPERTY_VISIBLE | CSubMesh::PROPERTY_SELECTED |
                               CSubMesh::PROPERTY_CUT_WELD));
  EXPECT_TRUE(copy.GetBoolByPath("TopoStable.Pack.Locked"));
  ASSERT_EQ(copy.GetVertsNB(), 4u);
  EXPECT_EQ(&copy.GetMultiMesh(), &target);
  EXPECT_EQ(&copy.GetVert(0), &target.GetVert(8));
  EXPECT_EQ(copy.GetTrisNB(), 2u);
  EXPECT_EQ(&copy.GetTri(1), &target.GetTri(8));
  // The derived values of the copy read the copy's own markers and mesh.
  target.GetVert(11).SetUVW(CVector3(-1, 3, 0));
  // Corner 11 of the target moved from (3, 1) to (-1, 3), so the box runs from -1 to 4 and from 0
  // to 3. The source island has the same ids but reads another mesh and keeps its box.
  EXPECT_EQ(copy.GetBox3dByPath("BBoxUV"), CBox3D(-1, 4, 0, 3, 0, 0));
  EXPECT_EQ(outlined.GetBox3dByPath("BBoxUV"), CBox3D(3, 4, 0, 1, 0, 0));
}

TEST(CSubMesh, CloneNeedsAPlaceInAMeshBeforeReachingElements) {
  CHandBuiltDocument document;
  BuildFanAndQuad(document);
  // Clone hands over a bare pointer that the caller must delete, hence the unique_ptr.
  const std::unique_ptr<CVal> cloned(document.GetIsland(1).Clone());
  auto& clone = dynamic_cast<CSubMesh&>(*cloned);
  EXPECT_EQ(clone.GetParent(), nullptr);
  // The number and the sub-id tables are stored in the island itself, so they work without a mesh.
  EXPECT_EQ(clone.GetIslandID(), 1);
  EXPECT_EQ(clone.GetVertsNB(), 4u);

  const std::string missing =
      "Trying to set Parent Owner of CVal but the pointer to that parent is not set.";
  // Reaching an element goes from the island to its parent table and on to that table's parent,
  // the mesh. Here the first step already fails.
  EXPECT_EQ(ThrownMessage([&] { clone.GetVert(0); }), missing);

  // In a table that hangs nowhere: the grandparent is missing.
  CRef table = NTZR::NewValOfType(CVal::TYPE_TABLE);
  clone.SetParent(table.Get());
  EXPECT_EQ(ThrownMessage([&] { clone.GetMultiMesh(); }), missing);

  // In a table under a plain table: the grandparent is not a document mesh.
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // Now both steps succeed, but the second arrives at a plain table, so the failure is a wrong
  // type and no longer a missing parent.
  root->Add("Islands", table);
  EXPECT_EQ(ThrownMessage([&] { clone.GetMultiMesh(); }),
            "Bad Cast when try to get a NTZR::CMultiMeshUV but actual type is NTZR::CVal");

  // In the document's own "Islands" table it finds the mesh.
  clone.SetParent(document.GetNodeForWrite("Islands"));
  EXPECT_EQ(&clone.GetVert(0), &document.GetVert(8));
}

}  // namespace
