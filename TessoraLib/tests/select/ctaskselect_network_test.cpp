/*
 * Checks selection of edge networks that join seed vertices, run as a CTaskSelect with a Network
 * table, and the working sets such a task operates on. The document is two flat grids at integer
 * coordinates, so tests name vertices by position and state expected paths as rows of unit edges.
 * VertAt turns positions into document ids, SelectNetwork runs the task and returns the error
 * text, and SelectedEdges brings the result into a fixed order for comparison with Row. The last
 * two tests go below the task and call FindNetwork and GetWorkingSubMeshes directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshpropset.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "select/seamnetwork.h"
#include "testsupport/objtestreader.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTaskSelect;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::CVertexUV;
using NTZR::NewVal;
using NTZR::NewValOfType;
using NTZR::NValueTest::Table;

// Two islands: a 6 x 6 grid of unit quads, x and y from -3 to 3 (symmetric
// about x = 0), and apart from it a 3 x 3 grid at x from 10 to 13, y from
// -3 to 0.
class SelectNetworkTest : public ::testing::Test {
 public:
  // Public along with the helpers, since WorkingSetOfEachKind calls it again for each of its cases
  // and its Prepare lambdas reach the members through a reference. The larger grid is added first,
  // which makes it island 0.
  void SetUp() override {
    m_lib.SetTaskQueueSize(8);
    std::vector<CVector3> positions;
    std::vector<std::vector<std::uint32_t>> quads;
    AddGrid(positions, quads, 6, -3.0);
    AddGrid(positions, quads, 3, 10.0);
    NTZR::CProgress progress;
    Mesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(quads));
    ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  }

  static void AddGrid(std::vector<CVector3>& positions,
                      std::vector<std::vector<std::uint32_t>>& quads, std::uint32_t n, double x0) {
    // Vertices already present shift the ids of the new grid, so two grids can share the same
    // arrays. The 6 x 6 grid has 7 x 7 = 49 vertices, so the second grid starts at 49.
    const auto first = static_cast<std::uint32_t>(positions.size());
    for (std::uint32_t j = 0; j <= n; ++j) {
      for (std::uint32_t i = 0; i <= n; ++i) positions.emplace_back(x0 + i, j - 3.0, 0.0);
    }
    for (std::uint32_t j = 0; j < n; ++j) {
      for (std::uint32_t i = 0; i < n; ++i) {
        // A row holds n + 1 vertices, so the corner above c is c + n + 1. In the second grid
        // (first = 49, n = 3), i = 1 and j = 1 give c = 49 + 4 + 1 = 54 and the quad 54, 55, 59,
        // 58, which runs counterclockwise.
        const std::uint32_t c = first + j * (n + 1) + i;
        quads.push_back({c, c + 1, c + n + 2, c + n + 1});
      }
    }
  }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  // Exact comparison is fine here because the grid coordinates are small whole numbers, which a
  // double holds exactly. A position that is not found records a failure but does not stop the
  // test: the caller goes on with vertex 0.
  std::uint32_t VertAt(double x, double y) {
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
      if (Mesh().GetVert(v).GetXYZ() == CVector3(x, y, 0)) return v;
    }
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return 0;
  }

  // The selected edges, each as its two ends' XYZ sorted, in edge order.
  std::vector<std::pair<CVector3, CVector3>> SelectedEdges() {
    std::vector<std::pair<CVector3, CVector3>> out;
    for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e) {
      const CEdgeUV& edge = Mesh().GetEdge(e);
      if (!edge.HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
      CVector3 a = Mesh().GetVert(edge.GetVertID(0)).GetXYZ();
      CVector3 b = Mesh().GetVert(edge.GetVertID(1)).GetXYZ();
      // An edge may be stored in either direction, so the end with the smaller x comes first, and
      // the smaller y on a tie. This is the direction Row uses.
      if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);
      out.emplace_back(a, b);
    }
    // Orders by the first end's x, then its y, then the second end. An expected list made of
    // several rows must follow this order too: the row from x = -2 goes before the one from x =
    // 10.
    std::sort(out.begin(), out.end(), [](const auto& p, const auto& q) {
      return std::tie(p.first.x, p.first.y, p.second.x, p.second.y) <
             std::tie(q.first.x, q.first.y, q.second.x, q.second.y);
    });
    return out;
  }

  // The row y from x0 to x1 as unit edges.
  static std::vector<std::pair<CVector3, CVector3>> Row(double y, double x0, double x1) {
    std::vector<std::pair<CVector3, CVector3>> out;
    // Stops before x1, so Row(0, -2, 2) gives the four edges that start at -2, -1, 0 and 1. The
    // ends must be whole numbers apart to match grid edges.
    for (double x = x0; x < x1; x += 1.0)
      out.emplace_back(CVector3(x, y, 0), CVector3(x + 1, y, 0));
    return out;
  }

  // Vertex flags first, then edge flags, in one list. Triangle and island flags are not part of
  // it.
  std::vector<std::uint32_t> AllFlags() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v)
      out.push_back(Mesh().GetVert(v).GetProperties());
    for (std::uint32_t e = 0; e < Mesh().GetEdgesNB(); ++e)
      out.push_back(Mesh().GetEdge(e).GetProperties());
    return out;
  }

  // Runs a network selection; returns the message of what it threw, or "".
  std::string SelectNetwork(const CRef& network, const std::vector<int>& ids = {}) {
    CRef params = Table({{"PrimType", NewVal("Edge")},
                         {"Select", NewVal(true)},
                         {"ResetBefore", NewVal(true)},
                         {"Network", network}});
    // Without ids the key is left out altogether, so the seeds have to come from the vertex flags
    // named in the Network table.
    if (!ids.empty()) params->Add("IDs", NewVal(ids));
    try {
      NTZR::CDataRepport report;
      m_lib.Do(CRef(new CTaskSelect(params)), report);
    } catch (const NTZR::CEx& error) {
      return error.GetMessage();
    }
    return "";
  }

  CTessora m_lib;
};

TEST_F(SelectNetworkTest, IdsAreDocumentVerticesJoinedPerIslandAndUndoRestores) {
  // The second island's vertex ids differ from its own sub-ids, so ids taken
  // as they stand would find nothing there.
  ASSERT_NE(Mesh().GetIsland(1).GetVertSubID(VertAt(10, -3)), VertAt(10, -3));
  // Three seeds lie on y = 0 of the first island and two on y = -3 of the second. The entries -1
  // and 999999 name no vertex and must be passed over without an error.
  const std::vector<int> ids = {static_cast<int>(VertAt(2, 0)),
                                static_cast<int>(VertAt(-2, 0)),
                                -1,
                                static_cast<int>(VertAt(0, 0)),
                                999999,
                                static_cast<int>(VertAt(10, -3)),
                                static_cast<int>(VertAt(13, -3))};
  ASSERT_EQ(SelectNetwork(Table(), ids), "");
  // Four edges in the first island and three in the second. Nothing joins the islands, although
  // the seeds came in a single list.
  auto expected = Row(0, -2, 2);
  for (const auto& edge : Row(-3, 10, 13)) expected.push_back(edge);
  EXPECT_EQ(SelectedEdges(), expected);

  NTZR::CDataRepport report;
  m_lib.Undo(report);
  EXPECT_TRUE(SelectedEdges().empty());
}

TEST_F(SelectNetworkTest, SelectedVerticesAsSeeds) {
  // One selected vertex per island: nothing to join.
  Mesh()
      .GetVert(VertAt(-1, 1))
      .SetProperties(Mesh().GetVert(VertAt(-1, 1)).GetProperties() | CVertexUV::PROPERTY_SELECTED);
  Mesh()
      .GetVert(VertAt(12, -2))
      .SetProperties(Mesh().GetVert(VertAt(12, -2)).GetProperties() | CVertexUV::PROPERTY_SELECTED);
  ASSERT_EQ(SelectNetwork(Table({{"UseVertSel", NewVal(true)}})), "");
  EXPECT_TRUE(SelectedEdges().empty());

  // A highlighted one in the first island makes a pair only when asked for.
  Mesh()
      .GetVert(VertAt(2, 1))
      .SetProperties(Mesh().GetVert(VertAt(2, 1)).GetProperties() |
                     CVertexUV::PROPERTY_HIGHLIGHTED);
  ASSERT_EQ(SelectNetwork(Table({{"UseVertSel", NewVal(true)}})), "");
  EXPECT_TRUE(SelectedEdges().empty());
  // The seeds (-1, 1) and (2, 1) now make a pair, joined by three edges along y = 1. The first has
  // been marked since the start of the test, so this also needs the earlier edge runs to leave
  // vertex flags alone. The second island still has a single seed and adds nothing.
  ASSERT_EQ(
      SelectNetwork(Table({{"UseVertSel", NewVal(true)}, {"UseVertHighlighted", NewVal(true)}})),
      "");
  EXPECT_EQ(SelectedEdges(), Row(1, -1, 2));
}

TEST_F(SelectNetworkTest, BadFactorsAreRefusedByNameWithNothingChanged) {
  // The runs use ResetBefore, so this edge would lose its flag if a bad factor were noticed only
  // after the reset.
  Mesh().GetEdge(3).SetProperty(CEdgeUV::PROPERTY_SELECTED);
  const std::vector<int> ids = {static_cast<int>(VertAt(-2, 0)), static_cast<int>(VertAt(2, 0))};
  const std::vector<std::uint32_t> before = AllFlags();
  // Covers a value that is not a number, one above the range, one below it and an infinite one.
  // The message must quote the full key, such as "Network.LoopFactor".
  const std::pair<const char*, double> cases[] = {
      {"LoopFactor", std::numeric_limits<double>::quiet_NaN()},
      {"LoopFactor", 1.5},
      {"SharpFactor", -0.1},
      {"SymPlaneFactor", std::numeric_limits<double>::infinity()},
  };
  for (const auto& [key, value] : cases) {
    const std::string message = SelectNetwork(Table({{key, NewVal(value)}}), ids);
    EXPECT_NE(message.find("\"Network." + std::string(key) + "\""), std::string::npos)
        << key << " " << value << ": " << message;
    EXPECT_EQ(AllFlags(), before) << key << " " << value;
  }
  // Refused runs must not be recorded as undo steps. This has to be checked before the valid run
  // below.
  EXPECT_EQ(m_lib.GetUndoTaskName(), "none");
  // The bounds themselves are fine.
  EXPECT_EQ(SelectNetwork(Table({{"LoopFactor", NewVal(1.0)}, {"SharpFactor", NewVal(0.0)}}), ids),
            "");
}

TEST_F(SelectNetworkTest, WithSymmetryOnlyTheFirstSideStays) {
  Mesh().GetBoolRefByPath("SymPlane.Enabled") = true;
  Mesh().GetVector3dRefByPath("SymPlane.Point") = CVector3(0, 0, 0);
  Mesh().GetVector3dRefByPath("SymPlane.Normal") = CVector3(1, 0, 0);
  // Comes after the plane is enabled and placed, so that the symmetry flags are worked out from
  // these values.
  dynamic_cast<NTZR::CDataSym&>(*Mesh().GetNodeForWrite("DataSym")).UpdateSymFlags();

  const std::vector<int> ids = {static_cast<int>(VertAt(-2, 0)), static_cast<int>(VertAt(2, 0))};
  ASSERT_EQ(SelectNetwork(Table(), ids), "");
  const auto selected = SelectedEdges();
  // An empty selection would pass the loop below without checking anything.
  ASSERT_FALSE(selected.empty());
  for (const auto& [a, b] : selected) {
    EXPECT_GE(a.x, 0.0);
    EXPECT_GE(b.x, 0.0);
  }
  // The seeds at x = -2 and x = 2 would give four edges without symmetry. With the plane at x = 0
  // the two edges from 0 to 2 remain, on the side its normal points to.
  EXPECT_EQ(selected, Row(0, 0, 2));
}

TEST_F(SelectNetworkTest, APatchOfSelectedTrianglesHoldsTheNetwork) {
  // The triangles of the quads between y = -1 and y = 0, x from -3 to 0:
  // the seeds above that strip are not in the patch.
  for (std::uint32_t t = 0; t < Mesh().GetTrisNB(); ++t) {
    // Holds the sum of the three corners and not their mean, so the limits below are three times
    // the real ones: a sum between -3 and 0 means a mean y between -1 and 0. The triangle (-3,
    // -1), (-2, -1), (-2, 0) has the sums x = -7 and y = -2 and is taken. One in the row below
    // sums to y = -4 or -5 and is not.
    CVector3 centre(0, 0, 0);
    for (std::uint32_t c = 0; c < 3; ++c) {
      centre = centre + Mesh().GetVert(Mesh().GetTri(t).GetVertID(c)).GetXYZ();
    }
    if (centre.y > -3.0 && centre.y < 0.0 && centre.x < 0.0) {
      Mesh().GetTri(t).SetProperty(NTZR::CTriUV::PROPERTY_SELECTED);
    }
  }
  // The seeds (-3, -1) and (0, -1) lie on the lower border of the patch and are joined along it by
  // three edges. The seed (2, 2) is outside and must have no effect.
  CRef params = Table({{"PrimType", NewVal("Edge")},
                       {"Select", NewVal(true)},
                       {"WorkingSetPrimType", NewVal("Triangle")},
                       {"Network", Table()},
                       {"IDs", NewVal(std::vector<int>{static_cast<int>(VertAt(-3, -1)),
                                                       static_cast<int>(VertAt(0, -1)),
                                                       static_cast<int>(VertAt(2, 2))})}});
  NTZR::CDataRepport report;
  m_lib.Do(CRef(new CTaskSelect(params)), report);
  EXPECT_EQ(SelectedEdges(), Row(-1, -3, 0));
}

TEST_F(SelectNetworkTest, ACancelFoundThroughTheIslandsLibraryStopsTheNetwork) {
  // FindNetwork works on one island and takes that island's own vertex sub-ids, so the document
  // ids are converted first.
  const std::vector<std::uint32_t> seeds = {Mesh().GetIsland(0).GetVertSubID(VertAt(-2, 0)),
                                            Mesh().GetIsland(0).GetVertSubID(VertAt(2, 0))};
  std::vector<std::uint32_t> out;
  NTZR::CProgress progress;
  NTZR::CAutoTools::FindNetwork(Mesh().GetIsland(0), progress, seeds, out, {}, "");
  // The first call shows that a path is found when nothing cancels. It also leaves four edges in
  // out, so the empty result after the cancel proves that old contents are cleared.
  ASSERT_EQ(out.size(), 4u);

  CTessora::Callbacks callbacks;
  callbacks.Cancel = []() { return true; };
  // The cancel is set on the library and not on the progress object, so the search has to reach it
  // through the island.
  m_lib.SetCallbacks(callbacks);
  NTZR::CAutoTools::FindNetwork(Mesh().GetIsland(0), progress, seeds, out, {}, "");
  EXPECT_TRUE(out.empty());
}

TEST_F(SelectNetworkTest, WorkingSetOfEachKind) {
  const auto selectVert = [](CVertexUV& v) { v.SetProperties(v.GetProperties() | 0x2); };
  const auto select = [](auto& element) { element.SetProperty(0x2); };
  // One working set to build: the kind asked for, an optional step that marks elements on a fresh
  // document, and the entries expected in order.
  struct SCase {
    const char* Name;
    NTZR::PRIMTYPES Kind;
    std::function<void(SelectNetworkTest&)> Prepare;
    // Per entry: its triangle count, and whether it is a patch.
    std::vector<std::pair<std::uint32_t, bool>> Expected;
  };
  // Each quad is two triangles: 6 x 6 x 2 = 72 for the first island and 3 x 3 x 2 = 18 for the
  // second.
  const std::vector<std::pair<std::uint32_t, bool>> everyIsland = {{72, false}, {18, false}};
  const SCase cases[] = {
      {"default: every visible island", NTZR::PRIMTYPE_DEFAULT, nullptr, everyIsland},
      {"polygon: every visible island", NTZR::PRIMTYPE_POLYGON, nullptr, everyIsland},
      {"island, none selected", NTZR::PRIMTYPE_ISLAND, nullptr, everyIsland},
      {"island, the second selected",
       NTZR::PRIMTYPE_ISLAND,
       [](SelectNetworkTest& t) { t.Mesh().GetIsland(1).SetProperty(0x2); },
       {{18, false}}},
      {"vertex: the corners of one quad",
       NTZR::PRIMTYPE_VERTEX,
       [&](SelectNetworkTest& t) {
         // The first four are the corners of one quad and give its two triangles. The fifth, at
         // (3, 3), stands alone: no triangle has all its corners selected there, so it must add
         // nothing.
         for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 3}}) {
           selectVert(t.Mesh().GetVert(t.VertAt(x, y)));
         }
       },
       {{2, true}}},
      {"edge: the sides of one quad",
       NTZR::PRIMTYPE_EDGE,
       [&](SelectNetworkTest& t) {
         // The corners are listed around the quad so that neighbours in the list share an edge.
         // The index (k + 1) % 4 closes the loop from the last corner back to the first.
         const std::uint32_t corners[] = {t.VertAt(0, 0), t.VertAt(1, 0), t.VertAt(1, 1),
                                          t.VertAt(0, 1)};
         for (int k = 0; k < 4; ++k) {
           const std::uint32_t e = t.Mesh().GetVert(corners[k]).FindEdgeTo(corners[(k + 1) % 4]);
           select(t.Mesh().GetEdge(e));
         }
       },
       {{2, true}}},
      {"edge: a loop around two quads encloses no whole polygon", NTZR::PRIMTYPE_EDGE,
       [&](SelectNetworkTest& t) {
         // The side shared by the two quads, from (1, 0) to (1, 1), is not selected, so neither
         // quad has all four sides marked. With no patch found, the set falls back to the whole
         // islands.
         const std::uint32_t corners[] = {t.VertAt(0, 0), t.VertAt(1, 0), t.VertAt(2, 0),
                                          t.VertAt(2, 1), t.VertAt(1, 1), t.VertAt(0, 1)};
         for (int k = 0; k < 6; ++k) {
           const std::uint32_t e = t.Mesh().GetVert(corners[k]).FindEdgeTo(corners[(k + 1) % 6]);
           select(t.Mesh().GetEdge(e));
         }
       },
       everyIsland},
      {"triangle: two apart",
       NTZR::PRIMTYPE_TRIANGLE,
       [&](SelectNetworkTest& t) {
         // The first and last triangles do not touch, so they must come back as two patches of one
         // triangle each and not as a single patch of two.
         select(t.Mesh().GetTri(0));
         select(t.Mesh().GetTri(t.Mesh().GetTrisNB() - 1));
       },
       {{1, true}, {1, true}}},
  };
  for (const SCase& c : cases) {
    // Marks set by one case would change the next one's working set, so the document is built anew
    // each time.
    m_lib.Reset();
    SetUp();
    if (c.Prepare) c.Prepare(*this);
    const CRef set = CTaskSelect::GetWorkingSubMeshes(Mesh(), c.Kind);
    // Stops the test on a wrong size, since the loop below reads entries by index up to the
    // expected count.
    ASSERT_EQ(set->GetTable().Size(), c.Expected.size()) << c.Name;
    for (std::size_t k = 0; k < c.Expected.size(); ++k) {
      const CVal& entry = *set->GetTable().GetEntry(k).value;
      EXPECT_EQ(set->GetTable().GetEntry(k).key, std::to_string(k)) << c.Name;
      // Casting to a reference throws if an entry is no submesh at all. The pointer cast further
      // down gives null instead, which is how a whole island is told from a patch.
      const auto& subMesh = dynamic_cast<const NTZR::CSubMesh&>(entry);
      EXPECT_EQ(subMesh.GetTrisNB(), c.Expected[k].first) << c.Name << " entry " << k;
      EXPECT_EQ(dynamic_cast<const NTZR::CSubMeshPropSet*>(&entry) != nullptr, c.Expected[k].second)
          << c.Name << " entry " << k;
    }
    // Islands are shared, not copied.
    if (!c.Expected[0].second && c.Expected.size() == 2) {
      EXPECT_EQ(&*set->GetTable().GetEntry(0).value, &Mesh().GetIsland(0)) << c.Name;
    }
  }
}

}  // namespace
