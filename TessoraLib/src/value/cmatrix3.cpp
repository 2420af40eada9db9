/*
 * Holds the parts of the 3x3 matrix that are too long for the header: construction from flat
 * lists, rotation, inversion and text streaming. All of them work on the same row-by-row array, so
 * list order, stream order and index order agree.
 */
#include "value/cmatrix3.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "value/cex.h"

namespace NTZR {

namespace {

template <typename T>
void AssignFrom(const std::vector<T>& values, CMatrix3& matrix, const char* message) {
  // Checked before any element is read, so a short list is never indexed past its end.
  if (values.size() != 9) NTZR_THROW_CODE_EX(message);
  for (unsigned i = 0; i < 9; ++i) matrix[i] = static_cast<double>(values[i]);
}

}  // namespace

CMatrix3::CMatrix3(const std::vector<int>& values) {
  AssignFrom(values, *this, "CMatrix3 needs vector<int> of size 9");
}

CMatrix3::CMatrix3(const std::vector<float>& values) {
  AssignFrom(values, *this, "CMatrix3 needs vector<float> of size 9");
}

CMatrix3::CMatrix3(const std::vector<double>& values) {
  AssignFrom(values, *this, "CMatrix3 needs vector<double> of size 9");
}

// Writes all nine elements, so earlier contents do not matter. With angleX a quarter turn and
// angleY 0, cx is 0 and sx is 1, so the y axis maps to column 1, (0, 0, 1).
void CMatrix3::SetRotation(double angleX, double angleY) {
  const double cx = std::cos(angleX);
  const double sx = std::sin(angleX);
  const double cy = std::cos(angleY);
  const double sy = std::sin(angleY);
  // Ry(angleY) * Rx(angleX)
  m[0] = cy;
  m[1] = sx * sy;
  m[2] = cx * sy;
  m[3] = 0.0;
  m[4] = cx;
  m[5] = -sx;
  m[6] = -sy;
  m[7] = sx * cy;
  m[8] = cx * cy;
}

CMatrix3 CMatrix3::Inverse(bool& singular, double eps) const {
  const double determinant = Determinant();
  // eps must be positive: with 0 the strict test never holds and a zero determinant would be
  // divided by. The determinant grows with the cube of the scale, so 0.01 times the identity gives
  // 1e-6.
  singular = -eps < determinant && determinant < eps;
  CMatrix3 inverse;
  if (singular) return inverse;
  const double factor = 1.0 / determinant;
  // Adjugate: element (r, c) is the cofactor of (c, r).
  inverse.m[0] = (m[4] * m[8] - m[5] * m[7]) * factor;
  inverse.m[1] = (m[2] * m[7] - m[1] * m[8]) * factor;
  inverse.m[2] = (m[1] * m[5] - m[2] * m[4]) * factor;
  inverse.m[3] = (m[5] * m[6] - m[3] * m[8]) * factor;
  inverse.m[4] = (m[0] * m[8] - m[2] * m[6]) * factor;
  inverse.m[5] = (m[2] * m[3] - m[0] * m[5]) * factor;
  inverse.m[6] = (m[3] * m[7] - m[4] * m[6]) * factor;
  inverse.m[7] = (m[1] * m[6] - m[0] * m[7]) * factor;
  inverse.m[8] = (m[0] * m[4] - m[1] * m[3]) * factor;
  return inverse;
}

std::ostream& operator<<(std::ostream& stream, const CMatrix3& matrix) {
  for (double element : matrix.m) stream << element << ' ';
  return stream;
}

// After a failed read the elements already extracted stay overwritten, so the caller has to test
// the stream.
std::istream& operator>>(std::istream& stream, CMatrix3& matrix) {
  for (double& element : matrix.m) stream >> element;
  return stream;
}

}  // namespace NTZR
