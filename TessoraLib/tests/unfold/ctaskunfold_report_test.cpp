#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/cvertexuv.h"
#include "testsupport/topologypatches.h"
#include "testsupport/unfoldtestparams.h"
#include "unfold/ctaskunfold.h"
#include "unfold/islandselfoverlap.h"
#include "value/cval.h"

// What the unfold task tells about islands it could not lay out soundly:
// those left folded ("BijectionFailedIslandIDs") and those it left out as
// closed ("ClosedIslandIDs"), each with the warning the user reads.

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTessora;
using NTZR::CVector3;
using NTZR::NewVal;
using NTZRTest::SObjSoup;

constexpr std::uint32_t kStripQuads = 24;

void AddQuad(SObjSoup& soup, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  NTZR::CMVector<4, std::uint32_t>& polygon = soup.polygons.emplace_back();
  for (const std::uint32_t id : {a, b, c, d}) polygon.Append(id);
}

// A flat strip of quads around a hole (an annulus of radii 1 and 2 in the
// plane z = 0) cut open along the x axis: its last pair of vertices (ids
// 2 kStripQuads and 2 kStripQuads + 1) lies exactly on its first, so the two
// ends of an exact layout meet.
SObjSoup StripAroundAHole() {
  SObjSoup soup;
  for (std::uint32_t k = 0; k <= kStripQuads; ++k) {
    const double angle = 2.0 * std::numbers::pi * (k % kStripQuads) / kStripQuads;
    soup.positions.emplace_back(std::cos(angle), std::sin(angle), 0.0);
    soup.positions.emplace_back(2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.0);
  }
  for (std::uint32_t k = 0; k < kStripQuads; ++k) {
    AddQuad(soup, 2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2);
  }
  return soup;
}

// Turns the strip's last end about the centre by angle in UV (UVW = XYZ at
// the build): a positive angle pushes it into the first quad.
void TurnLastEnd(CMultiMeshUV& mesh, double angle) {
  for (const std::uint32_t v : {2 * kStripQuads, 2 * kStripQuads + 1}) {
    NTZR::CVertexUV& vert = mesh.GetVert(v);
    const CVector3 uvw = vert.GetUVW();
    vert.SetUVW(uvw.x * std::cos(angle) - uvw.y * std::sin(angle),
                uvw.x * std::sin(angle) + uvw.y * std::cos(angle), 0.0);
  }
}

struct SOverlapCase {
  const char* name;
  double endTurn;     // radians the last end is turned into the first quad
  bool exactOverlap;  // what the exact finder reports
  bool overlaps;      // what the unfold's check reports
};

void PrintTo(const SOverlapCase& c, std::ostream* os) { *os << c.name; }

class IslandSelfOverlapTest : public testing::TestWithParam<SOverlapCase> {};

TEST_P(IslandSelfOverlapTest, TouchingEndsAreNoOverlap) {
  const SOverlapCase& c = GetParam();
  CTessora lib;
  NTZRTest::BuildLibraryDocument(lib, StripAroundAHole());
  CMultiMeshUV& mesh = lib.GetMesh();
  ASSERT_EQ(mesh.GetIslandsNB(), 1u);
  TurnLastEnd(mesh, c.endTurn);

  const NTZR::CSubMesh& island = mesh.GetIsland(0);
  EXPECT_EQ(!NTZR::NGeomTools::FindOverlappedTris(island, false, 4).empty(), c.exactOverlap);
  EXPECT_EQ(NTZR::OverlapsItselfBeyondTouching(island), c.overlaps);
}

