/*
 * Generates polygon soups that are hard on mesh algorithms: a plate full of tunnels, surfaces with
 * many separate holes, repeated faces, fins and flipped winding. Each generator writes its
 * vertices in an order that a small index function can reproduce, then adds faces by index.
 * HardCase maps a name to a generator with fixed sizes. The output depends on the arguments alone,
 * so equal arguments give the same vertices and faces in the same order.
 */
#include "testsupport/hardcasemeshes.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace NTZRTest {

namespace {

using NTZR::CVector3;

void AddPolygon(SObjSoup& soup, std::initializer_list<std::uint32_t> ids) {
  NTZR::CMVector<4, std::uint32_t>& polygon = soup.polygons.emplace_back();
  for (const std::uint32_t id : ids) polygon.Append(id);
}

// Walking the corners backwards keeps the polygon and flips its normal: a, b, c, d becomes d, c,
// b, a.
void AddReversed(SObjSoup& soup, std::initializer_list<std::uint32_t> ids) {
  NTZR::CMVector<4, std::uint32_t>& polygon = soup.polygons.emplace_back();
  for (auto it = std::rbegin(ids); it != std::rend(ids); ++it) polygon.Append(*it);
}

// The lattice of a square grid of quads, vertex (i, j) numbered j (n + 1) + i.
std::uint32_t GridVertex(std::uint32_t n, std::uint32_t i, std::uint32_t j) {
  return j * (n + 1) + i;
}

// The soup must hold no positions yet, because GridVertex numbers the lattice from 0.
void AddWavedGrid(SObjSoup& soup, std::uint32_t n) {
  for (std::uint32_t j = 0; j <= n; ++j) {
    for (std::uint32_t i = 0; i <= n; ++i) {
      const double x = double(i) / n, y = double(j) / n;
      soup.positions.emplace_back(x, y, 0.05 * std::sin(4.0 * x) * std::cos(3.0 * y));
    }
  }
}

// Quads (i, j) with i and j odd, in rows, holes of them: no two share a
// vertex. Throws when the grid has fewer.
std::vector<bool> ApartHoles(std::uint32_t n, std::uint32_t holes) {
  std::vector<bool> hole(std::size_t(n) * n, false);
  std::uint32_t placed = 0;
  // Steps of 2 leave a solid quad between neighbouring holes, and the bound j + 1 < n keeps the
  // rim whole. For n = 65 the odd values run from 1 to 63, 32 per axis, so up to 1024 holes fit.
  for (std::uint32_t j = 1; j + 1 < n && placed < holes; j += 2) {
    for (std::uint32_t i = 1; i + 1 < n && placed < holes; i += 2, ++placed) hole[j * n + i] = true;
  }
  if (placed < holes) throw std::invalid_argument("too many holes for the grid");
  return hole;
}

// Lat-long sphere vertices: the two poles, then ring r (1 .. rings - 1) of
// segments vertices.
struct SSphere {
  std::uint32_t rings, segments;
  std::uint32_t Ring(std::uint32_t r, std::uint32_t s) const {
    // The modulo closes the ring: with 48 segments, Ring(1, 48) is vertex 2, the same as Ring(1,
    // 0).
    return 2 + (r - 1) * segments + s % segments;
  }
};

// Needs a soup without positions, since Ring expects the poles at 0 and 1 and the first ring at 2.
SSphere AddSphereVertices(SObjSoup& soup, std::uint32_t rings, std::uint32_t segments) {
  soup.positions.emplace_back(0.0, 0.0, 1.0);
  soup.positions.emplace_back(0.0, 0.0, -1.0);
  for (std::uint32_t r = 1; r < rings; ++r) {
    const double theta = std::numbers::pi * r / rings;
    for (std::uint32_t s = 0; s < segments; ++s) {
      const double phi = 2.0 * std::numbers::pi * s / segments;
      soup.positions.emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                  std::cos(theta));
    }
  }
  return {rings, segments};
}

