/*
 * Builds tori and open cylinders as grids of vertices with quads between neighbouring places. The
 * vertex loops fix the ids by their nesting order and the face loops compute them again from the
 * same formula, so the two must change together. A modulo joins the last place of a closed
 * direction to the first, without duplicate vertices.
 */
#include "testsupport/quadtubes.h"

#include <cmath>
#include <numbers>

namespace NTZRTest {

namespace {

void AddQuad(SObjSoup& soup, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  NTZR::CMVector<4, std::uint32_t>& quad = soup.polygons.emplace_back();
  for (const std::uint32_t id : {a, b, c, d}) quad.Append(id);
}

}  // namespace

SObjSoup QuadTorus(std::uint32_t around, std::uint32_t across) {
  SObjSoup soup;
  for (std::uint32_t i = 0; i < around; ++i) {
    const double u = 2.0 * std::numbers::pi * i / around;
    for (std::uint32_t j = 0; j < across; ++j) {
      const double v = 2.0 * std::numbers::pi * j / across;
      // Distance from the z axis: 4 on the outer side, where v is 0, and 2 on the inner side,
      // where v is pi.
      const double r = 3.0 + std::cos(v);
      soup.positions.emplace_back(r * std::cos(u), r * std::sin(u), std::sin(v));
    }
  }
  for (std::uint32_t i = 0; i < around; ++i) {
    const std::uint32_t i1 = (i + 1) % around;
    for (std::uint32_t j = 0; j < across; ++j) {
      const std::uint32_t j1 = (j + 1) % across;
      // With around 4 and across 3, the last quad (3, 2) wraps both ways and takes the ids 11, 2,
      // 0 and 9.
      AddQuad(soup, i * across + j, i1 * across + j, i1 * across + j1, i * across + j1);
    }
  }
  return soup;
}

SObjSoup QuadCylinder(std::uint32_t around, std::uint32_t rows) {
  SObjSoup soup;
  // The ends stay open, so there is one more ring of vertices than rows of quads: 2 rows need 3
  // rings.
  for (std::uint32_t r = 0; r <= rows; ++r) {
    for (std::uint32_t c = 0; c < around; ++c) {
      const double a = 2.0 * std::numbers::pi * c / around;
      soup.positions.emplace_back(std::cos(a), std::sin(a), double(r));
    }
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < around; ++c) {
      const std::uint32_t c1 = (c + 1) % around;
      AddQuad(soup, r * around + c, r * around + c1, (r + 1) * around + c1, (r + 1) * around + c);
    }
  }
  return soup;
}

}  // namespace NTZRTest
