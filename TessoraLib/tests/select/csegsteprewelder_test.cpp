/*
 * Checks the step that welds islands of a UV mesh back together along seams the pipeline itself
 * cut. Most tests build a small flat grid, cut chosen edges, hand the resulting id set to one pass
 * of the step, and compare island count, edge count, the id set and the next step index. Two tests
 * instead run a whole step sequence through the runner, with a small cutting step supplying the
 * seams. The id set is shared state: the step tells its own cuts from older seams by it, and a
 * pass rewrites it to match the mesh's new edge numbering.
 */
#include "select/csegsteprewelder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/csegstepunfold.h"
#include "select/cserialsegment.h"
#include "testsupport/editdocuments.h"
#include "testsupport/objtestreader.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSegStep;
using NTZR::CSegStepReWelder;
using NTZR::CSerialSegment;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;

using EdgeSet = std::unordered_set<std::uint32_t>;

// A pipeline cut made by the test: every inner edge whose two ends lie on
// the line.
class CCutAlong : public CSegStep {
 public:
  explicit CCutAlong(std::function<bool(const CVector3&)> onLine)
      : CSegStep("CutAlong", true), m_onLine(std::move(onLine)) {}
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& /*progress*/,
                                    CVal& /*params*/) override {
    std::vector<std::uint32_t> out;
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = island.GetEdge(e);
      // Both ends must satisfy the predicate, so edges that merely touch the line are left out:
      // for x == 1, the edge (1,0)-(1,1) is taken and (0,0)-(1,0) is not. Frontier edges are
      // already open and are skipped.
      if (!edge.IsFrontier() && m_onLine(edge.GetVert(0).GetXYZ()) &&
          m_onLine(edge.GetVert(1).GetXYZ())) {
        // The index counts within this island, not within the whole mesh, unlike the ids that the
        // fixture's Edge and Cut work with.
        out.push_back(e);
      }
    }
    return out;
  }

 private:
  std::function<bool(const CVector3&)> m_onLine;
};

class SegStepReWelderTest : public ::testing::Test {
 protected:
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  // One grid of columns x rows unit quads in z = 0, UVs equal to positions.
  void BuildGrid(std::uint32_t columns, std::uint32_t rows) {
    NTZRTest::BuildPatches(m_lib, {{columns, rows, CVector3(0, 0, 0)}});
  }

  std::uint32_t Edge(double x0, double y0, double x1, double y1) {
    // Looks the edge up by position because welding renumbers edges; an id taken before a pass
    // must not be reused after it. A miss is recorded as a failure but does not stop the test, and
    // kNoID is returned.
    const std::uint32_t e = NTZRTest::EdgeAt(Mesh(), {x0, y0, 0}, {x1, y1, 0});
    EXPECT_NE(e, NTZR::kNoID) << x0 << "," << y0 << " " << x1 << "," << y1;
    return e;
  }

  // Cuts the edges as a pass of the runner does; the set gets their ids.
  EdgeSet Cut(const std::vector<std::uint32_t>& edges) {
    CProgress progress;
    Mesh().CutOrWeld(progress, edges, true, false);
    return EdgeSet(edges.begin(), edges.end());
  }

  // The island holding the vertex at x = 2, y = 0.
  std::uint32_t RightIsland() {
    for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
      const CSubMesh& island = Mesh().GetIsland(i);
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        // In the 2 x 2 grid this is an outer corner, away from the seam at x = 1, so exactly one
        // island holds it. Searching for it avoids assuming how a cut numbers the islands.
        if (island.GetVert(v).GetXYZ() == CVector3(2, 0, 0)) return i;
      }
    }
    ADD_FAILURE() << "no island at x = 2";
    return 0;
  }

  // One pass of the step; returns the step's next index after index 5.
  int Pass(CSegStepReWelder& step, const CRef& params, EdgeSet& cutEdges) {
    // The set is passed in only here and is updated in place, so callers inspect their own
    // variable after the pass.
    step.BeginPass(Mesh(), *params, cutEdges);
    // Action is called for island 0 only, yet the tests see welds across the mesh. Its list is
    // empty because this step has no edges to cut.
    EXPECT_TRUE(step.Action(Mesh().GetIsland(0), m_progress, *params).empty());
    step.LogProcessed(Mesh(), *params);
    // Getting 5 back means the step wants another pass at the same index, which happens after a
    // weld; 6 means it is done and the next step follows.
    return step.NextStep(5);
  }

  CTessora m_lib;
  CProgress m_progress;
};

