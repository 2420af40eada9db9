/*
 * Checks the automatic seam pipeline from three sides: which steps a table of Auto keys yields,
 * how often those steps run, and how cut edges map back to the document. The first tests build a
 * step list and compare names without running it. The fixture tests run the list on a small patch
 * and then read the run counters. The last test cuts a working copy and translates its edge IDs.
 */
#include "select/autoseampipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "select/csegstep.h"
#include "select/cserialsegment.h"
#include "testsupport/editdocuments.h"
#include "testsupport/thrownmessage.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CSerialSegment;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;

std::vector<std::string> StepNames(const CSerialSegment& runner) {
  std::vector<std::string> names;
  for (const auto& step : runner.GetSteps()) names.push_back(step->GetName());
  return names;
}

TEST(AutoSeamPipelineTest, EveryKeyOnGivesTheTwentyFiveStepsInOrder) {
  const CRef params = Table({{"Auto.Smooth.Force", NewVal(0.5)},
                             {"Auto.SharpEdges.AngleMin", NewVal(60.0)},
                             {"Auto.Skeleton", NewVal(true)},
                             {"Auto.Box", NewVal(true)},
                             {"Auto.QuasiDevelopable", NewVal(true)},
                             {"Auto.HandleCutter", NewVal(true)},
                             {"Auto.PipesCutter", NewVal(true)},
                             {"Auto.GussetCutter", NewVal(true)},
                             {"Auto.StretchLimiter", NewVal(true)},
                             {"Auto.SkeletonUnoverlap", NewVal(true)},
                             {"Auto.ReWeld.Threshold", NewVal(1.5)}});
  CSerialSegment runner;
  std::vector<CVector3> positions;
  NTZR::AddAutoSeamSteps(runner, *params, positions);
  // Positions in the notes below count from 0. The last Disk cutter, at position 24, stands
  // outside the re-weld block and closes the list.
  const std::vector<std::string> expected = {
      "Smooth", "SimpleAngle", "Ske", "Box", "Mosaic", "Smooth", "Handle cutter", "Pipe cutter",
      "Disk cutter", "Gusset",
      // 10-16: the stretch-limiting block.
      "Pipe cutter", "Unfold", "SplitInTwo", "Pipe cutter", "Unfold", "Gusset", "Jumper",
      // 17-21: the overlap-removing block.
      "Pipe cutter", "Unfold Bijective", "Overlap State", "SkeletonGroup", "Jumper",
      // 22-23: the re-weld block.
      "Unfold", "ReWelder", "Disk cutter"};
  EXPECT_EQ(StepNames(runner), expected);
}

// SplitInTwo and Jumper appear here although Auto.StretchLimiter is absent, so the mosaic brings
// them itself. In the full list above, Mosaic is followed directly by Smooth, and SplitInTwo
// occurs once, in the stretch-limiting block.
TEST(AutoSeamPipelineTest, TheMosaicAloneEndsWithItsFlatteningCheck) {
  const CRef params = Table({{"Auto.QuasiDevelopable", NewVal(true)}});
  CSerialSegment runner;
  std::vector<CVector3> positions;
  NTZR::AddAutoSeamSteps(runner, *params, positions);
  const std::vector<std::string> expected = {"Mosaic",     "Disk cutter", "Unfold",
                                             "SplitInTwo", "Jumper",      "Disk cutter"};
  EXPECT_EQ(StepNames(runner), expected);
}

// A key set to false counts like an absent one, and Auto.LogLevel asks for no step. Even the
// closing Disk cutter stays out.
TEST(AutoSeamPipelineTest, KeysThatAreOffAddNothing) {
  const CRef params = Table({{"Auto.Box", NewVal(false)},
                             {"Auto.StretchLimiter", NewVal(false)},
                             {"Auto.LogLevel", NewVal(1)}});
  CSerialSegment runner;
  std::vector<CVector3> positions;
  NTZR::AddAutoSeamSteps(runner, *params, positions);
  EXPECT_TRUE(runner.GetSteps().empty());
}

class AutoSeamBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override { NTZRTest::BuildPatches(m_lib, {{4, 4, CVector3(0, 0, 0)}}); }

  // Builds the list and runs it on the library's own mesh. The positions stay alive until the run
  // has ended, and an exception from a step reaches the caller.
  void Run(const CRef& params) {
    std::vector<CVector3> positions;
    NTZR::AddAutoSeamSteps(m_runner, *params, positions);
    std::unordered_set<std::uint32_t> cut;
    NTZR::CProgress progress;
    m_runner.Run(cut, m_lib.GetMesh(), progress, *params);
  }

  NTZR::CTessora m_lib;
  CSerialSegment m_runner;
};

TEST_F(AutoSeamBlocksTest, AnIslandThatNeverPassesRunsTheStretchBlockTwentyOneTimes) {
  // No island can have a stretch ratio above 1.
  Run(Table({{"Auto.StretchLimiter", NewVal(true)}, {"Auto.SQS", NewVal(2.0)}}));
  // The block between the two disk cutters, which find the patch a disk.
  const auto& steps = m_runner.GetSteps();
  ASSERT_EQ(steps.size(), 9u);
  // Indices 1 to 7 are the seven steps of the block. The wanted ratio of 2.0 is out of reach, so
  // the block repeats until its own limit of 21 passes ends it.
  for (std::size_t i = 1; i + 1 < steps.size(); ++i)
    EXPECT_EQ(steps[i]->GetRunCount(), 21) << steps[i]->GetName();
  EXPECT_EQ(steps.front()->GetRunCount(), 1);
  EXPECT_EQ(steps.back()->GetRunCount(), 1);
}

TEST_F(AutoSeamBlocksTest, AStretchFreeIslandLeavesTheBlockAfterOnePass) {
  // An island without stretch has a ratio of 1, which already meets 0.9, so the block is not
  // repeated.
  Run(Table({{"Auto.StretchLimiter", NewVal(true)}, {"Auto.SQP", NewVal(0.9)}}));
  for (const auto& step : m_runner.GetSteps()) EXPECT_EQ(step->GetRunCount(), 1) << step->GetName();
  EXPECT_EQ(m_lib.GetMesh().GetIslandsNB(), 1u);
}

TEST_F(AutoSeamBlocksTest, AnUnknownFlatteningModeStopsTheFirstUnfoldPass) {
  const std::string message = NTZRTest::ThrownMessage([&] {
    Run(Table({{"Auto.StretchLimiter", NewVal(true)}, {"Auto.FlatteningMode", NewVal(3)}}));
  });
  EXPECT_EQ(message, "Flatten mode unknown");
}

TEST(AutoSeamTranslationTest, BothSidesOfACutNameOneDocumentEdge) {
  NTZR::CTessora lib;
  NTZRTest::BuildLibraryDocument(lib, NTZRTest::ClosedCube());
  NTZR::CMultiMeshUV& document = lib.GetMesh();
  NTZR::CProgress progress;
  const CRef workRef = document.ExtractMultiMesh(progress, NTZR::PRIMTYPE_DEFAULT, false, false,
                                                 NTZR::CMultiMeshUV::CREATE_SYM_HALF, {});
  NTZR::CMultiMeshUV& work = static_cast<NTZR::CMultiMeshUV&>(*workRef);
  // A cube edge of the working copy, and its document twin by position.
  std::uint32_t edge = 0;
  while (work.GetEdge(edge).HasProperty(NTZR::CEdgeUV::PROPERTY_POLY_INTERIOR)) ++edge;
  const CVector3 a = work.GetVert(work.GetEdge(edge).GetVertID(0)).GetXYZ();
  const CVector3 b = work.GetVert(work.GetEdge(edge).GetVertID(1)).GetXYZ();
  // The twin is looked up by its end points, since the copy's numbering need not match the
  // document's, and before the cut changes the copy.
  const std::uint32_t expected = NTZRTest::EdgeAt(document, a, b);
  work.CutOrWeld(progress, {edge}, true, false);
  const std::uint32_t sister = work.GetEdge(edge).GetSisterEdgeID();
  // The cut must have given the edge a second side with a valid ID of its own, or the translation
  // below would not see two different IDs.
  ASSERT_NE(sister, edge);
  ASSERT_LT(sister, work.GetEdgesNB());

  // Two IDs go in and one comes out: both sides lead to the same document edge, which is listed
  // once.
  const std::vector<std::uint32_t> ids = NTZR::ToDocumentEdgeIDs(work, {edge, sister});
  EXPECT_EQ(ids, std::vector<std::uint32_t>{expected});
}

}  // namespace
