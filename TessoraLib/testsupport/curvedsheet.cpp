/*
 * Fills two caller-owned lists with a rectangular mesh that curves upward away from its first
 * corner. Vertices are written row by row, and the faces then index them in that same order, so
 * the two passes must agree on the row length.
 */
#include "testsupport/curvedsheet.h"

#include <initializer_list>

namespace NTZRBench {

void MakeGrid(std::uint32_t columns, std::uint32_t rows, double cell, bool quads,
              std::vector<NTZR::CVector3>& positions, SPolygons& polygons) {
  positions.clear();
  polygons.clear();
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= columns; ++i) {
      const double x = i, y = j;
      positions.emplace_back(cell * x, cell * y, cell * 0.001 * (x * x + y * y));
    }
  }
  const std::uint32_t stride = columns + 1;
  const auto polygon = [&](std::initializer_list<std::uint32_t> ids) {
    NTZR::CMVector<4, std::uint32_t>& corners = polygons.emplace_back();
    for (const std::uint32_t id : ids) corners.Append(id);
  };
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < columns; ++i) {
      // With 3 columns the stride is 4, so cell (2, 1) gets a = 6 and the quad 6, 7, 11, 10.
      const std::uint32_t a = j * stride + i;
      if (quads) {
        polygon({a, a + 1, a + 1 + stride, a + stride});
      } else {
        polygon({a, a + 1, a + 1 + stride});
        polygon({a, a + 1 + stride, a + stride});
      }
    }
  }
}

}  // namespace NTZRBench