INSTANTIATE_TEST_SUITE_P(Cases, IslandSelfOverlapTest,
                         testing::Values(SOverlapCase{"EndsApart", -0.05, false, false},
                                         SOverlapCase{"EndsOnEachOther", 0.0, false, false},
                                         SOverlapCase{"EndsMeetWithinRounding", 1e-13, true, false},
                                         // As far as an unfold misses a contact.
                                         SOverlapCase{"EndsMeetWithinResidual", 1e-7, true, false},
                                         SOverlapCase{"EndsOverlap", 0.05, true, true}),
                         [](const testing::TestParamInfo<SOverlapCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- The task's report -----------------------------------------------------------

struct SReportCase {
  const char* name;
  std::function<SObjSoup()> soup;
  std::function<NTZRTest::SEntries()> params;
  std::vector<int> failed;
  std::vector<int> closed;
  const char* warning;  // a line of the task's warning; empty: no warning
};

SObjSoup TwoCubes() {
  SObjSoup soup = NTZRTest::ClosedCube();
  NTZRTest::AppendPlaced(soup, NTZRTest::ClosedCube(),
                         [](const CVector3& p) { return p + CVector3(3.0, 0.0, 0.0); });
  return soup;
}

// The strip, mirrored in x so that its UVs (= XYZ) run the other way round,
// beside a strip that is unfolded.
SObjSoup FlippedStripBesideAStrip() {
  SObjSoup soup = StripAroundAHole();
  for (CVector3& p : soup.positions) p.x = -p.x;
  NTZRTest::AppendPlaced(soup, StripAroundAHole(),
                         [](const CVector3& p) { return p + CVector3(5.0, 0.0, 0.0); });
  return soup;
}

void PrintTo(const SReportCase& c, std::ostream* os) { *os << c.name; }

class CTaskUnfoldReportTest : public testing::TestWithParam<SReportCase> {};

TEST_P(CTaskUnfoldReportTest, NamesTheIslandsItCouldNotLayOutSoundly) {
  const SReportCase& c = GetParam();
  CTessora lib;
  NTZRTest::BuildLibraryDocument(lib, c.soup());
  CDataRepport report;

  const CRef result = lib.Do(NTZRTest::UnfoldTask(c.params()), report);

  EXPECT_EQ(result->GetIntsByPath("BijectionFailedIslandIDs"), c.failed);
  EXPECT_EQ(result->GetIntsByPath("ClosedIslandIDs"), c.closed);
  const std::string warning =
      result->Exists("Warning.Msg") ? result->GetStringByPath("Warning.Msg") : "";
  if (std::string(c.warning).empty()) {
    EXPECT_EQ(warning, "");
  } else {
    EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CTaskUnfoldReportTest,
    testing::Values(
        // Laid out exactly, its two ends meet: a touch, not a fold.
        SReportCase{"StripWhoseEndsTouch",
                    StripAroundAHole,
                    [] {
                      return NTZRTest::SEntries{{"IDs", NewVal(std::vector<int>{0})},
                                                {"BorderIntersections", NewVal(true)}};
                    },
                    {},
                    {},
                    ""},
        // Island 0 keeps its flipped UVs: it is still listed, as every
        // visible island that folds, and its warning says the unfold did not
        // lay it out.
        SReportCase{"IslandItWasNotAskedFor",
                    FlippedStripBesideAStrip,
                    [] {
                      return NTZRTest::SEntries{{"IDs", NewVal(std::vector<int>{1})},
                                                {"BorderIntersections", NewVal(true)}};
                    },
                    {0},
                    {},
                    "1 island that was not unfolded has flipped triangles in its own UVs (island 0)."},
        SReportCase{"ClosedCube",
                    NTZRTest::ClosedCube,
                    [] {
                      return NTZRTest::SEntries{{"IDs", NewVal(std::vector<int>{0})}};
                    },
                    {0},
                    {0},
                    "1 island is closed and was left out of the unfold (island 0); it keeps its "
                    "UVs: cut a seam to open it."},
        SReportCase{"TwoClosedCubes",
                    TwoCubes,
                    [] {
                      return NTZRTest::SEntries{{"IDs", NewVal(std::vector<int>{0, 1})}};
                    },
                    {0, 1},
                    {0, 1},
                    "2 islands are closed and were left out of the unfold (islands 0, 1); they "
                    "keep their UVs: cut seams to open them."}),
    [](const testing::TestParamInfo<SReportCase>& info) { return std::string(info.param.name); });

}  // namespace
