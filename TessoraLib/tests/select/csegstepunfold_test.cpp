/*
 * Exercises the unfold step through a real library document: a polygon soup is built into a mesh,
 * its islands are unfolded or projected by a serial runner, and the flags, counters and UVs left
 * behind are compared with known answers. The flag arrays belong to the runner and are indexed by
 * polygon ID; the counters belong to the step, which the runner owns after it is added. Tests
 * therefore take a raw pointer to the step before moving it and keep the runner alive while they
 * read it. In the flags 1 stands for passed, 2 for failed and 0 for undecided. A few tests call
 * CheckQuality directly, to judge UVs that no unfolding has touched.
 */
#include "select/csegstepunfold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/autoseamutilities.h"
#include "select/cserialsegment.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objtestreader.h"
#include "testsupport/quadtubes.h"
#include "testsupport/topologypatches.h"
#include "testsupport/valuedescription.h"
#include "value/cex.h"
#include "value/cprogress.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace {

using NTZR::CMultiMeshUV;
using NTZR::CProgress;
using NTZR::CRef;
using NTZR::CSegStepUnfold;
using NTZR::CSerialSegment;
using NTZR::CSubMesh;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZR::NValueTest::Table;
using NTZRTest::SObjSoup;

constexpr double kTolerance = 1e-9;

SObjSoup Soup(std::vector<CVector3> positions,
              const std::vector<std::vector<std::uint32_t>>& polys) {
  // The index lists refer to positions by their place in the vector, so the order of the positions
  // must stay as written.
  return SObjSoup{std::move(positions), NTZRTest::MakePolygons(polys)};
}

// n x n unit quads in z = 0 from origin, vertex (i, j) with id j (n + 1) + i.
SObjSoup FlatGrid(std::uint32_t n, const CVector3& origin = {}) {
  SObjSoup soup;
  // Both loops run to n inclusive because n quads in a row need n + 1 vertices: n = 3 gives 16
  // vertices and 9 quads.
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) soup.positions.push_back(origin + CVector3(i, j, 0));
  }
  std::vector<std::vector<std::uint32_t>> polys;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = j * (n + 1) + i;
      // The corners run counter-clockwise seen from +z. For n = 3 the first quad is 0, 1, 5, 4,
      // and the last one, with a = 10, is 10, 11, 15, 14.
      polys.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  }
  soup.polygons = NTZRTest::MakePolygons(polys);
  return soup;
}

// A bowl: no layout of it is free of stretch.
SObjSoup Bowl(std::uint32_t n) {
  SObjSoup soup = FlatGrid(n);
  const double mid = 0.5 * n;
  // The height grows with the squared distance from the middle of the grid. For n = 4 the middle
  // is (2, 2), so the centre vertex stays at 0 and a corner rises to 0.15 * (4 + 4) = 1.2.
  for (CVector3& p : soup.positions)
    p.z = 0.15 * ((p.x - mid) * (p.x - mid) + (p.y - mid) * (p.y - mid));
  return soup;
}

// Two unit quads folded at a right angle along x: one in z = 0, one standing.
SObjSoup FoldedPair() {
  // The quads share the edge between vertices 2 and 3 and walk it in opposite directions, 2 to 3
  // and then 3 to 2, so their windings agree and they form one oriented surface.
  return Soup({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}},
              {{0, 1, 2, 3}, {3, 2, 4, 5}});
}

SObjSoup Combined(const std::vector<SObjSoup>& parts) {
  SObjSoup soup;
  double offset = 0.0;
  for (const SObjSoup& part : parts) {
    NTZRTest::AppendPlaced(soup, part,
                           [offset](const CVector3& p) { return p + CVector3(offset, 0, 0); });
    // Parts have to be narrower than 20 in x to remain separate islands; the widest one used here
    // is the 6-unit bowl.
    offset += 20.0;
  }
  return soup;
}

// Global because the message callback captures nothing. Only SetUp clears it, so warnings add up
// over all runs within one test.
std::vector<std::string> g_warnings;

class SegStepUnfoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_warnings.clear();
    CTessora::Callbacks callbacks;
    callbacks.Message = [](const std::string& text, std::uint32_t level) {
      if (level == CTessora::MESSAGE_WARNING) g_warnings.push_back(text);
    };
    m_lib.SetCallbacks(callbacks);
  }

  // Can be called repeatedly in one test. Each call gives the next case a fresh document, free of
  // the UVs that the previous run wrote.
  void Build(const SObjSoup& soup) { NTZRTest::BuildLibraryDocument(m_lib, soup); }
  CMultiMeshUV& Mesh() { return m_lib.GetMesh(); }
  CSubMesh& Island(std::uint32_t i) { return Mesh().GetIsland(i); }

  // Runs one runner over the document with the given steps (added in order);
  // returns the runner for its flags.
  std::unique_ptr<CSerialSegment> Run(std::vector<std::unique_ptr<CSegStepUnfold>> steps,
                                      const CRef& params) {
    auto runner = std::make_unique<CSerialSegment>();
    // Ownership of the steps goes to the runner here. Raw step pointers held by a test stay usable
    // only while the returned runner lives, which is why tests keep the result even if they read
    // only the counters.
    for (auto& step : steps) runner->AddStep(std::move(step));
    std::unordered_set<std::uint32_t> cut;
    CProgress progress;
    runner->Run(cut, Mesh(), progress, *params);
    // Unfold steps move UVs but propose no cuts, so the set has to come back empty for every
    // caller.
    EXPECT_TRUE(cut.empty());
    return runner;
  }

  // The one flag every polygon of island i carries, -1 when they differ.
  static int IslandFlag(const std::vector<int>& flags, const CSubMesh& island) {
    // Flags are looked up by the polygon's ID in the whole mesh, not by its index p in the island.
    // The island must have at least one polygon.
    const int first = flags[island.GetPoly(0).GetID()];
    for (std::uint32_t p = 1; p < island.GetPolysNB(); ++p) {
      if (flags[island.GetPoly(p).GetID()] != first) return -1;
    }
    return first;
  }

  CTessora m_lib;
};

TEST_F(SegStepUnfoldTest, WithoutThresholdsEveryOpenIslandPassesInEveryMode) {
  struct SCase {
    const char* Name;
    int Mode;
    bool Bijective;
  };
  const std::vector<SCase> cases = {{"angles", 0, false},
                                    {"angles, bijective", 0, true},
                                    {"mean plane", 1, false},
                                    {"axis plane", 2, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The four parts cover a flat sheet, a curved one, a sharp fold and a single quad. The
    // expected overlap values further down rely on the islands keeping this order.
    Build(Combined({FlatGrid(3), Bowl(6), FoldedPair(), FlatGrid(1)}));
    ASSERT_EQ(Mesh().GetIslandsNB(), 4u);
    auto step = std::make_unique<CSegStepUnfold>(c.Mode, c.Bijective);
    CSegStepUnfold* raw = step.get();
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::move(step));
    const auto runner = Run(std::move(steps), Table());
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(i)), 1) << "island " << i;
      EXPECT_TRUE(Island(i).IsFlatW()) << "island " << i;
    }
    // Overlap flags are checked for the bijective case alone, since only there does the step
    // itself decide them.
    if (c.Bijective) {
      // The one-quad island passes without being judged: its overlap state is
      // left to the Overlap State step.
      const std::vector<int> overlap = {1, 1, 1, 0};
      for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(IslandFlag(runner->OverlapFlags, Island(i)), overlap[i]) << "island " << i;
      }
    }
    // One pass over four islands; the single quad counts as processed although it is not judged.
    EXPECT_EQ(raw->GetProcessed(), 4);
    EXPECT_EQ(raw->GetPassCounts().Closed, 0);
    EXPECT_EQ(raw->GetPassCounts().FlatteningFailures, 0);
    // The bowl has stretch in every layout: the gates were measured.
    EXPECT_LT(raw->GetPassCounts().Worst[CSegStepUnfold::MEASURE_SQS], 1.0);
  }
}

