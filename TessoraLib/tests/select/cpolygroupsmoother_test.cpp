#include "select/cpolygroupsmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/elementid.h"
#include "testsupport/testdocuments.h"

namespace {

using Groups = std::vector<std::vector<std::uint32_t>>;
using Rows = std::vector<std::string>;

// A flat n x n grid of quads labelled by rows of letters: row j lists the
// quads (i, j), i = 0 .. n - 1, 'A' for group 0, 'B' for group 1 and so on, '.'
// for a quad in no group. Quad (i, j) has polygon id j n + i. Column i is
// widths[i] wide (1 when widths is empty); rows are 1 high.
struct SLabelledGrid {
  Rows rows;
  std::vector<double> widths;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(rows.size()); }
  char Label(std::uint32_t poly) const { return rows[poly / Size()][poly % Size()]; }

  std::unique_ptr<NTZR::CMultiMeshUV> Build() const {
    std::vector<NTZR::CVector3> positions;
    for (std::uint32_t j = 0; j <= Size(); ++j) {
      double x = 0.0;
      for (std::uint32_t i = 0; i <= Size(); ++i) {
        positions.emplace_back(x, j, 0.0);
        if (i < Size()) x += widths.empty() ? 1.0 : widths[i];
      }
    }
    return NTZRTest::BuildDocument(positions, NTZRTest::GridQuads(Size()));
  }

  Groups ToGroups() const {
    Groups groups;
    for (std::uint32_t poly = 0; poly < Size() * Size(); ++poly) {
      const char label = Label(poly);
      if (label == '.') continue;
      const std::size_t g = static_cast<std::size_t>(label - 'A');
      if (groups.size() <= g) groups.resize(g + 1);
      groups[g].push_back(poly);
    }
    return groups;
  }
};

Rows ToRows(const Groups& groups, std::uint32_t n) {
  Rows rows(n, std::string(n, '.'));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t poly : groups[g])
      rows[poly / n][poly % n] = static_cast<char>('A' + g);
  }
  return rows;
}

// ---- Smoothing --------------------------------------------------------------

struct SSmoothCase {
  std::string name;
  SLabelledGrid grid;
  Rows expected;
};

class SmoothPassTest : public testing::TestWithParam<SSmoothCase> {};

TEST_P(SmoothPassTest, MovesOnlyPolygonsMostlyInsideOneOtherGroup) {
  const SSmoothCase& test = GetParam();
  const auto mesh = test.grid.Build();
  const NTZR::CSubMesh& island = mesh->GetIsland(0);
  ASSERT_EQ(island.GetPolysNB(), test.grid.Size() * test.grid.Size());

  Groups groups = test.grid.ToGroups();
  NTZR::CPolyGroupSmoother smoother;
  const std::size_t moves = smoother.SmoothPass(island, groups);
  EXPECT_EQ(ToRows(groups, test.grid.Size()), test.expected);
  std::size_t changed = 0;
  for (std::uint32_t j = 0; j < test.grid.Size(); ++j) {
    for (std::uint32_t i = 0; i < test.grid.Size(); ++i) {
      changed += test.grid.rows[j][i] != test.expected[j][i];
    }
  }
  EXPECT_EQ(moves, changed);
  // The state agrees with the rewritten groups.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::uint32_t poly : groups[g]) {
      EXPECT_EQ(smoother.GetGroupOf()[island.GetPolySubID(poly)], static_cast<int>(g));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grid, SmoothPassTest,
    testing::Values(
        // The middle A quad has three of its four sides against B.
        SSmoothCase{
            "ThreeSidesAgainstOneGroupMoves", {{"ABB", "AAB", "ABB"}, {}}, {"ABB", "ABB", "ABB"}},
        // Wholly surrounded, but by two groups: it stays.
        SSmoothCase{
            "TouchingTwoOtherGroupsNeverMoves", {{"CBB", "CAB", "CBB"}, {}}, {"CBB", "CAB", "CBB"}},
        // Two sides of four, but the long ones (a narrow middle column); the B
        // quad beside it, foreign along exactly half its perimeter, stays.
        SSmoothCase{"LongSidesOutweighShortOnes",
                    {{"AAA", "BAB", "AAA"}, {1.0, 0.25, 1.0}},
                    {"AAA", "BBB", "AAA"}},
        // The A column in a wide middle: two sides of four against B, but
        // the short ones.
        SSmoothCase{"ShortSidesDoNotOutweighLongOnes",
                    {{"BAB", "BAB", "BAB"}, {1.0, 4.0, 1.0}},
                    {"BAB", "BAB", "BAB"}},
        // Only polygons in no group around it: there is no group to join.
        SSmoothCase{"NoGroupToJoinStays", {{"...", ".A.", "..."}, {}}, {"...", ".A.", "..."}}),
    [](const testing::TestParamInfo<SSmoothCase>& info) { return info.param.name; });