// Every face of the sphere, outward, through add(polygon, index) where index
// counts the faces; a face that add declines is left out.
template <class TAdd>
void ForSphereFaces(const SSphere& sphere, TAdd&& add) {
  std::uint32_t index = 0;
  for (std::uint32_t s = 0; s < sphere.segments; ++s) {
    // The fans come first, north and south in turn, so they take the indices 0 to 2 * segments - 1
    // and the quads follow. The south fan names s + 1 before s to face outward like the north one.
    add({0, sphere.Ring(1, s), sphere.Ring(1, s + 1)}, index++, 0u, s);
    add({1, sphere.Ring(sphere.rings - 1, s + 1), sphere.Ring(sphere.rings - 1, s)}, index++,
        sphere.rings - 1, s);
  }
  for (std::uint32_t r = 1; r + 1 < sphere.rings; ++r) {
    for (std::uint32_t s = 0; s < sphere.segments; ++s) {
      add({sphere.Ring(r, s), sphere.Ring(r + 1, s), sphere.Ring(r + 1, s + 1),
           sphere.Ring(r, s + 1)},
          index++, r, s);
    }
  }
}

}  // namespace

SObjSoup HolePlate(std::uint32_t holes, std::uint32_t cellQuads) {
  const std::uint32_t cells = 2 * holes + 1;
  const std::uint32_t n = cells * cellQuads;
  SObjSoup soup;
  for (double z : {1.0, 0.0}) {
    for (std::uint32_t j = 0; j <= n; ++j) {
      for (std::uint32_t i = 0; i <= n; ++i) {
        soup.positions.emplace_back(double(i) / cellQuads, double(j) / cellQuads, z);
      }
    }
  }
  // The top layer is stored first, so a vertex's twin on the bottom is its id plus this layer
  // size. For n = 42 that is 43 * 43 = 1849.
  const std::uint32_t bottom = (n + 1) * (n + 1);
  // Directed top edges; those without their reverse are where walls stand.
  std::map<std::pair<std::uint32_t, std::uint32_t>, bool> topEdges;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      // With cellQuads = 2, quads 2 and 3 both fall in cell 1. A quad is dropped only where its
      // column and row cells are both odd; vertices strictly inside such a hole stay in the list
      // unused.
      if ((i / cellQuads) % 2 == 1 && (j / cellQuads) % 2 == 1) continue;
      const std::uint32_t a = GridVertex(n, i, j), b = GridVertex(n, i + 1, j);
      const std::uint32_t c = GridVertex(n, i + 1, j + 1), d = GridVertex(n, i, j + 1);
      AddPolygon(soup, {a, b, c, d});
      AddReversed(soup, {a + bottom, b + bottom, c + bottom, d + bottom});
      for (const auto& edge : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
        topEdges[edge] = true;
    }
  }
  for (const auto& [edge, unused] : topEdges) {
    const auto [p, q] = edge;
    if (topEdges.count({q, p})) continue;
    // The wall runs the top edge as q, p, against the top quad, and the bottom edge as p, q,
    // against the reversed bottom quad. That keeps the winding consistent across both joints.
    AddPolygon(soup, {q, p, p + bottom, q + bottom});
  }
  return soup;
}

SObjSoup SphereWithHoles(std::uint32_t rings, std::uint32_t segments, std::uint32_t holes) {
  SObjSoup soup;
  const SSphere sphere = AddSphereVertices(soup, rings, segments);
  // Quads (r, s) with r and s even, away from the pole fans, spread over the
  // rings: no two share a vertex.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
  for (std::uint32_t r = 2; r + 2 < rings; r += 2) {
    // The bound s + 1 < segments matters for an odd count: with 5 segments s takes 0 and 2,
    // because a hole at 4 would wrap round and touch the one at 0.
    for (std::uint32_t s = 0; s + 1 < segments; s += 2) candidates.emplace_back(r, s);
  }
  if (candidates.size() < holes) throw std::invalid_argument("too many holes for the sphere");
  std::map<std::pair<std::uint32_t, std::uint32_t>, bool> hole;
  for (std::uint32_t k = 0; k < holes; ++k) {
    // Scaling k spreads the holes over all candidates, and no index repeats because there are at
    // least as many candidates as holes. For 60 rings and 48 segments there are 28 * 24 = 672
    // candidates, and 300 holes take 0, 2, 4, 6, 8, 11 and so on.
    hole[candidates[std::size_t(k) * candidates.size() / holes]] = true;
  }
  ForSphereFaces(sphere, [&](std::initializer_list<std::uint32_t> face, std::uint32_t,
                             std::uint32_t r, std::uint32_t s) {
    if (face.size() == 4 && hole.count({r, s})) return;
    AddPolygon(soup, face);
  });
  return soup;
}

