#pragma once

#include "value/cbox3d.h"
#include "value/cmatrix2.h"
#include "value/cmatrix3.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

namespace NTZR {

// The abstract root of the affine transforms (the planar CTransform2 family and
// the 3D kind). Transforms are small values built on the stack and never
// deleted through this base, hence the protected non-virtual destructor.
class CTransform {
 public:
  virtual CVector2 Apply(const CVector2& p) const = 0;
  virtual CVector3 Apply(const CVector3& p) const = 0;
  virtual double GetDeterminant() const = 0;
  virtual double GetDeterminantUV() const = 0;
  // The 4x4 matrix in column-major order (OpenGL's layout).
  virtual void GetGLMatrix(double matrix[16]) const = 0;
  // The same 4x4 matrix in row-major order.
  virtual void GetMatrix4(double matrix[16]) const = 0;

 protected:
  CTransform() = default;
  CTransform(const CTransform&) = default;
  CTransform& operator=(const CTransform&) = default;
  ~CTransform() = default;
};

// An affine transform of the UV plane, p -> M p + T, that also scales the third
// (W) coordinate of a UVW position by s. The kinds below differ only in how they
// are built; once built they all behave as this class.
class CTransform2 : public CTransform {
 public:
  // The identity.
  CTransform2() = default;
  CTransform2(const CTransform2&) = default;
  // The translation by t.
  explicit CTransform2(const CVector2& translation) : m_translation(translation) {}
  // Rotation by angle (radians, counter-clockwise) about centre, then translation.
  CTransform2(double angle, const CVector2& centre, const CVector2& translation);
  // Scale along U and V, then rotation, both about centre, then translation. W
  // is scaled by scaleU * scaleV.
  CTransform2(double scaleU, double scaleV, double angle, const CVector2& centre,
              const CVector2& translation);

  CVector2 Apply(const CVector2& p) const override { return m_matrix * p + m_translation; }
  CVector3 Apply(const CVector3& p) const override {
    const CVector2 uv = Apply(p.GetXY());
    return {uv.x, uv.y, m_scaleW * p.z};
  }
  double GetDeterminant() const override { return m_matrix.Determinant(); }
  // For a planar transform the planar determinant is the whole determinant.
  double GetDeterminantUV() const override { return m_matrix.Determinant(); }
  // [[a, b, 0, Tx], [c, d, 0, Ty], [0, 0, 1, 0], [0, 0, 0, 1]]: the plane only,
  // W's scale is not part of it.
  void GetGLMatrix(double matrix[16]) const override;
  void GetMatrix4(double matrix[16]) const override;

  // Copies M, T and s; the target keeps its own kind.
  virtual CTransform2& operator=(const CTransform2& other) {
    m_matrix = other.m_matrix;
    m_translation = other.m_translation;
    m_scaleW = other.m_scaleW;
    return *this;
  }

  // The transform that applies other first and this second, always a plain
  // CTransform2 whatever the kinds of the operands.
  virtual CTransform2 Compose(const CTransform2& other) const {
    CTransform2 result;
    result.m_matrix = m_matrix * other.m_matrix;
    result.m_translation = m_matrix * other.m_translation + m_translation;
    result.m_scaleW = other.m_scaleW * m_scaleW;
    return result;
  }

  // Homogeneous form of the plane transform [[a, b, Tx], [c, d, Ty], [0, 0, 1]]
  // (W's scale is not included).
  CMatrix3 GetMatrix3() const;

 protected:
  CMatrix2 m_matrix;
  CVector2 m_translation;
  double m_scaleW = 1.0;
};

// Rotation by angle (radians, counter-clockwise) about (cx, cy).
class CRot2 : public CTransform2 {
 public:
  CRot2(double angle, double cx, double cy);
  using CTransform2::operator=;
};

// Uniform scale by scale about (cx, cy); W is scaled by the same factor.
class CScale2 : public CTransform2 {
 public:
  CScale2(double scale, double cx, double cy);
  using CTransform2::operator=;
};

// Translation by (tx, ty).
class CTransl2 : public CTransform2 {
 public:
  CTransl2(double tx, double ty) : CTransform2(CVector2(tx, ty)) {}
  using CTransform2::operator=;
};

// Carries the x/y extent of box from onto that of box to: a scale about from's
// centre, then the move of its centre onto to's centre. A source extent of
// exactly 0 is treated as 1, so a flat box is not blown up to fill the target.
// W is scaled by the mean of the two planar factors. Validity flags are not
// consulted.
class CBoxTransform2 : public CTransform2 {
 public:
  CBoxTransform2(const CBox3D& from, const CBox3D& to);
  using CTransform2::operator=;
};

}  // namespace NTZR
