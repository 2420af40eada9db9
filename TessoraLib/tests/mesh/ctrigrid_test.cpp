/*
 * Checks the search for overlapping triangles from the bottom up: the test on two triangles, the
 * grid that narrows down candidates, and the finders that combine them over an island or a whole
 * mesh. The first two are fixed by small cases with known answers. The finders are then compared
 * with direct pair searches that use the same overlap test, so a difference points to the grid,
 * the filtering or the merging of results. Meshes usually get new UVs first, because the
 * comparison means little unless some triangles overlap.
 */
#include "mesh/ctrigrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"

namespace {

using NTZR::CBox2D;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CSubMesh;
using NTZR::CTriUV;
using NTZR::CVector2;
using NTZR::CVector3;
using NTZR::kNoID;
using NTZR::NGeomTools::CTriGrid;
using IdSet = std::unordered_set<std::uint32_t>;
using Triangle = std::array<CVector2, 3>;
namespace NGeomTools = NTZR::NGeomTools;

// ---- The overlap test -----------------------------------------------------------------

struct SOverlapCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
  std::string name;
  Triangle p, q;
  // True when the triangles share some area; touching along an edge or at a corner does not count.
  bool overlap;
};

class TrianglesOverlap2DTest : public testing::TestWithParam<SOverlapCase> {};

// Swapping the last two corners reverses the winding, while rotating the corners keeps it and
// changes the starting corner. The third check applies both at once, so the answer may depend
// neither on orientation nor on which corner comes first.
TEST_P(TrianglesOverlap2DTest, IsSymmetricAndWindingFree) {
  const SOverlapCase& c = GetParam();
  const Triangle pReversed = {c.p[0], c.p[2], c.p[1]};
  const Triangle qRotated = {c.q[1], c.q[2], c.q[0]};
  EXPECT_EQ(NGeomTools::TrianglesOverlap2D(c.p, c.q), c.overlap);
  EXPECT_EQ(NGeomTools::TrianglesOverlap2D(c.q, c.p), c.overlap);
  EXPECT_EQ(NGeomTools::TrianglesOverlap2D(pReversed, qRotated), c.overlap);
}

// Its long side from (1, 0) to (0, 1) is the edge that the shared-edge and folded cases reuse.
const Triangle kUnit = {CVector2(0, 0), CVector2(1, 0), CVector2(0, 1)};

// The cases separate the ways an overlap can show. In EdgesCross no corner of either triangle lies
// in the other, so only the edge crossings reveal it. In WhollyInside no edges cross, since the
// inner corners reach at most x + y = 3 while the outer side lies at x + y = 4. In SameCorners the
// triangles coincide, so there is neither a proper crossing nor a corner strictly inside. Three
// corners on one line enclose no area and overlap nothing, not even themselves.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrianglesOverlap2DTest,
    testing::Values(
        SOverlapCase{"Apart", kUnit, {CVector2(2, 2), CVector2(3, 2), CVector2(2, 3)}, false},
        SOverlapCase{"SharedEdge", kUnit, {CVector2(1, 0), CVector2(1, 1), CVector2(0, 1)}, false},
        SOverlapCase{
            "SharedCorner", kUnit, {CVector2(1, 0), CVector2(2, 0), CVector2(2, 1)}, false},
        SOverlapCase{"EdgesCross",
                     {CVector2(0, 0), CVector2(2, 0), CVector2(1, 2)},
                     {CVector2(0, 1.5), CVector2(1, -0.5), CVector2(2, 1.5)},
                     true},
        SOverlapCase{"WhollyInside",
                     {CVector2(0, 0), CVector2(4, 0), CVector2(0, 4)},
                     {CVector2(1, 1), CVector2(2, 1), CVector2(1, 2)},
                     true},
        SOverlapCase{"InsideSharingACorner",
                     {CVector2(0, 0), CVector2(4, 0), CVector2(0, 4)},
                     {CVector2(0, 0), CVector2(1, 0.5), CVector2(0.5, 1)},
                     true},
        // Folded across the shared edge: the far corner lands inside.
        SOverlapCase{"FoldedOverSharedEdge",
                     kUnit,
                     {CVector2(1, 0), CVector2(0, 1), CVector2(0.2, 0.2)},
                     true},
        SOverlapCase{"SameCorners", kUnit, {CVector2(0, 1), CVector2(0, 0), CVector2(1, 0)}, true},
        SOverlapCase{"SameCornersWithoutArea",
                     {CVector2(0, 0), CVector2(1, 0), CVector2(2, 0)},
                     {CVector2(2, 0), CVector2(0, 0), CVector2(1, 0)},
                     false}),
    [](const testing::TestParamInfo<SOverlapCase>& info) { return info.param.name; });