TEST_F(SegStepReWelderTest, WeldsOnlyPipelineCutsWhoseIslandsLieBackWithoutOverlap) {
  struct SCase {
    const char* Name;
    // The lower edge is cut like the upper one but then dropped from the set, which is all that
    // marks it as a seam the pipeline did not make.
    bool PreexistingLowerCut;
    CRef Params;
    // Applied to the right island's vertices before the pass.
    void (*Change)(NTZR::CVertexUV& vert);
    bool Welded;
  };
  const CRef threshold = Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}});
  // Each half of the cut 2 x 2 grid has two quads, so a limit of 1 refuses the weld and a limit of
  // 2 allows it: the limit is inclusive.
  const auto polyMax = [](int limit) {
    return Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}, {"Auto.ReWeld.PolyMax", NewVal(limit)}});
  };
  const std::vector<SCase> cases = {
      {"both seam edges cut by the pipeline", false, threshold, nullptr, true},
      {"the lower edge was a seam before", true, threshold, nullptr, true},
      {"the other island folds over the seam", false, threshold,
       [](NTZR::CVertexUV& vert) {
         // Only the UV moves: the outer vertex at (2,1) goes to u = 0.5, past the seam at u = 1
         // and into the left island, which covers u from 0 to 1.
         if (vert.GetXYZ().x == 2.0 && vert.GetXYZ().y == 1.0) vert.SetUVW(0.5, 1.0, 0.0);
       },
       false},
      {"the other island is not flat in W", false, threshold,
       [](NTZR::CVertexUV& vert) { vert.SetUVW(vert.GetXYZ() + CVector3(0, 0, 1)); }, false},
      {"islands above PolyMax", false, polyMax(1), nullptr, false},
      {"islands at PolyMax", false, polyMax(2), nullptr, true},
      {"negative PolyMax is no limit", false, polyMax(-1), nullptr, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BuildGrid(2, 2);
    const std::uint32_t lower = Edge(1, 0, 1, 1);
    const std::uint32_t upper = Edge(1, 1, 1, 2);
    // Counted before the cut, as the base for the edge count checked after the weld.
    const std::uint32_t edgesBefore = Mesh().GetEdgesNB();
    EdgeSet cutEdges = Cut({lower, upper});
    if (c.PreexistingLowerCut) cutEdges.erase(lower);
    ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
    if (c.Change != nullptr) {
      CSubMesh& right = Mesh().GetIsland(RightIsland());
      for (std::uint32_t v = 0; v < right.GetVertsNB(); ++v) c.Change(right.GetVert(v));
      right.OnUVChanged();
    }
    const EdgeSet before = cutEdges;

    CSegStepReWelder step(20);
    const int next = Pass(step, c.Params, cutEdges);

    if (!c.Welded) {
      // A refused weld must leave islands and ids exactly as they were, and must not ask for
      // another pass.
      EXPECT_EQ(Mesh().GetIslandsNB(), 2u);
      EXPECT_EQ(cutEdges, before);
      EXPECT_EQ(next, 6);
      continue;
    }
    EXPECT_EQ(Mesh().GetIslandsNB(), 1u);
    EXPECT_TRUE(cutEdges.empty());
    EXPECT_EQ(next, 5);
    EXPECT_FALSE(Mesh().GetEdge(Edge(1, 1, 1, 2)).IsFrontier());
    // A seam the mesh had before stays open, though the chain ran along it.
    EXPECT_EQ(Mesh().GetEdge(Edge(1, 0, 1, 1)).IsFrontier(), c.PreexistingLowerCut);
    // The grid has 12 edges and the two cuts make 14. Welding both returns to 12; with the older
    // lower seam kept open, 13 remain.
    EXPECT_EQ(Mesh().GetEdgesNB(), edgesBefore + (c.PreexistingLowerCut ? 1 : 0));
  }
}

