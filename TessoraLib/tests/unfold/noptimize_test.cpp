#include "unfold/noptimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "geometry/ngeomtools_segments.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/testdocuments.h"

namespace NTZR {
namespace {

using namespace NOptimize;
using NTZRTest::MeshOf;

// The island's coordinates as its XYZ x and y (the test documents are flat).
CFVector FlatCoords(const CSubMesh& island) {
  CFVector coords(2 * island.GetVertsNB());
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    coords[2 * v] = island.GetVert(v).GetXYZ().x;
    coords[2 * v + 1] = island.GetVert(v).GetXYZ().y;
  }
  return coords;
}

// The sub-id of the island vertex at (x, y) in XYZ.
std::uint32_t VertAt(const CSubMesh& island, double x, double y) {
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    const CVector3& p = island.GetVert(v).GetXYZ();
    if (p.x == x && p.y == y) return v;
  }
  ADD_FAILURE() << "no vertex at " << x << ", " << y;
  return 0;
}

// One triangle (0, 0), (1, 0), (0, 1): counter-clockwise in XY.
CRef BuildTriangle() {
  return NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false);
}

TEST(MergeGlueGroupsTest, JoinsSetsSharingVerticesInOrderOfTheirFirstSet) {
  struct SCase {
    CProblemGroups collected;
    CGlueGroups glue;
    CGlueGroups expected;
  };
  const std::vector<SCase> cases = {
      {{{1, 2, 3}, {7, 8, 9}}, {{3, 4}, {10}}, {{1, 2, 3, 4}, {7, 8, 9}, {10}}},
      // A chain joined only through its last link.
      {{{1, 2}, {5, 6}, {2, 5}}, {}, {{1, 2, 5, 6}}},
      // Existing glue that bridges two new groups.
      {{{1, 2, 3}, {4, 5, 6}}, {{3, 4}, {9}}, {{1, 2, 3, 4, 5, 6}, {9}}},
      {{}, {{4}, {4, 5}}, {{4, 5}}},
      {{}, {}, {}},
  };
  for (const SCase& c : cases) {
    CGlueGroups glue = c.glue;
    MergeGlueGroups(c.collected, glue);
    EXPECT_EQ(glue, c.expected);
  }
}

TEST(FindFlippedTrisTest, FindsClockwiseTrianglesOnlySeriallyAndInParallel) {
  for (const std::uint32_t n : {3u, 50u}) {
    const CRef doc = NTZRTest::BuildGrid(n);
    const CSubMesh& island = MeshOf(doc).GetIsland(0);
    CFVector coords = FlatCoords(island);
    std::unordered_set<std::uint32_t> flips;
    EXPECT_EQ(FindFlippedTris(island, coords, flips), 0u);

    CFVector mirrored = coords;
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) mirrored[2 * v] = -mirrored[2 * v];
    EXPECT_EQ(FindFlippedTris(island, mirrored, flips), island.GetTrisNB());
    EXPECT_EQ(flips.size(), island.GetTrisNB());

    // Pushing the centre vertex (1, 1) past (2, 2) turns its triangles
    // around: exactly those whose sign changed are reported.
    coords[2 * VertAt(island, 1, 1)] = 2.5;
    coords[2 * VertAt(island, 1, 1) + 1] = 2.5;
    FindFlippedTris(island, coords, flips);
    ASSERT_FALSE(flips.empty());
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      const CTriUV& tri = island.GetTri(t);
      double p[3][2];
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = island.GetVertSubID(tri.GetVertID(k));
        p[k][0] = coords[2 * v];
        p[k][1] = coords[2 * v + 1];
      }
      const double cross =
          (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
      EXPECT_EQ(flips.contains(t), cross < 0.0) << "triangle " << t;
    }
  }
  // A degenerate triangle is not flipped.
  const CRef doc = BuildTriangle();
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector line(6);
  for (std::uint32_t v = 0; v < 3; ++v) line[2 * v] = v;
  std::unordered_set<std::uint32_t> flips;
  EXPECT_EQ(FindFlippedTris(island, line, flips), 0u);
}

