/*
 * Exercises the mesh's read-only queries: filtering triangle ids by property bits, gathering the
 * triangles around vertices, vertex selection by primitive kind and shortest distances along
 * polygon sides, plus the flag setters of a topology group. Tests build a document, take its mesh
 * through MeshOf, change a few property bits and compare the answer with a hand-worked set or
 * list. Output containers often start with stale content, because the queries must replace it
 * rather than add to it. The distance tests move from small layouts that can be checked by hand to
 * a loaded mesh, where RelaxedDistances supplies the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/meshfolder.h"
#include "testsupport/testdocuments.h"
#include "value/cex.h"
#include "value/ctransform2.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMeshUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTriUV;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZRTest::MeshOf;
using IdSet = std::unordered_set<std::uint32_t>;

// The value a distance query leaves on a vertex that no path has reached. Tests compare it
// exactly, without a tolerance.
constexpr double kUnreached = std::numeric_limits<double>::max();
constexpr double kTolerance = 1e-12;

// ---- FilterTrisByProperty and GetTrisOfVerts ------------------------------------------

TEST(FilterTrisByProperty, KeepsTrianglesHoldingAllOfTheMaskOrTheOthers) {
  const CRef doc = NTZRTest::BuildGrid(2);  // 8 triangles, all visible
  CMultiMeshUV& mesh = MeshOf(doc);
  mesh.GetTri(1).SetProperty(CTriUV::PROPERTY_SELECTED);
  mesh.GetTri(5).SetProperty(CTriUV::PROPERTY_SELECTED);
  // Triangle 5 is now selected but hidden. It separates a test for the whole mask from a test for
  // some bit of it: with both bits asked for, only triangle 1 qualifies and 5 falls among the
  // others.
  mesh.GetTri(5).ClearProperty(CTriUV::PROPERTY_VISIBLE);
  const IdSet all = {0, 1, 2, 3, 4, 5, 6, 7};
  // A partial input shows that the result stays a subset of it: filtering by VISIBLE drops the
  // hidden 5 and does not bring in the visible 0, 3, 4, 6 or 7.
  const IdSet some = {1, 2, 5};

  // With keep true, the expected set holds the input triangles that carry the whole mask; with
  // keep false, the rest of the input. A zero mask is met by each triangle, so keeping returns the
  // input and the opposite returns nothing.
  struct SCase {
    IdSet in;
    std::uint32_t mask;
    bool keep;
    IdSet expected;
  };
  const std::uint32_t visibleSelected = CTriUV::PROPERTY_VISIBLE | CTriUV::PROPERTY_SELECTED;
  const SCase cases[] = {
      {all, 0, true, all},
      {all, 0, false, {}},
      {all, CTriUV::PROPERTY_SELECTED, true, {1, 5}},
      {all, CTriUV::PROPERTY_SELECTED, false, {0, 2, 3, 4, 6, 7}},
      {all, visibleSelected, true, {1}},  // every bit of the mask is needed
      {all, visibleSelected, false, {0, 2, 3, 4, 5, 6, 7}},
      {some, CTriUV::PROPERTY_VISIBLE, true, {1, 2}},
      {{}, 0, true, {}},
  };
  for (const SCase& c : cases) {
    IdSet out = {42};  // stale content must go
    CMeshUV::FilterTrisByProperty(out, mesh, c.in, c.mask, c.keep);
    EXPECT_EQ(out, c.expected) << "mask " << c.mask << " keep " << c.keep;
    // The same set as input and output filters it in place.
    IdSet inPlace = c.in;
    // The set being read is also the one being written, so clearing the output before the input
    // has been read would give an empty result.
    CMeshUV::FilterTrisByProperty(inPlace, mesh, inPlace, c.mask, c.keep);
    EXPECT_EQ(inPlace, c.expected) << "in place, mask " << c.mask << " keep " << c.keep;
  }
}

TEST(GetTrisOfVerts, GathersEveryTriangleAroundTheVerticesOnce) {
  const CRef doc = NTZRTest::BuildGrid(2);
  const CMultiMeshUV& mesh = MeshOf(doc);
  // One inner vertex, two neighbours that share a triangle, and the whole grid. The expected set
  // comes from testing each triangle's corners, since FindVert is negative for a vertex that is
  // not a corner.
  for (const IdSet& verts : {IdSet{4}, IdSet{0, 1}, IdSet{0, 1, 2, 3, 4, 5, 6, 7, 8}}) {
    IdSet expected;
    for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
      for (const std::uint32_t v : verts) {
        if (mesh.GetTri(t).FindVert(v) >= 0) expected.insert(t);
      }
    }
    IdSet out = {42};  // stale content must go
    CMeshUV::GetTrisOfVerts(mesh, verts, out);
    EXPECT_EQ(out, expected);
  }
  // The middle vertex has six triangles (the diagonals run from each quad's
  // first corner); every vertex together has all eight.
  IdSet out;
  CMeshUV::GetTrisOfVerts(mesh, {4}, out);
  EXPECT_EQ(out.size(), 6u);

  // No vertices means no triangles, and the six ids left by the call before must be gone.
  CMeshUV::GetTrisOfVerts(mesh, {}, out);
  EXPECT_TRUE(out.empty());
}

// ---- IsSelectedAs ---------------------------------------------------------------------

TEST(IsSelectedAs, LooksAtTheVertexItsEdgesOrItsTrianglesByKind) {
  const CRef doc = NTZRTest::BuildGrid(1);  // one quad, two triangles
  CMultiMeshUV& mesh = MeshOf(doc);
  const std::uint32_t v = 0;
  // The order here fixes the positions in the expected lists below: index 1 is the vertex answer,
  // 2 the edge answer and 3 the triangle answer.
  const NTZR::PRIMTYPES kinds[] = {NTZR::PRIMTYPE_DEFAULT,    NTZR::PRIMTYPE_VERTEX,
                                   NTZR::PRIMTYPE_EDGE,       NTZR::PRIMTYPE_TRIANGLE,
                                   NTZR::PRIMTYPE_POLYGON,    NTZR::PRIMTYPE_ISLAND,
                                   NTZR::PRIMTYPE_ISLANDGROUP};
  const auto answers = [&] {
    std::vector<bool> out;
    for (const NTZR::PRIMTYPES kind : kinds) out.push_back(mesh.GetVert(v).IsSelectedAs(kind));
    return out;
  };
  const std::vector<bool> none(7, false);
  EXPECT_EQ(answers(), none);

  // An edge elsewhere and a triangle elsewhere do not count.
  mesh.GetEdge(mesh.FindEdge(1, 3)).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) {
    if (mesh.GetTri(t).FindVert(v) < 0) mesh.GetTri(t).SetProperty(2);
  }
  EXPECT_EQ(answers(), none);

  CVertexUV& vertex = mesh.GetVert(v);
  // SetProperties replaces the whole word, so the old bits are read and combined to keep them.
  vertex.SetProperties(vertex.GetProperties() | CVertexUV::PROPERTY_SELECTED);
  EXPECT_EQ(answers(), (std::vector<bool>{false, true, false, false, false, false, false}));
  vertex.GetEdge(0).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  EXPECT_EQ(answers(), (std::vector<bool>{false, true, true, false, false, false, false}));
  vertex.GetTri(0).SetProperty(CTriUV::PROPERTY_SELECTED);
  EXPECT_EQ(answers(), (std::vector<bool>{false, true, true, true, false, false, false}));
  // Dropping the vertex's own bit must leave the edge and triangle answers alone, as they are read
  // from the neighbouring records.
  vertex.SetProperties(vertex.GetProperties() & ~CVertexUV::PROPERTY_SELECTED);
  EXPECT_EQ(answers(), (std::vector<bool>{false, false, true, true, false, false, false}));
}

// ---- Group selection setters ------------------------------------------------------------

TEST(TopoStableSelected, SettersWriteTheFlagAndAdvanceTheGroupsStamp) {
  const CRef doc = NTZRTest::BuildGrid(1);
  NTZR::CVal& group = *MeshOf(doc).GetNodeForWrite("RootGroup");
  // Starts from a known cleared flag, whatever the builder left. The unqualified name is found
  // through the namespace of its argument.
  ClearTopoStableSelected(group);
  EXPECT_FALSE(NTZR::IsTopoStableSelected(group));

  std::uint32_t stamp = group.GetVersion();
  NTZR::SetTopoStableSelected(group);
  EXPECT_TRUE(NTZR::IsTopoStableSelected(group));
  EXPECT_NE(group.GetVersion(), stamp);
  NTZR::SetTopoStableSelected(group);  // setting twice keeps it set
  EXPECT_TRUE(NTZR::IsTopoStableSelected(group));

  // The stamp is read again because the two sets since the first reading may have moved it.
  stamp = group.GetVersion();
  NTZR::ClearTopoStableSelected(group);
  EXPECT_FALSE(NTZR::IsTopoStableSelected(group));
  EXPECT_NE(group.GetVersion(), stamp);

  // A table that merely has a TopoStable table with nothing put in it is not enough: both setters
  // report a missing node instead of creating it.
  NTZR::CVal plain(NTZR::CVal::TYPE_TABLE);
  plain.Add("TopoStable", NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  EXPECT_THROW(NTZR::SetTopoStableSelected(plain), NTZR::CVal::CExNotFound);
  EXPECT_THROW(NTZR::ClearTopoStableSelected(plain), NTZR::CVal::CExNotFound);
}

// ---- GetVertDistances -------------------------------------------------------------------

TEST(GetVertDistances, FollowsPolygonSidesOnlyOnAGrid) {
  // Quads split by diagonals: the diagonals are polygon interiors and carry
  // no path, so distances are Manhattan distances.
  const std::uint32_t n = 3;
  const CRef doc = NTZRTest::BuildGrid(n);
  // One stale entry, which the call must replace with a list of one distance per vertex, here 16.
  std::vector<double> out = {7.0};
  CMeshUV::GetVertDistances(MeshOf(doc), {0}, out, true, 100.0);
  ASSERT_EQ(out.size(), (n + 1) * (n + 1));
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      // Vertices are numbered row by row, so (3, 3) is index 15 and lies at 6. Paths along the
      // diagonals would give 3 times the square root of 2, about 4.24.
      EXPECT_NEAR(out[j * (n + 1) + i], i + j, kTolerance) << i << ", " << j;
    }
  }
}

TEST(GetVertDistances, ASeedThatIsNoVertexIsRefusedBeforeAnythingChanges) {
  const CRef doc = NTZRTest::BuildGrid(1);
  std::vector<double> out = {7.0};
  // This grid has vertices 0 to 3, so 4 is the first invalid id. It follows a valid seed, so the
  // seeds must be checked before the output is touched.
  EXPECT_THROW(CMeshUV::GetVertDistances(MeshOf(doc), {0, 4}, out, true, 1.0), NTZR::CCodeEx);
  EXPECT_EQ(out, std::vector<double>{7.0});
}

TEST(GetVertDistances, ALimitOfZeroExpandsOnlyTheSeeds) {
  const CRef doc = NTZRTest::BuildGrid(3);
  std::vector<double> out;
  CMeshUV::GetVertDistances(MeshOf(doc), {5}, out, true, 0.0);  // vertex (1, 1)
  for (std::uint32_t v = 0; v < out.size(); ++v) {
    // Rows are four vertices wide, so the neighbours of 5 are 4 and 6 beside it and 1 and 9 in the
    // next rows. They get a distance but are not expanded. Vertices 0 and 10 are joined to 5 by
    // diagonals and stay unreached.
    const double expected = v == 5                                   ? 0.0
                            : (v == 1 || v == 4 || v == 6 || v == 9) ? 1.0
                                                                     : kUnreached;
    EXPECT_EQ(out[v], expected) << v;
  }
}

TEST(GetVertDistances, AVertexFirstReachedBeyondTheLimitIsExpandedOnceAShorterPathReachesIt) {
  // S is the seed. v, nearest to S, reaches B first along a long edge
  // (1 + sqrt 5 > limit); u, a little farther from S, reaches B at 2.0, within
  // the limit, and B must then pass the front on to D. A second island stays
  // unreached.
  const std::vector<CVector3> positions = {{0, 0, 0},      // 0 S
                                           {1.2, 0, 0},    // 1 u
                                           {0, 1, 0},      // 2 v
                                           {2, 0, 0},      // 3 B
                                           {2.2, 0.3, 0},  // 4 D
                                           {10, 0, 0},    {11, 0, 0}, {10, 1, 0}};
  // The polygons are triangles, so there are no interior diagonals and each edge can carry a path.
  const CRef doc =
      NTZRTest::BuildDocument(positions, {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}, {5, 6, 7}}, false);
  std::vector<double> out;
  CMeshUV::GetVertDistances(MeshOf(doc), {0}, out, true, 2.5);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[1], 1.2, kTolerance);
  EXPECT_NEAR(out[2], 1.0, kTolerance);
  EXPECT_NEAR(out[3], 2.0, kTolerance);
  // B to D spans 0.2 by 0.3, a length of about 0.361, so D ends at about 2.361. The direct edge
  // from v would give about 3.309, which is what remains if B is not expanded again.
  EXPECT_NEAR(out[4], 2.0 + std::sqrt(0.13), kTolerance);
  for (std::uint32_t w = 5; w < 8; ++w) EXPECT_EQ(out[w], kUnreached) << w;

  // In UV the same, with the UVs moved apart: the distances scale.
  MeshOf(doc).TransformIslandsUV(NTZR::CScale2(2.0, 0.0, 0.0));
  // The limit doubles together with the UV lengths, so the front passes through the same vertices
  // as before.
  CMeshUV::GetVertDistances(MeshOf(doc), {0}, out, false, 5.0);
  EXPECT_NEAR(out[4], 2.0 * (2.0 + std::sqrt(0.13)), kTolerance);
}

// Shortest distances by repeated relaxation over the polygon sides, an
// independent (and slow) formulation.
std::vector<double> RelaxedDistances(const CMeshUV& mesh, const std::vector<std::uint32_t>& seeds,
                                     bool xyz) {
  std::vector<double> d(mesh.GetVertsNB(), kUnreached);
  for (const std::uint32_t s : seeds) d[s] = 0.0;
  // Sweeps over the edges until a whole pass improves nothing; the result then no longer depends
  // on edge order.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      const std::uint32_t a = edge.GetVertID(0);
      const std::uint32_t b = edge.GetVertID(1);
      const double length = edge.GetLength(xyz);
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        // The small margin keeps gains of rounding size from starting further passes.
        if (d[from] != kUnreached && d[from] + length < d[to] - 1e-15) {
          d[to] = d[from] + length;
          changed = true;
        }
      }
    }
  }
  return d;
}

TEST(GetVertDistances, MatchesRelaxationOnARealMeshWithinTheLimit) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const CRef doc = NTZRTest::BuildObjDocument("suzanne_uv.obj");
  const CMeshUV& mesh = MeshOf(doc);
  const std::vector<std::uint32_t> seeds = {3, 200};
  const std::vector<double> exact = RelaxedDistances(mesh, seeds, true);
  // The largest limit takes in each vertex that has a path. One without a path has the maximum
  // double as its exact distance, so it is checked as lying beyond the limit.
  for (const double limit : {0.3, 1.0, 1e9}) {
    std::vector<double> out;
    CMeshUV::GetVertDistances(mesh, seeds, out, true, limit);
    std::uint32_t within = 0;
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      if (exact[v] <= limit) {
        ++within;
        EXPECT_NEAR(out[v], exact[v], 1e-9) << v << " limit " << limit;
      } else {
        // Past the limit a distance may be longer than the shortest path, because vertices out
        // there are not expanded, but it must never be shorter.
        EXPECT_GT(out[v], limit) << v;
        EXPECT_GE(out[v], exact[v] - 1e-9) << v;
      }
    }
    // More than the seeds must lie within the limit, or the comparison would cover nothing but
    // zeros.
    EXPECT_GT(within, seeds.size()) << limit;
  }
}

}  // namespace
