/*
 * Checks the least-squares fit of a cone to a group of weighted normals. A cone is a CVector4 (a,
 * c): the axis a in x, y, z and in w the cosine c that a.n should equal for the group's normals n.
 * Small fixtures supply normals whose best cone is known beforehand. The tests go from the energy
 * and its derivatives, through the whole fit and the single line step, to many starts fitted in
 * parallel. A fit overwrites the start it is given with the result and returns the remaining
 * energy, so tests that need the start again keep a copy.
 */
#include "select/normalconefit.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

using NTZR::CMatrix4;
using NTZR::CVector3;
using NTZR::CVector4;
namespace CAutoTools = NTZR::CAutoTools;

// Normals and weights run in parallel, one weight per normal; group holds indices into both and
// may leave some out.
struct SConeFixture {
  std::vector<CVector3> normals;
  std::vector<double> weights;
  std::vector<unsigned> group;

  CAutoTools::SNormalConeData Data() const { return {normals, weights}; }
};

SConeFixture AllUp(unsigned count) {
  SConeFixture fixture;
  fixture.normals.assign(count, CVector3(0.0, 0.0, 1.0));
  fixture.weights.assign(count, 1.0);
  fixture.group.resize(count);
  std::iota(fixture.group.begin(), fixture.group.end(), 0u);
  return fixture;
}

// The normals of a cylinder around z: unit vectors around a circle in the
// xy plane, with uneven weights.
SConeFixture Cylinder(unsigned count) {
  SConeFixture fixture;
  for (unsigned i = 0; i < count; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / count;
    fixture.normals.emplace_back(std::cos(angle), std::sin(angle), 0.0);
    // The weights cycle through 1, 1.5 and 2. As every normal has z = 0, the axis z with cosine 0
    // fits exactly whatever the weights are.
    fixture.weights.push_back(1.0 + 0.5 * (i % 3));
    fixture.group.push_back(i);
  }
  return fixture;
}

// The normals of a cone of half-angle 60 degrees around a tilted axis; the
// group skips some elements so that indexing through the group shows.
SConeFixture TiltedCone(CVector3 axis, double cosine) {
  // Callers may pass an axis of any length. It must be unit before u and v are built from it, or
  // a.n would not come out as the cosine.
  axis.Normalize();
  CVector3 u;
  CVector3::GetOrthogonal(axis, u);
  const CVector3 v = axis.Cross(u);
  // The half-angle follows from the argument: 0.5 gives 60 degrees, 0.3 about 72.5.
  const double sine = std::sqrt(1.0 - cosine * cosine);
  SConeFixture fixture;
  for (unsigned i = 0; i < 12; ++i) {
    // The angles end at 4.4 radians, short of a full turn, so the normals lie unevenly around the
    // axis.
    const double angle = 0.4 * i;
    fixture.normals.push_back(axis * cosine + (u * std::cos(angle) + v * std::sin(angle)) * sine);
    fixture.weights.push_back(0.5 + 0.1 * i);
    if (i != 4 && i != 9) fixture.group.push_back(i);
  }
  return fixture;
}