TEST(PolyGroupSmootherTest, CountsForeignSidesAndGroups) {
  const SLabelledGrid grid{{"CBB", "CAB", ".BB"}, {}};
  const auto mesh = grid.Build();
  const NTZR::CSubMesh& island = mesh->GetIsland(0);
  std::vector<std::unordered_set<int>> sets(3);
  for (std::uint32_t poly = 0; poly < 9; ++poly) {
    if (grid.Label(poly) != '.') {
      sets[grid.Label(poly) - 'A'].insert(static_cast<int>(island.GetPolySubID(poly)));
    }
  }
  NTZR::CPolyGroupSmoother smoother;
  smoother.Init(island, sets);
  const auto sub = [&](std::uint32_t poly) { return island.GetPolySubID(poly); };
  EXPECT_EQ(smoother.CountForeignGroups(sub(4)), 2);  // A between C and B
  EXPECT_EQ(smoother.CountForeignGroups(sub(1)), 2);  // B between C and A
  EXPECT_EQ(smoother.CountForeignGroups(sub(5)), 1);  // B beside A
  EXPECT_EQ(smoother.CountForeignGroups(sub(8)), 0);
  // C beside A and below the quad in no group, which counts as a group too.
  EXPECT_EQ(smoother.CountForeignGroups(sub(3)), 2);
  EXPECT_TRUE(smoother.IsMostlyForeign(sub(4)));
  EXPECT_FALSE(smoother.IsMostlyForeign(sub(5)));

  smoother.MovePoly(sub(4), 1);
  EXPECT_EQ(smoother.GetGroupOf()[sub(4)], 1);
  EXPECT_FALSE(smoother.GetGroups()[0].contains(static_cast<int>(sub(4))));
  EXPECT_TRUE(smoother.GetGroups()[1].contains(static_cast<int>(sub(4))));
  EXPECT_EQ(smoother.CountForeignGroups(sub(5)), 0);
}

// ---- Seams between groups ---------------------------------------------------

// How often the border between two labels is listed, keyed by the two labels
// in ascending order; borders not named are not listed.
using BorderCounts = std::map<std::pair<char, char>, int>;

struct SSeamCase {
  std::string name;
  SLabelledGrid grid;
  BorderCounts borders;
};

class SeamsBetweenGroupsTest : public testing::TestWithParam<SSeamCase> {};

TEST_P(SeamsBetweenGroupsTest, CutsTheBordersOfGroupsNotPassedOver) {
  const SSeamCase& test = GetParam();
  const auto mesh = test.grid.Build();
  const NTZR::CSubMesh& island = mesh->GetIsland(0);

  std::map<std::uint32_t, int> expected;
  for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
    const NTZR::CPolyUV& poly = island.GetPoly(p);
    for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
      const std::uint32_t neighbour = poly.GetNeighbourPolyID(i);
      if (neighbour == NTZR::kNoID) continue;
      const char a = test.grid.Label(poly.GetID());
      const char b = test.grid.Label(neighbour);
      const auto found = test.borders.find({std::min(a, b), std::max(a, b)});
      if (found != test.borders.end()) expected[poly.GetEdgeSubID(i)] = found->second;
    }
  }
  std::map<std::uint32_t, int> listed;
  for (const std::uint32_t e : NTZR::GetSeamsBetweenGroups(island, test.grid.ToGroups())) {
    ++listed[e];
  }
  EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(Grid, SeamsBetweenGroupsTest,
                         testing::Values(
                             // Centres at x = 0.5, 1.5, 2.5: A pairs with B, B is passed over, C
                             // has no partner; A and C cut, so every border is cut once.
                             SSeamCase{"ThreeInARowCutsEveryBorder",
                                       {{"ABC", "ABC", "ABC"}, {}},
                                       {{{'A', 'B'}, 1}, {{'B', 'C'}, 1}}},
                             // A pairs with B, C with D; B and D touch and are both passed over.
                             SSeamCase{"TwoPairsKeepTheBorderOfTheirSecondGroups",
                                       {{"ABDC", "ABDC", "ABDC", "ABDC"}, {}},
                                       {{{'A', 'B'}, 1}, {{'C', 'D'}, 1}}},
                             // B and C lie equally near A: the first, B, is its partner. A and C
                             // both cut, so their border is listed from each side.
                             SSeamCase{"TwoCuttingGroupsListTheirBorderTwice",
                                       {{"CAB", "CAB", "CAB"}, {}},
                                       {{{'A', 'B'}, 1}, {{'A', 'C'}, 2}}},
                             // Only the group that cuts is cut from the quads in no group.
                             SSeamCase{"QuadsInNoGroupAreCutFromGroupsThatCut",
                                       {{"A.B", "A.B", "A.B"}, {}},
                                       {{{'.', 'A'}, 1}}},
                             SSeamCase{"OneGroupCutsNothing", {{"AAA", "AAA", "AAA"}, {}}, {}}),
                         [](const testing::TestParamInfo<SSeamCase>& info) {
                           return info.param.name;
                         });

}  // namespace
