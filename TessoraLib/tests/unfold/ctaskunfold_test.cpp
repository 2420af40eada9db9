/*
 * Exercises the unfold task on small generated meshes, first one island at a time through the
 * static UnfoldIsland, then as whole passes through the library's Do, the task's own Do and
 * Update. A typical test builds a mesh, disturbs or flags its vertices, snapshots the UVs, runs
 * the task and compares every vertex with the snapshot. The snapshot has to come after the last
 * change the test makes to the UVs, or that change would count as movement. The live-data test
 * records what its callback receives in two globals, which it clears before each run.
 */
#include "unfold/ctaskunfold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/cmeshio.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"
#include "testsupport/unfoldtestparams.h"
#include "unfold/cabf.h"
#include "unfold/cfvector.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CABF;
using NTZR::CBrush;
using NTZR::CDataRepport;
using NTZR::CFastVector;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSubMesh;
using NTZR::CTaskUnfold;
using NTZR::CTaskUnfoldParams;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::DefaultBrush;
using NTZRTest::Given;
using NTZRTest::MeshOf;
using NTZRTest::Params;
using NTZRTest::SEntries;
using NTZRTest::UnfoldTask;
using NTZRTest::UVsOf;

using SPolygons = std::vector<std::vector<std::uint32_t>>;

// The two vertex flags that must not outlive a pass. Tests count the vertices still carrying
// either one afterwards and expect just the pins they set themselves.
constexpr std::uint32_t kPassMarks =
    CVertexUV::PROPERTY_PINNED | CVertexUV::PROPERTY_UV_NOT_WRITTEN;

// Builds the library's document from polygons (fan-triangulated, UVW =
// XYZ), holes left open.
void BuildInto(CTessora& lib, const std::vector<CVector3>& positions, const SPolygons& polygons) {
  std::vector<std::uint32_t> fans;
  for (const auto& polygon : polygons) {
    // A polygon of k corners gives k - 2 triangles around its first corner: {0, 1, 2, 3} becomes
    // (0, 1, 2) and (0, 2, 3). Writing the bound as i + 1 < size() avoids the unsigned wrap that
    // size() - 1 would have on an empty polygon, so anything below three corners adds nothing.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
      fans.insert(fans.end(), {polygon[0], polygon[i], polygon[i + 1]});
    }
  }
  CProgress progress;
  lib.GetMesh().BuildFromTriangulatedPolygons(progress, positions, NTZRTest::MakePolygons(polygons),
                                              fans, false);
}

// An n x n grid of unit quads over a gentle bump, vertex (i, j) with id
// j (n + 1) + i.
void BuildBumpyGrid(CTessora& lib, std::uint32_t n) {
  // Heights stay within 0.3 of the plane while the quads are one unit wide, so the surface can be
  // flattened with little distortion.
  const auto height = [](std::uint32_t i, std::uint32_t j) {
    return 0.3 * std::sin(0.7 * i) * std::cos(0.5 * j);
  };
  BuildInto(lib, NTZRTest::GridPositions(n, height), NTZRTest::GridQuads(n));
}

// A 4 x 4 grid of triangles crumpled by pseudo-random heights and offsets
// (seed picks the crumple): some seeds give angles that no flattening step
// brings into [0, pi].
void BuildCrumpledGrid(CTessora& lib, unsigned seed) {
  const std::uint32_t n = 4;
  // Each seed starts its own fixed sequence, so a test that names a seed gets the same mesh on
  // every run.
  unsigned state = 1234567u * (seed + 1);
  const auto next = [&state] {
    // The unsigned arithmetic wraps by definition, so overflow here is part of the generator. Bits
    // 8 to 23 of the state are then scaled to a number from 0 to 1, both ends included.
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xFFFF) / 65535.0;
  };
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      // The three draws stand in separate statements or a single one each, which fixes their order
      // and with it the mesh of a seed. Offsets stay within 0.45, so neighbouring columns and rows
      // keep their order in x and y. The height range grows with seed % 5: seed 9 gives up to 6
      // either way, seed 8 up to 4.5, and a multiple of 5 gives a flat grid.
      const double x = i + 0.9 * (next() - 0.5);
      const double y = j + 0.9 * (next() - 0.5);
      positions.emplace_back(x, y, 3.0 * (next() - 0.5) * (seed % 5));
    }
  }
  SPolygons tris;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      // With five vertices per row, the cell at c = 0 yields (0, 1, 6) and (0, 6, 5), both running
      // the same way round and sharing the diagonal 0-6.
      const std::uint32_t c = j * (n + 1) + i;
      tris.push_back({c, c + 1, c + n + 2});
      tris.push_back({c, c + n + 2, c + n + 1});
    }
  }
  BuildInto(lib, positions, tris);
}

