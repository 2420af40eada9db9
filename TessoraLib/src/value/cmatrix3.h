#pragma once

#include <iosfwd>
#include <vector>

#include "value/cvector3.h"

namespace NTZR {

// A 3x3 matrix stored row by row: element (r, c) is m[3r + c]. Default
// construction gives the zero matrix, not the identity.
class CMatrix3 {
 public:
  double m[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

  CMatrix3() = default;
  // The three vectors are the columns.
  CMatrix3(const CVector3& columnX, const CVector3& columnY, const CVector3& columnZ) {
    SetColumns(columnX, columnY, columnZ);
  }
  // Exactly nine elements, row by row; any other size throws CCodeEx.
  explicit CMatrix3(const std::vector<int>& values);
  explicit CMatrix3(const std::vector<float>& values);
  explicit CMatrix3(const std::vector<double>& values);

  void SetColumns(const CVector3& columnX, const CVector3& columnY, const CVector3& columnZ) {
    m[0] = columnX.x;
    m[1] = columnY.x;
    m[2] = columnZ.x;
    m[3] = columnX.y;
    m[4] = columnY.y;
    m[5] = columnZ.y;
    m[6] = columnX.z;
    m[7] = columnY.z;
    m[8] = columnZ.z;
  }
  void SetIdentity() {
    for (double& element : m) element = 0.0;
    m[0] = m[4] = m[8] = 1.0;
  }

  double& operator[](unsigned index) { return m[index]; }
  double operator[](unsigned index) const { return m[index]; }
  // Element (row, column); the indices are not checked.
  double& operator()(unsigned row, unsigned column) { return m[3 * row + column]; }
  double operator()(unsigned row, unsigned column) const { return m[3 * row + column]; }

  bool operator==(const CMatrix3& other) const {
    for (unsigned i = 0; i < 9; ++i) {
      if (m[i] != other.m[i]) return false;
    }
    return true;
  }

  // this * other
  CMatrix3 operator*(const CMatrix3& other) const {
    CMatrix3 product;
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 3; ++c) {
        product.m[3 * r + c] =
            m[3 * r] * other.m[c] + m[3 * r + 1] * other.m[3 + c] + m[3 * r + 2] * other.m[6 + c];
      }
    }
    return product;
  }
  // this * v
  CVector3 operator*(const CVector3& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
  }
  CMatrix3& operator*=(double factor) {
    for (double& element : m) element *= factor;
    return *this;
  }
  // Unguarded: a zero divisor gives infinities or NaNs.
  CMatrix3& operator/=(double divisor) {
    for (double& element : m) element /= divisor;
    return *this;
  }
  CMatrix3& operator+=(const CMatrix3& other) {
    for (unsigned i = 0; i < 9; ++i) m[i] += other.m[i];
    return *this;
  }

  // Cofactor expansion along the first column.
  double Determinant() const {
    return (m[4] * m[8] - m[5] * m[7]) * m[0] - (m[1] * m[8] - m[2] * m[7]) * m[3] +
           (m[1] * m[5] - m[2] * m[4]) * m[6];
  }

  CVector3 GetColumnX() const { return {m[0], m[3], m[6]}; }
  CVector3 GetColumnY() const { return {m[1], m[4], m[7]}; }
  CVector3 GetColumnZ() const { return {m[2], m[5], m[8]}; }

  CMatrix3 Transposed() const {
    CMatrix3 transposed;
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 3; ++c) transposed.m[3 * c + r] = m[3 * r + c];
    }
    return transposed;
  }

  // this = a * transpose(b)
  void OuterProduct(const CVector3& a, const CVector3& b) {
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 3; ++c) m[3 * r + c] = a[r] * b[c];
    }
  }

  // The rotation about x by angleX followed by the rotation about y by angleY
  // (a column vector is turned about x first).
  void SetRotation(double angleX, double angleY);

  // The inverse (adjugate / determinant). A determinant strictly between -eps
  // and eps sets singular and returns the zero matrix; otherwise singular is
  // cleared.
  CMatrix3 Inverse(bool& singular, double eps) const;
};

// Text form of a matrix3d value: the nine elements row by row, each followed by
// one blank, in the stream's current number format.
std::ostream& operator<<(std::ostream& stream, const CMatrix3& matrix);
std::istream& operator>>(std::istream& stream, CMatrix3& matrix);

}  // namespace NTZR
