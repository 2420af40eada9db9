#pragma once

// Distortion figures of a flattened island, written independently of the
// optimiser so that tests and the unfold bench judge it from outside:
// area-weighted mean and 99th percentile of the symmetric Dirichlet energy,
// the L2 stretch of Sander, Snyder, Gortler and Hoppe ("Texture mapping
// progressive meshes", SIGGRAPH 2001), the mean angle error, flipped
// triangles and overlapping triangle pairs. Only the island's own triangles
// count: hole fillers are not drawn.
//
// Every figure but the flips and overlaps is taken after the UVs are scaled
// so that the island's UV area equals its 3D area, so 4 (symmetric
// Dirichlet) and 1 (L2 stretch) mean isometric whatever the layout's size;
// a triangle counts as collapsed when, so scaled, it keeps less than a
// millionth of its 3D area.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "testsupport/islanduvs.h"
#include "unfold/cfvector.h"
#include "value/cvector3.h"

namespace NTZRTest {

struct SLayoutMeasures {
  double meanDirichlet = 0.0;  // area-weighted mean of s1^2 + s1^-2 + s2^2 + s2^-2
  double p99Dirichlet = 0.0;   // its area-weighted 99th percentile
  double l2Stretch = 0.0;      // Sander's L2 stretch, 1 when isometric
  double linfStretch = 0.0;    // Sander's L-inf stretch: the largest over the triangles
  double meanAngleErrorDegrees = 0.0;
  std::uint32_t flips = 0;             // triangles running clockwise in UV
  std::uint32_t zeroAreaUV = 0;        // triangles of no UV area (below 1e-12 of the mean)
  std::uint32_t overlappingPairs = 0;  // pairs whose insides meet, bar those a flip explains
  std::uint32_t collapsed = 0;         // triangles with 3D area left with almost none in UV
  // The smallest UV over 3D area of a triangle above a millionth of the mean
  // 3D area, UVs scaled: how far the layout squeezes its worst triangle (0 or
  // below when one collapses or flips).
  double minAreaRatio = 1.0;
  std::uint32_t triangles = 0;         // triangles measured (hole fillers left out)
};

namespace LayoutMeasuresDetail {

struct SPoint {
  double x, y;
};

inline double Cross(const SPoint& o, const SPoint& a, const SPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the insides of two triangles meet by more than tolerance: no edge
// of either separates them (separating axis test on the six edge normals).
inline bool InsidesMeet(const SPoint* a, const SPoint* b, double tolerance) {
  const auto separated = [tolerance](const SPoint* p, const SPoint* q) {
    const double orientation = Cross(p[0], p[1], p[2]) >= 0.0 ? 1.0 : -1.0;
    for (int e = 0; e < 3; ++e) {
      const SPoint& s = p[e];
      const SPoint& t = p[(e + 1) % 3];
      const double length = std::hypot(t.x - s.x, t.y - s.y);
      if (length == 0.0) continue;
      bool allOutside = true;
      for (int k = 0; k < 3 && allOutside; ++k) {
        allOutside = orientation * Cross(s, t, q[k]) / length <= tolerance;
      }
      if (allOutside) return true;
    }
    return false;
  };
  return !separated(a, b) && !separated(b, a);
}

}  // namespace LayoutMeasuresDetail

// The figures of island under coordinates x (u, v per vertex sub-id).
inline SLayoutMeasures MeasureLayout(const NTZR::CSubMesh& island, const NTZR::CFVector& x) {
  using LayoutMeasuresDetail::SPoint;
  SLayoutMeasures out;
  struct STri {
    SPoint uv[3];
    std::uint32_t corner[3];
    bool counterClockwise;
    double area3D;
    double planar[3];  // x1, x2, y2 of the 3D triangle laid flat
  };
  std::vector<STri> tris;
  double total3D = 0.0;
  double totalUV = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const NTZR::CTriUV& tri = island.GetTri(t);
    if (tri.HasProperty(NTZR::CTriUV::PROPERTY_FILLIN)) continue;
    STri& r = tris.emplace_back();
    for (std::uint32_t k = 0; k < 3; ++k) {
      r.corner[k] = island.GetVertSubID(tri.GetVertID(k));
      r.uv[k] = {x[2 * r.corner[k]], x[2 * r.corner[k] + 1]};
    }
    tri.GetPlanarCoords(r.planar[0], r.planar[1], r.planar[2], true);
    r.area3D = 0.5 * std::abs(r.planar[0] * r.planar[2]);
    total3D += r.area3D;
    const double cross = LayoutMeasuresDetail::Cross(r.uv[0], r.uv[1], r.uv[2]);
    r.counterClockwise = cross > 0.0;
    totalUV += 0.5 * std::abs(cross);
  }
  out.triangles = static_cast<std::uint32_t>(tris.size());
  if (tris.empty() || !(total3D > 0.0)) return out;
  if (!(totalUV > 0.0)) {
    // An island laid out as a point: every triangle with 3D area lost it,
    // and its stretch is unbounded rather than the 0 of no measure.
    for (const STri& r : tris) {
      out.zeroAreaUV += 1;
      out.collapsed += r.area3D > 0.0 ? 1 : 0;
    }
    out.minAreaRatio = 0.0;
    out.l2Stretch = out.linfStretch = std::numeric_limits<double>::infinity();
    return out;
  }
  const double scale = std::sqrt(total3D / totalUV);