TEST(NormalConeFitTest, GradientAndHessianMatchFiniteDifferences) {
  const SConeFixture fixture = TiltedCone({0.3, -0.5, 0.8}, 0.5);
  // The axis part has squared length 0.04 + 0.16 + 0.49 = 0.69, so the unit penalty takes part in
  // the derivatives too.
  const CVector4 cone(0.2, 0.4, -0.7, 0.3);
  const double h = 1e-6;
  const CVector4 gradient = CAutoTools::NormalConeGradient(fixture.Data(), fixture.group, cone);
  const CMatrix4 hessian = CAutoTools::NormalConeHessian(fixture.Data(), fixture.group, cone);
  for (unsigned i = 0; i < 4; ++i) {
    CVector4 plus = cone;
    CVector4 minus = cone;
    plus[i] += h;
    minus[i] -= h;
    const double energyDifference =
        CAutoTools::NormalConeEnergy(fixture.Data(), fixture.group, plus) -
        CAutoTools::NormalConeEnergy(fixture.Data(), fixture.group, minus);
    EXPECT_NEAR(gradient[i], energyDifference / (2.0 * h), 1e-7) << "component " << i;
    const CVector4 gradientDifference =
        CAutoTools::NormalConeGradient(fixture.Data(), fixture.group, plus) -
        CAutoTools::NormalConeGradient(fixture.Data(), fixture.group, minus);
    // Moving component i gives column i of the Hessian, one row per gradient component.
    for (unsigned r = 0; r < 4; ++r)
      EXPECT_NEAR(hessian.At(r, i), gradientDifference[r] / (2.0 * h), 1e-6) << r << ", " << i;
  }
  // The group's weights sum to 10.3, and a plain weighted sum of squares would give 20.6 here; 2
  // means the energy is divided by the total weight.
  EXPECT_DOUBLE_EQ(hessian.At(3, 3), 2.0);
}

TEST(NormalConeFitTest, EqualNormalsCloseTheConeAtTheClamp) {
  const SConeFixture fixture = AllUp(5);
  CVector4 cone(0.0, 0.0, 1.0, 0.0);
  const double energy = CAutoTools::FitNormalCone(fixture.Data(), fixture.group, cone);
  EXPECT_NEAR(cone.x, 0.0, 1e-6);
  EXPECT_NEAR(cone.y, 0.0, 1e-6);
  EXPECT_NEAR(cone.z, 1.0, 1e-6);
  // The iterations stop once the gradient (2 |a.z - c|) is below 1e-7, just
  // short of the clamp; a start on the closed cone is clamped at once.
  EXPECT_LE(cone.w, 0.999999999);
  EXPECT_GT(cone.w, 1.0 - 1e-7);
  // With |a.z - c| under 5e-8 at the stop, the squared misfit is at most 2.5e-15.
  EXPECT_NEAR(energy, 0.0, 1e-14);

  CVector4 closed(0.0, 0.0, 1.0, 1.0);
  CAutoTools::FitNormalCone(fixture.Data(), fixture.group, closed);
  EXPECT_EQ(closed, CVector4(0.0, 0.0, 1.0, 0.999999999));
}

TEST(NormalConeFitTest, CylinderKeepsItsAxisAndZeroCosine) {
  const SConeFixture fixture = Cylinder(16);
  // The start is already the solution, so the fit must not drift away from it.
  CVector4 cone(0.0, 0.0, 1.0, 0.0);
  const double energy = CAutoTools::FitNormalCone(fixture.Data(), fixture.group, cone);
  EXPECT_NEAR(cone.x, 0.0, 1e-9);
  EXPECT_NEAR(cone.y, 0.0, 1e-9);
  EXPECT_NEAR(cone.z, 1.0, 1e-9);
  EXPECT_NEAR(cone.w, 0.0, 1e-9);
  EXPECT_NEAR(energy, 0.0, 1e-15);
}

TEST(NormalConeFitTest, TiltedConeIsFoundFromNearbyStart) {
  const CVector3 axis = CVector3(0.3, -0.5, 0.8).Normalized();
  const SConeFixture fixture = TiltedCone(axis, 0.5);
  CVector4 cone(0.0, 0.0, 1.0, 0.0);
  const double energy = CAutoTools::FitNormalCone(fixture.Data(), fixture.group, cone);
  EXPECT_LT(energy, 1e-10);
  // (a, c) and (-a, -c) have the same energy, so the signs are dropped here and for the cosine.
  EXPECT_NEAR(std::abs(cone.x * axis.x + cone.y * axis.y + cone.z * axis.z), 1.0, 1e-5);
  EXPECT_NEAR(std::abs(cone.w), 0.5, 1e-5);
}

