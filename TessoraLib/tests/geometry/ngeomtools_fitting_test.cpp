/*
 * Checks routines that fit boxes, lines and similarity transforms to 2D points, and also a convex
 * hull and a farthest-point sampler. Small cases have answers worked out by hand, while one large
 * sheared set is compared with a long double reference and then with itself under several thread
 * counts. That set comes from ShearedStrips, and FitEverything flattens the results into one
 * vector so that two runs can be compared at once. Turn builds rotated inputs for both the box and
 * the similarity tests. The thread count is process-wide state, which its test saves and puts
 * back.
 */
#include "geometry/ngeomtools_fitting.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "geometry/ngeomtools_hull.h"

namespace {

using NTZR::CVector2;
using NTZR::CVector3;
namespace NGeomTools = NTZR::NGeomTools;

constexpr double kPi = std::numbers::pi;
constexpr double kTolerance = 1e-9;

// Rotates counter-clockwise about the origin and then scales: (2, 0) with a quarter turn and scale
// 2 becomes (0, 4).
CVector2 Turn(const CVector2& p, double angle, double scale = 1.0) {
  return {scale * (std::cos(angle) * p.x - std::sin(angle) * p.y),
          scale * (std::sin(angle) * p.x + std::cos(angle) * p.y)};
}

struct SBoxCase {
  const char* name;
  double turn;  // radians
  CVector2 centre;
};

class ComputePrincipalAxesTest : public testing::TestWithParam<SBoxCase> {};

TEST_P(ComputePrincipalAxesTest, TurnedTwoByOneRectangle) {
  const SBoxCase& c = GetParam();
  std::vector<CVector2> points;
  for (const CVector2& corner :
       {CVector2(-1, -0.5), CVector2(1, -0.5), CVector2(1, 0.5), CVector2(-1, 0.5)}) {
    // The rectangle is centred on the origin, so turning before moving leaves its centre exactly
    // at c.centre; moving first would swing the centre round as well.
    const CVector2 turned = Turn(corner, c.turn);
    points.push_back({turned.x + c.centre.x, turned.y + c.centre.y});
  }
  double angle = 0.0;
  CVector2 sizes;
  CVector2 centre;
  NGeomTools::ComputePrincipalAxes(points, angle, sizes, centre, true);
  EXPECT_NEAR(sizes.x, 2.0, kTolerance);
  EXPECT_NEAR(sizes.y, 1.0, kTolerance);
  EXPECT_NEAR(centre.x, c.centre.x, kTolerance);
  EXPECT_NEAR(centre.y, c.centre.y, kTolerance);
  // The major side's direction, of the two, that points away from the first
  // corner (which lies on the -x side of the untouched rectangle).
  double expected = c.turn;
  // Brings the expected angle into the range checked below: 210 degrees becomes -150.
  if (expected > kPi) expected -= 2.0 * kPi;
  // The remainder treats -pi and pi as the same direction, yet a result pointing the opposite way
  // is still off by pi and fails.
  EXPECT_NEAR(std::remainder(angle - expected, 2.0 * kPi), 0.0, kTolerance);
  EXPECT_GT(angle, -kPi - kTolerance);
  EXPECT_LE(angle, kPi + kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComputePrincipalAxesTest,
                         testing::Values(SBoxCase{"Turned30", kPi / 6.0, {0, 0}},
                                         SBoxCase{"Turned30Moved", kPi / 6.0, {5, -2}},
                                         SBoxCase{"Unturned", 0.0, {1, 1}},
                                         SBoxCase{"Turned120", 2.0 * kPi / 3.0, {0, 0}},
                                         SBoxCase{"Turned210", 7.0 * kPi / 6.0, {-3, 4}}),
                         [](const testing::TestParamInfo<SBoxCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ComputePrincipalAxes, EmptyOnePointAndAxisAligned) {
  // The outputs start at 1 so that the zeros expected for an empty set show they were written, not
  // left over.
  double angle = 1.0;
  CVector2 sizes(1, 1);
  CVector2 centre(1, 1);
  NGeomTools::ComputePrincipalAxes({}, angle, sizes, centre, true);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(sizes.x, 0.0);
  EXPECT_EQ(centre.x, 0.0);
  NGeomTools::ComputePrincipalAxes({{2, 3}}, angle, sizes, centre, true);
  EXPECT_EQ(centre.x, 2.0);
  EXPECT_EQ(centre.y, 3.0);
  EXPECT_EQ(sizes.x, 0.0);
  // Not oriented: the bounding box, even of a turned set.
  NGeomTools::ComputePrincipalAxes({{0, 0}, {4, 1}, {1, 3}}, angle, sizes, centre, false);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(sizes.x, 4.0);
  // The x values run from 0 to 4 and the y values from 0 to 3, which gives sizes (4, 3) and centre
  // (2, 1.5). These are exact in binary, hence no tolerance.
  EXPECT_EQ(sizes.y, 3.0);
  EXPECT_EQ(centre.x, 2.0);
  EXPECT_EQ(centre.y, 1.5);
}

// A jittered parallelogram of 200000 points (49 chunks of the fitting
// routines) far from the origin, walked across its long side first: each
// chunk is a narrow strip whose own spread runs along the short side, so the
// principal axes come from how the chunks lie about each other, and a merge
// of chunks that loses that turns them.
std::vector<CVector2> ShearedStrips() {
  constexpr int kAlong = 400;
  constexpr int kAcross = 500;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-0.25, 0.25);
  std::vector<CVector2> points;
  for (int i = 0; i < kAlong; ++i) {
    for (int j = 0; j < kAcross; ++j) {
      // The jitter is at most a quarter of a grid step, so neighbouring rows stay apart and keep
      // their order. One of the 49 chunks holds about 4,080 points, some eight values of i, and so
      // is about 0.06 wide in u against 1 in v.
      const double u = (i + jitter(random)) * 3.0 / kAlong;
      const double v = (j + jitter(random)) / kAcross;
      points.push_back({1000.0 + u + 0.4 * v, -500.0 + 0.3 * u + v});
    }
  }
  return points;
}

TEST(ComputePrincipalAxes, ManyChunksMatchATwoPassReference) {
  const std::vector<CVector2> points = ShearedStrips();
  // The reference: centred moments in long double, the major axis in closed
  // form, the extents along it and across.
  long double sumX = 0, sumY = 0;
  // The means need a full pass of their own first: moments taken about the origin would be swamped
  // by the offset of (1000, -500).
  for (const CVector2& p : points) {
    sumX += p.x;
    sumY += p.y;
  }
  const long double meanX = sumX / points.size(), meanY = sumY / points.size();
  long double sxx = 0, syy = 0, sxy = 0;
  for (const CVector2& p : points) {
    sxx += (p.x - meanX) * (p.x - meanX);
    syy += (p.y - meanY) * (p.y - meanY);
    sxy += (p.x - meanX) * (p.y - meanY);
  }
  // Half the atan2 gives the direction of greatest spread, not of least. With sxy = 0 it yields 0
  // when sxx is larger and pi/2 when syy is.
  const long double major = 0.5L * std::atan2(2.0L * sxy, sxx - syy);
  const long double c = std::cos(major), s = std::sin(major);
  long double lowAlong = 1e30L, highAlong = -1e30L, lowAcross = 1e30L, highAcross = -1e30L;
  for (const CVector2& p : points) {
    const long double along = c * p.x + s * p.y, across = -s * p.x + c * p.y;
    lowAlong = std::min(lowAlong, along);
    highAlong = std::max(highAlong, along);
    lowAcross = std::min(lowAcross, across);
    highAcross = std::max(highAcross, across);
  }
  // The axis of greatest variance need not be the longer side of the box in general. The size
  // checks below pair x with the along extent, so this must hold first.
  ASSERT_GT(highAlong - lowAlong, highAcross - lowAcross);

  double angle = 0.0;
  CVector2 sizes;
  CVector2 centre;
  NGeomTools::ComputePrincipalAxes(points, angle, sizes, centre, true);
  // The reference axis has no sign, so angles are compared modulo pi; which of the two directions
  // was chosen is checked at the end of the test.
  EXPECT_NEAR(std::remainder(angle - static_cast<double>(major), kPi), 0.0, kTolerance);
  EXPECT_NEAR(sizes.x, static_cast<double>(highAlong - lowAlong), kTolerance);
  EXPECT_NEAR(sizes.y, static_cast<double>(highAcross - lowAcross), kTolerance);
  const long double midAlong = (lowAlong + highAlong) / 2, midAcross = (lowAcross + highAcross) / 2;
  // The extents were measured in axes turned about the origin, so turning their midpoint back
  // gives the box centre in world coordinates. That is the middle of the extents, not the mean of
  // the points.
  EXPECT_NEAR(centre.x, static_cast<double>(c * midAlong - s * midAcross), kTolerance);
  EXPECT_NEAR(centre.y, static_cast<double>(s * midAlong + c * midAcross), kTolerance);
  // The major side's direction points away from the first point.
  const double firstAlong = std::cos(angle) * (points[0].x - static_cast<double>(meanX)) +
                            std::sin(angle) * (points[0].y - static_cast<double>(meanY));
  EXPECT_LE(firstAlong, 0.0);
}

// Every output of the fitting routines that sum over points, on one large set.
std::vector<double> FitEverything(const std::vector<CVector2>& points) {
  std::vector<double> out;
  for (const bool oriented : {true, false}) {
    double angle = 0.0;
    CVector2 sizes;
    CVector2 centre;
    NGeomTools::ComputePrincipalAxes(points, angle, sizes, centre, oriented);
    out.insert(out.end(), {angle, sizes.x, sizes.y, centre.x, centre.y});
  }
  for (const bool swapAxes : {false, true}) {
    double slope = 0.0;
    double intercept = 0.0;
    NGeomTools::FitPrincipalSlope(points, slope, intercept, swapAxes);
    out.insert(out.end(), {slope, intercept});
  }
  CVector2 point;
  CVector2 direction;
  NGeomTools::FitLine2D(points, point, direction);
  out.insert(out.end(), {point.x, point.y, direction.x, direction.y});
  return out;
}

TEST(ComputePrincipalAxes, SameBitsOnEveryThreadCount) {
  const std::vector<CVector2> points = ShearedStrips();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const std::vector<double> serial = FitEverything(points);
  for (const int threads : {2, 3, 8, 16}) {
    omp_set_num_threads(threads);
    // Compares without tolerance. Floating-point addition depends on grouping, so the sums must be
    // split and merged in the same way whatever the thread count.
    EXPECT_EQ(FitEverything(points), serial) << threads << " threads";
  }
  // The setting outlives this test, so later tests in the process would otherwise run with 16
  // threads.
  omp_set_num_threads(saved);
}

TEST(FitPrincipalSlope, SlopeOfTheMajorOrMinorAxis) {
  double slope = 1.0;
  double intercept = 1.0;
  // The points lie on y = 2x + 1, so the major axis has slope 2 and the perpendicular minor axis
  // -1/2. Either one is accepted here.
  NGeomTools::FitPrincipalSlope({{0, 1}, {1, 3}, {2, 5}}, slope, intercept, false);
  const bool major = std::fabs(slope - 2.0) < kTolerance;
  const bool minor = std::fabs(slope + 0.5) < kTolerance;
  EXPECT_TRUE(major || minor) << slope;
  NGeomTools::FitPrincipalSlope({{4, 4}}, slope, intercept, false);
  EXPECT_EQ(slope, 0.0);
  EXPECT_EQ(intercept, 0.0);
}

struct SLineCase {
  const char* name;
  std::vector<CVector2> points;
  // Unit length, with its sign following the order of the points: the same vertical line gives (0,
  // 1) listed upwards and (0, -1) listed downwards.
  CVector2 direction;
  CVector2 throughPoint;  // any point the line must pass
};

class FitLine2DTest : public testing::TestWithParam<SLineCase> {};

TEST_P(FitLine2DTest, DirectionAndPlace) {
  const SLineCase& c = GetParam();
  CVector2 point;
  CVector2 direction;
  EXPECT_TRUE(NGeomTools::FitLine2D(c.points, point, direction));
  EXPECT_NEAR(direction.x, c.direction.x, kTolerance);
  EXPECT_NEAR(direction.y, c.direction.y, kTolerance);
  // With a unit direction this cross product is the signed distance of throughPoint from the line,
  // so it doesn't matter which point on the line the fit returned.
  const double offLine =
      (c.throughPoint.x - point.x) * direction.y - (c.throughPoint.y - point.y) * direction.x;
  EXPECT_NEAR(offLine, 0.0, kTolerance);
}

// Steep rises 3 for every 0.1, so its direction is divided by sqrt(0.01 + 9). OnePoint expects the
// x axis: with direction (1, 0), passing through (7, 0) requires point.y to be 0 although the
// input is (2, 2). Coincident points instead give a horizontal line through themselves. The fit
// must return true in these cases too.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLine2DTest,
    testing::Values(
        SLineCase{"VerticalUp", {{3, 0}, {3, 1}, {3, 5}}, {0, 1}, {3, 0}},
        SLineCase{"VerticalDown", {{3, 5}, {3, 1}, {3, 0}}, {0, -1}, {3, 7}},
        SLineCase{"Horizontal", {{4, 2}, {1, 2}}, {-1, 0}, {0, 2}},
        SLineCase{"Diagonal", {{0, 0}, {1, 1}, {2, 2}}, {std::sqrt(0.5), std::sqrt(0.5)}, {5, 5}},
        SLineCase{"Steep",
                  {{0, 0}, {0.1, 3}, {0.2, 6}},
                  {0.1 / std::sqrt(9.01), 3 / std::sqrt(9.01)},
                  {0, 0}},
        SLineCase{"OnePoint", {{2, 2}}, {1, 0}, {7, 0}},
        SLineCase{"Coincident", {{0.1, 0.7}, {0.1, 0.7}, {0.1, 0.7}}, {1, 0}, {0.1, 0.7}}),
    [](const testing::TestParamInfo<SLineCase>& info) { return std::string(info.param.name); });

TEST(ProjectOnFittedLine, FeetOnTheLineAndCoincidentPointsStay) {
  std::vector<CVector2> out;
  NGeomTools::ProjectOnFittedLine({{0, 0.1}, {1, -0.1}, {2, 0.1}, {3, -0.1}}, out);
  ASSERT_EQ(out.size(), 4u);
  // The tolerance is loose because the zigzag tilts the line to a slope of about -0.04, which
  // moves the first foot to x of about -0.0016.
  EXPECT_NEAR(out[0].x, 0.0, 0.05);
  for (std::size_t i = 1; i < out.size(); ++i) {
    // Collinear: the cross product with the first step vanishes.
    const double cross = (out[1].x - out[0].x) * (out[i].y - out[0].y) -
                         (out[1].y - out[0].y) * (out[i].x - out[0].x);
    EXPECT_NEAR(cross, 0.0, kTolerance);
  }
  // Points at one place are not moved beside themselves.
  const std::vector<CVector2> same = {{0.1, 0.7}, {0.1, 0.7}};
  NGeomTools::ProjectOnFittedLine(same, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 0.1);
  EXPECT_EQ(out[1].y, 0.7);
  // No point leaves the output alone.
  NGeomTools::ProjectOnFittedLine({}, out);
  // The two entries are those of the previous call, so a caller that reuses the vector must not
  // take its contents as the result for an empty input.
  EXPECT_EQ(out.size(), 2u);
}

TEST(ProjectOnLineThroughCentroid, FeetAlongTheGivenDirection) {
  std::vector<CVector2> out;
  // The centroid is (1, 2), so the line is x = 1 and the feet are (1, 0) and (1, 4). The direction
  // has length 2, which must not stretch the feet along the line.
  NGeomTools::ProjectOnLineThroughCentroid({0, 2}, {{0, 0}, {2, 4}}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].x, 1.0, kTolerance);
  EXPECT_NEAR(out[0].y, 0.0, kTolerance);
  EXPECT_NEAR(out[1].x, 1.0, kTolerance);
  EXPECT_NEAR(out[1].y, 4.0, kTolerance);
}

