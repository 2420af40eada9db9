#include "geometry/triangulatepolygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace NTZR::NGeomTools {

float ComputePolygonArea2D(const std::vector<CVector2>& points) {
  const std::size_t n = points.size();
  float doubledArea = 0.0f;
  for (std::size_t p = n - 1, q = 0; q < n; p = q++) {
    const double term = points[p].x * points[q].y - points[q].x * points[p].y;
    doubledArea = static_cast<float>(doubledArea + term);
  }
  return doubledArea * 0.5f;
}

bool IsInsideTriangle2D(float ax, float ay, float bx, float by, float cx, float cy, float px,
                        float py) {
  const float acrossBC = (cx - bx) * (py - by) - (cy - by) * (px - bx);
  const float acrossCA = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
  const float acrossAB = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  return acrossBC >= 0.0f && acrossCA >= 0.0f && acrossAB >= 0.0f;
}

namespace {

// A candidate ear in the single precision every ear test uses.
struct SEarCandidate {
  float ax, ay, bx, by, cx, cy;

  bool Contains(const CVector2& p) const {
    return IsInsideTriangle2D(ax, ay, bx, by, cx, cy, static_cast<float>(p.x),
                              static_cast<float>(p.y));
  }
};

// The corner a, b, c as an ear candidate; nothing when it is reflex, too
// thin or not a number, which is never an ear.
std::optional<SEarCandidate> ConvexEarCandidate(const CVector2& a, const CVector2& b,
                                                const CVector2& c, float tolerance) {
  const SEarCandidate ear{static_cast<float>(a.x), static_cast<float>(a.y),
                          static_cast<float>(b.x), static_cast<float>(b.y),
                          static_cast<float>(c.x), static_cast<float>(c.y)};
  const float doubledArea =
      (ear.bx - ear.ax) * (ear.cy - ear.ay) - (ear.by - ear.ay) * (ear.cx - ear.ax);
  if (!(doubledArea >= tolerance)) return std::nullopt;
  return ear;
}

}  // namespace

bool IsEar(const std::vector<CVector2>& points, int u, int v, int w, int count,
           const std::vector<int>& indices, float tolerance) {
  const std::optional<SEarCandidate> ear =
      ConvexEarCandidate(points[indices[u]], points[indices[v]], points[indices[w]], tolerance);
  if (!ear) return false;
  for (int i = 0; i < count; ++i) {
    if (i == u || i == v || i == w) continue;
    if (ear->Contains(points[indices[i]])) return false;
  }
  return true;
}

namespace {

// The polygon's points in a uniform grid, so that an ear is tested against
// the points near it, not against every point left: ear clipping of a huge
// polygon stays near linear. Only for finite points; a point is dropped
// from its cell's list lazily, once clipped.
class CEarPointGrid {
 public:
  CEarPointGrid(const std::vector<CVector2>& points) : m_points(points) {
    const std::size_t n = points.size();
    for (const CVector2& p : points) {
      m_minX = std::min(m_minX, p.x);
      m_maxX = std::max(m_maxX, p.x);
      m_minY = std::min(m_minY, p.y);
      m_maxY = std::max(m_maxY, p.y);
    }
    // About one cell per point over the bounding box.
    const double width = std::max(m_maxX - m_minX, 1e-300);
    const double height = std::max(m_maxY - m_minY, 1e-300);
    const double side = std::sqrt(width * height / static_cast<double>(n));
    m_columns = static_cast<int>(std::clamp(width / side, 1.0, static_cast<double>(n)));
    m_rows = static_cast<int>(std::clamp(height / side, 1.0, static_cast<double>(n)));
    m_cellWidth = width / m_columns;
    m_cellHeight = height / m_rows;
    m_cells.resize(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows));
    for (std::size_t i = 0; i < n; ++i) {
      m_cells[Cell(Column(points[i].x), Row(points[i].y))].push_back(static_cast<int>(i));
    }
    m_clipped.assign(n, 0);
  }

  void Clip(int point) { m_clipped[static_cast<std::size_t>(point)] = 1; }

