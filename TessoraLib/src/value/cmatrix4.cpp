/*
 * Implements the 4x4 matrix on one row-by-row array: building, comparing, adding, multiplying,
 * inverting and making rotations. Solve chains Inverse and Multiply, so the singular flag set by
 * Inverse also decides whether the vector from Solve means anything. Products and inverses are
 * built in a fresh matrix, leaving the operands unchanged.
 */
#include "value/cmatrix4.h"

#include <cmath>

namespace NTZR {

CMatrix4::CMatrix4(const CVector4& a, const CVector4& b, const CVector4& c, const CVector4& d) {
  // Row r collects component r of each vector, which places the vectors side by side as columns.
  for (unsigned r = 0; r < 4; ++r) {
    m[4 * r] = a.Get(r);
    m[4 * r + 1] = b.Get(r);
    m[4 * r + 2] = c.Get(r);
    m[4 * r + 3] = d.Get(r);
  }
}

CMatrix4 CMatrix4::Identity() {
  CMatrix4 identity;
  // The diagonal element (i, i) sits at 4i + i, hence the indices 0, 5, 10 and 15.
  for (unsigned i = 0; i < 4; ++i) identity.m[5 * i] = 1.0;
  return identity;
}

bool CMatrix4::operator==(const CMatrix4& other) const {
  for (unsigned i = 0; i < 16; ++i) {
    // Exact comparison without tolerance: rounding differences count as unequal, and a matrix
    // holding a NaN is not even equal to itself.
    if (m[i] != other.m[i]) return false;
  }
  return true;
}

CMatrix4& CMatrix4::Add(const CMatrix4& other) {
  // Element i of other is read before element i of this is written, so adding
  // a matrix to itself doubles it.
  for (unsigned i = 0; i < 16; ++i) m[i] += other.m[i];
  return *this;
}

CVector4 CMatrix4::Multiply(const CVector4& v) const {
  CVector4 product;
  for (unsigned r = 0; r < 4; ++r) {
    double sum = 0.0;
    for (unsigned c = 0; c < 4; ++c) sum += m[4 * r + c] * v.Get(c);
    product[r] = sum;
  }
  return product;
}

CMatrix4 CMatrix4::operator*(const CMatrix4& other) const {
  CMatrix4 product;
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      double sum = 0.0;
      // Row r of this against column c of other; k steps along the row by 1 and down the column by
      // 4.
      for (unsigned k = 0; k < 4; ++k) sum += m[4 * r + k] * other.m[4 * k + c];
      product.m[4 * r + c] = sum;
    }
  }
  return product;
}

CMatrix4 CMatrix4::Inverse(double epsilon, bool& singular) const {
  // Cofactors from the 2x2 minors of the top two rows (s) and of the bottom
  // two rows (c): Laplace expansion along row pairs, 12 minors instead of 16
  // 3x3 determinants.
  const double* a = m;
  const double s0 = a[0] * a[5] - a[4] * a[1];
  const double s1 = a[0] * a[6] - a[4] * a[2];
  const double s2 = a[0] * a[7] - a[4] * a[3];
  const double s3 = a[1] * a[6] - a[5] * a[2];
  const double s4 = a[1] * a[7] - a[5] * a[3];
  const double s5 = a[2] * a[7] - a[6] * a[3];
  // Minors s and c with the same number use the same column pair, in the order 01, 02, 03, 12, 13,
  // 23. Numbers adding up to 5 therefore cover all four columns, as s0 and c5 do.
  const double c5 = a[10] * a[15] - a[14] * a[11];
  const double c4 = a[9] * a[15] - a[13] * a[11];
  const double c3 = a[9] * a[14] - a[13] * a[10];
  const double c2 = a[8] * a[15] - a[12] * a[11];
  const double c1 = a[8] * a[14] - a[12] * a[10];
  const double c0 = a[8] * a[13] - a[12] * a[9];

  CMatrix4 adjugate;
  double* b = adjugate.m;
  // The first two columns of the adjugate leave out a top row, so they need the bottom minors c;
  // the last two need s. For the diagonal 2, 4, 5, 10, c5 is 50 and b[0] is 4 * 50 = 200; the
  // determinant is 2 * 200 = 400, and scaling gives 0.5.
  b[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  b[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  b[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  b[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  b[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  b[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  b[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  b[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  b[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  b[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  b[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  b[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  b[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  b[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  b[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  b[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;

  // First row of this against the first column of the adjugate.
  const double determinant = a[0] * b[0] + a[1] * b[4] + a[2] * b[8] + a[3] * b[12];
  // The determinant grows with the fourth power of the scale: 0.01 times the identity gives 1e-8.
  // epsilon has to suit the size of the elements and be positive, or an exact zero passes the
  // test.
  singular = -epsilon < determinant && determinant < epsilon;
  if (singular) return adjugate;
  const double factor = 1.0 / determinant;
  for (double& element : adjugate.m) element *= factor;
  return adjugate;
}

CVector4 CMatrix4::Solve(const CVector4& v, bool& singular, double epsilon) const {
  // When singular is set, the result is the unscaled adjugate times v: it can look like an
  // ordinary vector but is not a solution.
  return Inverse(epsilon, singular).Multiply(v);
}

CMatrix4 CMatrix4::MakeRotation(double alpha, double beta) {
  const double ca = std::cos(alpha);
  const double sa = std::sin(alpha);
  const double cb = std::cos(beta);
  const double sb = std::sin(beta);
  // Starts as the zero matrix, so only the rotation block and the corner 1 are written; m[4] and
  // the translation elements stay 0.
  CMatrix4 rotation;
  rotation.m[0] = cb;
  rotation.m[1] = sa * sb;
  rotation.m[2] = ca * sb;
  rotation.m[5] = ca;
  rotation.m[6] = -sa;
  rotation.m[8] = -sb;
  rotation.m[9] = sa * cb;
  rotation.m[10] = ca * cb;
  rotation.m[15] = 1.0;
  return rotation;
}

}  // namespace NTZR
