#include "viewport/NAppTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

float QuaternionLength(const float q[4]) {
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// Largest deviation of R R^T from the identity.
double OrthonormalityError(const float m[9]) {
  double worst = 0.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) dot += double(m[3 * a + k]) * m[3 * b + k];
      worst = std::max(worst, std::abs(dot - (a == b ? 1.0 : 0.0)));
    }
  }
  return worst;
}

TEST(AppToolsTrackball, EqualPointsGiveExactlyTheIdentity) {
  float q[4] = {9, 9, 9, 9};
  AppTools::Trackball(q, 0.3f, -0.2f, 0.3f, -0.2f);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
}

TEST(AppToolsTrackball, DragToTheRightTurnsAboutTheVerticalAxis) {
  float q[4];
  AppTools::Trackball(q, 0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(q[0], 0.0f, 1e-7);
  EXPECT_NEAR(q[2], 0.0f, 1e-7);
  EXPECT_GT(std::abs(q[1]), 0.1f);
  EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-6);
}

TEST(AppToolsTrackball, PointsFartherApartThanTheBallGiveAHalfTurn) {
  float q[4];
  AppTools::Trackball(q, -1.0f, 0.0f, 1.0f, 0.0f);
  // t clamped to 1: angle 2 asin(1) = pi, so w = cos(pi / 2).
  EXPECT_NEAR(q[3], 0.0f, 1e-6);
  EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-6);
}

TEST(AppToolsQuaternion, NormalizeGivesLengthOneAndIsStable) {
  for (float scale : {0.25f, 3.0f, 40.0f}) {
    float q[4] = {0.1f * scale, -0.2f * scale, 0.3f * scale, 0.9f * scale};
    AppTools::NormalizeQuaternion(q);
    EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-6) << "scale " << scale;
    const float before[4] = {q[0], q[1], q[2], q[3]};
    AppTools::NormalizeQuaternion(q);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], before[i], 1e-7) << "scale " << scale;
  }
}

TEST(AppToolsQuaternion, AddComposesStepFirstThenCurrent) {
  // A quarter turn about z, then one about x: the composed rotation maps the
  // x axis to z (x -> y by the first, y -> z by the second).
  float z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  float first[4], second[4], both[4], m[9];
  AppTools::AxisToQuaternion(z, float(M_PI / 2), first);
  AppTools::AxisToQuaternion(x, float(M_PI / 2), second);
  AppTools::AddQuaternions(first, second, both);
  AppTools::QuaternionToMatrix(m, both);
  // The image of the x axis is R's first column.
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[3], 0.0f, 1e-6);
  EXPECT_NEAR(m[6], 1.0f, 1e-6);
}

TEST(AppToolsQuaternion, GLMatrixListsTheRowsPaddedWithZeros) {
  float axis[3] = {1, 2, 3}, q[4], m[9], gl[16];
  AppTools::AxisToQuaternion(axis, 0.7f, q);
  AppTools::QuaternionToMatrix(m, q);
  AppTools::QuaternionToGLMatrix(gl, q);
  const float expected[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0,
                              m[6], m[7], m[8], 0, 0,    0,    0,    1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gl[i], expected[i]) << i;
}

// The orbit drag composes a step into the rotation and renormalises it; a
// long drag must stay a rotation.
TEST(AppToolsQuaternion, TenThousandRandomOrbitStepsStayARotation) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> point(-1.2f, 1.2f), step(-0.05f, 0.05f);
  float q[4] = {0, 0, 0, 1};
  for (int i = 0; i < 10000; ++i) {
    const float x = point(random), y = point(random);
    float stepRotation[4];
    AppTools::Trackball(stepRotation, x, y, x + step(random), y + step(random));
    AppTools::AddQuaternions(stepRotation, q, q);
    AppTools::NormalizeQuaternion(q);
  }
  EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-6);
  float m[9];
  AppTools::QuaternionToMatrix(m, q);
  EXPECT_LT(OrthonormalityError(m), 1e-5);
}

}  // namespace
