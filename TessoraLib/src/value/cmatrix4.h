#pragma once

#include "value/cvector4.h"

namespace NTZR {

// A 4x4 matrix of doubles stored row by row: element (r, c) is m[4r + c].
// Default construction gives the zero matrix. Serves the Newton steps of the
// normal-cone fit and the quadric error matrices of the skeleton.
class CMatrix4 {
 public:
  double m[16] = {};

  CMatrix4() = default;
  // The four vectors are the columns 0 to 3.
  CMatrix4(const CVector4& a, const CVector4& b, const CVector4& c, const CVector4& d);

  static CMatrix4 Identity();

  // Element (row, column); the indices are not checked.
  double& At(unsigned row, unsigned column) { return m[4 * row + column]; }
  double At(unsigned row, unsigned column) const { return m[4 * row + column]; }

  bool operator==(const CMatrix4& other) const;

  // this += other, element by element; other may be this.
  CMatrix4& Add(const CMatrix4& other);
  // this * v
  CVector4 Multiply(const CVector4& v) const;
  // this * other
  CMatrix4 operator*(const CMatrix4& other) const;

  // The adjugate divided by the determinant. A determinant strictly between
  // -epsilon and epsilon sets singular and returns the unscaled adjugate;
  // otherwise singular is cleared.
  CMatrix4 Inverse(double epsilon, bool& singular) const;
  // Inverse(epsilon, singular) * v; the caller tests singular.
  CVector4 Solve(const CVector4& v, bool& singular, double epsilon) const;

  // The homogeneous rotation Ry(beta) * Rx(alpha): a column vector is turned
  // about x by alpha first, then about y by beta.
  static CMatrix4 MakeRotation(double alpha, double beta);
};

}  // namespace NTZR
