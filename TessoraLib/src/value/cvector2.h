#pragma once

#include <cmath>
#include <limits>
#include <numbers>

namespace NTZR {

// Below this magnitude a divisor, a length or a determinant counts as zero: the
// smallest positive normal float, so that values that went through single
// precision somewhere are treated alike.
inline constexpr double kGeometryTiny = std::numeric_limits<float>::min();

// A point or vector of the plane: UV positions and 2D translations.
class CVector2 {
 public:
  double x = 0.0;
  double y = 0.0;

  CVector2() = default;
  CVector2(double xValue, double yValue) : x(xValue), y(yValue) {}

  CVector2 operator+(const CVector2& other) const { return {x + other.x, y + other.y}; }

  // Scales the vector to unit length and returns its old length. A vector
  // shorter than kGeometryTiny is left as it is.
  double Normalize() {
    const double length = std::sqrt(x * x + y * y);
    if (std::fabs(length) > kGeometryTiny) {
      x /= length;
      y /= length;
    }
    return length;
  }

  // Polar angle in (-pi, pi]. A vector on the x axis (y zero or NaN) gives 0
  // when it points along +x and pi otherwise, the zero vector included. atan2
  // rather than acos(x / length): it keeps small angles and survives lengths
  // whose square under- or overflows.
  double GetAngle() const {
    if (y > 0.0 || y < 0.0) return std::atan2(y, x);
    return x > 0.0 ? 0.0 : std::numbers::pi;
  }
};

}  // namespace NTZR