  std::vector<std::pair<double, double>> dirichlet;  // (energy, 3D area)
  double weighted = 0.0;
  double stretchSum = 0.0;
  double angleSum = 0.0;
  for (const STri& r : tris) {
    // J = [p1 - p0, p2 - p0] inverse([[x1, x2], [0, y2]]), UVs scaled.
    const double ax = scale * (r.uv[1].x - r.uv[0].x), ay = scale * (r.uv[1].y - r.uv[0].y);
    const double bx = scale * (r.uv[2].x - r.uv[0].x), by = scale * (r.uv[2].y - r.uv[0].y);
    const double x1 = r.planar[0], x2 = r.planar[1], y2 = r.planar[2];
    double energy = std::numeric_limits<double>::infinity();
    double stretch = std::numeric_limits<double>::infinity();
    if (x1 != 0.0 && y2 != 0.0) {
      const double j00 = ax / x1, j10 = ay / x1;
      const double j01 = (bx - j00 * x2) / y2, j11 = (by - j10 * x2) / y2;
      const double frobenius = j00 * j00 + j01 * j01 + j10 * j10 + j11 * j11;
      const double det = j00 * j11 - j01 * j10;
      // Flipped triangles are measured by their size and shape alone (the
      // flip count tells their number), so that one flip does not hide the
      // rest of the island behind an infinite mean.
      if (det != 0.0) {
        // s1^2 + s2^2 = |J|^2 and s1^-2 + s2^-2 = |J|^2 / det^2.
        energy = frobenius * (1.0 + 1.0 / (det * det));
        // Sander's stretch is that of the map back from UV to 3D, whose
        // singular values are 1 / s1 and 1 / s2.
        stretch = 0.5 * frobenius / (det * det);
        // The map back's larger singular value, 1 / s2.
        const double spread = std::sqrt(std::max(0.0, frobenius * frobenius - 4.0 * det * det));
        out.linfStretch =
            std::max(out.linfStretch, std::sqrt(0.5 * (frobenius + spread)) / std::abs(det));
      } else {
        out.linfStretch = std::numeric_limits<double>::infinity();
      }
    }
    if (r.area3D > 0.0) {
      dirichlet.emplace_back(energy, r.area3D);
      weighted += r.area3D * energy;
      stretchSum += r.area3D * stretch;
    }
    for (int k = 0; k < 3; ++k) {
      const auto angle = [k](const SPoint* p) {
        const SPoint& o = p[k];
        const SPoint& a = p[(k + 1) % 3];
        const SPoint& b = p[(k + 2) % 3];
        return std::abs(std::atan2(LayoutMeasuresDetail::Cross(o, a, b),
                                   (a.x - o.x) * (b.x - o.x) + (a.y - o.y) * (b.y - o.y)));
      };
      const SPoint flat[3] = {{0.0, 0.0}, {x1, 0.0}, {x2, y2}};
      angleSum += std::abs(angle(flat) - angle(r.uv)) * 180.0 / std::numbers::pi;
    }
    const double cross = LayoutMeasuresDetail::Cross(r.uv[0], r.uv[1], r.uv[2]);
    out.flips += cross < 0.0 ? 1 : 0;
    out.zeroAreaUV += std::abs(cross) <= 2e-12 * totalUV / tris.size() ? 1 : 0;
    out.collapsed += r.area3D > 0.0 && 0.5 * std::abs(cross) * scale * scale < 1e-6 * r.area3D;
    if (r.area3D > 1e-6 * total3D / tris.size()) {
      out.minAreaRatio = std::min(out.minAreaRatio, 0.5 * cross * scale * scale / r.area3D);
    }
  }
  out.meanDirichlet = weighted / total3D;
  out.l2Stretch = std::sqrt(stretchSum / total3D);
  out.meanAngleErrorDegrees = angleSum / (3.0 * tris.size());
  std::sort(dirichlet.begin(), dirichlet.end());
  double reached = 0.0;
  for (const auto& [energy, area] : dirichlet) {
    reached += area;
    out.p99Dirichlet = energy;
    if (reached >= 0.99 * total3D) break;
  }

