#pragma once

#include <vector>

#include "value/cvector2.h"

// Planar point-set routines: convex hull, the hull's narrowest direction and
// the best similarity between two point lists. Used by the packer to orient
// islands and groups.
namespace NTZR::NGeomTools {

// The convex hull of points, counter-clockwise, starting at the first of the
// lowest points (smallest V, in input order); points on a hull edge are left
// out. Fewer than three points come back unchanged.
std::vector<CVector2> ComputeConvexHull(const std::vector<CVector2>& points);

// For hull points in order: the edge (i -> i + 1, cyclic) whose farthest hull
// point is nearest to its line (the first such edge on a tie), i.e. the edge
// across which the hull is narrowest. Returns that edge's direction angle:
// its polar angle c in [0, 2 pi), minus pi when c >= pi / 2, then plus pi
// when the result is <= pi / 2, so the answer lies in [pi / 2, 3 pi / 2].
// 0 for fewer than two points or an edge shorter than kGeometryTiny.
double GetNarrowestEdgeAngle(const std::vector<CVector2>& hull);

// The least-squares similarity without reflection, p -> scale R(angle) p +
// translation, that carries source[i] onto target[i] (Horn's closed form on
// the centred points). residual is the sum of the distances left between the
// mapped source points and their targets, relativeResidual that sum over the
// sum of the targets' distances from their centroid (0 when those are all 0).
struct SSimilarity2D {
  double Angle = 0.0;
  double Scale = 1.0;
  CVector2 Translation;
  double Residual = 0.0;
  double RelativeResidual = 0.0;
};
// The two lists must have the same size; an empty or mismatched pair gives
// the identity. Points that all coincide give angle 0 and scale 1.
SSimilarity2D ComputeSimilarity2D(const std::vector<CVector2>& source,
                                  const std::vector<CVector2>& target);

}  // namespace NTZR::NGeomTools
