/*
 * Builds vectors from three-element lists, measures triangle angles, derives offset points and
 * perpendicular directions, and writes and reads vectors as text. The three list constructors
 * share one template that checks the size before storing anything. No function here keeps state
 * between calls, so they can be used in any order.
 */
#include "value/cvector3.h"

#include <istream>
#include <ostream>

#include "value/cex.h"

namespace NTZR {

namespace {

template <typename T>
void AssignFrom(const std::vector<T>& values, CVector3& v, const char* message) {
  if (values.size() != 3) NTZR_THROW_CODE_EX(message);
  v.Set(static_cast<double>(values[0]), static_cast<double>(values[1]),
        static_cast<double>(values[2]));
}

}  // namespace

CVector3::CVector3(const std::vector<int>& values) {
  AssignFrom(values, *this, "CVector3 needs vector<int> of size 3");
}

CVector3::CVector3(const std::vector<float>& values) {
  AssignFrom(values, *this, "CVector3 needs vector<float> of size 3");
}

CVector3::CVector3(const std::vector<double>& values) {
  AssignFrom(values, *this, "CVector3 needs vector<double> of size 3");
}

CVector3 CVector3::TriangleAngles(const CVector3& b, const CVector3& c) const {
  constexpr double kEquilateral = std::numbers::pi / 3.0;
  // Squared sides feed the law of cosines. For (0,0,0), (1,0,0), (0,1,0): ab = ac = 1 and bc = 2,
  // so A is acos(0) = pi/2 and B is acos(0.7071) = pi/4, which leaves pi/4 at c.
  const double ab = (b - *this).SquaredLength();
  const double ac = (*this - c).SquaredLength();
  const double bc = (c - b).SquaredLength();

  // "Non-zero" deliberately lets NaN through to the cosine, which then stays NaN.
  const auto angleFromCosine = [](double cosine) {
    // Rounding can push the cosine slightly past 1 in magnitude, where acos would return NaN.
    if (cosine <= -1.0) return std::numbers::pi;
    if (cosine >= 1.0) return 0.0;
    return std::acos(cosine);
  };

  double angleA;
  if (ac != 0.0 && ab != 0.0) {
    angleA = angleFromCosine((ab + ac - bc) * 0.5 / (std::sqrt(ab) * std::sqrt(ac)));
  } else {
    angleA = bc != 0.0 ? 0.0 : kEquilateral;
  }
  double angleB;
  if (ab != 0.0 && bc != 0.0) {
    angleB = angleFromCosine((ab + bc - ac) * 0.5 / (std::sqrt(ab) * std::sqrt(bc)));
  } else {
    angleB = ac != 0.0 ? 0.0 : kEquilateral;
  }
  return {angleA, angleB, std::numbers::pi - angleA - angleB};
}

CVector3 CVector3::Perturbed(double distance, int k) const {
  const float base = static_cast<float>(k);
  const CVector3 direction(static_cast<double>(std::sin(base)),
                           static_cast<double>(std::sin(base + 1.0f)),
                           static_cast<double>(std::sin(base + 2.0f)));
  return *this + direction * distance;
}

void CVector3::GetOrthogonal(const CVector3& normal, CVector3& orthogonal) {
  // Working on a copy lets both arguments be the same object. A zero normal becomes (1, 0, 0) here
  // and yields (0, 1, 0).
  CVector3 n = normal;
  n.Normalize();
  if (std::abs(n.z) > 0.05) {
    orthogonal.Set(1.0, 0.0, -n.x / n.z);
  } else if (std::abs(n.y) > 0.05) {
    orthogonal.Set(1.0, -n.x / n.y, 0.0);
  } else {
    // With y and z at most 0.05 in a unit vector, x is at least 0.997 in magnitude, so it can
    // divide.
    orthogonal.Set(-n.y / n.x, 1.0, 0.0);
  }
  orthogonal.Normalize();
}

std::ostream& operator<<(std::ostream& stream, const CVector3& v) {
  return stream << v.x << ' ' << v.y << ' ' << v.z << ' ';
}

// Once one component fails to parse, the later ones keep their old values.
std::istream& operator>>(std::istream& stream, CVector3& v) { return stream >> v.x >> v.y >> v.z; }

}  // namespace NTZR
