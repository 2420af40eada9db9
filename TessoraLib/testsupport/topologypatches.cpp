/*
 * Makes small polygon soups of known topology: an open triangulated patch, a closed cube and a
 * closed torus. Soups can be changed by turning one diagonal or combined by appending placed
 * copies, and the result is then built into a library's document. Everything before that last step
 * works on plain positions and vertex ids, so ids and polygon order are fixed by the loops here.
 */
#include "testsupport/topologypatches.h"

#include <cmath>
#include <numbers>

#include "engine/ctessora.h"
#include "engine/recordbuild.h"
#include "mesh/cmultimeshuv.h"
#include "value/cprogress.h"

namespace NTZRTest {

namespace {

void AddPolygon(SObjSoup& soup, std::initializer_list<std::uint32_t> ids) {
  NTZR::CMVector<4, std::uint32_t>& polygon = soup.polygons.emplace_back();
  for (const std::uint32_t id : ids) polygon.Append(id);
}

}  // namespace

SObjSoup TrianglePatch(std::uint32_t cells) {
  SObjSoup soup;
  const std::uint32_t stride = cells + 1;
  for (std::uint32_t j = 0; j <= cells; ++j) {
    for (std::uint32_t i = 0; i <= cells; ++i) soup.positions.emplace_back(i, j, 0.0);
  }
  for (std::uint32_t j = 0; j < cells; ++j) {
    for (std::uint32_t i = 0; i < cells; ++i) {
      // Square (i, j) has the number j * cells + i and owns polygons 2 * number and 2 * number +
      // 1, split along the diagonal from a. FlipDiagonal relies on this pairing and corner order.
      const std::uint32_t a = j * stride + i;
      AddPolygon(soup, {a, a + 1, a + 1 + stride});
      AddPolygon(soup, {a, a + 1 + stride, a + stride});
    }
  }
  return soup;
}

SObjSoup FlipDiagonal(const SObjSoup& patch, std::uint32_t square) {
  SObjSoup soup = patch;
  NTZR::CMVector<4, std::uint32_t>& first = soup.polygons[2 * square];
  NTZR::CMVector<4, std::uint32_t>& second = soup.polygons[2 * square + 1];
  // All four corners are read before any is written, since both polygons are changed in place.
  // With one cell, (0, 1, 3) and (0, 3, 2) become (0, 1, 2) and (1, 3, 2), keeping the winding.
  const std::uint32_t a = first[0];
  const std::uint32_t b = first[1];
  const std::uint32_t c = first[2];
  const std::uint32_t d = second[2];
  first[0] = a, first[1] = b, first[2] = d;
  second[0] = b, second[1] = c, second[2] = d;
  return soup;
}

SObjSoup ClosedCube() {
  SObjSoup soup;
  // The bits of k are x, y and z, so vertex 5 is (1, 0, 1). The faces below all wind outward, so
  // neighbours run along their shared edge in opposite directions.
  for (std::uint32_t k = 0; k < 8; ++k)
    soup.positions.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
  AddPolygon(soup, {0, 2, 3, 1});
  AddPolygon(soup, {4, 5, 7, 6});
  AddPolygon(soup, {0, 1, 5, 4});
  AddPolygon(soup, {2, 6, 7, 3});
  AddPolygon(soup, {0, 4, 6, 2});
  AddPolygon(soup, {1, 3, 7, 5});
  return soup;
}

SObjSoup ClosedTorus(std::uint32_t around, std::uint32_t across) {
  SObjSoup soup;
  for (std::uint32_t j = 0; j < across; ++j) {
    const double b = 2.0 * std::numbers::pi * j / across;
    for (std::uint32_t i = 0; i < around; ++i) {
      const double a = 2.0 * std::numbers::pi * i / around;
      const double r = 2.0 + 0.5 * std::cos(b);
      soup.positions.emplace_back(r * std::cos(a), r * std::sin(a), 0.5 * std::sin(b));
    }
  }
  for (std::uint32_t j = 0; j < across; ++j) {
    for (std::uint32_t i = 0; i < around; ++i) {
      // The remainders join the last column and row to the first, leaving no border. With around =
      // 4 and across = 3, the last quad is 11, 8, 0, 3.
      const std::uint32_t i1 = (i + 1) % around;
      const std::uint32_t j1 = (j + 1) % across;
      AddPolygon(soup, {j * around + i, j * around + i1, j1 * around + i1, j1 * around + i});
    }
  }
  return soup;
}

void AppendPlaced(SObjSoup& into, const SObjSoup& patch,
                  const std::function<NTZR::CVector3(const NTZR::CVector3&)>& place) {
  // Taken before the positions are added, this is the shift for the copied ids: after 16 vertices,
  // id 3 becomes 19. Nothing is welded, so the copy stays a separate piece even where it touches.
  // Since into grows while patch is read, the two must be different soups.
  const auto first = static_cast<std::uint32_t>(into.positions.size());
  for (const NTZR::CVector3& p : patch.positions) into.positions.push_back(place(p));
  for (const auto& polygon : patch.polygons) {
    NTZR::CMVector<4, std::uint32_t>& copy = into.polygons.emplace_back();
    for (std::uint32_t k = 0; k < polygon.size(); ++k) copy.Append(polygon[k] + first);
  }
}

void BuildLibraryDocument(NTZR::CTessora& lib, const SObjSoup& soup) {
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  // Comes after the build because it works on the islands the build has made.
  NTZR::NRecordBuild::ListAllIslandsInRoot(lib.GetMesh());
}

}  // namespace NTZRTest