// Exact comparison without a tolerance: a vertex that was left alone must hold the very same
// numbers. A NaN differs from itself, so a vertex with a NaN coordinate is never the same, while
// equal infinities are.
bool SameUVW(const CVector3& a, const CVector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Only the listed vertices left their UVs from before, each by more than a
// rounding error.
void ExpectOnlyMoved(const CMultiMeshUV& mesh, const std::vector<CVector3>& before,
                     const std::unordered_set<std::uint32_t>& moved) {
  // Vertices outside the set must match exactly, and those inside must have gone further than
  // 1e-6, so a vertex that was merely rewritten with rounding noise does not pass as moved.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    if (moved.count(v) == 0) {
      EXPECT_TRUE(SameUVW(mesh.GetVert(v).GetUVW(), before[v])) << "vertex " << v;
    } else {
      EXPECT_GT(mesh.GetVert(v).GetUVW().Distance(before[v]), 1e-6) << "vertex " << v;
    }
  }
}

// UVW with w = 0, so that the brush test in UVW is a disk test in the plane.
void FlattenUVs(CMultiMeshUV& mesh) {
  // The build copies XYZ into UVW, so w starts as the bump height, which would otherwise add to
  // the distance from a brush centre at w = 0.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3 uvw = mesh.GetVert(v).GetUVW();
    mesh.GetVert(v).SetUVW(uvw.x, uvw.y, 0.0);
  }
}

// Shifts each vertex by a repeatable amount that depends on its id, at most amplitude along u and
// along v, so that the unfold has something to correct. It writes w = 0 as well, which flattens
// the UVs just as FlattenUVs does.
void JitterUVs(CMultiMeshUV& mesh, double amplitude) {
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    CVertexUV& vert = mesh.GetVert(v);
    const CVector3 uvw = vert.GetUVW();
    vert.SetUVW(uvw.x + amplitude * std::sin(1.7 * v + 0.3), uvw.y + amplitude * std::cos(2.3 * v),
                0.0);
  }
}

// Adds the bits to those already set, so a vertex can be selected and pinned by separate calls.
void SetFlags(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& verts, std::uint32_t bits) {
  for (const std::uint32_t v : verts) {
    CVertexUV& vert = mesh.GetVert(v);
    vert.SetProperties(vert.GetProperties() | bits);
  }
}

// Counts vertices, not flags: one that carries several of the bits counts once.
std::uint32_t CountMarked(const CMultiMeshUV& mesh, std::uint32_t bits) {
  std::uint32_t count = 0;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    count += (mesh.GetVert(v).GetProperties() & bits) != 0;
  return count;
}

// ---- One island ----------------------------------------------------------------