TEST(NormalConeFitTest, SingularHessianStillTakesAGradientStep) {
  // At a = (1, 0, 0) with every normal along z, the y row of the Hessian is
  // zero: 8 a a^T, the unit penalty and the scatter all vanish there.
  const SConeFixture fixture = AllUp(3);
  const CVector4 start(1.0, 0.0, 0.0, 0.5);
  bool singular = false;
  // Only the flag matters; without a singular Hessian at the start, the rest would not exercise
  // the fallback.
  CAutoTools::NormalConeHessian(fixture.Data(), fixture.group, start).Inverse(1e-10, singular);
  ASSERT_TRUE(singular);
  CVector4 cone = start;
  const double energy = CAutoTools::FitNormalCone(fixture.Data(), fixture.group, cone);
  EXPECT_FALSE(cone == start);
  EXPECT_LT(energy, CAutoTools::NormalConeEnergy(fixture.Data(), fixture.group, start));
}

TEST(NormalConeFitTest, StepTakesTheBestSampleOrNoneWhenNothingIsFinite) {
  // E along cone - s d for the all-up group is minimal at s = 0.5 exactly.
  const SConeFixture fixture = AllUp(2);
  const CVector4 cone(0.0, 0.0, 1.0, 0.5);
  const CVector4 direction(0.0, 0.0, 0.0, -1.0);
  // The direction is subtracted: w becomes 0.5 + s, which reaches the ideal 1 at s = 0.5. The
  // returned step is s d, hence w = -0.5.
  const CVector4 step = CAutoTools::NormalConeStep(fixture.Data(), fixture.group, cone, direction);
  EXPECT_DOUBLE_EQ(step.w, -0.5);

  const double nan = std::nan("");
  // A NaN direction makes the energy NaN at each sample, and NaN never compares as lower, so no
  // sample can win.
  const CVector4 none =
      CAutoTools::NormalConeStep(fixture.Data(), fixture.group, cone, CVector4(nan, 0, 0, 0));
  EXPECT_EQ(none, CVector4());
}

TEST(NormalConeFitTest, StartsInParallelMatchSequentialFits) {
  const SConeFixture fixture = TiltedCone({-0.2, 0.9, 0.4}, 0.3);
  const std::vector<CVector4> sixStarts = {{1, 0, 0, 0},  {0, 1, 0, 0},  {0, 0, 1, 0},
                                           {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
  std::vector<CVector4> expected = sixStarts;
  std::vector<double> expectedResiduals;
  for (CVector4& cone : expected)
    expectedResiduals.push_back(CAutoTools::FitNormalCone(fixture.Data(), fixture.group, cone));

  std::vector<CVector4> starts = sixStarts;
  std::vector<double> residuals;
  CAutoTools::FitNormalConeStarts(fixture.Data(), fixture.group, starts, residuals);
  ASSERT_EQ(residuals.size(), 6u);
  for (unsigned i = 0; i < 6; ++i) {
    // Exact equality is intended: a fit depends on its own start alone, not on the thread that
    // runs it.
    EXPECT_EQ(starts[i], expected[i]) << "start " << i;
    EXPECT_EQ(residuals[i], expectedResiduals[i]) << "start " << i;
  }

  // Called from threads of an outer parallel region, each call fits on its own
  // thread and gives the same cones.
  std::vector<std::vector<CVector4>> outerStarts(4, sixStarts);
  // Each outer iteration writes to its own starts and residuals; the fixture is shared but only
  // read.
  std::vector<std::vector<double>> outerResiduals(4);
#pragma omp parallel for num_threads(4)
  for (int t = 0; t < 4; ++t)
    CAutoTools::FitNormalConeStarts(fixture.Data(), fixture.group, outerStarts[t],
                                    outerResiduals[t]);
  for (unsigned t = 0; t < 4; ++t) {
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(outerStarts[t][i], expected[i]);
  }
}

}  // namespace
