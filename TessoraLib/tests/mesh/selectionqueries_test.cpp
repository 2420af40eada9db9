/*
 * Tests the queries that turn island and element flags into id lists, UV lists and bounding boxes.
 * An island filter runs first and picks islands by visibility and selection, falling back to
 * unselected ones on request; the element flags are then tested inside those islands. Most tests
 * use a small document whose vertex, polygon and island ids are known in advance, set flags on it
 * and compare whole results. The last one uses larger grids to check that the thread count does
 * not change a list or its order.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/objtestreader.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CBox3D;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CVector3;

constexpr std::uint32_t kIslandVisible = CSubMesh::PROPERTY_VISIBLE;
constexpr std::uint32_t kIslandSelected = CSubMesh::PROPERTY_SELECTED;
// Used for box limits that are compared one by one; whole boxes are compared exactly.
constexpr double kTol = 1e-12;

// Three islands: island 0 a strip of two quads (x 0..2, vertices 0..5),
// island 1 a quad at x 10..11, island 2 a quad at x 20..21. Positions double
// as UVW, with W 0.
class SelectionQueriesTest : public ::testing::Test {
 protected:
  // The quads of different islands share no vertex, which is what separates them. The tests rely
  // on the resulting ids: vertices 6 to 9 form polygon 2 in island 1, and vertices 10 to 13 form
  // polygon 3 in island 2.
  void SetUp() override {
    const std::vector<CVector3> positions = {
        {0, 0, 0},  {1, 0, 0},  {2, 0, 0},  {0, 1, 0},  {1, 1, 0},  {2, 1, 0},  {10, 0, 0},
        {11, 0, 0}, {11, 1, 0}, {10, 1, 0}, {20, 0, 0}, {21, 0, 0}, {21, 1, 0}, {20, 1, 0}};
    const std::vector<std::vector<std::uint32_t>> quads = {
        {0, 1, 4, 3}, {1, 2, 5, 4}, {6, 7, 8, 9}, {10, 11, 12, 13}};
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
    ASSERT_EQ(Mesh().GetIslandsNB(), 3u);
    ASSERT_EQ(Mesh().GetVertsNB(), 14u);
  }

  // The cast holds because m_mesh is created as a CMultiMeshUV and never replaced.
  CMultiMeshUV& Mesh() { return static_cast<CMultiMeshUV&>(*m_mesh); }
  // Replaces both flags at once: they are cleared first, so passing 0 leaves the island hidden and
  // unselected. Other properties are kept.
  void SetIslandFlags(std::uint32_t island, std::uint32_t flags) {
    CSubMesh& subMesh = Mesh().GetIsland(island);
    subMesh.ClearProperty(kIslandVisible | kIslandSelected);
    subMesh.SetProperty(flags);
  }
  void SelectVert(std::uint32_t v) {
    auto& vert = Mesh().GetVert(v);
    // SetProperties writes the whole flag word, so the old flags are added back in. Without them
    // the vertex would lose its visible flag and drop out of the queries.
    vert.SetProperties(vert.GetProperties() | NTZR::CVertexUV::PROPERTY_SELECTED);
  }

  // Keeps the document alive for the whole test.
  CRef m_mesh{new CMultiMeshUV(nullptr)};
};

TEST_F(SelectionQueriesTest, IslandFilterFollowsTheThreeFlags) {
  struct SCase {
    std::uint32_t flags0, flags1, flags2;
    bool filterSelected, filterVisible, allIfNone;
    std::vector<std::uint32_t> expected;
    bool expectedResult;
  };
  constexpr std::uint32_t V = kIslandVisible, S = kIslandSelected;
  // In each row the flags of islands 0 to 2 come first, then the three filter arguments, the
  // expected ids and the expected return value.
  const std::vector<SCase> cases = {
      // Nothing selected: all visible islands, and false.
      {V, V, 0, true, true, true, {0, 1}, false},
      // ... every island when visibility is not filtered.
      {V, V, 0, true, false, true, {0, 1, 2}, false},
      // ... nothing without allIfNoneSelected.
      {V, V, 0, true, true, false, {}, false},
      // A hidden selected island does not count as a selection.
      {V, S, V, true, true, true, {0, 2}, false},
      // It is still listed beside a visible selected one when visibility
      // is not filtered.
      {V | S, S, V, true, false, true, {0, 1}, true},
      {V | S, S, V, true, true, true, {0}, true},
      {V | S, S, V, false, true, false, {0, 2}, true},
  };
  for (const SCase& c : cases) {
    SetIslandFlags(0, c.flags0);
    SetIslandFlags(1, c.flags1);
    SetIslandFlags(2, c.flags2);
    // Starts with a stale id that no island has, so a query that appends to the list instead of
    // replacing it fails.
    std::vector<std::uint32_t> out = {99};
    // The result tells whether a selected island counted. In the fourth case the only selected
    // island is hidden, so the answer is false and the list falls back to the visible islands 0
    // and 2.
    EXPECT_EQ(Mesh().GetIslandIDs(out, c.filterSelected, c.filterVisible, c.allIfNone),
              c.expectedResult);
    EXPECT_EQ(out, c.expected) << c.flags0 << c.flags1 << c.flags2 << c.filterSelected
                               << c.filterVisible << c.allIfNone;
  }
}

TEST_F(SelectionQueriesTest, PrimIDsListSelectedVisibleElementsOfTheFilteredIslands) {
  // With one visible selected island the filter keeps island 1 alone, which owns vertices 6 to 9.
  SetIslandFlags(1, kIslandVisible | kIslandSelected);
  SelectVert(7);
  SelectVert(8);
  SelectVert(0);  // in an island the filter drops
  std::vector<std::uint32_t> out;
  Mesh().GetPrimIDs(out, NTZR::PRIMTYPE_VERTEX, true, true, true);
  // Sorted because this test is about which ids are listed, not their order.
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7, 8}));
  // A hidden vertex is not listed even when selected.
  Mesh().GetVert(8).SetProperties(NTZR::CVertexUV::PROPERTY_SELECTED);
  // The flags of vertex 8 were overwritten with the selected flag alone, which took away its
  // visible flag.
  Mesh().GetPrimIDs(out, NTZR::PRIMTYPE_VERTEX, true, true, true);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7}));

  Mesh().GetPrimIDs(out, NTZR::PRIMTYPE_ISLAND, true, true, true);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{1}));
  // Selecting an island does not select its polygons. None carries the flag, so the list is empty.
  Mesh().GetPrimIDs(out, NTZR::PRIMTYPE_POLYGON, true, true, true);
  EXPECT_TRUE(out.empty());
}

TEST_F(SelectionQueriesTest, VertIDsOfTwoEdgesSharingAVertexListItTwice) {
  const std::uint32_t a = Mesh().FindEdge(6, 7);
  const std::uint32_t b = Mesh().FindEdge(7, 8);
  ASSERT_NE(a, NTZR::kNoID);
  ASSERT_NE(b, NTZR::kNoID);
  Mesh().GetEdge(a).SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
  Mesh().GetEdge(b).SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
  std::vector<std::uint32_t> out;
  Mesh().GetVertIDsOfPrims(out, NTZR::PRIMTYPE_EDGE, false, true, true, true);
  // Two ends for each of two edges: 6, 7, 7 and 8 in some order. Callers that need distinct
  // vertices must remove duplicates themselves.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 7u), 2);
  // Without selectedOnly every visible edge of every island counts.
  Mesh().GetVertIDsOfPrims(out, NTZR::PRIMTYPE_EDGE, false, true, true, false);
  // Every edge contributes both its ends, so shared vertices repeat here too.
  EXPECT_EQ(out.size(), 2 * Mesh().GetEdgesNB());
  // Island kind: every vertex, no flag test.
  Mesh().GetVertIDsOfPrims(out, NTZR::PRIMTYPE_ISLAND, false, true, true, true);
  // 6 + 4 + 4 vertices, each listed once, although selectedOnly is set and no vertex is selected.
  EXPECT_EQ(out.size(), 14u);
}

TEST_F(SelectionQueriesTest, PrimIDsWithPropertyServesTrianglesAndIslandsOnly) {
  std::vector<std::uint32_t> out;
  try {
    Mesh().GetPrimIDsWithProperty(out, NTZR::PRIMTYPE_VERTEX, 1, false, true, true);
    FAIL() << "no exception";
  } catch (const NTZR::CEx& ex) {
    EXPECT_STREQ(ex.what(), "Not yet implemented");
  }
  // No island passes the filter: no error, nothing listed.
  for (std::uint32_t i = 0; i < 3; ++i) SetIslandFlags(i, 0);
  // The unsupported kind is only noticed once there is an island to go through, so the same call
  // that threw above now returns an empty list.
  EXPECT_NO_THROW(Mesh().GetPrimIDsWithProperty(out, NTZR::PRIMTYPE_VERTEX, 1, false, true, true));
  EXPECT_TRUE(out.empty());

  for (std::uint32_t i = 0; i < 3; ++i) SetIslandFlags(i, kIslandVisible);
  SetIslandFlags(2, kIslandVisible | kIslandSelected);
  Mesh().GetPrimIDsWithProperty(out, NTZR::PRIMTYPE_ISLAND, kIslandSelected, false, true, true);
  // The island kind lists triangles, not island ids: the two halves of polygon 3, the single quad
  // of island 2.
  ASSERT_EQ(out.size(), 2u);
  for (const std::uint32_t t : out) EXPECT_EQ(Mesh().GetTri(t).GetPolyID(), 3u);

  // Triangle 0 lies outside the selected island 2, so it is found only because this call does not
  // filter by selection.
  Mesh().GetTri(0).SetProperty(NTZR::CTriUV::PROPERTY_HIGHLIGHTED);
  Mesh().GetPrimIDsWithProperty(out, NTZR::PRIMTYPE_TRIANGLE, NTZR::CTriUV::PROPERTY_HIGHLIGHTED,
                                false, true, true);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0}));
}

TEST_F(SelectionQueriesTest, PrimsBBoxFallsBackToAllVisibleOnlyWhenAsked) {
  CBox3D box;
  // Nothing is selected and the last flag asks for the fallback, so all three islands count and x
  // runs from 0 to 21.
  Mesh().GetPrimsBBox(box, true, NTZR::PRIMTYPE_VERTEX, false, true, true);
  ASSERT_TRUE(box.IsValid());
  EXPECT_NEAR(box.GetXMin(), 0.0, kTol);
  EXPECT_NEAR(box.GetXMax(), 21.0, kTol);
  Mesh().GetPrimsBBox(box, true, NTZR::PRIMTYPE_VERTEX, false, true, false);
  // Without the fallback an empty selection gives an invalid box, not a stale one from the call
  // before.
  EXPECT_FALSE(box.IsValid());

  SelectVert(8);
  // Moves only the UVW of vertex 8, so the position box and the UVW box can be told apart.
  Mesh().GetVert(8).SetUVW(CVector3(5, 6, 7));
  Mesh().GetPrimsBBox(box, false, NTZR::PRIMTYPE_VERTEX, false, true, true);
  // The box arguments are the minimum and maximum of each axis in turn. A single vertex gives a
  // box of no size, which still differs from an invalid one.
  EXPECT_EQ(box, CBox3D(5, 5, 6, 6, 7, 7));
  Mesh().GetPrimsBBox(box, true, NTZR::PRIMTYPE_VERTEX, false, true, true);
  // The flag after the box picks positions when true and UVW when false. The position of vertex 8
  // is still (11, 1, 0).
  EXPECT_EQ(box, CBox3D(11, 11, 1, 1, 0, 0));

  // A mask no vertex carries: every vertex of the listed islands.
  Mesh().GetPrimsBBoxWithProperty(box, true, NTZR::PRIMTYPE_VERTEX,
                                  NTZR::CVertexUV::PROPERTY_PINNED, false, true, true);
  // Vertex 8 is still selected, but this query looks only at the given mask, so the box spans all
  // vertices and not just that one.
  EXPECT_EQ(box, CBox3D(0, 21, 0, 1, 0, 0));
  Mesh().GetPrimsBBoxWithProperty(box, true, NTZR::PRIMTYPE_VERTEX,
                                  NTZR::CVertexUV::PROPERTY_PINNED, false, true, false);
  EXPECT_FALSE(box.IsValid());
}

TEST_F(SelectionQueriesTest, IslandsBBoxUsesTheSelectionOnlyWhenThereIsOne) {
  SetIslandFlags(2, 0);  // hidden
  CBox3D box;
  Mesh().GetIslandsBBox(box, true, true);
  // Nothing is selected, so the visible islands 0 and 1 count and x ends at 11 instead of 21.
  EXPECT_EQ(box, CBox3D(0, 11, 0, 1, 0, 0));
  SetIslandFlags(1, kIslandVisible | kIslandSelected);
  Mesh().GetIslandsBBox(box, true, true);
  EXPECT_EQ(box, CBox3D(10, 11, 0, 1, 0, 0));

  // Islands named outright are taken as they are: island 2 is hidden, yet it still stretches the
  // box to 21.
  Mesh().GetIslandsBBoxOf(box, {2, 0}, false);
  EXPECT_EQ(box, CBox3D(0, 21, 0, 1, 0, 0));
  // With three islands the valid ids are 0 to 2, so 3 is the first that must throw.
  EXPECT_THROW(Mesh().GetIslandsBBoxOf(box, {3}, true), NTZR::CVal::CExBadArrayIndex);
}

TEST_F(SelectionQueriesTest, ExpandTrisToPolysTakesTheWholeQuad) {
  const NTZR::CMVector<4, std::uint32_t> quad = Mesh().GetPoly(2).GetTriIDs();
  ASSERT_EQ(quad.size(), 2u);
  // Starts from the second triangle, so the query has to find the first through their common
  // polygon.
  std::vector<std::uint32_t> tris = {quad[1]};
  Mesh().ExpandTrisToPolys(tris);
  std::sort(tris.begin(), tris.end());
  std::vector<std::uint32_t> expected = {quad[0], quad[1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tris, expected);
}

// Islands large enough for the element walks to spread over threads: the
// lists are the serial ones on any team, and the UV list is the UVW of the
// id list.
TEST(SelectionQueriesLarge, VertexListsAreTheSerialOnesAndUVsFollowTheIDs) {
  std::vector<CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  // Three grids of 40 x 40 quads, side by side.
  constexpr std::uint32_t kSide = 40;
  // Each grid is 40 wide and they start 50 apart, with vertices of their own, so they become three
  // islands of 41 * 41 = 1681 vertices.
  for (std::uint32_t grid = 0; grid < 3; ++grid) {
    const auto first = static_cast<std::uint32_t>(positions.size());
    for (std::uint32_t y = 0; y <= kSide; ++y)
      for (std::uint32_t x = 0; x <= kSide; ++x) positions.emplace_back(grid * 50.0 + x, y, 0.0);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::uint32_t a = first + y * (kSide + 1) + x;
        // Goes round the cell in order. For the first cell of the first grid a is 0, which gives
        // 0, 1, 42, 41.
        quads.push_back({a, a + 1, a + kSide + 2, a + kSide + 1});
      }
    }
  }
  NTZR::CRef held(new CMultiMeshUV(nullptr));
  CMultiMeshUV& mesh = static_cast<CMultiMeshUV&>(*held);
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
  ASSERT_EQ(mesh.GetIslandsNB(), 3u);
  // Every third vertex, edge and triangle selected.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); v += 3) {
    mesh.GetVert(v).SetProperties(mesh.GetVert(v).GetProperties() |
                                  NTZR::CVertexUV::PROPERTY_SELECTED);
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); e += 3) {
    mesh.GetEdge(e).SetProperty(NTZR::CEdgeUV::PROPERTY_SELECTED);
  }
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); t += 3) {
    mesh.GetTri(t).SetProperty(NTZR::CTriUV::PROPERTY_SELECTED);
  }
  // The thread count is a setting shared with later tests, so it is kept here and put back below.
  const int threads = omp_get_max_threads();
  for (const NTZR::PRIMTYPES kind :
       {NTZR::PRIMTYPE_VERTEX, NTZR::PRIMTYPE_EDGE, NTZR::PRIMTYPE_TRIANGLE}) {
    SCOPED_TRACE(kind);
    omp_set_num_threads(1);
    std::vector<std::uint32_t> serial;
    mesh.GetVertIDsOfPrims(serial, kind, false, true, false, true);
    // Asks for at least four threads, so the walk has a team to spread over even where the default
    // is one.
    omp_set_num_threads(std::max(threads, 4));
    std::vector<std::uint32_t> parallel;
    mesh.GetVertIDsOfPrims(parallel, kind, false, true, false, true);
    std::vector<NTZR::CVector2> uvs;
    mesh.GetUVsOfPrims(uvs, kind, false, true, false, true);
    // Restored before the assertions, since a failed ASSERT leaves the test and would skip it.
    omp_set_num_threads(threads);
    // Guards against lists too small to be worth splitting. For vertices, 3 * 1681 = 5043 with
    // every third one selected gives 1681, above the 1365 required.
    ASSERT_GT(serial.size(), 4096u / 3);
    // Compared without sorting: the order has to match as well, not just the set of ids.
    EXPECT_EQ(parallel, serial);
    ASSERT_EQ(uvs.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
      const CVector3& uvw = mesh.GetVert(serial[i]).GetUVW();
      // An exact comparison fits because the UVs are the stored values, not computed ones. Entry i
      // must belong to id i, repeated vertices included.
      ASSERT_EQ(uvs[i].x, uvw.x) << i;
      ASSERT_EQ(uvs[i].y, uvw.y) << i;
    }
  }
}

}  // namespace