TEST(FitSimilarity2D, TurnedAndScaledCopy) {
  const std::vector<CVector2> source = {{0, 0}, {2, 0}, {2, 1}, {0.5, 1.5}};
  std::vector<CVector2> target;
  for (const CVector2& p : source) {
    // Each target is the source point turned by 90 degrees, doubled and then moved by (3, -1): (2,
    // 0) goes to (0, 4) and on to (3, 3).
    const CVector2 t = Turn(p, kPi / 2.0, 2.0);
    target.push_back({t.x + 3.0, t.y - 1.0});
  }
  const NGeomTools::SSimilarity2D fit = NGeomTools::ComputeSimilarity2D(source, target);
  EXPECT_NEAR(fit.Angle, kPi / 2.0, kTolerance);
  EXPECT_NEAR(fit.Scale, 2.0, kTolerance);
  EXPECT_NEAR(fit.Residual, 0.0, kTolerance);

  // Extra targets are ignored; the transform carries each source point home.
  target.push_back({100, 100});
  // Points are paired by index, so the fifth target has no partner; if it took part, the fit would
  // no longer be exact.
  const NTZR::CTransform2 transform = NGeomTools::FitSimilarity2D(source, target);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const CVector2 mapped = transform.Apply(source[i]);
    EXPECT_NEAR(mapped.x, target[i].x, kTolerance) << i;
    EXPECT_NEAR(mapped.y, target[i].y, kTolerance) << i;
  }
  EXPECT_NEAR(transform.GetScaleW(), 2.0, kTolerance);
  // With no pairs the result is the identity, so applying it leaves points where they are.
  const NTZR::CTransform2 identity = NGeomTools::FitSimilarity2D({}, {});
  EXPECT_EQ(identity.GetMatrix().a, 1.0);
  EXPECT_EQ(identity.GetTranslation().x, 0.0);
}

