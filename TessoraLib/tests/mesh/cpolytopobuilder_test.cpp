#include "mesh/cpolytopobuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"

namespace NTZR {
namespace {

using NTZRTest::MakePolygons;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint32_t kNone = kNoID;

template <unsigned N>
std::vector<std::uint32_t> Ids(const CMVector<N, std::uint32_t>& ids) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]);
  return out;
}

// Sources of the copies, in creation order.
std::vector<std::uint32_t> CopySources(const CPolyTopoBuilder& builder) {
  std::vector<std::uint32_t> sources;
  for (const auto& vertex : builder.GetVerts()) {
    if (vertex.sourceVertID != kNoID) sources.push_back(vertex.sourceVertID);
  }
  return sources;
}

class CRecordingSink : public IProgressSink {
 public:
  void SetProgress(double overall) override { values.push_back(overall); }
  std::vector<double> values;
};

TEST(CPolyTopoBuilder, RefusedPolygonsKeepTheirPlaceAndAddNoEdges) {
  CPolyTopoBuilder builder;
  CProgress progress;
  // Polygon 1 names vertex 5 of 5; polygon 2 repeats vertex 0.
  builder.Init(5, MakePolygons({{0, 1, 2}, {1, 5, 2}, {0, 3, 0, 4}, {2, 1, 3}}), progress);

  const auto& polys = builder.GetPolys();
  ASSERT_EQ(polys.size(), 4u);
  for (std::uint32_t i = 0; i < polys.size(); ++i) EXPECT_EQ(polys[i].id, i);
  EXPECT_THAT(
      std::vector<int>({polys[0].refused, polys[1].refused, polys[2].refused, polys[3].refused}),
      ElementsAre(0, 1, 1, 0));
  EXPECT_THAT(Ids(polys[2].vertIDs), ElementsAre(0, 3, 0, 4));
  // Triangles 0 and 3 share edge 1-2 (made 1 -> 2 by triangle 0): five edges,
  // none touching vertex 4, and vertex 3 only through triangle 3.
  const auto& edges = builder.GetEdges();
  ASSERT_EQ(edges.size(), 5u);
  EXPECT_EQ(builder.GetVerts()[4].edgeIDs.size(), 0u);
  const std::uint32_t shared = builder.FindEdgeTo(2, 1);
  ASSERT_NE(shared, kNone);
  EXPECT_EQ(edges[shared].vertA, 1u);
  EXPECT_EQ(edges[shared].vertB, 2u);
  EXPECT_THAT(Ids(edges[shared].polyIDs), ElementsAre(0, 3));
  EXPECT_EQ(builder.FindEdgeTo(0, 3), kNone);

  std::vector<std::uint32_t> around;
  builder.CollectPolysAroundVert(2, around);
  EXPECT_THAT(around, ElementsAre(0, 3));
}