  // Overlaps: triangles binned by their boxes in a grid of about one
  // triangle per cell. Two triangles on a common edge overlap only when one
  // has turned over, and the flip count tells that already, as it does for
  // two on a common corner of which one is flipped: neither pair counts
  // here. Two counter-clockwise triangles on a common corner overlap where
  // the fan round a border corner winds past a full turn: no triangle flips
  // there, and only this count sees it.
  double minX = tris[0].uv[0].x, maxX = minX, minY = tris[0].uv[0].y, maxY = minY;
  for (const STri& r : tris) {
    for (const SPoint& p : r.uv) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  }
  if (!std::isfinite(minX + maxX + minY + maxY)) return out;
  const std::uint32_t side = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::sqrt(double(tris.size()))), 1, 2048);
  const double cellX = std::max(maxX - minX, 1e-300) / side;
  const double cellY = std::max(maxY - minY, 1e-300) / side;
  const auto cellOf = [&](double v, double lo, double cell) {
    return std::min<std::uint32_t>(side - 1, static_cast<std::uint32_t>((v - lo) / cell));
  };
  std::vector<std::vector<std::uint32_t>> cells(std::size_t(side) * side);
  const auto forCells = [&](const STri& r, auto visit) {
    double x0 = r.uv[0].x, x1 = x0, y0 = r.uv[0].y, y1 = y0;
    for (const SPoint& p : r.uv) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
      y1 = std::max(y1, p.y);
    }
    for (std::uint32_t j = cellOf(y0, minY, cellY); j <= cellOf(y1, minY, cellY); ++j) {
      for (std::uint32_t i = cellOf(x0, minX, cellX); i <= cellOf(x1, minX, cellX); ++i) {
        visit(std::size_t(j) * side + i);
      }
    }
  };
  for (std::uint32_t t = 0; t < tris.size(); ++t) {
    forCells(tris[t], [&](std::size_t c) { cells[c].push_back(t); });
  }
  // Contacts closer than a millionth of the layout do not count as overlap.
  const double tolerance = 1e-6 * std::max(maxX - minX, maxY - minY);
  std::vector<std::uint32_t> seen(tris.size(), UINT32_MAX);
  for (std::uint32_t t = 0; t < tris.size(); ++t) {
    const STri& a = tris[t];
    forCells(a, [&](std::size_t c) {
      for (const std::uint32_t o : cells[c]) {
        if (o <= t || seen[o] == t) continue;
        seen[o] = t;
        const STri& b = tris[o];
        int shared = 0;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) shared += a.corner[i] == b.corner[j] ? 1 : 0;
        }
        const bool judged =
            shared == 0 || (shared == 1 && a.counterClockwise && b.counterClockwise);
        if (judged && LayoutMeasuresDetail::InsidesMeet(a.uv, b.uv, tolerance)) {
          ++out.overlappingPairs;
        }
      }
    });
  }
  return out;
}

inline SLayoutMeasures MeasureLayout(const NTZR::CSubMesh& island) {
  return MeasureLayout(island, InterleavedUVs(island));
}

}  // namespace NTZRTest
