#pragma once

// Documents and checks shared by the packer's tests and benchmark: documents
// of separate patches, documents whose islands are the UV shells of a shared
// OBJ mesh, and an exact overlap and spacing check between island outlines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../mesh/objtestreader.h"
#include "value/cprogress.h"
#include "engine/ctessora.h"
#include "engine/cmeshio.h"
#include "io/objfile.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ctrigrid.h"
#include "geometry/ngeomtools_segments.h"

namespace NTZRTest {

// The library's document made of separate flat squares (UVW = XYZ); square k
// has side sides[k] and stands on a row, 2 units apart.
inline void BuildSquares(NTZR::CTessora& lib, const std::vector<double>& sides) {
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> quads;
  double x = 0.0;
  for (const double s : sides) {
    const auto first = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {{x, 0, 0}, {x + s, 0, 0}, {x + s, s, 0}, {x, s, 0}});
    quads.push_back({first, first + 1, first + 2, first + 3});
    x += s + 2.0;
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, MakePolygons(quads));
}

// The library's document made of count islands on a grid, far apart:
// hexagons of random radii (star-shaped, often concave) and L shapes, of random
// sizes (fixed seed), with slanted sides that meet the packer's columns
// anywhere.
inline void BuildStarsAndLShapes(NTZR::CTessora& lib, int count) {
  std::mt19937 random(271828);
  std::uniform_real_distribution<double> size(0.1, 0.5);
  std::uniform_real_distribution<double> jitter(0.6, 1.0);
  std::vector<NTZR::CVector3> positions;
  std::vector<std::vector<std::uint32_t>> polygons;
  const int perRow = static_cast<int>(std::ceil(std::sqrt(count)));
  for (int k = 0; k < count; ++k) {
    const double x = 2.0 * (k % perRow);
    const double y = 2.0 * (k / perRow);
    const double s = size(random);
    const auto first = static_cast<std::uint32_t>(positions.size());
    std::vector<std::uint32_t> polygon;
    if (k % 4 == 3) {
      const double t = s * 0.4;
      for (const auto& [u, v] :
           std::vector<std::pair<double, double>>{{0, 0}, {s, 0}, {s, t}, {t, t}, {t, s}, {0, s}}) {
        positions.emplace_back(x + u, y + v, 0.0);
      }
    } else {
      for (int i = 0; i < 6; ++i) {
        const double angle = i * std::numbers::pi / 3.0;
        const double r = s * jitter(random);
        positions.emplace_back(x + r * std::cos(angle), y + r * std::sin(angle), 0.0);
      }
    }
    for (std::uint32_t i = 0; i < 6; ++i) polygon.push_back(first + i);
    polygons.push_back(polygon);
  }
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, NTZRTest::MakePolygons(polygons));
}

// The library's document from a shared OBJ mesh whose islands are its UV
// shells: one document vertex per UV vertex placed at its UV (so XYZ = UVW and
// the 3D areas are the UV areas). Throws std::runtime_error when the file does
// not read.
inline void BuildUVShells(NTZR::CTessora& lib, const std::string& fileName) {
  NTZR::CMeshIO record;
  const int code = record.ReadOBJ(std::string(TESSORA_MESH_DIR) + "/" + fileName);
  if (code != 0) throw std::runtime_error("cannot read " + fileName);
  const NTZR::CMeshIO::CUVSet& uvs = record.GetUVSet(0);
  std::vector<NTZR::CVector3> positions;
  for (const NTZR::CVector3& uvw : uvs.UVW) positions.emplace_back(uvw.x, uvw.y, 0.0);
  NTZR::CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, positions, uvs.UVPolygons);
}

// Puts every island into the root's tile "Tile_0_0"; returns the tile.
inline NTZR::CRef FillFirstTile(NTZR::CTessora& lib) {
  NTZR::CRef tile = lib.GetMesh().Get("RootGroup")->Get("Children.Tile_0_0");
  std::vector<int>& ids = tile->GetIntsRefByPath("IslandIDs");
  ids.clear();
  for (std::uint32_t i = 0; i < lib.GetMesh().GetIslandsNB(); ++i)
    ids.push_back(static_cast<int>(i));
  return tile;
}

using CSegments = std::vector<std::pair<NTZR::CVector2, NTZR::CVector2>>;

// The UV border edges of an island.
inline CSegments IslandBorder(const NTZR::CSubMesh& island) {
  CSegments segments;
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    if ((edge.GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK) == 0) continue;
    segments.emplace_back(edge.GetVert(0).GetUVW().GetXY(), edge.GetVert(1).GetUVW().GetXY());
  }
  return segments;
}