TEST(CTaskUnfoldIslandTest, ClosedIslandIsLeftAlone) {
  // The four faces form a tetrahedron in which each edge belongs to two faces, so there is no
  // border to open the island from. The jitter keeps the UVs from being a plain copy of the
  // positions.
  CTessora lib;
  BuildInto(lib, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
  CMultiMeshUV& mesh = lib.GetMesh();
  JitterUVs(mesh, 0.1);
  const std::vector<CVector3> before = UVsOf(mesh);
  CProgress progress;

  CRef result =
      CTaskUnfold::UnfoldIsland(progress, lib, mesh.GetIsland(0), *Params(), DefaultBrush());

  EXPECT_TRUE(result->GetBoolByPath("IslandClosed"));
  EXPECT_EQ(result->GetIntByPath("MixAcheived"), 0);
  EXPECT_FALSE(result->Exists("ABFPositions"));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    EXPECT_TRUE(SameUVW(mesh.GetVert(v).GetUVW(), before[v]));
}

TEST(CTaskUnfoldIslandTest, NegativeIterationsStopAfterThePositions) {
  // The same island laid out twice: once by the task's island step with
  // "Iterations" -1, once by flattening and positions alone.
  CTessora viaTask;
  // Two separate documents are needed because each route writes its layout into its own mesh.
  CTessora direct;
  BuildBumpyGrid(viaTask, 5);
  BuildBumpyGrid(direct, 5);
  CRef params = Params({{"Iterations", NTZR::NewVal(-1)}});
  CProgress progress;
  CSubMesh& island = viaTask.GetMesh().GetIsland(0);
  CRef result = CTaskUnfold::UnfoldIsland(progress, viaTask, island, *params, DefaultBrush());

  CSubMesh& reference = direct.GetMesh().GetIsland(0);
  CFastVector<double> angles;
  // The step count must equal the one the task uses for the exact comparison below to hold; a task
  // given no "PreIterations" holds 5, as ClonedTaskKeepsItsParameters checks.
  CABF::PreIterate(reference, 1e-5, angles, 5);
  CTaskUnfold::ComputePositions(reference, angles, *params, DefaultBrush());

  // Both routes should run the same arithmetic on identical input, so the layouts are compared
  // exactly rather than within a tolerance.
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    EXPECT_TRUE(SameUVW(island.GetVert(v).GetUVW(), reference.GetVert(v).GetUVW())) << v;
  }
  EXPECT_EQ(result->GetDoubleByPath("MixAcheived"), 1.0);

  // With the optimiser the layout changes where the flattening leaves it
  // distortion to take off: on steeper bumps (the gentle ones lay out all but
  // isometric, and the optimiser keeps such a layout).
  const auto steep = [](std::uint32_t i, std::uint32_t j) {
    // Five times the height of BuildBumpyGrid's bumps, with the same wave.
    return 1.5 * std::sin(0.7 * i) * std::cos(0.5 * j);
  };
  CTessora positionsOnly;
  CTessora optimised;
  BuildInto(positionsOnly, NTZRTest::GridPositions(5, steep), NTZRTest::GridQuads(5));
  BuildInto(optimised, NTZRTest::GridPositions(5, steep), NTZRTest::GridQuads(5));
  CSubMesh& laid = positionsOnly.GetMesh().GetIsland(0);
  CSubMesh& other = optimised.GetMesh().GetIsland(0);
  CTaskUnfold::UnfoldIsland(progress, positionsOnly, laid, *params, DefaultBrush());
  CTaskUnfold::UnfoldIsland(progress, optimised, other, *Params(), DefaultBrush());
  // The largest shift of any vertex decides: one vertex moved by more than 1e-9 is enough to show
  // that the optimiser ran, since the two runs differ only in "Iterations".
  double moved = 0.0;
  for (std::uint32_t v = 0; v < other.GetVertsNB(); ++v) {
    moved = std::max(moved, other.GetVert(v).GetUVW().Distance(laid.GetVert(v).GetUVW()));
  }
  EXPECT_GT(moved, 1e-9);
}

TEST(CTaskUnfoldIslandTest, IslandStillOutOfDomainIsStoppedAndKept) {
  CTessora lib;
  // Seed 9 is a crumple whose angles stay out of the domain after the flattening steps; with
  // "StopIfOutOFDomain" set, the island step then gives up before writing any UVs.
  BuildCrumpledGrid(lib, 9);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::vector<CVector3> before = UVsOf(mesh);
  CProgress progress;
  CRef params = Params({{"StopIfOutOFDomain", NTZR::NewVal(true)}});

  CRef result =
      CTaskUnfold::UnfoldIsland(progress, lib, mesh.GetIsland(0), *params, DefaultBrush());

  EXPECT_TRUE(result->GetBoolByPath("OutOfPreIterations"));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v)
    EXPECT_TRUE(SameUVW(mesh.GetVert(v).GetUVW(), before[v]));
}

