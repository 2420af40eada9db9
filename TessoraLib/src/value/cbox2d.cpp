/*
 * Builds rectangles from four-element vectors and carries their bounds, but not their validity
 * flag, through text streams.
 */
#include "value/cbox2d.h"

#include <istream>
#include <ostream>

#include "value/cex.h"

namespace NTZR {

namespace {

template <typename T>
CBox2D BoxFrom(const std::vector<T>& values, const char* message) {
  // Must precede the indexing below, which does no bounds check of its own; {0, 4, 1, 3} gives x
  // from 0 to 4 and y from 1 to 3.
  if (values.size() != 4) NTZR_THROW_CODE_EX(message);
  return {static_cast<double>(values[0]), static_cast<double>(values[1]),
          static_cast<double>(values[2]), static_cast<double>(values[3])};
}

}  // namespace

CBox2D::CBox2D(const std::vector<int>& values)
    : CBox2D(BoxFrom(values, "C2DBox needs vector<int> of size 4")) {}

CBox2D::CBox2D(const std::vector<float>& values)
    : CBox2D(BoxFrom(values, "C2DBox needs vector<float> of size 4")) {}

CBox2D::CBox2D(const std::vector<double>& values)
    : CBox2D(BoxFrom(values, "C2DBox needs vector<double> of size 4")) {}

std::ostream& operator<<(std::ostream& stream, const CBox2D& box) {
  return stream << box.GetXMin() << ' ' << box.GetXMax() << ' ' << box.GetYMin() << ' '
                << box.GetYMax() << ' ';
}

std::istream& operator>>(std::istream& stream, CBox2D& box) {
  // The text holds no flag, so a cleared rectangle, written as four zeros, reads back valid.
  box.m_valid = true;
  return stream >> box.m_xmin >> box.m_xmax >> box.m_ymin >> box.m_ymax;
}

}  // namespace NTZR
