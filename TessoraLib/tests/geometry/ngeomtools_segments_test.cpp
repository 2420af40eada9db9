#include "geometry/ngeomtools_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using NTZR::CVector2;
using NTZR::CVector3;
namespace NGeomTools = NTZR::NGeomTools;
using PairSet = std::set<std::pair<unsigned, unsigned>>;

constexpr double kTolerance = 1e-12;
constexpr double kUntouched = 99.0;

// ---- IntersectSegments2D ------------------------------------------------------

struct SSegmentCase {
  std::string name;
  CVector2 a0, a1, b0, b1;
  int code;
  // Expected outputs; kUntouched where the routine must leave them alone.
  CVector2 point;
  double t;
  double s;
};

class IntersectSegments2DTest : public testing::TestWithParam<SSegmentCase> {};

TEST_P(IntersectSegments2DTest, GivesCodePointAndParameters) {
  const SSegmentCase& c = GetParam();
  CVector2 point(kUntouched, kUntouched);
  double t = kUntouched;
  double s = kUntouched;
  EXPECT_EQ(NGeomTools::IntersectSegments2D(c.a0, c.a1, c.b0, c.b1, point, t, s), c.code);
  EXPECT_NEAR(point.x, c.point.x, kTolerance);
  EXPECT_NEAR(point.y, c.point.y, kTolerance);
  EXPECT_NEAR(t, c.t, kTolerance);
  EXPECT_NEAR(s, c.s, kTolerance);

  // The short form reports the same code and point.
  CVector2 shortPoint(kUntouched, kUntouched);
  EXPECT_EQ(NGeomTools::IntersectSegments2D(c.a0, c.a1, c.b0, c.b1, shortPoint), c.code);
  EXPECT_NEAR(shortPoint.x, c.point.x, kTolerance);
  EXPECT_NEAR(shortPoint.y, c.point.y, kTolerance);
}

const CVector2 kU(kUntouched, kUntouched);

INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectSegments2DTest,
    testing::Values(
        SSegmentCase{"ProperCrossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 0, {1, 1}, 0.5, 0.5},
        SSegmentCase{
            "SharedStartStart", {0, 0}, {1, 0}, {0, 0}, {0, 1}, 1, kU, kUntouched, kUntouched},
        SSegmentCase{
            "SharedStartEnd", {0, 0}, {1, 0}, {0, 1}, {0, 0}, 1, kU, kUntouched, kUntouched},
        SSegmentCase{
            "SharedEndStart", {1, 0}, {0, 0}, {0, 0}, {0, 1}, 2, kU, kUntouched, kUntouched},
        SSegmentCase{
            "CollinearEndToEnd", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 2, kU, kUntouched, kUntouched},
        SSegmentCase{"CollinearOverlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, -2, {0, 0}, 0, 0},
        SSegmentCase{"ParallelApart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, -2, {0, 0}, 0, 0},
        SSegmentCase{"ZeroLengthA", {0.5, 0}, {0.5, 0}, {0, 0}, {1, 0}, -2, {0, 0}, 0, 0},
        SSegmentCase{"ZeroLengthBothApart", {0, 0}, {0, 0}, {1, 1}, {1, 1}, -2, {0, 0}, 0, 0},
        SSegmentCase{"Apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, -1, kU, 2, 0.5},
        SSegmentCase{"EndOfAOnInnerPointOfB", {0, 0}, {1, 0}, {1, -1}, {1, 1}, 2, {1, 0}, 1, 0.5},
        SSegmentCase{"StartOfAOnInnerPointOfB", {1, 0}, {2, 0}, {1, -1}, {1, 1}, 1, {1, 0}, 0, 0.5},
        SSegmentCase{"StartOfBOnInnerPointOfA", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 3, {1, 0}, 0.5, 0},
        SSegmentCase{"EndOfBOnInnerPointOfA", {0, 0}, {2, 0}, {1, 1}, {1, 0}, 4, {1, 0}, 0.5, 1}),
    [](const testing::TestParamInfo<SSegmentCase>& info) { return info.param.name; });

// ---- SegmentCrossesOutline ----------------------------------------------------

TEST(SegmentCrossesOutline, CountsOnlyProperCrossings) {
  const std::vector<CVector2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct SCase {
    CVector2 p, q;
    bool crosses;
  };
  const SCase cases[] = {
      {{0.5, 0.5}, {2, 0.5}, true},     // leaves through the right side
      {{-1, 0.5}, {2, 0.5}, true},      // crosses twice
      {{0.2, 0.2}, {0.8, 0.8}, false},  // inside
      {{0, 0}, {1, 0}, false},          // along an edge
      {{0.5, 0.5}, {1, 1}, false},      // ends on a corner
      {{0.5, 0.5}, {1, 0.5}, false},    // ends on an edge
      {{-1, -1}, {2, 2}, false},        // through two corners only
      {{2, 0}, {3, 1}, false},          // outside
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(NGeomTools::SegmentCrossesOutline(square, c.p, c.q), c.crosses)
        << "(" << c.p.x << ", " << c.p.y << ") - (" << c.q.x << ", " << c.q.y << ")";
  }
  EXPECT_FALSE(NGeomTools::SegmentCrossesOutline({}, {0, 0}, {1, 1}));
}

// ---- SegmentDistance2D --------------------------------------------------------

TEST(SegmentDistance2D, IsTheTrueDistanceBetweenTheSegments) {
  struct SCase {
    const char* name;
    CVector2 a0, a1, b0, b1;
    double distance;
  };
  const SCase cases[] = {
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 1.0},
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.0},
      {"touching at an inner point", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 0.0},
      {"sharing an end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 0.0},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0.0},
      {"collinear apart", {0, 0}, {1, 0}, {3, 0}, {4, 0}, 2.0},
      {"one end above the other segment", {0, 0}, {4, 0}, {1, 0.5}, {3, 3}, 0.5},
      {"closest points are ends of both", {0, 0}, {1, 0}, {2, 1}, {3, 1}, std::sqrt(2.0)},
      {"end to end, skewed", {0, 0}, {1, 1}, {4, 5}, {9, 2}, 5.0},
      {"zero-length segment above the other", {0, 0}, {1, 0}, {0.5, 1}, {0.5, 1}, 1.0},
      {"zero-length segment off the other's span", {0, 0}, {1, 0}, {3, 0}, {3, 0}, 2.0},
      {"zero-length segment on the other", {0, 0}, {1, 0}, {0.5, 0}, {0.5, 0}, 0.0},
      {"two points", {0, 0}, {0, 0}, {3, 4}, {3, 4}, 5.0},
  };
  for (const SCase& c : cases) {
    // The distance is symmetric in the segments and in their directions.
    const double forms[] = {NGeomTools::SegmentDistance2D(c.a0, c.a1, c.b0, c.b1),
                            NGeomTools::SegmentDistance2D(c.b0, c.b1, c.a0, c.a1),
                            NGeomTools::SegmentDistance2D(c.a1, c.a0, c.b1, c.b0)};
    for (const double distance : forms) {
      EXPECT_NEAR(distance, c.distance, kTolerance * (1.0 + c.distance)) << c.name;
    }
  }
}

TEST(SegmentDistance2D, MatchesADenseSamplingOfBothSegments) {
  // Pseudo-random segments against the minimum over sampled point pairs,
  // which can only overestimate the true distance by the sampling step.
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24) * 4.0 - 2.0;
  };
  const int samples = 400;
  for (int trial = 0; trial < 50; ++trial) {
    const CVector2 a0(next(), next()), a1(next(), next()), b0(next(), next()), b1(next(), next());
    double sampled = std::numeric_limits<double>::max();
    for (int i = 0; i <= samples; ++i) {
      const double t = double(i) / samples;
      const CVector2 p(a0.x + t * (a1.x - a0.x), a0.y + t * (a1.y - a0.y));
      for (int k = 0; k <= samples; ++k) {
        const double s = double(k) / samples;
        const CVector2 q(b0.x + s * (b1.x - b0.x), b0.y + s * (b1.y - b0.y));
        sampled = std::min(sampled, std::hypot(p.x - q.x, p.y - q.y));
      }
    }
    const double distance = NGeomTools::SegmentDistance2D(a0, a1, b0, b1);
    EXPECT_LE(distance, sampled + 1e-12) << trial;
    EXPECT_GE(distance, sampled - 0.05) << trial;  // segments are at most ~5.7 long
  }
}

// ---- FindOutlineSelfIntersections ---------------------------------------------

struct SOutlineCase {
  std::string name;
  std::vector<CVector2> points;
  double tolerance;
  PairSet pairs;
};

class FindOutlineSelfIntersectionsTest : public testing::TestWithParam<SOutlineCase> {};

TEST_P(FindOutlineSelfIntersectionsTest, FindsThePairs) {
  const SOutlineCase& c = GetParam();
  PairSet pairs = {{77, 78}};  // stale content must go
  EXPECT_EQ(NGeomTools::FindOutlineSelfIntersections(c.points, pairs, c.tolerance),
            !c.pairs.empty());
  EXPECT_EQ(pairs, c.pairs);
}

