// The computed sources reached through the select task: walks, paths,
// picking and the magic wand, each wired to the selectors and undone with
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "testsupport/flaggedelements.h"
#include "testsupport/objtestreader.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace {

using NTZR::CDataSelect;
using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelect;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZRTest::SelectedEdges;
using NTZRTest::SelectedVerts;

CRef Table() { return NewValOfType(CVal::TYPE_TABLE); }
CRef True() { return NewVal(true); }

CRef Params(std::initializer_list<std::pair<const char*, CRef>> entries) {
  CRef params = Table();
  for (const auto& [key, value] : entries) params->Add(key, value);
  return params;
}

// Runs a select task through the library object; returns the message of what
// it threw, or "".
std::string Select(CTessora& lib, const CRef& params) {
  try {
    NTZR::CDataRepport report;
    // The task is built inside the try block as well as run there, so a refusal by the constructor
    // comes back as a message too. An exception that is not a CEx passes through and fails the
    // test.
    lib.Do(CRef(new CTaskSelect(params)), report);
  } catch (const NTZR::CEx& error) {
    return error.GetMessage();
  }
  return "";
}

// The number of selected edges at each end of every selected edge: 2 at
// both ends for every edge of a closed chain.
bool IsClosedChain(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& edges) {
  // The count below goes by the selected flags in the mesh and not by membership in edges, so the
  // list has to be the current selection.
  for (const std::uint32_t e : edges) {
    for (std::uint32_t end = 0; end < 2; ++end) {
      const NTZR::CVertexUV& v = mesh.GetEdge(e).GetVert(end);
      std::uint32_t count = 0;
      for (std::uint32_t k = 0; k < v.GetEdgesNB(); ++k) {
        // The count takes in edge e itself: on a closed chain that is e plus the one edge that
        // continues it, hence 2. An open end gives 1, a fork 3 or more.
        if (v.GetEdge(k).HasProperty(CEdgeUV::PROPERTY_SELECTED)) ++count;
      }
      if (count != 2) return false;
    }
  }
  // An empty list runs through the loops without a failure, so it is turned down here.
  return !edges.empty();
}

// True when the edges form one open chain from vertex a to vertex b.
bool IsChainBetween(const CMultiMeshUV& mesh, const std::vector<std::uint32_t>& edges,
                    std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint32_t> degree(mesh.GetVertsNB(), 0);
  for (const std::uint32_t e : edges) {
    ++degree[mesh.GetEdge(e).GetVertID(0)];
    ++degree[mesh.GetEdge(e).GetVertID(1)];
  }
  for (std::uint32_t v = 0; v < degree.size(); ++v) {
    // The two ends need degree 1 and other touched vertices degree 2: edges a-m and m-b give 1, 2,
    // 1. With no edges, a and b have degree 0 where 1 is wanted, so an empty list fails.
    const std::uint32_t want = (v == a || v == b) ? 1 : (degree[v] == 0 ? 0 : 2);
    if (degree[v] != want) return false;
  }
  return true;
}

// Gives each test a library object of its own, so no selection or anchor carries over. The derived
// fixtures call this SetUp first and then build their mesh.
class SelectSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { m_lib.SetTaskQueueSize(8); }
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  // The node is looked up on each call and not kept, so a test reads the anchors as the last task
  // left them.
  const CDataSelect& Anchors() {
    return dynamic_cast<const CDataSelect&>(*Mesh().Get("DataSelect"));
  }
  CTessora m_lib;
};

// ---- Walks and paths ------------------------------------------------------------------

