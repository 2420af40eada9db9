#pragma once

#include <cmath>
#include <iosfwd>
#include <vector>

#include "value/cvector2.h"

namespace NTZR {

// An axis-aligned rectangle. An invalid rectangle is empty and its bounds are 0
// after construction or Clear. Only IsValid, the growth operations (Extend,
// Inflate) and equality look at the flag; every other operation reads the
// stored bounds, which are not checked for min <= max.
class CBox2D {
 public:
  CBox2D() = default;
  CBox2D(double xmin, double xmax, double ymin, double ymax)
      : m_xmin(xmin), m_xmax(xmax), m_ymin(ymin), m_ymax(ymax), m_valid(true) {}
  // Exactly four elements (xmin, xmax, ymin, ymax); any other size throws CCodeEx.
  explicit CBox2D(const std::vector<int>& values);
  explicit CBox2D(const std::vector<float>& values);
  explicit CBox2D(const std::vector<double>& values);

  void Clear() { *this = CBox2D(); }
  void Set(double xmin, double xmax, double ymin, double ymax) {
    *this = CBox2D(xmin, xmax, ymin, ymax);
  }

  bool operator==(const CBox2D& other) const {
    return m_xmin == other.m_xmin && m_xmax == other.m_xmax && m_ymin == other.m_ymin &&
           m_ymax == other.m_ymax && m_valid == other.m_valid;
  }

  bool IsValid() const { return m_valid; }
  bool IsNumeric() const {
    return !std::isnan(m_xmin) && !std::isnan(m_xmax) && !std::isnan(m_ymin) && !std::isnan(m_ymax);
  }

  double GetXMin() const { return m_xmin; }
  double GetXMax() const { return m_xmax; }
  double GetYMin() const { return m_ymin; }
  double GetYMax() const { return m_ymax; }
  double GetSizeX() const { return m_xmax - m_xmin; }
  double GetSizeY() const { return m_ymax - m_ymin; }
  CVector2 GetSize() const { return {GetSizeX(), GetSizeY()}; }
  CVector2 GetCenter() const { return {(m_xmin + m_xmax) / 2.0, (m_ymin + m_ymax) / 2.0}; }
  double GetArea() const { return GetSizeX() * GetSizeY(); }
  // Unguarded: a rectangle flat in y gives an infinity or NaN.
  double GetAspectRatio() const { return GetSizeX() / GetSizeY(); }
  double GetMaxExtent() const { return GetSizeX() > GetSizeY() ? GetSizeX() : GetSizeY(); }
  double GetMinExtent() const { return GetSizeX() < GetSizeY() ? GetSizeX() : GetSizeY(); }

  // Corners counter-clockwise from (xmin, ymin); any other index gives (0, 0).
  CVector2 GetCorner(unsigned index) const {
    switch (index) {
      case 0:
        return {m_xmin, m_ymin};
      case 1:
        return {m_xmax, m_ymin};
      case 2:
        return {m_xmax, m_ymax};
      case 3:
        return {m_xmin, m_ymax};
      default:
        return {0.0, 0.0};
    }
  }

  std::vector<double> ToVector() const { return {m_xmin, m_xmax, m_ymin, m_ymax}; }

  // Border included.
  bool Contains(const CVector2& p) const {
    return m_xmin <= p.x && p.x <= m_xmax && m_ymin <= p.y && p.y <= m_ymax;
  }
  bool ContainsStrictly(const CVector2& p) const {
    return m_xmin < p.x && p.x < m_xmax && m_ymin < p.y && p.y < m_ymax;
  }
  // Touching rectangles intersect.
  bool Intersects(const CBox2D& other) const {
    return !(other.m_xmax < m_xmin || m_xmax < other.m_xmin || other.m_ymax < m_ymin ||
             m_ymax < other.m_ymin);
  }

  void Extend(double px, double py) {
    if (!m_valid) {
      *this = CBox2D(px, px, py, py);
      return;
    }
    if (px > m_xmax) m_xmax = px;
    if (px < m_xmin) m_xmin = px;
    if (py > m_ymax) m_ymax = py;
    if (py < m_ymin) m_ymin = py;
  }
  void Extend(const CVector2& p) { Extend(p.x, p.y); }
  // An invalid argument changes nothing, even on an invalid rectangle.
  void Extend(const CBox2D& other) {
    if (!other.m_valid) return;
    if (!m_valid) {
      *this = other;
      return;
    }
    if (other.m_xmin < m_xmin) m_xmin = other.m_xmin;
    if (other.m_xmax > m_xmax) m_xmax = other.m_xmax;
    if (other.m_ymin < m_ymin) m_ymin = other.m_ymin;
    if (other.m_ymax > m_ymax) m_ymax = other.m_ymax;
  }
  // Moves every side out by margin; an invalid rectangle becomes the square
  // [-margin, margin]^2 around the origin.
  void Inflate(double margin) {
    if (!m_valid) {
      *this = CBox2D(-margin, margin, -margin, margin);
      return;
    }
    m_xmin -= margin;
    m_xmax += margin;
    m_ymin -= margin;
    m_ymax += margin;
  }

  CBox2D Offset(const CVector2& delta) const {
    CBox2D moved(*this);
    moved.m_xmin += delta.x;
    moved.m_xmax += delta.x;
    moved.m_ymin += delta.y;
    moved.m_ymax += delta.y;
    return moved;
  }

  // Writing a bound through these marks the rectangle valid.
  double& XMaxRef() {
    m_valid = true;
    return m_xmax;
  }
  double& YMaxRef() {
    m_valid = true;
    return m_ymax;
  }

 private:
  friend std::istream& operator>>(std::istream& stream, CBox2D& box);

  double m_xmin = 0.0;
  double m_xmax = 0.0;
  double m_ymin = 0.0;
  double m_ymax = 0.0;
  bool m_valid = false;
};

// Text form of a box2d value: the four bounds, each followed by one blank, in
// the stream's current number format. Reading marks the rectangle valid.
std::ostream& operator<<(std::ostream& stream, const CBox2D& box);
std::istream& operator>>(std::istream& stream, CBox2D& box);

}  // namespace NTZR