// A strip of k unit quads along x: an outline of 2k + 2 points.
CRef BuildQuadStrip(std::uint32_t k) {
  std::vector<CVector3> positions;
  for (std::uint32_t i = 0; i <= k; ++i) {
    positions.emplace_back(i, 0, 0);
    positions.emplace_back(i, 1, 0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t i = 0; i < k; ++i) quads.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
  return NTZRTest::BuildDocument(positions, quads, false);
}

// Outlines long enough for the grid prefilter (from 256 points, in parallel
// from 1024) must give exactly the pairs of the all-pairs test, with and
// without a tolerance, whatever the shape.
TEST(FindBorderIntersectionsTest, GridPrefilterFindsTheSamePairsAsTheAllPairsTest) {
  struct SDocument {
    CRef doc;
    double width;
  };
  const std::vector<SDocument> documents = {{NTZRTest::BuildGrid(4), 4.0},
                                            {NTZRTest::BuildGrid(100), 100.0},
                                            {BuildQuadStrip(600), 600.0}};
  for (const SDocument& document : documents) {
    const CSubMesh& island = MeshOf(document.doc).GetIsland(0);
    const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
    std::mt19937 random(11);
    for (const double amplitude : {0.0, 0.4, 1.5}) {
      std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
      CFVector coords = FlatCoords(island);
      if (amplitude > 0.0) {
        for (std::uint32_t i = 0; i < coords.GetSize(); ++i) coords[i] += jitter(random);
      }
      // Folding the far half back brings far parts of the outline close and
      // lays edges along each other.
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        if (coords[2 * v] > document.width / 2.0) {
          coords[2 * v] = document.width - coords[2 * v] + 0.3;
        }
      }
      std::vector<CVector2> polygon;
      for (const std::uint32_t v : outline) polygon.emplace_back(coords[2 * v], coords[2 * v + 1]);
      for (const double tolerance : {0.0, 0.25, 1.0}) {
        COutlinePairs expected;
        NGeomTools::FindOutlineSelfIntersections(polygon, expected, tolerance);
        COutlinePairs pairs;
        EXPECT_EQ(FindBorderIntersections(island, coords, pairs, tolerance), expected.size());
        EXPECT_EQ(pairs, expected) << "outline " << outline.size() << " amplitude " << amplitude
                                   << " tolerance " << tolerance;
        EXPECT_FALSE(expected.empty());
      }
    }
  }
}

// A strip of six triangle pairs between y = 0 and y = 1: every vertex is on
// the border, the rungs and diagonals cross the island.
CRef BuildStrip() {
  std::vector<CVector3> positions;
  for (int i = 0; i <= 6; ++i) {
    positions.emplace_back(i, 0, 0);
    positions.emplace_back(i, 1, 0);
  }
  std::vector<std::vector<std::uint32_t>> tris;
  for (std::uint32_t i = 0; i < 6; ++i) {
    tris.push_back({2 * i, 2 * i + 2, 2 * i + 3});
    tris.push_back({2 * i, 2 * i + 3, 2 * i + 1});
  }
  return NTZRTest::BuildDocument(positions, tris, false);
}

