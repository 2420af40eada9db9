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
  const CVector2 moved = matrix * centre;
  return {centre.x - moved.x, centre.y - moved.y};
}

}  // namespace

CTransform2::CTransform2(double angle, const CVector2& centre, const CVector2& translation)
    : m_matrix(RotationMatrix(angle)),
      m_translation(FixedPointTranslation(m_matrix, centre) + translation) {}

CTransform2::CTransform2(double scaleU, double scaleV, double angle, const CVector2& centre,
                         const CVector2& translation)
    : m_matrix(RotationMatrix(angle) * CMatrix2({scaleU, 0.0}, {0.0, scaleV})),
      m_translation(translation + FixedPointTranslation(m_matrix, centre)),
      m_scaleW(scaleU * scaleV) {}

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
  return CMatrix3(CVector3(m_matrix.a, m_matrix.c, 0.0), CVector3(m_matrix.b, m_matrix.d, 0.0),
                  CVector3(m_translation.x, m_translation.y, 1.0));
}

CRot2::CRot2(double angle, double cx, double cy) {
  m_matrix = RotationMatrix(angle);
  m_translation = FixedPointTranslation(m_matrix, {cx, cy});
}

CScale2::CScale2(double scale, double cx, double cy) {
  m_matrix = CMatrix2({scale, 0.0}, {0.0, scale});
  m_translation = FixedPointTranslation(m_matrix, {cx, cy});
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
  m_translation = FixedPointTranslation(m_matrix, fromCentre.GetXY());
  m_scaleW = (scaleX + scaleY) * 0.5;
  const CTransl2 move(toCentre.x - fromCentre.x, toCentre.y - fromCentre.y);
  CTransform2::operator=(move.Compose(*this));
}

}  // namespace NTZR