TEST(CPolyTopoBuilder, InitReportsProgressBeforeEachPolygonAndCanBeRepeated) {
  CRecordingSink sink;
  CProgress progress(&sink);
  CPolyTopoBuilder builder;
  std::vector<std::vector<std::uint32_t>> strip;
  for (std::uint32_t i = 0; i < 10; ++i) strip.push_back({i, i + 1, i + 12, i + 11});
  const auto polygons = MakePolygons(strip);
  builder.Init(22, polygons, progress);
  ASSERT_EQ(sink.values.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(sink.values[i], 0.1 * i, 1e-12);

  const std::size_t edgesOnce = builder.GetEdges().size();
  builder.Init(22, polygons, progress);
  EXPECT_EQ(builder.GetPolys().size(), 10u);
  EXPECT_EQ(builder.GetPolys().back().id, 9u);
  EXPECT_EQ(builder.GetEdges().size(), edgesOnce);
}

struct SPairCase {
  std::string name;
  std::vector<std::vector<std::uint32_t>> polygons;
  std::uint32_t runs;  // of polygon 0 against polygon 1
  std::vector<std::uint32_t> labels;
  // Polygon ids after detaching, and the copies' sources.
  std::vector<std::vector<std::uint32_t>> after;
  std::vector<std::uint32_t> sources;
};

class CPolyTopoBuilderPairs : public ::testing::TestWithParam<SPairCase> {};

TEST_P(CPolyTopoBuilderPairs, CountsRunsAndDetachesTheFirstPolygon) {
  const SPairCase& c = GetParam();
  CPolyTopoBuilder builder;
  CProgress progress;
  builder.Init(12, MakePolygons(c.polygons), progress);

  std::vector<std::uint32_t> labels;
  EXPECT_EQ(builder.CountSharedRuns(0, 1, labels), c.runs);
  EXPECT_THAT(labels, ElementsAreArray(c.labels));

  builder.DetachNonContinuousBorders();
  ASSERT_EQ(builder.GetPolys().size(), c.after.size());
  for (std::size_t p = 0; p < c.after.size(); ++p) {
    EXPECT_THAT(Ids(builder.GetPolys()[p].vertIDs), ElementsAreArray(c.after[p])) << p;
  }
  EXPECT_THAT(CopySources(builder), ElementsAreArray(c.sources));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CPolyTopoBuilderPairs,
    ::testing::Values(SPairCase{"QuadsSharingOneEdge",
                                {{0, 1, 2, 3}, {1, 4, 5, 2}},
                                1,
                                {kNone, 0, 0, kNone},
                                {{0, 1, 2, 3}, {1, 4, 5, 2}},
                                {}},
                      SPairCase{"BowTieSharingOneVertex",
                                {{0, 1, 2, 3}, {2, 4, 5, 6}},
                                1,
                                {kNone, kNone, 0, kNone},
                                {{0, 1, 2, 3}, {2, 4, 5, 6}},
                                {}},
                      // Quads touching at corners 0 and 2 of the first: two runs, and the
                      // first gets copies 12 and 13 of both touching vertices.
                      SPairCase{"QuadsTouchingAtTwoSeparateVertices",
                                {{0, 1, 2, 3}, {0, 4, 2, 5}},
                                2,
                                {0, kNone, 1, kNone},
                                {{12, 1, 13, 3}, {0, 4, 2, 5}},
                                {0, 2}},
                      SPairCase{"SameRing",
                                {{0, 1, 2, 3}, {1, 2, 3, 0}},
                                0,
                                {0, 0, 0, 0},
                                {{12, 13, 14, 15}, {1, 2, 3, 0}},
                                {0, 1, 2, 3}},
                      SPairCase{"SameRingReversed",
                                {{0, 1, 2, 3}, {3, 2, 1, 0}},
                                0,
                                {0, 0, 0, 0},
                                {{12, 13, 14, 15}, {3, 2, 1, 0}},
                                {0, 1, 2, 3}},
                      // Corners 5 and 0 of the hexagon sit side by side in the neighbour, as
                      // do corners 2 and 3: the run through the last corner becomes run 0.
                      SPairCase{"RunThroughTheLastCornerJoinsRunZero",
                                {{0, 1, 2, 3, 4, 5}, {0, 5, 9, 3, 2, 8}},
                                2,
                                {0, kNone, 1, 1, kNone, 0},
                                {{12, 1, 13, 14, 4, 15}, {0, 5, 9, 3, 2, 8}},
                                {0, 2, 3, 5}},
                      SPairCase{"NothingShared",
                                {{0, 1, 2}, {3, 4, 5}},
                                0,
                                {kNone, kNone, kNone},
                                {{0, 1, 2}, {3, 4, 5}},
                                {}}),
    [](const ::testing::TestParamInfo<SPairCase>& info) { return info.param.name; });

TEST(CPolyTopoBuilder, ANeighbourAlreadyDetachedEndsTheSearch) {
  CPolyTopoBuilder builder;
  CProgress progress;
  // Polygons 0 and 1 share their ring; polygon 2 touches polygon 1 at two
  // separate vertices (1 and 3).
  builder.Init(8, MakePolygons({{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 5, 3, 6}}), progress);
  builder.DetachCorners(0);
  EXPECT_THAT(Ids(builder.GetPolys()[0].vertIDs), ElementsAre(8, 9, 10, 11));

  // Polygons 1 and 2 both meet polygon 0 first (its edges come first at every
  // vertex): it shares no corner any more, so each search stops there with
  // nothing to detach. The pinch between 1 and 2 is left to the edge check
  // of the mesh.
  std::vector<std::uint32_t> corners{99};
  EXPECT_FALSE(builder.FindCornersToDetach(1, corners));
  EXPECT_TRUE(corners.empty());
  EXPECT_FALSE(builder.FindCornersToDetach(2, corners));
  EXPECT_TRUE(corners.empty());
  builder.DetachNonContinuousBorders();
  EXPECT_THAT(Ids(builder.GetPolys()[1].vertIDs), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(Ids(builder.GetPolys()[2].vertIDs), ElementsAre(1, 5, 3, 6));
  EXPECT_THAT(CopySources(builder), ElementsAre(0, 1, 2, 3));

  // Searching polygon 2 against polygon 1 alone shows what was skipped.
  std::vector<std::uint32_t> labels;
  EXPECT_EQ(builder.CountSharedRuns(2, 1, labels), 2u);
}

TEST(CPolyTopoBuilder, DegeneratePolygonsAreAccepted) {
  CPolyTopoBuilder builder;
  CProgress progress;
  // An empty polygon, a one-corner and a two-corner one: valid ids, no
  // repeats, so not refused; the two-corner polygon runs along its edge twice.
  builder.Init(4, MakePolygons({{}, {3}, {0, 1}, {0, 1, 2}}), progress);
  EXPECT_EQ(builder.GetPolys()[0].refused, 0);
  EXPECT_EQ(builder.GetPolys()[2].refused, 0);
  const std::uint32_t e01 = builder.FindEdgeTo(0, 1);
  ASSERT_NE(e01, kNone);
  EXPECT_THAT(Ids(builder.GetEdges()[e01].polyIDs), ElementsAre(2, 2, 3));
  // The two-corner polygon lies on the triangle's side as one closed run: it
  // is detached; the triangle then keeps its vertices.
  builder.DetachNonContinuousBorders();
  EXPECT_THAT(Ids(builder.GetPolys()[2].vertIDs), ElementsAre(4, 5));
  EXPECT_THAT(Ids(builder.GetPolys()[3].vertIDs), ElementsAre(0, 1, 2));
}

// The literal search: every corner, every polygon around it, the run count
// over all corners, in the order the adjacency gives them.
void DetachLiterally(CPolyTopoBuilder& builder) {
  std::vector<std::uint32_t> around, labels;
  for (std::uint32_t p = 0; p < builder.GetPolys().size(); ++p) {
    if (builder.GetPolys()[p].refused) continue;
    std::vector<std::uint32_t> corners;
    bool found = false;
    const std::uint32_t n = builder.GetPolys()[p].vertIDs.size();
    for (std::uint32_t c = 0; c < n && !found; ++c) {
      builder.CollectPolysAroundVert(builder.GetPolys()[p].vertIDs[c], around);
      for (std::uint32_t q : around) {
        if (q == p) continue;
        if (builder.CountSharedRuns(p, q, labels) != 1) {
          for (std::uint32_t k = 0; k < n; ++k) {
            if (labels[k] != kNone) corners.push_back(k);
          }
          found = true;
          break;
        }
      }
    }
    for (std::uint32_t c : corners) {
      const std::uint32_t copy = builder.AddVertCopy(builder.GetPolys()[p].vertIDs[c]);
      // The builder offers no corner setter; the records are its own, not const.
      const_cast<CMVector<4, std::uint32_t>&>(builder.GetPolys()[p].vertIDs)[c] = copy;
    }
  }
}

// Soups of triangles and quads over few vertices (fixed seeds): polygons
// repeated, sharing vertices in pieces, on non-manifold edges. The search,
// with its short cut around big fans and with every vertex taken for one,
// detaches exactly what the literal search does.
TEST(CPolyTopoBuilder, RandomSoupsMatchTheLiteralSearch) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::uint32_t state = seed * 2654435761u;
    const auto next = [&state](std::uint32_t bound) {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % bound;
    };
    const std::uint32_t vertexCount = 12 + 6 * seed;
    std::vector<std::vector<std::uint32_t>> soup;
    for (int p = 0; p < 400; ++p) {
      std::vector<std::uint32_t> polygon;
      const std::uint32_t corners = 3 + next(2);
      while (polygon.size() < corners) {
        // Vertex 0 is a corner of every third polygon: a hub.
        const std::uint32_t v = polygon.empty() && p % 3 == 0 ? 0 : next(vertexCount);
        if (std::find(polygon.begin(), polygon.end(), v) == polygon.end()) polygon.push_back(v);
      }
      soup.push_back(polygon);
    }
    CProgress progress;
    CPolyTopoBuilder fast, everyVertexAHub, literal;
    everyVertexAHub.SetHubValence(0);
    fast.Init(vertexCount, MakePolygons(soup), progress);
    everyVertexAHub.Init(vertexCount, MakePolygons(soup), progress);
    literal.Init(vertexCount, MakePolygons(soup), progress);
    fast.DetachNonContinuousBorders();
    everyVertexAHub.DetachNonContinuousBorders();
    DetachLiterally(literal);
    EXPECT_FALSE(CopySources(literal).empty()) << "seed " << seed;
    EXPECT_EQ(CopySources(fast), CopySources(literal)) << "seed " << seed;
    EXPECT_EQ(CopySources(everyVertexAHub), CopySources(literal)) << "seed " << seed;
    for (std::size_t p = 0; p < soup.size(); ++p) {
      ASSERT_EQ(Ids(fast.GetPolys()[p].vertIDs), Ids(literal.GetPolys()[p].vertIDs))
          << "seed " << seed << " polygon " << p;
      ASSERT_EQ(Ids(everyVertexAHub.GetPolys()[p].vertIDs), Ids(literal.GetPolys()[p].vertIDs))
          << "seed " << seed << " polygon " << p;
    }
  }
}

