/*
 * Measures how the UV outlines of a mesh's islands cross, touch, contain or approach each other.
 * Border segments, triangle centroids and a box are first gathered per island, and the boxes go
 * into a grid. Each island then asks the grid for neighbours within reach, and every pair whose
 * boxes pass is compared segment by segment and tested for containment both ways. The grid only
 * narrows the candidates; the figures come from the segments and points themselves.
 */
#include "testsupport/islandoutlinecheck.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/ngeomtools_segments.h"
#include "mesh/cedgeuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"

namespace NTZRTest {

namespace {

using CSegments = std::vector<std::pair<NTZR::CVector2, NTZR::CVector2>>;

// The UV border edges of an island.
CSegments IslandBorder(const NTZR::CSubMesh& island) {
  CSegments segments;
  // The segments come in edge order, not as chained loops; the tests below look at each one alone,
  // so no order is needed.
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    const NTZR::CEdgeUV& edge = island.GetEdge(e);
    if ((edge.GetProperties() & NTZR::CEdgeUV::FRONTIER_MASK) == 0) continue;
    segments.emplace_back(edge.GetVert(0).GetUVW().GetXY(), edge.GetVert(1).GetUVW().GetXY());
  }
  return segments;
}

// Even-odd test of p against closed border loops (p on a border gives either
// answer: callers rule that out first).
bool IsInside(const NTZR::CVector2& p, const CSegments& border) {
  bool inside = false;
  for (const auto& [a, b] : border) {
    // Counts borders to the right of p. The uneven comparison skips horizontal edges, so the
    // division is never by zero, and counts a corner at p's height once. For p = (0, 1) and the
    // edge (2, 0)-(2, 2) the crossing is at x = 2, so the answer toggles.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

bool IsOnBorder(const NTZR::CVector2& p, const CSegments& border) {
  for (const auto& [a, b] : border) {
    // p is passed as a segment of no length, which turns the segment test into a point test.
    if (NTZR::NGeomTools::SegmentsTouch2D(p, p, a, b)) return true;
  }
  return false;
}

// Whether a point of `inner`'s region lies strictly inside `outer`: the
// midpoint of a border edge, or the centroid of a triangle (which catches an
// island lying exactly on top of another, where every midpoint is on the
// other's border).
bool HasPointInside(const CSegments& inner, const std::vector<NTZR::CVector2>& centroids,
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

}  // namespace

SOutlineCheck CheckOutlines(const NTZR::CMultiMeshUV& mesh, double reach) {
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
    // An island whose box is not valid stays out of the total box, the grid and the pairs.
    if (boxes[i].IsValid()) all.Extend(boxes[i]);
  }
  const double margin = std::max(reach, 0.0);
  // About one cell per island: 10 islands give 4 + 1 = 5 cells a side, and the 1 keeps the grid
  // from having none.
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
    // A set has no fixed order; sorting makes the pairs run the same way each time.
    std::sort(others.begin(), others.end());
    for (const std::uint32_t j : others) {
      // j > i takes each pair once and skips the island itself. Growing one box by the full margin
      // is enough to cover a gap of that size between the two.
      if (j <= i || !grown.Intersects(boxes[j])) continue;
      for (const auto& [a, b] : borders[i]) {
        for (const auto& [c, d] : borders[j]) {
          NTZR::CVector2 point;
          // Crossing is asked first, so a segment pair counts as crossing or touching, never both;
          // point is only an output the call needs.
          if (NTZR::NGeomTools::IntersectSegments2D(a, b, c, d, point) ==
              NTZR::NGeomTools::SEGMENTS_CROSS) {
            ++check.Crossings;
          } else if (NTZR::NGeomTools::SegmentsTouch2D(a, b, c, d)) {
            ++check.Touchings;
          }
          // Taken over all segment pairs of the two islands, so it can exceed reach when only the
          // boxes are near; it keeps its starting maximum if no pair is compared.
          check.MinDistance =
              std::min(check.MinDistance, NTZR::NGeomTools::SegmentDistance2D(a, b, c, d));
        }
      }
      // Asked both ways, since either island may hold the other; two that coincide can count
      // twice.
      if (HasPointInside(borders[i], centroids[i], borders[j])) ++check.Containments;
      if (HasPointInside(borders[j], centroids[j], borders[i])) ++check.Containments;
    }
  }
  return check;
}

}  // namespace NTZRTest
