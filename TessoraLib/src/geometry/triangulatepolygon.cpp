#include "geometry/triangulatepolygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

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

namespace {

// The inside test of the ear clipping in the precision Real of its run.
template <typename Real>
bool IsInsideTriangleIn(Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real px, Real py) {
  const Real acrossBC = (cx - bx) * (py - by) - (cy - by) * (px - bx);
  const Real acrossCA = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
  const Real acrossAB = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  return acrossBC >= Real(0) && acrossCA >= Real(0) && acrossAB >= Real(0);
}

}  // namespace

bool IsInsideTriangle2D(float ax, float ay, float bx, float by, float cx, float cy, float px,
                        float py) {
  return IsInsideTriangleIn<float>(ax, ay, bx, by, cx, cy, px, py);
}

namespace {

// A candidate ear in the precision of the clipping: single for polygons as
// the mesh gives them, double for the outlines without straight corners.
template <typename Real>
struct SEarCandidate {
  Real ax, ay, bx, by, cx, cy;

  // Whether p keeps the corner b from being cut off as an ear: p inside
  // the triangle or on its border. In double precision a point on the sides
  // a b and b c (the polygon's own) does not count: only the far side of a
  // slit between a hole and the outline lies there, and it stays outside.
  bool Contains(const CVector2& p) const {
    const Real px = static_cast<Real>(p.x), py = static_cast<Real>(p.y);
    if constexpr (std::is_same_v<Real, float>) {
      return IsInsideTriangleIn<Real>(ax, ay, bx, by, cx, cy, px, py);
    } else {
      const Real acrossBC = (cx - bx) * (py - by) - (cy - by) * (px - bx);
      const Real acrossCA = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
      const Real acrossAB = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
      // Near the diagonal counts as on it: a point there, judged outside
      // by rounding, would leave the ring folded onto itself.
      const Real diagonal = std::hypot(ax - cx, ay - cy) * std::hypot(px - cx, py - cy);
      return acrossBC > 0.0 && acrossAB > 0.0 && acrossCA >= -kStraightCornerSine * diagonal;
    }
  }
};

// The corner a, b, c as an ear candidate; nothing when it is reflex, too
// thin or not a number, which is never an ear.
template <typename Real>
std::optional<SEarCandidate<Real>> ConvexEarCandidate(const CVector2& a, const CVector2& b,
                                                      const CVector2& c, Real tolerance) {
  const SEarCandidate<Real> ear{static_cast<Real>(a.x), static_cast<Real>(a.y),
                                static_cast<Real>(b.x), static_cast<Real>(b.y),
                                static_cast<Real>(c.x), static_cast<Real>(c.y)};
  const Real doubledArea =
      (ear.bx - ear.ax) * (ear.cy - ear.ay) - (ear.by - ear.ay) * (ear.cx - ear.ax);
  if (!(doubledArea >= tolerance)) return std::nullopt;
  return ear;
}

}  // namespace

