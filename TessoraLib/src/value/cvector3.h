#pragma once

#include <algorithm>
#include <cmath>
#include <iosfwd>
#include <numbers>
#include <vector>

#include "value/cvector2.h"

namespace NTZR {

// A 3D position (XYZ), a UVW coordinate, a normal or a triple of angles.
// A plain value: used per element in the unfolding, packing and drawing loops,
// so everything cheap is inline.
class CVector3 {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  CVector3() = default;
  CVector3(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
  // Exactly three elements; any other size throws CCodeEx.
  explicit CVector3(const std::vector<int>& values);
  explicit CVector3(const std::vector<float>& values);
  explicit CVector3(const std::vector<double>& values);

  void Set(double xValue, double yValue, double zValue) {
    x = xValue;
    y = yValue;
    z = zValue;
  }

  // Index 1 is y, 2 is z, and any other index is x.
  double& operator[](unsigned index) { return index == 1 ? y : (index == 2 ? z : x); }
  double operator[](unsigned index) const { return index == 1 ? y : (index == 2 ? z : x); }

  bool operator==(const CVector3& other) const {
    return x == other.x && y == other.y && z == other.z;
  }
  bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }

  CVector3 operator-() const { return {-x, -y, -z}; }
  CVector3 operator+(const CVector3& other) const {
    return {x + other.x, y + other.y, z + other.z};
  }
  CVector3 operator-(const CVector3& other) const {
    return {x - other.x, y - other.y, z - other.z};
  }
  CVector3& operator+=(const CVector3& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
  }
  CVector3& operator-=(const CVector3& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
  }
  CVector3 operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
  CVector3& operator*=(double factor) {
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
  }
  // A divisor below kGeometryTiny in magnitude returns the vector unchanged.
  CVector3 operator/(double divisor) const {
    if (std::abs(divisor) < kGeometryTiny) return *this;
    return {x / divisor, y / divisor, z / divisor};
  }
  // A divisor not above kGeometryTiny in magnitude (or NaN) leaves the vector
  // unchanged. Note the boundary differs from operator/: exactly tiny divides
  // there and does nothing here.
  CVector3& operator/=(double divisor) {
    if (std::abs(divisor) > kGeometryTiny) {
      x /= divisor;
      y /= divisor;
      z /= divisor;
    }
    return *this;
  }

  double Dot(const CVector3& b) const { return x * b.x + y * b.y + z * b.z; }
  // this x b
  CVector3 Cross(const CVector3& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
  double SquaredLength() const { return x * x + y * y + z * z; }
  double Length() const { return std::sqrt(SquaredLength()); }
  double SquaredDistance(const CVector3& other) const { return (*this - other).SquaredLength(); }
  double Distance(const CVector3& other) const { return std::sqrt(SquaredDistance(other)); }
  double MaxComponent() const { return std::max(x, std::max(y, z)); }
  double MinComponent() const { return std::min(x, std::min(y, z)); }
  // The UV part of a UVW position.
  CVector2 GetXY() const { return {x, y}; }

  // Unguarded: the caller passes a non-zero vector (zero gives non-finite values).
  CVector3 Normalized() const {
    const double length = Length();
    return {x / length, y / length, z / length};
  }
  // Normalises in place and returns the old length. A zero (or NaN) length
  // returns 0 and, unless keepZero, sets x to 1 so that a degenerate direction
  // still becomes a usable axis.
  double Normalize(bool keepZero = false) {
    const double length = Length();
    if (length > 0.0) {
      const double inverse = 1.0 / length;
      x *= inverse;
      y *= inverse;
      z *= inverse;
      return length;
    }
    if (!keepZero) x = 1.0;
    return 0.0;
  }

  // Unsigned angle to b in [0, pi]. Taken from the sine (|a x b|) rather than
  // the cosine so that small angles stay accurate; the dot product's sign picks
  // the obtuse branch.
  double Angle(const CVector3& b) const {
    const double sine = Cross(b).Length() /
                        (std::max(b.Length(), kGeometryTiny) * std::max(Length(), kGeometryTiny));
    if (sine < 1.0) {
      const double angle = std::asin(sine);
      return Dot(b) < 0.0 ? std::numbers::pi - angle : angle;
    }
    return std::numbers::pi / 2.0;
  }

  // Interior angles (at this, at b, at c) of the triangle (this, b, c). A
  // collapsed side gives 0 at its ends, or pi/3 everywhere when all three
  // points coincide; the angle at c is always pi minus the other two.
  CVector3 TriangleAngles(const CVector3& b, const CVector3& c) const;

  // A point near this one: this + distance * (sin k, sin(k + 1), sin(k + 2)),
  // the sines taken in single precision. Different k give different directions,
  // so twin vertices can be pulled apart deterministically.
  CVector3 Perturbed(double distance, int k) const;

  // A unit vector orthogonal to normal (which need not be unit length), chosen
  // by the normal's dominant axis so the division stays well conditioned.
  static void GetOrthogonal(const CVector3& normal, CVector3& orthogonal);
};

// Text form of a vector3d value: x, y, z each followed by one blank, in the
// stream's current number format.
std::ostream& operator<<(std::ostream& stream, const CVector3& v);
std::istream& operator>>(std::istream& stream, CVector3& v);

}  // namespace NTZR