TEST_F(SegStepUnfoldTest, OnARealMeshDisksPassAndIslandsWithHolesAreLeftWithAWarning) {
  TESSORA_REQUIRE_MESH_FOLDER();
  Build(NTZRTest::ReadObjSoup("suzanne_uv.obj"));
  std::uint32_t withHoles = 0;
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    if (NTZR::CAutoTools::HasSeveralBoundaryLoops(Island(i))) ++withHoles;
  }
  // These two checks keep the test meaningful: the mesh must contain islands with holes as well as
  // islands without, or one half of the expectations would never be exercised.
  ASSERT_GT(withHoles, 0u);
  ASSERT_LT(withHoles, Mesh().GetIslandsNB());
  std::vector<std::unique_ptr<CSegStepUnfold>> steps;
  steps.push_back(std::make_unique<CSegStepUnfold>(0, true));
  const auto runner = Run(std::move(steps), Table());

  // A single step visits each island once, so there is one warning for each island with several
  // boundary loops.
  EXPECT_EQ(g_warnings.size(), withHoles);
  for (std::uint32_t i = 0; i < Mesh().GetIslandsNB(); ++i) {
    const bool skipped = NTZR::CAutoTools::HasSeveralBoundaryLoops(Island(i));
    // A skipped island keeps 0, which is undecided and differs from a failure, 2.
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(i)), skipped ? 0 : 1) << i;
    EXPECT_EQ(IslandFlag(runner->OverlapFlags, Island(i)), skipped ? 0 : 1) << i;
  }
}

TEST_F(SegStepUnfoldTest, AStretchFreeIslandPassesAnySQPUpToOne) {
  // UVs equal to the positions: every stretch value is exactly 1.
  Build(FlatGrid(3));
  // No runner takes part here. CheckQuality judges the UVs as they are and returns the flag value,
  // so the measured layout is exactly the one that was built.
  CSegStepUnfold step(0, false);
  // The last value equals the measured stretch, so this also pins that meeting the threshold
  // exactly is a pass.
  for (const double sqp : {0.25, 0.9, 1.0}) {
    EXPECT_EQ(step.CheckQuality(Island(0), *Table({{"Auto.SQP", NewVal(sqp)}}), 1.0), 1) << sqp;
  }
  EXPECT_EQ(step.GetPassCounts().Failures[CSegStepUnfold::MEASURE_SQP], 0);
  // The same step object is used again and its counters accumulate: three passes left the SQP
  // failures at 0, and this one failure brings them to 1.
  EXPECT_EQ(step.CheckQuality(Island(0), *Table({{"Auto.SQP", NewVal(1.01)}}), 1.0), 2);
  EXPECT_EQ(step.GetPassCounts().Failures[CSegStepUnfold::MEASURE_SQP], 1);
}

TEST_F(SegStepUnfoldTest, AxisPlaneKeepsAFlatIslandsShapeAndTheSummaryShowsIt) {
  Build(Combined({FlatGrid(2), FlatGrid(1)}));
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
    NTZR::CVertexUV& vert = Mesh().GetVert(v);
    // A uniform scale and a shift keep the shape, so projecting the flat island and restoring size
    // and centre must give the same UVs again. Vertex (2, 2, 0), for example, starts at (13, 4)
    // and has to end there.
    vert.SetUVW(vert.GetXYZ() * 3.0 + CVector3(7, -2, 0));
  }
  auto step = std::make_unique<CSegStepUnfold>(2, false);
  CSegStepUnfold* raw = step.get();
  std::vector<std::unique_ptr<CSegStepUnfold>> steps;
  steps.push_back(std::move(step));
  const auto runner = Run(std::move(steps), Table({{"Auto.SQP", NewVal(1.0)}}));

  // The UV size and centre stay; the shape is the island's own.
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
    const NTZR::CVertexUV& vert = Mesh().GetVert(v);
    const CVector3 expected = vert.GetXYZ() * 3.0 + CVector3(7, -2, 0);
    EXPECT_NEAR(vert.GetUVW().x, expected.x, kTolerance) << v;
    EXPECT_NEAR(vert.GetUVW().y, expected.y, kTolerance) << v;
    // The third coordinate is compared exactly, because a finished layout has to lie flat in the
    // UV plane.
    EXPECT_EQ(vert.GetUVW().z, 0.0) << v;
  }
  EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), 1);
  EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(1)), 1);
  // The text is compared to the last blank, so column widths and trailing spaces are part of the
  // expectation. Each bracket holds a measure's failure count followed by its worst value.
  EXPECT_EQ(raw->GetSummary(),
            "                               \\__ Processed 2       [SQS 0    1.000000] "
            "[SQP 0    1.000000] [AQS 0    1.000000] [AQP 0    1.000000] Closed 0    ABFFAIL 0   ");
}

