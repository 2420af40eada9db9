#pragma once

#include <iosfwd>
#include <vector>

#include "value/cbox2d.h"
#include "value/cvector3.h"

namespace NTZR {

// An axis-aligned box with the same conventions as CBox2D: invalid means empty
// with all bounds 0; only IsValid, Extend and equality read the flag.
class CBox3D {
 public:
  CBox3D() = default;
  CBox3D(const CBox3D&) = default;
  CBox3D& operator=(const CBox3D&) = default;
  CBox3D(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
      : m_xmin(xmin),
        m_xmax(xmax),
        m_ymin(ymin),
        m_ymax(ymax),
        m_zmin(zmin),
        m_zmax(zmax),
        m_valid(true) {}
  // From the minimum corner and the maximum corner.
  CBox3D(const CVector3& minimum, const CVector3& maximum)
      : CBox3D(minimum.x, maximum.x, minimum.y, maximum.y, minimum.z, maximum.z) {}
  // Exactly six elements in field order; any other size throws CCodeEx.
  explicit CBox3D(const std::vector<int>& values);
  explicit CBox3D(const std::vector<float>& values);
  explicit CBox3D(const std::vector<double>& values);

  void Clear() { *this = CBox3D(); }
  void Set(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
    *this = CBox3D(xmin, xmax, ymin, ymax, zmin, zmax);
  }

  bool operator==(const CBox3D& other) const {
    return m_xmin == other.m_xmin && m_xmax == other.m_xmax && m_ymin == other.m_ymin &&
           m_ymax == other.m_ymax && m_zmin == other.m_zmin && m_zmax == other.m_zmax &&
           m_valid == other.m_valid;
  }

  bool IsValid() const { return m_valid; }
  void SetValid() { m_valid = true; }

  double GetXMin() const { return m_xmin; }
  double GetXMax() const { return m_xmax; }
  double GetYMin() const { return m_ymin; }
  double GetYMax() const { return m_ymax; }
  double GetZMin() const { return m_zmin; }
  double GetZMax() const { return m_zmax; }
  double GetSizeX() const { return m_xmax - m_xmin; }
  double GetSizeY() const { return m_ymax - m_ymin; }
  double GetSizeZ() const { return m_zmax - m_zmin; }
  CVector3 GetSize() const { return {GetSizeX(), GetSizeY(), GetSizeZ()}; }
  double GetCenterX() const { return (m_xmin + m_xmax) / 2.0; }
  double GetCenterY() const { return (m_ymin + m_ymax) / 2.0; }
  double GetCenterZ() const { return (m_zmin + m_zmax) / 2.0; }
  CVector3 GetCenter() const { return {GetCenterX(), GetCenterY(), GetCenterZ()}; }

  double GetMaxExtent() const {
    int axis = 0;
    return GetMaxExtentAxis(axis);
  }
  // The largest extent and its axis (0, 1 or 2); on equal extents the later
  // axis wins, so a cube reports axis 2.
  double GetMaxExtentAxis(int& axis) const {
    axis = 0;
    double extent = GetSizeX();
    if (GetSizeY() >= extent) {
      axis = 1;
      extent = GetSizeY();
    }
    if (GetSizeZ() >= extent) {
      axis = 2;
      extent = GetSizeZ();
    }
    return extent;
  }

  // 0 to 3 are the rectangle's corners at zmin, 4 to 7 the same at zmax; any
  // other index gives (0, 0, 0).
  CVector3 GetCorner(unsigned index) const {
    switch (index) {
      case 0:
        return {m_xmin, m_ymin, m_zmin};
      case 1:
        return {m_xmax, m_ymin, m_zmin};
      case 2:
        return {m_xmax, m_ymax, m_zmin};
      case 3:
        return {m_xmin, m_ymax, m_zmin};
      case 4:
        return {m_xmin, m_ymin, m_zmax};
      case 5:
        return {m_xmax, m_ymin, m_zmax};
      case 6:
        return {m_xmax, m_ymax, m_zmax};
      case 7:
        return {m_xmin, m_ymax, m_zmax};
      default:
        return {0.0, 0.0, 0.0};
    }
  }

  std::vector<double> ToVector() const { return {m_xmin, m_xmax, m_ymin, m_ymax, m_zmin, m_zmax}; }
  // The x and y bounds, always valid.
  CBox2D GetBox2D() const { return {m_xmin, m_xmax, m_ymin, m_ymax}; }
  // Same minimum corner, every side the largest extent.
  CBox3D GetCubeHull() const {
    const double side = GetMaxExtent();
    return {m_xmin, m_xmin + side, m_ymin, m_ymin + side, m_zmin, m_zmin + side};
  }

  void Extend(const CVector3& p) {
    if (!m_valid) {
      *this = CBox3D(p, p);
      return;
    }
    if (p.x > m_xmax) m_xmax = p.x;
    if (p.x < m_xmin) m_xmin = p.x;
    if (p.y > m_ymax) m_ymax = p.y;
    if (p.y < m_ymin) m_ymin = p.y;
    if (p.z > m_zmax) m_zmax = p.z;
    if (p.z < m_zmin) m_zmin = p.z;
  }
  // An invalid argument changes nothing, even on an invalid box.
  void Extend(const CBox3D& other) {
    if (!other.m_valid) return;
    if (!m_valid) {
      *this = other;
      return;
    }
    if (other.m_xmin < m_xmin) m_xmin = other.m_xmin;
    if (other.m_xmax > m_xmax) m_xmax = other.m_xmax;
    if (other.m_ymin < m_ymin) m_ymin = other.m_ymin;
    if (other.m_ymax > m_ymax) m_ymax = other.m_ymax;
    if (other.m_zmin < m_zmin) m_zmin = other.m_zmin;
    if (other.m_zmax > m_zmax) m_zmax = other.m_zmax;
  }

  // Sets the extent on one axis, keeping the minimum (or with fromMax the
  // maximum) in place; an axis outside 0 to 2 changes nothing.
  void SetSize(int axis, double size, bool fromMax) {
    double* minimum = axis == 0 ? &m_xmin : axis == 1 ? &m_ymin : axis == 2 ? &m_zmin : nullptr;
    double* maximum = axis == 0 ? &m_xmax : axis == 1 ? &m_ymax : axis == 2 ? &m_zmax : nullptr;
    if (minimum == nullptr) return;
    if (fromMax) {
      *minimum = *maximum - size;
    } else {
      *maximum = *minimum + size;
    }
  }

  CBox3D Offset(const CVector3& delta) const {
    CBox3D moved(*this);
    moved.Translate(delta);
    return moved;
  }
  void Translate(const CVector3& delta) {
    m_xmin += delta.x;
    m_xmax += delta.x;
    m_ymin += delta.y;
    m_ymax += delta.y;
    m_zmin += delta.z;
    m_zmax += delta.z;
  }

  // Per axis (p - min) / (max - min), 0 on an axis of exactly zero extent.
  CVector3 GetRelativePosition(const CVector3& p) const {
    const CVector3 size = GetSize();
    return {size.x == 0.0 ? 0.0 : (p.x - m_xmin) / size.x,
            size.y == 0.0 ? 0.0 : (p.y - m_ymin) / size.y,
            size.z == 0.0 ? 0.0 : (p.z - m_zmin) / size.z};
  }

  // Writing a bound through these marks the box valid.
  double& XMaxRef() {
    m_valid = true;
    return m_xmax;
  }
  double& YMaxRef() {
    m_valid = true;
    return m_ymax;
  }
  double& YMinRef() {
    m_valid = true;
    return m_ymin;
  }
  double& ZMinRef() {
    m_valid = true;
    return m_zmin;
  }
  double& ZMaxRef() {
    m_valid = true;
    return m_zmax;
  }

 private:
  friend std::istream& operator>>(std::istream& stream, CBox3D& box);

  double m_xmin = 0.0;
  double m_xmax = 0.0;
  double m_ymin = 0.0;
  double m_ymax = 0.0;
  double m_zmin = 0.0;
  double m_zmax = 0.0;
  bool m_valid = false;
};

// Text form of a box3d value: the six bounds separated by single blanks, with
// no blank after the last. Reading marks the box valid.
std::ostream& operator<<(std::ostream& stream, const CBox3D& box);
std::istream& operator>>(std::istream& stream, CBox3D& box);

}  // namespace NTZR
