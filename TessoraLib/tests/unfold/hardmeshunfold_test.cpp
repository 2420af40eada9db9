// The unfold on meshes that are not clean surfaces (many holes, duplicate
// faces and fins, faces wound both ways): no island it lays out collapses or
// folds, and islands left with flipped triangles reach the user as a
// warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "edit/ctaskcutweld.h"
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/ctaskselect.h"
#include "testsupport/hardmeshes.h"
#include "testsupport/islandtopology.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/objtestreader.h"
#include "testsupport/unfoldtestparams.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using NTZR::CDataRepport;
using NTZR::CMultiMeshUV;
using NTZR::CRef;
using NTZR::CTessora;
using NTZR::NewVal;

struct SHardCase {
  std::string name;
  std::function<NTZRTest::SObjSoup()> soup;
  bool guard;  // "TriangleFlips"
};

void PrintTo(const SHardCase& c, std::ostream* out) { *out << c.name; }

std::vector<int> AllIslands(const CMultiMeshUV& mesh) {
  std::vector<int> ids(mesh.GetIslandsNB());
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
  return ids;
}

class CHardMeshUnfoldTest : public testing::TestWithParam<SHardCase> {};

TEST_P(CHardMeshUnfoldTest, EveryIslandIsLaidOutWithoutCollapseOrFlip) {
  const NTZRTest::SObjSoup soup = GetParam().soup();
  CTessora lib;
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CMultiMeshUV& mesh = lib.GetMesh();
  CDataRepport report;

  const CRef result = lib.Do(NTZRTest::UnfoldTask({{"IDs", NewVal(AllIslands(mesh))},
                                                   {"TriangleFlips", NewVal(GetParam().guard)}}),
                             report);

  EXPECT_TRUE(result->GetIntsByPath("BijectionFailedIslandIDs").empty());
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (!mesh.GetIsland(i).HasOpening()) continue;
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
    EXPECT_EQ(m.collapsed, 0u) << "island " << i;
    EXPECT_EQ(m.flips, 0u) << "island " << i;
    EXPECT_LE(m.l2Stretch, 3.0) << "island " << i;
  }
}

