#pragma once

#include <unordered_map>
#include <vector>

#include "value/ctransform2.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

// Summaries of point sets: the oriented box of planar points, best-fit lines
// and projections onto them, the similarity between two point lists as a
// transform, and a farthest-point sampling of 3D points. The convex hull, its
// narrowest direction and the similarity's parameters live in
// ngeomtools_hull.h. All routines are pure and thread-safe.
//
// The sums over points (means and second moments) and the extents of
// FitPrincipalSlope, ComputePrincipalAxes and FitLine2D are taken over
// fixed chunks of 4096 points, on all OpenMP threads from two chunks on, and
// combined in chunk order: their results are the same, bit for bit, whatever
// the thread count.
namespace NTZR::NGeomTools {

// The slope and intercept of one of the two principal axes of points
// (y = slope x + intercept; x and y exchanged when swapAxes is set). With
// S the centred second moments, k = (Syy - Sxx) / (2c) for c = -Sxy and
// slope = sqrt(k^2 + 1) - k; a |2c| not above 100 kGeometryTiny gives slope 0.
// Fewer than two points give 0 and 0.
void FitPrincipalSlope(const std::vector<CVector2>& points, double& slope, double& intercept,
                       bool swapAxes);

// The box of points. Not oriented: the axis-aligned bounding box (angle 0,
// sizes (width, height), its centre). Oriented: the box along the principal
// axes; angle is the direction of its major side pointing away from the first
// point, in (-pi, pi]; sizes are (major, minor) and centre is the box's centre
// (not the mean). No point gives angle 0, sizes 0 and the origin; one point
// its position with sizes 0. Two passes over points, which it only reads.
void ComputePrincipalAxes(const std::vector<CVector2>& points, double& angle, CVector2& sizes,
                          CVector2& centre, bool oriented);

// The least-squares line of points: of the regressions y on x and x on y the
// one with the smaller residual (a regression with no spread in its free
// variable does not count). point is where the line crosses the axis of the
// free variable, direction is a unit vector pointing from the first towards the
// last point. Fewer than two points give (0, 0) along (1, 0); points that all
// coincide give the line through them along (1, 0), so that projecting onto it
// leaves them in place. Returns true.
bool FitLine2D(const std::vector<CVector2>& points, CVector2& point, CVector2& direction);

// out[i] = the foot of points[i] on the line of FitLine2D. out is resized to
// the point count; no point leaves out untouched, one point is copied.
void ProjectOnFittedLine(const std::vector<CVector2>& points, std::vector<CVector2>& out);

// out[i] = the foot of points[i] on the line through the points' mean along
// direction (normalised; a direction not longer than kGeometryTiny is used as
// it is, which gathers every point at the mean). No point leaves out
// untouched, one point is copied.
void ProjectOnLineThroughCentroid(const CVector2& direction, const std::vector<CVector2>& points,
                                  std::vector<CVector2>& out);

// The least-squares similarity without reflection carrying source[i] onto
// target[i] (ComputeSimilarity2D) as a transform. target must hold at least as
// many points as source; its extra points are ignored. No source point, or too
// few targets, gives the identity. W is scaled by the fitted scale.
CTransform2 FitSimilarity2D(const std::vector<CVector2>& source,
                            const std::vector<CVector2>& target);

// Up to k points spread over points by farthest-point sampling: first the
// point with the largest coordinate along the longest axis of the bounding box,
// then repeatedly the unsampled point farthest from the mean of the samples so
// far (a point at distance 0 never qualifies; the first of equals wins).
// Returns sample index -> point; never the same index twice.
std::unordered_map<int, CVector3> SampleFarthestPoints(const std::vector<CVector3>& points, int k);

}  // namespace NTZR::NGeomTools