TEST(CTaskUnfoldIslandTest, IslandComingIntoDomainLaterIsUnfolded) {
  CTessora lib;
  // Seed 8 is the counterpart to seed 9 in the test above: under the same parameters its angles do
  // come into the domain, so the stop must not trigger.
  BuildCrumpledGrid(lib, 8);
  CProgress progress;
  CRef params = Params({{"StopIfOutOFDomain", NTZR::NewVal(true)}});
  CSubMesh& island = lib.GetMesh().GetIsland(0);

  CRef result = CTaskUnfold::UnfoldIsland(progress, lib, island, *params, DefaultBrush());

  // The key is expected to be missing altogether, not present and false, so readers of the result
  // have to check that it exists.
  EXPECT_FALSE(result->Exists("OutOfPreIterations"));
  EXPECT_TRUE(result->Exists("ABFPositions"));
  // The build put the crumpled heights into w, so a flat w shows that the layout was really
  // written to the island.
  EXPECT_TRUE(island.IsFlatW());
}

class CPreIterationsTest : public testing::TestWithParam<int> {};

// Fewer than one flattening step would leave no angles to lay out from.
TEST_P(CPreIterationsTest, BelowOneCountsAsOne) {
  CTessora lib;
  BuildBumpyGrid(lib, 3);
  CProgress progress;
  CSubMesh& island = lib.GetMesh().GetIsland(0);
  // Asking for the stop as well makes the test stricter: the single step that remains has to bring
  // the angles into the domain, or no positions would be reported.
  CRef params = Params(
      {{"PreIterations", NTZR::NewVal(GetParam())}, {"StopIfOutOFDomain", NTZR::NewVal(true)}});

  CRef result = CTaskUnfold::UnfoldIsland(progress, lib, island, *params, DefaultBrush());

  EXPECT_TRUE(result->Exists("ABFPositions"));
  // The positions take at least two numbers per vertex, so the 16 vertices of this grid need 32 or
  // more.
  EXPECT_EQ(result->GetDoublesByPath("ABFPositions").size() >= 2 * island.GetVertsNB(), true);
  EXPECT_TRUE(island.IsFlatW());
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, CPreIterationsTest, testing::Values(0, -3));

// ---- Passes --------------------------------------------------------------------

TEST(CTaskUnfoldTest, VertexSelectionMovesOnlyTheTrianglesAroundIt) {
  CTessora lib;
  BuildBumpyGrid(lib, 6);
  CMultiMeshUV& mesh = lib.GetMesh();
  JitterUVs(mesh, 0.1);
  // With seven vertices per row these are the 3 x 3 block from (2, 2), id 16, to (4, 4), id 32.
  // The pinned vertex 9 is (2, 1), directly below the block.
  const std::vector<std::uint32_t> selected = {16, 17, 18, 23, 24, 25, 30, 31, 32};
  SetFlags(mesh, selected, CVertexUV::PROPERTY_SELECTED);
  // A pin the user set on a ring vertex must survive the pass.
  SetFlags(mesh, {9}, CVertexUV::PROPERTY_PINNED);
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  lib.Do(UnfoldTask({{"ProcessSelection", NTZR::NewVal(true)},
                     {"PrimType", NTZR::NewVal(std::string("Vertex"))}}),
         report);

  // The unselected vertices around the block belong to triangles that are processed too, yet they
  // have to stay exactly in place, so that the block remains joined to the rest of the island.
  ExpectOnlyMoved(mesh, before, {selected.begin(), selected.end()});
  // The one mark left is the user's pin on vertex 9. A pass that cleared the pinned flag from its
  // whole ring would lose it and give 0.
  EXPECT_EQ(CountMarked(mesh, kPassMarks), 1u);
  EXPECT_TRUE(mesh.GetVert(9).GetProperties() & CVertexUV::PROPERTY_PINNED);
}

