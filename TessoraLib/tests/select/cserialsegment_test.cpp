/*
 * Tests the runner that executes a list of steps over the islands of a mesh, using scripted steps
 * so that the order of passes, the cuts and the messages are fully predictable. In each pass the
 * runner hands the islands to the step's Action, cuts the proposed edges and asks NextStep for the
 * index to go on with. The fixture records progress values and debug messages, and the scripted
 * steps count their own calls. Expectations rest on the four equal islands that SetUp builds, each
 * contributing one quarter.
 */
#include "select/cserialsegment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "select/csegstep.h"
#include "testsupport/editdocuments.h"
#include "testsupport/valuedescription.h"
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

using EdgeSet = std::unordered_set<std::uint32_t>;

// The first edge between two quads of the island: cutting it keeps the
// island in one piece, so every pass sees the same islands.
std::uint32_t FirstInnerQuadEdge(const CSubMesh& island) {
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const CEdgeUV& edge = island.GetEdge(e);
    // Frontier edges are open already, and edges inside a polygon do not separate two quads, so
    // both are passed over.
    if (!edge.IsFrontier() && !edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) return e;
  }
  ADD_FAILURE() << "island without an inner quad edge";
  // ADD_FAILURE does not stop the test, so a value still has to be returned; the test is already
  // marked as failed by then.
  return 0;
}

// A step driven by the test: proposes one inner edge per island (or none),
// runs a hook on every action, and picks its next step through a callback.
class CScriptedStep : public CSegStep {
 public:
  // The flag given to the base marks the step as one that cuts, which makes PrintTiming add an
  // edge count. It stays true even when propose is false.
  explicit CScriptedStep(std::string name, bool propose = true)
      : CSegStep(std::move(name), true), m_propose(propose) {}

  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& /*progress*/,
                                    CVal& /*params*/) override {
    ++Actions;
    // The hook runs after the counter has gone up and before the proposal is made. A hook can thus
    // test Actions for the current call, and the proposal is still returned when it cancels the
    // run.
    if (OnAction) OnAction(island);
    if (!m_propose) return {};
    const std::uint32_t edge = FirstInnerQuadEdge(island);
    // The edge is named twice on purpose, to show that edges are counted as proposed but cut only
    // once.
    return {edge, edge};
  }
  // Without a callback the run simply moves on to the following step.
  int NextStep(int current) override { return Next ? Next(*this, current) : current + 1; }

  int Actions = 0;
  std::function<void(CSubMesh&)> OnAction;
  std::function<int(const CScriptedStep&, int)> Next;

 private:
  bool m_propose;
};

// Every value the root progress sends.
class CProgressTrail : public NTZR::IProgressSink {
 public:
  void SetProgress(double overall) override { Values.push_back(overall); }
  std::vector<double> Values;
};

std::vector<std::string> g_messages;

class SerialSegmentTest : public ::testing::Test {
 protected:
  // Some tests call this again inside a loop to get an uncut mesh for each case. The progress
  // trail is not reset here, so those tests must not rely on it.
  void SetUp() override {
    // Four separate 2 x 2 grids: four islands of four quads.
    NTZRTest::BuildPatches(m_lib, {{2, 2, CVector3(0, 0, 0)},
                                   {2, 2, CVector3(5, 0, 0)},
                                   {2, 2, CVector3(10, 0, 0)},
                                   {2, 2, CVector3(15, 0, 0)}});
    ASSERT_EQ(Mesh().GetIslandsNB(), 4u);
    // Cleared after the patches are built, so nothing logged while building is left in the list.
    g_messages.clear();
    CTessora::Callbacks callbacks;
    callbacks.Message = [](const std::string& text, std::uint32_t level) {
      if (level == CTessora::MESSAGE_DEBUG) g_messages.push_back(text);
    };
    m_lib.SetCallbacks(callbacks);
  }

  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }

  CScriptedStep* Add(CSerialSegment& runner, std::unique_ptr<CScriptedStep> step) {
    // The pointer is taken before ownership moves to the runner and is valid as long as the runner
    // exists.
    CScriptedStep* raw = step.get();
    runner.AddStep(std::move(step));
    return raw;
  }

  EdgeSet Run(CSerialSegment& runner, CVal& params) {
    // The set starts with a stale ID, so every test that checks its size or contents also checks
    // that the runner discards what was in it.
    EdgeSet cut{123456u};
    CProgress progress(&m_trail);
    runner.Run(cut, Mesh(), progress, params);
    return cut;
  }

  CTessora m_lib;
  CProgressTrail m_trail;
};

