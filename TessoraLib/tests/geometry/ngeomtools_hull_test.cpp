/*
 * Checks planar geometry routines on small shapes whose answers are known in advance: a convex
 * hull, the direction found from a hull's edges, and the turn, scale and move that carry one point
 * list onto another. The angle test feeds on the hull routine's output, so a broken hull can fail
 * both tests. Results that pass through sines and cosines are compared within 1e-12, the others
 * exactly.
 */
#include "geometry/ngeomtools_hull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using NTZR::CVector2;
namespace NGeomTools = NTZR::NGeomTools;

constexpr double kPi = std::numbers::pi;

TEST(ComputeConvexHull, CounterClockwiseFromTheFirstLowestPoint) {
  // A square with inner points, an edge midpoint and a repeated corner.
  const std::vector<CVector2> points = {{0.5, 0.5}, {1, 1}, {0, 1}, {1, 0},
                                        {0.5, 0},   {0, 0}, {1, 0}, {0.2, 0.7}};
  const std::vector<CVector2> hull = NGeomTools::ComputeConvexHull(points);
  ASSERT_EQ(hull.size(), 4u);
  // Three input points share the lowest y, and (1, 0) comes first among them in the input, so the
  // hull starts there. Reordering the input can change this list.
  const std::vector<CVector2> expected = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(hull[i].x, expected[i].x) << i;
    EXPECT_EQ(hull[i].y, expected[i].y) << i;
  }
  EXPECT_EQ(NGeomTools::ComputeConvexHull({{1, 2}, {3, 4}}).size(), 2u);
}

TEST(GetNarrowestEdgeAngle, LongSideOfARectangle) {
  struct SCase {
    double turn;      // of a 4 x 1 rectangle
    double expected;  // the long side's direction, in [pi/2, 3pi/2]
  };
  // A side has two opposite directions, and the one within the range is expected: no turn gives
  // pi, not 0, and -pi/6 gives 5pi/6. At pi/2 both ends of the range fit, and the lower is
  // required.
  const SCase cases[] = {
      {0, kPi}, {kPi / 6, kPi + kPi / 6}, {-kPi / 6, kPi - kPi / 6}, {kPi / 2, kPi / 2}};
  for (const SCase& c : cases) {
    std::vector<CVector2> corners;
    for (const CVector2& p : {CVector2(0, 0), CVector2(4, 0), CVector2(4, 1), CVector2(0, 1)}) {
      corners.emplace_back(std::cos(c.turn) * p.x - std::sin(c.turn) * p.y,
                           std::sin(c.turn) * p.x + std::cos(c.turn) * p.y);
    }
    const double angle = NGeomTools::GetNarrowestEdgeAngle(NGeomTools::ComputeConvexHull(corners));
    EXPECT_NEAR(angle, c.expected, 1e-12) << c.turn;
  }
  // Without two distinct points there is no edge direction, and the result is 0, outside the range
  // above.
  EXPECT_EQ(NGeomTools::GetNarrowestEdgeAngle({{1, 1}}), 0.0);
  EXPECT_EQ(NGeomTools::GetNarrowestEdgeAngle({{1, 1}, {1, 1}}), 0.0);
}

TEST(ComputeSimilarity2D, RecoversATurnScaleAndMove) {
  const std::vector<CVector2> source = {{0, 0}, {2, 0}, {2, 1}, {0, 3}};
  const double angle = 0.7;
  const double scale = 1.5;
  std::vector<CVector2> target;
  for (const CVector2& p : source) {
    // The move comes after turn and scale, so the fit must return it unscaled as (4, -1).
    target.emplace_back(scale * (std::cos(angle) * p.x - std::sin(angle) * p.y) + 4,
                        scale * (std::sin(angle) * p.x + std::cos(angle) * p.y) - 1);
  }
  const NGeomTools::SSimilarity2D fit = NGeomTools::ComputeSimilarity2D(source, target);
  EXPECT_NEAR(fit.Angle, angle, 1e-12);
  EXPECT_NEAR(fit.Scale, scale, 1e-12);
  EXPECT_NEAR(fit.Translation.x, 4, 1e-12);
  EXPECT_NEAR(fit.Translation.y, -1, 1e-12);
  EXPECT_NEAR(fit.Residual, 0, 1e-12);

  // A mirror image cannot be matched without reflection: a residual is left.
  std::vector<CVector2> mirrored;
  for (const CVector2& p : source) mirrored.emplace_back(-p.x, p.y);
  EXPECT_GT(NGeomTools::ComputeSimilarity2D(source, mirrored).RelativeResidual, 0.1);
  // With no points to fit, the scale stays neutral at 1.
  EXPECT_EQ(NGeomTools::ComputeSimilarity2D({}, {}).Scale, 1.0);
}

}  // namespace
