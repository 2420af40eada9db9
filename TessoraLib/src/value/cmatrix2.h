#pragma once

#include <cmath>

#include "value/cvector2.h"

namespace NTZR {

// The 2x2 matrix [[a, b], [c, d]]. Default construction gives the identity.
class CMatrix2 {
 public:
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;

  CMatrix2() = default;
  // The two vectors are the columns.
  CMatrix2(const CVector2& columnX, const CVector2& columnY)
      : a(columnX.x), b(columnY.x), c(columnX.y), d(columnY.y) {}

  CMatrix2 operator*(const CMatrix2& other) const {
    return CMatrix2({a * other.a + b * other.c, c * other.a + d * other.c},
                    {a * other.b + b * other.d, c * other.b + d * other.d});
  }
  CVector2 operator*(const CVector2& v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }
  CMatrix2 operator*(double factor) const {
    return CMatrix2({a * factor, c * factor}, {b * factor, d * factor});
  }
  // this = this * other
  CMatrix2& operator*=(const CMatrix2& other) { return *this = *this * other; }
  CMatrix2& operator*=(double factor) { return *this = *this * factor; }
  CMatrix2 operator+(const CMatrix2& other) const {
    return CMatrix2({a + other.a, c + other.c}, {b + other.b, d + other.d});
  }

  double Determinant() const { return a * d - b * c; }

  // The inverse. A determinant whose magnitude is not above kGeometryTiny (or
  // is NaN) sets singular and gives the identity, which existing callers use as
  // a harmless stand-in; callers that must not silently continue test the flag.
  CMatrix2 Inverse(bool& singular) const {
    const double determinant = Determinant();
    singular = !(std::abs(determinant) > kGeometryTiny);
    if (singular) return CMatrix2();
    const double factor = 1.0 / determinant;
    return CMatrix2({d * factor, -c * factor}, {-b * factor, a * factor});
  }
  // As above, for callers content with the identity stand-in.
  CMatrix2 Inverse() const {
    bool singular = false;
    return Inverse(singular);
  }
  // The inverse times v: v itself when the matrix is singular (see Inverse).
  CVector2 Solve(const CVector2& v, bool& singular) const { return Inverse(singular) * v; }
  CVector2 Solve(const CVector2& v) const { return Inverse() * v; }

  bool IsIdentity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0; }
  void Transpose() {
    const double upper = b;
    b = c;
    c = upper;
  }

  // The nearest rotation-and-scale matrix [[s, -r], [r, s]] with s = (a + d)/2
  // and r = (c - b)/2. With normalize, a pure rotation: each column divided by
  // its length, unless that length is at most kGeometryTiny.
  CMatrix2 ClosestSimilarity(bool normalize) const {
    double s = (a + d) / 2.0;
    double r = (c - b) / 2.0;
    if (normalize) {
      const double length = std::sqrt(s * s + r * r);
      if (length > kGeometryTiny) {
        s /= length;
        r /= length;
      }
    }
    return CMatrix2({s, r}, {-r, s});
  }
};

}  // namespace NTZR
