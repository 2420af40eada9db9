#pragma once

#include <cmath>

namespace NTZR {

// Four doubles x, y, z, w, stored contiguously: the cone parameters of the
// normal-cone fit (axis and cosine), the chart proxies of the mosaic and the
// columns of the skeleton's quadrics. A plain value, like CVector3.
class CVector4 {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;

  CVector4() = default;
  CVector4(double xValue, double yValue, double zValue, double wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}

  // Index 1 is y, 2 is z, 3 is w, and any other index is x (as CVector3 does).
  double& operator[](unsigned index) {
    return index == 1 ? y : (index == 2 ? z : (index == 3 ? w : x));
  }
  double operator[](unsigned index) const { return Get(index); }
  double Get(unsigned index) const {
    return index == 1 ? y : (index == 2 ? z : (index == 3 ? w : x));
  }

  bool operator==(const CVector4& other) const {
    return x == other.x && y == other.y && z == other.z && w == other.w;
  }

  CVector4 operator*(double factor) const {
    return {x * factor, y * factor, z * factor, w * factor};
  }
  CVector4 operator-(const CVector4& other) const {
    return {x - other.x, y - other.y, z - other.z, w - other.w};
  }
  CVector4& operator-=(const CVector4& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    w -= other.w;
    return *this;
  }

  double Dot(const CVector4& other) const {
    return x * other.x + y * other.y + z * other.z + w * other.w;
  }
  double SquaredNorm() const { return Dot(*this); }
  double Norm() const { return std::sqrt(SquaredNorm()); }
};

}  // namespace NTZR