// A rectangle with a slot cut down from its top edge whose floor (edge 4)
// stops 0.05 above the bottom edge (edge 0), four edges away.
const std::vector<CVector2> kSlot = {{0, 0},      {4, 0},      {4, 2},   {2.5, 2},
                                     {2.5, 0.05}, {1.5, 0.05}, {1.5, 2}, {0, 2}};

// Edge 0 runs from (0, 0) to (2, 0); edge 4 starts at (2.05, 0) and leaves
// away from it, so the two edges are closest end to end.
const std::vector<CVector2> kEndToEnd = {{0, 0},    {2, 0},  {2, 3},   {4, 3},
                                         {2.05, 0}, {4, -2}, {-1, -2}, {-1, 0}};
// The same outline starting one point later, so that edge 0 becomes the
// closing edge 7 and edge 4 becomes edge 3.
const std::vector<CVector2> kClosingNear = {{2, 0},  {2, 3},   {4, 3},  {2.05, 0},
                                            {4, -2}, {-1, -2}, {-1, 0}, {0, 0}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOutlineSelfIntersectionsTest,
    testing::Values(
        SOutlineCase{"Empty", {}, 0.0, {}},
        SOutlineCase{"Triangle", {{0, 0}, {1, 0}, {0, 1}}, 1.0, {}},
        SOutlineCase{"DegenerateTriangle", {{0, 0}, {1, 0}, {2, 0}}, 0.0, {}},
        SOutlineCase{"Square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.0, {}},
        // Opposite sides of a square are only two edges apart: never a
        // distance hit, however large the tolerance.
        SOutlineCase{"SquareLargeTolerance", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5.0, {}},
        SOutlineCase{"BowTie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0.0, {{0, 2}}},
        // The crossing involves the closing edge (3, from the last point back
        // to the first).
        SOutlineCase{"BowTieThroughClosingEdge", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 0.0, {{1, 3}}},
        // Point 3 lies on edge 0: the two edges ending and starting there touch it.
        SOutlineCase{
            "VertexTouchesEdge", {{0, 0}, {4, 0}, {4, 2}, {2, 0}, {0, 2}}, 0.0, {{0, 2}, {0, 3}}},
        // Two non-adjacent edges sharing a point (a pinched outline).
        SOutlineCase{"PinchedAtAPoint",
                     {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}},
                     0.0,
                     {{1, 4}, {1, 5}, {2, 4}, {2, 5}}},
        // The edges on either side of a zero-length edge (a repeated point)
        // share its point, so they touch; the zero-length edge itself touches
        // nothing it is not adjacent to.
        SOutlineCase{"RepeatedPoint", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.0, {{0, 2}}},
        SOutlineCase{"SlotWithoutTolerance", kSlot, 0.0, {}},
        SOutlineCase{"SlotBelowTolerance", kSlot, 0.1, {{0, 4}}},
        SOutlineCase{"SlotAboveTolerance", kSlot, 0.04, {}},
        // A negative tolerance tests contacts only, like 0.
        SOutlineCase{"BowTieNegativeTolerance", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, -1.0, {{0, 2}}},
        // Edge 4 runs back along edge 0: an overlap, not a crossing, and
        // still a contact, besides the ends of edges 3 and 5 on edge 0.
        SOutlineCase{"CollinearOverlap",
                     {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {3, 0}, {1, 0}, {1, 2}, {0, 2}},
                     0.0,
                     {{0, 3}, {0, 4}, {0, 5}}},
        // Edge 0 ends 0.05 beside the start of edge 4, four edges away, with
        // no foot of either end on the other edge: only the ends are close.
        SOutlineCase{"EndsCloseBelowTolerance", kEndToEnd, 0.1, {{0, 4}}},
        SOutlineCase{"EndsCloseAboveTolerance", kEndToEnd, 0.04, {}},
        // The same near contact on the closing edge (edge 7, from the last
        // point back to the first) and edge 3.
        SOutlineCase{"ClosingEdgeNearContact", kClosingNear, 0.1, {{3, 7}}}),
    [](const testing::TestParamInfo<SOutlineCase>& info) { return info.param.name; });

// The lemniscate of Gerono, sampled between the parameters where it crosses
// itself, so that the crossing is proper and falls on edge n/2 - 1 and on the
// closing edge n - 1.
std::vector<CVector2> FigureEight(unsigned n) {
  std::vector<CVector2> points;
  for (unsigned k = 0; k < n; ++k) {
    const double t = 2.0 * std::numbers::pi * (k + 0.5) / n;
    points.emplace_back(std::sin(t), std::sin(t) * std::cos(t));
  }
  return points;
}

TEST(FindOutlineSelfIntersections, FindsTheOneCrossingOfAFigureEightSerialAndParallel) {
  // 1000 points run on the calling thread, 4000 in parallel.
  for (unsigned n : {1000u, 4000u}) {
    PairSet pairs;
    EXPECT_TRUE(NGeomTools::FindOutlineSelfIntersections(FigureEight(n), pairs, 0.0)) << n;
    EXPECT_EQ(pairs, (PairSet{{n / 2 - 1, n - 1}})) << n;
  }
}

TEST(FindOutlineSelfIntersections, AParallelRunWithManyHitsMatchesTheSerialRule) {
  // A zigzag folded back onto itself: every pair of mirrored teeth touches, so
  // the parallel run inserts from many threads at once.
  const unsigned teeth = 700;
  std::vector<CVector2> points;
  for (unsigned k = 0; k <= teeth; ++k) points.emplace_back(k, k % 2);
  for (unsigned k = teeth; k-- > 0;) points.emplace_back(k + 0.5, 0.5);
  ASSERT_GE(points.size(), 1024u);

  PairSet pairs;
  NGeomTools::FindOutlineSelfIntersections(points, pairs, 0.0);

  // Every reported pair really meets, and every pair that meets is reported.
  const unsigned m = static_cast<unsigned>(points.size());
  PairSet expected;
  for (unsigned d = 0; d < m; ++d) {
    for (unsigned i = d + 2; i < m; ++i) {
      if (d == 0 && i == m - 1) continue;
      CVector2 point;
      if (NGeomTools::IntersectSegments2D(points[d], points[(d + 1) % m], points[i],
                                          points[(i + 1) % m], point) >= 0) {
        expected.emplace(d, i);
      }
    }
  }
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(pairs, expected);
}

// ---- ProjectOnSegment ---------------------------------------------------------

TEST(ProjectOnSegment, GivesTheFootOnTheLineAndWhetherItLeavesTheSegment) {
  struct SCase {
    CVector3 a, b, p, foot;
    bool outside;
  };
  const SCase cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 0, 0}, false},
      {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {3, 0, 0}, true},    // beyond b
      {{0, 0, 0}, {2, 0, 0}, {-1, 0, 5}, {-1, 0, 0}, true},  // before a
      {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {2, 0, 0}, false},   // at b
      {{1, 1, 1}, {1, 1, 1}, {3, 0, 0}, {1, 1, 1}, false},   // zero-length segment
  };
  for (const SCase& c : cases) {
    bool outside = !c.outside;
    const CVector3 foot = NGeomTools::ProjectOnSegment(c.a, c.b, c.p, outside);
    EXPECT_NEAR(foot.Distance(c.foot), 0.0, kTolerance);
    EXPECT_EQ(outside, c.outside);
  }
}