// ---- The grid -----------------------------------------------------------------------------

TEST(CTriGrid, BinsByCellRangeAndKeepsTheMaximumEdgeInTheOutsideList) {
  // CBox2D takes x minimum, x maximum, y minimum, y maximum, so the cells here are 0.5 wide and
  // high.
  CTriGrid grid(2, 2, CBox2D(0, 1, 0, 1));
  grid.Insert(CBox2D(0.1, 0.2, 0.1, 0.2), 1);  // cell (0, 0)
  grid.Insert(CBox2D(0.1, 0.7, 0.1, 0.2), 2);  // cells (0, 0) and (1, 0)
  grid.Insert(CBox2D(0.6, 1.0, 0.6, 1.0), 3);  // cell (1, 1) and the maximum edges

  struct SCase {
    CBox2D box;
    IdSet ids;
  };
  // A query answers with candidates by cell, not with exact box hits. The box from 0.9 to 1.0 in x
  // and 0.1 to 0.2 in y covers cell (1, 0), which gives id 2, and reaches x = 1, which adds id 3
  // from the outside list although that box starts at y = 0.6. Boxes wholly off the grid get the
  // outside list alone.
  const SCase cases[] = {
      {CBox2D(0.0, 0.4, 0.0, 0.4), {1, 2}},
      {CBox2D(0.6, 0.7, 0.1, 0.2), {2}},
      {CBox2D(0.7, 0.8, 0.7, 0.8), {3}},
      {CBox2D(0.1, 0.2, 0.6, 0.7), {}},
      // Reaching the maximum x edge finds what was binned there.
      {CBox2D(0.9, 1.0, 0.1, 0.2), {2, 3}},
      {CBox2D(5.0, 6.0, 5.0, 6.0), {3}},
      {CBox2D(-6.0, -5.0, 0.1, 0.2), {3}},
  };
  // Both containers start with ids that were not inserted, so a Query that added to its output
  // instead of replacing it would fail on the first case.
  IdSet ids = {99};
  std::vector<std::uint32_t> list = {99, 98};
  for (const SCase& c : cases) {
    grid.Query(c.box, ids);
    EXPECT_EQ(ids, c.ids) << c.box.GetXMin() << " " << c.box.GetXMax() << " " << c.box.GetYMin()
                          << " " << c.box.GetYMax();
    // The list form: the same ids, each once, ascending.
    grid.Query(c.box, list);
    std::vector<std::uint32_t> sorted(c.ids.begin(), c.ids.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(list, sorted);
  }
}

TEST(CTriGrid, AGridWithoutWidthAnswersEveryId) {
  // With no width there is no cell size in x to bin by. Id 2 is therefore expected even though its
  // y range, 0.8 to 0.9, is far from the queried 0.1 to 0.2: extra candidates are acceptable, lost
  // ones are not.
  CTriGrid grid(4, 4, CBox2D(0, 0, 0, 1));
  grid.Insert(CBox2D(0, 0, 0.1, 0.2), 1);
  grid.Insert(CBox2D(0, 0, 0.8, 0.9), 2);
  IdSet ids;
  grid.Query(CBox2D(0, 0, 0.1, 0.2), ids);
  EXPECT_EQ(ids, (IdSet{1, 2}));
}

// ---- Finders against a brute-force search over real meshes ---------------------------------

Triangle Corners(const CTriUV& tri, bool in3D) {
  // The flag picks positions or UVs, and z is dropped either way, so the 3D variant tests overlap
  // in the x-y projection.
  return {tri.GetVert(0).GetCoord(in3D).GetXY(), tri.GetVert(1).GetCoord(in3D).GetXY(),
          tri.GetVert(2).GetCoord(in3D).GetXY()};
}

// Every pair of the island's triangles, tested directly.
void BruteForce(const CSubMesh& island, bool in3D, IdSet& tris, IdSet& polys) {
  tris.clear();
  polys.clear();
  // Visits ordered pairs, so each overlap comes up as (a, b) and as (b, a). That is why recording
  // p alone is enough.
  for (std::uint32_t a = 0; a < island.GetTrisNB(); ++a) {
    const CTriUV& p = island.GetTri(a);
    for (std::uint32_t b = 0; b < island.GetTrisNB(); ++b) {
      const CTriUV& q = island.GetTri(b);
      if (a == b || !NGeomTools::TrianglesOverlap2D(Corners(p, in3D), Corners(q, in3D))) continue;
      tris.insert(p.GetID());
      // A polygon counts only when the partner belongs to another polygon; an overlap between two
      // triangles of one polygon is reported for triangles alone.
      if (p.GetPolyID() != q.GetPolyID()) polys.insert(p.GetPolyID());
    }
  }
}

TEST(FindOverlappedTris, MatchesABruteForceSearchOnRealIslandsWhateverTheGrid) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"suzanne_uv.obj", "spot_control_mesh.obj"}) {
    const auto mesh = NTZRTest::LoadDocument(file);
    // UVs from another view of the model, so that UV and 3D differ.
    for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
      // UV takes x and z while the 3D variant looks at x and y, so a finder that mixed up the two
      // would give a different set.
      const CVector3 p = mesh->GetVert(v).GetXYZ();
      mesh->GetVert(v).SetUVW(CVector3(p.x, p.z, 0.0));
    }
    for (std::uint32_t i = 0; i < mesh->GetIslandsNB(); ++i) {
      const CSubMesh& island = mesh->GetIsland(i);
      for (bool in3D : {false, true}) {
        IdSet tris, polys;
        BruteForce(island, in3D, tris, polys);
        // Guards against comparing two empty sets. Small islands may really have no overlap, so
        // they are exempt.
        if (island.GetTrisNB() > 100) {
          EXPECT_FALSE(tris.empty()) << file << " island " << i;
        }
        // Grows with the square root of the polygon count: 500 polygons give 22 + 1 = 23.
        const auto natural =
            static_cast<std::uint32_t>(std::sqrt(static_cast<double>(island.GetPolysNB()))) + 1;
        // The cell count may affect how many candidates are tested but not the result, from a
        // single cell up to far more than the island needs.
        for (std::uint32_t cells : {1u, 3u, natural, 250u}) {
          EXPECT_EQ(NGeomTools::FindOverlappedTris(island, in3D, cells), tris)
              << file << " island " << i << " in3D " << in3D << " cells " << cells;
          EXPECT_EQ(NGeomTools::FindOverlappingPolys(island, in3D, cells), polys)
              << file << " island " << i << " in3D " << in3D << " cells " << cells;
        }
      }
    }
  }
}