// The single quad is within the limit of 1, but its neighbour has two quads. The limit therefore
// has to hold for both partners, not just for the island being visited.
TEST_F(SegStepReWelderTest, ANeighbourAbovePolyMaxIsNotWeldedToASmallIsland) {
  // One quad (fewest frontier edges, visited first) beside two.
  BuildGrid(3, 1);
  EdgeSet cutEdges = Cut({Edge(1, 0, 1, 1)});
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  CSegStepReWelder step(20);
  const int next = Pass(
      step, Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}, {"Auto.ReWeld.PolyMax", NewVal(1)}}),
      cutEdges);
  EXPECT_EQ(Mesh().GetIslandsNB(), 2u);
  EXPECT_EQ(cutEdges.size(), 1u);
  EXPECT_EQ(next, 6);
}

TEST_F(SegStepReWelderTest, WeldsWithTheNeighbourOfTheLongerSeamAndRenumbersTheRest) {
  // 4 x 3 quads cut into three islands: the left column of the two lower
  // rows (h, the fewest frontier edges), the rest of those rows (two seam
  // edges with h) and the top row (one seam edge with h).
  BuildGrid(4, 3);
  // Two edges separate h from the rest of its rows, and the four along y = 2 split off the top
  // row; the first of those four is the only one h shares with it.
  std::vector<std::uint32_t> seams = {Edge(1, 0, 1, 1), Edge(1, 1, 1, 2)};
  for (std::uint32_t x = 0; x < 4; ++x) seams.push_back(Edge(x, 2, x + 1, 2));
  EdgeSet cutEdges = Cut(seams);
  ASSERT_EQ(Mesh().GetIslandsNB(), 3u);

  CSegStepReWelder step(20);
  Pass(step, Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}}), cutEdges);

  EXPECT_EQ(Mesh().GetIslandsNB(), 2u);
  EXPECT_FALSE(Mesh().GetEdge(Edge(1, 0, 1, 1)).IsFrontier());
  // The four cuts along y = 2 are still listed, by their new ids.
  ASSERT_EQ(cutEdges.size(), 4u);
  // An id left over from the old numbering would name some other edge and fail the position checks
  // here.
  for (const std::uint32_t e : cutEdges) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    EXPECT_TRUE(edge.IsFrontier()) << e;
    EXPECT_EQ(edge.GetVert(0).GetXYZ().y, 2.0) << e;
    EXPECT_EQ(edge.GetVert(1).GetXYZ().y, 2.0) << e;
  }
}

TEST_F(SegStepReWelderTest, RepeatsUntilAPassWeldsNothing) {
  struct SCase {
    // Counts repeats after the first pass, so 0 still gives one pass. With 20, the first pass
    // welds and the second finds nothing, which makes two passes and a last published step of 1.
    int Limit;
    // The run count the last pass published (passes - 1).
    int LastPublishedStep;
  };
  for (const SCase& c : {SCase{20, 1}, SCase{0, 0}}) {
    SCOPED_TRACE(c.Limit);
    BuildGrid(2, 2);
    CSerialSegment runner;
    runner.AddStep(std::make_unique<CCutAlong>([](const CVector3& p) { return p.x == 1.0; }));
    auto welder = std::make_unique<CSegStepReWelder>(c.Limit);
    // The runner takes ownership on the next line, so this pointer is good only while the runner
    // lives.
    CSegStepReWelder* raw = welder.get();
    runner.AddStep(std::move(welder));
    EdgeSet cutEdges;
    CProgress progress;
    const CRef params = Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}});
    runner.Run(cutEdges, Mesh(), progress, *params);

    EXPECT_TRUE(cutEdges.empty());
    EXPECT_EQ(Mesh().GetIslandsNB(), 1u);
    EXPECT_EQ(m_lib.GetState().Step.load(), c.LastPublishedStep);
    // The count ends at limit + 1 even when the step stops early: with a limit of 20 it reads 21
    // after only two passes.
    EXPECT_EQ(raw->GetRunCount(), c.Limit + 1);
  }
}