// ---- IsPointInTriangle2D ------------------------------------------------------

TEST(IsPointInTriangle2D, IncludesEdgesAndOptionallyCornersInEitherWinding) {
  const CVector2 t0(0, 0), t1(2, 0), t2(0, 2);
  struct SCase {
    CVector2 p;
    bool inside;           // corners included
    bool insideNoCorners;  // corners excluded
  };
  const SCase cases[] = {
      {{0.5, 0.5}, true, true},    {{1, 1}, true, true},   // on the hypotenuse
      {{1, 0}, true, true},        {{0, 0}, true, false},  // corner
      {{2, 0}, true, false},       {{1.5, 1.5}, false, false},
      {{-0.1, 0.5}, false, false}, {{3, 0}, false, false},  // on the line beyond a corner
  };
  for (const SCase& c : cases) {
    for (bool reversed : {false, true}) {
      const CVector2& a = t0;
      const CVector2& b = reversed ? t2 : t1;
      const CVector2& d = reversed ? t1 : t2;
      EXPECT_EQ(NGeomTools::IsPointInTriangle2D(a, b, d, c.p, false), c.inside)
          << c.p.x << ", " << c.p.y << (reversed ? " clockwise" : "");
      EXPECT_EQ(NGeomTools::IsPointInTriangle2D(a, b, d, c.p, true), c.insideNoCorners)
          << c.p.x << ", " << c.p.y << (reversed ? " clockwise" : "");
    }
  }
}

TEST(IsPointInTriangle2D, ADegenerateTriangleHoldsOnlyItsOwnSegment) {
  const CVector2 t0(0, 0), t1(1, 0), t2(2, 0);
  EXPECT_TRUE(NGeomTools::IsPointInTriangle2D(t0, t1, t2, {0.5, 0}, false));
  EXPECT_FALSE(NGeomTools::IsPointInTriangle2D(t0, t1, t2, {0.5, 0.1}, false));
  EXPECT_FALSE(NGeomTools::IsPointInTriangle2D(t0, t1, t2, {0.5, -0.1}, false));
}

}  // namespace