TEST_F(SelectSourcesTest, LoopOnATorusSelectsAClosedLoopAndMaxNumBoundsIt) {
  NTZRTest::BuildSoup(Mesh(), NTZRTest::QuadTorus(8, 6));
  // The seed is the first edge that is a side of a polygon, past any diagonals that split quads
  // into triangles. The search has no bound of its own and relies on the torus having such an
  // edge.
  std::uint32_t seed = 0;
  while (Mesh().GetEdge(seed).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) ++seed;
  const int id = static_cast<int>(seed);
  ASSERT_EQ(Select(m_lib, Params({{"PrimType", NewVal("Edge")},
                                  {"Select", True()},
                                  {"Loop", Table()},
                                  {"IDs", NewVal(std::vector<int>{id})}})),
            "");
  const std::vector<std::uint32_t> loop = SelectedEdges(Mesh());
  // Which way the seed edge runs depends on the edge numbering, so the loop may go round the torus
  // in either direction, 8 edges or 6.
  EXPECT_TRUE(loop.size() == 8 || loop.size() == 6) << loop.size();
  EXPECT_TRUE(IsClosedChain(Mesh(), loop));

  CRef bounded = Params({{"PrimType", NewVal("Edge")},
                         {"Select", True()},
                         {"ResetBefore", True()},
                         {"Loop", Table()},
                         {"IDs", NewVal(std::vector<int>{id})}});
  bounded->Add("Loop.MaxNum", NewVal(1));
  ASSERT_EQ(Select(m_lib, bounded), "");
  // MaxNum 1 leaves the seed and one edge on either side of it: 1 + 2 * 1 = 3. The reset has
  // dropped the full loop, which would otherwise still be counted.
  EXPECT_EQ(SelectedEdges(Mesh()).size(), 3u);
}

TEST_F(SelectSourcesTest, ParallelAroundACylinderClosesOnItsStartEdge) {
  NTZRTest::BuildSoup(Mesh(), NTZRTest::QuadCylinder(7, 3));
  // An edge along the cylinder's axis, between rows 1 and 2.
  std::uint32_t seed = NTZR::kNoID;
  for (std::uint32_t e = 0; e < Mesh().GetEdgesNB() && seed == NTZR::kNoID; ++e) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    // The diagonals of the quads between these rows also span z = 1 to z = 2, so the height test
    // alone could settle on one; the interior flag rules them out. Taking min and max makes the
    // order of the edge's ends irrelevant.
    const double za = edge.GetVert(0).GetXYZ().z;
    const double zb = edge.GetVert(1).GetXYZ().z;
    if (!edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) && std::min(za, zb) == 1.0 &&
        std::max(za, zb) == 2.0) {
      seed = e;
    }
  }
  ASSERT_NE(seed, NTZR::kNoID);
  ASSERT_EQ(Select(m_lib, Params({{"PrimType", NewVal("Edge")},
                                  {"Select", True()},
                                  {"Parallel", True()},
                                  {"IDs", NewVal(std::vector<int>{static_cast<int>(seed)})}})),
            "");
  const std::vector<std::uint32_t> ring = SelectedEdges(Mesh());
  // Seven quads stand side by side round the cylinder with one axial edge between neighbours, so a
  // full turn meets 7 edges. Fewer would mean that the walk stopped before coming round.
  EXPECT_EQ(ring.size(), 7u);
  EXPECT_NE(std::find(ring.begin(), ring.end(), seed), ring.end());
}