// The corner of a polygon's two triangles that is not on their diagonal is
// moved onto the other triangle: a fold.
void FoldQuad(CMultiMeshUV& mesh) {
  // Needs a mesh with at least one edge inside a polygon; with several, the last one found is
  // folded.
  std::uint32_t diagonal = kNoID;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    if (mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) diagonal = e;
  }
  // Leaves this helper only; the calling test would carry on with an unfolded mesh.
  ASSERT_NE(diagonal, kNoID);
  const CEdgeUV& edge = mesh.GetEdge(diagonal);
  const CTriUV& moved = edge.GetTri(0);
  const CTriUV& other = edge.GetTri(1);
  // Finds the corner that is at neither end of the diagonal, by comparing vertex ids.
  const auto offDiagonal = [&](const CTriUV& tri) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t v = tri.GetVertID(k);
      if (v != edge.GetVertID(0) && v != edge.GetVertID(1)) return v;
    }
    return kNoID;
  };
  // The centroid of the other triangle lies strictly inside it, so the fold has real area. For a
  // diagonal from (0, 0) to (1, 1) and a third corner at (1, 0), the target is (2/3, 1/3).
  const CVector3 target =
      (mesh.GetVert(edge.GetVertID(0)).GetUVW() + mesh.GetVert(edge.GetVertID(1)).GetUVW() +
       mesh.GetVert(offDiagonal(other)).GetUVW()) *
      (1.0 / 3.0);
  // Moves the UV alone, which lets the caller check that the 3D variant still finds nothing.
  mesh.GetVert(offDiagonal(moved)).SetUVW(target);
}

