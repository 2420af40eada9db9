#include "select/ctaskselectwalks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelectWalks;
using NTZR::CVal;
using NTZR::kNoID;
using EdgeSet = std::set<std::uint32_t>;

CRef MakeParams(const std::string& primType) {
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("PrimType", NTZR::NewVal(primType), true);
  return params;
}

EdgeSet AsSet(const std::vector<std::uint32_t>& ids) { return {ids.begin(), ids.end()}; }

EdgeSet Loop(const CMultiMeshUV& mesh, const CVal& params, std::uint32_t edge) {
  return AsSet(CTaskSelectWalks::GetEdgeLoop(mesh, params, edge));
}

// The loop edges (polygon sides) at vertex v that belong to loop.
std::uint32_t LoopEdgesAt(const CMultiMeshUV& mesh, const EdgeSet& loop, std::uint32_t v) {
  const NTZR::CVertexUV& vertex = mesh.GetVert(v);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) n += loop.contains(vertex.GetEdgeID(i));
  return n;
}

std::uint32_t SidesAt(const CMultiMeshUV& mesh, std::uint32_t v) {
  const NTZR::CVertexUV& vertex = mesh.GetVert(v);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    n += !vertex.GetEdge(i).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR);
  }
  return n;
}

// A torus of 12 x 8 quads: loops around the hole have 12 edges, around the
// tube 8, and every vertex is regular.
class TorusWalksTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kAround = 12;
  static constexpr std::uint32_t kAcross = 8;
  void SetUp() override {
    m_ref = NTZRTest::BuildSoupDocument(NTZRTest::QuadTorus(kAround, kAcross));
  }
  const CMultiMeshUV& Mesh() const { return NTZRTest::MeshOf(m_ref); }
  std::uint32_t Vert(std::uint32_t i, std::uint32_t j) const {
    return (i % kAround) * kAcross + j % kAcross;
  }
  std::uint32_t Edge(std::uint32_t a, std::uint32_t b) const { return Mesh().FindEdge(a, b); }

  CRef m_ref;
};

TEST_F(TorusWalksTest, ClosedLoopsComeBackWholeAndLimitsCutThem) {
  const std::uint32_t aroundEdge = Edge(Vert(0, 2), Vert(1, 2));
  const std::uint32_t acrossEdge = Edge(Vert(3, 0), Vert(3, 1));
  EdgeSet aroundLoop;
  EdgeSet acrossLoop;
  for (std::uint32_t i = 0; i < kAround; ++i) aroundLoop.insert(Edge(Vert(i, 2), Vert(i + 1, 2)));
  for (std::uint32_t j = 0; j < kAcross; ++j) acrossLoop.insert(Edge(Vert(3, j), Vert(3, j + 1)));

  const CRef params = MakeParams("Edge");
  EXPECT_EQ(Loop(Mesh(), *params, aroundEdge), aroundLoop);
  EXPECT_EQ(Loop(Mesh(), *params, acrossEdge), acrossLoop);

  struct SLimit {
    int maxNum;
    double maxAngle;
    std::size_t edges;
  };
  // Around the hole the loop bends by 30 degrees at every vertex.
  for (const SLimit& limit : {SLimit{0, 180.0, 1}, SLimit{1, 180.0, 3}, SLimit{2, 180.0, 5},
                              SLimit{9999, 20.0, 1}, SLimit{9999, 31.0, kAround}}) {
    params->Add("Loop.MaxNum", NTZR::NewVal(limit.maxNum), true);
    params->Add("Loop.MaxAngle", NTZR::NewVal(limit.maxAngle), true);
    const EdgeSet loop = Loop(Mesh(), *params, aroundEdge);
    EXPECT_EQ(loop.size(), limit.edges) << limit.maxNum << " " << limit.maxAngle;
    EXPECT_TRUE(loop.contains(aroundEdge));
    EXPECT_TRUE(std::includes(aroundLoop.begin(), aroundLoop.end(), loop.begin(), loop.end()));
  }

  EXPECT_TRUE(CTaskSelectWalks::GetEdgeLoop(Mesh(), *params, Mesh().GetEdgesNB()).empty());
  EXPECT_TRUE(CTaskSelectWalks::GetEdgeLoop(Mesh(), *params, kNoID).empty());
}

