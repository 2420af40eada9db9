#include "select/cquasidevelopable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/meshfolder.h"
#include "testsupport/quadtubes.h"
#include "testsupport/testdocuments.h"
#include "testsupport/thrownmessage.h"
#include "value/cex.h"
#include "value/cprogress.h"

namespace {

using NTZR::CQuasiDevelopable;
using NTZR::CSubMesh;
using NTZR::CVector3;
using CChart = CQuasiDevelopable::CChart;
using Labels = std::vector<std::uint32_t>;
constexpr std::uint32_t kNone = CQuasiDevelopable::kNoChart;

// The quads of a columns x rows grid whose vertex (i, j) has id j (columns + 1) + i.
std::vector<std::vector<std::uint32_t>> StripQuads(std::uint32_t columns, std::uint32_t rows) {
  std::vector<std::vector<std::uint32_t>> quads;
  const std::uint32_t stride = columns + 1;
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      quads.push_back(
          {j * stride + i, j * stride + i + 1, (j + 1) * stride + i + 1, (j + 1) * stride + i});
    }
  }
  return quads;
}

// Two flat 2 x 2 quad patches meeting at a right angle: columns 0 and 1 lie
// in the plane z = 0, columns 2 and 3 in the plane x = 2. Quad (i, j) is
// polygon 4 j + i.
std::unique_ptr<NTZR::CMultiMeshUV> RightAngleFold() {
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j <= 2; ++j) {
    for (std::uint32_t i = 0; i <= 4; ++i) {
      positions.push_back(i <= 2 ? CVector3(i, j, 0.0) : CVector3(2.0, j, i - 2.0));
    }
  }
  return NTZRTest::BuildDocument(positions, StripQuads(4, 2));
}

// Polygon sub-ids from global ids, so that fixtures read in global numbering.
std::uint32_t Sub(const CSubMesh& island, std::uint32_t polyID) {
  return island.GetPolySubID(polyID);
}

// The charts of a labelling given per global polygon id (kNone: no chart);
// each chart's polygons in id order, the first one its seed.
std::vector<CChart> ChartsFromLabels(const CQuasiDevelopable& mosaic, const CSubMesh& island,
                                     const Labels& labelsByID, Labels& chartOf) {
  std::uint32_t count = 0;
  for (std::uint32_t label : labelsByID) {
    if (label != kNone) count = std::max(count, label + 1);
  }
  chartOf.assign(island.GetPolysNB(), kNone);
  std::vector<std::vector<std::uint32_t>> polys(count);
  for (std::uint32_t id = 0; id < labelsByID.size(); ++id) {
    chartOf[Sub(island, id)] = labelsByID[id];
    if (labelsByID[id] != kNone) polys[labelsByID[id]].push_back(Sub(island, id));
  }
  std::vector<CChart> charts;
  for (const auto& list : polys) {
    CChart chart(mosaic, list[0]);
    for (std::size_t i = 1; i < list.size(); ++i) chart.AddPoly(list[i]);
    chart.Proxy = mosaic.FitProxy(chart.Polys, true);
    charts.push_back(chart);
  }
  return charts;
}

// The number of connected polygon groups left when the island is cut along
// the given edges: the number of charts a cut makes.
std::size_t PiecesAfterCut(const CSubMesh& island, const std::vector<std::uint32_t>& cut) {
  const std::set<std::uint32_t> cutEdges(cut.begin(), cut.end());
  CQuasiDevelopable tables;
  tables.Precompute(island);
  const std::uint32_t n = island.GetPolysNB();
  std::vector<int> piece(n, -1);
  std::size_t pieces = 0;
  for (std::uint32_t start = 0; start < n; ++start) {
    if (piece[start] >= 0) continue;
    std::vector<std::uint32_t> stack = {start};
    piece[start] = static_cast<int>(pieces);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      for (std::uint32_t e : tables.PolyEdges[p]) {
        if (cutEdges.count(e) != 0) continue;
        const NTZR::CEdgeUV& edge = island.GetEdge(e);
        for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t) {
          const std::uint32_t q = island.GetPolySubID(edge.GetPolyID(t));
          if (q < n && piece[q] < 0) {
            piece[q] = static_cast<int>(pieces);
            stack.push_back(q);
          }
        }
      }
    }
    ++pieces;
  }
  return pieces;
}

