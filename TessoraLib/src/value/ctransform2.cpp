/*
 * Builds planar and 3D affine transforms and turns them into the matrix layouts other code
 * consumes. The constructors reduce rotation, scale or box fitting to a matrix M plus a
 * translation T, so later calls need only M p + T. A pivot is folded into T as centre - M centre,
 * which is why M has to be complete before T is computed. The box fits go one step further,
 * composing a pure move after a scale about the source centre.
 */
#include "value/ctransform2.h"

#include <cmath>

namespace NTZR {

namespace {

CMatrix2 RotationMatrix(double angle) {
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  return CMatrix2({cosine, sine}, {-sine, cosine});
}

// centre - M centre: the translation that keeps centre fixed under M.
CVector2 FixedPointTranslation(const CMatrix2& matrix, const CVector2& centre) {
  // For a quarter turn about (1, 0), moved is (0, 1) and the result is (1, -1); adding that to
  // moved gives (1, 0) again.
  const CVector2 moved = matrix * centre;
  return {centre.x - moved.x, centre.y - moved.y};
}

}  // namespace

// m_translation reads m_matrix, which is ready only because the class declares m_matrix first;
// reordering the members would break this.
CTransform2::CTransform2(double angle, const CVector2& centre, const CVector2& translation)
    : m_matrix(RotationMatrix(angle)),
      m_translation(FixedPointTranslation(m_matrix, centre) + translation) {}

// The scale is the right-hand factor, so it acts first, along the unrotated axes. With scaleU 2
// and a quarter turn, (1, 0) goes to (2, 0) and then (0, 2).
CTransform2::CTransform2(double scaleU, double scaleV, double angle, const CVector2& centre,
                         const CVector2& translation)
    : m_matrix(RotationMatrix(angle) * CMatrix2({scaleU, 0.0}, {0.0, scaleV})),
      m_translation(translation + FixedPointTranslation(m_matrix, centre)),
      m_scaleW(scaleU * scaleV) {}

CTransform2::CTransform2(const CMatrix3& matrix)
    : m_matrix({matrix(0, 0), matrix(1, 0)}, {matrix(0, 1), matrix(1, 1)}),
      m_translation(matrix(0, 2), matrix(1, 2)) {}

void CTransform2::ApplyWeighted(CVertexIOs& records, bool asDisplacement) const {
  for (CVertexIO& record : records) {
    const CVector3 p = record.xyz;
    const CVector3 moved = Apply(p);
    const double w = record.weight;
    // With p.x = 2, moved.x = 6 and w = 0.25, the blend stores 3 and the displacement stores 1.
    // Weights are not clamped, so values outside 0 to 1 extrapolate.
    record.xyz = asDisplacement ? moved * w - p * w : p * (1.0 - w) + moved * w;
  }
}

CTransform2 CTransform2::GetInverse() const {
  CTransform2 inverse;
  inverse.m_matrix = m_matrix.Inverse();
  // Solving q = M p + T for p gives M^-1 q - M^-1 T, so the translation must go through the
  // inverted matrix before it is negated.
  const CVector2 moved = inverse.m_matrix * m_translation;
  inverse.m_translation = CVector2(-moved.x, -moved.y);
  inverse.m_scaleW = 1.0 / m_scaleW;
  return inverse;
}

void CTransform2::GetGLMatrix(double matrix[16]) const {
  const double columnMajor[16] = {m_matrix.a,
                                  m_matrix.c,
                                  0.0,
                                  0.0,  //
                                  m_matrix.b,
                                  m_matrix.d,
                                  0.0,
                                  0.0,  //
                                  0.0,
                                  0.0,
                                  1.0,
                                  0.0,  //
                                  m_translation.x,
                                  m_translation.y,
                                  0.0,
                                  1.0};
  for (int i = 0; i < 16; ++i) matrix[i] = columnMajor[i];
}

void CTransform2::GetMatrix4(double matrix[16]) const {
  const double rowMajor[16] = {m_matrix.a, m_matrix.b, 0.0, m_translation.x,  //
                               m_matrix.c, m_matrix.d, 0.0, m_translation.y,  //
                               0.0,        0.0,        1.0, 0.0,              //
                               0.0,        0.0,        0.0, 1.0};
  for (int i = 0; i < 16; ++i) matrix[i] = rowMajor[i];
}

CMatrix3 CTransform2::GetMatrix3() const {
  // The vectors are columns. W's scale is dropped, so a CTransform2 rebuilt from this matrix has a
  // W factor of 1.
  return CMatrix3(CVector3(m_matrix.a, m_matrix.c, 0.0), CVector3(m_matrix.b, m_matrix.d, 0.0),
                  CVector3(m_translation.x, m_translation.y, 1.0));
}

CRot2::CRot2(double angle, const CVector2& centre) {
  m_matrix = RotationMatrix(angle);
  m_translation = FixedPointTranslation(m_matrix, centre);
}

CScale2::CScale2(double scale, const CVector2& centre) {
  m_matrix = CMatrix2({scale, 0.0}, {0.0, scale});
  m_translation = FixedPointTranslation(m_matrix, centre);
  // W gets scale once, whereas the two-factor constructor of CTransform2 would give scale * scale:
  // 2 here against 4 for a factor of 2.
  m_scaleW = scale;
}

CBoxTransform2::CBoxTransform2(const CBox3D& from, const CBox3D& to) {
  const CVector3 fromCentre = from.GetCenter();
  const CVector3 toCentre = to.GetCenter();
  const double fromSizeX = from.GetSizeX() == 0.0 ? 1.0 : from.GetSizeX();
  const double fromSizeY = from.GetSizeY() == 0.0 ? 1.0 : from.GetSizeY();
  const double scaleX = to.GetSizeX() / fromSizeX;
  const double scaleY = to.GetSizeY() / fromSizeY;

  // The scale about from's centre is built in place, then the move composed after it.
  m_matrix = CMatrix2({scaleX, 0.0}, {0.0, scaleY});
  // For x from 0..2 to 10..16, the factor is 3 and this gives 1 - 3 = -2. The move adds 13 - 1 =
  // 12, so T is 10, taking 0 to 10 and 2 to 16.
  m_translation = FixedPointTranslation(m_matrix, fromCentre.GetXY());
  m_scaleW = (scaleX + scaleY) * 0.5;
  const CTransl2 move(toCentre.x - fromCentre.x, toCentre.y - fromCentre.y);
  // Compose returns a separate value, so reading this object while assigning to it is harmless.
  // The move's W factor is 1, which preserves the mean set above.
  CTransform2::operator=(move.Compose(*this));
}

CTransform3::CTransform3(const CVector3& scale, const CVector3& centre) {
  // Only the diagonal is written; the off-diagonal entries rely on the default matrix being zero.
  m_matrix(0, 0) = scale.x;
  m_matrix(1, 1) = scale.y;
  m_matrix(2, 2) = scale.z;
  m_translation = centre - m_matrix * centre;
}

void CTransform3::GetGLMatrix(double matrix[16]) const {
  for (unsigned column = 0; column < 3; ++column) {
    for (unsigned row = 0; row < 3; ++row) matrix[4 * column + row] = m_matrix(row, column);
    matrix[4 * column + 3] = 0.0;
  }
  for (unsigned row = 0; row < 3; ++row) matrix[12 + row] = m_translation[row];
  matrix[15] = 1.0;
}

void CTransform3::GetMatrix4(double matrix[16]) const {
  for (unsigned row = 0; row < 3; ++row) {
    for (unsigned column = 0; column < 3; ++column)
      matrix[4 * row + column] = m_matrix(row, column);
    matrix[4 * row + 3] = m_translation[row];
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
}

CBoxTransform3::CBoxTransform3(const CBox3D& from, const CBox3D& to) {
  const CVector3 fromCentre = from.GetCenter();
  const CVector3 toCentre = to.GetCenter();
  const CVector3 fromSize(from.GetSizeX(), from.GetSizeY(), from.GetSizeZ());
  const CVector3 toSize(to.GetSizeX(), to.GetSizeY(), to.GetSizeZ());
  CVector3 scale;
  for (unsigned axis = 0; axis < 3; ++axis) {
    // The test is exact, so a tiny nonzero extent still yields a large factor.
    const double extent = fromSize[axis] == 0.0 ? 1.0 : fromSize[axis];
    scale[axis] = toSize[axis] / extent;
  }
  const CTransform3 fit(scale, fromCentre);
  CTransform3 move;
  // Without the identity, the zero default matrix would wipe out fit in Compose and send each
  // point to the same place.
  move.GetMatrixRef().SetIdentity();
  move.GetTranslationRef() = toCentre - fromCentre;
  CTransform3::operator=(move.Compose(fit));
}

}  // namespace NTZR
