/*
 * Converts six-element vectors and text to boxes, and boxes to text, with the minimum before the
 * maximum on each axis.
 */
#include "value/cbox3d.h"

#include <istream>
#include <ostream>

#include "value/cex.h"

namespace NTZR {

namespace {

template <typename T>
CBox3D BoxFrom(const std::vector<T>& values, const char* message) {
  if (values.size() != 6) NTZR_THROW_CODE_EX(message);
  return {static_cast<double>(values[0]), static_cast<double>(values[1]),
          static_cast<double>(values[2]), static_cast<double>(values[3]),
          static_cast<double>(values[4]), static_cast<double>(values[5])};
}

}  // namespace

CBox3D::CBox3D(const std::vector<int>& values)
    : CBox3D(BoxFrom(values, "C3DBox needs vector<int> of size 6")) {}

CBox3D::CBox3D(const std::vector<float>& values)
    : CBox3D(BoxFrom(values, "C3DBox needs vector<float> of size 6")) {}

CBox3D::CBox3D(const std::vector<double>& values)
    : CBox3D(BoxFrom(values, "C3DBox needs vector<double> of size 6")) {}

std::ostream& operator<<(std::ostream& stream, const CBox3D& box) {
  // Callers writing boxes in a row must add their own separator: a zmax of 1 followed directly by
  // an xmin of 2 would read back as 12.
  return stream << box.GetXMin() << ' ' << box.GetXMax() << ' ' << box.GetYMin() << ' '
                << box.GetYMax() << ' ' << box.GetZMin() << ' ' << box.GetZMax();
}

std::istream& operator>>(std::istream& stream, CBox3D& box) {
  // Set whether or not the extraction succeeds, so a failed read shows in the stream's state and
  // not in IsValid.
  box.m_valid = true;
  return stream >> box.m_xmin >> box.m_xmax >> box.m_ymin >> box.m_ymax >> box.m_zmin >> box.m_zmax;
}

}  // namespace NTZR