std::vector<SHardCase> HardCases() {
  std::vector<SHardCase> cases;
  for (const bool guard : {false, true}) {
    const std::string suffix = guard ? "Guarded" : "Defaults";
    cases.push_back({"SphereWith300Holes" + suffix,
                     [] { return NTZRTest::SphereWithHoles(300, false); }, guard});
    cases.push_back({"PeltedSphereWith300Holes" + suffix,
                     [] { return NTZRTest::SphereWithHoles(300, true); }, guard});
    cases.push_back(
        {"DiskWith1000Holes" + suffix, [] { return NTZRTest::DiskWithHoles(1000); }, guard});
    cases.push_back({"DuplicatesAndFins" + suffix,
                     [] { return NTZRTest::HemisphereWithDuplicatesAndFins(); }, guard});
    cases.push_back({"MixedOrientation" + suffix,
                     [] { return NTZRTest::SheetWithMixedOrientation(40); }, guard});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(HardMeshes, CHardMeshUnfoldTest, testing::ValuesIn(HardCases()),
                         [](const testing::TestParamInfo<SHardCase>& info) {
                           return info.param.name;
                         });

// The edges the automatic seams panel's Pelt tool selects at its defaults
// ("Cut Handles" on), then Cut along them, as its Full AUTO run does.
void CutAlongPeltSeams(CTessora& lib) {
  CRef keys = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  NTZR::CVal::AddFormatted(*keys, "#Skeleton table");
  keys->Add("Open", NewVal(true));
  keys->Add("HandleCutter", NewVal(true));
  CRef select = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  select->Add("PrimType", NewVal("Edge"));
  select->Add("WorkingSetPrimType", NewVal("Island"));
  select->Add("Select", NewVal(true));
  select->Add("ResetBefore", NewVal(true));
  select->Add("FilterIslandVisible", NewVal(true));
  select->Add("Auto", keys);
  CDataRepport report;
  lib.Do(CRef(new NTZR::CTaskSelect(select)), report);
  CRef cut = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  cut->Add("PrimType", NewVal("Edge"));
  lib.Do(CRef(new NTZR::CTaskCut(cut)), report);
}

class CBrokenMeshPeltUnfoldTest : public testing::TestWithParam<const char*> {};

// A broken CAD part's pelt islands include one whose flattening stretches
// some triangles a thousandfold: one round of the optimiser left it at L2
// 127, and it settles near 1.7.
TEST_P(CBrokenMeshPeltUnfoldTest, EveryOpenIslandWithoutHandlesStaysWithinTheStretchLimit) {
  const NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup(GetParam());
  CTessora lib;
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  CutAlongPeltSeams(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  CDataRepport report;

  lib.Do(NTZRTest::UnfoldTask({{"IDs", NewVal(AllIslands(mesh))}}), report);

  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    // Islands with handles are the seams' to open, closed ones stay as
    // they are.
    if (!island.HasOpening() || NTZRTest::EulerPlusLoops(island) != 2) continue;
    const NTZRTest::SLayoutMeasures m = NTZRTest::MeasureLayout(island);
    EXPECT_EQ(m.collapsed, 0u) << "island " << i;
    EXPECT_EQ(m.flips, 0u) << "island " << i;
    EXPECT_LE(m.l2Stretch, 3.0) << "island " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(SharedMeshes, CBrokenMeshPeltUnfoldTest,
                         testing::Values("motor_cad_broken.obj", "dragon_res4_broken.obj",
                                         "beetle.obj", "blobby_shuffled_orientation.obj"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '_');
                           return name;
                         });

// Two sheets side by side; returns the id of the one at x > 4.
std::uint32_t BuildTwoSheets(CTessora& lib) {
  NTZRTest::SObjSoup soup;
  const NTZRTest::SObjSoup sheet = NTZRTest::DiskWithHoles(1);
  for (const double offset : {0.0, 5.0}) {
    const auto base = static_cast<std::uint32_t>(soup.positions.size());
    for (const NTZR::CVector3& p : sheet.positions)
      soup.positions.emplace_back(p.x + offset, p.y, p.z);
    for (NTZR::CMVector<4, std::uint32_t> polygon : sheet.polygons) {
      for (std::uint32_t k = 0; k < polygon.size(); ++k) polygon[k] += base;
      soup.polygons.push_back(polygon);
    }
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  EXPECT_EQ(lib.GetMesh().GetIslandsNB(), 2u);
  return lib.GetMesh().GetIsland(0).GetVert(0).GetXYZ().x > 4.0 ? 0 : 1;
}

// Gives every vertex of island the UV uv(its XYZ).
void SetUVs(NTZR::CSubMesh& island,
            const std::function<NTZR::CVector3(const NTZR::CVector3&)>& uv) {
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    NTZR::CVertexUV& vert = island.GetVert(v);
    vert.SetUVW(uv(vert.GetXYZ()));
  }
  island.OnUVChanged();
}

TEST(CHardMeshUnfoldWarningTest, IslandsLeftWithFlipsAreNamedInTheResultAndItsWarning) {
  // The second sheet's UVs mirrored, so that every triangle of it runs
  // clockwise, and only the first unfolded.
  CTessora lib;
  const std::uint32_t mirrored = BuildTwoSheets(lib);
  SetUVs(lib.GetMesh().GetIsland(mirrored),
         [](const NTZR::CVector3& p) { return NTZR::CVector3(-p.x, p.y, 0.0); });
  CDataRepport report;

  const CRef result =
      lib.Do(NTZRTest::UnfoldTask({{"IDs", NewVal(std::vector<int>{int(1 - mirrored)})}}), report);

  // The unfold did not fail an island it was not asked to lay out; the
  // warning still names its flips.
  EXPECT_TRUE(result->GetIntsByPath("BijectionFailedIslandIDs").empty());
  ASSERT_TRUE(result->Exists("Warning"));
  EXPECT_EQ(result->GetStringByPath("Warning.Msg"),
            "1 island still has flipped triangles after the unfold (island " +
                std::to_string(mirrored) + ").");
}

TEST(CHardMeshUnfoldWarningTest, IslandsLeftOverlappingThemselvesUnderTheBorderGuardAreNamed) {
  // The second sheet wound one and a half times round a ring: every
  // triangle still runs counter-clockwise, but the layout lies over itself.
  // Only the first is unfolded, so the second keeps that layout.
  CTessora lib;
  const std::uint32_t wound = BuildTwoSheets(lib);
  NTZR::CSubMesh& island = lib.GetMesh().GetIsland(wound);
  double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const NTZR::CVector3& p = island.GetVert(v).GetXYZ();
    xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
  }
  SetUVs(island, [&](const NTZR::CVector3& p) {
    const double angle = -3.0 * std::numbers::pi * (p.x - xMin) / (xMax - xMin);
    const double radius = 1.0 + 0.5 * (p.y - yMin) / (yMax - yMin);
    return NTZR::CVector3(radius * std::cos(angle), radius * std::sin(angle), 0.0);
  });
  ASSERT_EQ(NTZRTest::MeasureLayout(island).flips, 0u);
  ASSERT_GT(NTZRTest::MeasureLayout(island).overlappingPairs, 0u);
  const std::vector<int> other{int(1 - wound)};
  CDataRepport report;

  // The layout promises no overlap only with the border guard.
  const CRef plain = lib.Do(NTZRTest::UnfoldTask({{"IDs", NewVal(other)}}), report);
  EXPECT_TRUE(plain->GetIntsByPath("BijectionFailedIslandIDs").empty());
  EXPECT_FALSE(plain->Exists("Warning"));

  const CRef guarded = lib.Do(NTZRTest::UnfoldTask({{"IDs", NewVal(other)},
                                                    {"TriangleFlips", NewVal(true)},
                                                    {"BorderIntersections", NewVal(true)}}),
                              report);
  EXPECT_TRUE(guarded->GetIntsByPath("BijectionFailedIslandIDs").empty());
  ASSERT_TRUE(guarded->Exists("Warning"));
  EXPECT_EQ(
      guarded->GetStringByPath("Warning.Msg"),
      "1 island still overlaps itself after the unfold (island " + std::to_string(wound) + ").");
}

}  // namespace