// On a real quad mesh: every loop is the same from each of its edges, closed
// loops close, open ones end at poles, and geometry-based loops run on
// through poles.
TEST(SpotWalksTest, LoopsAreTheSameFromEachEdgeAndStopAtPolesUnlessGeometryBased) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  const CRef params = MakeParams("Edge");
  const CRef geometric = MakeParams("Edge");
  geometric->Add("Loop.GeometryBased", NTZR::NewVal(true), true);
  geometric->Add("XYZSpace", NTZR::NewVal(true), true);

  std::uint32_t closedLoops = 0;
  std::uint32_t poleEnds = 0;
  for (std::uint32_t e = 0; e < mesh->GetEdgesNB(); e += 41) {
    const CEdgeUV& edge = mesh->GetEdge(e);
    if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
    const EdgeSet loop = Loop(*mesh, *params, e);
    ASSERT_TRUE(loop.contains(e));
    for (const std::uint32_t other : loop) {
      ASSERT_EQ(Loop(*mesh, *params, other), loop) << "from " << e << " and " << other;
    }
    std::set<std::uint32_t> ends;
    for (const std::uint32_t l : loop) {
      for (const std::uint32_t end : {0u, 1u}) {
        const std::uint32_t v = mesh->GetEdge(l).GetVertID(end);
        const std::uint32_t n = LoopEdgesAt(*mesh, loop, v);
        // Four where a long loop crosses itself at a regular vertex.
        ASSERT_TRUE(n == 1 || n == 2 || n == 4) << n << " loop edges at " << v;
        if (n == 1) ends.insert(v);
      }
    }
    if (ends.empty()) {
      ++closedLoops;
      continue;
    }
    ASSERT_EQ(ends.size(), 2u);
    for (const std::uint32_t pole : ends) {
      EXPECT_NE(SidesAt(*mesh, pole), 4u) << "a loop stopped at a regular vertex";
      ++poleEnds;
      // Walking by geometry, the loop goes on through the pole.
      EXPECT_GE(LoopEdgesAt(*mesh, Loop(*mesh, *geometric, e), pole), 2u);
    }
  }
  EXPECT_GT(closedLoops, 0u);
  EXPECT_GT(poleEnds, 0u);
}

TEST(RingWalksTest, ARingClosesAroundACylinderAndNotAcrossAStrip) {
  constexpr std::uint32_t kAround = 10;
  const CRef cylinder = NTZRTest::BuildSoupDocument(NTZRTest::QuadCylinder(kAround, 3));
  const CMultiMeshUV& tube = NTZRTest::MeshOf(cylinder);
  const std::uint32_t start = tube.FindEdge(kAround, 2 * kAround);
  std::unordered_set<std::uint32_t> ring;
  CTaskSelectWalks::GetEdgeRing(tube, start, ring);
  EXPECT_EQ(ring.size(), kAround);
  EXPECT_TRUE(ring.contains(start));
  for (const std::uint32_t e : ring) {
    const CEdgeUV& edge = tube.GetEdge(e);
    EXPECT_EQ(std::max(edge.GetVertID(0), edge.GetVertID(1)) / kAround, 2u) << "edge " << e;
  }

  // A 4 x 4 grid: the ring through a vertical edge runs across the row and
  // stops at both borders.
  const auto strip = NTZRTest::BuildQuadGrid(4);
  const std::uint32_t middle = strip->FindEdge(5 + 2, 10 + 2);
  ring.clear();
  CTaskSelectWalks::GetEdgeRing(*strip, middle, ring);
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_FALSE(ring.contains(middle));

  // Between a quad and a triangle only the quad side goes on.
  const auto mixed = NTZRTest::BuildDocument(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}}, {{0, 1, 2, 3}, {1, 4, 2}});
  ring.clear();
  CTaskSelectWalks::GetEdgeRing(*mixed, mixed->FindEdge(1, 2), ring);
  EXPECT_EQ(ring, (std::unordered_set<std::uint32_t>{mixed->FindEdge(0, 3)}));
}

TEST(ArcWalksTest, AnArcEndsAtAJunctionOfThreeSelectedEdges) {
  // A 4 x 4 grid (vertex (i, j) = 5 j + i): row 2 and the lower half of
  // column 2 selected, a T at (2, 2).
  const auto grid = NTZRTest::BuildQuadGrid(4);
  const auto select = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t e = grid->FindEdge(a, b);
    grid->GetEdge(e).SetProperty(CEdgeUV::PROPERTY_SELECTED);
    return e;
  };
  const std::uint32_t left0 = select(10, 11);
  const std::uint32_t left1 = select(11, 12);
  select(12, 13);
  select(13, 14);
  select(12, 7);
  select(7, 2);
  const CRef params = MakeParams("Edge");
  EXPECT_EQ(AsSet(CTaskSelectWalks::GetEdgeArc(*grid, *params, left0, 2)), (EdgeSet{left0, left1}));
  // An unselected start edge is in its arc, which follows the selection on.
  const std::uint32_t below = grid->FindEdge(5, 10);
  EXPECT_EQ(AsSet(CTaskSelectWalks::GetEdgeArc(*grid, *params, below, 2)),
            (EdgeSet{below, left0, left1}));
  EXPECT_TRUE(CTaskSelectWalks::GetEdgeArc(*grid, *params, kNoID, 2).empty());
}