TEST_F(SerialSegmentTest, EmptyListOnlyMovesProgressFromZeroToOne) {
  const std::uint32_t edges = Mesh().GetEdgesNB();
  const NTZRTest::SFlagWords flags = NTZRTest::ReadFlagWords(Mesh());
  CSerialSegment runner;
  const CRef params = NTZR::NValueTest::Table({});
  EXPECT_TRUE(Run(runner, *params).empty());
  EXPECT_EQ(m_trail.Values, (std::vector<double>{0.0, 1.0}));
  // Edge count and flag words are compared with those read before the run, to show that a run
  // without steps leaves the mesh alone.
  EXPECT_EQ(Mesh().GetEdgesNB(), edges);
  EXPECT_EQ(NTZRTest::ReadFlagWords(Mesh()), flags);
}

TEST_F(SerialSegmentTest, EachPassCutsWhatItsStepProposedOnce) {
  CSerialSegment runner;
  CScriptedStep* step = Add(runner, std::make_unique<CScriptedStep>("Propose"));
  const std::uint32_t edges = Mesh().GetEdgesNB();
  const CRef params = NTZR::NValueTest::Table({});
  const EdgeSet cut = Run(runner, *params);
  // The action names its edge twice; the cut takes it once.
  EXPECT_EQ(step->GetEdges(), 8);
  ASSERT_EQ(cut.size(), 4u);
  // Cutting an inner edge splits it into two frontier edges, so each of the four cuts adds one to
  // the count.
  EXPECT_EQ(Mesh().GetEdgesNB(), edges + 4);
  for (const std::uint32_t e : cut) {
    EXPECT_TRUE(Mesh().GetEdge(e).IsFrontier()) << e;
    EXPECT_TRUE(Mesh().GetEdge(e).HasProperty(CEdgeUV::PROPERTY_SELECTED)) << e;
  }
  EXPECT_EQ(step->GetRunCount(), 1);
  EXPECT_EQ(step->GetProcessed(), 4);
}

TEST_F(SerialSegmentTest, NextStepDecidesWhatRunsAgain) {
  struct SCase {
    const char* Name;
    // Next index of the first step after its n-th pass.
    std::function<int(int n, int current)> First;
    int FirstPasses;
    int SecondPasses;
  };
  // In the first case passes 1 and 2 return the step's own index and pass 3 moves on, giving three
  // passes and then one of the second step. The values -1 and 7 both lie outside the list of two,
  // so the second step never runs.
  const std::vector<SCase> cases = {
      {"own index repeats", [](int n, int i) { return n < 3 ? i : i + 1; }, 3, 1},
      {"negative ends the run", [](int, int) { return -1; }, 1, 0},
      {"past the end ends the run", [](int, int) { return 7; }, 1, 0},
  };
  for (const SCase& c : cases) {
    SetUp();
    CSerialSegment runner;
    CScriptedStep* first = Add(runner, std::make_unique<CScriptedStep>("First", false));
    CScriptedStep* second = Add(runner, std::make_unique<CScriptedStep>("Second", false));
    // The run count already includes the pass that has just ended when NextStep is asked, so n
    // starts at 1.
    first->Next = [&c](const CScriptedStep& s, int i) { return c.First(s.GetRunCount(), i); };
    const CRef params = NTZR::NValueTest::Table({});
    Run(runner, *params);
    EXPECT_EQ(first->GetRunCount(), c.FirstPasses) << c.Name;
    EXPECT_EQ(second->GetRunCount(), c.SecondPasses) << c.Name;
  }
}

TEST_F(SerialSegmentTest, JumpingBackRunsTheStepsBetweenAgain) {
  CSerialSegment runner;
  CScriptedStep* a = Add(runner, std::make_unique<CScriptedStep>("A", false));
  CScriptedStep* b = Add(runner, std::make_unique<CScriptedStep>("B", false));
  CScriptedStep* c = Add(runner, std::make_unique<CScriptedStep>("C", false));
  // C has index 2 and first answers 1, which leads back to B; the second time it answers 3, past
  // the end. The order is A, B, C, B, C.
  c->Next = [](const CScriptedStep& s, int i) { return s.GetRunCount() < 2 ? i - 1 : i + 1; };
  const CRef params = NTZR::NValueTest::Table({});
  Run(runner, *params);
  EXPECT_EQ(a->GetRunCount(), 1);
  EXPECT_EQ(b->GetRunCount(), 2);
  EXPECT_EQ(c->GetRunCount(), 2);
}