TEST(ComputeConvexHull, SquareAndItsCentreGiveTheFourCorners) {
  // Only the count and the absence of the centre are checked, so the test doesn't fix the corner
  // the hull starts from or its winding.
  const std::vector<CVector2> hull =
      NGeomTools::ComputeConvexHull({{0, 0}, {1, 0}, {0.5, 0.5}, {1, 1}, {0, 1}});
  ASSERT_EQ(hull.size(), 4u);
  for (const CVector2& p : hull) EXPECT_FALSE(p.x == 0.5 && p.y == 0.5);
}

TEST(SampleFarthestPoints, SpreadsWithoutRepeatsAndSkipsTheMean) {
  // A line of five points: the first sample is the far end along x, the second
  // the other end; the third would be the middle point, which sits on the
  // mean of the two and is not taken in that step.
  const std::vector<CVector3> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  // The result is keyed by index into the input, so 4 and 0 name the two ends of the line.
  const auto two = NGeomTools::SampleFarthestPoints(line, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two.count(4));
  EXPECT_TRUE(two.count(0));

  const std::vector<CVector3> pair = {{0, 0, 0}, {0, 0, 2}, {0, 0, 1}};
  // The requested count is an upper limit: asking for 10 out of three points returns two.
  const auto all = NGeomTools::SampleFarthestPoints(pair, 10);
  EXPECT_EQ(all.size(), 2u);  // the middle point sits on the mean of the ends
  EXPECT_TRUE(all.count(1));
  EXPECT_TRUE(all.count(0));

  const std::vector<CVector3> cloud = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {2, 2, 2}, {0, 3, 1}};
  const auto many = NGeomTools::SampleFarthestPoints(cloud, 50);
  // Only an upper bound is checked, since points that sit on the running mean can be left out.
  EXPECT_LE(many.size(), cloud.size());
  for (const auto& [index, point] : many) EXPECT_TRUE(point == cloud[index]);
  EXPECT_TRUE(NGeomTools::SampleFarthestPoints({}, 3).empty());
}

}  // namespace
