/*
 * Exercises the segmentation steps on small generated meshes whose edge counts, angles and
 * overlaps are known in advance. Each test first fills the document in m_lib, then either calls
 * one step directly on island 0 and inspects the edge numbers it returns, or queues steps in a
 * CSerialSegment and runs them over the whole mesh. The second way matters where steps depend on
 * each other: a smoothing pair sharing a position list, a jump that repeats the step before it, or
 * flags kept by the runner. Steps queued in a runner belong to it, so tests read them back through
 * the runner or a raw pointer while it is alive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/cserialsegment.h"
#include "select/segstepsflow.h"
#include "select/segstepsgeometric.h"
#include "select/segstepsmosaic.h"
#include "testsupport/editdocuments.h"
#include "testsupport/quadtubes.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CEdgeUV;
using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSegStep;
using NTZR::CSerialSegment;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVal;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;

using EdgeSet = std::unordered_set<std::uint32_t>;

// The XYZ of every polygon corner, polygons in id order: cuts keep this list.
std::vector<CVector3> CornerPositions(const CMultiMeshUV& mesh) {
  std::vector<CVector3> out;
  // Walks by polygon corner and not by vertex, because a cut duplicates vertices along the seam
  // and would shift a list indexed by vertex.
  for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
    const NTZR::CPolyUV& poly = mesh.GetPoly(p);
    for (std::uint32_t c = 0; c < poly.GetEdgesNB(); ++c) out.push_back(poly.GetVert(c).GetXYZ());
  }
  return out;
}

// Holds one document that a test may rebuild for each case. Mesh() and Island() look the objects
// up again on every call, so use them after a build instead of keeping references from before it.
class SegStepsTest : public ::testing::Test {
 protected:
  void Build(const NTZRTest::SObjSoup& soup) { NTZRTest::BuildLibraryDocument(m_lib, soup); }
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  CSubMesh& Island(std::uint32_t i = 0) { return Mesh().GetIsland(i); }

  // Calls the step with no runner around it. The numbers returned are positions in the island's
  // own edge list, which is why the tests look them up with Island().GetEdge().
  std::vector<std::uint32_t> Act(CSegStep& step, const CRef& params) {
    CProgress progress;
    return step.Action(Island(), progress, *params);
  }

  // The runner works on the mesh itself, so island counts read after this call describe the mesh
  // with the cuts applied.
  EdgeSet Run(CSerialSegment& runner, const CRef& params) {
    EdgeSet cut;
    CProgress progress;
    runner.Run(cut, Mesh(), progress, *params);
    return cut;
  }

  CTessora m_lib;
};

// Edges cut by a step on the closed cube of six quads: twelve edges, six
// diagonals that must never be cut.
TEST_F(SegStepsTest, GeometricStepsOnACubeOfQuads) {
  struct SCase {
    const char* Name;
    std::function<std::unique_ptr<CSegStep>()> Make;
    CRef Params;
    // Expected length of the returned list, repeats included, not the number of distinct edges.
    std::size_t Edges;
  };
  const auto box = [] { return std::make_unique<NTZR::CSegStepBox>(); };
  const auto angle = [] { return std::make_unique<NTZR::CSegStepSimpleAngle>(); };
  const auto strings = [](std::vector<std::string> s) {
    return Table({{"Auto.Box.ActiveEdges", NewVal(s)}});
  };
  // Neighbouring cube faces meet at exactly 90 degrees, so the limits 60 and 90 show that an edge
  // must exceed the minimum: 12 edges for the first, none for the second.
  const auto angleMin = [](double a) { return Table({{"Auto.SharpEdges.AngleMin", NewVal(a)}}); };
  // An entry of ActiveEdges names a pair of face directions. In the list XPYM, YMXP, ZP the single
  // edge between +X and -Y matches the first two entries and is returned twice, while ZP names one
  // face and adds nothing: 1 + 1 + 0 = 2. With no list, every change of face counts.
  const std::vector<SCase> cases = {
      {"box, every face change", box, Table(), 12},
      {"box, +X with -X share no edge", box, strings({"XPXM"}), 0},
      {"box, +X with -Y", box, strings({"XPYM"}), 1},
      {"box, one entry per match", box, strings({"XPYM", "YMXP", "ZP"}), 2},
      {"box, one face named", box, strings({"XP"}), 0},
      {"angle 60", angle, angleMin(60.0), 12},
      {"angle exactly 90", angle, angleMin(90.0), 0},
  };
  for (const SCase& c : cases) {
    Build(NTZRTest::ClosedCube());
    std::unique_ptr<CSegStep> step = c.Make();
    const std::vector<std::uint32_t> cut = Act(*step, c.Params);
    EXPECT_EQ(cut.size(), c.Edges) << c.Name;
    for (const std::uint32_t e : cut) {
      EXPECT_FALSE(Island().GetEdge(e).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) << c.Name;
    }
  }
}

TEST_F(SegStepsTest, BoxCutsNothingWhenEveryNormalPointsOneWay) {
  NTZRTest::BuildPatches(m_lib, {{3, 3, CVector3(0, 0, 0)}});
  NTZR::CSegStepBox box;
  EXPECT_TRUE(Act(box, Table()).empty());
}

TEST_F(SegStepsTest, GussetOnAFlatIslandStartsAtVertexZero) {
  NTZRTest::BuildPatches(m_lib, {{3, 3, CVector3(0, 0, 0)}});
  NTZR::CSegStepGusset gusset;
  const std::vector<std::uint32_t> path = Act(gusset, Table());
  ASSERT_FALSE(path.empty());
  const CEdgeUV& first = Island().GetEdge(path.front());
  // Edges store vertex ids of the whole mesh, so the island's vertex 0 has to be translated before
  // the comparison.
  const std::uint32_t apex = Island().GetVert(0).GetID();
  // Either end may be the apex, since the direction in which an edge stores its vertices is not
  // part of the rule.
  EXPECT_TRUE(first.GetVertID(0) == apex || first.GetVertID(1) == apex);
}

TEST_F(SegStepsTest, GussetOnAConeRunsFromTheTipToTheRim) {
  // A closed cube with one face removed: its far corners carry the defect.
  NTZRTest::SObjSoup open = NTZRTest::ClosedCube();
  // Five quads remain. A far corner still has three right angles around it, 270 degrees instead of
  // 360, and lies off the new rim.
  open.polygons.pop_back();
  Build(open);
  NTZR::CSegStepGusset gusset;
  const std::vector<std::uint32_t> path = Act(gusset, Table());
  ASSERT_FALSE(path.empty());
  // The path ends on the outline.
  const CEdgeUV& last = Island().GetEdge(path.back());
  bool reachesOutline = false;
  for (const std::uint32_t v : Island().GetVertsOnOpening()) {
    const std::uint32_t id = Island().GetVert(v).GetID();
    reachesOutline |= last.GetVertID(0) == id || last.GetVertID(1) == id;
  }
  EXPECT_TRUE(reachesOutline);
}

TEST_F(SegStepsTest, SmoothRecordThenRestoreGivesBackEveryPositionBitForBit) {
  // Closed, so that no hole filling comes and goes with the cuts.
  Build(NTZRTest::QuadTorus(8, 4));
  const std::vector<CVector3> before = CornerPositions(Mesh());
  // Both smoothing steps keep a pointer to this list, so it is declared before the runner and
  // outlives it. The box step sits between them and therefore chooses its edges on the smoothed
  // shape.
  std::vector<CVector3> shared;
  CSerialSegment runner;
  runner.AddStep(std::make_unique<NTZR::CSegStepSmooth>(NTZR::CSegStepSmooth::kRecord, &shared));
  runner.AddStep(std::make_unique<NTZR::CSegStepBox>());
  runner.AddStep(std::make_unique<NTZR::CSegStepSmooth>(NTZR::CSegStepSmooth::kRestore, &shared));
  const CRef params =
      Table({{"Auto.Smooth.Force", NewVal(0.5)}, {"Auto.Smooth.Iterations", NewVal(5)}});
  const EdgeSet cut = Run(runner, params);
  // Without a cut, the restore would only be tried on unchanged topology.
  EXPECT_FALSE(cut.empty());
  const std::vector<CVector3> after = CornerPositions(Mesh());
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Compared without tolerance: the recorded values themselves must come back, not close
    // recomputed ones.
    EXPECT_EQ(after[i].x, before[i].x) << i;
    EXPECT_EQ(after[i].y, before[i].y) << i;
    EXPECT_EQ(after[i].z, before[i].z) << i;
  }
}

TEST_F(SegStepsTest, SmoothMovesByForceAndWeightsOnlyAMapOfOneValuePerVertex) {
  struct SCase {
    const char* Name;
    double Force;
    int Iterations;
    // Size of the weight map relative to the vertex count; -1 for no map.
    int MapExtra;
    double MapValue;
    bool Moves;
  };
  const std::vector<SCase> cases = {
      {"no iteration", 1.0, 0, -1, 0.0, false},
      {"force 0", 0.0, 3, -1, 0.0, false},
      {"force 1", 1.0, 1, -1, 0.0, true},
      {"map of zeros holds every vertex", 1.0, 2, 0, 0.0, false},
      {"map of the wrong size is not read", 1.0, 1, 3, 0.0, true},
  };
  for (const SCase& c : cases) {
    Build(NTZRTest::QuadCylinder(6, 2));
    const std::vector<CVector3> before = CornerPositions(Mesh());
    CRef params = Table(
        {{"Auto.Smooth.Force", NewVal(c.Force)}, {"Auto.Smooth.Iterations", NewVal(c.Iterations)}});
    if (c.MapExtra >= 0) {
      params->Add("Auto.Smooth.MapName", NewVal("W"));
      // Both maps hold only zeros, which would pin every vertex if read. Movement with three
      // surplus entries therefore shows that a map of the wrong length is ignored.
      Island().Add("W",
                   NewVal(std::vector<double>(Island().GetVertsNB() + c.MapExtra, c.MapValue)));
    }
    // A null list is accepted when recording: the vertices are still smoothed.
    NTZR::CSegStepSmooth smooth(NTZR::CSegStepSmooth::kRecord, nullptr);
    EXPECT_TRUE(Act(smooth, params).empty()) << c.Name;
    EXPECT_EQ(CornerPositions(Mesh()) != before, c.Moves) << c.Name;
  }
}

TEST_F(SegStepsTest, SmoothWithForceOneMovesEachVertexToTheMeanOfItsNeighbours) {
  Build(NTZRTest::QuadCylinder(6, 2));
  const CMultiMeshUV& mesh = Mesh();
  std::vector<CVector3> old;
  // Copied beforehand because smoothing overwrites the positions, and the expected mean uses only
  // those from before the iteration.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) old.push_back(mesh.GetVert(v).GetXYZ());
  NTZR::CSegStepSmooth smooth(NTZR::CSegStepSmooth::kRecord, nullptr);
  Act(smooth, Table({{"Auto.Smooth.Force", NewVal(1.0)}, {"Auto.Smooth.Iterations", NewVal(1)}}));
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    const NTZR::CVertexUV& vertex = mesh.GetVert(v);
    CVector3 mean(0, 0, 0);
    // Counts every edge at the vertex with equal weight, with no exception for quad diagonals or
    // for vertices on the rim.
    for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
      const CEdgeUV& edge = mesh.GetEdge(vertex.GetEdgeID(k));
      mean = mean + old[edge.GetVertID(0) == v ? edge.GetVertID(1) : edge.GetVertID(0)];
    }
    mean = mean / static_cast<double>(vertex.GetEdgesNB());
    EXPECT_NEAR((vertex.GetXYZ() - mean).Length(), 0.0, 1e-12) << v;
  }
}

TEST_F(SegStepsTest, SmoothRestoreRefusesAListOfAnotherSize) {
  Build(NTZRTest::ClosedCube());
  // Three entries cannot fit a cube with eight vertices. The size is checked in Begin, before any
  // Action call.
  std::vector<CVector3> shared(3);
  NTZR::CSegStepSmooth restore(NTZR::CSegStepSmooth::kRestore, &shared);
  EdgeSet cut;
  const CRef params = Table();
  try {
    restore.Begin(Mesh(), *params, cut);
    ADD_FAILURE() << "no exception";
  } catch (const NTZR::CCodeEx& ex) {
    EXPECT_EQ(ex.GetCodeMessage(), "bad node 3D vector size");
  }
}

// A step that finishes (quality and overlap 1) the islands it is given,
// counting its passes.
class CFinishIslands : public CSegStep {
 public:
  explicit CFinishIslands(bool finish) : CSegStep("Finish", false), m_finish(finish) {}
  // Returns no edges, so a run changes nothing but the flags.
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress&, CVal&) override {
    if (m_finish) {
      SetQualityFlags(island, 1);
      SetOverlapFlags(island, 1);
    }
    return {};
  }

 private:
  bool m_finish;
};

TEST_F(SegStepsTest, JumperRepeatsItsBlockUntilTheFlagsAreOneOrTheLimit) {
  for (const bool finish : {false, true}) {
    Build(NTZRTest::ClosedCube());
    CSerialSegment runner;
    auto body = std::make_unique<CFinishIslands>(finish);
    // The runner takes ownership below; this pointer stays valid as long as the runner does.
    CFinishIslands* raw = body.get();
    runner.AddStep(std::move(body));
    // Jumps back by one step, at most 20 times. Unfinished islands give the first pass plus 20
    // repeats, 21 in all; finished ones stop after the first.
    runner.AddStep(std::make_unique<NTZR::CSegStepJump>(-1, 20, false));
    Run(runner, Table());
    EXPECT_EQ(raw->GetRunCount(), finish ? 1 : 21) << finish;
    EXPECT_EQ(runner.GetSteps()[1]->GetProcessed(), 0);
  }
}

TEST_F(SegStepsTest, OverlapStateFlagsOverlappingPolygonsOnly) {
  for (const bool fold : {false, true}) {
    NTZRTest::BuildPatches(m_lib, {{2, 1, CVector3(0, 0, 0)}});
    if (fold) {
      // Lay the right quad's UVs over the left one.
      for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
        NTZR::CVertexUV& vertex = Mesh().GetVert(v);
        const CVector3 uv = vertex.GetUVW();
        // Only the outer column of vertices passes the test. Moved to 0.5, it folds the right quad
        // back across the shared edge.
        if (uv.x > 1.5) vertex.SetUVW(0.5, uv.y, 0.0);
      }
    }
    CSerialSegment runner;
    runner.AddStep(std::make_unique<NTZR::CSegStepOverlapState>());
    Run(runner, Table());
    const auto& step = dynamic_cast<const NTZR::CSegStepOverlapState&>(*runner.GetSteps()[0]);
    // When folded, both polygons carry flag 2 yet the count is 1, so the count is not a number of
    // polygons.
    EXPECT_EQ(step.GetOverlappedCount(), fold ? 1 : 0);
    const std::set<int> flags(runner.OverlapFlags.begin(), runner.OverlapFlags.end());
    EXPECT_EQ(flags, fold ? std::set<int>{2} : std::set<int>{1}) << fold;
  }
}

TEST_F(SegStepsTest, SplitInTwoCutsAnIslandIntoAtMostTwoPieces) {
  Build(NTZRTest::QuadCylinder(12, 6));
  CSerialSegment runner;
  runner.AddStep(std::make_unique<NTZR::CSegStepSplit>());
  const EdgeSet cut = Run(runner, Table());
  EXPECT_FALSE(cut.empty());
  // One piece is a valid result: a seam running along an open tube unrolls it without separating
  // anything.
  EXPECT_GE(Mesh().GetIslandsNB(), 1u);
  EXPECT_LE(Mesh().GetIslandsNB(), 2u);
}

}  // namespace