bool IsEar(const std::vector<CVector2>& points, int u, int v, int w, int count,
           const std::vector<int>& indices, float tolerance) {
  const std::optional<SEarCandidate<float>> ear = ConvexEarCandidate<float>(
      points[indices[u]], points[indices[v]], points[indices[w]], tolerance);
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
  template <typename Real>
  bool AnyPointInside(int a, int b, int c, const SEarCandidate<Real>& ear) const {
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

double PolygonAreaInDouble(const std::vector<CVector2>& points) {
  double doubledArea = 0.0;
  for (std::size_t p = points.size() - 1, q = 0; q < points.size(); p = q++) {
    doubledArea += points[p].x * points[q].y - points[q].x * points[p].y;
  }
  return 0.5 * doubledArea;
}

// What the plain ear clipping does with its ears: records in the winding of
// the given points; it drops no corner.
struct SEarsInGivenWinding {
  std::vector<STriangleRecord>& Triangles;

  static bool DropsCorner(int, int, int) { return false; }
  void TakeEar(int u, int v, int w, bool counterClockwise) {
    if (counterClockwise) {
      Triangles.push_back({u, v, w, -1, -1, -1});
    } else {
      Triangles.push_back({w, v, u, -1, -1, -1});
    }
  }
};

// The ear clipping of TriangulatePolygon with every test in precision Real.
// Each ear goes to ears.TakeEar(u, v, w, counterClockwise) as point indices
// in counter-clockwise order; a corner for which ears.DropsCorner(u, v, w)
// holds leaves the ring without a triangle.
template <typename Real, typename Ears>
bool ClipEars(const std::vector<CVector2>& points, Ears& ears, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;

  // Work counter-clockwise; a clockwise polygon's triangles are turned back
  // on output so that they keep the winding of the given points.
  const bool counterClockwise = std::is_same_v<Real, float> ? ComputePolygonArea2D(points) > 0.0f
                                                            : PolygonAreaInDouble(points) > 0.0;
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

  const Real earTolerance = static_cast<Real>(tolerance);
  const auto isEar = [&](int u, int v, int w, int remaining) {
    const std::optional<SEarCandidate<Real>> ear = ConvexEarCandidate<Real>(
        points[point[u]], points[point[v]], points[point[w]], earTolerance);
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
    if (ears.DropsCorner(point[u], point[v], point[w])) {
      if (grid) grid->Clip(point[v]);
      next[u] = w;
      --remaining;
      guard = 2 * remaining;
      continue;
    }
    if (isEar(u, v, w, remaining)) {
      ears.TakeEar(point[u], point[v], point[w], counterClockwise);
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

}  // namespace

bool TriangulatePolygon(const std::vector<CVector2>& points,
                        std::vector<STriangleRecord>& triangles, double tolerance) {
  SEarsInGivenWinding ears{triangles};
  return ClipEars<float>(points, ears, tolerance);
}

namespace {

// Whether the outline runs straight on through b, from a to c: the turn's
// sine is within kStraightCornerSine and the outline goes forward (a spike
// that turns back is no straight corner).
bool IsStraightCorner(const CVector2& a, const CVector2& b, const CVector2& c) {
  const double abx = b.x - a.x, aby = b.y - a.y;
  const double bcx = c.x - b.x, bcy = c.y - b.y;
  const double lengths = std::sqrt((abx * abx + aby * aby) * (bcx * bcx + bcy * bcy));
  if (!(lengths > 0.0)) return false;
  const double cross = abx * bcy - aby * bcx;
  const double dot = abx * bcx + aby * bcy;
  return dot > 0.0 && std::abs(cross) <= kStraightCornerSine * lengths;
}

// The kept corners of a counter-clockwise outline in order, and for each
// the straight corners on the side to the next kept one. Each corner is
// tested against the last kept one before it, so a long run of collinear
// corners goes as a whole. Fewer than three kept corners when the outline is
// all straight.
void FindStraightRuns(const std::vector<CVector2>& points, std::vector<int>& kept,
                      std::vector<std::vector<int>>& runs) {
  const int n = static_cast<int>(points.size());
  // Start the walk at a corner that is surely kept: the one furthest from
  // the first point is a corner of the outline's hull and turns.
  int start = 0;
  double furthest = -1.0;
  for (int i = 0; i < n; ++i) {
    const double dx = points[i].x - points[0].x, dy = points[i].y - points[0].y;
    if (dx * dx + dy * dy > furthest) furthest = dx * dx + dy * dy, start = i;
  }
  kept.assign(1, start);
  runs.assign(1, {});
  for (int step = 1; step < n; ++step) {
    const int i = (start + step) % n;
    if (IsStraightCorner(points[kept.back()], points[i], points[(i + 1) % n])) {
      runs.back().push_back(i);
    } else {
      kept.push_back(i);
      runs.emplace_back();
    }
  }
}

// A triangle of the clipped outline with the straight corners on its sides:
// Runs[k] lie on the side from Corners[k] to Corners[k + 1], in that order.
struct SRunTriangle {
  std::array<int, 3> Corners;
  std::array<std::vector<int>, 3> Runs;
};

// The ears of the outline of kept corners: straight corners that clipping
// leaves (a corner whose neighbours became a diagonal and a side in line)
// join the run of the side they lie on, and each ear keeps the runs of its
// two outline sides. Indices are into the kept corners; runs hold outline
// indices.
struct SEarsOverStraightRuns {
  const std::vector<CVector2>& Points;
  const std::vector<int>& Kept;
  // Runs[j]: on the side of the ring that starts at kept corner j.
  std::vector<std::vector<int>> Runs;
  std::vector<SRunTriangle> Triangles;

  bool DropsCorner(int u, int v, int w) {
    if (!IsStraightCorner(Points[u], Points[v], Points[w])) return false;
    Runs[u].push_back(Kept[v]);
    Runs[u].insert(Runs[u].end(), Runs[v].begin(), Runs[v].end());
    return true;
  }
  void TakeEar(int u, int v, int w, bool) {
    SRunTriangle ear{{Kept[u], Kept[v], Kept[w]}, {}};
    ear.Runs[0] = std::move(Runs[u]);
    ear.Runs[1] = std::move(Runs[v]);
    Triangles.push_back(std::move(ear));
    // The side from u is now the diagonal to w.
    Runs[u].clear();
  }
};

// out: triangle with every straight corner of its sides put back, each side
// run split into a fan from the corner opposite, in the triangle's winding.
void SplitAlongRuns(SRunTriangle triangle, std::vector<std::array<int, 3>>& out) {
  std::vector<SRunTriangle> pending{std::move(triangle)};
  while (!pending.empty()) {
    SRunTriangle t = std::move(pending.back());
    pending.pop_back();
    int k = 0;
    while (k < 3 && t.Runs[k].empty()) ++k;
    if (k == 3) {
      out.push_back(t.Corners);
      continue;
    }
    const int x = t.Corners[k], y = t.Corners[(k + 1) % 3], z = t.Corners[(k + 2) % 3];
    const std::vector<int>& run = t.Runs[k];
    // Side x y becomes x s1 .. sm y; the first piece keeps the run of side
    // z x, the last that of side y z.
    SRunTriangle first{{x, run.front(), z}, {}};
    first.Runs[2] = std::move(t.Runs[(k + 2) % 3]);
    SRunTriangle last{{run.back(), y, z}, {}};
    last.Runs[1] = std::move(t.Runs[(k + 1) % 3]);
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      pending.push_back({{run[i], run[i + 1], z}, {}});
    }
    pending.push_back(std::move(first));
    pending.push_back(std::move(last));
  }
}

}  // namespace

bool TriangulatePolygonOverStraightCorners(const std::vector<CVector2>& points,
                                           std::vector<STriangleRecord>& triangles,
                                           double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 3 || !AreAllFinite(points)) return false;
  const double polygonArea = PolygonAreaInDouble(points);
  if (!(polygonArea != 0.0)) return false;
  // Worked counter-clockwise: outline index k is given point order[k].
  std::vector<int> order(n);
  std::vector<CVector2> outline(n);
  for (int k = 0; k < n; ++k) {
    order[k] = polygonArea > 0.0 ? k : n - 1 - k;
    outline[k] = points[order[k]];
  }
  std::vector<int> kept;
  std::vector<std::vector<int>> runs;
  FindStraightRuns(outline, kept, runs);
  // Without a straight corner the plain clipping has said all there is.
  if (kept.size() < 3 || kept.size() == points.size()) return false;
  std::vector<CVector2> keptPoints;
  for (const int i : kept) keptPoints.push_back(outline[i]);

  // In double precision: in single, the doubled area of a corner of a
  // polygon a few thousand units wide is off by more than the tolerance.
  // Ears of the tolerance first, for their better shapes; where the outline
  // leaves none (thin corners that clipping makes on a lattice of corners),
  // any ear of positive area, checked below.
  SEarsOverStraightRuns ears{keptPoints, kept, runs, {}};
  if (!ClipEars<double>(keptPoints, ears, tolerance)) {
    ears.Runs = runs;
    ears.Triangles.clear();
    if (!ClipEars<double>(keptPoints, ears, std::numeric_limits<double>::min())) return false;
  }
  std::vector<std::array<int, 3>> fine;
  for (SRunTriangle& triangle : ears.Triangles) SplitAlongRuns(std::move(triangle), fine);
  if (fine.size() != static_cast<std::size_t>(n - 2)) return false;

  // Every triangle must turn the outline's way.
  for (const std::array<int, 3>& t : fine) {
    const CVector2& a = outline[t[0]];
    const CVector2& b = outline[t[1]];
    const CVector2& c = outline[t[2]];
    const double area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    if (!(area > 0.0)) return false;
  }
  for (const std::array<int, 3>& t : fine) {
    if (polygonArea > 0.0) {
      triangles.push_back({order[t[0]], order[t[1]], order[t[2]], -1, -1, -1});
    } else {
      triangles.push_back({order[t[2]], order[t[1]], order[t[0]], -1, -1, -1});
    }
  }
  return true;
}

}  // namespace NTZR::NGeomTools
