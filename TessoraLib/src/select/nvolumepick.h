#pragma once

#include <cstdint>
#include <vector>

#include "geometry/cpyramidalfrustum.h"

namespace NTZR {

class CDataRayTrace;
class CMeshUV;
class CMultiMeshUV;
class CVal;

// Picking through a lasso or rectangle volume: the elements of the document
// mesh that lie in a CPyramidalFrustum, optionally only those that nothing
// hides from the eye. The element selectors of the select task call these as
// their picking source; each appends element ids to the selector's candidate
// list and changes nothing on the mesh.
//
// Visibility of a point p: the first hit of the scene on the way from p to
// its projection onto the section (the section lies between the eye and the
// mesh), the ray starting 1e-5 beyond p so that p's own triangles do not
// count, is no triangle.
//
// An edge with end positions a and b is hit when at least two of its points
// lie in the volume: a when the volume holds it (height limit on), then b,
// then, with crossing, the points where it crosses the volume's side walls
// (CPyramidalFrustum::GetSegmentCrossings); and, with raycast, its first or
// its second point is visible.
//
// Order: the parallel loops append each thread's hits to a list of its own
// and merge the lists in element order at the end, so the candidates come in
// ascending element order (triangles and polygons in the order of their hit
// edges) and every thread count gives the same list.
//
// Threads: called on the library worker. The edge loop runs on the caller's
// OpenMP team (omp_get_max_threads: one thread per processor unless told
// otherwise), in static chunks of 8 edges; the vertex loop from 4096
// vertices, the triangle and polygon loops from 4096 edges, the island walk
// on one thread. The volume, the scene and the mesh are only read, and the
// scene must be built before the call (PreparePickingScene), never while a
// loop runs.
namespace NVolumePick {

// The ray near distance of the visibility test.
inline constexpr double kVisibilityNear = 1e-5;

// Reads "PyramidalFrustum.Section" (doubles: x, y, z per corner, in order),
// "PyramidalFrustum.SectionNormal" (vector3d), "PyramidalFrustum.Apex"
// (vector3d) and "PyramidalFrustum.Height" (double) from the select task's
// parameter table params, checks them and builds the volume. Reads nothing
// else and changes nothing, so the task calls it before touching the mesh.
// Throws CEx naming the parameter when the section's count of values is not
// a multiple of 3, it holds fewer than 3 points or a value that is not
// finite; when the normal is not finite or too short to span a frame
// (squared length below 1e-10); when the apex is not finite or lies on the
// section plane (every apex ray would meet the plane in the apex); when the
// height is not finite or not above 0; when one of the four is missing. One
// of another type throws CVal::CExBadType naming it.
CPyramidalFrustum ReadPickingVolume(const CVal& params);

// The mesh's scene "RayTraceXYZ" (xyzSpace) or "RayTraceUVW", taken for
// writing; with raycast it is rebuilt from the visible triangles first, so
// hidden islands and triangles stop occluding. Without raycast it is not
// touched further (the pick functions then never query it).
const CDataRayTrace& PreparePickingScene(CMultiMeshUV& mesh, bool xyzSpace, bool raycast);

// Every visible vertex (vertex flag 1) whose position the volume holds
// (height limit on) and, with raycast, that is visible. Parallel from 4096
// vertices.
void PickVerts(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, std::vector<std::uint32_t>& candidates);

// Every hit edge (see above). Always parallel.
void PickEdges(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates);

// For every hit edge in edge order, each of its triangles that is visible
// (triangle flag 1) and no hole fill-in (8): a triangle is listed once per
// hit edge of it. Parallel from 4096 edges.
void PickTris(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
              bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates);

// For every hit edge in edge order, the polygon of each of its triangles
// when the polygon is visible (some triangle has flag 1) and its own flag 1
// (excluded from picking) is clear: listed once per hit edge and triangle.
// Parallel from 4096 edges.
void PickPolys(const CPyramidalFrustum& volume, const CDataRayTrace& scene, const CMeshUV& mesh,
               bool raycast, bool xyzSpace, bool crossing, std::vector<std::uint32_t>& candidates);

// Islands in order: an island is listed once when one of its vertices (in
// sub-id order; vertex visibility flags not consulted) lies in the volume
// (height limit on) and, with raycast, is visible; the walk of that island
// stops there. On one thread.
void PickIslands(const CPyramidalFrustum& volume, const CDataRayTrace& scene,
                 const CMultiMeshUV& mesh, bool raycast, bool xyzSpace,
                 std::vector<std::uint32_t>& candidates);

}  // namespace NVolumePick

}  // namespace NTZR