TEST_F(SegStepUnfoldTest, TheAQSThresholdIsATenthInBijectiveMode) {
  // The folded pair projected on its mean plane loses its right angles.
  Build(FoldedPair());
  {
    // A first run without gates, whose only purpose is to measure the AQS that this projection
    // yields. The threshold below is derived from it instead of being written as a fixed number.
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::make_unique<CSegStepUnfold>(1, false));
    Run(std::move(steps), Table());
  }
  // The values come in the order in which the path names them, so index 2 is the AQS.
  const double aqs = Island(0).GetDoublesByPath("ADMin_ADMax_AQS_AQP")[2];
  // The bounds keep the AQS away from 0, where doubling it would make no real gate, and from 1,
  // where there would be no visible loss of angles.
  ASSERT_GT(aqs, 0.05);
  ASSERT_LT(aqs, 0.95);

  // Twice the measured AQS fails the plain gate; a tenth of it passes.
  const CRef params = Table({{"Auto.AQS", NewVal(2.0 * aqs)}});
  // With an AQS of 0.5, say, the threshold would be 1.0: the plain step fails at 0.5 < 1.0, while
  // the bijective one compares with 0.1 and passes.
  for (const bool bijective : {false, true}) {
    Build(FoldedPair());
    auto step = std::make_unique<CSegStepUnfold>(1, bijective);
    CSegStepUnfold* raw = step.get();
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::move(step));
    const auto runner = Run(std::move(steps), params);
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), bijective ? 1 : 2) << bijective;
    EXPECT_EQ(raw->GetPassCounts().Failures[CSegStepUnfold::MEASURE_AQS], bijective ? 0 : 1);
    // The recorded worst value is the measured one and is not scaled, whichever threshold applied.
    EXPECT_NEAR(raw->GetPassCounts().Worst[CSegStepUnfold::MEASURE_AQS], aqs, kTolerance);
    // Projections leave the overlap decision to the Overlap State step.
    if (bijective) {
      EXPECT_EQ(IslandFlag(runner->OverlapFlags, Island(0)), 0);
    }
  }
}

TEST_F(SegStepUnfoldTest, ATubeIsSkippedWithOneWarningPerPass) {
  SObjSoup soup = NTZRTest::QuadCylinder(8, 2);
  NTZRTest::AppendPlaced(soup, FlatGrid(1),
                         [](const CVector3& p) { return p + CVector3(5, 0, 0); });
  Build(soup);
  ASSERT_EQ(Mesh().GetIslandsNB(), 2u);
  // The order of the islands is not assumed: the flat part is the one with a single polygon, and
  // the tube is the other. This also makes 1 - tube the index of the flat part.
  const std::uint32_t tube = Island(0).GetPolysNB() == 1 ? 1 : 0;
  std::vector<std::unique_ptr<CSegStepUnfold>> steps;
  // Two steps of different modes, so two passes meet the tube and the warning is expected twice.
  steps.push_back(std::make_unique<CSegStepUnfold>(0, false));
  steps.push_back(std::make_unique<CSegStepUnfold>(1, true));
  const auto runner = Run(std::move(steps), Table());

  EXPECT_EQ(g_warnings, std::vector<std::string>(
                            2, "Island is not homeomorphic to a disk. Unfold step avoided."));
  // An open tube stays undecided, unlike the closed cube in a later test, which is flagged as
  // failed.
  EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(tube)), 0);
  EXPECT_EQ(IslandFlag(runner->OverlapFlags, Island(tube)), 0);
  EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(1 - tube)), 1);
}