TEST(CTaskUnfoldTest, FreeSelectionBordersTakesOnlyWhollySelectedTriangles) {
  CTessora lib;
  BuildBumpyGrid(lib, 6);
  CMultiMeshUV& mesh = lib.GetMesh();
  JitterUVs(mesh, 0.1);
  // A 3 x 3 block, and vertex 45 alone: none of its triangles is wholly
  // selected, so it stays where it is.
  const std::vector<std::uint32_t> selected = {16, 17, 18, 23, 24, 25, 30, 31, 32, 45};
  // Vertex 45 is (3, 6), on the last row and two rows away from the block, so each of its
  // triangles has unselected corners.
  SetFlags(mesh, selected, CVertexUV::PROPERTY_SELECTED);
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  lib.Do(UnfoldTask({{"ProcessSelection", NTZR::NewVal(true)},
                     {"PrimType", NTZR::NewVal(std::string("Vertex"))},
                     {"FreeSelectionBorders", NTZR::NewVal(true)}}),
         report);

  ExpectOnlyMoved(mesh, before, {16, 17, 18, 23, 24, 25, 30, 31, 32});
  // No vertex was pinned by the test, so any mark found here would come from the pass itself.
  EXPECT_EQ(CountMarked(mesh, kPassMarks), 0u);
}

TEST(CTaskUnfoldTest, PassMarksAreClearedWhenThePassThrows) {
  CTessora lib;
  BuildBumpyGrid(lib, 4);
  CMultiMeshUV& mesh = lib.GetMesh();
  // In this grid of five vertices per row, the selection is (1, 1), (2, 1) and (2, 2), and the pin
  // on vertex 1 lies directly below vertex 6.
  SetFlags(mesh, {6, 7, 12}, CVertexUV::PROPERTY_SELECTED);
  SetFlags(mesh, {0}, CVertexUV::PROPERTY_PINNED);
  SetFlags(mesh, {1}, CVertexUV::PROPERTY_PINNED);  // on the ring: the user's pin
  // The pin map does not exist: the pass fails after marking its ring.
  CTaskUnfold task(*Given({{"ProcessSelection", NTZR::NewVal(true)},
                           {"PrimType", NTZR::NewVal(std::string("Vertex"))},
                           {"PinMapName", NTZR::NewVal(std::string("NoSuchMap"))}}));

  EXPECT_THROW(task.Do(lib), NTZR::CEx);

  // The two pins set above are all that may remain: the clean-up after the exception has to remove
  // the pass's own marks and still tell them from the user's pin on the ring.
  EXPECT_EQ(CountMarked(mesh, kPassMarks), 2u);
  EXPECT_TRUE(mesh.GetVert(0).GetProperties() & CVertexUV::PROPERTY_PINNED);
  EXPECT_TRUE(mesh.GetVert(1).GetProperties() & CVertexUV::PROPERTY_PINNED);
  // The mesh must not keep this entry either, or a failed pass would leave its working data in the
  // document.
  EXPECT_FALSE(lib.GetMesh().Exists("SubMeshPropSets"));
}

// A brush of the given radius at (x, y, 0).
CBrush BrushAt(double x, double y, double radius) {
  // The centre lies at w = 0, so the radius works as a plane distance only on UVs that were
  // flattened first.
  CBrush brush(radius, 1.0, NTZR::NewValOfType(CVal::TYPE_NONE));
  brush.RefCenter() = CVector3(x, y, 0.0);
  return brush;
}

// Strokes are added in the order of the vector, which is the order the tests expect the passes to
// run in.
CRef BrushTask(const std::vector<CBrush>& strokes) {
  CTaskUnfoldParams params(*Given({{"ProcessUsingBrushes", NTZR::NewVal(true)},
                                   {"ExportVertIDs", NTZR::NewValOfType(CVal::TYPE_TABLE)}}));
  for (const CBrush& brush : strokes) params.AddBrushStroke(brush);
  return CRef(new CTaskUnfold(params));
}