TEST(CPolyTopoBuilder, BrokenRealMeshesMatchTheLiteralSearch) {
  TESSORA_REQUIRE_MESH_FOLDER();
  for (const char* file : {"dragon_res4_broken.obj", "motor_cad_broken.obj"}) {
    const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(file);
    CProgress progress;
    CPolyTopoBuilder fast, everyVertexAHub, literal;
    // Every vertex a hub: the short cut around big fans must find the same.
    everyVertexAHub.SetHubValence(0);
    const auto count = static_cast<std::uint32_t>(soup.positions.size());
    fast.Init(count, soup.polygons, progress);
    everyVertexAHub.Init(count, soup.polygons, progress);
    literal.Init(count, soup.polygons, progress);
    fast.DetachNonContinuousBorders();
    everyVertexAHub.DetachNonContinuousBorders();
    DetachLiterally(literal);

    const auto sources = CopySources(fast);
    EXPECT_EQ(sources, CopySources(everyVertexAHub)) << file;
    EXPECT_FALSE(sources.empty()) << file;
    EXPECT_EQ(sources, CopySources(literal)) << file;
    for (std::uint32_t source : sources) EXPECT_LT(source, count) << file;
    std::size_t refused = 0;
    for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
      refused += fast.GetPolys()[p].refused;
      ASSERT_EQ(Ids(fast.GetPolys()[p].vertIDs), Ids(literal.GetPolys()[p].vertIDs))
          << file << " polygon " << p;
      ASSERT_EQ(Ids(everyVertexAHub.GetPolys()[p].vertIDs), Ids(literal.GetPolys()[p].vertIDs))
          << file << " polygon " << p;
    }
    // The motor has four faces with a repeated corner; the dragon none.
    EXPECT_EQ(refused, std::string(file) == "motor_cad_broken.obj" ? 4u : 0u) << file;
  }
}

}  // namespace
}  // namespace NTZR
