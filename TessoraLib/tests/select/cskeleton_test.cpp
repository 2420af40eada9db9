#include "select/cskeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/elementid.h"

namespace {

using NTZR::CAutoTools::CSkeleton;
using Ids = std::vector<std::uint32_t>;

// Skeleton vertices on a line, joined by the listed branches.
void BuildSkeleton(CSkeleton& skeleton, std::uint32_t vertsNB,
                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& branches) {
  for (std::uint32_t v = 0; v < vertsNB; ++v) {
    skeleton.Mesh.AddVert(NTZR::CVector3(static_cast<double>(v), 0.0, 0.0));
  }
  for (const auto& [a, b] : branches) skeleton.Mesh.AddEdge(a, b, 0);
}

// The chain E1 - a - b - c - E2, with a collapsed vertex x (id 2) between a
// and b left dead in place, as the extraction leaves them. Segment borders:
// edge 10 between E1 and a, 11 between a and b, 12 between b and c, 13
// between c and E2.
enum : std::uint32_t { E1 = 0, A = 1, X = 2, B = 3, C = 4, E2 = 5 };

void BuildChain(CSkeleton& skeleton) {
  BuildSkeleton(skeleton, 6, {{E1, A}, {A, X}, {X, B}, {B, C}, {C, E2}});
  skeleton.Mesh.CollapseEdge(skeleton.Mesh.FindEdge(A, X), X);
  skeleton.NodeBorders = {{10}, {10, 11}, {11, 12}, {12, 13}, {13}};
}

Ids Sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(CSkeletonTest, ChainIsOrientedTowardsItsMiddleNode) {
  CSkeleton skeleton;
  BuildChain(skeleton);
  ASSERT_EQ(skeleton.Mesh.GetVert(X).GetID(), NTZR::kNoID);

  CSkeleton::PointerSets pointers;
  skeleton.Orient(pointers);
  EXPECT_EQ(pointers[E1], (std::unordered_set<std::uint32_t>{A}));
  EXPECT_EQ(pointers[A], (std::unordered_set<std::uint32_t>{B}));
  EXPECT_EQ(pointers[C], (std::unordered_set<std::uint32_t>{B}));
  EXPECT_EQ(pointers[E2], (std::unordered_set<std::uint32_t>{C}));
  EXPECT_TRUE(pointers[B].empty());
  EXPECT_EQ(skeleton.FindRoot(pointers), B);

  // Levels from the ends: E1, E2 0; a, c 1; b 2.
  EXPECT_EQ(Sorted(skeleton.LevelsFromEnds(pointers, 1, true)), (Ids{E1, E2}));
  EXPECT_EQ(Sorted(skeleton.LevelsFromEnds(pointers, 2, true)), (Ids{E1, A, C, E2}));
  EXPECT_EQ(Sorted(skeleton.LevelsFromEnds(pointers, 2, false)), (Ids{B}));
  // Levels from the root: b 0; a, c 1; E1, E2 2.
  EXPECT_EQ(Sorted(skeleton.LevelsFromRoot(B, 1, true)), (Ids{B}));
  EXPECT_EQ(Sorted(skeleton.LevelsFromRoot(B, 2, false)), (Ids{E1, E2}));
}

struct SCutCase {
  std::string name;
  bool fromRoot;
  int level;
  int type;
  Ids edges;
};

class CSkeletonCutTest : public testing::TestWithParam<SCutCase> {};

TEST_P(CSkeletonCutTest, ReturnsTheBordersOfTheSelectedSegments) {
  const SCutCase& cut = GetParam();
  CSkeleton skeleton;
  BuildChain(skeleton);
  const Ids edges = cut.fromRoot ? skeleton.CutByLevelFromRoot(cut.level, cut.type)
                                 : skeleton.CutByLevelFromEnds(cut.level, cut.type);
  EXPECT_EQ(edges, cut.edges);
  // The same level again gives the same edges.
  EXPECT_EQ(cut.fromRoot ? skeleton.CutByLevelFromRoot(cut.level, cut.type)
                         : skeleton.CutByLevelFromEnds(cut.level, cut.type),
            edges);
}

INSTANTIATE_TEST_SUITE_P(Chain, CSkeletonCutTest,
                         testing::Values(
                             // The end segments: their borders with a and c.
                             SCutCase{"EndsLevel1Union", false, 1, 0, {10, 13}},
                             // a, b and c: every border of theirs, the inner ones included.
                             SCutCase{"EndsLevel1AtOrAbove", false, 1, 2, {10, 11, 12, 13}},
                             // E1, a, c, E2: 10 and 13 lie between two selected segments.
                             SCutCase{"EndsLevel2Union", false, 2, 0, {11, 12}},
                             SCutCase{"EndsLevel2AllBorders", false, 2, 1, {10, 11, 12, 13}},
                             SCutCase{"UnknownTypeActsAsType1", false, 2, 7, {10, 11, 12, 13}},
                             SCutCase{"EndsLevel0Union", false, 0, 0, {}},
                             SCutCase{"EndsLevel0AllBorders", false, 0, 1, {}},
                             SCutCase{"EndsLevel0AtOrAbove", false, 0, 2, {10, 11, 12, 13}},
                             SCutCase{"RootLevel1Union", true, 1, 0, {11, 12}},
                             SCutCase{"RootLevel2Union", true, 2, 0, {10, 13}},
                             SCutCase{"RootLevel2AtOrAbove", true, 2, 2, {10, 13}}),
                         [](const testing::TestParamInfo<SCutCase>& info) {
                           return info.param.name;
                         });

TEST(CSkeletonTest, StarHasItsJunctionAsRoot) {
  CSkeleton skeleton;
  BuildSkeleton(skeleton, 4, {{0, 3}, {1, 3}, {3, 2}});
  CSkeleton::PointerSets pointers;
  skeleton.Orient(pointers);
  for (const std::uint32_t end : {0u, 1u, 2u}) {
    EXPECT_EQ(pointers[end], (std::unordered_set<std::uint32_t>{3})) << end;
  }
  EXPECT_EQ(skeleton.FindRoot(pointers), 3u);
}

TEST(CSkeletonTest, SkeletonWithoutBranchesSelectsNothingFromTheRoot) {
  // Two lone nodes: none has an edge and both point nowhere, so there is no
  // root to count from.
  CSkeleton skeleton;
  BuildSkeleton(skeleton, 2, {});
  skeleton.NodeBorders = {{4}, {5}};
  CSkeleton::PointerSets pointers;
  skeleton.Orient(pointers);
  ASSERT_EQ(skeleton.FindRoot(pointers), NTZR::kNoID);
  EXPECT_TRUE(skeleton.LevelsFromRoot(NTZR::kNoID, 3, false).empty());
  for (const int type : {0, 1, 2}) EXPECT_TRUE(skeleton.CutByLevelFromRoot(3, type).empty());

  // One lone node is its own root.
  CSkeleton single;
  BuildSkeleton(single, 1, {});
  single.NodeBorders = {{}};
  single.Orient(pointers);
  EXPECT_EQ(single.FindRoot(pointers), 0u);
}

TEST(CSkeletonTest, CollectBordersCountsARepeatedNodeOnce) {
  CSkeleton skeleton;
  BuildChain(skeleton);
  EXPECT_EQ(skeleton.CollectBorders({A, A, B}, false), (Ids{10, 12}));
  EXPECT_EQ(skeleton.CollectBorders({A, A, B}, true), (Ids{10, 11, 12}));
  // A dead vertex has no segment.
  EXPECT_TRUE(skeleton.CollectBorders({X}, true).empty());
}

}  // namespace
