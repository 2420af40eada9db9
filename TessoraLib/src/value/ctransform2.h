#pragma once

#include "value/cbox3d.h"
#include "value/cmatrix2.h"
#include "value/cmatrix3.h"
#include "value/cvector2.h"
#include "value/cvector3.h"
#include "value/cvertexio.h"

namespace NTZR {

// The abstract root of the affine transforms (the planar CTransform2 family and
// the 3D kind). Transforms are small values built on the stack and never
// deleted through this base, hence the protected non-virtual destructor.
class CTransform {
 public:
  virtual CVector2 Apply(const CVector2& p) const = 0;
  virtual CVector3 Apply(const CVector3& p) const = 0;
  virtual double GetDeterminant() const = 0;
  // The determinant of the part that acts on the first two coordinates.
  virtual double GetDeterminant2D() const = 0;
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
  // The plane part of a homogeneous matrix: M from the upper-left 2x2 block, T
  // from (m02, m12); the third row is ignored and W is left alone.
  explicit CTransform2(const CMatrix3& matrix);

  CVector2 Apply(const CVector2& p) const override { return m_matrix * p + m_translation; }
  CVector3 Apply(const CVector3& p) const override {
    const CVector2 uv = Apply(p.GetXY());
    return {uv.x, uv.y, m_scaleW * p.z};
  }
  double GetDeterminant() const override { return m_matrix.Determinant(); }
  // For a planar transform the planar determinant is the whole determinant.
  double GetDeterminant2D() const override { return m_matrix.Determinant(); }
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

  // x -> M^-1 x - M^-1 T, with W scaled by 1 / s. A singular M (determinant
  // not above kGeometryTiny in magnitude) has no inverse: CMatrix2's identity
  // stand-in is used for it, and s = 0 gives an infinite W factor.
  CTransform2 GetInverse() const;

  const CMatrix2& GetMatrix() const { return m_matrix; }
  const CVector2& GetTranslation() const { return m_translation; }
  double GetScaleW() const { return m_scaleW; }

  // Rewrites each record's position p (as a UVW point) blended by its weight
  // w: (1 - w) p + w T(p), or, asDisplacement, the weighted displacement
  // w T(p) - w p for a writer that adds it to the current position.
  void ApplyWeighted(CVertexIOs& records, bool asDisplacement) const;

  // Homogeneous form of the plane transform [[a, b, Tx], [c, d, Ty], [0, 0, 1]]
  // (W's scale is not included).
  CMatrix3 GetMatrix3() const;

 protected:
  CMatrix2 m_matrix;
  CVector2 m_translation;
  double m_scaleW = 1.0;
};

// Rotation by angle (radians, counter-clockwise: U to the right, V up) about
// the centre; W is left alone.
class CRot2 : public CTransform2 {
 public:
  CRot2(double angle, const CVector2& centre);
  CRot2(double angle, double cx, double cy) : CRot2(angle, CVector2(cx, cy)) {}
  using CTransform2::operator=;
};

// Uniform scale by scale about the centre; W is scaled by the same factor.
class CScale2 : public CTransform2 {
 public:
  CScale2(double scale, const CVector2& centre);
  CScale2(double scale, double cx, double cy) : CScale2(scale, CVector2(cx, cy)) {}
  using CTransform2::operator=;
};

// Translation by t; W is left alone.
class CTransl2 : public CTransform2 {
 public:
  explicit CTransl2(const CVector2& t) : CTransform2(t) {}
  CTransl2(double tx, double ty) : CTransform2(CVector2(tx, ty)) {}
  using CTransform2::operator=;
};

// Carries the x/y extent of box from onto that of box to: a scale about from's
// centre, then the move of its centre onto to's centre. A source extent of
// exactly 0 is treated as 1, so a flat box is not blown up to fill the target.
// W is scaled by the mean of the two planar factors. Validity flags are not
// consulted: an empty box is the point at the origin.
class CBoxTransform2 : public CTransform2 {
 public:
  CBoxTransform2(const CBox3D& from, const CBox3D& to);
  using CTransform2::operator=;
};

// An affine transform of 3D space, p -> M p + T, for UVW or XYZ positions.
// Unlike the planar kind, a default transform is not the identity: its
// matrix and translation are zero, so it maps every point to the origin;
// callers set the matrix (CMatrix3::SetIdentity) before writing a
// translation.
class CTransform3 : public CTransform {
 public:
  CTransform3() = default;
  CTransform3(const CTransform3&) = default;
  CTransform3(const CMatrix3& matrix, const CVector3& translation)
      : m_matrix(matrix), m_translation(translation) {}
  // The scale by diag(scale) about centre: M = diag(scale), T = centre - M centre.
  CTransform3(const CVector3& scale, const CVector3& centre);

  // A bare 2D point has no third coordinate to act on: it is returned as is.
  CVector2 Apply(const CVector2& p) const override { return p; }
  CVector3 Apply(const CVector3& p) const override { return m_matrix * p + m_translation; }
  double GetDeterminant() const override { return m_matrix.Determinant(); }
  // m00 m11 - m01 m10.
  double GetDeterminant2D() const override {
    return m_matrix(0, 0) * m_matrix(1, 1) - m_matrix(0, 1) * m_matrix(1, 0);
  }
  void GetGLMatrix(double matrix[16]) const override;
  void GetMatrix4(double matrix[16]) const override;

  // The transform that applies other first and this second (always a plain
  // CTransform3).
  virtual CTransform3 Compose(const CTransform3& other) const {
    return CTransform3(m_matrix * other.m_matrix, m_matrix * other.m_translation + m_translation);
  }
  // Copies M and T; the target keeps its own kind.
  virtual CTransform3& operator=(const CTransform3& other) {
    m_matrix = other.m_matrix;
    m_translation = other.m_translation;
    return *this;
  }

  const CMatrix3& GetMatrix() const { return m_matrix; }
  CMatrix3& GetMatrixRef() { return m_matrix; }
  const CVector3& GetTranslation() const { return m_translation; }
  CVector3& GetTranslationRef() { return m_translation; }

 protected:
  CMatrix3 m_matrix;
  CVector3 m_translation;
};

// Carries box from onto box to on all three axes: p -> diag(s) (p - c_from) +
// c_to, each factor to's extent over from's, a source extent of exactly 0
// counting as 1. Validity flags are not consulted.
class CBoxTransform3 : public CTransform3 {
 public:
  CBoxTransform3(const CBox3D& from, const CBox3D& to);
  using CTransform3::operator=;
};

}  // namespace NTZR