TEST_F(SegStepUnfoldTest, OnlyModeZeroPassesAOnePolygonIslandWithoutGates) {
  // A flat quad reaches an SQS of about 1, so a threshold of 2.0 fails whenever the gates are
  // applied. A pass therefore shows that they were not.
  const CRef impossible = Table({{"Auto.SQS", NewVal(2.0)}});
  for (const int mode : {0, 1, 2}) {
    Build(FlatGrid(1));
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::make_unique<CSegStepUnfold>(mode, false));
    const auto runner = Run(std::move(steps), impossible);
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), mode == 0 ? 1 : 2) << mode;
  }
}

TEST_F(SegStepUnfoldTest, ClosedIslandsUnknownModesAndMistypedThresholdsFail) {
  for (const int mode : {0, 1, 2}) {
    // The cube has no boundary to open it along, so each mode must fail it and count it as closed.
    Build(NTZRTest::ClosedCube());
    auto step = std::make_unique<CSegStepUnfold>(mode, false);
    CSegStepUnfold* raw = step.get();
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::move(step));
    const auto runner = Run(std::move(steps), Table());
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), 2) << mode;
    EXPECT_EQ(raw->GetPassCounts().Closed, 1) << mode;
  }

  // A threshold of the wrong type is refused before any pass.
  EXPECT_NO_THROW(CSegStepUnfold::CheckParams(*Table({{"Auto.AQP", NewVal(0.5)}})));
  // CheckParams is static and needs neither a step nor a mesh, so a caller can reject bad
  // parameters before any UV has moved.
  EXPECT_THROW(CSegStepUnfold::CheckParams(*Table({{"Auto.AQP", NewVal("high")}})), NTZR::CEx);

  Build(FlatGrid(2));
  std::vector<std::unique_ptr<CSegStepUnfold>> steps;
  // Constructing the step with an unknown mode must succeed, as this line lies outside the try
  // block; the exception is expected from the run.
  steps.push_back(std::make_unique<CSegStepUnfold>(3, false));
  try {
    Run(std::move(steps), Table());
    // Reached only if the run returns normally, so a missing exception cannot go unnoticed.
    ADD_FAILURE() << "mode 3 was accepted";
  } catch (const NTZR::CEx& ex) {
    EXPECT_STREQ(ex.what(), "Flatten mode unknown");
  }
}

TEST_F(SegStepUnfoldTest, BijectiveFallbackKeepsThePlainLayoutWhenTheGatesFail) {
  struct SCase {
    const char* Name;
    CRef Params;
    int Quality;
    int Overlap;
    int AQPFailures;
  };
  // In the failing case the plain layout is the one kept. It carries no promise about overlaps, so
  // the overlap flag is 0 and not 2.
  const std::vector<SCase> cases = {
      {"passes", Table(), 1, 1, 0},
      // Judged twice: the overlap-free layout, then the plain one.
      {"fails", Table({{"Auto.AQP", NewVal(1.5)}}), 2, 0, 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The curved surface is needed because an AQP of 1.5 has to be missed by both layouts, each
    // adding one failure to the count.
    Build(Bowl(4));
    auto step = std::make_unique<CSegStepUnfold>(0, true);
    CSegStepUnfold* raw = step.get();
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::move(step));
    const auto runner = Run(std::move(steps), c.Params);
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), c.Quality);
    EXPECT_EQ(IslandFlag(runner->OverlapFlags, Island(0)), c.Overlap);
    EXPECT_EQ(raw->GetPassCounts().Failures[CSegStepUnfold::MEASURE_AQP], c.AQPFailures);
    EXPECT_TRUE(Island(0).IsFlatW());
  }
}

