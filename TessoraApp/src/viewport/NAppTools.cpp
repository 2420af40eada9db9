/*
 * Turns mouse drags into rotations held as quaternions, and those into matrices. Trackball lifts
 * both points onto a curved surface with ProjectToSphere, derives an axis and an angle, and lets
 * AxisToQuaternion build the result; AddQuaternions chains such steps, and QuaternionToGLMatrix
 * spreads the rows of QuaternionToMatrix over sixteen floats. The only state is the call counter
 * of AddQuaternions, shared by all chains of rotations in the process.
 */
#include "viewport/NAppTools.h"

#include <algorithm>
#include <cmath>

namespace AppTools {

namespace {

// AddQuaternions renormalises once every this many calls.
constexpr int kRenormaliseEvery = 98;
int g_addCount = 0;

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void Trackball(float q[4], float p1x, float p1y, float p2x, float p2y) {
  // Equal points would give a zero axis, which AxisToQuaternion would divide by its zero length.
  if (p1x == p2x && p1y == p2y) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const float p1[3] = {p1x, p1y, ProjectToSphere(kTrackballRadius, p1x, p1y)};
  const float p2[3] = {p2x, p2y, ProjectToSphere(kTrackballRadius, p2x, p2y)};
  float axis[3];
  // The operand order sets the sense of the turn. A drag from the centre to the right gives an
  // axis along -y, which turns the front of the ball to the right once glMultMatrixf has applied
  // the transpose.
  Cross(p2, p1, axis);
  const float difference[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  // A chord of length d on a sphere of radius r spans the angle 2 asin(d / 2r): d = 0.8 gives t =
  // 0.5 and a turn of 60 degrees. The clamp keeps asin within its domain for longer chords.
  const float t = std::clamp(Length(difference) / (2.0f * kTrackballRadius), -1.0f, 1.0f);
  AxisToQuaternion(axis, 2.0f * std::asin(t), q);
}

float ProjectToSphere(float r, float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // Both surfaces have the same height at the switch: for r = 0.8 it lies at d = 0.566, where each
  // gives 0.566. The centre, d = 0, takes this branch and so never reaches the division below.
  if (d < r * 0.7071067811865476f) return std::sqrt(r * r - d * d);
  const float t = r / 1.4142135f;
  return t * t / d;
}

void AxisToQuaternion(float axis[3], float angle, float q[4]) {
  const float length = Length(axis);
  for (int i = 0; i < 3; ++i) axis[i] /= length;
  const float s = std::sin(angle / 2.0f);
  for (int i = 0; i < 3; ++i) q[i] = axis[i] * s;
  q[3] = std::cos(angle / 2.0f);
}

void AddQuaternions(const float q1[4], const float q2[4], float dest[4]) {
  // Computed into a temporary: dest may be q2.
  const float x = q2[0] * q1[3] + q1[0] * q2[3] + (q2[1] * q1[2] - q1[1] * q2[2]);
  const float y = q2[1] * q1[3] + q1[1] * q2[3] + (q1[0] * q2[2] - q2[0] * q1[2]);
  const float z = q2[2] * q1[3] + q1[2] * q2[3] + (q2[0] * q1[1] - q1[0] * q2[1]);
  const float w = q1[3] * q2[3] - (q2[0] * q1[0] + q2[1] * q1[1] + q2[2] * q1[2]);
  dest[0] = x;
  dest[1] = y;
  dest[2] = z;
  dest[3] = w;
  // The count covers calls for all chains together, so which of them gets the normalised result
  // depends on the calls made elsewhere.
  if (++g_addCount >= kRenormaliseEvery) {
    g_addCount = 0;
    NormalizeQuaternion(dest);
  }
}

void NormalizeQuaternion(float q[4]) {
  // By the length itself: dividing by its square would leave length 1/|q|.
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

void QuaternionToMatrix(float m[9], const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  m[1] = 2.0f * (x * y - w * z);
  m[2] = 2.0f * (w * y + x * z);
  m[3] = 2.0f * (w * z + x * y);
  m[4] = 1.0f - 2.0f * (x * x + z * z);
  m[5] = 2.0f * (z * y - w * x);
  m[6] = 2.0f * (x * z - w * y);
  m[7] = 2.0f * (w * x + z * y);
  m[8] = 1.0f - 2.0f * (x * x + y * y);
}

void QuaternionToGLMatrix(float m[16], const float q[4]) {
  float rows[9];
  QuaternionToMatrix(rows, q);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m[4 * row + column] = rows[3 * row + column];
    m[4 * row + 3] = 0.0f;
  }
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
}

}  // namespace AppTools
