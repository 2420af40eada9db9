#include "geometry/ngeomtools_segments.h"

#include <algorithm>
#include <cmath>

namespace NTZR::NGeomTools {

namespace {

bool SamePoint(const CVector2& a, const CVector2& b) { return a.x == b.x && a.y == b.y; }

// Whether p lies on segment (s0, s1), exactly: on its line and inside its
// box. A zero-length segment holds only its own point.
bool IsPointOnSegment(const CVector2& p, const CVector2& s0, const CVector2& s1) {
  const double cross = (s1.x - s0.x) * (p.y - s0.y) - (s1.y - s0.y) * (p.x - s0.x);
  return cross == 0.0 && std::min(s0.x, s1.x) <= p.x && p.x <= std::max(s0.x, s1.x) &&
         std::min(s0.y, s1.y) <= p.y && p.y <= std::max(s0.y, s1.y);
}

// Distance of p to the nearest point of segment (s0, s1).
double PointToSegmentDistance(const CVector2& p, const CVector2& s0, const CVector2& s1) {
  const double dx = s1.x - s0.x;
  const double dy = s1.y - s0.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  if (length2 > 0.0) t = std::clamp(((p.x - s0.x) * dx + (p.y - s0.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(s0.x + t * dx - p.x, s0.y + t * dy - p.y);
}

struct SEdgeBox {
  double xmin, xmax, ymin, ymax;
};

SEdgeBox GrownEdgeBox(const CVector2& p, const CVector2& q, double margin) {
  return {std::min(p.x, q.x) - margin, std::max(p.x, q.x) + margin, std::min(p.y, q.y) - margin,
          std::max(p.y, q.y) + margin};
}

bool BoxesMeet(const SEdgeBox& a, const SEdgeBox& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

}  // namespace

int IntersectSegments2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                        const CVector2& b1, CVector2& point, double& t, double& s) {
  // Shared ends first, so that segments meeting end to end never depend on
  // the rounding of the division below.
  if (SamePoint(a0, b0) || SamePoint(a0, b1)) return SEGMENTS_AT_A0;
  if (SamePoint(a1, b0) || SamePoint(a1, b1)) return SEGMENTS_AT_A1;

  const double den = (a1.x - a0.x) * (b0.y - b1.y) - (a1.y - a0.y) * (b0.x - b1.x);
  if (den == 0.0) {
    point = CVector2(0.0, 0.0);
    t = 0.0;
    s = 0.0;
    return SEGMENTS_PARALLEL;
  }
  t = ((b0.x - a0.x) * (b0.y - b1.y) - (b0.y - a0.y) * (b0.x - b1.x)) / den;
  s = ((b0.y - a0.y) * (a1.x - a0.x) - (a1.y - a0.y) * (b0.x - a0.x)) / den;
  if (t < 0.0 || t > 1.0 || s < 0.0 || s > 1.0) return SEGMENTS_APART;

  if (t == 0.0) {
    point = a0;
    return SEGMENTS_AT_A0;
  }
  if (t == 1.0) {
    point = a1;
    return SEGMENTS_AT_A1;
  }
  if (s == 0.0) {
    point = b0;
    return SEGMENTS_AT_B0;
  }
  if (s == 1.0) {
    point = b1;
    return SEGMENTS_AT_B1;
  }
  point = CVector2(a0.x + t * (a1.x - a0.x), a0.y + t * (a1.y - a0.y));
  return SEGMENTS_CROSS;
}

int IntersectSegments2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                        const CVector2& b1, CVector2& point) {
  double t = 0.0;
  double s = 0.0;
  return IntersectSegments2D(a0, a1, b0, b1, point, t, s);
}

bool SegmentCrossesOutline(const std::vector<CVector2>& polygon, const CVector2& p,
                           const CVector2& q) {
  const std::size_t count = polygon.size();
  CVector2 point;
  for (std::size_t i = 0; i < count; ++i) {
    const CVector2& start = polygon[i];
    const CVector2& end = polygon[(i + 1) % count];
    if (IntersectSegments2D(start, end, p, q, point) == SEGMENTS_CROSS) return true;
  }
  return false;
}

double SegmentDistance2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                         const CVector2& b1) {
  if (SegmentsTouch2D(a0, a1, b0, b1)) return 0.0;
  // Segments that do not meet are closest at an end of one of them.
  return std::min({PointToSegmentDistance(b0, a0, a1), PointToSegmentDistance(b1, a0, a1),
                   PointToSegmentDistance(a0, b0, b1), PointToSegmentDistance(a1, b0, b1)});
}

bool SegmentsTouch2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                     const CVector2& b1) {
  CVector2 point;
  const int code = IntersectSegments2D(a0, a1, b0, b1, point);
  if (code >= 0) return true;
  if (code != SEGMENTS_PARALLEL) return false;
  // Parallel segments are not examined by IntersectSegments2D: collinear ones
  // that overlap, or a zero-length one lying on the other, hold an end of one
  // on the other.
  return IsPointOnSegment(a0, b0, b1) || IsPointOnSegment(a1, b0, b1) ||
         IsPointOnSegment(b0, a0, a1) || IsPointOnSegment(b1, a0, a1);
}

bool OutlineEdgesMeet(const std::vector<CVector2>& points, unsigned d, unsigned i,
                      double tolerance) {
  const auto m = static_cast<unsigned>(points.size());
  const CVector2& d0 = points[d];
  const CVector2& d1 = points[(d + 1) % m];
  const CVector2& i0 = points[i];
  const CVector2& i1 = points[(i + 1) % m];
  if (SegmentsTouch2D(d0, d1, i0, i1)) return true;
  if (!(tolerance > 0.0)) return false;
  // Edges only two or three apart come close wherever the edges between them
  // are short; that is no contact.
  const unsigned apart = std::min(i - d, m - (i - d));
  return apart > 3 && SegmentDistance2D(d0, d1, i0, i1) < tolerance;
}

bool FindOutlineSelfIntersections(const std::vector<CVector2>& points,
                                  std::set<std::pair<unsigned, unsigned>>& pairs,
                                  double tolerance) {
  pairs.clear();
  const int m = static_cast<int>(points.size());
  if (m < 4) return false;

  // A negative or NaN tolerance must not shrink the boxes, or contacts would
  // be skipped.
  const double margin = tolerance > 0.0 ? tolerance / 2.0 : 0.0;
  std::vector<SEdgeBox> boxes(m);
  for (int k = 0; k < m; ++k) {
    boxes[k] = GrownEdgeBox(points[k], points[(k + 1) % m], margin);
  }

  // The outline is closed, so the closing edge (m - 1) is compared like any
  // other: with every edge but its two neighbours, and edges count as apart by
  // their distance around the loop. A bow-tie whose crossing involves the
  // closing edge would otherwise go unseen.
#pragma omp parallel for schedule(static) if (m >= 1024)
  for (int d = 0; d < m; ++d) {
    const int last = d == 0 ? m - 2 : m - 1;
    for (int i = d + 2; i <= last; ++i) {
      if (!BoxesMeet(boxes[d], boxes[i])) continue;
      const bool found =
          OutlineEdgesMeet(points, static_cast<unsigned>(d), static_cast<unsigned>(i), tolerance);
      if (found) {
#pragma omp critical(NTZR_ProgramWide)
        pairs.emplace(static_cast<unsigned>(d), static_cast<unsigned>(i));
      }
    }
  }
  return !pairs.empty();
}

CVector3 ProjectOnSegment(const CVector3& a, const CVector3& b, const CVector3& p, bool& outside) {
  CVector3 direction = b - a;
  const double length = direction.Normalize(true);
  const double t = (p - a).Dot(direction);
  outside = t < 0.0 || t > length;
  return a + direction * t;
}

bool IsPointInTriangle2D(const CVector2& t0, const CVector2& t1, const CVector2& t2,
                         const CVector2& p, bool excludeCorners) {
  if (excludeCorners && (SamePoint(p, t0) || SamePoint(p, t1) || SamePoint(p, t2))) {
    return false;
  }
  // Orient the three edge tests by the triangle's winding so both windings
  // work.
  const double h = (t2.y - t0.y) * (t1.x - t0.x) - (t1.y - t0.y) * (t2.x - t0.x) < 0.0 ? -1.0 : 1.0;
  if (h * ((t1.y - p.y) * (t0.x - p.x) - (t1.x - p.x) * (t0.y - p.y)) < 0.0) return false;
  if (h * ((t2.y - p.y) * (t1.x - p.x) - (t2.x - p.x) * (t1.y - p.y)) < 0.0) return false;
  if (h * ((t2.x - p.x) * (t0.y - p.y) - (t2.y - p.y) * (t0.x - p.x)) < 0.0) return false;
  return true;
}

}  // namespace NTZR::NGeomTools