TEST(FindOverlappedTris, ReportsBothTrianglesOfAFoldOnce) {
  // One quad: its two triangles share a polygon.
  auto quad = NTZRTest::BuildQuadGrid(1);
  FoldQuad(*quad);
  const CSubMesh& quadIsland = quad->GetIsland(0);
  ASSERT_EQ(quadIsland.GetTrisNB(), 2u);
  // Both triangles belong to the quad's one polygon, so they are reported as triangles while the
  // polygon finder stays empty.
  EXPECT_EQ(NGeomTools::FindOverlappedTris(quadIsland, false, 2), (IdSet{0, 1}));
  EXPECT_TRUE(NGeomTools::FindOverlappingPolys(quadIsland, false, 2).empty());
  // In 3D nothing moved.
  EXPECT_TRUE(NGeomTools::FindOverlappedTris(quadIsland, true, 2).empty());

  // Two triangles of their own polygons, the second folded onto the first.
  auto pair =
      NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  // Going by the x-y positions, the first triangle covers 0 <= y <= x <= 1, so (0.7, 0.2) falls
  // inside it. The two polygons differ, so both finders report the fold.
  pair->GetVert(3).SetUVW(CVector3(0.7, 0.2, 0.0));
  const CSubMesh& pairIsland = pair->GetIsland(0);
  EXPECT_EQ(NGeomTools::FindOverlappedTris(pairIsland, false, 2), (IdSet{0, 1}));
  EXPECT_EQ(NGeomTools::FindOverlappingPolys(pairIsland, false, 2), (IdSet{0, 1}));
}

// ---- The mesh finder ------------------------------------------------------------------------

TEST(FindOverlappedMeshTris, TakesVisibleTrianglesOfTheChosenIslands) {
  // Two one-triangle islands, one above the other: they overlap in x-y.
  auto mesh = NTZRTest::BuildDocument(
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 1}, {1.2, 0.2, 1}, {0.2, 1.2, 1}},
      {{0, 1, 2}, {3, 4, 5}});
  ASSERT_EQ(mesh->GetIslandsNB(), 2u);
  CSubMesh& first = mesh->GetIsland(0);
  CSubMesh& second = mesh->GetIsland(1);
  const IdSet both = {0, 1};

  EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, false), both);
  // Nothing selected: selectedOnly falls back to every visible island.
  EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, true), both);

  // With one island chosen, its single triangle has no partner left. The other island is neither
  // reported nor used as something to overlap with.
  first.SetProperty(CSubMesh::PROPERTY_SELECTED);
  EXPECT_TRUE(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, true).empty());
  EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, false), both);
  second.SetProperty(CSubMesh::PROPERTY_SELECTED);
  EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, true), both);

  // Hiding one island empties the whole result: the visible triangle is not reported for
  // overlapping a hidden one.
  second.ClearProperty(CSubMesh::PROPERTY_VISIBLE);
  EXPECT_TRUE(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, false).empty());
  // Restored so that the next check depends on the triangle's own flag and not on its island's.
  second.SetProperty(CSubMesh::PROPERTY_VISIBLE);
  mesh->GetTri(1).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  EXPECT_TRUE(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, false).empty());
}

