#pragma once

#include <cstdint>
#include <numbers>
#include <vector>

#include "value/cvector3.h"
#include "value/primtypes.h"

// The magic wand: grows the triangle or polygon selection's candidates over
// neighbouring polygons whose smoothed normals stay close to the seeds' normals
// and to the polygon they are reached from, then optionally fills small holes
// left inside the grown region.
//
// Order of work: the candidates are sorted into seed lists by island (islands
// in the order of their first seed); each island is grown depth-first from its
// seeds and its polygons are appended to the candidates in sub-id order (for
// triangles: each polygon's triangles). Seeds stay in the candidates, so they
// appear twice.
//
// Smoothed normals are cached in the island under "Cache.SmoothedNormals"
// (".Mix", ".Iterations", ".Normals" and ".GeometryStamp", the stamp of the
// island's XYZ change marker "3DCoords" when they were computed): a run with
// the same smoothing settings on unchanged geometry reuses them, any 3D edit
// makes the next run recompute them. The polygon adjacency the growth walks is
// cached beside them under "Cache.PolyNeighbours", keyed by the mesh's
// topology stamp.
//
// Threads: runs on the library worker; the smoothing loops of a cold run are
// parallel (see NGeomTools::ComputeSmoothedPolyNormals). Throws only from
// ReadPolyAreaParams; growth itself reads records and writes the cache.

namespace NTZR {

class CMultiMeshUV;
class CSubMesh;
class CVal;

namespace NPolyAreaGrowth {

// Smoothing iterations above this are refused: each costs a pass over the
// island, and past a few dozen the normals no longer change visibly.
inline constexpr int kMaxSmoothIterations = 1000;

// The "PolyArea" entries, read once and checked before anything changes.
struct SPolyAreaParams {
  int SmoothIterations = 2;
  double SmoothMix = 0.0;
  double AbsoluteAngle = std::numbers::pi;  // radians; pi switches the seed test off
  double RelativeAngle = std::numbers::pi;  // radians
  int MinHoleSize = 0;                      // hole filling only above 0
};

// Reads "PolyArea.SmoothIterations" (a number, truncated to a whole count),
// "PolyArea.SmoothMix", "PolyArea.AbsoluteAngle" and "PolyArea.RelativeAngle"
// (degrees) and "PolyArea.MinHoleSize" from the select parameter table
// `params`, each only when present. Throws CEx naming
// "PolyArea.SmoothIterations" when it is not finite, negative or above
// kMaxSmoothIterations; a present entry of a non-numeric type throws the
// value tree's CExBadType.
SPolyAreaParams ReadPolyAreaParams(const CVal& params);

// The growth test between the polygon grown from (`current` normal) and its
// neighbour: when `absoluteAngle` is not exactly pi, the neighbour's normal
// must lie within `absoluteAngle` (strictly) of some seed normal (none with no
// seeds); then it must lie within `relativeAngle` (inclusive) of `current`.
bool IsWithinAreaAngles(const CVector3& current, const CVector3& neighbour,
                        const std::vector<CVector3>& seedNormals, double absoluteAngle,
                        double relativeAngle);

// The island's smoothed polygon normals (x, y, z per polygon sub-id), from
// the cache when its settings and geometry stamp match and its size fits the
// island, else computed and stored there anew. The reference lives in the
// island's cache until the next write to it.
const std::vector<double>& GetSmoothedPolyNormals(CSubMesh& island, double mix, int iterations);

// Grows the candidates in place. `kind` is PRIMTYPE_TRIANGLE (candidates are
// triangle ids) or PRIMTYPE_POLYGON (polygon ids); any other kind does nothing.
// Candidate ids past the mesh's element count, and elements of no island, seed
// nothing.
void GrowPolyArea(CMultiMeshUV& mesh, const SPolyAreaParams& params, PRIMTYPES kind,
                  std::vector<std::uint32_t>& candidates);

}  // namespace NPolyAreaGrowth
}  // namespace NTZR