// On nine vertices per row, a radius of 1.1 around (2, 2) takes vertex 20 and its four direct
// neighbours: the jitter of 0.05 per axis leaves those at most about 1.05 away, while the diagonal
// ones stay beyond 1.3.
TEST(CTaskUnfoldTest, EachBrushStrokeIsOnePassAndReportsItsVertices) {
  CTessora lib;
  BuildBumpyGrid(lib, 8);
  CMultiMeshUV& mesh = lib.GetMesh();
  FlattenUVs(mesh);
  JitterUVs(mesh, 0.05);
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  // The middle stroke reaches no vertex: it changes nothing, and the last
  // stroke still runs.
  CRef result =
      lib.Do(BrushTask({BrushAt(2, 2, 1.1), BrushAt(50, 50, 1.0), BrushAt(6, 6, 1.1)}), report);

  const std::vector<int> processed = result->GetIntsByPath("ProcessedVertIDs");
  const std::unordered_set<int> reported(processed.begin(), processed.end());
  for (const int v : {20, 60}) EXPECT_EQ(reported.count(v), 1u) << v;  // (2, 2) and (6, 6)
  // Reported and moved must agree in both directions: a vertex that moved unreported fails the
  // test, and so does a reported one that stayed.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const bool brushed = reported.count(static_cast<int>(v)) != 0;
    const bool moved = !SameUVW(mesh.GetVert(v).GetUVW(), before[v]);
    EXPECT_EQ(moved, brushed) << "vertex " << v;
  }
  EXPECT_EQ(CountMarked(mesh, kPassMarks), 0u);
  EXPECT_TRUE(result->GetIntsByPath("BijectionFailedIslandIDs").empty());
}

TEST(CTaskUnfoldTest, IslandWhoseLayoutFailsKeepsItsUVsAndTheTaskWarns) {
  CTessora lib;
  BuildBumpyGrid(lib, 4);
  CMultiMeshUV& mesh = lib.GetMesh();
  JitterUVs(mesh, 0.1);
  // A vertex without a position gives angles no solve can use.
  mesh.GetVert(12).SetXYZ(CVector3(std::nan(""), 0.0, 0.0));
  // Just the position of vertex 12 is NaN; the UVs in this snapshot are all finite, so the
  // comparisons below can use plain equality.
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  CRef result = lib.Do(UnfoldTask({{"IDs", NTZR::NewVal(std::vector<int>{0})}}), report);

  EXPECT_FALSE(result->GetStringByPath("Warning.Msg").empty());
  // Compares u and v alone, so the test makes no demand on w.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    EXPECT_EQ(mesh.GetVert(v).GetU(), before[v].x) << v;
    EXPECT_EQ(mesh.GetVert(v).GetV(), before[v].y) << v;
  }
}

// Two bumpy grids side by side; the second one's UVs hold a NaN and an
// infinity. It is left out with its own message and keeps them; the first
// is unfolded as usual.
TEST(CTaskUnfoldTest, IslandWithNonFiniteUVsIsLeftOutWithItsOwnMessage) {
  CTessora lib;
  const std::uint32_t n = 3;
  const auto height = [](std::uint32_t i, std::uint32_t j) {
    return 0.3 * std::sin(0.7 * i) * std::cos(0.5 * j);
  };
  std::vector<CVector3> positions = NTZRTest::GridPositions(n, height);
  const auto first = static_cast<std::uint32_t>(positions.size());
  // The loop runs to the count saved beforehand because the vector grows inside it. The second
  // grid is 10 units away along x, well clear of the first, which spans 0 to 3.
  for (std::uint32_t v = 0; v < first; ++v) positions.push_back(positions[v] + CVector3(10, 0, 0));
  SPolygons quads = NTZRTest::GridQuads(n);
  const std::size_t quadsPerGrid = quads.size();
  // Here too the count is fixed first, as testing quads.size() would never end. Each quad is
  // copied before its ids are raised by 16, so vertex 5 of the first grid corresponds to 21 in the
  // second.
  for (std::size_t q = 0; q < quadsPerGrid; ++q) {
    std::vector<std::uint32_t> shifted = quads[q];
    for (std::uint32_t& id : shifted) id += first;
    quads.push_back(shifted);
  }
  BuildInto(lib, positions, quads);
  CMultiMeshUV& mesh = lib.GetMesh();
  // The ids in the task and in the expected message rely on the second grid being island 1.
  ASSERT_EQ(mesh.GetIslandsNB(), 2u);
  mesh.GetVert(first + 1).SetUVW(CVector3(std::nan(""), 0.0, 0.0));
  mesh.GetVert(first + 5).SetUVW(CVector3(0.0, std::numeric_limits<double>::infinity(), 0.0));
  const std::vector<CVector3> before = UVsOf(mesh);
  CDataRepport report;

  const CRef result = lib.Do(UnfoldTask({{"IDs", NTZR::NewVal(std::vector<int>{0, 1})}}), report);

  // Its infinite UV turns a triangle over: the island is also named among
  // those left with flipped triangles.
  EXPECT_EQ(result->GetStringByPath("Warning.Msg"),
            "An island whose UVs are not finite numbers was left out of the unfold; it keeps its "
            "UVs.\n1 island still has flipped triangles after the unfold (island 1).");
  // One moved vertex is enough to prove that the first island was unfolded, since individual
  // vertices may land where they started.
  bool firstMoved = false;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& uvw = mesh.GetVert(v).GetUVW();
    if (v < first) {
      EXPECT_TRUE(std::isfinite(uvw.x) && std::isfinite(uvw.y)) << v;
      firstMoved = firstMoved || !SameUVW(uvw, before[v]);
    } else if (v == first + 1) {
      // SameUVW cannot confirm a kept NaN, because NaN is unequal to itself. The infinite
      // coordinate of vertex 21 compares equal and goes through the ordinary branch below.
      EXPECT_TRUE(std::isnan(uvw.x)) << v;
    } else {
      EXPECT_TRUE(SameUVW(uvw, before[v])) << v;
    }
  }
  EXPECT_TRUE(firstMoved);
}

