#pragma once

#include <cstdint>
#include <vector>

#include "value/cvector3.h"

// Small geometric measures of one island: the angle defect of a vertex, the
// edges above a dihedral angle, smoothed positions and smoothed polygon
// normals, polygon centroid and area, triangle areas, the extreme vertices
// along the mean edge direction, and the volume an island encloses. The
// selection tools (magic wand) and the automatic seam tools call them.
//
// Positions come from the vertex records, in XYZ when `xyz` is true and in UVW
// otherwise. Sub-ids are those of the given island; they are not range-tested.
// Nothing here throws of its own; the record accessors may (a polygon whose
// sides do not close).
//
// Threads: run on the caller's thread; the smoothing loops run in parallel from
// 4096 vertices (or polygons), reading records only.

namespace NTZR {

class CPolyUV;
class CSubMesh;
class CVertexUV;

namespace NGeomTools {

// The angle defect of `vertex`: 2 pi minus the sum of the angles between
// consecutive ring neighbours (edges in fan order, the ring closing), divided by
// the summed unsigned area of its triangles with `perArea`. 0 for a vertex that
// is not interior (CVertexUV::PROPERTY_INTERIOR clear).
double ComputeAngleDefect(const CVertexUV& vertex, bool perArea, bool xyz);

// Appends to `edgeSubIDs`, in ascending order, every edge of `island` with two
// or more triangles whose normal angle (CEdgeUV::GetNormalAngle) is strictly
// above `threshold` (radians).
void GetEdgesAboveAngle(const CSubMesh& island, std::vector<std::uint32_t>& edgeSubIDs,
                        double threshold, bool xyz);

// The XYZ positions of `island` (one per vertex sub-id) after `iterations`
// rounds of area-weighted Laplacian smoothing: each round moves every vertex
// to mix r + (1 - mix) q, r being the mean of its ring neighbours weighted by
// the summed 3D area of the connecting edge's triangles, all read from the
// previous round. mix <= 0 or iterations <= 0 returns the positions unchanged.
// A vertex whose edges weigh nothing (no triangles, or only degenerate ones)
// stays where it is rather than move to 0/0.
std::vector<CVector3> ComputeSmoothedPositions(const CSubMesh& island, double mix, int iterations);

// One unit normal per polygon sub-id: the sum over the polygon's triangles of
// (P1 - P0) x (P2 - P0) under the smoothed positions, normalised. A polygon
// whose sum vanishes (degenerate) gets the zero vector: it has no direction.
std::vector<CVector3> ComputeSmoothedPolyNormals(const CSubMesh& island, double mix,
                                                 int iterations);

// The mean of the polygon's corner positions; the zero vector without corners.
CVector3 GetPolyCentroid(const CPolyUV& poly, bool xyz);

// The summed unsigned area of the polygon's triangles.
double GetPolyArea(const CPolyUV& poly, bool xyz);

// 0.5 |(P1 - P0) x (P2 - P0)| of three vertices given by sub-id, or (the second
// form) by global id.
double ComputeTriArea(const CSubMesh& island, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2,
                      bool xyz);
double ComputeTriAreaOfGlobalIDs(const CSubMesh& island, std::uint32_t v0, std::uint32_t v1,
                                 std::uint32_t v2, bool xyz);

// The mean over the listed edges (sub-ids) of their edge vectors with every
// component made absolute; the zero vector for an empty list.
CVector3 ComputeMeanAbsEdgeVector(const CSubMesh& island,
                                  const std::vector<std::uint32_t>& edgeSubIDs, bool xyz);

// With m the mean absolute edge vector of the listed edges: the vertex sub-ids
// of the smallest and of the largest position . m, the first vertex winning
// ties. An island without vertices leaves both outputs as they were.
void GetExtremeVerts(const CSubMesh& island, const std::vector<std::uint32_t>& edgeSubIDs,
                     std::uint32_t& minIndex, std::uint32_t& maxIndex, bool xyz);
// The same over all edges of the island.
void GetIslandExtremeVerts(const CSubMesh& island, std::uint32_t& minIndex, std::uint32_t& maxIndex,
                           bool xyz);

// The signed volume enclosed by the island: the divergence-theorem sum of
// det(P0, P1, P2) / 6 over its triangles, each border loop closed by a fan
// from its first vertex. Positive for outward-facing triangles. `positions`
// (one per vertex sub-id) replaces the XYZ positions when its size is the
// island's vertex count; otherwise the records' XYZ are read.
double ComputeVolume(const CSubMesh& island, const std::vector<CVector3>& positions);

}  // namespace NGeomTools
}  // namespace NTZR
