#pragma once

// Open surfaces made in code for the unfold tests and the unfold bench: a
// curved sheet, a hemisphere, a cone and a sheet with many holes (each one
// island), and the cut of a closed mesh into a few islands.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cbox3d.h"
#include "value/cprogress.h"

// Beside the mesh test headers: benchmarks reach them by relative path.
#include "testsupport/objtestreader.h"

namespace NTZRTest {

// A cells x cells grid of quads, vertex (i, j) at f(i / cells, j / cells);
// quads for which skip(i, j) holds are left out.
template <class Position, class Skip>
SObjSoup GridSoup(std::uint32_t cells, Position position, Skip skip) {
  SObjSoup soup;
  for (std::uint32_t j = 0; j <= cells; ++j) {
    for (std::uint32_t i = 0; i <= cells; ++i) {
      soup.positions.push_back(position(double(i) / cells, double(j) / cells));
    }
  }
  const std::uint32_t stride = cells + 1;
  for (std::uint32_t j = 0; j < cells; ++j) {
    for (std::uint32_t i = 0; i < cells; ++i) {
      if (skip(i, j)) continue;
      const std::uint32_t a = j * stride + i;
      NTZR::CMVector<4, std::uint32_t>& quad = soup.polygons.emplace_back();
      for (const std::uint32_t id : {a, a + 1, a + 1 + stride, a + stride}) quad.Append(id);
    }
  }
  return soup;
}

// A sheet bent like a saddle over the unit square: curved both ways, so
// that no flattening is free of distortion.
inline SObjSoup SaddleSheet(std::uint32_t cells) {
  return GridSoup(
      cells, [](double x, double y) { return NTZR::CVector3(x, y, 2.0 * (x - 0.5) * (y - 0.5)); },
      [](std::uint32_t, std::uint32_t) { return false; });
}

// The upper half of the unit sphere as a latitude/longitude grid whose
// pole ring closes in a fan: a disk with a lot of area to spread.
inline SObjSoup Hemisphere(std::uint32_t sides, std::uint32_t rings) {
  SObjSoup soup;
  soup.positions.emplace_back(0.0, 0.0, 1.0);
  for (std::uint32_t r = 1; r <= rings; ++r) {
    const double polar = 0.5 * std::numbers::pi * r / rings;
    for (std::uint32_t i = 0; i < sides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / sides;
      soup.positions.emplace_back(std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a),
                                  std::cos(polar));
    }
  }
  for (std::uint32_t i = 0; i < sides; ++i) {
    NTZR::CMVector<4, std::uint32_t>& fan = soup.polygons.emplace_back();
    for (const std::uint32_t id : {0u, 1 + i, 1 + (i + 1) % sides}) fan.Append(id);
  }
  for (std::uint32_t r = 1; r < rings; ++r) {
    const std::uint32_t inner = 1 + (r - 1) * sides;
    const std::uint32_t outer = inner + sides;
    for (std::uint32_t i = 0; i < sides; ++i) {
      const std::uint32_t next = (i + 1) % sides;
      NTZR::CMVector<4, std::uint32_t>& quad = soup.polygons.emplace_back();
      for (const std::uint32_t id : {inner + i, outer + i, outer + next, inner + next}) {
        quad.Append(id);
      }
    }
  }
  return soup;
}

// An open cone of the given height over the unit circle, apex up: its
// flattening must open a sector.
inline SObjSoup Cone(std::uint32_t sides, std::uint32_t rings, double height) {
  SObjSoup soup = Hemisphere(sides, rings);
  soup.positions[0] = NTZR::CVector3(0.0, 0.0, height);
  for (std::uint32_t r = 1; r <= rings; ++r) {
    const double radius = double(r) / rings;
    for (std::uint32_t i = 0; i < sides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / sides;
      soup.positions[1 + (r - 1) * sides + i] =
          NTZR::CVector3(radius * std::cos(a), radius * std::sin(a), height * (1.0 - radius));
    }
  }
  return soup;
}

// A bumpy sheet of cells x cells quads with a square hole of one quad in
// every fourth row and column away from the rim: (cells / 4 - 1)^2 holes,
// 121 for 48 cells.
inline SObjSoup SheetWithHoles(std::uint32_t cells) {
  return GridSoup(
      cells,
      [](double x, double y) {
        return NTZR::CVector3(x, y, 0.15 * std::sin(6.0 * x) * std::cos(5.0 * y));
      },
      [cells](std::uint32_t i, std::uint32_t j) {
        return i % 4 == 3 && j % 4 == 3 && i + 1 < cells && j + 1 < cells;
      });
}

// Cuts a closed mesh into a few islands: every edge between triangles whose
// centroids lie on different sides of the planes x = cx and z = cz.
inline void CutIntoQuadrants(NTZR::CMultiMeshUV& mesh) {
  NTZR::CBox3D box;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) box.Extend(mesh.GetVert(v).GetXYZ());
  const NTZR::CVector3 centre = box.GetCenter();
  const auto side = [&](std::uint32_t t) {
    const NTZR::CVector3 c = mesh.GetTri(t).GetCentroid(true);
    return (c.x > centre.x ? 1 : 0) + (c.z > centre.z ? 2 : 0);
  };
  std::vector<std::uint32_t> edges;
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetID() == NTZR::kNoID || edge.GetTrisNB() != 2) continue;
    if (side(edge.GetTriID(0)) != side(edge.GetTriID(1))) edges.push_back(e);
  }
  NTZR::CProgress progress;
  mesh.CutOrWeld(progress, edges, true, true);
}

}  // namespace NTZRTest
