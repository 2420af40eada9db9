#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "value/cvector2.h"

namespace NTZR::NGeomTools {

// One triangle of an ear-clipping result: three indices into the point list,
// then three slots that the caller fills with its own edge information (-1
// here).
using STriangleRecord = std::array<std::int32_t, 6>;

// Splits the simple polygon `points` (2D, in polygon order, either winding)
// into triangles by ear clipping.
//
// Inputs: points, n >= 3 points; tolerance, the smallest doubled area an ear
// must have (so thin slivers and reflex corners are never cut), used in single
// precision like every geometric test here.
// Output: n - 2 records appended to `triangles`, each (a, b, c, -1, -1, -1)
// with the corners in the winding of the given points.
// Returns false for fewer than three points (nothing appended) or when no ear
// can be found before the guard count runs out; the records appended until
// then stay but do not cover the polygon and must not be used. The mesh's
// polygon triangulation falls back to other triangulations on false.
bool TriangulatePolygon(const std::vector<CVector2>& points,
                        std::vector<STriangleRecord>& triangles, double tolerance);

// The same, for a polygon whose sides are cut into many pieces along straight
// lines (CAD caps, maze walls on a grid), where plain clipping stalls: a
// straight corner is never an ear, single precision cannot tell one from a
// slightly convex corner, and clipping leaves new straight corners behind.
// The corners where the outline runs straight on (sine of the turn within
// kStraightCornerSine, going forward) are left out, the rest is clipped in
// double precision (ears of at least tolerance first; where none is left,
// any ear of positive area), straight corners that the clipping leaves go
// the same way, and each is put back by splitting the triangle on its side
// into a fan from the corner opposite. Every triangle is checked to turn the
// polygon's way with positive area.
// Inputs and output as TriangulatePolygon's (n - 2 records appended on
// success, nothing on failure); false when no corner is straight (the plain
// clipping's answer stands), fewer than three are not, or the clipping or
// the check fails.
bool TriangulatePolygonOverStraightCorners(const std::vector<CVector2>& points,
                                           std::vector<STriangleRecord>& triangles,
                                           double tolerance);
inline constexpr double kStraightCornerSine = 1e-6;

// Signed area of the polygon, positive for counter-clockwise points, summed in
// single precision.
float ComputePolygonArea2D(const std::vector<CVector2>& points);

// Whether the remaining polygon's corner at working position v, with its
// neighbours at u and w, can be cut off: the corner must be convex with a
// doubled area of at least `tolerance`, and no other of the `count` remaining
// points (indices[0 .. count-1] into `points`) may lie inside or on the
// triangle. Working order is counter-clockwise.
bool IsEar(const std::vector<CVector2>& points, int u, int v, int w, int count,
           const std::vector<int>& indices, float tolerance);

// Whether P lies inside the counter-clockwise triangle ABC or on its border.
bool IsInsideTriangle2D(float ax, float ay, float bx, float by, float cx, float cy, float px,
                        float py);

}  // namespace NTZR::NGeomTools
