/*
 * Wraps planar points in a convex polygon, finds the polygon edge across which it is narrowest,
 * and fits a rotation, scale and shift between two paired point lists. The edge search expects
 * corners in outline order, as the hull routine returns them. The similarity fit is independent of
 * both and pairs points by index. Nothing is kept between calls.
 */
#include "geometry/ngeomtools_hull.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace NTZR::NGeomTools {

namespace {

// Positive when o, a, b turn left, zero when they are collinear or two of them coincide.
double Cross(const CVector2& o, const CVector2& a, const CVector2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<CVector2> ComputeConvexHull(const std::vector<CVector2>& points) {
  if (points.size() < 3) return points;

  // Andrew's monotone chain, counter-clockwise, then turned to start at the
  // first lowest input point.
  std::vector<CVector2> sorted = points;
  std::sort(sorted.begin(), sorted.end(), [](const CVector2& a, const CVector2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::vector<CVector2> hull(2 * sorted.size());
  std::size_t k = 0;
  for (const CVector2& p : sorted) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  // Walks back from the second-to-last sorted point, as the last already ends the lower chain. The
  // bound lower = k + 1 keeps that shared point from being popped.
  for (std::size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0) --k;
    hull[k++] = sorted[i];
  }
  // The upper chain ends on the starting point again, so the repeated last entry is dropped.
  hull.resize(k > 1 ? k - 1 : k);

  std::size_t lowest = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].y < points[lowest].y) lowest = i;
  }
  const auto start = std::find_if(hull.begin(), hull.end(), [&](const CVector2& p) {
    return p.x == points[lowest].x && p.y == points[lowest].y;
  });
  // A lowest point lying between two others on a flat bottom edge was popped as collinear; the
  // search then fails and the hull still starts at its leftmost point.
  if (start != hull.end()) std::rotate(hull.begin(), start, hull.end());
  return hull;
}

double GetNarrowestEdgeAngle(const std::vector<CVector2>& hull) {
  const std::size_t n = hull.size();
  if (n < 2) return 0.0;
  std::size_t best = 0;
  double bestWidth = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const CVector2& a = hull[i];
    const CVector2& b = hull[(i + 1) % n];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // One edge of nearly no length ends the whole search with 0, before the division by its
    // squared length.
    if (std::sqrt(lengthSquared) < kGeometryTiny) return 0.0;
    double widest = 0.0;
    for (const CVector2& p : hull) {
      const double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
      // Squared distance from the edge's line: for edge (0,0)-(4,0) and p = (1,3), cross is 12 and
      // 144 / 16 = 9.
      widest = std::max(widest, cross * cross / lengthSquared);
    }
    if (i == 0 || widest < bestWidth) {
      bestWidth = widest;
      best = i;
    }
  }
  const CVector2& a = hull[best];
  const CVector2& b = hull[(best + 1) % n];
  double angle = CVector2(b.x - a.x, b.y - a.y).GetAngle();
  // These steps make opposite directions agree: an edge along +x goes 0 to pi, one along -x goes
  // pi, 0, pi.
  if (angle < 0.0) angle += 2.0 * std::numbers::pi;
  if (angle >= std::numbers::pi / 2.0) angle -= std::numbers::pi;
  if (angle <= std::numbers::pi / 2.0) angle += std::numbers::pi;
  return angle;
}

SSimilarity2D ComputeSimilarity2D(const std::vector<CVector2>& source,
                                  const std::vector<CVector2>& target) {
  SSimilarity2D result;
  const std::size_t n = source.size();
  if (n == 0 || target.size() != n) return result;

  CVector2 sourceCentre;
  CVector2 targetCentre;
  for (std::size_t i = 0; i < n; ++i) {
    sourceCentre = sourceCentre + source[i];
    targetCentre = targetCentre + target[i];
  }
  sourceCentre = CVector2(sourceCentre.x / n, sourceCentre.y / n);
  targetCentre = CVector2(targetCentre.x / n, targetCentre.y / n);

  // Horn (1987), closed form in the plane: the rotation maximising the sum of
  // dot products of the centred pairs.
  double dot = 0.0;
  double cross = 0.0;
  double sourceSpread = 0.0;
  double targetSpread = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double sx = source[i].x - sourceCentre.x;
    const double sy = source[i].y - sourceCentre.y;
    const double tx = target[i].x - targetCentre.x;
    const double ty = target[i].y - targetCentre.y;
    dot += sx * tx + sy * ty;
    cross += sx * ty - sy * tx;
    sourceSpread += sx * sx + sy * sy;
    targetSpread += std::sqrt(tx * tx + ty * ty);
  }
  // Sources gathered at one spot fix no rotation or scale, so both keep their initial values.
  // Otherwise, sources (1,0), (-1,0) with targets (0,2), (0,-2) give dot 0, cross 4, spread 2:
  // angle pi/2, scale 2.
  if (sourceSpread > kGeometryTiny) {
    result.Angle = std::atan2(cross, dot);
    result.Scale = std::sqrt(dot * dot + cross * cross) / sourceSpread;
  }
  const double c = std::cos(result.Angle) * result.Scale;
  const double s = std::sin(result.Angle) * result.Scale;
  // Needs the final angle and scale, so that the turned and scaled source centre lands on the
  // target centre.
  result.Translation = CVector2(targetCentre.x - (c * sourceCentre.x - s * sourceCentre.y),
                                targetCentre.y - (s * sourceCentre.x + c * sourceCentre.y));
  for (std::size_t i = 0; i < n; ++i) {
    const double mx = c * source[i].x - s * source[i].y + result.Translation.x;
    const double my = s * source[i].x + c * source[i].y + result.Translation.y;
    result.Residual += std::hypot(mx - target[i].x, my - target[i].y);
  }
  // Both sums are of plain distances, so the ratio does not depend on the unit of length.
  result.RelativeResidual = targetSpread > 0.0 ? result.Residual / targetSpread : 0.0;
  return result;
}

}  // namespace NTZR::NGeomTools
