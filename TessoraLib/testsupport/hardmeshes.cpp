/*
 * Makes polygon soups with awkward features: spheres and disks with scattered holes, a hemisphere
 * with repeated faces and fins, and a sheet with partly flipped winding. The sphere is laid out
 * here and gets its holes from DrawSeparatedCells, while the others start from a generated surface
 * and skip, append or rewind faces. The random draw has a fixed seed, so equal arguments give the
 * same mesh.
 */
#include "testsupport/hardmeshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "testsupport/generatedislands.h"
#include "testsupport/splitmix64.h"

namespace NTZRTest {

namespace {

NTZR::CMVector<4, std::uint32_t> Polygon(std::initializer_list<std::uint32_t> ids) {
  NTZR::CMVector<4, std::uint32_t> polygon;
  for (const std::uint32_t id : ids) polygon.Append(id);
  return polygon;
}

// Cells (ring, side) of a sides-periodic grid, drawn at random among rings
// [first, last), none within one cell of another.
std::set<std::pair<std::uint32_t, std::uint32_t>> DrawSeparatedCells(std::uint32_t count,
                                                                     std::uint32_t sides,
                                                                     std::uint32_t first,
                                                                     std::uint32_t last) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> cells;
  CSplitMix64 random(20011);
  const auto clashes = [&](std::uint32_t r, std::uint32_t s) {
    for (int dr = -1; dr <= 1; ++dr) {
      for (int ds = -1; ds <= 1; ++ds) {
        // Adding sides before the modulo keeps the column from going negative: with 48 sides, s =
        // 0 and ds = -1 give 47. Cells on either side of the wrap thus count as neighbours.
        const auto side = std::uint32_t((int(s) + ds + int(sides)) % int(sides));
        if (cells.contains({std::uint32_t(int(r) + dr), side})) return true;
      }
    }
    return false;
  };
  // Clashing draws are thrown away, and the cap of 100 tries per wanted cell ends the loop on a
  // crowded grid. The set may then hold fewer than count cells.
  for (std::uint32_t tries = 0; cells.size() < count && tries < 100 * count; ++tries) {
    const auto r = first + std::uint32_t(random.Uniform() * (last - first));
    const auto s = std::uint32_t(random.Uniform() * sides);
    if (!clashes(r, s)) cells.insert({r, s});
  }
  return cells;
}

}  // namespace

SObjSoup SphereWithHoles(std::uint32_t holeCount, bool openAlongMeridian, std::uint32_t sides,
                         std::uint32_t rings) {
  // Columns 0 .. sides - 1, and with the cut a column `sides` doubling 0.
  const std::uint32_t columns = openAlongMeridian ? sides + 1 : sides;
  SObjSoup soup;
  soup.positions.emplace_back(0.0, 0.0, 1.0);
  for (std::uint32_t r = 1; r < rings; ++r) {
    const double polar = std::numbers::pi * r / rings;
    for (std::uint32_t i = 0; i < columns; ++i) {
      const double a = 2.0 * std::numbers::pi * i / sides;
      soup.positions.emplace_back(std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a),
                                  std::cos(polar));
    }
  }
  const auto southPole = std::uint32_t(soup.positions.size());
  soup.positions.emplace_back(0.0, 0.0, -1.0);
  const auto vertex = [&](std::uint32_t r, std::uint32_t i) {
    if (r == 0) return 0u;
    if (r == rings) return southPole;
    // Without the cut, i = sides wraps to column 0 and closes the ring. With it, i = sides names
    // the doubled column at the same position, so the two borders share only the poles.
    return 1 + (r - 1) * columns + (openAlongMeridian ? i : i % sides);
  };
  // Holes stay in rings 3 to rings - 4, clear of the pole fans; the range has a ring in it only
  // from rings = 7 up.
  const auto holes = DrawSeparatedCells(holeCount, sides, 3, rings - 3);
  for (std::uint32_t r = 0; r < rings; ++r) {
    for (std::uint32_t i = 0; i < sides; ++i) {
      if (holes.contains({r, i})) continue;
      if (r == 0) {
        soup.polygons.push_back(Polygon({0, vertex(1, i), vertex(1, i + 1)}));
      } else if (r + 1 == rings) {
        // This is the ring quad below with its two lower corners merged into the pole, so the
        // winding agrees.
        soup.polygons.push_back(Polygon({vertex(r, i), southPole, vertex(r, i + 1)}));
      } else {
        soup.polygons.push_back(
            Polygon({vertex(r, i), vertex(r + 1, i), vertex(r + 1, i + 1), vertex(r, i + 1)}));
      }
    }
  }
  return soup;
}

SObjSoup DiskWithHoles(std::uint32_t holeCount) {
  const auto perSide = std::uint32_t(std::ceil(std::sqrt(double(holeCount))));
  const std::uint32_t cells = 3 * perSide + 1;
  return GridSoup(
      cells,
      [](double x, double y) {
        return NTZR::CVector3(x, y, 0.2 * std::sin(5.0 * x) * std::cos(4.0 * y) + 0.3 * x * y);
      },
      [holeCount, perSide](std::uint32_t i, std::uint32_t j) {
        if (i % 3 != 1 || j % 3 != 1) return false;
        // Numbers the possible hole places row by row and opens the first holeCount. Ten holes
        // give perSide = 4 and 13 cells: quad (4, 7) is place 9 and opens, quad (7, 7) is place 10
        // and stays.
        return (j / 3) * perSide + i / 3 < holeCount;
      });
}

SObjSoup HemisphereWithDuplicatesAndFins() {
  SObjSoup soup = Hemisphere(48, 24);
  // Taken before anything is appended, so copies and fins are not processed in turn.
  const auto count = std::uint32_t(soup.polygons.size());
  for (std::uint32_t p = 0; p < count; p += 17) soup.polygons.push_back(soup.polygons[p]);
  for (std::uint32_t p = 5; p < count; p += 23) {
    const NTZR::CMVector<4, std::uint32_t> face = soup.polygons[p];
    // The first 48 polygons are the pole fan, so p = 5 and 28 are passed over and the first fin
    // stands on polygon 51.
    if (face.size() < 4) continue;
    const NTZR::CVector3& a = soup.positions[face[0]];
    const NTZR::CVector3& b = soup.positions[face[1]];
    const auto tip = std::uint32_t(soup.positions.size());
    // The sphere is centred on the origin, so the factor 1.2 pushes the midpoint outward. The push
    // may move the positions, after which a and b must not be used.
    soup.positions.push_back((a + b) * 0.5 * 1.2);
    soup.polygons.push_back(Polygon({face[1], face[0], tip}));
  }
  return soup;
}

SObjSoup SheetWithMixedOrientation(std::uint32_t cells) {
  SObjSoup soup = SaddleSheet(cells);
  const std::uint32_t band = cells / 4;
  for (std::uint32_t p = 0; p < soup.polygons.size(); ++p) {
    // Holds because SaddleSheet leaves out no quad and emits them row by row.
    const std::uint32_t column = p % cells;
    // For 16 cells the band covers columns 4 to 7. A face that meets both conditions is still
    // reversed just once.
    if ((column >= band && column < 2 * band) || p % 7 == 3) {
      NTZR::CMVector<4, std::uint32_t>& face = soup.polygons[p];
      std::vector<std::uint32_t> ids;
      for (std::uint32_t k = 0; k < face.size(); ++k) ids.push_back(face[k]);
      std::reverse(ids.begin(), ids.end());
      for (std::uint32_t k = 0; k < face.size(); ++k) face[k] = ids[k];
    }
  }
  return soup;
}

}  // namespace NTZRTest
