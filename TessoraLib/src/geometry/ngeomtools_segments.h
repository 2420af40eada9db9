#pragma once

#include <set>
#include <utility>
#include <vector>

#include "value/cvector2.h"
#include "value/cvector3.h"

// Planar segment and outline routines shared by the selection volume, the
// flip-free line search, the triangle overlap tests, the packer and the seam
// steps. Every comparison is exact (no epsilon) unless a tolerance is passed:
// callers rely on touching configurations being classified the same way
// every time, so rounding slack would have to be theirs to choose.
namespace NTZR::NGeomTools {

// Contact codes of IntersectSegments2D. Codes 0 and above are contacts; only
// SEGMENTS_CROSS is a proper crossing.
inline constexpr int SEGMENTS_PARALLEL = -2;  // parallel or degenerate: not examined
inline constexpr int SEGMENTS_APART = -1;
inline constexpr int SEGMENTS_CROSS = 0;
inline constexpr int SEGMENTS_AT_A0 = 1;
inline constexpr int SEGMENTS_AT_A1 = 2;
inline constexpr int SEGMENTS_AT_B0 = 3;
inline constexpr int SEGMENTS_AT_B1 = 4;

// Where segment A (a0, a1) meets segment B (b0, b1).
//
// Checks, in this order:
//   a0 coincides with b0 or b1            -> SEGMENTS_AT_A0 (outputs untouched)
//   a1 coincides with b0 or b1            -> SEGMENTS_AT_A1 (outputs untouched)
//   the 2x2 determinant is exactly 0      -> SEGMENTS_PARALLEL, point (0, 0), t = s = 0
//   t (along A) or s (along B) off [0, 1] -> SEGMENTS_APART (t, s written, point untouched)
//   t == 0 / t == 1 / s == 0 / s == 1     -> AT_A0 / AT_A1 / AT_B0 / AT_B1, point that end
//   otherwise                             -> SEGMENTS_CROSS, point a0 + t (a1 - a0)
// Collinear overlapping segments therefore report SEGMENTS_PARALLEL unless they
// share an end.
int IntersectSegments2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                        const CVector2& b1, CVector2& point, double& t, double& s);
// The same without the parameters.
int IntersectSegments2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                        const CVector2& b1, CVector2& point);

// True when segment (p, q) properly crosses (SEGMENTS_CROSS) some edge of the
// closed polygon `polygon` (edge i from point i to point i + 1, the last back
// to the first). Touching at an end, or running along an edge, does not count.
bool SegmentCrossesOutline(const std::vector<CVector2>& polygon, const CVector2& p,
                           const CVector2& q);

// Whether segments A and B touch or cross: IntersectSegments2D finds a
// contact, or they are parallel and an end of one lies exactly on the other
// (collinear overlap, a zero-length segment on the other).
bool SegmentsTouch2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                     const CVector2& b1);

// The distance between segments A and B: 0 when they touch or cross
// (collinear overlaps included), else the smallest distance from an end of
// either segment to the other segment, ends against ends included. A
// zero-length segment is its point.
double SegmentDistance2D(const CVector2& a0, const CVector2& a1, const CVector2& b0,
                         const CVector2& b1);

// Finds the pairs of non-adjacent edges of the closed outline `points` (edge k
// from point k to point (k + 1) mod m; the closing edge m - 1 counts like any
// other) that touch, cross or overlap along a line, or, with tolerance > 0,
// that come closer than tolerance (SegmentDistance2D) while being more than
// three edges apart around the loop.
// The pair rule of FindOutlineSelfIntersections for edges d < i of the closed
// outline `points` (indices below its size, d + 2 <= i, not the closing edge
// with edge 0): they touch (SegmentsTouch2D), or tolerance > 0, they are more
// than three edges apart around the loop and SegmentDistance2D < tolerance.
// Callers with their own prefilter use it to find the same pairs.
bool OutlineEdgesMeet(const std::vector<CVector2>& points, unsigned d, unsigned i,
                      double tolerance);

bool FindOutlineSelfIntersections(const std::vector<CVector2>& points,
                                  std::set<std::pair<unsigned, unsigned>>& pairs, double tolerance);

// The foot of p on the line through a and b (not clamped). `outside` tells
// whether the foot lies before a or beyond b. a == b gives a, outside false.
CVector3 ProjectOnSegment(const CVector3& a, const CVector3& b, const CVector3& p, bool& outside);

// Whether p lies in the triangle (t0, t1, t2) of either winding, its edges
// included. With excludeCorners, p equal to a corner gives false.
bool IsPointInTriangle2D(const CVector2& t0, const CVector2& t1, const CVector2& t2,
                         const CVector2& p, bool excludeCorners);

}  // namespace NTZR::NGeomTools