TEST(ComputeStepLimitTest, TenthOfTheFrontierBoxOrTheShortestChord) {
  {
    const CRef doc = NTZRTest::BuildGrid(3);
    const CSubMesh& island = MeshOf(doc).GetIsland(0);
    EXPECT_NEAR(ComputeStepLimit(island, FlatCoords(island)), 0.3, 1e-12);
  }
  {
    const CRef doc = BuildStrip();
    const CSubMesh& island = MeshOf(doc).GetIsland(0);
    CFVector coords = FlatCoords(island);
    EXPECT_NEAR(ComputeStepLimit(island, coords), 0.1, 1e-12);
    // Squeezing rung 3 makes it the limit.
    coords[2 * VertAt(island, 3, 1) + 1] = 0.05;
    EXPECT_NEAR(ComputeStepLimit(island, coords), 0.05, 1e-12);
    // Rung 1 touches a neighbour of the single-triangle corner (0, 1): never
    // the limit.
    coords[2 * VertAt(island, 3, 1) + 1] = 1.0;
    coords[2 * VertAt(island, 1, 1) + 1] = 0.01;
    EXPECT_GT(ComputeStepLimit(island, coords), 0.01);
  }
  {
    // A closed tetrahedron has no frontier edge.
    const CRef doc = NTZRTest::BuildDocument({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                             {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}, false);
    const CSubMesh& island = MeshOf(doc).GetIsland(0);
    EXPECT_EQ(ComputeStepLimit(island, FlatCoords(island)), 0.0);
  }
}

constexpr int kAllTests = kMergeGlueGroups | kTestFlips | kTestOutline;

TEST(LineSearchTest, TargetWithoutNewProblemIsTakenInFull) {
  const CRef doc = NTZRTest::BuildGrid(3);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const CFVector start = FlatCoords(island);
  CFVector target = start;
  for (std::uint32_t i = 0; i < target.GetSize(); ++i) target[i] = 1.3 * target[i] + 0.5;
  CFVector x;
  CGlueGroups glue;
  EXPECT_EQ(LineSearch(island, x, target, start, glue, {}, {}, 0.01, kAllTests), 1.0);
  ASSERT_EQ(x.GetSize(), start.GetSize());
  for (std::uint32_t i = 0; i < x.GetSize(); ++i) EXPECT_EQ(x[i], target[i]);
  EXPECT_TRUE(glue.empty());
}

// Vertex 2 of the triangle moves straight down to y = t, so the triangle
// flips beyond the fraction 1 / (1 - t).
TEST(LineSearchTest, StopsAtTheLastPassingBisectionFraction) {
  struct SCase {
    double targetY;
    double expected;
  };
  const std::vector<SCase> cases = {
      {-1.0, 0.5},                      // degenerate at 1/2, which passes
      {1.0 - 1.0 / 0.55, 35.0 / 64.0},  // 1/2 passes, 9/16 fails, 17/32, 35/64 pass
      {-1e9, 0.0},                      // every fraction fails: 1/8, 1/16, 1/32, 1/64
  };
  for (const SCase& c : cases) {
    const CRef doc = BuildTriangle();
    const CSubMesh& island = MeshOf(doc).GetIsland(0);
    const CFVector start = FlatCoords(island);
    CFVector target = start;
    const std::uint32_t top = VertAt(island, 0, 1);
    target[2 * top + 1] = c.targetY;
    CFVector x;
    CGlueGroups glue;
    const double f = LineSearch(island, x, target, start, glue, {}, {}, 0.0, kAllTests);
    EXPECT_EQ(f, c.expected) << "target " << c.targetY;
    for (std::uint32_t i = 0; i < x.GetSize(); ++i) {
      EXPECT_DOUBLE_EQ(x[i], f * target[i] + (1.0 - f) * start[i]);
    }
    // The failing bisection trials hand the triangle's corners over.
    ASSERT_EQ(glue.size(), 1u);
    EXPECT_EQ(glue[0], (std::unordered_set<std::uint32_t>{0, 1, 2}));
  }
}

TEST(LineSearchTest, ProblemsPresentAtTheStartNeverFailButReachTheGlue) {
  const CRef doc = NTZRTest::BuildGrid(2);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  CFVector start = FlatCoords(island);
  // Corner (0, 0) pulled inside its quad's other triangle flips one triangle.
  const std::uint32_t corner = VertAt(island, 0, 0);
  start[2 * corner] = 1.5;
  start[2 * corner + 1] = 1.2;
  std::unordered_set<std::uint32_t> initialFlips;
  ASSERT_GT(FindFlippedTris(island, start, initialFlips), 0u);
  CFVector target = start;
  for (std::uint32_t i = 0; i < target.GetSize(); i += 2) target[i] += 3.0;

  CFVector x;
  CGlueGroups glue{{99}};
  const int flipsAndGlue = kMergeGlueGroups | kTestFlips;
  EXPECT_EQ(LineSearch(island, x, target, start, glue, {}, initialFlips, 0.0, flipsAndGlue), 1.0);
  // Without the merge flag the glue stays as it was.
  CGlueGroups untouched{{99}};
  EXPECT_EQ(LineSearch(island, x, target, start, untouched, {}, initialFlips, 0.0, kTestFlips),
            1.0);
  EXPECT_EQ(untouched, (CGlueGroups{{99}}));

  std::unordered_set<std::uint32_t> corners{99};
  for (const std::uint32_t t : initialFlips) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      corners.insert(island.GetVertSubID(island.GetTri(t).GetVertID(k)));
    }
  }
  std::unordered_set<std::uint32_t> glued;
  for (const auto& group : glue) glued.insert(group.begin(), group.end());
  EXPECT_EQ(glued, corners);
}

TEST(LineSearchTest, OutlineTestStopsBeforeANewCrossingAndCapsTheRoomSpace) {
  const CRef doc = NTZRTest::BuildGrid(3);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const CFVector start = FlatCoords(island);
  // A huge room space is capped at 0.7 x the step limit (0.3): a plain move
  // passes.
  CFVector moved = start;
  for (std::uint32_t i = 0; i < moved.GetSize(); ++i) moved[i] += 0.25;
  CFVector x;
  CGlueGroups glue;
  EXPECT_EQ(LineSearch(island, x, moved, start, glue, {}, {}, 1e9, kAllTests), 1.0);

  // The corner (3, 3) swung over to the far side crosses the outline; with
  // only the outline tested the search stops before it.
  CFVector target = start;
  const std::uint32_t corner = VertAt(island, 3, 3);
  target[2 * corner] = -2.0;
  target[2 * corner + 1] = 1.5;
  const int outlineOnly = kMergeGlueGroups | kTestOutline;
  const double f = LineSearch(island, x, target, start, glue, {}, {}, 0.0, outlineOnly);
  EXPECT_LT(f, 1.0);
  COutlinePairs pairs;
  EXPECT_EQ(FindBorderIntersections(island, x, pairs, 0.0), 0u);
}