// Even-odd test of p against closed border loops (p on a border gives either
// answer: callers rule that out first).
inline bool IsInside(const NTZR::CVector2& p, const CSegments& border) {
  bool inside = false;
  for (const auto& [a, b] : border) {
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

inline bool IsOnBorder(const NTZR::CVector2& p, const CSegments& border) {
  for (const auto& [a, b] : border) {
    if (NTZR::NGeomTools::SegmentsTouch2D(p, p, a, b)) return true;
  }
  return false;
}

// Whether a point of `inner`'s region lies strictly inside `outer`: the
// midpoint of a border edge, or the centroid of a triangle (which catches an
// island lying exactly on top of another, where every midpoint is on the
// other's border).
inline bool HasPointInside(const CSegments& inner, const std::vector<NTZR::CVector2>& centroids,
                           const CSegments& outer) {
  const auto strictlyInside = [&outer](const NTZR::CVector2& p) {
    return IsInside(p, outer) && !IsOnBorder(p, outer);
  };
  for (const auto& [a, b] : inner) {
    if (strictlyInside(NTZR::CVector2((a.x + b.x) / 2.0, (a.y + b.y) / 2.0))) return true;
  }
  for (const NTZR::CVector2& c : centroids) {
    if (strictlyInside(c)) return true;
  }
  return false;
}

// What the outline check found over all pairs of islands.
struct SOutlineCheck {
  int Crossings = 0;     // pairs of border segments of two islands that properly cross
  int Touchings = 0;     // pairs that meet without crossing (an end on the other, collinear)
  int Containments = 0;  // ordered island pairs with a point of the first strictly inside
                         // the second
  double MinDistance = std::numeric_limits<double>::max();  // between the borders of two islands
};

// Compares the UV borders of every two islands whose boxes come closer than
// reach (a grid of the boxes finds them): crossings and touchings by the exact
// segment tests, containment by edge midpoints and triangle centroids, and
// the smallest distance between borders. Islands farther apart than reach
// count as at least reach apart and are not measured.
inline SOutlineCheck CheckOutlines(const NTZR::CMultiMeshUV& mesh, double reach) {
  const std::uint32_t n = mesh.GetIslandsNB();
  std::vector<CSegments> borders(n);
  std::vector<std::vector<NTZR::CVector2>> centroids(n);
  std::vector<NTZR::CBox2D> boxes(n);
  NTZR::CBox2D all;
  for (std::uint32_t i = 0; i < n; ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    borders[i] = IslandBorder(island);
    for (const auto& [a, b] : borders[i]) {
      boxes[i].Extend(a);
      boxes[i].Extend(b);
    }
    for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
      const NTZR::CTriUV& tri = island.GetTri(t);
      // A fill-in triangle covers a hole, where another island may sit.
      if ((tri.GetProperties() & NTZR::CTriUV::PROPERTY_FILLIN) != 0) continue;
      const NTZR::CVector3 sum =
          tri.GetVert(0).GetUVW() + tri.GetVert(1).GetUVW() + tri.GetVert(2).GetUVW();
      centroids[i].emplace_back(sum.x / 3.0, sum.y / 3.0);
    }
    if (boxes[i].IsValid()) all.Extend(boxes[i]);
  }
  const double margin = std::max(reach, 0.0);
  const auto cells = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(n)))) + 1;
  NTZR::NGeomTools::CTriGrid grid(cells, cells, all);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (boxes[i].IsValid()) grid.Insert(boxes[i], i);
  }

  SOutlineCheck check;
  std::unordered_set<std::uint32_t> near;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!boxes[i].IsValid()) continue;
    NTZR::CBox2D grown = boxes[i];
    grown.Inflate(margin);
    grid.Query(grown, near);
    std::vector<std::uint32_t> others(near.begin(), near.end());
    std::sort(others.begin(), others.end());
    for (const std::uint32_t j : others) {
      if (j <= i || !grown.Intersects(boxes[j])) continue;
      for (const auto& [a, b] : borders[i]) {
        for (const auto& [c, d] : borders[j]) {
          NTZR::CVector2 point;
          if (NTZR::NGeomTools::IntersectSegments2D(a, b, c, d, point) ==
              NTZR::NGeomTools::SEGMENTS_CROSS) {
            ++check.Crossings;
          } else if (NTZR::NGeomTools::SegmentsTouch2D(a, b, c, d)) {
            ++check.Touchings;
          }
          check.MinDistance =
              std::min(check.MinDistance, NTZR::NGeomTools::SegmentDistance2D(a, b, c, d));
        }
      }
      if (HasPointInside(borders[i], centroids[i], borders[j])) ++check.Containments;
      if (HasPointInside(borders[j], centroids[j], borders[i])) ++check.Containments;
    }
  }
  return check;
}

}  // namespace NTZRTest