TEST_F(SerialSegmentTest, CancelDuringTheThirdIslandCutsThreeProposalsAndEnds) {
  m_lib.GetState().RunState = CTessora::RUNSTATE_RUNNING;
  CSerialSegment runner;
  CScriptedStep* step = Add(runner, std::make_unique<CScriptedStep>("Propose"));
  CScriptedStep* after = Add(runner, std::make_unique<CScriptedStep>("After"));
  step->OnAction = [&](CSubMesh&) {
    // The cancel arrives during the third of four islands. That action still delivers its edge,
    // the fourth island is not visited, and the edges collected so far are cut.
    if (step->Actions == 3) m_lib.Cancel();
  };
  const CRef params = NTZR::NValueTest::Table({});
  const EdgeSet cut = Run(runner, *params);
  EXPECT_EQ(step->Actions, 3);
  // The interrupted pass counts as a run, but the following step does not start.
  EXPECT_EQ(step->GetRunCount(), 1);
  EXPECT_EQ(after->GetRunCount(), 0);
  ASSERT_EQ(cut.size(), 3u);
  for (const std::uint32_t e : cut) EXPECT_TRUE(Mesh().GetEdge(e).IsFrontier()) << e;
  // Progress reaches its end value even when the run was cancelled.
  EXPECT_EQ(m_trail.Values.back(), 1.0);
}

// A step that judges island 0 finished: its quality and overlap flags 1.
class CJudgeFirstIsland : public CSegStep {
 public:
  CJudgeFirstIsland() : CSegStep("Judge", false) {}
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress&, CVal&) override {
    // The other three islands keep their initial flags and so remain undecided.
    if (island.GetIslandID() == 0) {
      SetQualityFlags(island, 1);
      SetOverlapFlags(island, 1);
    }
    return {};
  }
};

TEST_F(SerialSegmentTest, ProgressFollowsTheShareOfFinishedPolygonsAndNeverFalls) {
  CSerialSegment runner;
  runner.AddStep(std::make_unique<CJudgeFirstIsland>());
  // A step that takes the judgement back: progress must not fall.
  struct CUnjudge : CSegStep {
    CUnjudge() : CSegStep("Unjudge", false) {}
    std::vector<std::uint32_t> Action(CSubMesh& island, CProgress&, CVal&) override {
      // Flags set by the first step must be visible in the second: island 0 is no longer pending
      // when it arrives here.
      EXPECT_TRUE(island.GetIslandID() != 0 || !HasQualityPending(island));
      SetQualityFlags(island, 0);
      return {};
    }
  };
  runner.AddStep(std::make_unique<CUnjudge>());
  const CRef params = NTZR::NValueTest::Table({});
  // After the first step 4 of 16 quads are finished in both arrays, which gives 0.25. The second
  // step lowers the quality share to 0, yet no smaller value is sent, and the run closes with 1.
  Run(runner, *params);
  // One island of four: a quarter of each array.
  EXPECT_EQ(m_trail.Values, (std::vector<double>{0.0, 0.25, 1.0}));
  // The ratios are read from the flags as they stand now, so unlike the progress they do fall.
  EXPECT_DOUBLE_EQ(runner.GetQualityRatio(), 0.0);
  EXPECT_DOUBLE_EQ(runner.GetOverlapRatio(), 0.25);
}

TEST_F(SerialSegmentTest, LogLevelOneSendsOpeningLinesAndProcessedOnlyWithEdges) {
  for (const int level : {0, 1}) {
    SetUp();
    CSerialSegment runner;
    Add(runner, std::make_unique<CScriptedStep>("Propose"));
    Add(runner, std::make_unique<CScriptedStep>("Quiet", false));
    const CRef params = NTZR::NValueTest::IntTable({{"Auto.LogLevel", level}});
    Run(runner, *params);
    if (level == 0) {
      EXPECT_TRUE(g_messages.empty());
      continue;
    }
    // The first step proposed edges and gets a summary line, with 8 counting the doubled names.
    // The second proposed none, so only its opening line appears. Padding is part of the
    // comparison.
    const std::vector<std::string> expected = {
        "I0     4i   0up         Propose",
        "                               \\__ Processed 4       created 0       edges 8      ",
        "I0     4i   0up           Quiet",
    };
    EXPECT_EQ(g_messages, expected);
  }
}

TEST(SegStepTest, PrintTimingNamesTheStepAndItsEdgesWhenItCuts) {
  // The step has not been run, so its time and its edge count are both 0.
  CScriptedStep cutting("Box");
  EXPECT_EQ(cutting.PrintTiming(), "Box                      0s          0e\n");
  struct CJudge : CSegStep {
    CJudge() : CSegStep("Overlap State", false) {}
    std::vector<std::uint32_t> Action(CSubMesh&, CProgress&, CVal&) override { return {}; }
    std::string GetSummary() override { return "summary"; }
  } judging;
  // A step that does not cut shows no edge count, and its summary follows on the next line.
  EXPECT_EQ(judging.PrintTiming(), "Overlap State            0s\nsummary");
}

}  // namespace
