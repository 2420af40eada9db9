#include "geometry/cpyramidalfrustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "testsupport/splitmix64.h"

namespace {

using NTZR::CPyramidalFrustum;
using NTZR::CVector2;
using NTZR::CVector3;

constexpr double kTolerance = 1e-9;

// The square |x|, |y| <= 1 on the plane z = 0, seen from (0, 0, -5) with the
// normal +z: local coordinates are the world's, and at depth z the volume
// spans |x|, |y| <= (5 + z) / 5.
CPyramidalFrustum MakeSquareVolume(double height = 10.0) {
  return CPyramidalFrustum({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1}, {0, 0, -5},
                           height);
}

// A section in the plane z = 0 with the normal +z, so that IsInSection sees
// the world x and y less the corners' mean.
CPyramidalFrustum MakeFlatSection(const std::vector<CVector2>& corners) {
  std::vector<CVector3> section;
  for (const CVector2& c : corners) section.emplace_back(c.x, c.y, 0.0);
  return CPyramidalFrustum(section, {0, 0, 1}, {0, 0, -5}, 10.0);
}

TEST(PyramidalFrustum, ContainsFollowsTheApexRaysAndTheHeight) {
  struct SCase {
    const char* what;
    CVector3 p;
    bool limitToHeight;
    bool inside;
  };
  const CPyramidalFrustum volume = MakeSquareVolume();
  const SCase cases[] = {
      {"centre, on the section plane", {0, 0, 0}, true, true},
      {"beside the section, on its plane", {1.5, 0, 0}, true, false},
      {"beside the section but deep enough to be seen through it", {1.5, 0, 5}, true, true},
      {"too far aside even at that depth", {2.5, 0, 5}, true, false},
      {"exactly at the height", {0, 0, 10}, true, true},
      {"just beyond the height", {0, 0, 10.001}, true, false},
      {"just beyond the height, no limit", {0, 0, 10.001}, false, true},
      {"just behind the section plane", {0, 0, -1e-9}, true, false},
      {"just behind the section plane, no limit", {0, 0, -1e-9}, false, true},
      // The apex ray of these runs parallel to the section plane: once a
      // division by zero, now outside.
      {"the apex itself", {0, 0, -5}, false, false},
      {"level with the apex", {0.5, 0.5, -5}, false, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(volume.Contains(c.p, c.limitToHeight), c.inside);
  }
}

TEST(PyramidalFrustum, ParallelApexRayHasNoProjectionAndNoCrossings) {
  // The eye beyond the section (apex local z above 0): points at its depth
  // lie in front of the plane, so only the parallel guard keeps them out.
  const CPyramidalFrustum volume({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1},
                                 {0, 0, 5}, 10.0);
  const CVector3 level(0.5, 0.25, 5);
  EXPECT_FALSE(volume.Contains(level, true));
  EXPECT_FALSE(volume.Contains(level, false));
  const CVector3 projected = volume.ProjectOnSection(level);
  EXPECT_EQ(projected, level);
  EXPECT_TRUE(volume.GetSegmentCrossings(level, {-3, 0, 1}).empty());
  EXPECT_TRUE(volume.GetSegmentCrossings({-3, 0, 1}, level).empty());
}

// Against an independent formulation: a tilted section (a convex hexagon on
// a plane whose normal is not of unit length), the apex ray met with the
// plane in world coordinates, and inside-ness from the signs of the cross
// products with the hexagon's sides.
TEST(PyramidalFrustum, AgreesWithWorldSpaceRayCastOnATiltedSection) {
  const CVector3 normal(0.3, -0.2, 2.0);  // |n| != 1: heights count in |n|
  const CVector3 unit = normal.Normalized();
  CVector3 e1;
  CVector3::GetOrthogonal(unit, e1);
  const CVector3 e2 = unit.Cross(e1);
  const CVector3 centre(0.4, -0.7, 1.3);
  std::vector<CVector3> hexagon;
  for (int k = 0; k < 6; ++k) {
    const double angle = k * std::numbers::pi / 3 + 0.1;
    hexagon.push_back(centre + e1 * (1.5 * std::cos(angle)) + e2 * (std::sin(angle)));
  }
  const CVector3 apex = centre - unit * 4.0 + e1 * 0.3;
  const double height = 3.0;
  const CPyramidalFrustum volume(hexagon, normal, apex, height);

  NTZRTest::CSplitMix64 random(7);
  int inside = 0, outside = 0;
  for (int i = 0; i < 4000; ++i) {
    const CVector3 p =
        centre +
        CVector3(random.Uniform() - 0.5, random.Uniform() - 0.5, random.Uniform() - 0.3) * 12.0;
    // The plane's point hit by the line from the apex through p.
    const double t = (centre - apex).Dot(normal) / (p - apex).Dot(normal);
    const CVector3 hit = apex + (p - apex) * t;
    double nearestSide = 1e300;
    bool allLeft = true;
    for (int k = 0; k < 6; ++k) {
      const CVector3& a = hexagon[k];
      const CVector3& b = hexagon[(k + 1) % 6];
      const double side = (b - a).Cross(hit - a).Dot(unit) / (b - a).Length();
      nearestSide = std::min(nearestSide, std::abs(side));
      allLeft = allLeft && side > 0;
    }
    const double depth = (p - centre).Dot(normal) / normal.Dot(normal);
    if (nearestSide < 1e-6 || std::abs(depth) < 1e-6 || std::abs(depth - height) < 1e-6) continue;
    // Without the height limit nothing tells the sides of the apex apart.
    const bool expectedNoLimit = allLeft;
    SCOPED_TRACE(i);
    EXPECT_EQ(volume.Contains(p, false), expectedNoLimit);
    EXPECT_EQ(volume.Contains(p, true), expectedNoLimit && depth >= 0 && depth <= height);
    (expectedNoLimit ? inside : outside)++;

    // The projection is that plane point.
    const CVector3 projected = volume.ProjectOnSection(p);
    EXPECT_NEAR(projected.Distance(hit), 0.0, kTolerance * 100);
  }
  // Both answers were exercised.
  EXPECT_GT(inside, 200);
  EXPECT_GT(outside, 200);
}

TEST(PyramidalFrustum, IsInSectionCountsCornersOnTheTestLineOnce) {
  struct SCase {
    const char* what;
    std::vector<CVector2> polygon;
    CVector2 p;
    bool inside;
  };
  const std::vector<CVector2> diamond = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  // A square with a V notch from the top down to (0, 0).
  const std::vector<CVector2> notched = {{-2, -2}, {2, -2}, {2, 2}, {0, 0}, {-2, 2}};
  const SCase cases[] = {
      // The outline passes through (-1, 0): counting both of its edges made
      // this point, well inside, an outside one.
      {"level with a pass-through corner, inside", diamond, {0.5, 0}, true},
      {"level with a pass-through corner, outside right", diamond, {1.5, 0}, false},
      {"level with a turning corner, outside", diamond, {0.5, 1}, false},
      {"beyond a turning corner, still inside", notched, {1, 0}, true},
      {"before the turning corner", notched, {-1, 0}, true},
      {"in the notch", notched, {0, 1}, false},
      {"a plain inside point", diamond, {0.2, 0.3}, true},
      {"outside the box", diamond, {0.9, 0.9}, false},
      {"a section of two points holds nothing", {{-1, -1}, {1, 1}}, {0, 0}, false},
      {"nor a point beside its segment", {{-1, -1}, {1, 1}}, {0.5, 0}, false},
      {"NaN", diamond, {std::numeric_limits<double>::quiet_NaN(), 0}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CPyramidalFrustum volume = MakeFlatSection(c.polygon);
    ASSERT_NEAR(volume.GetOrigin().Length(), 0.0, kTolerance);
    EXPECT_EQ(volume.IsInSection(c.p), c.inside);
  }
  EXPECT_FALSE(MakeFlatSection({}).IsInSection({0, 0}));
}

// A 100-point lasso, wavy and not star-shaped from its mean (it folds back
// on itself in the angle), against the winding number of each point.
TEST(PyramidalFrustum, IsInSectionOfALassoAgreesWithTheWindingNumber) {
  std::vector<CVector2> lasso;
  for (int k = 0; k < 100; ++k) {
    const double angle = 2 * std::numbers::pi * k / 100;
    const double r = 1.0 + 0.4 * std::sin(7 * angle);
    const double twist = 0.35 * std::sin(3 * angle);
    lasso.emplace_back(r * std::cos(angle + twist) + 0.25, r * std::sin(angle + twist) - 0.1);
  }
  const CPyramidalFrustum volume = MakeFlatSection(lasso);
  const CVector2 origin = volume.GetOrigin().GetXY();
  const auto winding = [&](const CVector2& p) {
    double turn = 0;
    for (std::size_t i = 0; i < lasso.size(); ++i) {
      const CVector2& a = lasso[i];
      const CVector2& b = lasso[(i + 1) % lasso.size()];
      turn += std::atan2((a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x),
                         (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y));
    }
    return static_cast<int>(std::lround(turn / (2 * std::numbers::pi)));
  };
  NTZRTest::CSplitMix64 random(11);
  int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const CVector2 p(4 * random.Uniform() - 2, 4 * random.Uniform() - 2);
    SCOPED_TRACE(i);
    const bool expected = winding(p) % 2 != 0;
    // The lasso's own coordinates are taken about its mean.
    EXPECT_EQ(volume.IsInSection({p.x - origin.x, p.y - origin.y}), expected);
    inside += expected ? 1 : 0;
  }
  EXPECT_GT(inside, 3000);
  EXPECT_LT(inside, 17000);
}

TEST(PyramidalFrustum, SegmentCrossingsAreTheWallContactsInEdgeOrder) {
  struct SCase {
    const char* what;
    CVector3 a, b;
    std::vector<CVector3> crossings;
  };
  // At depth 5 the walls stand at |x|, |y| = 2. Edges: 0 bottom, 1 right,
  // 2 top, 3 left.
  const SCase cases[] = {
      {"right across", {-4, 0, 5}, {4, 0, 5}, {{2, 0, 5}, {-2, 0, 5}}},
      {"one end inside", {0, 0, 5}, {0, 4, 5}, {{0, 2, 5}}},
      {"wholly inside: no wall crossed", {-1, 0, 5}, {1, 0, 5}, {}},
      {"wholly outside", {3, 3, 5}, {4, -3, 5}, {}},
      {"an end behind the section plane", {0, 0, -1}, {4, 0, 5}, {}},
      {"through a corner: one point for each of its edges",
       {0, 4, 5},
       {4, 0, 5},
       {{2, 2, 5}, {2, 2, 5}}},
  };
  const CPyramidalFrustum volume = MakeSquareVolume();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CVector3> crossings = volume.GetSegmentCrossings(c.a, c.b);
    ASSERT_EQ(crossings.size(), c.crossings.size());
    for (std::size_t i = 0; i < crossings.size(); ++i) {
      EXPECT_NEAR(crossings[i].Distance(c.crossings[i]), 0.0, kTolerance);
    }
  }
}

TEST(PyramidalFrustum, ZeroNormalHoldsNothing) {
  const CPyramidalFrustum volume({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 0},
                                 {0, 0, -5}, 10.0);
  // The frame is singular: every point maps onto the local origin, and so
  // does the apex, whose rays then meet nothing.
  EXPECT_EQ(volume.ToLocal({3, 4, 5}), CVector3(0, 0, 0));
  for (const CVector3& p : {CVector3(0, 0, 0), CVector3(0.5, 0.5, 1), CVector3(9, 9, 9)}) {
    EXPECT_FALSE(volume.Contains(p, false));
    EXPECT_FALSE(volume.Contains(p, true));
  }
}

}  // namespace