TEST(CTaskUnfoldTest, BrushedVerticesReportedAsImportedUVIds) {
  CTessora lib;
  BuildBumpyGrid(lib, 8);
  CMultiMeshUV& mesh = lib.GetMesh();
  FlattenUVs(mesh);
  CTaskUnfoldParams params(*Given({{"ProcessUsingBrushes", NTZR::NewVal(true)},
                                   {"ExportVertIDs.UseImportedPolygonUVW", NTZR::NewVal(true)}}));
  params.AddBrushStroke(BrushAt(2, 2, 0.5));  // vertex 20 alone
  CDataRepport report;

  // Without exactly one imported UV set there is nothing to report in.
  try {
    // The text of the exception matters here, hence the try block: ADD_FAILURE is reached only if
    // Do returns normally.
    lib.Do(CRef(new CTaskUnfold(params)), report);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(std::string(error.what()),
              "UseImportedPolygonUVW is not compatible yet when working with several UV channels "
              "at a time.");
  }

  // The imported record: the grid's quads with UV ids 1000 + 3 v.
  std::vector<int> sizes, xyzIDs, uvwIDs;
  std::vector<double> xyz, uvw;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const CVector3& p = mesh.GetVert(v).GetXYZ();
    xyz.insert(xyz.end(), {p.x, p.y, p.z});
  }
  // Makes 3243 UV triples, more than enough for the largest id used, 1000 + 3 * 80 = 1240. Their
  // values can all be zero because the test looks at ids alone.
  for (std::uint32_t i = 0; i < 3 * 1000 + 3 * 81; ++i) uvw.insert(uvw.end(), {0.0, 0.0, 0.0});
  for (std::uint32_t j = 0; j < 8; ++j) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const int c = static_cast<int>(j * 9 + i);
      sizes.push_back(4);
      // Walks round the quad: for c = 0 the corners are 0, 1, 10, 9 and their UV ids 1000, 1003,
      // 1030, 1027. UV ids start far above the 81 vertex ids, so a result given in the wrong
      // numbering cannot pass by chance.
      for (const int v : {c, c + 1, c + 10, c + 9}) {
        xyzIDs.push_back(v);
        uvwIDs.push_back(1000 + 3 * v);
      }
    }
  }
  ASSERT_EQ(lib.GetMeshIO().SetFromArrays(sizes, xyzIDs, xyz, uvwIDs, uvw, {}), 0);

  CRef result = lib.Do(CRef(new CTaskUnfold(params)), report);

  // Vertex 20 has to come back as 1060, its id in the imported UVs.
  EXPECT_EQ(result->GetIntsByPath("ProcessedVertIDs"), std::vector<int>{1000 + 3 * 20});
}