  // Whether a point left, other than a, b and c, lies in or on the triangle
  // (the same single-precision test as IsEar). The triangle's box is widened
  // far beyond any rounding of that test, so no point it accepts is missed.
  bool AnyPointInside(int a, int b, int c, const SEarCandidate& ear) const {
    const double minX = std::min({ear.ax, ear.bx, ear.cx});
    const double maxX = std::max({ear.ax, ear.bx, ear.cx});
    const double minY = std::min({ear.ay, ear.by, ear.cy});
    const double maxY = std::max({ear.ay, ear.by, ear.cy});
    const double scale = std::max(
        {std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY), maxX - minX, maxY - minY});
    const double margin = 1e-3 * scale;
    const int c0 = Column(minX - margin), c1 = Column(maxX + margin);
    const int r0 = Row(minY - margin), r1 = Row(maxY + margin);
    for (int row = r0; row <= r1; ++row) {
      for (int column = c0; column <= c1; ++column) {
        for (const int i : m_cells[Cell(column, row)]) {
          if (m_clipped[static_cast<std::size_t>(i)] || i == a || i == b || i == c) continue;
          if (ear.Contains(m_points[static_cast<std::size_t>(i)])) return true;
        }
      }
    }
    return false;
  }

 private:
  int Column(double x) const {
    return static_cast<int>(std::clamp((x - m_minX) / m_cellWidth, 0.0, m_columns - 1.0));
  }
  int Row(double y) const {
    return static_cast<int>(std::clamp((y - m_minY) / m_cellHeight, 0.0, m_rows - 1.0));
  }
  std::size_t Cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
           static_cast<std::size_t>(column);
  }

  const std::vector<CVector2>& m_points;
  double m_minX = std::numeric_limits<double>::max();
  double m_maxX = std::numeric_limits<double>::lowest();
  double m_minY = std::numeric_limits<double>::max();
  double m_maxY = std::numeric_limits<double>::lowest();
  int m_columns = 1, m_rows = 1;
  double m_cellWidth = 1.0, m_cellHeight = 1.0;
  std::vector<std::vector<int>> m_cells;
  std::vector<std::uint8_t> m_clipped;
};

// Below this many points the ear test simply walks the points left.
constexpr int kGridFrom = 64;

bool AreAllFinite(const std::vector<CVector2>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const CVector2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

}  // namespace

bool TriangulatePolygon(const std::vector<CVector2>& points,
                        std::vector<STriangleRecord>& triangles, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;

  // Work counter-clockwise; a clockwise polygon's triangles are turned back
  // on output so that they keep the winding of the given points.
  const bool counterClockwise = ComputePolygonArea2D(points) > 0.0f;
  // The corners left, in working order, as a ring of nodes (node k holds the
  // point at working position k); clipping unlinks a node, so that it costs
  // nothing however many corners are left.
  std::vector<int> point(n), next(n);
  for (int k = 0; k < n; ++k) {
    point[k] = counterClockwise ? k : n - 1 - k;
    next[k] = k + 1 < n ? k + 1 : 0;
  }
  std::optional<CEarPointGrid> grid;
  if (n > kGridFrom && AreAllFinite(points)) grid.emplace(points);

  const float earTolerance = static_cast<float>(tolerance);
  const auto isEar = [&](int u, int v, int w, int remaining) {
    const std::optional<SEarCandidate> ear =
        ConvexEarCandidate(points[point[u]], points[point[v]], points[point[w]], earTolerance);
    if (!ear) return false;
    if (grid && remaining > kGridFrom) {
      return !grid->AnyPointInside(point[u], point[v], point[w], *ear);
    }
    int k = u;
    for (int i = 0; i < remaining; ++i, k = next[k]) {
      if (k == u || k == v || k == w) continue;
      if (ear->Contains(points[point[k]])) return false;
    }
    return true;
  };

  int remaining = n;
  // Each corner may be tried twice without success before the polygon is
  // declared not simple (or too thin for the tolerance).
  int guard = 2 * remaining;
  // The ear tried next is at the node after u; the first try is at the
  // first corner, between the last and the second.
  int u = n - 1;
  while (remaining > 2) {
    if (guard < 1) return false;
    const int v = next[u];
    const int w = next[v];
    if (isEar(u, v, w, remaining)) {
      if (counterClockwise) {
        triangles.push_back({point[u], point[v], point[w], -1, -1, -1});
      } else {
        triangles.push_back({point[w], point[v], point[u], -1, -1, -1});
      }
      if (grid) grid->Clip(point[v]);
      next[u] = w;
      --remaining;
      guard = 2 * remaining;
      // The next try is one corner further on: the ear at the node after w.
      u = w;
    } else {
      --guard;
      u = v;
    }
  }
  return true;
}

}  // namespace NTZR::NGeomTools
