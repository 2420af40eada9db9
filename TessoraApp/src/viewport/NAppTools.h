#pragma once

// The quaternion trackball of the viewports' camera. Quaternions are four
// floats (x, y, z, w), w the scalar part; points are in normalised window
// coordinates: x from -1 at the left edge to 1 at the right, y from -1 at the
// bottom to 1 at the top.
//
// After K. Shoemake, "ARCBALL: a user interface for specifying
// three-dimensional orientation using a mouse" (Graphics Interface 1992),
// with the sphere continued by a hyperbolic sheet beyond 1/sqrt(2) of its
// radius so that points outside the ball still turn smoothly.
//
// GUI thread only: AddQuaternions keeps a process-wide call counter.
namespace AppTools {

// The radius of the trackball sphere in normalised window units.
constexpr float kTrackballRadius = 0.8f;

// The rotation q that drags p1 to p2; the identity (0, 0, 0, 1) when the two
// points are equal. Points farther apart than the ball's diameter give a
// half turn.
void Trackball(float q[4], float p1x, float p1y, float p2x, float p2y);

// The height of the trackball surface of radius r above (x, y): on the sphere
// near the centre, on the hyperbolic sheet z = r^2 / (2 d) farther out.
float ProjectToSphere(float r, float x, float y);

// The rotation by angle (radians) about axis; axis is normalised in place and
// must not be the zero vector.
void AxisToQuaternion(float axis[3], float angle, float q[4]);

// dest = the rotation q1 followed by q2 (the product q2 q1); dest may be q2.
// Every 98th call renormalises dest, so that a long chain of small steps
// does not drift away from a rotation.
void AddQuaternions(const float q1[4], const float q2[4], float dest[4]);

// Scales q to length 1. q must not be the zero quaternion.
void NormalizeQuaternion(float q[4]);

// The row-major 3x3 rotation matrix of the unit quaternion q: element k at
// row k / 3, column k % 3.
void QuaternionToMatrix(float m[9], const float q[4]);

// The rows of QuaternionToMatrix, each followed by 0, then (0, 0, 0, 1):
// sixteen values for glMultMatrixf, which reads them column by column and so
// applies the transpose.
void QuaternionToGLMatrix(float m[16], const float q[4]);

}  // namespace AppTools