TEST_F(SegStepReWelderTest, FlattenedQuartersOfABowlAreWeldedBackAlongTheirSeams) {
  // An 8 x 8 bowl cut into quarters, each flattened on its own, as the
  // pipeline's last block leaves them.
  NTZRTest::SObjSoup bowl;
  for (std::uint32_t j = 0; j <= 8; ++j) {
    for (std::uint32_t i = 0; i <= 8; ++i) {
      const double x = i, y = j;
      // Height grows from 0 at the centre (4,4) to 1.6 at the corners, so the surface is curved
      // and cannot be flattened without distortion.
      bowl.positions.emplace_back(x, y, 0.05 * ((x - 4) * (x - 4) + (y - 4) * (y - 4)));
    }
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < 8; ++j) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t a = j * 9 + i;
      quads.push_back({a, a + 1, a + 10, a + 9});
    }
  }
  bowl.polygons = NTZRTest::MakePolygons(quads);
  NTZRTest::BuildLibraryDocument(m_lib, bowl);

  CSerialSegment runner;
  runner.AddStep(std::make_unique<CCutAlong>([](const CVector3& p) { return p.x == 4.0; }));
  runner.AddStep(std::make_unique<CCutAlong>([](const CVector3& p) { return p.y == 4.0; }));
  // Unfolding has to come after both cuts, so that each quarter gets its own layout, and before
  // the welder, which judges the islands by their UVs.
  runner.AddStep(std::make_unique<NTZR::CSegStepUnfold>(0, false));
  runner.AddStep(std::make_unique<CSegStepReWelder>(20));
  EdgeSet cutEdges;
  CProgress progress;
  const CRef params = Table({{"Auto.ReWeld.Threshold", NewVal(0.5)}});
  runner.Run(cutEdges, Mesh(), progress, *params);

  // Each pass welds every island at most once: the quarters pair up, then
  // the halves meet.
  EXPECT_EQ(Mesh().GetIslandsNB(), 1u);
  // Four islands become two, then one, and a last pass finds nothing to weld: at least three
  // passes, published as 0, 1 and 2.
  EXPECT_GE(m_lib.GetState().Step.load(), 2);
  // The two lines cut 8 edges each, 16 in all. Some may stay open where the flattened quarters do
  // not meet closely enough, but those must still be frontier edges on one of the lines.
  EXPECT_LT(cutEdges.size(), 16u);
  EXPECT_EQ(Mesh().CheckConsistency(), "");
  for (const std::uint32_t e : cutEdges) {
    const CEdgeUV& edge = Mesh().GetEdge(e);
    EXPECT_TRUE(edge.IsFrontier()) << e;
    const CVector3& a = edge.GetVert(0).GetXYZ();
    const CVector3& b = edge.GetVert(1).GetXYZ();
    EXPECT_TRUE((a.x == 4.0 && b.x == 4.0) || (a.y == 4.0 && b.y == 4.0)) << e;
  }
}

TEST_F(SegStepReWelderTest, ThresholdMustBeAFiniteNumberAboveZero) {
  const char* message =
      "Select: \"Auto.ReWeld.Threshold\" must be a finite number above 0; nothing was selected";
  // NaN needs its own case because it compares false with everything, so a plain "not above 0"
  // test written as value <= 0 would let it through.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    try {
      CSegStepReWelder::CheckParams(*Table({{"Auto.ReWeld.Threshold", NewVal(bad)}}));
      ADD_FAILURE() << bad << " was accepted";
    } catch (const NTZR::CEx& ex) {
      EXPECT_STREQ(ex.what(), message) << bad;
    }
  }
  // Threshold alone is enough, so PolyMax is optional; the next check shows that the threshold
  // itself has no default.
  EXPECT_NO_THROW(CSegStepReWelder::CheckParams(*Table({{"Auto.ReWeld.Threshold", NewVal(0.1)}})));
  EXPECT_THROW(CSegStepReWelder::CheckParams(*Table()), NTZR::CEx);
  EXPECT_THROW(CSegStepReWelder::CheckParams(*Table({{"Auto.ReWeld.Threshold", NewVal("wide")}})),
               NTZR::CEx);
  // The threshold is valid here, so the exception can only come from the PolyMax text.
  EXPECT_THROW(CSegStepReWelder::CheckParams(*Table({{"Auto.ReWeld.Threshold", NewVal(0.1)},
                                                     {"Auto.ReWeld.PolyMax", NewVal("many")}})),
               NTZR::CEx);

  // The pass refuses it before anything changes.
  BuildGrid(2, 2);
  EdgeSet cutEdges = Cut({Edge(1, 0, 1, 1), Edge(1, 1, 1, 2)});
  CSegStepReWelder step(20);
  EXPECT_THROW(step.BeginPass(Mesh(), *Table({{"Auto.ReWeld.Threshold", NewVal(0.0)}}), cutEdges),
               NTZR::CEx);
  EXPECT_EQ(Mesh().GetIslandsNB(), 2u);
  EXPECT_EQ(cutEdges.size(), 2u);
}

}  // namespace