// Whatever the target, the fraction is 0, an eighth or a bisection midpoint
// (a multiple of 1/64), and its position has no flip the start lacked.
TEST(LineSearchTest, RandomTargetsGiveOnlyAllowedFractionsAndNoNewFlip) {
  const CRef doc = NTZRTest::BuildGrid(4);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const CFVector start = FlatCoords(island);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-1.5, 1.5);
  int partial = 0;
  for (int run = 0; run < 60; ++run) {
    CFVector target = start;
    for (std::uint32_t i = 0; i < target.GetSize(); ++i) target[i] += jitter(random);
    CFVector x;
    CGlueGroups glue;
    const double f = LineSearch(island, x, target, start, glue, {}, {}, 0.05, kAllTests);
    EXPECT_EQ(f * 64.0, std::floor(f * 64.0)) << f;
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
    std::unordered_set<std::uint32_t> flips;
    EXPECT_EQ(FindFlippedTris(island, x, flips), 0u);
    if (f < 1.0) ++partial;
  }
  EXPECT_GT(partial, 10);
}

// A U of unit quads three cells tall whose arms stand gap apart: x columns
// 0, 1 | 1 + gap, 2 + gap, rows 0 to 3, the two inner cells above the bottom
// row left out.
CRef BuildNarrowU(double gap) {
  const double xs[4] = {0.0, 1.0, 1.0 + gap, 2.0 + gap};
  std::vector<CVector3> positions;
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) positions.emplace_back(xs[i], double(j), 0.0);
  }
  std::vector<std::vector<std::uint32_t>> quads;
  for (std::uint32_t j = 0; j < 3; ++j) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      if (i == 1 && j > 0) continue;
      const std::uint32_t a = 4 * j + i;
      quads.push_back({a, a + 1, a + 5, a + 4});
    }
  }
  return NTZRTest::BuildDocument(positions, quads, false);
}

// The left arm's tip pushed over the right arm while the rest of the island
// moves up: a step that presses the outline against itself at one place
// still takes the rest of the island to its target, the contact held, and
// crosses nothing.
TEST(DescentLineSearchTest, AContactHoldsItsVerticesNotTheWholeStep) {
  constexpr double kGap = 0.01;
  const CRef doc = BuildNarrowU(kGap);
  const CSubMesh& island = MeshOf(doc).GetIsland(0);
  const CFVector start = FlatCoords(island);
  CFVector target = start;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) target[2 * v + 1] += 0.3;
  const std::uint32_t tip = VertAt(island, 1.0, 3.0);
  target[2 * tip] += 0.5;
  const auto distanceToTarget = [&](const CFVector& x) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < x.GetSize(); ++i) sum += (x[i] - target[i]) * (x[i] - target[i]);
    return sum;
  };
  const std::vector<char> unguarded(island.GetTrisNB(), 0);
  COutlinePairs startPairs;
  ASSERT_EQ(FindBorderIntersections(island, start, startPairs, 0.0), 0u);

  CFVector x;
  CGlueGroups glue;
  const double startEnergy = distanceToTarget(start);
  const double f = DescentLineSearch(island, x, target, start, startEnergy, distanceToTarget,
                                     unguarded, glue, {}, {}, 0.0, kMergeGlueGroups | kTestOutline);
  // The tip alone may go a gap's worth: a whole-island step would stop below
  // 1/50.
  EXPECT_GE(f, 0.5);
  EXPECT_LT(distanceToTarget(x), 0.5 * startEnergy);
  COutlinePairs pairs;
  EXPECT_EQ(FindBorderIntersections(island, x, pairs, 0.0), 0u);
  EXPECT_LT(x[2 * tip], 1.0 + kGap);
  // The vertices away from the contact reached their target.
  std::uint32_t arrived = 0;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
    if (std::abs(x[2 * v + 1] - target[2 * v + 1]) < 1e-9 &&
        std::abs(x[2 * v] - target[2 * v]) < 1e-9)
      ++arrived;
  }
  EXPECT_GE(arrived, island.GetVertsNB() / 2);
}

}  // namespace
}  // namespace NTZR
