/*
 * Small numeric helpers: mapping between ranges, fitting a line through two points, packing colour
 * channels, rounding, and solving or inverting small linear systems. Each function works from its
 * arguments alone and keeps no state. The two solvers report a zero determinant by returning
 * false, while the range and line helpers divide without a check and leave distinct endpoints to
 * the caller.
 */
#include "value/nmathtools.h"

#include <cmath>

namespace NTZR {

// Maps [a, b] linearly onto [c, d]: x = 5 from [0, 10] to [100, 200] gives 0.5 * 100 + 100 = 150.
// The clamp tests assume a < b; without clamp, an x outside the range extrapolates. A NaN x passes
// both tests and stays NaN.
double Remap(double x, double a, double b, double c, double d, bool clamp) {
  if (clamp) {
    if (x < a) return c;
    if (x > b) return d;
  }
  return (x - a) / (b - a) * (d - c) + c;
}

// The line through (x0, y0) and (x1, y1). Points (1, 5) and (3, 9) give slope 4 / 2 = 2 and
// intercept 5 - 4 * 1 / 2 = 3. x0 and x1 must differ.
void LinearCoefficients(double x0, double x1, double y0, double y1, double& slope,
                        double& intercept) {
  slope = (y1 - y0) / (x1 - x0);
  intercept = y0 - (y1 - y0) * x0 / (x1 - x0);
}

// Red takes the lowest byte and alpha the highest, so (1, 2, 3, 4) packs to 0x04030201. The masks
// keep an oversized channel from spilling into its neighbour; 256 wraps to 0.
std::uint32_t PackRGBA(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}

// Halves move away from zero: 2.5 becomes trunc(3.0) = 3 and -2.5 becomes -3.
double Round(double x) {
  // From 2^52 on every double is a whole number, and adding 0.5 could round
  // up to the next even one.
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52
  if (!(std::fabs(x) < kAllWhole)) return x;        // also infinities and NaN
  // Adding +0.0 turns the -0 that trunc gives for (-0.5, 0] into 0.
  return (x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5)) + 0.0;
}

// Solves a*x + b*y = c and d*x + e*y = f by Cramer's rule. For x + 2y = 5 and 3x + 4y = 11, det =
// 4 - 6 = -2, x = (20 - 22) / -2 = 1 and y = (11 - 15) / -2 = 2.
bool Solve2x2(double a, double b, double c, double d, double e, double f, double& x, double& y) {
  const double det = a * e - b * d;
  // Only an exact zero is rejected; a nearly singular system still yields a result, possibly a
  // very large one.
  if (det == 0.0) {
    x = 0.0;
    y = 0.0;
    return false;
  }
  const double invDet = 1.0 / det;
  x = (c * e - b * f) * invDet;
  y = (a * f - c * d) * invDet;
  return true;
}

// Row-major and column-major input both work, because the inverse of a transpose is the transpose
// of the inverse; out uses the same layout as m.
bool InvertMatrix4x4(const double m[16], double out[16]) {
  // Cofactors of m, transposed (the adjugate), each from its 3x3 minor.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // Expands along the first four elements, reusing cofactors already computed. For twice the
  // identity, inv[0] = 8 and det = 2 * 8 = 16, so out[0] becomes 8 / 16 = 0.5.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0) return false;

  const double invDet = 1.0 / det;
  // out is written only after every read of m, so both may be the same array, and a singular
  // matrix leaves out untouched.
  for (int i = 0; i < 16; ++i) out[i] = inv[i] * invDet;
  return true;
}

}  // namespace NTZR
