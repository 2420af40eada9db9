#include "geometry/triangulatepolygon.h"

#include <numeric>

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

bool IsEar(const std::vector<CVector2>& points, int u, int v, int w, int count,
           const std::vector<int>& indices, float tolerance) {
  const CVector2& a = points[indices[u]];
  const CVector2& b = points[indices[v]];
  const CVector2& c = points[indices[w]];
  const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
  const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
  const float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);

  // Reflex, too thin, or not a number: never an ear.
  const float doubledArea = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (!(doubledArea >= tolerance)) return false;

  for (int i = 0; i < count; ++i) {
    if (i == u || i == v || i == w) continue;
    const CVector2& p = points[indices[i]];
    if (IsInsideTriangle2D(ax, ay, bx, by, cx, cy, static_cast<float>(p.x),
                           static_cast<float>(p.y))) {
      return false;
    }
  }
  return true;
}

bool TriangulatePolygon(const std::vector<CVector2>& points,
                        std::vector<STriangleRecord>& triangles, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;

  // Work counter-clockwise; a clockwise polygon's triangles are turned back
  // on output so that they keep the winding of the given points.
  const bool counterClockwise = ComputePolygonArea2D(points) > 0.0f;
  std::vector<int> indices(n);
  if (counterClockwise) {
    std::iota(indices.begin(), indices.end(), 0);
  } else {
    for (int i = 0; i < n; ++i) indices[i] = n - 1 - i;
  }

  const float earTolerance = static_cast<float>(tolerance);
  int remaining = n;
  // Each corner may be tried twice without success before the polygon is
  // declared not simple (or too thin for the tolerance).
  int guard = 2 * remaining;
  int v = remaining - 1;
  while (remaining > 2) {
    if (guard < 1) return false;
    const int u = v < remaining ? v : 0;
    v = u + 1 < remaining ? u + 1 : 0;
    const int w = v + 1 < remaining ? v + 1 : 0;
    if (IsEar(points, u, v, w, remaining, indices, earTolerance)) {
      if (counterClockwise) {
        triangles.push_back({indices[u], indices[v], indices[w], -1, -1, -1});
      } else {
        triangles.push_back({indices[w], indices[v], indices[u], -1, -1, -1});
      }
      indices.erase(indices.begin() + v);
      --remaining;
      guard = 2 * remaining;
    } else {
      --guard;
    }
  }
  return true;
}

}  // namespace NTZR::NGeomTools