TEST_F(SelectSourcesTest, EdgePathStartsFromTheLastPickedEdgeAndFromNothingWithout) {
  NTZRTest::BuildSoup(Mesh(), NTZRTest::QuadTorus(10, 8));
  const auto far = [&](std::uint32_t from) {
    // An edge whose ends are both far from edge from's.
    const NTZR::CVector3 p = Mesh().GetEdge(from).GetVert(0).GetXYZ();
    std::uint32_t best = from;
    double distance = 0.0;
    for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
      if (Mesh().GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      const double d = (Mesh().GetEdge(e).GetVert(0).GetXYZ() - p).Length();
      if (d > distance) {
        distance = d;
        best = e;
      }
    }
    return best;
  };
  // No edge picked yet: the anchor is -1 and the path is its end alone.
  const std::uint32_t start = 0;
  const std::uint32_t end = far(start);
  CRef path = Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"ShortestPath", Table()}});
  // No ShortestPath.StartID is given, so the start has to come from the anchor that an earlier
  // task left.
  path->Add("ShortestPath.EndID", NewVal(static_cast<int>(end)));
  ASSERT_EQ(Anchors().GetAnchorID(), -1);
  ASSERT_EQ(Select(m_lib, path), "");
  EXPECT_EQ(SelectedEdges(Mesh()), std::vector<std::uint32_t>{end});
  // The run moves the anchor to the path's end. Without the pick of start that follows, the second
  // path would begin at end.
  EXPECT_EQ(Anchors().GetAnchorID(), static_cast<int>(end));

  // Picking start first makes it the path's other end.
  ASSERT_EQ(Select(m_lib, Params({{"PrimType", NewVal("Edge")},
                                  {"Select", True()},
                                  {"ResetBefore", True()},
                                  {"List", True()},
                                  {"IDs", NewVal(std::vector<int>{static_cast<int>(start)})}})),
            "");
  CRef second =
      Params({{"PrimType", NewVal("Edge")}, {"Select", True()}, {"ShortestPath", Table()}});
  second->Add("ShortestPath.EndID", NewVal(static_cast<int>(end)));
  ASSERT_EQ(Select(m_lib, second), "");
  const std::vector<std::uint32_t> selected = SelectedEdges(Mesh());
  // The second run does not reset, so start is still selected from the list run, and start and end
  // alone would make 2. More than 2 shows that edges between them were added.
  EXPECT_GT(selected.size(), 2u);
  EXPECT_NE(std::find(selected.begin(), selected.end(), start), selected.end());
  EXPECT_NE(std::find(selected.begin(), selected.end(), end), selected.end());
}

TEST_F(SelectSourcesTest, VertexPathJoinsItsEnds) {
  NTZRTest::BuildSoup(Mesh(), NTZRTest::QuadTorus(10, 8));
  const std::uint32_t a = 0;
  // 5 * 8 + 4 = 44: five rings of 8 vertices on from vertex 0 and four places along the ring, half
  // of each count.
  const std::uint32_t b = 5 * 8 + 4;  // across the torus
  CRef params =
      Params({{"PrimType", NewVal("Vertex")}, {"Select", True()}, {"ShortestPath", Table()}});
  params->Add("ShortestPath.StartID", NewVal(static_cast<int>(a)));
  params->Add("ShortestPath.EndID", NewVal(static_cast<int>(b)));
  ASSERT_EQ(Select(m_lib, params), "");
  const std::vector<std::uint32_t> path = SelectedVerts(Mesh());
  // Crossing five rings takes at least 5 edges and so at least 6 vertices; the bound leaves the
  // route open.
  EXPECT_GE(path.size(), 6u);
  EXPECT_NE(std::find(path.begin(), path.end(), a), path.end());
  EXPECT_NE(std::find(path.begin(), path.end(), b), path.end());
  // Consecutive path vertices are joined by edges: the selected vertices
  // span a chain of mesh edges from a to b.
  std::vector<std::uint32_t> chain;
  // Collects the polygon sides with both ends on the path. These are just the path's own edges
  // because a shortest path has no shortcut: a side joining two vertices that are not consecutive
  // would have made it shorter.
  for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    const auto in = [&](std::uint32_t v) {
      return std::find(path.begin(), path.end(), v) != path.end();
    };
    if (!edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR) && in(edge.GetVertID(0)) &&
        in(edge.GetVertID(1))) {
      chain.push_back(e);
    }
  }
  EXPECT_TRUE(IsChainBetween(Mesh(), chain, a, b));
}

// ---- Picking --------------------------------------------------------------------------