// What the live-data callback received.
std::vector<std::string> g_liveKinds;
// The kind and the value of one call share an index in the two vectors.
std::vector<CRef> g_liveValues;

TEST(CTaskUnfoldTest, DisplayLevelSendsEveryUnfoldedIslandAndCancelEndsTheLoop) {
  CTessora lib;
  // Two separate quads, each with one corner raised by 0.2 so that it is not planar.
  BuildInto(
      lib,
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0.2}, {3, 1, 0}},
      {{0, 1, 2, 3}, {4, 5, 6, 7}});
  ASSERT_EQ(lib.GetMesh().GetIslandsNB(), 2u);
  g_liveKinds.clear();
  g_liveValues.clear();
  CTessora::Callbacks callbacks;
  callbacks.LiveData = [](const std::string& kind, CRef value) {
    g_liveKinds.push_back(kind);
    g_liveValues.push_back(value);
  };
  lib.SetCallbacks(callbacks);
  CDataRepport report;

  lib.Do(UnfoldTask(
             {{"IDs", NTZR::NewVal(std::vector<int>{1, 0})}, {"DisplayLevel", NTZR::NewVal(1)}}),
         report);
  // The islands were asked for as 1, 0 and must arrive in that order, not sorted by id. The checks
  // below compare addresses: the callback receives the mesh's own island object.
  ASSERT_EQ(g_liveKinds, (std::vector<std::string>{"SubMesh", "SubMesh"}));
  EXPECT_EQ(g_liveValues[0].Get(), lib.GetMesh().GetIslandRef(1).Get());
  EXPECT_EQ(g_liveValues[1].Get(), lib.GetMesh().GetIslandRef(0).Get());

  // A cancel request ends the loop after the island in hand.
  callbacks.Cancel = [] { return true; };
  // The callbacks are handed over again so that the library gets the new Cancel next to the
  // unchanged LiveData.
  lib.SetCallbacks(callbacks);
  g_liveKinds.clear();
  g_liveValues.clear();
  lib.Do(UnfoldTask(
             {{"IDs", NTZR::NewVal(std::vector<int>{1, 0})}, {"DisplayLevel", NTZR::NewVal(1)}}),
         report);
  // Cancel answers true from the start, and still one island is sent: the request takes effect
  // after an island is finished, not before the first.
  EXPECT_EQ(g_liveKinds.size(), 1u);
}

TEST(CTaskUnfoldTest, UpdateRunsFurtherStrokesIntoTheSameResult) {
  CTessora lib;
  BuildBumpyGrid(lib, 8);
  CMultiMeshUV& mesh = lib.GetMesh();
  FlattenUVs(mesh);
  CRef task = BrushTask({BrushAt(2, 2, 0.5)});
  auto& unfold = dynamic_cast<CTaskUnfold&>(*task);
  unfold.Do(lib);
  CRef strokes = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // BrushAt returns a temporary, so the table is given a heap copy that outlives this statement.
  strokes->Add("Brush0", CRef(BrushAt(6, 6, 0.5).Clone()));

  unfold.Update(lib, strokes);

  // Vertex 20 comes from Do and 60 from Update: the later stroke is appended to the earlier result
  // instead of replacing it, and the order counts in this comparison.
  EXPECT_EQ(unfold.GetResult()->GetIntsByPath("ProcessedVertIDs"), (std::vector<int>{20, 60}));
}

TEST(CTaskUnfoldTest, ClonedTaskKeepsItsParameters) {
  CTaskUnfold task(*Given({{"Mix", NTZR::NewVal(0.25)}}));
  // Clone hands back an object that the caller owns, so the unique_ptr releases it at the end of
  // the test.
  const std::unique_ptr<CVal> copy(task.Clone());
  const auto& cloned = dynamic_cast<const CTaskUnfold&>(*copy);
  EXPECT_EQ(cloned.GetName(), "Unfold");
  EXPECT_EQ(cloned.GetParams().GetDoubleByPath("Mix"), 0.25);
  // This parameter was not given, so the copy is shown to carry the default of 5 along with the
  // explicit "Mix".
  EXPECT_EQ(cloned.GetParams().GetIntByPath("PreIterations"), 5);
}

}  // namespace