struct SNoCutCase {
  const char* name;
  bool realMesh;
  double x;
  std::int32_t minPolys;
  std::int32_t chartCount;
};

class MosaicNoCutTest : public ::testing::TestWithParam<SNoCutCase> {};

TEST_P(MosaicNoCutTest, LeavesTheIslandWhole) {
  const SNoCutCase& c = GetParam();
  std::unique_ptr<NTZR::CMultiMeshUV> mesh;
  if (c.realMesh) {
    TESSORA_REQUIRE_MESH_FOLDER();
    mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  } else {
    mesh = NTZRTest::BuildQuadGrid(6);
  }
  CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  NTZR::CProgress progress;
  EXPECT_TRUE(
      mosaic.Mosaic(island, progress, c.x, c.minPolys, -1.0, false, c.chartCount, true, 30, "")
          .empty());
  if (c.chartCount == 1) {
    EXPECT_EQ(mosaic.GetIterationsRun(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MosaicNoCutTest,
                         ::testing::Values(
                             // h = 1 returns at once, whatever the shape.
                             SNoCutCase{"OneChartWanted", true, 0.2, -1, 1},
                             // o = -1 becomes the polygon count: the one chart takes everything.
                             SNoCutCase{"DefaultsOnARealMesh", true, 0.2, -1, -1},
                             // Every quad of a flat grid has error 0 under the grid's plane.
                             SNoCutCase{"FlatGridSmallCharts", false, 0.2, 2, -1},
                             SNoCutCase{"FlatGridDefaults", false, 0.2, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuasiDevelopableTest, SplitInTwoOnARealMeshGivesAtMostTwoCharts) {
  TESSORA_REQUIRE_MESH_FOLDER();
  auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  CSubMesh& island = mesh->GetIsland(0);
  const std::int32_t polys = static_cast<std::int32_t>(island.GetPolysNB());
  CQuasiDevelopable mosaic;
  NTZR::CProgress progress;
  const std::vector<std::uint32_t> cut =
      mosaic.Mosaic(island, progress, 0.5, polys / 3, -1.0, false, 2, true, 50, "");
  const std::size_t pieces = PiecesAfterCut(island, cut);
  EXPECT_GE(pieces, 1u);
  EXPECT_LE(pieces, 2u);
  EXPECT_DOUBLE_EQ(progress.GetValue(), 1.0);
  for (std::uint32_t e : cut) EXPECT_GE(island.GetEdge(e).GetTrisNB(), 2u);
}

TEST(QuasiDevelopableTest, LeftoverGroupsQualifyByArea) {
  TESSORA_REQUIRE_MESH_FOLDER();
  auto mesh = NTZRTest::LoadDocument("spot_quadrangulated.obj");
  CSubMesh& island = mesh->GetIsland(0);
  NTZR::CProgress progress;
  // No size limit (o = 0): only leftover groups (and the charts grown from
  // them) above a tenth of the island's area make charts, so at most nine of
  // them besides the first chart.
  CQuasiDevelopable byArea;
  const std::vector<std::uint32_t> cut =
      byArea.Mosaic(island, progress, 0.2, 0, 0.1, false, -1, false, 30, "");
  EXPECT_GT(byArea.GetChartsNB(), 1u);
  EXPECT_LE(byArea.GetChartsNB(), 10u);
  EXPECT_FALSE(cut.empty());

  // Without either test no leftover ever qualifies: the first chart and what
  // the leftovers join.
  CQuasiDevelopable neither;
  neither.Mosaic(island, progress, 0.02, 0, -1.0, false, -1, false, 30, "");
  EXPECT_EQ(neither.GetIterationsRun(), 1);
}

TEST(QuasiDevelopableTest, ConesFitTheCylinderAxis) {
  // Open at both ends: a cap would add a polygon off the cone.
  const NTZRTest::SObjSoup soup = NTZRTest::QuadCylinder(16, 3);
  std::vector<std::vector<std::uint32_t>> quads;
  for (const auto& polygon : soup.polygons)
    quads.push_back({polygon[0], polygon[1], polygon[2], polygon[3]});
  NTZR::CRef document = NTZRTest::BuildDocument(soup.positions, quads, false);
  CSubMesh& island = NTZRTest::MeshOf(document).GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);
  std::vector<std::uint32_t> all(island.GetPolysNB());
  for (std::uint32_t p = 0; p < all.size(); ++p) all[p] = p;
  const NTZR::CVector4 proxy = mosaic.FitProxy(all, false);
  EXPECT_NEAR(proxy.x, 0.0, 1e-6);
  EXPECT_NEAR(proxy.y, 0.0, 1e-6);
  EXPECT_NEAR(std::abs(proxy.z), 1.0, 1e-6);
  EXPECT_NEAR(proxy.w, 0.0, 1e-6);

  // Planes only, with no normal to sum: the x axis.
  EXPECT_EQ(mosaic.FitProxy({}, true), NTZR::CVector4(1.0, 0.0, 0.0, 1.0));
}

TEST(QuasiDevelopableTest, PerpendicularPlanesMergeOnlyAboveTheFortyFiveDegreeError) {
  auto mesh = RightAngleFold();
  const CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);
  // (1 - cos 45 degrees)^2 / 4 = 0.021446...
  for (const auto& [x, expectedCharts] :
       std::vector<std::pair<double, std::size_t>>{{0.0214, 2}, {0.0215, 1}}) {
    Labels chartOf;
    std::vector<CChart> charts =
        ChartsFromLabels(mosaic, island, {0, 0, 1, 1, 0, 0, 1, 1}, chartOf);
    mosaic.MergeCharts(charts, chartOf, x, false, kNone);
    ASSERT_EQ(charts.size(), expectedCharts) << "x " << x;
    if (expectedCharts == 1) {
      EXPECT_EQ(charts[0].Polys.size(), 8u);
      EXPECT_EQ(chartOf, Labels(8, 0));
      EXPECT_NEAR(charts[0].Area, 8.0, 1e-12);
      // Chart 0 keeps its own planar proxy.
      EXPECT_NEAR(std::abs(charts[0].Proxy.z), 1.0, 1e-12);
    }
  }
}

TEST(QuasiDevelopableTest, RemoveAndMergeRelabel) {
  auto mesh = RightAngleFold();
  const CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);
  Labels chartOf;
  std::vector<CChart> charts =
      ChartsFromLabels(mosaic, island, {0, 0, 1, 1, 2, 2, 3, kNone}, chartOf);

  EXPECT_EQ(NTZRTest::CodeExMessage([&] { CQuasiDevelopable::MergeChart(charts, chartOf, 1, 1); }),
            "Bad call");

  // Chart 0 into chart 2: chart 2 moves down to 1 and holds both.
  CQuasiDevelopable::MergeChart(charts, chartOf, 2, 0);
  ASSERT_EQ(charts.size(), 3u);
  EXPECT_EQ(charts[1].Polys.size(), 4u);
  EXPECT_EQ(charts[1].GetSeed(), Sub(island, 4));
  const Labels expected = {1, 1, 0, 0, 1, 1, 2, kNone};
  for (std::uint32_t id = 0; id < 8; ++id) EXPECT_EQ(chartOf[Sub(island, id)], expected[id]);

  CQuasiDevelopable::RemoveChart(charts, chartOf, 0);
  const Labels afterRemove = {0, 0, kNone, kNone, 0, 0, 1, kNone};
  for (std::uint32_t id = 0; id < 8; ++id) EXPECT_EQ(chartOf[Sub(island, id)], afterRemove[id]);
  EXPECT_EQ(charts.size(), 2u);
}

// Straightening on a 3 x 3 grid of unit quads (quad (i, j) is polygon 3 j + i):
// only the centre quad 4 has four neighbours (1, 3, 5, 7), so it is the only
// one a pass may move.
struct SStraightenCase {
  const char* name;
  Labels labels;
  std::uint32_t centreAfter;
  bool changed;
};

class StraightenPassTest : public ::testing::TestWithParam<SStraightenCase> {};

TEST_P(StraightenPassTest, MovesTheCentreQuad) {
  const SStraightenCase& c = GetParam();
  auto mesh = NTZRTest::BuildQuadGrid(3);
  const CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);
  Labels chartOf;
  std::vector<CChart> charts = ChartsFromLabels(mosaic, island, c.labels, chartOf);
  const std::vector<CChart> before = charts;

  EXPECT_EQ(mosaic.StraightenPass(island, charts, chartOf), c.changed);
  const std::uint32_t centre = Sub(island, 4);
  EXPECT_EQ(chartOf[centre], c.centreAfter);
  for (std::uint32_t id = 0; id < 9; ++id) {
    if (id != 4) {
      EXPECT_EQ(chartOf[Sub(island, id)], c.labels[id]) << "quad " << id;
    }
  }
  // The quad's area went with it.
  double total = 0.0;
  for (const CChart& chart : charts) total += chart.Area;
  double totalBefore = 0.0;
  for (const CChart& chart : before) totalBefore += chart.Area;
  EXPECT_NEAR(total, totalBefore, 1e-12);
  if (c.centreAfter != kNone) {
    const auto& polys = charts[c.centreAfter].Polys;
    EXPECT_NE(std::find(polys.begin(), polys.end(), centre), polys.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StraightenPassTest,
    ::testing::Values(
        // Three of its neighbours in chart 0, one in chart 1.
        SStraightenCase{"MostNeighboursWin", {0, 0, 0, 0, 2, 0, 1, 1, 1}, 0, true},
        // Two and two: the chart met first in the quad's neighbour order
        // (quad 1, below it) wins, not the lower label.
        SStraightenCase{"TieGoesToTheFirstMet", {1, 1, 0, 1, 2, 0, 0, 0, 0}, 1, true},
        // On a chart corner with two neighbours in each chart and equal border
        // ratios the quad moves (chart 0 is walked first, before it arrives).
        SStraightenCase{"CornerWithEqualRatiosMoves", {1, 1, 0, 1, 1, 0, 0, 0, 0}, 0, true},
        // Its only chart neighbour is its own chart, the others have no chart:
        // there is no chart to take it, so it stays.
        SStraightenCase{"NoCandidateStays", {0, 0, 0, kNone, 0, kNone, 1, kNone, 1}, 0, false},
        // Alone, with no neighbour in any chart.
        SStraightenCase{"IsolatedStays", {0, kNone, 0, kNone, 1, kNone, 0, kNone, 0}, 1, false},
        // Three in its own chart: stays.
        SStraightenCase{"InsideStays", {0, 0, 0, 0, 0, 0, 1, 1, 1}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuasiDevelopableTest, LeftoversGoToTheirNeighboursOrBecomeAChart) {
  auto mesh = NTZRTest::BuildQuadGrid(3);
  const CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);

  // The middle row borders both charts: every quad gets one.
  Labels chartOf;
  std::vector<CChart> charts =
      ChartsFromLabels(mosaic, island, {0, 0, 0, kNone, kNone, kNone, 1, 1, 1}, chartOf);
  mosaic.AssignUnassigned({Sub(island, 3), Sub(island, 4), Sub(island, 5)}, charts, chartOf);
  for (std::uint32_t id = 3; id < 6; ++id) EXPECT_NE(chartOf[Sub(island, id)], kNone);
  EXPECT_EQ(charts[0].Polys.size() + charts[1].Polys.size(), 9u);
  EXPECT_NEAR(charts[0].Area + charts[1].Area, 9.0, 1e-12);

  // The top row is cut off from chart 0 by the unassigned middle row, which
  // is not part of the group: after a round without progress it becomes a
  // chart of its own instead of being retried for ever.
  charts = ChartsFromLabels(mosaic, island, {0, 0, 0, kNone, kNone, kNone, kNone, kNone, kNone},
                            chartOf);
  mosaic.AssignUnassigned({Sub(island, 6), Sub(island, 7), Sub(island, 8)}, charts, chartOf);
  ASSERT_EQ(charts.size(), 2u);
  for (std::uint32_t id = 6; id < 9; ++id) EXPECT_EQ(chartOf[Sub(island, id)], 1u);
  for (std::uint32_t id = 3; id < 6; ++id) EXPECT_EQ(chartOf[Sub(island, id)], kNone);
  EXPECT_NEAR(charts[1].Area, 3.0, 1e-12);

  // Without charts nothing happens.
  charts.clear();
  chartOf.assign(9, kNone);
  mosaic.AssignUnassigned({0, 1}, charts, chartOf);
  EXPECT_EQ(chartOf, Labels(9, kNone));
}

TEST(QuasiDevelopableTest, DegenerateCostsRankLast) {
  // A strip of three flat unit quads. Chart 0 stands for a chart of zero area
  // (its seed collapsed): its costs are error * infinity, and the error is 0
  // under its plane, which would make them NaN.
  std::vector<CVector3> positions;
  for (double y : {0.0, 1.0}) {
    for (double x : {0.0, 1.0, 2.0, 3.0}) positions.emplace_back(x, y, 0.0);
  }
  auto mesh = NTZRTest::BuildDocument(positions, StripQuads(3, 1));
  const CSubMesh& island = mesh->GetIsland(0);
  CQuasiDevelopable mosaic;
  mosaic.Precompute(island);
  const std::uint32_t first = Sub(island, 0);
  const std::uint32_t middle = Sub(island, 1);
  const std::uint32_t last = Sub(island, 2);

  Labels chartOf(island.GetPolysNB(), kNone);
  std::vector<CChart> charts = {CChart(mosaic, first), CChart(mosaic, last)};
  for (CChart& chart : charts) chart.Proxy = mosaic.FitProxy({chart.GetSeed()}, true);
  charts[0].Area = 0.0;
  chartOf[first] = 0;
  chartOf[last] = 1;
  ASSERT_EQ(charts[0].Error(middle), 0.0);
  EXPECT_EQ(charts[0].Cost(middle, chartOf), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(charts[1].Cost(middle, chartOf)));

  // The middle quad goes to the chart with the finite cost.
  mosaic.GrowCharts(charts, 0.5, chartOf, 0);
  EXPECT_EQ(chartOf[middle], 1u);
}

TEST(QuasiDevelopableTest, StatusTextFormat) {
  EXPECT_EQ(CQuasiDevelopable::StatusText(0, 1.0, 3), "Mosaic_0 0% 3c");
  EXPECT_EQ(CQuasiDevelopable::StatusText(12, 0.04, 5), "Mosaic_12 96% 5c");
  EXPECT_EQ(CQuasiDevelopable::StatusText(1, 0.0, 1), "Mosaic_1 100% 1c");
}

// Runs the mosaic on the library's document, as the seam steps do.
class MosaicInLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_MESH_FOLDER();
    NTZRTest::BuildDocument(m_lib, "spot_quadrangulated.obj");
  }
  NTZR::CTessora m_lib;
};

TEST_F(MosaicInLibraryTest, ThreeChartsCoveringEveryPolygonReportTheirRounds) {
  CSubMesh& island = m_lib.GetMesh().GetIsland(0);
  CQuasiDevelopable mosaic;
  NTZR::CProgress progress;
  // Any polygon fits any chart (x above every error): the three seeds take
  // the whole island in the first round, and three charts are enough.
  const std::vector<std::uint32_t> cut =
      mosaic.Mosaic(island, progress, 2.0, 1, -1.0, false, 3, false, 30, "");
  EXPECT_EQ(mosaic.GetIterationsRun(), 1);
  EXPECT_EQ(m_lib.GetState().Step.load(), 0);
  EXPECT_EQ(PiecesAfterCut(island, cut), 3u);
  const std::string status = m_lib.GetState().GetStatusText();
  EXPECT_EQ(status.rfind("Mosaic_", 0), 0u) << status;
  EXPECT_EQ(status.substr(status.size() - 3), " 3c") << status;
}

TEST_F(MosaicInLibraryTest, CancelStopsTheIterationsAndStaysRequested) {
  CSubMesh& island = m_lib.GetMesh().GetIsland(0);
  // Small charts and as many as needed: leftovers keep making new charts,
  // iteration after iteration.
  CQuasiDevelopable uncancelled;
  NTZR::CProgress progress;
  uncancelled.Mosaic(island, progress, 0.2, 10, -1.0, false, -1, true, 30, "");
  ASSERT_GT(uncancelled.GetIterationsRun(), 1);

  m_lib.GetState().RunState = NTZR::CTessora::RUNSTATE_RUNNING;
  m_lib.Cancel();
  CQuasiDevelopable mosaic;
  const std::vector<std::uint32_t> cut =
      mosaic.Mosaic(island, progress, 0.2, 10, -1.0, false, -1, true, 30, "");
  EXPECT_EQ(mosaic.GetIterationsRun(), 1);
  // The charts of that iteration are still finished and cut.
  EXPECT_FALSE(cut.empty());
  EXPECT_EQ(m_lib.GetState().RunState.load(), NTZR::CTessora::RUNSTATE_CANCEL_REQUESTED);
  EXPECT_TRUE(m_lib.IsCancelled());
}

}  // namespace