TEST(FindOverlappedMeshTris, LeavesHoleFillingTrianglesOut) {
  // A 3 x 3 grid without its middle quad; the build fills the hole. The
  // corner at (0, 0) is then pulled into the hole in UV.
  auto mesh = NTZRTest::BuildDocument(
      NTZRTest::GridPositions(3, [](std::uint32_t, std::uint32_t) { return 0.0; }),
      NTZRTest::GridQuads(3, {4}));
  ASSERT_EQ(mesh->GetIslandsNB(), 1u);
  const CSubMesh& island = mesh->GetIsland(0);
  // Makes sure the hole was really filled; otherwise there would be nothing to leave out.
  ASSERT_GT(island.CountWithProperty(NTZR::PRIMTYPE_TRIANGLE, CTriUV::PROPERTY_FILLIN), 0u);
  // The hole spans 1 to 2 in both directions, so this is its middle, and the corner's triangles
  // are stretched across the filling ones.
  mesh->GetVert(0).SetUVW(CVector3(1.5, 1.5, 0.0));

  IdSet realTris, polys;
  BruteForce(island, false, realTris, polys);
  // The island finder does include hole-filling triangles, and it has to agree with the unfiltered
  // pair search.
  const IdSet withFillIn = NGeomTools::FindOverlappedTris(island, false, 4);
  EXPECT_EQ(withFillIn, realTris);
  bool fillInReported = false;
  for (const std::uint32_t t : withFillIn) {
    fillInReported |= mesh->GetTri(t).HasProperty(CTriUV::PROPERTY_FILLIN);
  }
  // Without a filling triangle in this result, the stricter mesh finder below would not be shown
  // to differ from the island finder.
  EXPECT_TRUE(fillInReported);

  // The mesh finder neither tests nor reports hole-filling triangles.
  IdSet expected;
  // Skips filling triangles on both sides of the pair, because a real triangle that overlaps
  // nothing but filling must not be reported either.
  for (std::uint32_t a = 0; a < mesh->GetTrisNB(); ++a) {
    if (mesh->GetTri(a).HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    for (std::uint32_t b = 0; b < mesh->GetTrisNB(); ++b) {
      if (a == b || mesh->GetTri(b).HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
      if (NGeomTools::TrisOverlap(mesh->GetTri(a), mesh->GetTri(b), false)) expected.insert(a);
    }
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, 4, false), expected);
}

// Enough triangles for the search to run on every processor: the whole
// model seen from the side in UV overlaps front and back.
TEST(FindOverlappedMeshTris, MatchesABruteForceSearchOnAWholeModelOnEveryProcessor) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  for (std::uint32_t v = 0; v < mesh->GetVertsNB(); ++v) {
    const CVector3 p = mesh->GetVert(v).GetXYZ();
    mesh->GetVert(v).SetUVW(CVector3(p.x, p.y, 0.0));
  }
  // The two vectors run in step: boxes[a] bounds tris[a], so a skipped triangle must be left out
  // of both.
  std::vector<const CTriUV*> tris;
  std::vector<CBox2D> boxes;
  for (std::uint32_t t = 0; t < mesh->GetTrisNB(); ++t) {
    const CTriUV& tri = mesh->GetTri(t);
    if (tri.HasProperty(CTriUV::PROPERTY_FILLIN)) continue;
    tris.push_back(&tri);
    CBox2D box;
    for (const CVector2& corner : Corners(tri, false)) box.Extend(corner);
    boxes.push_back(box);
  }
  ASSERT_GE(tris.size(), 4096u) << "the size from which the search runs on every processor";
  // Every pair; the boxes only spare the full test to pairs that cannot meet.
  IdSet expected;
  // Takes each unordered pair once and therefore records both ids, which relies on the overlap
  // test being symmetric.
  for (std::size_t a = 0; a < tris.size(); ++a) {
    for (std::size_t b = a + 1; b < tris.size(); ++b) {
      // The comparisons are strict, so boxes that merely touch still go through the full test and
      // the shortcut cannot change the result.
      if (boxes[a].GetXMax() < boxes[b].GetXMin() || boxes[b].GetXMax() < boxes[a].GetXMin() ||
          boxes[a].GetYMax() < boxes[b].GetYMin() || boxes[b].GetYMax() < boxes[a].GetYMin()) {
        continue;
      }
      if (NGeomTools::TrianglesOverlap2D(Corners(*tris[a], false), Corners(*tris[b], false))) {
        expected.insert(tris[a]->GetID());
        expected.insert(tris[b]->GetID());
      }
    }
  }
  // At least a quarter of the triangles must overlap, so that the comparison covers a large result
  // and not a few stray hits.
  ASSERT_GT(expected.size(), tris.size() / 4);
  for (std::uint32_t cells : {1u, 16u, 250u}) {
    EXPECT_EQ(NGeomTools::FindOverlappedMeshTris(*mesh, false, cells, false), expected)
        << cells << " cells";
  }
}

}  // namespace