// The ends and islands of the shortest-path selection, on suzanne's three
// pieces (head and two eyes, apart in 3D and so separate islands).
TEST(ShortestPathSelectionTest, EndsOutOfRangeSameOrOnTwoIslands) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const auto mesh = NTZRTest::LoadDocument("suzanne_uv.obj");
  ASSERT_GE(mesh->GetIslandsNB(), 2u);
  const std::int32_t a = static_cast<std::int32_t>(mesh->GetIsland(0).GetVert(0).GetID());
  const std::int32_t b = static_cast<std::int32_t>(mesh->GetIsland(0).GetVert(5).GetID());
  const std::int32_t other = static_cast<std::int32_t>(mesh->GetIsland(1).GetVert(0).GetID());
  const std::int32_t edge = static_cast<std::int32_t>(mesh->GetIsland(0).GetEdge(3).GetID());
  const std::int32_t vertsNB = static_cast<std::int32_t>(mesh->GetVertsNB());
  const std::int32_t edgesNB = static_cast<std::int32_t>(mesh->GetEdgesNB());
  using Ids = std::vector<std::uint32_t>;
  struct SCase {
    const char* primType;
    std::int32_t end;
    std::int32_t start;
    Ids expected;
  };
  const std::uint32_t ua = static_cast<std::uint32_t>(a);
  for (const SCase& c : std::vector<SCase>{
           {"Vertex", a, a, {ua}},
           {"Vertex", a, -1, {ua}},
           {"Vertex", -1, a, {ua}},
           {"Vertex", vertsNB, a, {ua}},
           {"Vertex", -1, vertsNB, {}},
           {"Vertex", a, other, {}},
           {"Edge", edge, -1, {static_cast<std::uint32_t>(edge)}},
           {"Edge", -1, -1, {}},
           {"Edge", edgesNB, -7, {}},
           {"Island", a, b, {}},
       }) {
    EXPECT_EQ(CTaskSelectWalks::GetShortestPath(*mesh, *MakeParams(c.primType), c.end, c.start),
              c.expected)
        << c.primType << " " << c.end << " " << c.start;
  }

  // Two ends on one island: a chain from end to start, then both ends.
  const Ids path = CTaskSelectWalks::GetShortestPath(*mesh, *MakeParams("Vertex"), a, b);
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path[path.size() - 2], ua);
  EXPECT_EQ(path.back(), static_cast<std::uint32_t>(b));
  EXPECT_EQ(path.front(), static_cast<std::uint32_t>(b));
  EXPECT_EQ(path[path.size() - 3], ua);
  for (std::size_t i = 0; i + 3 < path.size(); ++i) {
    EXPECT_NE(mesh->FindEdge(path[i], path[i + 1]), kNoID) << i;
  }
}

// Vertex and edge paths on a grid whose column 4 is protected at 0.95: no
// path crosses an edge with both ends protected; two border edges give a path
// along the border.
TEST(ShortestPathSelectionTest, PathsKeepOffProtectedEdgesAndBordersStayOnTheBorder) {
  constexpr std::uint32_t n = 8;
  const auto mesh = NTZRTest::BuildQuadGrid(n);
  NTZR::CSubMesh& island = mesh->GetIsland(0);
  const auto vert = [](std::uint32_t i, std::uint32_t j) { return j * (n + 1) + i; };
  std::vector<double> protect(island.GetVertsNB(), 0.0);
  std::set<std::uint32_t> protectedVerts;
  for (std::uint32_t j = 0; j < n; ++j) {
    protect[island.GetVertSubID(vert(4, j))] = 0.95;
    protectedVerts.insert(vert(4, j));
  }
  island.Add("Protect", NTZR::NewVal(protect), true);

  const std::vector<std::uint32_t> path = CTaskSelectWalks::GetShortestPath(
      *mesh, *MakeParams("Vertex"), static_cast<std::int32_t>(vert(4, 0)),
      static_cast<std::int32_t>(vert(4, n - 1)));
  ASSERT_GT(path.size(), n + 2);
  for (std::size_t i = 0; i + 3 < path.size(); ++i) {
    EXPECT_FALSE(protectedVerts.contains(path[i]) && protectedVerts.contains(path[i + 1]))
        << path[i] << " - " << path[i + 1];
  }

  const std::uint32_t bottom = mesh->FindEdge(vert(1, 0), vert(2, 0));
  const std::uint32_t top = mesh->FindEdge(vert(6, n), vert(7, n));
  const std::vector<std::uint32_t> edges = CTaskSelectWalks::GetShortestPath(
      *mesh, *MakeParams("Edge"), static_cast<std::int32_t>(bottom),
      static_cast<std::int32_t>(top));
  ASSERT_GT(edges.size(), 2u);
  for (const std::uint32_t e : edges) EXPECT_TRUE(mesh->GetEdge(e).IsFrontier()) << e;
}

}  // namespace