TEST_F(SegStepUnfoldTest, ACollapsedLayoutIsAFlatteningFailureEvenWithoutGates) {
  struct SCase {
    const char* Name;
    CVector3 UVW;
  };
  const std::vector<SCase> cases = {{"every UV on one point", {0.5, 0.5, 0.0}},
                                    {"UVs not numbers", {std::nan(""), 0.5, 0.0}}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(FlatGrid(2));
    // The UVs are overwritten after the build, so the island keeps its topology and its shape in
    // space and only the layout is degenerate.
    for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) Mesh().GetVert(v).SetUVW(c.UVW);
    CSegStepUnfold step(0, false);
    // The parameter table is empty, so no threshold can cause this result; it comes from the
    // layout itself.
    EXPECT_EQ(step.CheckQuality(Island(0), *Table(), 1.0), 2);
    EXPECT_EQ(step.GetPassCounts().FlatteningFailures, 1);
    // A NaN that got into the worst values would spoil the summary, so it must be kept out even
    // when the layout consists of NaNs.
    for (const double worst : step.GetPassCounts().Worst) EXPECT_FALSE(std::isnan(worst));
  }
}

TEST_F(SegStepUnfoldTest, AnIslandWithoutAreaInSpaceIsAFlatteningFailure) {
  // Its stretch statistics are not numbers: no layout of it means anything.
  Build(FlatGrid(2));
  // Collapsing the positions after the build keeps the four quads connected as one island. Both
  // modes then run on this same mesh, each with a new step whose counters start at 0.
  for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) Mesh().GetVert(v).SetXYZ({0, 0, 0});
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    auto step = std::make_unique<CSegStepUnfold>(mode, false);
    CSegStepUnfold* raw = step.get();
    std::vector<std::unique_ptr<CSegStepUnfold>> steps;
    steps.push_back(std::move(step));
    const auto runner = Run(std::move(steps), Table());
    EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), 2);
    EXPECT_EQ(raw->GetPassCounts().FlatteningFailures, 1);
  }
}

TEST_F(SegStepUnfoldTest, ProjectionsKeepTheUVSizeOnlyWhenItIsUsable) {
  struct SCase {
    const char* Name;
    double Factor;
  };
  // The grid is centred on the origin, so the UV centre stays finite.
  const std::vector<SCase> cases = {{"every UV on one point", 0.0},
                                    {"UV area past the largest double", 1e155},
                                    {"half size", 0.5}};
  // The grid spans -1 to 1 and has area 4 in space. Factor 0.5 gives a UV area of 1, which is
  // kept. Factor 0 gives no area, and 1e155 gives 4e310, which overflows to infinity; neither can
  // serve as a target size.
  for (const SCase& c : cases) {
    for (const int mode : {1, 2}) {
      SCOPED_TRACE(std::string(c.Name) + ", mode " + std::to_string(mode));
      Build(FlatGrid(2, CVector3(-1, -1, 0)));
      for (std::uint32_t v = 0; v < Mesh().GetVertsNB(); ++v) {
        NTZR::CVertexUV& vert = Mesh().GetVert(v);
        vert.SetUVW(vert.GetXYZ() * c.Factor);
      }
      std::vector<std::unique_ptr<CSegStepUnfold>> steps;
      steps.push_back(std::make_unique<CSegStepUnfold>(mode, false));
      const auto runner = Run(std::move(steps), Table());
      // When the old UV size cannot be used, the projection keeps the size it has in space, 4.
      const double expected = c.Factor == 0.5 ? 1.0 : 4.0;
      EXPECT_NEAR(Island(0).GetDoubleByPath("AreaUV"), expected, kTolerance);
      EXPECT_EQ(IslandFlag(runner->QualityFlags, Island(0)), 1);
    }
  }
}

}  // namespace