// Two squares one behind the other (z = 3 and z = 6) and the picking volume
// of the square |x|, |y| <= 1 on z = 0 seen from (0, 0, -5).
class SelectPickingTest : public SelectSourcesTest {
 protected:
  void SetUp() override {
    SelectSourcesTest::SetUp();
    NTZR::CProgress progress;
    // Vertices 0 to 3 form the near square and 4 to 7 the far one. They share no vertex, so no
    // edge joins the two depths and one end of an edge tells which square it belongs to.
    Mesh().BuildFromPolygons(progress,
                             {{-0.5, -0.5, 3},
                              {0.5, -0.5, 3},
                              {0.5, 0.5, 3},
                              {-0.5, 0.5, 3},
                              {-0.5, -0.5, 6},
                              {0.5, -0.5, 6},
                              {0.5, 0.5, 6},
                              {-0.5, 0.5, 6}},
                             NTZRTest::MakePolygons({{0, 1, 2, 3}, {4, 5, 6, 7}}));
  }
  // The volume widens away from the apex: half width 1 at distance 5 becomes 8 / 5 = 1.6 at z = 3
  // and 11 / 5 = 2.2 at z = 6, so both squares, of half width 0.5, lie inside. The height of 20
  // reaches past them.
  static CRef Lasso(const char* kind) {
    CRef params = Params({{"PrimType", NewVal(kind)}, {"Select", True()}, {"XYZSpace", True()}});
    params->Add("PyramidalFrustum.Section",
                NewVal(std::vector<double>{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    params->Add("PyramidalFrustum.SectionNormal", NewVal(NTZR::CVector3(0, 0, 1)));
    params->Add("PyramidalFrustum.Apex", NewVal(NTZR::CVector3(0, 0, -5)));
    params->Add("PyramidalFrustum.Height", NewVal(20.0));
    return params;
  }
};

TEST_F(SelectPickingTest, LassoPicksWhatTheEyeSeesWithRaycastAndAllWithout) {
  ASSERT_EQ(Select(m_lib, Lasso("Vertex")), "");
  EXPECT_EQ(SelectedVerts(Mesh()).size(), 8u);

  CRef front = Lasso("Vertex");
  front->Add("ResetBefore", True());
  front->Add("Raycast", True());
  ASSERT_EQ(Select(m_lib, front), "");
  const std::vector<std::uint32_t> seen = SelectedVerts(Mesh());
  // The near square hides the far one: the line from the apex to (0.5, 0.5, 6) passes z = 3 at x =
  // y = 0.5 * 8 / 11, about 0.36, which is inside the near square.
  EXPECT_EQ(seen.size(), 4u);
  for (const std::uint32_t v : seen) EXPECT_EQ(Mesh().GetVert(v).GetXYZ().z, 3.0);

  CRef edges = Lasso("Edge");
  edges->Add("Raycast", True());
  ASSERT_EQ(Select(m_lib, edges), "");
  for (const std::uint32_t e : SelectedEdges(Mesh())) {
    EXPECT_EQ(Mesh().GetEdge(e).GetVert(0).GetXYZ().z, 3.0);
  }
  // Also guards the loop above, which would pass on an empty selection.
  EXPECT_GE(SelectedEdges(Mesh()).size(), 4u);
}

TEST_F(SelectPickingTest, BadVolumeIsRefusedByNameWithTheSelectionKept) {
  ASSERT_EQ(Select(m_lib, Lasso("Vertex")), "");
  const std::vector<std::uint32_t> before = SelectedVerts(Mesh());
  ASSERT_EQ(before.size(), 8u);
  const auto spoil = [](const char* key, CRef value) {
    CRef params = Lasso("Vertex");
    // With a reset asked for, an unchanged selection shows that a refused run leaves no trace of
    // the reset either.
    params->Add("ResetBefore", True());
    params->Add(key, value);
    return params;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Seven numbers do not divide into x, y, z triples, and six give two points where a section
  // needs at least three. The others put a NaN, a zero normal or an infinity where a finite,
  // usable value is needed.
  const std::pair<const char*, CRef> cases[] = {
      {"PyramidalFrustum.Section", NewVal(std::vector<double>{-1, -1, 0, 1, -1, 0, 1})},
      {"PyramidalFrustum.Section", NewVal(std::vector<double>{-1, -1, 0, 1, -1, 0})},
      {"PyramidalFrustum.Section", NewVal(std::vector<double>{-1, -1, 0, 1, nan, 0, 1, 1, 0})},
      {"PyramidalFrustum.SectionNormal", NewVal(NTZR::CVector3(0, 0, 0))},
      {"PyramidalFrustum.Apex", NewVal(NTZR::CVector3(nan, 0, -5))},
      {"PyramidalFrustum.Height", NewVal(std::numeric_limits<double>::infinity())},
  };
  for (const auto& [key, value] : cases) {
    const std::string message = Select(m_lib, spoil(key, value));
    EXPECT_NE(message.find(key), std::string::npos) << key << ": " << message;
    EXPECT_EQ(SelectedVerts(Mesh()), before) << key;
  }
}

// ---- Magic wand -----------------------------------------------------------------------

// A 4 x 4 grid of unit quads folded by 45 degrees along x = 2.
class SelectWandTest : public SelectSourcesTest {
 protected:
  void SetUp() override {
    SelectSourcesTest::SetUp();
    NTZR::CProgress progress;
    // Columns 0 to 4 get the heights 0, 0, 0, 1, 2: flat up to column 2, then a rise of 1 per unit
    // step, which is the 45 degrees.
    Mesh().BuildFromPolygons(
        progress,
        NTZRTest::GridPositions(
            4, [](std::uint32_t i, std::uint32_t) { return i > 2 ? i - 2.0 : 0.0; }),
        NTZRTest::MakePolygons(NTZRTest::GridQuads(4)));
  }
  static CRef Wand(const char* kind, int seed) {
    return Params({{"PrimType", NewVal(kind)},
                   {"Select", True()},
                   {"ResetBefore", True()},
                   {"List", True()},
                   {"IDs", NewVal(std::vector<int>{seed})},
                   {"PolyArea", Table()}});
  }
  std::vector<std::uint32_t> SelectedPolys() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = 0; p < Mesh().GetPolysNB(); ++p) {
      if (Mesh().GetPoly(p).HasProperty(NTZR::CPolyUV::PROPERTY_SELECTED)) out.push_back(p);
    }
    return out;
  }
};

TEST_F(SelectWandTest, GrowsOverTheIslandAndStopsAtACreaseSharperThanTheRelativeAngle) {
  ASSERT_EQ(Select(m_lib, Wand("Polygon", 0)), "");
  // With no angle given the fold does not hold the growth back, so the whole sheet of 4 * 4 = 16
  // quads is taken.
  EXPECT_EQ(SelectedPolys().size(), 16u);

  CRef creased = Wand("Polygon", 0);
  // The fold of 45 degrees exceeds the 10 allowed, so growth from quad 0 ends at x = 2 with two
  // columns of four quads, 8 in all.
  creased->Add("PolyArea.RelativeAngle", NewVal(10.0));
  creased->Add("PolyArea.SmoothIterations", NewVal(0));
  ASSERT_EQ(Select(m_lib, creased), "");
  const std::vector<std::uint32_t> flat = SelectedPolys();
  EXPECT_EQ(flat.size(), 8u);
  for (const std::uint32_t p : flat) {
    for (std::uint32_t k = 0; k < Mesh().GetPoly(p).GetEdgesNB(); ++k) {
      EXPECT_LE(Mesh().GetPoly(p).GetVert(k).GetXYZ().x, 2.0);
    }
  }

  // Triangles grow the same way and stand for their whole quads.
  CRef tris = Wand("Triangle", 0);
  tris->Add("PolyArea.RelativeAngle", NewVal(10.0));
  tris->Add("PolyArea.SmoothIterations", NewVal(0));
  ASSERT_EQ(Select(m_lib, tris), "");
  // The flags read here belong to the polygons although the run worked on triangles, so equality
  // also shows that no quad was left out for being half selected.
  EXPECT_EQ(SelectedPolys(), flat);
}

TEST_F(SelectWandTest, BadSmoothIterationsAreRefusedByNameWithTheSelectionKept) {
  ASSERT_EQ(Select(m_lib, Wand("Polygon", 5)), "");
  const std::vector<std::uint32_t> before = SelectedPolys();
  // 1e9 would fit in a 32-bit int, so its refusal has to come from a limit on the value and not
  // from a failed conversion.
  for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
    CRef params = Wand("Polygon", 0);
    params->Add("PolyArea.SmoothIterations", NewVal(bad));
    const std::string message = Select(m_lib, params);
    EXPECT_NE(message.find("PolyArea.SmoothIterations"), std::string::npos) << message;
    EXPECT_EQ(SelectedPolys(), before) << bad;
  }
}

}  // namespace