SObjSoup DiskWithHoles(std::uint32_t cells, std::uint32_t holes) {
  SObjSoup soup;
  AddWavedGrid(soup, cells);
  const std::vector<bool> hole = ApartHoles(cells, holes);
  for (std::uint32_t j = 0; j < cells; ++j) {
    for (std::uint32_t i = 0; i < cells; ++i) {
      if (hole[j * cells + i]) continue;
      AddPolygon(soup, {GridVertex(cells, i, j), GridVertex(cells, i + 1, j),
                        GridVertex(cells, i + 1, j + 1), GridVertex(cells, i, j + 1)});
    }
  }
  return soup;
}

SObjSoup DuplicatesAndFins(std::uint32_t cells) {
  SObjSoup soup;
  AddWavedGrid(soup, cells);
  for (std::uint32_t j = 0; j < cells; ++j) {
    for (std::uint32_t i = 0; i < cells; ++i) {
      const std::uint32_t a = GridVertex(cells, i, j), b = GridVertex(cells, i + 1, j);
      const std::uint32_t c = GridVertex(cells, i + 1, j + 1), d = GridVertex(cells, i, j + 1);
      AddPolygon(soup, {a, b, c, d});
      const std::uint32_t q = j * cells + i;
      // The twin has the same corners and winding. Quad 31 passes this test and the next one, so
      // it gets both a twin and a fin.
      if (q % 7 == 3) AddPolygon(soup, {a, b, c, d});
      if (q % 9 == 4) {
        // The tip lies half a cell side above the middle of side a-b. It is appended after the
        // lattice, so the lattice ids stay valid.
        const CVector3 top =
            (soup.positions[a] + soup.positions[b]) * 0.5 + CVector3(0.0, 0.0, 0.5 / cells);
        soup.positions.push_back(top);
        AddPolygon(soup, {b, a, static_cast<std::uint32_t>(soup.positions.size() - 1)});
      }
    }
  }
  return soup;
}

SObjSoup MixedOrientationSphere(std::uint32_t rings, std::uint32_t segments) {
  SObjSoup soup;
  const SSphere sphere = AddSphereVertices(soup, rings, segments);
  ForSphereFaces(sphere, [&](std::initializer_list<std::uint32_t> face, std::uint32_t index,
                             std::uint32_t, std::uint32_t) {
    // Faces 0, 3, 6 and so on are flipped. As the fans alternate between the poles, flipped
    // triangles occur at both.
    if (index % 3 == 0) {
      AddReversed(soup, face);
    } else {
      AddPolygon(soup, face);
    }
  });
  return soup;
}

SObjSoup HardCase(const std::string& name) {
  // Ten holes per axis make 21 cells, and two quads per cell make n = 42.
  if (name == "hole_plate_g100") return HolePlate(10, 2);
  if (name == "sphere_300_holes") return SphereWithHoles(60, 48, 300);
  if (name == "disk_1000_holes") return DiskWithHoles(65, 1000);
  if (name == "duplicates_fins") return DuplicatesAndFins(30);
  if (name == "mixed_orientation") return MixedOrientationSphere(30, 48);
  throw std::invalid_argument("HardCase: no hard case named " + name);
}

}  // namespace NTZRTest
